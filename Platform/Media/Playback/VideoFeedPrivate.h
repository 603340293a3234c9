#pragma once
// The video of one player item: a worker thread that decodes the first video
// track of the item's composition, from a start time forwards or backwards,
// into a queue of pictures ('2vuy' pixel buffers, or 'BGRA' ones when
// the item's outputs ask for them, converted once each by AssetReader, which
// reuses them) stamped with their item times. A
// restart (a seek, a change of direction) drops what was queued and whatever
// the worker was decoding for an older start.
//
// Threads: the queue and every field marked so are guarded by m_mutex (a
// leaf lock: nothing is called with it held); the worker decodes without it.
// Listeners are called on the worker thread without any lock.
#include "PlatformPlaybackExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/PixelBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace plat::playback {

struct VideoFrame
{
    std::int64_t itemNs = 0;
    PixelBufferPtr pixels;
    std::uint64_t serial = 0;
};

// When the worker read and queued one picture (host ticks), for measurements.
struct DecodedPictureStamps
{
    std::int64_t itemNs = 0;
    std::uint64_t generation = 0;
    HostClock::Ticks readBegan = 0; // asked the reader for the picture
    HostClock::Ticks readEnded = 0; // had it decoded and converted
    HostClock::Ticks queued = 0; // queued it (after waiting for room)
    std::int64_t workerCpuNs = 0; // the worker's CPU time for the read
    std::size_t queuedBefore = 0; // pictures already queued then
};

class VideoFeed
{
public:
    // How far ahead the worker decodes: kMinQueueLength pictures; while the
    // feed reads ahead (its player plays or prerolls), until the pictures
    // queued span kReadAheadNs of item time, beyond the minimum never more
    // than kMaxQueueLength pictures or kMaxQueueBytes of them. The span, not
    // a count, is what rides out a worker kept off its cores for a while:
    // eight pictures of a 60 fps movie last only 133 ms. (1080p: 22 pictures
    // at 60 fps, 174 MiB in 'BGRA'; 4K 'BGRA' stays at the minimum.) A
    // paused player's feed keeps to the minimum, so that the many paused
    // players of a project hold no more than before.
    static constexpr std::size_t kMinQueueLength = 8;
    static constexpr std::size_t kMaxQueueLength = 24;
    static constexpr std::size_t kMaxQueueBytes = std::size_t(192) << 20;
    static constexpr std::int64_t kReadAheadNs = 350'000'000;

    using GenerationListener = std::function<void(std::uint64_t generation)>;
    // Called on the worker after it queued the first picture of a start (or
    // found none to queue), with that start's generation.
    using FirstFrameListener = GenerationListener;
    // Called on the worker once the queue of a start is filled (it has no
    // room, or the worker read all there was to read or failed), with that
    // start's generation; after its first picture. Called again after
    // setReadsAhead(true) made room, once that room is filled.
    using FilledListener = GenerationListener;
    using FramesListener = std::function<void()>;
    // Called on the worker after each picture it queued going forwards; the
    // worker reads its CPU clock only while one is set.
    using DecodedPictureObserver = std::function<void(const DecodedPictureStamps &)>;

    explicit VideoFeed(CompositionPtr composition);
    ~VideoFeed();
    VideoFeed(const VideoFeed &) = delete;
    VideoFeed &operator=(const VideoFeed &) = delete;

    bool hasVideo() const { return m_track != nullptr; }
    // The pixel format of the pictures ('2vuy' or 'BGRA'), from the next
    // restart on.
    void setPixelFormat(std::uint32_t pixelFormat);
    std::uint32_t pixelFormat() const;
    // Starts decoding at the item time in the direction (+1 or -1); answers
    // the new generation.
    std::uint64_t restart(std::int64_t startNs, int direction);
    // Stops decoding until the next restart.
    void halt();
    // Whether the worker decodes the whole read-ahead span (see
    // kReadAheadNs) or only kMinQueueLength pictures; pictures already
    // queued stay.
    void setReadsAhead(bool readsAhead);
    std::uint64_t generation() const;

