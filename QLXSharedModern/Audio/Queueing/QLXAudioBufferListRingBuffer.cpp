#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"

#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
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
    : m_ringBuffer(std::make_unique<QLXRingBuffer>())
    , m_numberOfChannels(qint32(channels))
    , m_capacity(frameCapacityPerChannel)
    , m_format(channels, 0.0)
{
    queueRegisterLatencyDefault();
    m_ringBuffer->Allocate(int(channels), kQueueBytesPerSample, frameCapacityPerChannel);
    resetTimestampOffsets();
    m_averageNumFramesInBuffer.setWindowSize(kBacklogAverageWindow);
}

QLXAudioBufferListRingBuffer::~QLXAudioBufferListRingBuffer()
{
    std::lock_guard lock(m_mutex);
    m_ringBuffer.reset();
}

void QLXAudioBufferListRingBuffer::resetEnqueueMovingAverage()
{
    std::lock_guard lock(m_mutex);
    m_enqueueMovingAverage.setWindowSize(kEnqueueAverageWindow);
}

void QLXAudioBufferListRingBuffer::resetTimestampOffsetsLocked()
{
    m_firstEnqueueTimestamp = -1;
    m_firstDequeueTimestamp = -1;
    m_enqueueToDequeueDelta = 0;
    m_enqueueMovingAverage.setWindowSize(kEnqueueAverageWindow);
}

void QLXAudioBufferListRingBuffer::resetTimestampOffsets()
{
    {
        std::lock_guard lock(m_mutex);
        resetTimestampOffsetsLocked();
    }
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Resetting the ring buffer timestamps");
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
    const quint32 frames = queueFramesOf(*list);
    {
        std::lock_guard lock(m_mutex);
        if (!m_ringBuffer) {
            ErrorDomain::setError(error, "Queue's ring buffer has been deallocated");
            return false;
        }
        if (m_lastEnqueueTimestamp != -1 && timestamp < m_lastEnqueueTimestamp) {
            wentBackwards = true;
            resetTimestampOffsetsLocked();
            m_ringBuffer->ResetNumberOfFramesInBuffer();
        }
        if (m_firstEnqueueTimestamp < 0) {
            m_firstEnqueueTimestamp = timestamp;
            firstStore = true;
        }
        m_enqueueMovingAverage.add(double(frames));
        status = m_ringBuffer->Store(list, frames, timestamp);
        if (m_enqueueMovingAverage.windowFull()) {
            average = m_enqueueMovingAverage.average();
            suspicious = std::fabs(average - double(frames)) > 0.15 * double(frames);
        }
        if (status == 0)
            m_lastEnqueueTimestamp = timestamp + qint64(frames);
    }
    if (wentBackwards) {
        QLXLogInArea(
            kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
            "Resetting timestamps because input time is now before the previous input time (gone backward in time)");
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Resetting the ring buffer timestamps");
    }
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
    quint32 delivered = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_ringBuffer) {
            ErrorDomain::setError(error, "Queue's ring buffer has been deallocated");
            return 0;
        }
        if (m_firstEnqueueTimestamp < 0 || m_lastEnqueueTimestamp < 0) {
            list->zeroData();
            return 0;
        }
        const quint64 backlog = m_ringBuffer->NumberOfFramesInBuffer();
        const quint32 latency = m_dequeueLatencyInFrames;
        const quint32 n = quint32(std::min<quint64>(framesWanted, backlog));
        if (m_firstDequeueTimestamp < 0) {
            if (backlog < quint64(framesWanted) + latency) {
                list->zeroData();
                return 0;
            }
            m_firstDequeueTimestamp = sampleTime;
            m_enqueueToDequeueDelta = m_lastEnqueueTimestamp - sampleTime - (qint64(n) + latency);
        }
        if (n == 0) {
            // The reader caught up with the writer: a fetch of nothing would
            // leave the list's old samples in place with their sizes, which
            // would then count as delivered. Deliver silence and say so.
            list->zeroData();
            return 0;
        }
        const qint64 fetchStart = sampleTime + m_enqueueToDequeueDelta;
        const qint32 status = m_ringBuffer->Fetch(list, n, fetchStart);
        if (status != 0) {
            resetTimestampOffsetsLocked();
            list->zeroData();
            ErrorDomain::setError(error, status, "Could not dequeue %d/%d into ABL from %ld. Got code %d, %s",
                                  qint32(framesWanted), qint32(n), fetchStart, status,
                                  QLXRingBuffer::ErrorCodeDescription(status));
            return 0;
        }
        delivered = queueFramesOf(*list);
        m_averageNumFramesInBuffer.add(double(m_ringBuffer->NumberOfFramesInBuffer()));
    }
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
    {
        std::lock_guard lock(m_mutex);
        if (latency == m_dequeueLatencyInFrames)
            return;
        m_dequeueLatencyInFrames = latency;
    }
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
    std::lock_guard lock(m_mutex);
    return m_ringBuffer ? m_ringBuffer->NumberOfFramesInBuffer() : 0;
}

quint32 QLXAudioBufferListRingBuffer::dequeueLatencyInFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dequeueLatencyInFrames;
}

void QLXAudioBufferListRingBuffer::setDequeueLatencyInFrames(quint32 frames)
{
    std::lock_guard lock(m_mutex);
    m_dequeueLatencyInFrames = frames;
}

qint64 QLXAudioBufferListRingBuffer::firstEnqueueTimestamp() const
{
    std::lock_guard lock(m_mutex);
    return m_firstEnqueueTimestamp;
}

qint64 QLXAudioBufferListRingBuffer::lastEnqueueTimestamp() const
{
    std::lock_guard lock(m_mutex);
    return m_lastEnqueueTimestamp;
}

qint64 QLXAudioBufferListRingBuffer::firstDequeueTimestamp() const
{
    std::lock_guard lock(m_mutex);
    return m_firstDequeueTimestamp;
}

qint64 QLXAudioBufferListRingBuffer::enqueueToDequeueDelta() const
{
    std::lock_guard lock(m_mutex);
    return m_enqueueToDequeueDelta;
}
