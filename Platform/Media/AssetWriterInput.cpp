#include "Platform/Media/AssetWriterInput.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterEncoder.h"

#include <pthread.h>

#include <algorithm>

namespace plat {

namespace assetwriterinput_detail {
ErrorPtr inputError(qint64 code, const QString &message) { return Error::make(kPlatformErrorDomain, code, message); }
} // namespace assetwriterinput_detail
using assetwriterinput_detail::inputError;

std::shared_ptr<AssetWriterInput> AssetWriterInput::assetWriterInputWithMediaType(
    FormatDescription::MediaType mediaType, const QVariantMap &outputSettings)
{
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(mediaType, outputSettings));
}

AssetWriterInput::AssetWriterInput(FormatDescription::MediaType mediaType, QVariantMap outputSettings)
    : m_mediaType(mediaType)
    , m_outputSettings(std::move(outputSettings))
{}

AssetWriterInput::~AssetWriterInput() { stopWorker(true); }

void AssetWriterInput::setTrackName(const QString &name)
{
    std::lock_guard lock(m_queueMutex);
    m_trackName = name;
}

QString AssetWriterInput::trackName() const
{
    std::lock_guard lock(m_queueMutex);
    return m_trackName;
}

void AssetWriterInput::setMetadata(const QVariantMap &metadata)
{
    std::lock_guard lock(m_queueMutex);
    m_metadata = metadata;
}

QVariantMap AssetWriterInput::metadata() const
{
    std::lock_guard lock(m_queueMutex);
    return m_metadata;
}

void AssetWriterInput::setNaturalSize(const QSize &size)
{
    std::lock_guard lock(m_queueMutex);
    m_naturalSize = size;
}

QSize AssetWriterInput::naturalSize() const
{
    std::lock_guard lock(m_queueMutex);
    return m_naturalSize;
}

void AssetWriterInput::setExpectsMediaDataInRealTime(bool realTime)
{
    std::lock_guard lock(m_queueMutex);
    m_realTime = realTime;
}

bool AssetWriterInput::expectsMediaDataInRealTime() const
{
    std::lock_guard lock(m_queueMutex);
    return m_realTime;
}

void AssetWriterInput::setSourceFormatHint(const FormatDescriptionPtr &format)
{
    std::lock_guard lock(m_queueMutex);
    m_sourceFormatHint = format;
}

std::size_t AssetWriterInput::peakQueueLength() const
{
    std::lock_guard lock(m_queueMutex);
    return m_peakQueueLength;
}

std::size_t AssetWriterInput::pendingSampleCount() const
{
    // The worker takes a sample off the queue only after encoding it.
    std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

SoundPlacement AssetWriterInput::soundPlacement() const
{
    std::lock_guard lock(m_queueMutex);
    return m_soundPlacement;
}

std::size_t AssetWriterInput::videoQueueCapacity(bool realTime, std::size_t pictureBytes)
{
    if (!realTime || pictureBytes == 0)
        return kVideoQueueCapacity;
    return std::clamp(kRealTimeVideoQueueBytes / pictureBytes, kVideoQueueCapacity, kMostRealTimeVideoQueue);
}

std::size_t AssetWriterInput::queueCapacityLocked() const
{
    return m_mediaType == FormatDescription::MediaType::Video ? videoQueueCapacity(m_realTime, m_pictureBytes)
                                                              : kAudioQueueCapacity;
}

bool AssetWriterInput::isReadyForMoreMediaData() const
{
    std::lock_guard lock(m_queueMutex);
    return m_writing && !m_finished && m_queue.size() < queueCapacityLocked();
}

bool AssetWriterInput::appendSampleBuffer(const SampleBufferPtr &sample, ErrorPtr *error)
{
    if (!sample || !sample->formatDescription())
        return fail(error, inputError(kInputRefusedSample, "No sample to append"));
    const bool isVideo = m_mediaType == FormatDescription::MediaType::Video;
    if (isVideo ? !sample->imageBuffer() : !sample->formatDescription()->isAudio())
        return fail(error, inputError(kInputRefusedSample, isVideo ? "A video input takes samples with a picture"
                                                                   : "An audio input takes samples of sound"));
    if (!sample->presentationTimeStamp().isNumeric())
        return fail(error, inputError(kInputRefusedSample, "The sample has no valid presentation time"));
    return enqueue(sample, error);
}

bool AssetWriterInput::appendPixelBuffer(const PixelBufferPtr &pixelBuffer, const MediaTime &presentationTime,
                                         ErrorPtr *error)
{
    if (m_mediaType != FormatDescription::MediaType::Video)
        return fail(error, inputError(kInputRefusedSample, "Pixel buffers go to a video input"));
    SampleBuffer::Timing timing;
    timing.presentationTimeStamp = presentationTime;
    SampleBufferPtr sample = SampleBuffer::createForImageBuffer(pixelBuffer, timing, nullptr, error);
    if (!sample)
        return false;
    return appendSampleBuffer(sample, error);
}

bool AssetWriterInput::enqueue(SampleBufferPtr sample, ErrorPtr *error)
{
    const bool isVideo = m_mediaType == FormatDescription::MediaType::Video;
    std::unique_lock lock(m_queueMutex);
    if (isVideo)
        m_pictureBytes = sample->imageBuffer()->dataSize();
    const std::size_t capacity = queueCapacityLocked();
    if (!m_writing)
        return fail(error, inputError(kInputNotWriting, "The writer is not writing"));
    if (m_finished)
        return fail(error, inputError(kInputNotWriting, "The input was marked as finished"));
    if (isVideo && m_lastPresentationTime.isValid() && sample->presentationTimeStamp() <= m_lastPresentationTime)
        return fail(error, inputError(kInputRefusedSample,
                                      plat::format("Frame time %f s is not later than the previous frame (%f s)",
                                                   sample->presentationTimeStamp().seconds(),
                                                   m_lastPresentationTime.seconds())));
    if (m_queue.size() >= capacity) {
        if (m_realTime)
            return fail(error, inputError(kInputNotReady, "The input is not ready for more media data"));
        m_queueChanged.wait(lock, [&] { return m_queue.size() < capacity || !m_writing || m_finished; });
        if (!m_writing || m_finished)
            return fail(error, inputError(kInputNotWriting, "The writer stopped while the sample waited"));
    }
    if (isVideo)
        m_lastPresentationTime = sample->presentationTimeStamp();
    m_queue.push_back(std::move(sample));
    m_peakQueueLength = std::max(m_peakQueueLength, m_queue.size());
    lock.unlock();
    m_queueChanged.notify_all();
    return true;
}

void AssetWriterInput::markAsFinished()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_finished = true;
    }
    m_queueChanged.notify_all();
}

