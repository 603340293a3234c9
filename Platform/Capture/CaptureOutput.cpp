#include "Platform/Capture/CaptureOutput.h"

namespace plat {

void CaptureOutputDelegate::captureOutputDidOutputSampleBuffer(CaptureOutput &, const SampleBufferPtr &,
                                                               CaptureConnection &)
{}

void CaptureOutputDelegate::captureOutputDidDropSampleBuffer(CaptureOutput &, const SampleBufferPtr &, std::uint64_t,
                                                             CaptureConnection &)
{}

CaptureOutput::~CaptureOutput() = default;

std::vector<CaptureConnectionPtr> CaptureOutput::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

CaptureConnectionPtr CaptureOutput::connectionWithMediaType(CaptureMediaType type) const
{
    std::lock_guard lock(m_mutex);
    for (const CaptureConnectionPtr &connection : m_connections) {
        if (connection->mediaType() == type)
            return connection;
    }
    return nullptr;
}

void CaptureOutput::setSampleBufferDelegate(std::weak_ptr<CaptureOutputDelegate> delegate, DispatchQueuePtr queue)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
    m_queue = queue ? std::move(queue) : DispatchQueue::main();
}

std::shared_ptr<CaptureOutputDelegate> CaptureOutput::sampleBufferDelegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

DispatchQueuePtr CaptureOutput::sampleBufferCallbackQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue;
}

void CaptureOutput::setConnections(std::vector<CaptureConnectionPtr> connections)
{
    std::lock_guard lock(m_mutex);
    m_connections = std::move(connections);
}

void CaptureOutput::deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection)
{
    if (!connection->isEnabled())
        return;
    if (connection->mediaType() == CaptureMediaType::Audio)
        connection->measure(*sample);
    std::weak_ptr<CaptureOutputDelegate> delegate;
    DispatchQueuePtr queue;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
        queue = m_queue;
    }
    if (!queue || delegate.expired())
        return;
    std::shared_ptr<CaptureOutput> self = shared_from_this();
    if (dropsWhileBusy() && m_inFlight.load() >= kMostQueuedLateVideoFrames) {
        const std::uint64_t hostTime = std::uint64_t(
            std::max<std::int64_t>(0, sample->presentationTimeStamp().convertScale(1000000000).value()));
        queue->async([self, delegate, sample, hostTime, connection] {
            if (auto target = delegate.lock())
                target->captureOutputDidDropSampleBuffer(*self, sample, hostTime, *connection);
        });
        return;
    }
    const bool isAudio = connection->mediaType() == CaptureMediaType::Audio;
    if (isAudio && m_audioInFlight.load() >= kMostQueuedAudioBuffers) {
        connection->countLoss(CaptureLossCause::DeliveryQueueFull, 1,
                              std::uint64_t(std::max<std::int64_t>(0, sample->numSamples())));
        return;
    }
    SampleBufferPtr prepared = prepare(sample);
    if (!prepared)
        return;
    ++m_inFlight;
    if (isAudio)
        ++m_audioInFlight;
    queue->async([self, delegate, prepared, connection, isAudio] {
        if (auto target = delegate.lock())
            target->captureOutputDidOutputSampleBuffer(*self, prepared, *connection);
        --self->m_inFlight;
        if (isAudio)
            --self->m_audioInFlight;
    });
}

void CaptureOutput::deliverMiss(std::uint64_t hostTime, const CaptureConnectionPtr &connection)
{
    if (!connection->isEnabled())
        return;
    std::weak_ptr<CaptureOutputDelegate> delegate;
    DispatchQueuePtr queue;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
        queue = m_queue;
    }
    if (!queue || delegate.expired())
        return;
    std::shared_ptr<CaptureOutput> self = shared_from_this();
    queue->async([self, delegate, hostTime, connection] {
        if (auto target = delegate.lock())
            target->captureOutputDidDropSampleBuffer(*self, nullptr, hostTime, *connection);
    });
}

bool CaptureVideoDataOutput::setPixelFormat(std::uint32_t pixelFormat)
{
    if (pixelFormat != kPixelFormat32BGRA && pixelFormat != kPixelFormat32BGRX
        && pixelFormat != kPixelFormat420YpCbCr8BiPlanarVideoRange)
        return false;
    m_pixelFormat.store(pixelFormat);
    return true;
}

SampleBufferPtr CaptureVideoDataOutput::prepare(const SampleBufferPtr &sample) const
{
    const PixelBufferPtr &image = sample->imageBuffer();
    if (!image || image->pixelFormatType() == pixelFormat())
        return sample;
    // A source that cannot deliver the wanted format itself (a camera).
    PixelBufferPtr converted = image->copyConverted(pixelFormat());
    if (!converted)
        return nullptr;
    return SampleBuffer::createForImageBuffer(std::move(converted), sample->timing());
}

QVariantMap CaptureAudioDataOutput::audioSettings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void CaptureAudioDataOutput::setAudioSettings(const QVariantMap &settings)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
    m_hasSettings = true;
}

bool CaptureAudioDataOutput::hasAudioSettings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_hasSettings;
}

} // namespace plat
