#include "QLXShared/Source/Custom Views/NSCropView.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/DesktopScreens.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Rectangle arithmetic on plain numbers (QRectF's setters move edges).
struct Box
{
    double x, y, w, h;
    static Box of(QRectF r) { return {r.x(), r.y(), r.width(), r.height()}; }
    QRectF rect() const { return QRectF(x, y, w, h); }
};

QPointF upFromQt(const QWidget *widget, QPointF qtPoint)
{
    return QPointF(qtPoint.x(), widget->height() - qtPoint.y());
}

QPointF qtFromUp(const QWidget *widget, QPointF upPoint)
{
    return QPointF(upPoint.x(), widget->height() - upPoint.y());
}

// A point of `from` (Qt coordinates) in `to`'s Qt coordinates.
QPointF mapBetween(const QWidget *from, const QWidget *to, QPointF point)
{
    if (from == to)
        return point;
    if (to->isAncestorOf(from))
        return from->mapTo(to, point);
    if (from->isAncestorOf(to))
        return to->mapFrom(from, point);
    return to->mapFromGlobal(from->mapToGlobal(point));
}

QRectF rectThrough(QRectF rect, const std::function<QPointF(QPointF)> &convert)
{
    const QPointF a = convert(rect.topLeft());
    const QPointF b = convert(rect.bottomRight());
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSizeF(std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y())));
}

QColor whiteAt(double alpha) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(alpha, 0.0, 1.0))); }

