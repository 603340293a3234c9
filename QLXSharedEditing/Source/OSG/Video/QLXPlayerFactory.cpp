#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>

const QString QLXPlayerFactory::kNoSegmentException = QStringLiteral("NoSegment");
const QString QLXPlayerFactory::kNotVisualTrackException = QStringLiteral("NotVisualTrack");
const QString QLXPlayerFactory::kNoVideoTrackException = QStringLiteral("NoVideoTrack");

namespace {

QString playerFactoryText(const AVFPlayerPtr &player)
{
    if (const auto *output = dynamic_cast<const AVOutputPlayer *>(player.get()))
        return output->description();
    return plat::format("<player %p>", static_cast<const void *>(player.get()));
}

QString playerFactorySegmentText(const std::shared_ptr<BasicSegment> &segment)
{
    return segment ? segment->readableUID() : QStringLiteral("(null)");
}

} // namespace

QLXPlayerFactory &QLXPlayerFactory::defaultFactory()
{
    // Never released: players may still be given back while the process ends.
    static QLXPlayerFactory *const shared = new QLXPlayerFactory;
    return *shared;
}

QLXPlayerFactory::QLXPlayerFactory() = default;

QLXPlayerFactory::~QLXPlayerFactory()
{
    freePlayers(playersIn(Table::InUse));
    freePlayers(playersIn(Table::Available));
}

void QLXPlayerFactory::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void QLXPlayerFactory::setPlayerMaker(PlayerMaker maker)
{
    std::lock_guard lock(m_mutex);
    m_maker = std::move(maker);
}

double QLXPlayerFactory::now() const
{
    Clock clock;
    {
        std::lock_guard lock(m_mutex);
        clock = m_clock;
    }
    return clock ? clock() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

std::vector<AVFPlayerPtr> QLXPlayerFactory::playersIn(Table table) const
{
    std::lock_guard lock(m_mutex);
    std::vector<AVFPlayerPtr> players;
    if (table == Table::InUse)
        for (const auto &entry : m_inUsePlayers)
            players.push_back(entry.first);
    else
        for (const auto &entry : m_availablePlayers)
            players.push_back(entry.first);
    return players;
}

std::vector<std::pair<AVFPlayerPtr, std::weak_ptr<BasicSegment>>> QLXPlayerFactory::inUsePlayers() const
{
    std::lock_guard lock(m_mutex);
    return m_inUsePlayers;
}

std::vector<std::pair<AVFPlayerPtr, double>> QLXPlayerFactory::availablePlayers() const
{
    std::lock_guard lock(m_mutex);
    return m_availablePlayers;
}

AVFPlayerPtr QLXPlayerFactory::firstCompatible(Table table, const std::shared_ptr<BasicSegment> &segment) const
{
    for (const AVFPlayerPtr &player : playersIn(table))
        if (player->isCompatibleWith(segment))
            return player;
    return nullptr;
}

AVFPlayerPtr QLXPlayerFactory::findAvailablePlayerInCacheFor(const std::shared_ptr<BasicSegment> &segment) const
{
    return firstCompatible(Table::Available, segment);
}

AVFPlayerPtr QLXPlayerFactory::findInUsePlayerInCacheFor(const std::shared_ptr<BasicSegment> &segment) const
{
    return firstCompatible(Table::InUse, segment);
}

AVFPlayerPtr QLXPlayerFactory::playerForSegment(const std::shared_ptr<BasicSegment> &segment, plat::ErrorPtr *error)
{
    // Compatibility is asked outside the lock; the claim below fails when
    // another caller took the player in between, and the search goes on.
    for (const AVFPlayerPtr &candidate : playersIn(Table::Available)) {
        if (!candidate->isCompatibleWith(segment))
            continue;
        {
            // The claim: taken from the available players under the same
            // lock that saw it there, so two callers never both get it.
            std::lock_guard lock(m_mutex);
            const auto found = std::find_if(m_availablePlayers.begin(), m_availablePlayers.end(),
                                            [&](const auto &entry) { return entry.first == candidate; });
            if (found == m_availablePlayers.end())
                continue;
            m_availablePlayers.erase(found);
            m_inUsePlayers.emplace_back(candidate, segment);
        }
        registerPlayer(candidate, segment);
        return candidate;
    }
    return constructPlayerForSegment(segment, error);
}

AVFPlayerPtr QLXPlayerFactory::constructPlayerForSegment(const std::shared_ptr<BasicSegment> &segment,
                                                         plat::ErrorPtr *error)
{
    plat::MediaAssetTrackPtr track;
    if (const auto multiple = std::dynamic_pointer_cast<MultipleTrackSegment>(segment)) {
        if (!multiple->hasVisualRepresentation())
            plat::Exception::raise(kNotVisualTrackException,
                                   "This track cannot be visualized - is does not contain video");
        track = multiple->videoAVAssetTrack();
    } else if (const auto asset = std::dynamic_pointer_cast<AssetSegment>(segment)) {
        const std::shared_ptr<Asset> media = asset->asset();
        const plat::MediaAssetPtr avasset = media ? media->avasset() : nullptr;
        if (avasset)
            for (const auto &candidate : avasset->tracks())
                if (candidate->isVideo()) {
                    track = candidate;
                    break;
                }
        if (!track)
            plat::Exception::raise(kNoVideoTrackException,
                                   "Cannot return a video track for segment %@ - it has no video tracks in it's asset",
                                   playerFactorySegmentText(segment));
    } else {
        return nullptr;
    }
    AVFPlayerPtr player = constructSegmentPlayerFromTrack(track, segment, error);
    if (!player)
        return nullptr;
    QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync,
                 "Constructing new player: %@ for segment: %@", playerFactoryText(player),
                 playerFactorySegmentText(segment));
    registerPlayer(player, segment);
    return player;
}