bool AssetWriterInput::attachToWriter(const AssetWriter *writer)
{
    std::lock_guard lock(m_queueMutex);
    if (m_owner && m_owner != writer)
        return false;
    m_owner = writer;
    return true;
}

bool AssetWriterInput::openEncoder(AssetWriter &writer, AVFormatContext *format, ErrorPtr *error)
{
    (void)writer;
    AssetWriterEncoder::Setup setup;
    {
        std::lock_guard lock(m_queueMutex);
        setup.mediaType = m_mediaType;
        setup.settings = m_outputSettings;
        setup.sourceFormatHint = m_sourceFormatHint;
        setup.naturalSize = m_naturalSize;
        setup.trackName = m_trackName;
        setup.metadata = m_metadata;
        setup.realTime = m_realTime;
    }
    m_encoder = AssetWriterEncoder::open(setup, format, error);
    return m_encoder != nullptr;
}

void AssetWriterInput::startWorker(const std::shared_ptr<AssetWriter> &writer)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_writing = true;
    }
    m_worker = std::thread([this, weak = std::weak_ptr<AssetWriter>(writer)] {
        pthread_setname_np(pthread_self(), "plat.writer.in");
        workerLoop(weak);
    });
}

void AssetWriterInput::workerLoop(std::weak_ptr<AssetWriter> weakWriter)
{
    for (;;) {
        SampleBufferPtr sample;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [&] { return !m_queue.empty() || m_stopWorker; });
            if (m_queue.empty() || m_discard)
                return;
            sample = m_queue.front();
            m_workerBusy = true;
        }
        const std::shared_ptr<AssetWriter> writer = weakWriter.lock();
        bool ok = false;
        ErrorPtr failure;
        if (writer && writer->status() == AssetWriterStatus::Writing)
            ok = m_encoder->encode(sample, writer->sessionStartTime(), *writer, &failure);
        // Samples are let go with no lock held: a lent picture's last holder
        // may give its memory back under its renderer's context lock.
        std::deque<SampleBufferPtr> dropped;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_mediaType == FormatDescription::MediaType::Audio)
                m_soundPlacement = m_encoder->soundPlacement();
            if (!m_queue.empty())
                m_queue.pop_front();
            m_workerBusy = false;
            if (!ok) {
                // A failed writer takes no more samples.
                m_writing = false;
                dropped.swap(m_queue);
            }
        }
        m_queueChanged.notify_all();
        if (!ok && writer && writer->status() == AssetWriterStatus::Writing)
            writer->failWithError(failure ? failure : inputError(AssetWriter::kAssetWriterError, "Encoding failed"));
    }
}

bool AssetWriterInput::flushEncoder(AssetWriter &writer, ErrorPtr *error)
{
    if (!m_encoder)
        return true;
    const bool ok = m_encoder->flush(writer, error);
    if (m_mediaType == FormatDescription::MediaType::Audio) {
        std::lock_guard lock(m_queueMutex);
        m_soundPlacement = m_encoder->soundPlacement();
    }
    return ok;
}

void AssetWriterInput::stopWorker(bool discard)
{
    std::deque<SampleBufferPtr> dropped; // let go after the lock, as in the worker
    {
        std::lock_guard lock(m_queueMutex);
        m_stopWorker = true;
        m_finished = true;
        if (discard) {
            m_discard = true;
            dropped.swap(m_queue);
        }
    }
    dropped.clear();
    m_queueChanged.notify_all();
    if (m_worker.joinable()) {
        // The worker may drop the last reference to its own input.
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
    std::lock_guard lock(m_queueMutex);
    m_writing = false;
    dropped.swap(m_queue);
}

} // namespace plat
