#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"

#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

const QString kqlxAudioRingLatency = QStringLiteral("qlxAudioRingLatency");

namespace {

constexpr quint32 kQueueBytesPerSample = 4;
constexpr double kQueueLatencyMultiplierMinimum = 1.1;
constexpr double kQueueLatencyMultiplierMaximum = 10.0;

void queueRegisterLatencyDefault()
{
    static std::once_flag once;
    std::call_once(once, [] {
        plat::UserDefaults::standardUserDefaults().registerDefaults(
            {{kqlxAudioRingLatency, kQueueLatencyMultiplierMinimum}});
    });
}

quint32 queueFramesOf(const plat::AudioPlaneList &list)
{
    return list.count() == 0 ? 0 : list[0].byteSize / kQueueBytesPerSample;
}

} // namespace

std::shared_ptr<QLXAudioBufferListRingBuffer> QLXAudioBufferListRingBuffer::nonInterleavedBufferWith(
    quint32 channels, quint32 frameCapacityPerChannel)
{
    return std::make_shared<QLXAudioBufferListRingBuffer>(channels, frameCapacityPerChannel);
}

std::shared_ptr<QLXAudioBufferListRingBuffer> QLXAudioBufferListRingBuffer::nonInterleavedBufferFor(
    const QLXAudioStreamBasicDescription &format, quint32 frameCapacityPerChannel, plat::ErrorPtr *error)
{
    if (!format.isPCM()) {
        ErrorDomain::setError(error, "Cannot create an ABL for a non PCM format");
        return nullptr;
    }
    if (format.isInterleaved()) {
        ErrorDomain::setError(
            error, "Cannot create an ABL for interleaved audio. This queue class expected interleaved data.");
        return nullptr;
    }
    return nonInterleavedBufferWith(format.channels(), frameCapacityPerChannel);
}

QLXAudioBufferListRingBuffer::QLXAudioBufferListRingBuffer(quint32 channels, quint32 frameCapacityPerChannel)
    : m_ringBuffer(std::make_unique<plat::AudioRingBuffer>())
    , m_numberOfChannels(qint32(channels))
    , m_capacity(frameCapacityPerChannel)
    , m_format(channels, 0.0)
    , m_fetchPlaneBytes(channels, 0)
{
    queueRegisterLatencyDefault();
    m_ringBuffer->Allocate(int(channels), kQueueBytesPerSample, frameCapacityPerChannel);
    resetTimestampOffsets();
}

// The owner destroys the queue only once no thread stores or fetches any
// more (the engine replaces its queue while its graph is stopped).
QLXAudioBufferListRingBuffer::~QLXAudioBufferListRingBuffer() = default;

void QLXAudioBufferListRingBuffer::resetEnqueueMovingAverage()
{
    std::lock_guard lock(m_writerMutex);
    m_enqueueMovingAverage.setWindowSize(kEnqueueAverageWindow);
}

