#pragma once
// What a player plays: a composition (its first video track and all its sound
// tracks), the audio mix applied to its sound, an end time for forward play,
// and the video outputs that pull its pictures.
//
// Each item decodes its video on a worker of its own (see Player.h). A new
// audio mix applies to what the player renders next, without a restart.
//
// Threads: every member from any thread; state is guarded by m_mutex (a leaf
// lock).
#include "PlatformPlaybackExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class Player;
class PlayerItemVideoOutput;
namespace playback {
class VideoFeed;
}

class PLAT_PLAYBACK_EXPORT PlayerItem : public std::enable_shared_from_this<PlayerItem>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    // Code of kPlatformErrorDomain: no composition, or one with broken timing.
    static constexpr qint64 kInvalid = PlatformErrorCode::kPlayerItemInvalid;

    // Posted (NotificationCenter, on the main queue, the item as object) when
    // forward play reaches the end time.
    static const QString kDidPlayToEndTimeNotification; // "PlayerItemDidPlayToEndTimeNotification"

    // An item over the composition; an item whose composition is null or
    // fails validation has the status Failed with the error.
    static std::shared_ptr<PlayerItem> playerItemWithComposition(CompositionPtr composition);

    PlayerItem(ConstructionKey, CompositionPtr composition);
    ~PlayerItem();
    PlayerItem(const PlayerItem &) = delete;
    PlayerItem &operator=(const PlayerItem &) = delete;

    Status status() const;
    ErrorPtr error() const;
    const CompositionPtr &composition() const { return m_composition; }
    MediaTime duration() const;

    void setAudioMix(AudioMixPtr audioMix);
    AudioMixPtr audioMix() const;

    // Forward play stops here; invalid (the default): at the duration.
    void setForwardPlaybackEndTime(const MediaTime &time);
    MediaTime forwardPlaybackEndTime() const;
    // Where forward play stops.
    MediaTime effectiveEndTime() const;

    void addOutput(const std::shared_ptr<PlayerItemVideoOutput> &output);
    void removeOutput(const std::shared_ptr<PlayerItemVideoOutput> &output);
    std::vector<std::shared_ptr<PlayerItemVideoOutput>> outputs() const;

    // The player that plays the item now, or null.
    std::shared_ptr<Player> player() const;

    // The playback layer's own.
    playback::VideoFeed &videoFeed() const { return *m_videoFeed; }
    void attachPlayer(const std::shared_ptr<Player> &player);
    void detachPlayer(const Player *player);

private:
    // Tells the feed the pixel format the outputs ask for.
    void choosePixelFormat();

    const CompositionPtr m_composition;
    std::unique_ptr<playback::VideoFeed> m_videoFeed;
    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown; // m_mutex
    ErrorPtr m_error; // m_mutex
    AudioMixPtr m_audioMix; // m_mutex
    MediaTime m_forwardEnd = MediaTime::invalid(); // m_mutex
    std::vector<std::shared_ptr<PlayerItemVideoOutput>> m_outputs; // m_mutex
    std::weak_ptr<Player> m_player; // m_mutex
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

} // namespace plat
