#include "Platform/Media/Playback/PlayerItem.h"

#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItemVideoOutput.h"
#include "Platform/Media/Playback/VideoFeedPrivate.h"

#include <algorithm>

namespace plat {

const QString PlayerItem::kDidPlayToEndTimeNotification = QStringLiteral("PlayerItemDidPlayToEndTimeNotification");

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithComposition(CompositionPtr composition)
{
    return std::make_shared<PlayerItem>(ConstructionKey(), std::move(composition));
}

PlayerItem::PlayerItem(ConstructionKey, CompositionPtr composition)
    : m_composition(std::move(composition))
    , m_videoFeed(std::make_unique<playback::VideoFeed>(m_composition))
{
    if (!m_composition) {
        m_status = Status::Failed;
        m_error = Error::make(kPlatformErrorDomain, kInvalid,
                              {{kLocalizedDescriptionKey, QStringLiteral("The item has nothing to play")}});
        return;
    }
    for (const auto &track : m_composition->tracks()) {
        ErrorPtr error;
        if (!track->validateTrackSegments(&error)) {
            m_status = Status::Failed;
            m_error = error;
            return;
        }
    }
    m_status = Status::ReadyToPlay;
}

PlayerItem::~PlayerItem() = default;

PlayerItem::Status PlayerItem::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

ErrorPtr PlayerItem::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

MediaTime PlayerItem::duration() const { return m_composition ? m_composition->duration() : MediaTime::zero(); }

void PlayerItem::setAudioMix(AudioMixPtr audioMix)
{
    std::shared_ptr<Player> player;
    {
        std::lock_guard lock(m_mutex);
        m_audioMix = std::move(audioMix);
        player = m_player.lock();
    }
    if (player)
        player->itemAudioMixChanged(*this);
}

AudioMixPtr PlayerItem::audioMix() const
{
    std::lock_guard lock(m_mutex);
    return m_audioMix;
}

void PlayerItem::setForwardPlaybackEndTime(const MediaTime &time)
{
    std::lock_guard lock(m_mutex);
    m_forwardEnd = time;
}

MediaTime PlayerItem::forwardPlaybackEndTime() const
{
    std::lock_guard lock(m_mutex);
    return m_forwardEnd;
}

MediaTime PlayerItem::effectiveEndTime() const
{
    const MediaTime end = forwardPlaybackEndTime();
    const MediaTime whole = duration();
    return end.isNumeric() && end < whole ? end : whole;
}

void PlayerItem::addOutput(const std::shared_ptr<PlayerItemVideoOutput> &output)
{
    if (!output)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_outputs.begin(), m_outputs.end(), output) != m_outputs.end())
            return;
        m_outputs.push_back(output);
    }
    output->attachItem(shared_from_this());
    choosePixelFormat();
}

void PlayerItem::removeOutput(const std::shared_ptr<PlayerItemVideoOutput> &output)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_outputs, output);
    }
    if (output)
        output->detachItem();
    choosePixelFormat();
}

void PlayerItem::choosePixelFormat()
{
    // 'BGRA' only when every output takes it: one format is decoded for all.
    std::uint32_t format = kPixelFormat422YpCbCr8;
    {
        std::lock_guard lock(m_mutex);
        const bool rgb = !m_outputs.empty() && std::all_of(m_outputs.begin(), m_outputs.end(), [](const auto &output) {
            return output->pixelFormat() == kPixelFormat32BGRA;
        });
        if (rgb)
            format = kPixelFormat32BGRA;
    }
    m_videoFeed->setPixelFormat(format);
}

std::vector<std::shared_ptr<PlayerItemVideoOutput>> PlayerItem::outputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::shared_ptr<Player> PlayerItem::player() const
{
    std::lock_guard lock(m_mutex);
    return m_player.lock();
}

void PlayerItem::attachPlayer(const std::shared_ptr<Player> &player)
{
    std::lock_guard lock(m_mutex);
    m_player = player;
}

void PlayerItem::detachPlayer(const Player *player)
{
    std::lock_guard lock(m_mutex);
    if (m_player.lock().get() == player)
        m_player.reset();
}

} // namespace plat