void QLXAudioBufferListRingBuffer::resetTimestampOffsetsLocked()
{
    m_firstEnqueueTimestamp.store(-1);
    m_enqueueMovingAverage.setWindowSize(kEnqueueAverageWindow);
    // The render side drops its first fetch time and offset at its next
    // fetch; the accessors already answer as if it had.
    m_resetGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void QLXAudioBufferListRingBuffer::resetTimestampOffsets()
{
    {
        std::lock_guard lock(m_writerMutex);
        resetTimestampOffsetsLocked();
    }
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Resetting the ring buffer timestamps");
}

void QLXAudioBufferListRingBuffer::followResetsForRender()
{
    const quint64 generation = m_resetGeneration.load(std::memory_order_acquire);
    if (generation == m_seenResetGeneration.load(std::memory_order_relaxed))
        return;
    m_firstDequeueTimestamp.store(-1, std::memory_order_relaxed);
    m_enqueueToDequeueDelta.store(0, std::memory_order_relaxed);
    // Gaps noted before the reset are of the old timeline.
    m_gapsRead.store(m_gapsWritten.load(std::memory_order_acquire), std::memory_order_release);
    // A reader that fell behind on the old timeline cannot measure its skip
    // on the new one.
    m_behindFrom = -1;
    m_seenResetGeneration.store(generation, std::memory_order_release);
}

void QLXAudioBufferListRingBuffer::noteGapLocked(qint64 start, qint64 frames)
{
    const quint64 written = m_gapsWritten.load(std::memory_order_relaxed);
    if (written - m_gapsRead.load(std::memory_order_acquire) >= kGapRecords)
        return;
    m_gapStarts[written % kGapRecords].store(start, std::memory_order_relaxed);
    m_gapFrames[written % kGapRecords].store(frames, std::memory_order_relaxed);
    m_gapsWritten.store(written + 1, std::memory_order_release);
}

qint64 QLXAudioBufferListRingBuffer::skipReachedGaps(qint64 fetchStart)
{
    quint64 read = m_gapsRead.load(std::memory_order_relaxed);
    const quint64 written = m_gapsWritten.load(std::memory_order_acquire);
    qint64 skipped = 0;
    for (; read != written; ++read) {
        const qint64 start = m_gapStarts[read % kGapRecords].load(std::memory_order_relaxed);
        const qint64 end = start + m_gapFrames[read % kGapRecords].load(std::memory_order_relaxed);
        if (start > fetchStart)
            break; // still ahead
        m_gapFramesPassed += end - start;
        if (end > fetchStart) {
            skipped += end - fetchStart;
            fetchStart = end;
        }
    }
    m_gapsRead.store(read, std::memory_order_release);
    if (skipped > 0) {
        m_enqueueToDequeueDelta.fetch_add(skipped, std::memory_order_relaxed);
        m_skippedGapFrames.fetch_add(quint64(skipped), std::memory_order_relaxed);
    }
    return fetchStart;
}

quint64 QLXAudioBufferListRingBuffer::pendingGapFrames() const
{
    const quint64 written = m_gapsWritten.load(std::memory_order_acquire);
    quint64 frames = 0;
    for (quint64 read = m_gapsRead.load(std::memory_order_relaxed); read != written; ++read)
        frames += quint64(std::max<qint64>(0, m_gapFrames[read % kGapRecords].load(std::memory_order_relaxed)));
    return frames;
}

void QLXAudioBufferListRingBuffer::addBacklogSample(double frames)
{
    if (m_backlogSampleCount == kBacklogAverageWindow)
        m_backlogSampleSum -= m_backlogSamples[std::size_t(m_backlogSampleNext)];
    else
        ++m_backlogSampleCount;
    m_backlogSamples[std::size_t(m_backlogSampleNext)] = frames;
    m_backlogSampleSum += frames;
    m_backlogSampleNext = (m_backlogSampleNext + 1) % kBacklogAverageWindow;
    m_backlogAverage.store(m_backlogSampleSum / m_backlogSampleCount, std::memory_order_relaxed);
    m_backlogAverageFull.store(m_backlogSampleCount == kBacklogAverageWindow, std::memory_order_relaxed);
}

bool QLXAudioBufferListRingBuffer::enqueueSampleBuffer(const plat::SampleBufferPtr &sampleBuffer, plat::ErrorPtr *error)
{
    if (!sampleBuffer || !sampleBuffer->formatDescription() || !sampleBuffer->formatDescription()->isAudio()) {
        ErrorDomain::setError(error, "Cannot get an audio buffer list from a sample buffer without audio");
        return false;
    }
    const plat::FormatDescription &description = *sampleBuffer->formatDescription();
    const int channels = description.channelCount();
    if (description.sampleFormat() != plat::FormatDescription::AudioSampleFormat::Float32
        || (description.isInterleaved() && channels != 1)) {
        ErrorDomain::setError(error, "Cannot enqueue %@: the queue takes non-interleaved 32-bit float audio",
                              description.description());
        return false;
    }
    plat::SampleBufferPtr blockBuffer;
    plat::AudioPlaneList *list = QLXCMSampleBuffer::createAudioBufferListFromCMSampleBuffer(sampleBuffer, &blockBuffer,
                                                                                            error);
    if (!list)
        return false;
    const bool stored = enqueueAudioBufferList(list, sampleBuffer->presentationTimeStamp().value(), error);
    QLXCMSampleBuffer::freeAudioBufferList(list);
    blockBuffer.reset();
    return stored;
}

bool QLXAudioBufferListRingBuffer::enqueueAudioBufferList(const plat::AudioPlaneList *list, qint64 timestamp,
                                                          plat::ErrorPtr *error)
{
    if (!list) {
        ErrorDomain::setError(error, "Must specify non-nil ABL to enqueue");
        return false;
    }
    if (qint32(list->count()) != m_numberOfChannels) {
        ErrorDomain::setError(error, "Can't store an ABL with %d channels in a queue configured with %d channels",
                              qint32(list->count()), m_numberOfChannels);
        return false;
    }
    bool wentBackwards = false;
    bool firstStore = false;
    bool suspicious = false;
    double average = 0;
    qint32 status = 0;
    quint32 frames = queueFramesOf(*list);
    // A block longer than the ring (a capture thread that was held up hands
    // on all it gathered at once): only its newest frames fit, as they would
    // overwrite the older ones at once. The older ones are left out and
    // read as a gap, which the reader skips; refusing the block lost it all.
    plat::AudioPlaneList newest;
    quint32 leftOut = 0;
    if (frames > m_capacity) {
        leftOut = frames - quint32(m_capacity);
        const quint32 leftOutBytes = leftOut * kQueueBytesPerSample;
        newest = *list;
        for (plat::AudioPlane &plane : newest) {
            if (plane.byteSize < leftOutBytes || !plane.data) {
                plane.byteSize = 0;
                continue;
            }
            plane.data = static_cast<std::byte *>(plane.data) + leftOutBytes;
            plane.byteSize -= leftOutBytes;
        }
        list = &newest;
        timestamp += qint64(leftOut);
        frames = quint32(m_capacity);
        m_leftOutFrames.fetch_add(leftOut, std::memory_order_relaxed);
        m_leftOutBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    {
        std::lock_guard lock(m_writerMutex);
        if (!m_ringBuffer) {
            ErrorDomain::setError(error, "Queue's ring buffer has been deallocated");
            return false;
        }
        const qint64 last = m_lastEnqueueTimestamp.load();
        if (last != -1 && timestamp < last) {
            wentBackwards = true;
            resetTimestampOffsetsLocked();
            // The count stops until this store starts it again.
            m_storeEnd.store(-1);
            m_fetchEnd.store(-1);
        }
        if (m_firstEnqueueTimestamp.load() < 0) {
            m_firstEnqueueTimestamp.store(timestamp);
            firstStore = true;
        }
        m_enqueueMovingAverage.add(double(frames));
        const qint64 previousEnd = m_storeEnd.load(std::memory_order_relaxed);
        status = m_ringBuffer->Store(list, frames, timestamp);
        if (status == 0 && previousEnd != -1 && timestamp > previousEnd)
            noteGapLocked(previousEnd, timestamp - previousEnd);
        if (m_enqueueMovingAverage.windowFull()) {
            average = m_enqueueMovingAverage.average();
            suspicious = std::fabs(average - double(frames)) > 0.15 * double(frames);
        }
        if (status == 0) {
            // Counting starts at the first store after a reset.
            qint64 unset = -1;
            m_fetchEnd.compare_exchange_strong(unset, timestamp);
            m_storeEnd.store(timestamp + qint64(frames), std::memory_order_release);
            m_lastEnqueueTimestamp.store(timestamp + qint64(frames));
        }
    }
    if (wentBackwards) {
        QLXLogInArea(
            kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
            "Resetting timestamps because input time is now before the previous input time (gone backward in time)");
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Resetting the ring buffer timestamps");
    }
    if (leftOut != 0)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                     "A block longer than the queue: its oldest %d frames are left out", qint32(leftOut));
    if (firstStore)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "First enqueue time (input) is %llf",
                     double(timestamp));
    if (suspicious)
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                     "Average number of frames being stored: %d. This time only: %d, could be missing data?",
                     qint32(average), qint32(frames));
    if (status != 0) {
        ErrorDomain::setError(error, status, "Could not enqueue ABL. Got code %d, %s", status,
                              QLXRingBuffer::ErrorCodeDescription(status));
        return false;
    }
    return true;
}