AVFPlayerPtr QLXPlayerFactory::constructSegmentPlayerFromTrack(const plat::MediaAssetTrackPtr &track,
                                                               const std::shared_ptr<BasicSegment> &segment,
                                                               plat::ErrorPtr *error)
{
    if (!segment)
        plat::Exception::raise(kNoSegmentException,
                               "Initialization error - this class requires a non-nil segment for initialization");
    PlayerMaker maker;
    {
        std::lock_guard lock(m_mutex);
        maker = m_maker;
    }
    if (maker)
        return maker(segment, track, error);
    return AVOutputPlayer::outputPlayerForSegment(segment, track, error);
}

void QLXPlayerFactory::registerPlayer(const AVFPlayerPtr &player, const std::shared_ptr<BasicSegment> &segment)
{
    if (!player)
        return;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_availablePlayers, [&](const auto &entry) { return entry.first == player; });
        const auto found = std::find_if(m_inUsePlayers.begin(), m_inUsePlayers.end(),
                                        [&](const auto &entry) { return entry.first == player; });
        if (found != m_inUsePlayers.end())
            found->second = segment;
        else
            m_inUsePlayers.emplace_back(player, segment);
    }
    QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "Registering player: %@ for segment: %@",
                 playerFactoryText(player), playerFactorySegmentText(segment));
    (void)player->replaceExistingSegmentWith(segment);
}

void QLXPlayerFactory::returnPlayerToFactory(const AVFPlayerPtr &player, bool expire)
{
    if (!player)
        return;
    player->playerBeingReturnedToPool();
    const double returned = now();
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_inUsePlayers, [&](const auto &entry) { return entry.first == player; });
        const auto found = std::find_if(m_availablePlayers.begin(), m_availablePlayers.end(),
                                        [&](const auto &entry) { return entry.first == player; });
        if (found != m_availablePlayers.end())
            found->second = returned;
        else
            m_availablePlayers.emplace_back(player, returned);
    }
    if (expire)
        expirePlayers({player});
    QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "Returning player %@ to the pool",
                 playerFactoryText(player));
}

void QLXPlayerFactory::checkAndExpireUnusedPlayers()
{
    const double current = now();
    std::vector<AVFPlayerPtr> expired;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_availablePlayers)
            if (std::fabs(current - entry.second) > kExpirySeconds)
                expired.push_back(entry.first);
    }
    if (!expired.empty())
        expirePlayers(expired);
}

void QLXPlayerFactory::expirePlayers(const std::vector<AVFPlayerPtr> &players)
{
    for (const AVFPlayerPtr &player : players) {
        if (!player)
            continue;
        QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "Expired player %@",
                     playerFactoryText(player));
        player->freeResourcesAfterItemRemovedFromOSGGraph();
        std::lock_guard lock(m_mutex);
        std::erase_if(m_availablePlayers, [&](const auto &entry) { return entry.first == player; });
    }
}

void QLXPlayerFactory::expireAllPlayersFor(const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    for (const auto &segment : segments)
        if (const AVFPlayerPtr player = findAvailablePlayerInCacheFor(segment))
            expirePlayers({player});
}

void QLXPlayerFactory::finishedEncodingOnAllPlayers()
{
    for (const AVFPlayerPtr &player : playersIn(Table::Available))
        player->finishedEncoding(false);
    for (const AVFPlayerPtr &player : playersIn(Table::InUse))
        player->finishedEncoding(false);
}

void QLXPlayerFactory::freePlayers(const std::vector<AVFPlayerPtr> &players)
{
    for (const AVFPlayerPtr &player : players)
        player->freeResourcesAfterItemRemovedFromOSGGraph();
}
