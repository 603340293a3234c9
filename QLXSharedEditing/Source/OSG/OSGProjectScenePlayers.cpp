// The project scene's video items and their players: construction of the
// items of asset segments, aiming the players as items appear and go, the
// preroll of players and clock before playback, preloading, frame-exact
// forward moves while encoding, and giving the players back.
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGScreencastItem.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollGroup.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Categories/PlayerAdditions.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"

#include <chrono>
#include <thread>

using plat::MediaTime;

namespace {

QString scenePlayersTime(const MediaTime &time, int decimals = 5)
{
    return StringCMTimeAdditions::niceStringForCMTime(time, decimals);
}

// The clock as a preroll group sees it.
class ScenePrerollClock : public PrerollPlayer
{
public:
    explicit ScenePrerollClock(plat::PlayerPtr player)
        : m_player(std::move(player))
    {}
    std::int64_t status() const override
    {
        switch (m_player->status()) {
        case plat::Player::Status::ReadyToPlay: return PlayerAdditions::kPlayerStatusReadyToPlay;
        case plat::Player::Status::Failed: return PlayerAdditions::kPlayerStatusFailed;
        default: return PlayerAdditions::kPlayerStatusUnknown;
        }
    }
    float rate() const override { return m_player->rate(); }
    plat::ErrorPtr error() const override { return m_player->error(); }
    void prerollAtRate(float rate, PrerollCompletion completion) override
    {
        m_player->prerollAtRate(rate, std::move(completion));
    }
    void cancelPendingPrerolls() override { m_player->cancelPendingPrerolls(); }
    plat::ObservationToken observeStatusAndRate(std::function<void()>) override { return {}; }
    QString description() const override
    {
        return QStringLiteral("<SceneClock %1>").arg(quintptr(m_player.get()), 0, 16);
    }
    bool plays(const plat::PlayerPtr &player) const { return player == m_player; }

private:
    plat::PlayerPtr m_player;
};

} // namespace

// --- Items -------------------------------------------------------------------------

OSGMediaItemPtr OSGProjectScene::_syncConstructOSGObjectForSegment(const SegmentPtr &segment, plat::ErrorPtr *error)
{
    if (OSGMediaItemPtr item = OSGBasicScene::_syncConstructOSGObjectForSegment(segment, error))
        return item;
    if (!std::dynamic_pointer_cast<AssetSegment>(segment))
        return nullptr;
    const AVFPlayerPtr player = QLXPlayerFactory::defaultFactory().playerForSegment(segment, error);
    if (!player) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't create an OSG Media Item for segment %@", segment->readableUID());
        return nullptr;
    }
    const std::shared_ptr<OSGBasicScene> self = shared_from_this();
    OSGMediaItemPtr item;
    if (const std::shared_ptr<AudioVisualSegment> screencast = playerIsForScreencastSegment(player))
        item = OSGScreencastItem::osgPlayerMediaItemWithPlayer(player, screencast, openGLMaster(), self, self,
                                                               project());
    else
        item = OSGAVPlayerMediaItem::osgPlayerMediaItemWithPlayer(player, segment, openGLMaster(), self, self);
    player->setExpectedFrameDuration(encodingFrameDuration());
    return item;
}

bool OSGProjectScene::itemVisibilityChangingInGraph(const OSGMediaItemPtr &item, const MediaTime &time,
                                                    plat::ErrorPtr *error, bool becomingVisible,
                                                    bool synchronizationIsGoingBackwards)
{
    const std::shared_ptr<AVOutputPlayer> player = avOutputPlayerForMediaItem(item);
    if (!player)
        return true;
    if (becomingVisible) {
        if (encoding() || m_forcedSyncForwardOnlyMode) {
            const std::shared_ptr<Project> owner = project();
            return player->prepareForEncoding(owner ? owner->encodingFrameDuration() : encodingFrameDuration(), time,
                                              error);
        }
        player->scrubToTime(time);
        const plat::PlayerPtr clock = avplayer();
        player->setClock(clock);
        player->setPlaybackRate(clock ? clock->rate() : 0.0f);
        return true;
    }
    const auto state = uiState();
    if (synchronizationIsGoingBackwards && !(state && state->isPlaying())) {
        if (const SegmentPtr segment = player->segment()) {
            const MediaTime start = segment->targetTimeRange().start();
            player->scrubToTime(start);
            QLXLogInArea(kLoggingAVFOutputPlayer, kQLXLogFlagInfo, kQLXLogAsync,
                         "Preloading player %@ at start of its segment: %@", item->description(),
                         scenePlayersTime(start));
        }
    }
    return true;
}