QColor greyAt(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

NSCropView::NSCropView(QWidget *parent)
    : QWidget(parent)
{
    m_repaintTimer.setInterval(kRepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &NSCropView::doRepaint);
}

NSCropView::~NSCropView() { m_repaintTimer.stop(); }

// --- Coordinates ------------------------------------------------------------

QPointF NSCropView::windowPointFromView(QPointF viewPoint)
{
    QWidget *view = viewForTrackingRects();
    QWidget *win = trackingRectsWindow();
    if (!view || !win)
        return viewPoint;
    return upFromQt(win, mapBetween(view, win, qtFromUp(view, viewPoint)));
}

QPointF NSCropView::viewPointFromWindow(QPointF windowPoint)
{
    QWidget *view = viewForTrackingRects();
    QWidget *win = trackingRectsWindow();
    if (!view || !win)
        return windowPoint;
    return upFromQt(view, mapBetween(win, view, qtFromUp(win, windowPoint)));
}

QRectF NSCropView::windowRectFromView(QRectF viewRect)
{
    return rectThrough(viewRect, [this](QPointF p) { return windowPointFromView(p); });
}

QRectF NSCropView::viewRectFromWindow(QRectF windowRect)
{
    return rectThrough(windowRect, [this](QPointF p) { return viewPointFromWindow(p); });
}

QPointF NSCropView::windowPointFromScreen(QPointF screenPoint)
{
    QWidget *win = trackingRectsWindow();
    if (!win)
        return screenPoint;
    return upFromQt(win, win->mapFromGlobal(desktop_screens::qtPointFromDesktop(screenPoint)));
}

QPointF NSCropView::windowPointFromWidget(QPointF widgetPoint)
{
    QWidget *win = trackingRectsWindow();
    if (!win)
        return upFromQt(this, widgetPoint);
    return upFromQt(win, mapBetween(this, win, widgetPoint));
}

void NSCropView::setNeedsDisplayInRect(QRectF viewRect)
{
    const QRectF qtRect(viewRect.x(), height() - viewRect.y() - viewRect.height(), viewRect.width(), viewRect.height());
    update(qtRect.toAlignedRect());
}

bool NSCropView::hasShownWindow()
{
    QWidget *win = trackingRectsWindow();
    return win && window()->windowHandle() != nullptr;
}

// --- The rectangle ------------------------------------------------------------

void NSCropView::setCroppingRect(QRectF screenRect)
{
    const QPointF origin = windowPointFromScreen(screenRect.topLeft());
    const QRectF inWindow = windowRectFromView(QRectF(origin, screenRect.size()));
    setCroppingRectAndRedrawRectInPoints(viewRectFromWindow(NSFloorIntegralRect(inWindow)));
}

bool NSCropView::setCroppingRectAndRedrawRectInPixels(QRectF windowRect)
{
    return setCroppingRectAndRedrawRectInPoints(viewRectFromWindow(windowRect));
}

bool NSCropView::setCroppingRectAndRedrawRectInPoints(QRectF viewRect)
{
    if (!hasShownWindow())
        return false;
    const QRectF grown = viewRect.united(m_unionRect).united(croppingRectForView());
    m_unionRect = grown.adjusted(-m_handleWidth, -m_handleHeight, m_handleWidth, m_handleHeight);
    m_croppingRect = windowRectFromView(viewRect);
    resetTrackingRects();
    setNeedsDisplayInRect(m_unionRect);
    return true;
}

QRectF NSCropView::croppingRectForView()
{
    if (!viewForTrackingRects())
        return QRectF();
    return viewRectFromWindow(m_croppingRect);
}

QRectF NSCropView::getFrameSizeInPixels()
{
    QRectF frame(0, 0, width(), height());
    if (!isWindow() && parentWidget())
        frame = QRectF(x(), parentWidget()->height() - y() - height(), width(), height());
    return windowRectFromView(frame);
}

// --- Enabling and the repaint timer ---------------------------------------------

void NSCropView::setCroppingEnabled(bool enabled)
{
    m_croppingEnabled = enabled;
    if (enabled) {
        // A second enable keeps the one running timer.
        if (!m_repaintTimer.isActive())
            m_repaintTimer.start();
        m_alpha = kEnabledAlpha;
    } else {
        m_repaintTimer.stop();
    }
    if (QWidget *win = trackingRectsWindow())
        win->setMouseTracking(enabled);
    if (QWidget *view = viewForTrackingRects())
        view->setMouseTracking(enabled);
    setMouseTracking(enabled);
    resetTrackingRects();
}

void NSCropView::doRepaint()
{
    if (!m_croppingEnabled)
        return;
    repaintTimerFired();
    setNeedsDisplayInRect(
        croppingRectForView().adjusted(-2 * m_handleWidth, -2 * m_handleHeight, 2 * m_handleWidth, 2 * m_handleHeight));
}

// --- Hit areas ---------------------------------------------------------------------

void NSCropView::updateHitAreas()
{
    const QRectF r = croppingRectForView();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const double hw = m_handleWidth, hh = m_handleHeight;
    m_cornerRects = {
        QRectF(x, y, hw, hh), // bottom-left
        QRectF(x + w - hw, y, hw, hh), // bottom-right
        QRectF(x + w - hw, y + h - hh, hw, hh), // top-right
        QRectF(x, y + h - hh, hw, hh), // top-left
        QRectF(x + hw, y + hh, w - 2 * hw, h - 2 * hh), // interior
        QRectF(x + hw, y, w - 2 * hw, hh), // bottom edge
        QRectF(x + hw, y + h - hh, w - 2 * hw, hh), // top edge
        QRectF(x, y + hh, hw, h - 2 * hh), // left edge
        QRectF(x + w - hw, y + hh, hw, h - 2 * hh), // right edge
    };
}

void NSCropView::resetTrackingRects()
{
    updateHitAreas();
    resetCursorRects();
}

void NSCropView::resetCursorRects()
{
    for (int i = 0; i < kAreaCount; ++i)
        m_trackingTags[std::size_t(i)] = m_croppingEnabled ? m_nextTrackingTag++ : 0;
    m_areaUnderPointer = -1;
    if (!m_croppingEnabled)
        unsetCursor();
}

int NSCropView::dragModeOfArea(int index)
{
    static constexpr int kModes[kAreaCount] = {BottomLeft, BottomRight, TopRight, TopLeft, Move,
                                               Move,       Move,        Move,     Move};
    return kModes[index];
}

int NSCropView::areaAt(QPointF viewPoint) const
{
    for (int i = 0; i < kAreaCount; ++i) {
        if (m_trackingTags[std::size_t(i)] != 0 && m_cornerRects[std::size_t(i)].contains(viewPoint))
            return i;
    }
    return -1;
}

void NSCropView::updateTracking(QPointF viewPoint)
{
    const int area = areaAt(viewPoint);
    if (area == m_areaUnderPointer)
        return;
    if (m_areaUnderPointer >= 0)
        mouseExited();
    m_areaUnderPointer = area;
    if (area < 0) {
        unsetCursor();
        return;
    }
    setCursor(area < 4 ? Qt::CrossCursor : Qt::OpenHandCursor);
    mouseEntered(m_trackingTags[std::size_t(area)]);
}

// --- Mouse -----------------------------------------------------------------------------

void NSCropView::mouseEntered(int trackingNumber)
{
    if (m_isMouseDown) {
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Ignored event");
        return;
    }
    for (int i = 0; i < kAreaCount; ++i) {
        if (trackingNumber != 0 && m_trackingTags[std::size_t(i)] == trackingNumber) {
            m_theCorner = dragModeOfArea(i);
            return;
        }
    }
}

void NSCropView::mouseExited()
{
    if (!m_isMouseDown)
        m_theCorner = None;
}

void NSCropView::mouseDown(QPointF windowLocation)
{
    const QPointF location = viewPointFromWindow(windowLocation);
    m_allowDrag = m_croppingEnabled && croppingRectForView().contains(location);
    m_isMouseDown = true;
}

void NSCropView::mouseUp()
{
    m_isMouseDown = false;
    m_theCorner = None;
}

void NSCropView::dragCorner(QRectF &rect, QRectF before, QRectF frame, QPointF pointer) const
{
    Box a = Box::of(rect);
    const Box b = Box::of(before);
    const Box f = Box::of(frame);
    switch (m_theCorner) {
    case TopLeft:
        a.x = std::max(pointer.x(), 0.0);
        a.h = std::min(pointer.y() - b.y, f.h - a.y);
        a.w = b.x + b.w - a.x;
        break;
    case BottomLeft:
        a.x = std::max(pointer.x(), 0.0);
        a.y = std::max(pointer.y(), 0.0);
        a.w = b.w - (a.x - b.x);
        a.h = b.h - (a.y - b.y);
        break;
    case TopRight:
        a.w = std::min(pointer.x() - b.x, f.w - a.x);
        a.h = std::min(pointer.y() - b.y, f.h - a.y);
        break;
    case BottomRight:
        a.w = std::min(pointer.x() - b.x, f.w - a.x);
        a.y = std::max(pointer.y(), 0.0);
        a.h = b.h + b.y - a.y;
        break;
    default: break;
    }
    rect = a.rect();
}

void NSCropView::mouseDragged(QPointF windowLocation, double deltaX, double deltaY)
{
    const QRectF frame = getFrameSizeInPixels();
    const QRectF before = croppingRectForView();
    Box a = Box::of(before);
    if ((m_theCorner == None || m_theCorner == Move) && m_allowDrag) {
        a.x += deltaX;
        a.y -= deltaY;
        a.x = std::max(a.x, frame.x());
        a.y = std::max(a.y, frame.y());
        a.x = std::min(a.x, frame.width() - a.w);
        a.y = std::min(a.y, frame.height() - a.h);
    }
    mouseDraggedFired();
    QRectF result = a.rect();
    if (m_isMouseDown) {
        dragCorner(result, before, frame, windowLocation);
        if (result.width() < 3.0 * m_handleWidth || result.height() < 3.0 * m_handleHeight)
            return;
    }
    a = Box::of(result);
    a.x = std::max(a.x, 0.0);
    a.y = std::max(a.y, 0.0);
    setCroppingRectFromMouseDrag(a.rect());
}

bool NSCropView::setCroppingRectFromMouseDrag(QRectF viewRect)
{
    return setCroppingRectAndRedrawRectInPoints(viewRect);
}

void NSCropView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    m_lastGlobalPosition = event->globalPosition();
    mouseDown(windowPointFromWidget(event->position()));
}

