#include "QLXSharedModern/Selection/BorderRectWindow.h"

#include "QLXSharedModern/Selection/BorderRectView.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include <QtCore/QPointer>
#include <QtGui/QRegion>

namespace {
constexpr float kBorderFlashSeconds = 1.0f;
} // namespace

BorderRectWindow::BorderRectWindow(const plat::ScreenPtr &screen, const QRectF &borderRect, const QColor &borderColor,
                                   unsigned borderWidth)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    , m_area(borderRect)
    , m_origin(screen ? screen->frame.topLeft() : QPointF())
    , m_borderWidth(borderWidth)
    , m_borderColor(borderColor)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_view = new BorderRectView(QRect(QPoint(), frameInDesktop().size().toSize()), borderColor, borderWidth, this);
    updateBorder();
}

BorderRectWindow::~BorderRectWindow() = default;

void BorderRectWindow::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    updateBorder();
}

void BorderRectWindow::setBorderWidth(unsigned width)
{
    m_borderWidth = width;
    updateBorder();
}

void BorderRectWindow::updateForScreen(const plat::ScreenPtr &screen, const QRectF &borderRect)
{
    m_area = borderRect;
    m_origin = screen ? screen->frame.topLeft() : QPointF();
    updateBorder();
}

QRectF BorderRectWindow::frameInDesktop() const
{
    const double w = double(m_borderWidth);
    return QRectF(m_area.x() - w + m_origin.x(), m_area.y() - w + m_origin.y(), m_area.width() + 2.0 * w,
                  m_area.height() + 2.0 * w);
}

void BorderRectWindow::updateBorder()
{
    m_view->setBorderColor(m_borderColor);
    m_view->setBorderWidth(m_borderWidth);
    const QRectF frame = frameInDesktop();
    // Desktop points (y up) to Qt's global coordinates (y down): the
    // frame's top-left corner is its desktop top edge.
    const QPointF topLeft = plat::ScreenList::shared().current()->logicalPointFromDesktop(
        QPointF(frame.left(), frame.bottom()));
    setGeometry(QRect(topLeft.toPoint(), frame.size().toSize()));
    m_view->setGeometry(rect());
    applyShape();
    m_view->update();
    if (isVisible())
        repaint();
}

void BorderRectWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    applyShape();
}

// Only the outline belongs to the window: without a compositor the middle
// would otherwise cover the area with the window's background.
void BorderRectWindow::applyShape()
{
    const int w = int(m_borderWidth);
    const QRect outer = rect();
    const QRect inner = outer.adjusted(w, w, -w, -w);
    setMask(inner.isValid() ? QRegion(outer).subtracted(QRegion(inner)) : QRegion(outer));
}

void BorderRectWindow::flashBorder()
{
    show();
    raise();
    QPointer<BorderRectWindow> window(this);
    Serializer::asyncDelayedOnMainAfter(kBorderFlashSeconds, [window] {
        if (window)
            window->hide();
    });
}