std::shared_ptr<AVOutputPlayer> OSGProjectScene::avOutputPlayerForMediaItem(const OSGMediaItemPtr &item)
{
    const auto videoItem = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(item);
    return videoItem ? std::dynamic_pointer_cast<AVOutputPlayer>(videoItem->player()) : nullptr;
}

std::shared_ptr<AudioVisualSegment> OSGProjectScene::playerIsForScreencastSegment(const AVFPlayerPtr &player)
{
    const auto output = std::dynamic_pointer_cast<AVOutputPlayer>(player);
    const auto segment = output ? std::dynamic_pointer_cast<AudioVisualSegment>(output->segment()) : nullptr;
    if (segment && std::dynamic_pointer_cast<ScreencastAsset>(segment->asset()))
        return segment;
    return nullptr;
}

int OSGProjectScene::callBlockOnVisibleQLXPlayers(const PlayerBlock &block, const MediaTime &time)
{
    int called = 0;
    for (const OSGMediaItemPtr &item : safeCopyOfItems()) {
        const auto videoItem = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(item);
        if (!videoItem)
            continue;
        if (videoItem->isPlayheadInTargetVisibleTime(time)) {
            if (const AVFPlayerPtr player = videoItem->player()) {
                if (block)
                    block(player);
                ++called;
            }
        } else {
            videoItem->playerOutOfRange();
        }
    }
    return called;
}

int OSGProjectScene::callBlockOnVisibleQLXPlayers(const PlayerBlock &block)
{
    const auto state = uiState();
    return callBlockOnVisibleQLXPlayers(block, state ? state->playheadPosition() : MediaTime::zero());
}

void OSGProjectScene::scrubToTimeQLXPlayerLayers(const MediaTime &time)
{
    callBlockOnVisibleQLXPlayers([time](const AVFPlayerPtr &player) { player->scrubToTime(time); }, time);
}

bool OSGProjectScene::synchronizeWithOpenSceneGraphThenCall(Completion completion)
{
    return synchronizeWithOpenSceneGraphAtTime(MediaTime::invalid(), std::move(completion));
}

bool OSGProjectScene::synchronizeWithOpenSceneGraphUsingTime(const MediaTime &time)
{
    return synchronizeWithOpenSceneGraphAtTime(time);
}

void OSGProjectScene::returnPlayersToPlayerFactory(const ItemList &items)
{
    for (const OSGMediaItemPtr &item : items) {
        const auto videoItem = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(item);
        if (const AVFPlayerPtr player = videoItem ? videoItem->player() : nullptr)
            QLXPlayerFactory::defaultFactory().returnPlayerToFactory(player, true);
    }
}

// --- Preroll ------------------------------------------------------------------------

std::shared_ptr<PrerollPlayer> OSGProjectScene::clockPrerollPlayer()
{
    std::lock_guard lock(m_playbackMutex);
    if (!m_avplayer)
        return nullptr;
    auto *current = dynamic_cast<ScenePrerollClock *>(m_clockPrerollPlayer.get());
    if (!current || !current->plays(m_avplayer))
        m_clockPrerollPlayer = std::make_shared<ScenePrerollClock>(m_avplayer);
    return m_clockPrerollPlayer;
}

