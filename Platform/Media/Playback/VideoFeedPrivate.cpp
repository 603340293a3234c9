#include "Platform/Media/Playback/VideoFeedPrivate.h"

#include "Platform/Media/AssetReader.h"
#include "Platform/Media/Playback/PlaybackTimePrivate.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace plat::playback {

namespace {

// How much source a backwards step decodes at once.
constexpr std::int64_t kBackwardsWindowNs = 500'000'000;

const Composition::Track *firstVideoTrack(const CompositionPtr &composition)
{
    if (!composition)
        return nullptr;
    for (const auto &track : composition->tracks())
        if (track->mediaType() == MediaAssetTrack::MediaType::Video)
            return track.get();
    return nullptr;
}

// The calling thread's CPU time.
std::int64_t threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

} // namespace

VideoFeed::VideoFeed(CompositionPtr composition)
    : m_composition(std::move(composition))
    , m_track(firstVideoTrack(m_composition))
{
    if (m_track)
        m_thread = std::thread([this] { run(); });
}

VideoFeed::~VideoFeed()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        ++m_job.generation;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t VideoFeed::restart(std::int64_t startNs, int direction)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_job.generation;
        m_clockNs.store(INT64_MIN, std::memory_order_relaxed);
        m_job.startNs = startNs;
        m_job.direction = direction < 0 ? -1 : 1;
        m_job.pixelFormat = m_pixelFormat;
        m_active = m_track != nullptr;
        m_primed = m_track == nullptr;
        m_filled = m_track == nullptr;
        m_jobDone = m_track == nullptr;
        m_frames.clear();
        m_error.reset();
    }
    m_changed.notify_all();
    return generation;
}

void VideoFeed::setPixelFormat(std::uint32_t pixelFormat)
{
    std::lock_guard lock(m_mutex);
    m_pixelFormat = pixelFormat == kPixelFormat32BGRA ? kPixelFormat32BGRA : kPixelFormat422YpCbCr8;
}

std::uint32_t VideoFeed::pixelFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_pixelFormat;
}

void VideoFeed::setReadsAhead(bool readsAhead)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_readsAhead == readsAhead)
            return;
        m_readsAhead = readsAhead;
        // Room made for a job still decoding: filled again once filled.
        if (readsAhead && !m_jobDone && hasRoom())
            m_filled = false;
    }
    m_changed.notify_all();
}

void VideoFeed::halt()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_job.generation;
        m_active = false;
    }
    m_changed.notify_all();
}

std::uint64_t VideoFeed::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_job.generation;
}

void VideoFeed::noteClock(std::int64_t itemNs, std::uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    if (generation == m_job.generation && m_job.direction > 0)
        m_clockNs.store(itemNs, std::memory_order_relaxed);
}

std::optional<VideoFrame> VideoFeed::dueFrame(std::int64_t itemNs)
{
    std::optional<VideoFrame> due;
    bool dropped = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_job.direction > 0) {
            while (m_frames.size() >= 2 && m_frames[1].itemNs <= itemNs) {
                m_frames.pop_front();
                dropped = true;
            }
            if (!m_frames.empty() && m_frames.front().itemNs <= itemNs)
                due = m_frames.front();
        } else {
            while (m_frames.size() >= 2 && m_frames.front().itemNs > itemNs) {
                m_frames.pop_front();
                dropped = true;
            }
            if (!m_frames.empty() && m_frames.front().itemNs <= itemNs)
                due = m_frames.front();
        }
    }
    if (dropped)
        m_changed.notify_all();
    return due;
}

bool VideoFeed::hasFrameWithin(std::int64_t fromNs, std::int64_t toNs, int direction) const
{
    std::lock_guard lock(m_mutex);
    if ((direction < 0) != (m_job.direction < 0))
        return false;
    // The picture showing at a time is the latest one that started before
    // it: a time is covered when a queued picture starts inside the window,
    // or the window lies between two queued pictures.
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        const std::int64_t t = m_frames[i].itemNs;
        if (t >= fromNs && t <= toNs)
            return true;
    }
    return false;
}

bool VideoFeed::isPrimed() const
{
    std::lock_guard lock(m_mutex);
    return m_primed;
}

bool VideoFeed::isFilled() const
{
    std::lock_guard lock(m_mutex);
    return m_filled;
}

