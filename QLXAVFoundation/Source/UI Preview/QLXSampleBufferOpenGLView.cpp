#include "QLXAVFoundation/Source/UI Preview/QLXSampleBufferOpenGLView.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/GL/GLContextLock.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include <cmath>

QLXSampleBufferOpenGLView::QLXSampleBufferOpenGLView(QWidget *parent)
    : QWidget(parent)
    , m_renderer(std::make_shared<QLXOpenGLIOSurfaceRenderer>())
{
    commonInit();
}

QLXSampleBufferOpenGLView::QLXSampleBufferOpenGLView(const QRect &frame, QWidget *parent)
    : QLXSampleBufferOpenGLView(parent)
{
    setGeometry(frame);
}

QLXSampleBufferOpenGLView::QLXSampleBufferOpenGLView(const QRect &frame, const plat::GLPixelFormatPtr &,
                                                     QWidget *parent)
    : QLXSampleBufferOpenGLView(frame, parent)
{}

QLXSampleBufferOpenGLView::~QLXSampleBufferOpenGLView() { m_offscreen.release(); }

void QLXSampleBufferOpenGLView::commonInit()
{
    // The picture covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QLXSampleBufferOpenGLView::awakeFromNib()
{
    m_renderer->initializeRenderer();
    if (const std::shared_ptr<ContextManager> manager = m_renderer->contextManager())
        m_context = manager->currentNSOpenGLContext();
    if (m_context)
        prepareOpenGL();
}

void QLXSampleBufferOpenGLView::prepareOpenGL() { m_renderer->prepareOpenGL(); }

QSize QLXSampleBufferOpenGLView::pixelSize() const
{
    const double ratio = devicePixelRatioF();
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void QLXSampleBufferOpenGLView::reshape()
{
    if (!m_context)
        return;
    plat::GLContextLock lock(m_context);
    if (!lock)
        return;
    const plat::GLFunctions &gl = lock.gl();
    const QSize size = pixelSize();
    gl.Viewport(0, 0, size.width(), size.height());
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, size.width(), 0, size.height(), 0, 10);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

void QLXSampleBufferOpenGLView::setNeedsDisplay(bool)
{
    if (m_renderer->ready())
        update();
}

void QLXSampleBufferOpenGLView::drawRect(const QRectF &)
{
    if (!m_context)
        return;
    const QImage rows = m_offscreen.render(m_context, pixelSize(), [this](const QRectF &area) {
        m_renderer->draw(area);
        if (const std::shared_ptr<ContextManager> manager = m_renderer->contextManager())
            manager->flushFirstNSOpenGLContext();
    });
    // OpenGL reads the bottom row first; widgets count rows from the top.
    if (!rows.isNull())
        m_picture = rows.mirrored(false, true);
}

void QLXSampleBufferOpenGLView::setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer)
{
    m_renderer->setSampleBuffer(sampleBuffer);
    requestRedraw();
}

void QLXSampleBufferOpenGLView::setIoSurface(const plat::PixelBufferPtr &surface)
{
    m_renderer->setIoSurface(surface);
    requestRedraw();
}

void QLXSampleBufferOpenGLView::requestRedraw()
{
    QPointer<QLXSampleBufferOpenGLView> view(this);
    plat::DispatchQueue::main()->async([view] {
        if (view)
            view->setNeedsDisplay(true);
    });
}

plat::SampleBufferPtr QLXSampleBufferOpenGLView::sampleBuffer() const { return m_renderer->sampleBuffer(); }

plat::PixelBufferPtr QLXSampleBufferOpenGLView::ioSurface() const { return m_renderer->ioSurface(); }

void QLXSampleBufferOpenGLView::paintEvent(QPaintEvent *)
{
    drawRect(QRectF(rect()));
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QRectF(rect()), m_picture);
}

void QLXSampleBufferOpenGLView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reshape();
}