void OSGProjectScene::prerollVideoAndAudioToTime(const MediaTime &time, float rate)
{
    {
        std::lock_guard lock(m_playbackMutex);
        m_rateToPlayAtWhenFinishedPrerolling = rate;
    }
    if (m_isPrerolling.exchange(true)) {
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                     "Preroll to %@ ignored, we're already prerolling", scenePlayersTime(time));
        return;
    }
    QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Begin preroll to: %@", scenePlayersTime(time));
    // The players are collected here, on the caller's (main) thread.
    std::vector<std::shared_ptr<AVOutputPlayer>> players;
    callBlockOnVisibleQLXPlayers([&players](const AVFPlayerPtr &player) {
        if (auto output = std::dynamic_pointer_cast<AVOutputPlayer>(player))
            players.push_back(std::move(output));
    });
    const std::shared_ptr<PrerollGroup> group = PrerollGroup::create();
    const std::shared_ptr<PrerollPlayer> clockPreroll = clockPrerollPlayer();
    const plat::PlayerPtr clock = avplayer();
    {
        std::lock_guard lock(m_playbackMutex);
        m_prerollGroup = group;
    }
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    plat::DispatchQueue::global()->async([weakSelf, group, players, clockPreroll, clock, time, rate] {
        try {
            for (const auto &player : players)
                player->addToPrerollGroup(group, time);
            if (clock && clockPreroll) {
                clock->seekToTime(time, MediaTime::zero(), MediaTime::zero());
                group->queuePreroll(clockPreroll);
            }
        } catch (const plat::Exception &exception) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Pre rolling (audio specifically) to %@ failed with %@",
                   scenePlayersTime(time), QString::fromUtf8(exception.what()));
        }
        if (!group->waitForPrerolls(kPrerollTimeoutSeconds))
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync, " *** Timed out during preroll!!! Playback may be out of sync.");
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        float pending = 0.0f;
        {
            std::lock_guard lock(scene->m_playbackMutex);
            pending = scene->m_rateToPlayAtWhenFinishedPrerolling;
            scene->m_rateToPlayAtWhenFinishedPrerolling = 0.0f;
            if (scene->m_prerollGroup == group)
                scene->m_prerollGroup.reset();
        }
        if (!group->cancelled() && pending != 0.0f) {
            const int completed = group->numberOfPlayersCompleted();
            const int finished = group->numberOfPrerollsFinished();
            const double elapsed = group->elapsedTime();
            Serializer::asyncOnMain([weakSelf, pending, completed, finished, elapsed, time, rate] {
                const auto s = weakSelf.lock();
                if (!s || s->m_projectCleanedUp)
                    return;
                s->setRateOnPlayers(pending);
                if (const plat::PlayerPtr c = s->avplayer())
                    c->setRate(pending);
                QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                             "Prerolled %d items in %2.4fs (%d finished), playing movie at %@ at rate %2.2f", completed,
                             elapsed, finished, scenePlayersTime(time), rate);
            });
        } else {
            QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync,
                         "Prerolled %d items (%d finished) in %2.4fs, ready for playback",
                         group->numberOfPrerollsToComplete(), group->numberOfPrerollsFinished(), group->elapsedTime());
        }
        scene->m_isPrerolling = false;
    });
}

// --- Preloading ---------------------------------------------------------------------

void OSGProjectScene::preloadMediaForSegment(const SegmentPtr &segment)
{
    if (const AVFPlayerPtr player = QLXPlayerFactory::defaultFactory().findInUsePlayerInCacheFor(segment))
        player->cacheFirstFrame(segment->targetTimeRange().start());
}

void OSGProjectScene::preloadAllMediaObjects(PreloadHandler handler)
{
    const std::shared_ptr<Project> owner = project();
    const SegmentList segments = owner ? owner->segments() : SegmentList();
    if (segments.empty()) {
        if (handler)
            handler(0, 0, true);
        return;
    }
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background)->async([weakSelf, segments, handler] {
        {
            const auto scene = weakSelf.lock();
            if (!scene)
                return;
            scene->setPreloadingMediaObjects(true);
        }
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Waiting for first synchronization...");
        // The first synchronisation runs on the main thread soon after
        // construction; a scene torn down before it ends the wait.
        for (;;) {
            const auto scene = weakSelf.lock();
            if (!scene || scene->m_projectCleanedUp)
                return;
            if (!scene->yetToSynchronize())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Populate loading queue with %lu items",
                     static_cast<unsigned long>(segments.size()));
        const int total = static_cast<int>(segments.size());
        int completed = 0;
        for (const SegmentPtr &segment : segments) {
            ++completed;
            if (handler)
                Serializer::asyncOnMain([handler, total, completed] { handler(total, completed, false); });
            Serializer::dispatchSyncOnMainIfRequired([weakSelf, segment] {
                const auto scene = weakSelf.lock();
                if (!scene || scene->m_projectCleanedUp)
                    return;
                const MediaTime start = segment->targetTimeRange().start();
                scene->synchronizeWithOpenSceneGraphUsingTime(start);
                QLXLogInArea(kLoggingPrerolling, kQLXLogFlagInfo, kQLXLogAsync, "Synchronized at time %@",
                             scenePlayersTime(start));
                scene->preloadMediaForSegment(segment);
            });
        }
        if (const auto scene = weakSelf.lock())
            scene->setPreloadingMediaObjects(false);
        if (handler)
            Serializer::asyncOnMain([handler, total, completed] { handler(total, completed, true); });
    });
}

void OSGProjectScene::forceFullOSGSyncrhonize()
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Forced a full resync of the scene, removing %d items",
           numberOfNodesInScene());
    removeItemsFromGraph(safeCopyOfItems());
    QLXPlayerFactory::defaultFactory().checkAndExpireUnusedPlayers();
    synchronizeWithOpenSceneGraph();
}

