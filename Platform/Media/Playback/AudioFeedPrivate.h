#pragma once
// The sound of a player: a worker renders the item's composition
// (CompositionAudioRenderer) from a start time into a ring, at a rate other
// than 1 stretched to the rate with its pitch kept (librubberband); the hardware I/O
// unit's render callback plays the ring while the player plays and stamps
// each block it took with the host time the server will play it at.
//
// A restart makes a new ring; the callback takes whichever ring is current.
// An old ring is freed by the worker once the callback no longer uses it
// (the callback marks the ring it reads in m_inUse for the length of one
// callback). The callback never locks, allocates or logs.
//
// Threads: restart(), setPlaying(), setAudioMix(), bufferedFrames() from any
// thread; the worker's state is guarded by m_mutex (a leaf lock).
#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Playback/PlaybackClockPrivate.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {
class ProcessingUnit;
class CompositionAudioRenderer;
} // namespace plat

namespace plat::playback {

class AudioFeed
{
public:
    static constexpr std::uint32_t kRingFrames = 24000; // half a second at 48 kHz
    static constexpr std::uint32_t kPrimedFrames = 4800; // a tenth of a second

    // Called (worker thread, no lock) when a ring first holds kPrimedFrames
    // or all there is to play.
    using PrimedListener = std::function<void(std::uint64_t generation)>;

    // `heard` receives the anchors of what is played; it outlives the feed.
    AudioFeed(AnchorCell *heard, QByteArray sinkName);
    ~AudioFeed();
    AudioFeed(const AudioFeed &) = delete;
    AudioFeed &operator=(const AudioFeed &) = delete;

    // Opens and starts the output unit once; false and *error when it cannot.
    bool ensureOutput(ErrorPtr *error);
    bool hasOutput() const { return m_unit != nullptr; }

    // Renders the composition from the item time on for a new generation,
    // to be heard at `rate` (positive; not played until setPlaying(true));
    // answers the generation.
    std::uint64_t restart(const CompositionPtr &composition, AudioMixPtr mix, std::int64_t itemNs, std::int64_t endNs,
                          double rate = 1.0);
    void stop();
    void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_release); }
    void setAudioMix(AudioMixPtr mix);
    bool isPrimed(std::uint64_t generation) const;
    void setPrimedListener(PrimedListener listener);
    ErrorPtr renderError() const;

private:
    class RateStretch;
    struct Ring
    {
        std::uint64_t generation = 0;
        std::int64_t startNs = 0;
        double rate = 1.0; // item time per time heard
        std::uint64_t endFrames = 0; // frames to play in all
        std::vector<float> data = std::vector<float>(std::size_t(kRingFrames) * 2);
        std::atomic<std::uint64_t> written {0};
        std::atomic<std::uint64_t> read {0};
    };

    static UnitStatus renderCallback(void *refCon, UnitRenderFlags *flags, const UnitRenderTime *time, quint32 bus,
                                     quint32 frames, AudioPlaneList *data);
    void play(float *interleaved, std::uint32_t frames, HostClock::Ticks hostTime);
    void run();
    void retireUnused();

    AnchorCell *const m_heard;
    const QByteArray m_sinkName;
    std::shared_ptr<ProcessingUnit> m_unit;

    std::atomic<Ring *> m_current {nullptr};
    std::atomic<Ring *> m_inUse {nullptr};
    std::atomic<bool> m_playing {false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_quit = false; // m_mutex
    std::uint64_t m_generation = 0; // m_mutex
    CompositionPtr m_composition; // m_mutex: what the next restart renders
    std::int64_t m_startNs = 0; // m_mutex
    std::int64_t m_endNs = 0; // m_mutex
    double m_rate = 1.0; // m_mutex
    bool m_restartPending = false; // m_mutex
    AudioMixPtr m_mix; // m_mutex
    std::vector<std::unique_ptr<Ring>> m_rings; // m_mutex: the current one and those still to free
    std::uint64_t m_primedGeneration = 0; // m_mutex
    PrimedListener m_primedListener; // m_mutex
    ErrorPtr m_renderError; // m_mutex
    std::thread m_thread;
};

} // namespace plat::playback