void VideoFeed::markDelivered(std::uint64_t serial)
{
    std::lock_guard lock(m_mutex);
    m_delivered = std::max(m_delivered, serial);
}

std::uint64_t VideoFeed::lastDelivered() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

ErrorPtr VideoFeed::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::vector<std::int64_t> VideoFeed::queuedTimes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> times;
    for (const VideoFrame &frame : m_frames)
        times.push_back(frame.itemNs);
    return times;
}

void VideoFeed::setFirstFrameListener(FirstFrameListener listener)
{
    std::lock_guard lock(m_mutex);
    m_firstFrameListener = std::move(listener);
}

void VideoFeed::setFilledListener(FilledListener listener)
{
    std::lock_guard lock(m_mutex);
    m_filledListener = std::move(listener);
}

void VideoFeed::setFramesListener(FramesListener listener)
{
    std::lock_guard lock(m_mutex);
    m_framesListener = std::move(listener);
}

void VideoFeed::setDecodedPictureObserver(DecodedPictureObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_observed.store(observer != nullptr, std::memory_order_relaxed);
    m_decodedObserver = std::move(observer);
}

bool VideoFeed::isStale(const Job &job) const
{
    std::lock_guard lock(m_mutex);
    return m_quit || job.generation != m_job.generation;
}

void VideoFeed::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_quit || m_active; });
            if (m_quit)
                return;
            job = m_job;
            m_active = false;
        }
        if (job.direction > 0)
            decodeForwards(job);
        else
            decodeBackwards(job);
        // A start that found nothing (more) to show is primed and filled too.
        {
            std::lock_guard lock(m_mutex);
            if (job.generation == m_job.generation)
                m_jobDone = true;
        }
        announceFirst(job);
        announceFilled(job);
    }
}

bool VideoFeed::hasRoom() const
{
    if (m_frames.size() < kMinQueueLength)
        return true;
    if (!m_readsAhead || m_frames.size() >= kMaxQueueLength)
        return false;
    // The pictures of one start share their size and format.
    const PixelBufferPtr &picture = m_frames.front().pixels;
    if (picture && (m_frames.size() + 1) * picture->dataSize() > kMaxQueueBytes)
        return false;
    // Forwards the times rise along the queue, backwards they fall.
    const std::int64_t span = m_frames.back().itemNs - m_frames.front().itemNs;
    return (span < 0 ? -span : span) < kReadAheadNs;
}

bool VideoFeed::push(const Job &job, std::int64_t itemNs, PixelBufferPtr pixels, DecodedPictureStamps *stamps)
{
    bool first = false;
    bool filled = false;
    FramesListener listener;
    DecodedPictureObserver observer;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_quit || job.generation != m_job.generation || hasRoom(); });
        if (m_quit || job.generation != m_job.generation)
            return false;
        if (stamps) {
            stamps->queued = HostClock::now();
            stamps->queuedBefore = m_frames.size();
            observer = m_decodedObserver;
        }
        m_frames.push_back(VideoFrame {itemNs, std::move(pixels), m_nextSerial++});
        first = !m_primed;
        filled = !m_filled && !hasRoom();
        listener = m_framesListener;
    }
    if (first)
        announceFirst(job);
    if (filled)
        announceFilled(job);
    if (listener)
        listener();
    if (observer)
        observer(*stamps);
    return true;
}

void VideoFeed::announceFirst(const Job &job)
{
    announceOnce(job, &VideoFeed::m_primed, &VideoFeed::m_firstFrameListener);
}

void VideoFeed::announceFilled(const Job &job)
{
    announceOnce(job, &VideoFeed::m_filled, &VideoFeed::m_filledListener);
}

void VideoFeed::announceOnce(const Job &job, bool VideoFeed::*announced, GenerationListener VideoFeed::*listenerField)
{
    GenerationListener listener;
    {
        std::lock_guard lock(m_mutex);
        if (m_quit || job.generation != m_job.generation || this->*announced)
            return;
        this->*announced = true;
        listener = this->*listenerField;
    }
    if (listener)
        listener(job.generation);
}

void VideoFeed::fail(const Job &job, ErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    if (job.generation == m_job.generation && !m_error)
        m_error = std::move(error);
}