void OSGProjectScene::recreatePlayerObjectsFor(const OSGMediaItemPtr &item)
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::asyncOnMain([weakSelf, item] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        scene->segmentMapQueue()->serialize([&] {
            const auto videoItem = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(item);
            if (!videoItem)
                return;
            const AVFPlayerPtr player = videoItem->player();
            if (!player) {
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, " *** No player on the item %@ - weird", item->description());
                return;
            }
            const auto segment = std::dynamic_pointer_cast<AssetSegment>(player->segment());
            plat::ErrorPtr error;
            if (!player->recreatePlayersIfAssetHasChanged(segment ? segment->asset() : nullptr, &error))
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error reassigning tracks -> player, %@",
                       error ? error->localizedDescription() : QStringLiteral("(null)"));
        });
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
    });
}

// --- Encoding moves -------------------------------------------------------------------

bool OSGProjectScene::setForwardOnlyPlayedPositionOnPlayerLayers(const MediaTime &time, plat::ErrorPtr *error)
{
    struct Outcome
    {
        std::mutex mutex;
        bool failed = false;
        plat::ErrorPtr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    const std::shared_ptr<plat::DispatchGroup> group = plat::DispatchGroup::create();
    callBlockOnVisibleQLXPlayers(
        [&](const AVFPlayerPtr &player) {
            group->async(plat::DispatchQueue::global(), [outcome, player, time] {
                {
                    std::lock_guard lock(outcome->mutex);
                    if (outcome->failed)
                        return;
                }
                plat::ErrorPtr playerError;
                if (player->syncForwardToTime(time, &playerError))
                    return;
                if (playerError)
                    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, " ** Unable to see to position %@ - %@",
                           scenePlayersTime(time, 4), playerError->localizedDescription());
                std::lock_guard lock(outcome->mutex);
                if (!outcome->failed) {
                    outcome->failed = true;
                    outcome->error = playerError;
                }
            });
        },
        time);
    // The tasks share only `outcome`: a wait that times out leaves nothing
    // behind that writes into this frame.
    const std::chrono::seconds timeout = forwardOnlyTimeout();
    if (!group->wait(timeout)) {
        std::lock_guard lock(outcome->mutex);
        outcome->failed = true;
        ErrorDomain::setError(error, "The players did not reach %@ within %d seconds", scenePlayersTime(time, 4),
                              int(timeout.count()));
        return false;
    }
    QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagVerbose, kQLXLogAsync,
                 "*** Sync to %@ for all players complete ***", scenePlayersTime(time, 4));
    std::lock_guard lock(outcome->mutex);
    if (outcome->failed) {
        if (error)
            *error = outcome->error;
        if (error && !*error)
            ErrorDomain::setError(error, "A player could not move to %@", scenePlayersTime(time, 4));
        return false;
    }
    return true;
}

bool OSGProjectScene::toggleEncodingModeOnPlayerLayers(plat::ErrorPtr *error)
{
    const bool on = !m_forcedSyncForwardOnlyMode;
    m_forcedSyncForwardOnlyMode = on;
    if (on) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Forced sync-forward-only frame loading: %@", QStringLiteral("ON"));
        if (const auto owner = project())
            owner->unselectAllSegments();
        const auto state = uiState();
        return prepareAllPlayersForEncoding(state ? state->playheadPosition() : MediaTime::zero(), error);
    }
    finishedEncodingOnAllPlayers();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Forced sync-forward-only frame loading: %@", QStringLiteral("OFF"));
    return true;
}

bool OSGProjectScene::prepareAllPlayersForEncoding(const MediaTime &time, plat::ErrorPtr *error)
{
    const std::shared_ptr<Project> owner = project();
    const MediaTime frame = owner ? owner->encodingFrameDuration() : encodingFrameDuration();
    QVariantList errors;
    callBlockOnVisibleQLXPlayers(
        [&](const AVFPlayerPtr &player) {
            plat::ErrorPtr playerError;
            if (player->prepareForEncoding(frame, time, &playerError))
                return;
            if (!playerError)
                playerError = plat::Error::make(QStringLiteral("OSGProjectScene"), 0,
                                                plat::format("Unable to prepare encoding for %@, but no error provided",
                                                             QStringLiteral("%1").arg(quintptr(player.get()), 0, 16)));
            errors.append(QVariant::fromValue(playerError));
        },
        time);
    if (errors.isEmpty())
        return true;
    ErrorDomain::setErrorCausedByErrors(error, errors, QStringLiteral("Could not prepare players for encoding"));
    return false;
}

void OSGProjectScene::finishedEncodingOnAllPlayers()
{
    QLXPlayerFactory::defaultFactory().finishedEncodingOnAllPlayers();
}

MediaTime OSGProjectScene::encodingFrameDuration() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_encodingFrameDuration;
}

void OSGProjectScene::setEncodingFrameDuration(const MediaTime &duration)
{
    std::lock_guard lock(m_playbackMutex);
    m_encodingFrameDuration = duration;
}
