#include "Platform/Capture/CaptureVideoPreviewLayer.h"

#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtGui/QImage>

namespace plat {

// The output end of a preview layer's connection: keeps the newest frame and
// has the main queue show it.
class CapturePreviewOutputPrivate final : public CaptureOutput
{
public:
    explicit CapturePreviewOutputPrivate(std::weak_ptr<CaptureVideoPreviewLayer> layer)
        : m_layer(std::move(layer))
    {}

    CaptureMediaType mediaType() const override { return CaptureMediaType::Video; }

    void deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection) override
    {
        if (!sample || !sample->imageBuffer() || !connection->isEnabled())
            return;
        {
            std::lock_guard lock(m_mutex);
            const bool showPending = m_pending != nullptr;
            m_pending = sample;
            if (showPending)
                return; // the queued block shows this one instead
        }
        std::weak_ptr<CapturePreviewOutputPrivate> weakSelf = std::static_pointer_cast<CapturePreviewOutputPrivate>(
            shared_from_this());
        DispatchQueue::main()->async([weakSelf] {
            const std::shared_ptr<CapturePreviewOutputPrivate> self = weakSelf.lock();
            if (!self)
                return;
            SampleBufferPtr frame;
            {
                std::lock_guard lock(self->m_mutex);
                frame = std::move(self->m_pending);
            }
            if (const std::shared_ptr<CaptureVideoPreviewLayer> layer = self->m_layer.lock())
                layer->showFrame(frame);
        });
    }

private:
    const std::weak_ptr<CaptureVideoPreviewLayer> m_layer;
    std::mutex m_mutex;
    SampleBufferPtr m_pending; // guarded by m_mutex
};

std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::layer()
{
    auto layer = std::make_shared<CaptureVideoPreviewLayer>();
    layer->m_output = std::make_shared<CapturePreviewOutputPrivate>(layer);
    return layer;
}

std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::layerWithSessionWithNoConnection(
    const CaptureSessionPtr &session)
{
    auto preview = layer();
    preview->setSessionWithNoConnection(session);
    return preview;
}

CaptureVideoPreviewLayer::CaptureVideoPreviewLayer() { setContentsGravity(QStringLiteral("resizeAspect")); }

CaptureVideoPreviewLayer::~CaptureVideoPreviewLayer() = default;

CaptureSessionPtr CaptureVideoPreviewLayer::session() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_session.lock();
}

void CaptureVideoPreviewLayer::setSessionWithNoConnection(const CaptureSessionPtr &session)
{
    const CaptureSessionPtr previous = this->session();
    if (previous == session)
        return;
    if (previous) {
        if (const CaptureConnectionPtr current = connection())
            previous->removeConnection(current);
    }
    std::lock_guard lock(m_sessionMutex);
    m_session = session;
}

CaptureConnectionPtr CaptureVideoPreviewLayer::connection() const
{
    const CaptureSessionPtr current = session();
    if (!current || !m_output)
        return nullptr;
    for (const CaptureConnectionPtr &candidate : current->connections()) {
        if (candidate->output() == m_output)
            return candidate;
    }
    return nullptr;
}

CaptureConnectionPtr CaptureVideoPreviewLayer::connectionWithInput(
    const CaptureInputPtr &input, const std::shared_ptr<CaptureVideoPreviewLayer> &layer)
{
    if (!input || !layer || !layer->m_output
        || (input->mediaType() != CaptureMediaType::Video && input->mediaType() != CaptureMediaType::Muxed))
        return nullptr;
    return std::make_shared<CaptureConnection>(input, layer->m_output, CaptureMediaType::Video);
}

SampleBufferPtr CaptureVideoPreviewLayer::currentFrame() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_currentFrame;
}

void CaptureVideoPreviewLayer::showFrame(const SampleBufferPtr &frame)
{
    if (!frame || !frame->imageBuffer())
        return;
    PixelBufferPtr pixels = frame->imageBuffer();
    if (pixels->pixelFormatType() != kPixelFormat32BGRA && pixels->pixelFormatType() != kPixelFormat32BGRX) {
        pixels = pixels->copyConverted(kPixelFormat32BGRA);
        if (!pixels)
            return;
    }
    if (!pixels->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly))
        return;
    // Opaque: the camera's and screen's alpha bytes are not transparency.
    const QImage image = QImage(pixels->baseAddress(), pixels->width(), pixels->height(),
                                qsizetype(pixels->bytesPerRow()), QImage::Format_RGB32)
                             .copy();
    pixels->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    setContents(image);
    std::lock_guard lock(m_sessionMutex);
    m_currentFrame = frame;
}

} // namespace plat