void VideoFeed::decodeForwards(const Job &job)
{
    const auto &segments = m_track->segments();
    for (const Composition::Segment &segment : segments) {
        if (segment.isEmpty())
            continue;
        const Placement place = Placement::of(segment.sourceRange, segment.targetRange);
        if (place.targetEnd() <= job.startNs)
            continue;
        const std::int64_t fromNs = std::max(job.startNs, place.targetStart);
        ErrorPtr error;
        auto reader = AssetReader::videoReader(segment.sourcePath, segment.sourceTrackID, &error);
        const std::int64_t sourceFrom = place.toSource(fromNs);
        if (!reader || !reader->setVideoPixelFormat(job.pixelFormat, &error)
            || !reader->setTimeRange(
                MediaTimeRange::makeFromTimeToTime(fromNanoseconds(sourceFrom), fromNanoseconds(place.sourceEnd())),
                &error)
            || !reader->startReading(&error)) {
            fail(job, error);
            return;
        }
        for (;;) {
            // Behind the player's clock (a slow machine): the pictures over
            // before it are skipped, so the pictures catch up with the sound.
            const std::int64_t clock = m_clockNs.load(std::memory_order_relaxed);
            if (clock != INT64_MIN && clock > place.targetStart)
                reader->setSkipPicturesEndingBefore(
                    fromNanoseconds(place.toSource(std::min(clock, place.targetEnd()))));
            const bool observed = m_observed.load(std::memory_order_relaxed);
            DecodedPictureStamps stamps;
            if (observed) {
                stamps.generation = job.generation;
                stamps.workerCpuNs = -threadCpuNs();
                stamps.readBegan = HostClock::now();
            }
            const SampleBufferPtr sample = reader->copyNextSampleBuffer();
            if (!sample)
                break;
            const std::int64_t itemNs = std::max(place.targetStart,
                                                 place.toTarget(toNanoseconds(sample->presentationTimeStamp())));
            if (itemNs >= place.targetEnd())
                break;
            if (observed) {
                stamps.readEnded = HostClock::now();
                stamps.workerCpuNs += threadCpuNs();
                stamps.itemNs = itemNs;
            }
            if (!push(job, itemNs, sample->imageBuffer(), observed ? &stamps : nullptr))
                return;
        }
        if (reader->status() == AssetReader::Status::Failed) {
            fail(job, reader->error());
            return;
        }
        if (isStale(job))
            return;
    }
}

void VideoFeed::decodeBackwards(const Job &job)
{
    const auto &segments = m_track->segments();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        const Composition::Segment &segment = *it;
        if (segment.isEmpty())
            continue;
        const Placement place = Placement::of(segment.sourceRange, segment.targetRange);
        if (place.targetStart > job.startNs)
            continue;
        std::int64_t cursor = place.toSource(std::min(job.startNs, place.targetEnd() - 1));
        std::int64_t lastEmitted = INT64_MAX; // source time of the last picture queued
        while (cursor >= place.sourceStart) {
            const std::int64_t from = std::max(place.sourceStart, cursor - kBackwardsWindowNs);
            ErrorPtr error;
            auto reader = AssetReader::videoReader(segment.sourcePath, segment.sourceTrackID, &error);
            if (!reader || !reader->setVideoPixelFormat(job.pixelFormat, &error)
                || !reader->setTimeRange(
                    MediaTimeRange::makeFromTimeToTime(fromNanoseconds(from), fromNanoseconds(cursor + 1)), &error)
                || !reader->startReading(&error)) {
                fail(job, error);
                return;
            }
            std::vector<std::pair<std::int64_t, PixelBufferPtr>> window;
            while (SampleBufferPtr sample = reader->copyNextSampleBuffer()) {
                const std::int64_t p = toNanoseconds(sample->presentationTimeStamp());
                if (p < lastEmitted && p <= cursor)
                    window.emplace_back(p, sample->imageBuffer());
                if (isStale(job))
                    return;
            }
            if (reader->status() == AssetReader::Status::Failed) {
                fail(job, reader->error());
                return;
            }
            for (auto frame = window.rbegin(); frame != window.rend(); ++frame) {
                const std::int64_t itemNs = std::max(place.targetStart, place.toTarget(frame->first));
                if (!push(job, itemNs, frame->second))
                    return;
                lastEmitted = frame->first;
            }
            if (window.empty() || from <= place.sourceStart || lastEmitted <= place.sourceStart)
                break;
            cursor = std::min(from, lastEmitted - 1);
        }
    }
}

} // namespace plat::playback