quint32 QLXAudioBufferListRingBuffer::dequeueIntoABL(plat::AudioPlaneList *list, quint32 framesWanted,
                                                     qint64 sampleTime, plat::ErrorPtr *error)
{
    if (framesWanted == 0)
        return 0;
    if (!list) {
        ErrorDomain::setError(error, "Must specify non-nil ABL to dequeue into");
        return 0;
    }
    if (qint32(list->count()) != m_numberOfChannels) {
        ErrorDomain::setError(error,
                              "Can't dequeue into an ABL with %d channels with a queue configured with %d channels",
                              qint32(list->count()), m_numberOfChannels);
        return 0;
    }
    // Render thread: no lock, no allocation (errors are made only for a
    // caller that asks for them), no log.
    if (!m_ringBuffer) {
        ErrorDomain::setError(error, "Queue's ring buffer has been deallocated");
        return 0;
    }
    followResetsForRender();
    // Until this fetch delivers, no stored sound was handed out last.
    m_lastDeliveredEnd.store(-1, std::memory_order_relaxed);
    const qint64 lastEnqueue = m_lastEnqueueTimestamp.load(std::memory_order_acquire);
    if (m_firstEnqueueTimestamp.load(std::memory_order_acquire) < 0 || lastEnqueue < 0) {
        list->zeroData();
        return 0;
    }
    const quint32 latency = m_dequeueLatencyInFrames.load(std::memory_order_relaxed);
    // At most what is stored from the fetch's start on (bounded below).
    quint32 n = framesWanted;
    if (m_firstDequeueTimestamp.load(std::memory_order_relaxed) < 0) {
        // Gaps ahead are skipped, not fetched: they are no backlog.
        const quint64 held = size();
        const quint64 gapsAhead = std::min(held, pendingGapFrames());
        const quint64 backlog = held - gapsAhead;
        if (backlog < quint64(framesWanted) + latency) {
            list->zeroData();
            return 0;
        }
        m_firstDequeueTimestamp.store(sampleTime, std::memory_order_relaxed);
        // The latency and this fetch of sound before the newest, the gaps
        // in between not counted (they are skipped).
        m_enqueueToDequeueDelta.store(lastEnqueue - sampleTime - (qint64(n) + latency) - qint64(gapsAhead),
                                      std::memory_order_relaxed);
    }
    const qint64 fetchStart = skipReachedGaps(sampleTime + m_enqueueToDequeueDelta.load(std::memory_order_relaxed));
    const qint64 storeEnd = m_storeEnd.load(std::memory_order_acquire);
    const qint64 heldStart = storeEnd - qint64(m_ringBuffer->GetCapacityFrames());
    if (m_behindFrom >= 0 && fetchStart >= m_behindFrom) {
        // Primed again after falling behind: what lies between, gaps left
        // out, was captured and never handed out.
        const qint64 lost = fetchStart - m_behindFrom - (m_gapFramesPassed - m_gapFramesPassedAtBehind);
        m_lostBehindFrames.fetch_add(quint64(std::max<qint64>(0, lost)), std::memory_order_relaxed);
        m_lostBehindSkips.fetch_add(1, std::memory_order_relaxed);
        m_behindFrom = -1;
    }
    if (fetchStart < heldStart && m_behindFrom < 0) {
        m_behindFrom = fetchStart;
        m_gapFramesPassedAtBehind = m_gapFramesPassed;
    }
    if (n == 0 || fetchStart >= storeEnd || fetchStart < heldStart) {
        // The reader caught up with the writer, or overtook it (a capture
        // callback came late, or the reader's clock runs fast), or fell so
        // far behind that the ring no longer holds its frames. Keeping the
        // offset would read silence at every fetch from now on: prime again
        // from what the ring holds. A fetch of nothing would leave the list's
        // old samples in place with their sizes, which would then count as
        // delivered: deliver silence and say so.
        m_firstDequeueTimestamp.store(-1, std::memory_order_relaxed);
        m_enqueueToDequeueDelta.store(0, std::memory_order_relaxed);
        list->zeroData();
        return 0;
    }
    // Only frames that were stored are handed out; the list still comes
    // back holding the frames wanted, silence after the stored ones, so a
    // short fetch never leaves what the list held before in its tail.
    n = quint32(std::min<qint64>(n, storeEnd - fetchStart));
    const quint32 wantedBytes = quint32(std::min<quint64>(quint64(framesWanted) * kQueueBytesPerSample, 0xFFFFFFFFu));
    for (quint32 p = 0; p < list->count(); ++p)
        m_fetchPlaneBytes[p] = std::min((*list)[p].byteSize, wantedBytes);
    const qint32 status = m_ringBuffer->Fetch(list, n, fetchStart);
    if (status != 0) {
        // Prime again from what the ring holds.
        m_firstDequeueTimestamp.store(-1, std::memory_order_relaxed);
        m_enqueueToDequeueDelta.store(0, std::memory_order_relaxed);
        list->zeroData();
        ErrorDomain::setError(error, status, "Could not dequeue %d/%d into ABL from %ld. Got code %d, %s",
                              qint32(framesWanted), qint32(n), fetchStart, status,
                              QLXRingBuffer::ErrorCodeDescription(status));
        return 0;
    }
    // The count follows the fetch (unless a writer stopped it meanwhile).
    qint64 counted = m_fetchEnd.load(std::memory_order_acquire);
    if (counted != -1)
        m_fetchEnd.compare_exchange_strong(counted, fetchStart + qint64(n), std::memory_order_acq_rel);
    const quint32 delivered = queueFramesOf(*list);
    for (quint32 p = 0; p < list->count(); ++p) {
        plat::AudioPlane &plane = (*list)[p];
        const quint32 full = m_fetchPlaneBytes[p];
        if (plane.byteSize < full && plane.data)
            std::memset(static_cast<std::byte *>(plane.data) + plane.byteSize, 0, full - plane.byteSize);
        plane.byteSize = full;
    }
    const quint64 heldAfter = size();
    addBacklogSample(double(heldAfter - std::min(heldAfter, pendingGapFrames())));
    if (delivered > 0)
        m_lastDeliveredEnd.store(fetchStart + qint64(delivered), std::memory_order_relaxed);
    return delivered;
}

