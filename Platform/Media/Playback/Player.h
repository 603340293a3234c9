#pragma once
// A player of one item at a time: status, rate (negative rates play
// backwards; −1 is real time backwards), seeks with tolerances, preroll with
// exactly one completion, periodic time observers on the main queue, the end
// of forward play, and a new audio mix applied without a restart.
//
// Time: an anchor (host time, item time, rate) read without locks. A player
// that follows a clock (another player, followClock()) takes its time from
// that clock while it plays: several players then share the clock's one
// anchor. While the
// item's sound plays (a rate from kMinSoundRate to kMaxSoundRate with sound
// tracks; away from 1 the sound is stretched with its pitch kept), the time
// is the sound heard: the audio callback stamps each block it renders with the host time
// at which the server will play it, and the anchor follows those stamps; the
// time never runs past what was rendered (an underrun holds it). Otherwise
// the host clock drives it.
//
// Pictures: the item's video worker decodes ahead of the time in the play
// direction (see PlayerItem.h and PlayerItemVideoOutput.h). A seek whose
// target lies within its tolerances of a queued picture keeps the queue;
// otherwise the worker restarts there and a newer seek drops an older one
// (whose completion hears false).
//
// Sound: rendered by CompositionAudioRenderer on a worker into a ring that the
// hardware I/O unit (Audio/Units, PulseAudio) pulls from; the unit opens on
// the first play of an item with sound and stays open while the player lives.
//
// Threads: every member from any thread unless said. m_mutex guards the
// player's state; no completion, observer, delegate or blocking call runs
// with it held. The one lock taken inside it is the mutex of the clock this
// player follows, to read the clock's time; a clock follows no other player,
// so the two are never taken the other way round. Completions and observers run on the main
// queue; the feeds' workers reach the player only through the main queue, so
// its last reference is never dropped on a feed's own thread.
#include "PlatformPlaybackExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/Playback/PlayerItem.h"

#include <QtCore/QByteArray>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

namespace playback {
class AudioFeed;
}

class PLAT_PLAYBACK_EXPORT Player : public std::enable_shared_from_this<Player>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    // Code of kPlatformErrorDomain: the sound output could not be opened.
    static constexpr qint64 kNoSoundOutput = PlatformErrorCode::kPlayerNoSoundOutput;
    // The rates with sound; backwards, and faster or slower than these, play silent.
    static constexpr float kMinSoundRate = 1.0f / 32.0f;
    static constexpr float kMaxSoundRate = 32.0f;
    using Completion = std::function<void(bool finished)>;
    using TimeObserver = std::function<void(const MediaTime &time)>;
    using ObserverToken = std::shared_ptr<void>;

    static std::shared_ptr<Player> playerWithPlayerItem(PlayerItemPtr item);
    static std::shared_ptr<Player> player();

    explicit Player(ConstructionKey);
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    Status status() const;
    ErrorPtr error() const;

    PlayerItemPtr currentItem() const;
    // Stops play, and starts the new item (which may be null) at zero.
    void replaceCurrentItem(PlayerItemPtr item);

    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }

    // While this player plays (at any non-zero rate), its time is the
    // clock's time mapped from `clockRange` onto `itemRange` (a segment's
    // target and source ranges): its pictures then wait when the clock
    // waits, for instance for its sound to be heard. Paused, the player
    // keeps its own time (where it stopped, or where it was sent). A null
    // clock ends the following; a clock that is this player, or that
    // follows a clock itself, or empty ranges are refused (false).
    bool followClock(std::shared_ptr<Player> clock, const MediaTimeRange &clockRange, const MediaTimeRange &itemRange);
    std::shared_ptr<Player> followedClock() const;

    MediaTime currentTime() const;
    // The item time at a host time (the player's time then, as things stand).
    MediaTime itemTimeForHostTime(HostClock::Ticks hostTime) const;

    // Moves to the time; the completion (main queue) hears true once the
    // picture there is decoded (at once when the queue already holds one
    // within the tolerances), false when a newer seek replaced this one.
    void seekToTime(const MediaTime &time, const MediaTime &toleranceBefore, const MediaTime &toleranceAfter,
                    Completion completion = {});
    void seekToTime(const MediaTime &time, Completion completion = {});

    // While paused: fills the picture queue and the sound ring at the current
    // time for play at `rate`, then calls the completion once (main queue):
    // true when both are filled, false when cancelled, replaced by another
    // preroll, by a seek or by play, or when the player is not paused.
    void prerollAtRate(float rate, Completion completion);
    void cancelPendingPrerolls();

    // The observer is called on the main queue every `interval` while the
    // time moves, and after seeks and rate changes; dropping the last
    // reference to the token (or removeTimeObserver) stops it.
    ObserverToken addPeriodicTimeObserver(const MediaTime &interval, TimeObserver observer);
    void removeTimeObserver(const ObserverToken &token);

    // The PulseAudio sink to play to; empty (the default): the server's default.
    void setAudioOutputSinkName(const QByteArray &sinkName);

    // The playback layer's own.
    struct ObserverRecord;
    // itemTimeForHostTime() for a pull output, which also tells the item's
    // video decoder the time (for the pictures of the current start only).
    // Read now for a refresh to come, it may pass the end of the sound
    // rendered so far: the sound rendered meanwhile plays then.
    MediaTime itemTimeForDisplayAtHostTime(HostClock::Ticks hostTime) const;
    void itemAudioMixChanged(const PlayerItem &item);

private:
    // The item time at the host time, read at `readAt` (see
    // playback::extrapolate: a reading ahead may pass the sound rendered so far).
    std::int64_t nowNsLocked(HostClock::Ticks host, HostClock::Ticks readAt) const;
    std::int64_t nowNsLocked(HostClock::Ticks host) const { return nowNsLocked(host, host); }
    std::int64_t nowNs(HostClock::Ticks host, HostClock::Ticks readAt) const;
    void setAnchorLocked(std::int64_t itemNs, double rate);
    void ensureSoundOutput();
    bool startSoundLocked(std::int64_t itemNs, float rate);
    void stopSoundLocked();
    void takePrerollLocked(std::vector<Completion> &calls);
    void prerollProgress();
    void seekPrimed(std::uint64_t generation);
    void scheduleEndCheckLocked();
    void endCheck(std::uint64_t token);
    void fireObserversSoon();
    void scheduleObserver(const std::shared_ptr<ObserverRecord> &record);
    void wireItemLocked();
    static void callOnMain(std::vector<Completion> calls, bool finished);

    struct State;
    std::unique_ptr<State> m;
    mutable std::mutex m_mutex;
};

using PlayerPtr = std::shared_ptr<Player>;

} // namespace plat
