#include "QLXAVFoundation/Source/UI Preview/QLXSampleBufferOpenGLLayer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/GL/GLDisplayMasks.h"
#include "Platform/GL/GLPixelFormatAttribute.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <typeinfo>

std::shared_ptr<QLXSampleBufferOpenGLLayer> QLXSampleBufferOpenGLLayer::layer()
{
    return std::make_shared<QLXSampleBufferOpenGLLayer>();
}

QLXSampleBufferOpenGLLayer::QLXSampleBufferOpenGLLayer() = default;

QLXSampleBufferOpenGLLayer::~QLXSampleBufferOpenGLLayer()
{
    plat::GLContextPtr context;
    {
        std::lock_guard lock(m_rendererMutex);
        context = m_context;
    }
    if (context)
        releaseCGLContext(context);
}

plat::GLPixelFormatPtr QLXSampleBufferOpenGLLayer::copyCGLPixelFormatForDisplayMask(std::uint32_t displayMask)
{
    const std::vector<std::int32_t> attributes {std::int32_t(plat::GLAttribute::DisplayMask), std::int32_t(displayMask),
                                                std::int32_t(plat::GLAttribute::ColorSize),   32,
                                                std::int32_t(plat::GLAttribute::NoRecovery),  0};
    plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(attributes);
    if (!format)
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagError, kQLXLogAsync, "Error: Could not choose pixel format!");
    return format;
}

plat::GLContextPtr QLXSampleBufferOpenGLLayer::copyCGLContextForPixelFormat(const plat::GLPixelFormatPtr &)
{
    auto renderer = std::make_shared<QLXOpenGLIOSurfaceRenderer>();
    renderer->initializeRenderer();
    renderer->prepareOpenGL();
    const std::shared_ptr<ContextManager> manager = renderer->contextManager();
    plat::GLContextPtr context = manager ? manager->currentNSOpenGLContext() : nullptr;
    std::lock_guard lock(m_rendererMutex);
    m_renderer = std::move(renderer);
    m_context = context;
    return context;
}

void QLXSampleBufferOpenGLLayer::releaseCGLContext(const plat::GLContextPtr &context)
{
    std::shared_ptr<QLXOpenGLIOSurfaceRenderer> renderer;
    {
        std::lock_guard lock(m_rendererMutex);
        if (context != m_context)
            return;
        renderer = std::move(m_renderer);
        m_context.reset();
    }
    m_offscreen.release();
    // The renderer goes (its texture cleaned up) outside the layer's lock.
}

void QLXSampleBufferOpenGLLayer::drawInCGLContext(const plat::GLContextPtr &, const QRectF &drawingArea)
{
    if (const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> current = renderer())
        current->draw(drawingArea);
}

void QLXSampleBufferOpenGLLayer::setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer)
{
    if (const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> current = renderer())
        current->setSampleBuffer(sampleBuffer);
    std::weak_ptr<Layer> weak = weak_from_this();
    plat::DispatchQueue::main()->async([weak] {
        if (const std::shared_ptr<Layer> layer = weak.lock())
            layer->setNeedsDisplay();
    });
}

plat::SampleBufferPtr QLXSampleBufferOpenGLLayer::sampleBuffer() const
{
    const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> current = renderer();
    return current ? current->sampleBuffer() : nullptr;
}

std::shared_ptr<QLXOpenGLIOSurfaceRenderer> QLXSampleBufferOpenGLLayer::renderer() const
{
    std::lock_guard lock(m_rendererMutex);
    return m_renderer;
}

void QLXSampleBufferOpenGLLayer::clear() { setSampleBuffer(nullptr); }

void QLXSampleBufferOpenGLLayer::setFrameToPreview(const std::any &frame)
{
    if (const auto *wrapper = std::any_cast<std::shared_ptr<QLXSampleBuffer>>(&frame); wrapper && *wrapper) {
        setSampleBuffer((*wrapper)->cmSampleBuffer());
        return;
    }
    QString description;
    if (const auto *text = std::any_cast<QString>(&frame))
        description = *text;
    else
        description = QString::fromLatin1(frame.has_value() ? frame.type().name() : "nil");
    QLXLogInArea(kLoggingOpenGL, kQLXLogFlagWarning, kQLXLogAsync,
                 "Unable to use %@ as a preview frame, since we don't know how to handle it", description);
}

void QLXSampleBufferOpenGLLayer::drawInContext(QPainter &painter)
{
    plat::GLContextPtr context;
    {
        std::lock_guard lock(m_rendererMutex);
        context = m_context;
    }
    if (!context) {
        // The first display asks for the context, as the layer machinery does.
        const plat::GLPixelFormatPtr format = copyCGLPixelFormatForDisplayMask(plat::GLDisplayMasks::allDisplaysMask());
        context = copyCGLContextForPixelFormat(format);
        if (!context)
            return;
    }
    const QRectF area = bounds();
    const QSize pixels(int(std::ceil(area.width() * contentsScale())), int(std::ceil(area.height() * contentsScale())));
    const QImage picture = m_offscreen.render(
        context, pixels, [&](const QRectF &drawingArea) { drawInCGLContext(context, drawingArea); });
    // Rows come bottom row first, which in the layer's y-up space is the
    // right way up when drawn as they are.
    if (!picture.isNull())
        painter.drawImage(area, picture);
}