double QLXAudioBufferListRingBuffer::latencyMultiplier()
{
    queueRegisterLatencyDefault();
    const double stored = plat::UserDefaults::standardUserDefaults().doubleForKey(kqlxAudioRingLatency);
    if (std::isnan(stored))
        return kQueueLatencyMultiplierMinimum;
    return std::clamp(stored, kQueueLatencyMultiplierMinimum, kQueueLatencyMultiplierMaximum);
}

void QLXAudioBufferListRingBuffer::computeDequeueLatencyBaseOnInDevice(const std::shared_ptr<AudioDevice> &inDevice,
                                                                       const std::shared_ptr<AudioDevice> &outDevice)
{
    if (!inDevice || !outDevice)
        return;
    computeDequeueLatency(inDevice->safetyOffset(), inDevice->bufferSizeInFrames(), outDevice->safetyOffset(),
                          outDevice->bufferSizeInFrames());
}

void QLXAudioBufferListRingBuffer::computeDequeueLatency(quint32 inSafetyOffset, quint32 inBufferFrames,
                                                         quint32 outSafetyOffset, quint32 outBufferFrames)
{
    const double sum = double(inSafetyOffset) + double(inBufferFrames) + double(outSafetyOffset)
                       + double(outBufferFrames);
    const double product = sum * latencyMultiplier();
    const quint32 latency = quint32(std::min(std::floor(product), double(std::numeric_limits<quint32>::max())));
    if (m_dequeueLatencyInFrames.exchange(latency) == latency)
        return;
    resetTimestampOffsets();
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Ring buffer latency now: %d", qint32(latency));
}