    // The picture due at the item time for the direction (the latest one
    // that started at or before it going forwards, the earliest one that
    // started at or before it going backwards); pictures passed are dropped.
    std::optional<VideoFrame> dueFrame(std::int64_t itemNs);
    // The player's time for a display of the generation's pictures (ignored
    // for another generation, a seek having replaced it meanwhile).
    void noteClock(std::int64_t itemNs, std::uint64_t generation);
    // Whether a picture of the generation lies within [from, to].
    bool hasFrameWithin(std::int64_t fromNs, std::int64_t toNs, int direction) const;
    // The first picture of the current generation was queued (or there is none).
    bool isPrimed() const;
    // The queue of the current generation was filled (see FilledListener).
    bool isFilled() const;
    // The serial of the last picture handed out by dueFrame()'s caller.
    void markDelivered(std::uint64_t serial);
    std::uint64_t lastDelivered() const;
    ErrorPtr error() const;
    // A copy of the queued item times (for tests and logs).
    PLAT_PLAYBACK_EXPORT std::vector<std::int64_t> queuedTimes() const;

    void setFirstFrameListener(FirstFrameListener listener);
    void setFilledListener(FilledListener listener);
    void setFramesListener(FramesListener listener);
    // Exported for the playback benchmark, which measures with it.
    PLAT_PLAYBACK_EXPORT void setDecodedPictureObserver(DecodedPictureObserver observer);

private:
    struct Job
    {
        std::uint64_t generation = 0;
        std::int64_t startNs = 0;
        int direction = 1;
        std::uint32_t pixelFormat = kPixelFormat422YpCbCr8;
    };
    void run();
    void decodeForwards(const Job &job);
    void decodeBackwards(const Job &job);
    // Queues a picture unless the job is stale; waits for room. False when
    // the job is stale or the feed ends.
    bool push(const Job &job, std::int64_t itemNs, PixelBufferPtr pixels, DecodedPictureStamps *stamps = nullptr);
    bool isStale(const Job &job) const;
    // Whether the queue takes another picture (m_mutex held).
    bool hasRoom() const;
    void announceFirst(const Job &job);
    void announceFilled(const Job &job);
    // Sets the flag and calls the listener, unless the flag is set already
    // or the job is stale.
    void announceOnce(const Job &job, bool VideoFeed::*announced, GenerationListener VideoFeed::*listenerField);
    void fail(const Job &job, ErrorPtr error);

    const CompositionPtr m_composition;
    const Composition::Track *m_track = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Job m_job; // m_mutex
    std::uint32_t m_pixelFormat = kPixelFormat422YpCbCr8; // m_mutex
    bool m_active = false; // m_mutex: a job is to be decoded
    bool m_quit = false; // m_mutex
    bool m_primed = false; // m_mutex
    bool m_filled = false; // m_mutex
    bool m_readsAhead = false; // m_mutex
    bool m_jobDone = false; // m_mutex: the worker ended the current job
    std::deque<VideoFrame> m_frames; // m_mutex
    // The player's time last seen going forwards in the current generation
    // (INT64_MIN: none yet): a decoder behind it skips pictures over before it.
    std::atomic<std::int64_t> m_clockNs {INT64_MIN};
    std::uint64_t m_nextSerial = 1; // m_mutex
    std::uint64_t m_delivered = 0; // m_mutex
    ErrorPtr m_error; // m_mutex
    FirstFrameListener m_firstFrameListener; // m_mutex (copied before calling)
    FilledListener m_filledListener; // m_mutex (copied before calling)
    FramesListener m_framesListener; // m_mutex (copied before calling)
    DecodedPictureObserver m_decodedObserver; // m_mutex (copied before calling)
    std::atomic<bool> m_observed {false}; // an observer is set
    std::thread m_thread;
};

} // namespace plat::playback