void NSCropView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    const QPointF viewPoint = upFromQt(this, event->position());
    updateTracking(viewPoint);
    if (event->buttons() == Qt::NoButton)
        return;
    const QPointF delta = event->globalPosition() - m_lastGlobalPosition;
    m_lastGlobalPosition = event->globalPosition();
    mouseDragged(windowPointFromWidget(event->position()), delta.x(), delta.y());
}

void NSCropView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    mouseUp();
}

void NSCropView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_areaUnderPointer >= 0)
        mouseExited();
    m_areaUnderPointer = -1;
}

void NSCropView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window may have changed: the areas follow it.
    resetTrackingRects();
}

// --- Drawing -----------------------------------------------------------------------------

void NSCropView::drawCorner(QPainter &painter, QRectF corner)
{
    painter.setPen(QPen(greyAt(0.25, alpha() * 1.33), cropLineWidth()));
    painter.setBrush(whiteAt(alpha()));
    painter.drawRect(corner);
}

void NSCropView::drawRect(QPainter &painter, QRectF)
{
    const QRectF r = croppingRectForView();
    painter.setRenderHint(QPainter::Antialiasing, m_croppingEnabled);
    if (m_croppingEnabled) {
        const double w = width(), h = height();
        const double ry = viewRectFromWindow(NSFloorIntegralRect(windowRectFromView(r))).y();
        painter.save();
        QPainterPath bands;
        bands.setFillRule(Qt::WindingFill);
        bands.addRect(0, 0, w, ry);
        bands.addRect(0, ry, r.x(), r.height());
        bands.addRect(r.x() + r.width(), ry, w, r.height());
        bands.addRect(0, ry + r.height(), w, h);
        painter.fillPath(bands, QColor::fromRgbF(0, 0, 0, std::clamp(alpha(), 0.0f, 1.0f)));

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, aliasOnRect());
        const double lineWidth = std::max(cropLineWidth(), 1);
        QPen outline(whiteAt(alpha() * 1.33), lineWidth);
        // Qt counts dash lengths in line widths.
        outline.setDashPattern({6.0 / lineWidth, 3.0 / lineWidth});
        outline.setDashOffset(m_phase / lineWidth);
        ++m_phase;
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1));
        painter.restore();

        if (m_drawInsideRect) {
            const float a = std::isnan(alpha()) ? 0.06f : std::min(alpha(), 0.06f);
            for (int i = 4; i < kAreaCount; ++i)
                painter.fillRect(m_cornerRects[std::size_t(i)], QColor::fromRgbF(0.5f, 0.5f, 0.5f, a));
        }
        for (int i = 0; i < 4; ++i)
            drawCorner(painter, m_cornerRects[std::size_t(i)]);
        painter.restore();
    }
    m_unionRect = r;
}

void NSCropView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.translate(0, height());
    painter.scale(1, -1);
    const QRectF dirty = event->rect();
    drawRect(painter, QRectF(dirty.x(), height() - dirty.y() - dirty.height(), dirty.width(), dirty.height()));
}