void QLXAudioBufferListRingBuffer::reportNumFramesInBuffer()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_lastReportingTime.isValid()) {
        m_lastReportingTime = now;
        return;
    }
    if (m_lastReportingTime.msecsTo(now) > 1000) {
        QLXLogInArea(kLoggingAudio, kQLXLogFlagVerbose, kQLXLogAsync, "%2.0f frames in ring buffer",
                     averageNumFramesInBuffer());
        m_lastReportingTime = now;
    }
}

quint64 QLXAudioBufferListRingBuffer::size() const
{
    const qint64 storeEnd = m_storeEnd.load(std::memory_order_acquire);
    const qint64 fetchEnd = m_fetchEnd.load(std::memory_order_acquire);
    if (storeEnd == -1 || fetchEnd == -1 || storeEnd <= fetchEnd)
        return 0;
    return quint64(std::min<qint64>(storeEnd - fetchEnd, qint64(m_ringBuffer ? m_ringBuffer->GetCapacityFrames() : 0)));
}

quint32 QLXAudioBufferListRingBuffer::dequeueLatencyInFrames() const { return m_dequeueLatencyInFrames.load(); }

void QLXAudioBufferListRingBuffer::setDequeueLatencyInFrames(quint32 frames) { m_dequeueLatencyInFrames.store(frames); }

qint64 QLXAudioBufferListRingBuffer::firstEnqueueTimestamp() const { return m_firstEnqueueTimestamp.load(); }

qint64 QLXAudioBufferListRingBuffer::lastEnqueueTimestamp() const { return m_lastEnqueueTimestamp.load(); }

qint64 QLXAudioBufferListRingBuffer::firstDequeueTimestamp() const
{
    // A reset the render side has not followed yet already counts.
    if (m_resetGeneration.load() != m_seenResetGeneration.load())
        return -1;
    return m_firstDequeueTimestamp.load();
}

qint64 QLXAudioBufferListRingBuffer::enqueueToDequeueDelta() const
{
    if (m_resetGeneration.load() != m_seenResetGeneration.load())
        return 0;
    return m_enqueueToDequeueDelta.load();
}
