#include "QLXSharedModern/Selection/SelectionLayer.h"

#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/CGCorners.h"
#include "QLXShared/Source/Layers/LayerFunctions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Layers/Transaction.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QPixmap>

#include <cmath>
#include <limits>

const int kCircleWidth = 16;
const int kCircleSpacing = 12;
const QString SelectionLayer::kPhaseChangeTimerName = QStringLiteral("com.quillobrantex.vortiq.selectarea.phasechange");

namespace {

// Changes made inside this scope take effect at once, without animation.
class SelectionNoAnimationScope
{
public:
    SelectionNoAnimationScope() { LayerNoAnimation::beginNoAnimation(); }
    ~SelectionNoAnimationScope() { LayerNoAnimation::endNoAnimation(); }
    SelectionNoAnimationScope(const SelectionNoAnimationScope &) = delete;
    SelectionNoAnimationScope &operator=(const SelectionNoAnimationScope &) = delete;
};

// A 16-point double-headed diagonal arrow; rising from bottom-left to
// top-right on screen when `rising`.
QCursor selectionDiagonalCursor(bool rising)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF a = rising ? QPointF(2.5, 13.5) : QPointF(2.5, 2.5);
    const QPointF b = rising ? QPointF(13.5, 2.5) : QPointF(13.5, 13.5);
    const auto arrowHead = [&painter](QPointF tip, QPointF towards) {
        const QPointF d = (towards - tip) / std::hypot(towards.x() - tip.x(), towards.y() - tip.y());
        const QPointF n(-d.y(), d.x());
        QPolygonF head;
        head << tip << tip + d * 5.0 + n * 3.0 << tip + d * 5.0 - n * 3.0;
        painter.drawPolygon(head);
    };
    for (const auto &[colour, width] : {std::pair {QColor(Qt::white), 4.0}, std::pair {QColor(Qt::black), 1.5}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(colour);
        painter.drawLine(a, b);
        arrowHead(a, b);
        arrowHead(b, a);
    }
    painter.end();
    return QCursor(pixmap, 8, 8);
}

// Whole-number points, or half-point ones for odd whole line widths.
QPointF selectionAlignedPoint(QPointF point, double lineWidth)
{
    if (static_cast<long long>(lineWidth) % 2 != 0) {
        CGSitPointOnHalfPixelBoundary(&point);
        return point;
    }
    return QPointF(std::trunc(point.x()), std::trunc(point.y()));
}

} // namespace

SelectionLayer::SelectionLayer() = default;

SelectionLayer::~SelectionLayer() { cleanUp(); }

std::shared_ptr<SelectionLayer> SelectionLayer::create()
{
    auto layer = std::make_shared<SelectionLayer>();
    layer->build();
    return layer;
}

const std::array<QPointF, 8> &SelectionLayer::selectionAnchorPoints()
{
    static const std::array<QPointF, 8> points = {QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(1, 0.5),
                                                  QPointF(1, 1), QPointF(0.5, 1), QPointF(0, 1), QPointF(0, 0.5)};
    return points;
}

const QCursor &SelectionLayer::cornerCursor1()
{
    static const QCursor cursor = selectionDiagonalCursor(true);
    return cursor;
}

const QCursor &SelectionLayer::cornerCursor2()
{
    static const QCursor cursor = selectionDiagonalCursor(false);
    return cursor;
}

void SelectionLayer::build()
{
    m_canDrawSelectionArea = true;
    setSublayers({});
    m_insetFromTop = 0.0f;
    m_lineWidth = 3.0;
    m_lineColor = QColor(0, 255, 0);
    m_showLineShadow = true;
    m_dimLinesAndHideHandlesOnDrag = false;
    m_useDashedLine = false;
    m_useSmallHandles = false;
    m_isDraggingHandle = false;
    m_linePhase = 0.0;
    m_darkness = 0.5f;

    const std::weak_ptr<plat::LayerDelegate> self = std::static_pointer_cast<plat::LayerDelegate>(
        std::static_pointer_cast<SelectionLayer>(shared_from_this()));
    for (plat::LayerPtr *drawing : {&m_darkLayer, &m_linesAndHandlesLayer}) {
        *drawing = plat::Layer::layer();
        (*drawing)->setDelegate(self);
        (*drawing)->setNeedsDisplayOnBoundsChange(true);
        (*drawing)->setFrame(bounds());
        addSublayer(*drawing);
    }
    for (int i = 0; i < 8; ++i)
        m_linesAndHandlesLayer->addSublayer(std::make_shared<SelectionLayerCorner>());
    setSelectedLayer(nullptr);
    m_darkenAroundSelectionArea = false;
    setNeedsDisplayOnBoundsChange(true);
    setCircleWidth(float(kCircleWidth));
    setSpacing(float(kCircleSpacing));
}

// Both drawing layers always cover this layer exactly.
void SelectionLayer::layoutSublayers()
{
    SelectionNoAnimationScope noAnimation;
    const QRectF own = bounds();
    for (const plat::LayerPtr &drawing : {m_darkLayer, m_linesAndHandlesLayer}) {
        if (drawing)
            drawing->setFrame(own);
    }
}

// --- Properties ------------------------------------------------------------------------------

void SelectionLayer::redrawWithoutAnimation()
{
    SelectionNoAnimationScope noAnimation;
    trackSelectedLayer();
}

void SelectionLayer::setSelectedLayer(const plat::LayerPtr &layer)
{
    m_selectedLayer = layer;
    if (layer)
        enableSelectionBox();
    else
        disableSelectionBox();
    redrawWithoutAnimation();
}

void SelectionLayer::setDarkenAroundSelectionArea(bool darken)
{
    m_darkenAroundSelectionArea = darken;
    trackSelectedLayer();
}

void SelectionLayer::setDarkness(float darkness)
{
    m_darkness = darkness;
    trackSelectedLayer();
}

void SelectionLayer::setInsetFromTopForDarkSelectionArea(float inset)
{
    m_insetFromTop = inset;
    trackSelectedLayer();
}

void SelectionLayer::setShowSelectionHandles(bool show)
{
    m_showSelectionHandles = show;
    trackSelectedLayer();
}

void SelectionLayer::setLineWidth(double width)
{
    m_lineWidth = width;
    trackSelectedLayer();
}

void SelectionLayer::setLineColor(const QColor &color)
{
    m_lineColor = color;
    trackSelectedLayer();
}

void SelectionLayer::setShowLineShadow(bool show)
{
    m_showLineShadow = show;
    trackSelectedLayer();
}

void SelectionLayer::setUseDashedLine(bool dashed)
{
    m_useDashedLine = dashed;
    if (dashed) {
        setSpacing(0.0f);
        startPhaseChangeTimer();
    } else {
        cleanUpPhaseChangeTimer();
        setSpacing(float(kCircleSpacing));
    }
}

void SelectionLayer::setUseSmallHandles(bool small)
{
    m_useSmallHandles = small;
    for (const auto &handle : cornerLayers())
        handle->setDrawSmallHandles(small);
    trackSelectedLayer();
}

void SelectionLayer::setDimLinesAndHideHandlesOnDrag(bool dim)
{
    m_dimLinesAndHideHandlesOnDrag = dim;
    trackSelectedLayer();
}

void SelectionLayer::setKeepAspectRatio(bool keep)
{
    if (keep == m_keepAspectRatio)
        return;
    if (keep)
        setupAspectRatio();
    m_keepAspectRatio = keep;
    trackSelectedLayer();
}

void SelectionLayer::setCircleWidth(float width)
{
    m_circleWidth = width;
    {
        SelectionNoAnimationScope noAnimation;
        for (const auto &handle : cornerLayers()) {
            handle->setBounds(QRectF(0, 0, width, width));
            handle->setCornerRadius(width / 1.5);
            handle->setNeedsDisplay();
        }
    }
    redrawWithoutAnimation();
}

void SelectionLayer::setSpacing(float spacing)
{
    m_spacing = spacing;
    trackSelectedLayer();
}

void SelectionLayer::setSelectionInfoDelegate(std::weak_ptr<SelectionLayerDelegate> delegate)
{
    m_selectionInfoDelegate = std::move(delegate);
}

// --- Handles -------------------------------------------------------------------------------------

std::vector<std::shared_ptr<SelectionLayerCorner>> SelectionLayer::cornerLayers() const
{
    std::vector<std::shared_ptr<SelectionLayerCorner>> handles;
    if (!m_linesAndHandlesLayer)
        return handles;
    for (const plat::LayerPtr &sublayer : m_linesAndHandlesLayer->sublayers()) {
        if (auto handle = std::dynamic_pointer_cast<SelectionLayerCorner>(sublayer))
            handles.push_back(std::move(handle));
    }
    return handles;
}

int SelectionLayer::indexOfHandle(const SelectionLayerCorner *handle) const
{
    const auto handles = cornerLayers();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i].get() == handle)
            return int(i);
    }
    return -1;
}

void SelectionLayer::clearHighlights(const std::vector<std::shared_ptr<SelectionLayerCorner>> &handles) const
{
    for (const auto &handle : handles)
        handle->setBackgroundColor(QColor());
}

std::vector<std::shared_ptr<SelectionLayerCorner>> SelectionLayer::cursorHandleSublayers()
{
    auto handles = cornerLayers();
    clearHighlights(handles);
    return handles;
}

std::vector<QRectF> SelectionLayer::cursorHandleBounds()
{
    std::vector<QRectF> rects;
    for (const auto &handle : cursorHandleSublayers())
        rects.push_back(handle->bounds());
    return rects;
}

std::shared_ptr<SelectionLayerCorner> SelectionLayer::findCornerLayerUnderPoint(QPointF point)
{
    const auto handles = cornerLayers();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto &handle = handles[i];
        handle->setBackgroundColor(QColor());
        // The edge handles are not shown while the ratio is kept, so they
        // cannot be grabbed either.
        if (m_keepAspectRatio && i % 2 == 1)
            continue;
        const QPointF inLines = m_linesAndHandlesLayer->convertPointFromLayer(point, this);
        if (handle->hitTest(inLines))
            return handle;
    }
    return nullptr;
}

bool SelectionLayer::isOverSelectionHandle(QPointF point) { return findCornerLayerUnderPoint(point) != nullptr; }

bool SelectionLayer::isOverSelectionBoxLayer(QPointF point) const
{
    if (!m_selectedLayer)
        return false;
    const plat::LayerPtr super = m_selectedLayer->superlayer();
    const QPointF inSuper = super ? super->convertPointFromLayer(point, this) : point;
    return m_selectedLayer->hitTest(inSuper) != nullptr;
}

std::optional<QCursor> SelectionLayer::setCursorToCorrectForCorner(QPointF point)
{
    clearHighlights(cornerLayers());
    const auto handle = findCornerLayerUnderPoint(point);
    if (!handle)
        return std::nullopt;
    const int index = indexOfHandle(handle.get());
    if (!m_useSmallHandles)
        handle->setBackgroundColor(Qt::white);
    switch (index) {
    case 0:
    case 4: return cornerCursor1();
    case 2:
    case 6: return cornerCursor2();
    case 1:
    case 5: return QCursor(Qt::SizeVerCursor);
    default: return QCursor(Qt::SizeHorCursor);
    }
}

// --- Dragging ---------------------------------------------------------------------------------------

// The selected layer's anchor moves to the point opposite the handle (and
// back at the end) while its frame stays where it is on screen.
void SelectionLayer::transformForSelectedHandle(bool begin)
{
    if (!m_selectedLayer)
        return;
    SelectionNoAnimationScope noAnimation;
    const int index = m_selectedHandle ? indexOfHandle(m_selectedHandle.get()) : -1;
    if (begin)
        m_dragBeginAnchorPoint = m_selectedLayer->anchorPoint();
    if (index < 0)
        return;
    m_dontChangeX = index == 1 || index == 5;
    m_dontChangeY = index == 3 || index == 7;
    const QRectF frame = m_selectedLayer->frame();
    const QPointF opposite = selectionAnchorPoints()[std::size_t((index + 4) % 8)];
    m_selectedLayer->setAnchorPoint(begin ? opposite : m_dragBeginAnchorPoint);
    m_selectedLayer->setFrame(frame);
}

void SelectionLayer::setupAspectRatio()
{
    if (!m_selectedLayer)
        return;
    m_dragBeginRect = m_selectedLayer->frame();
    m_aspectRatio = m_dragBeginRect.height() != 0.0 ? m_dragBeginRect.width() / m_dragBeginRect.height() : 0.0;
    const int index = m_selectedHandle ? indexOfHandle(m_selectedHandle.get()) : -1;
    if (index == 0 || index == 4)
        m_arMult = 1;
    else if (index == 2 || index == 6)
        m_arMult = -1;
}

QRectF SelectionLayer::constrainFrameToSomeKindOfBounds(const QRectF &frame, bool corner) const
{
    if (const auto delegate = selectionInfoDelegate()) {
        if (const std::optional<QRectF> constrained = delegate->constrainFrame(frame, corner))
            return *constrained;
    }
    return frame;
}

bool SelectionLayer::mouseDown(QPointF point)
{
    const auto handle = findCornerLayerUnderPoint(point);
    m_selectedHandle.reset();
    m_isDraggingHandle = false;
    m_drawingSelection = false;
    bool begin = false;
    if (handle && m_selectedLayer) {
        m_selectedHandle = handle;
        transformForSelectedHandle(true);
        begin = true;
    } else if (isOverSelectionBoxLayer(point)) {
        begin = true;
    } else if (m_canDrawSelectionArea && m_selectedLayer) {
        {
            SelectionNoAnimationScope noAnimation;
            const plat::LayerPtr super = m_selectedLayer->superlayer();
            const QPointF inSuper = super ? super->convertPointFromLayer(point, this) : point;
            m_selectedLayer->setFrame(QRectF(inSuper, QSizeF(0, 0)));
        }
        m_drawSelectionBeginAnchorPoint = m_selectedLayer->anchorPoint();
        m_dragBegin = point;
        m_dragBeginRect = m_selectedLayer->frame();
        m_isDraggingHandle = true;
        m_aspectRatio = 0.0;
        m_drawingSelection = true;
    }
    if (begin) {
        m_dragBegin = point;
        m_dragBeginRect = m_selectedLayer->frame();
        m_isDraggingHandle = true;
        m_aspectRatio = 0.0;
        if (m_keepAspectRatio && m_selectedHandle)
            setupAspectRatio();
    }
    redrawWithoutAnimation();
    return false;
}

void SelectionLayer::trackMouseMovement(QPointF point)
{
    if (!m_isDraggingHandle || !m_selectedLayer)
        return;
    if (m_selectedHandle && !m_useSmallHandles)
        m_selectedHandle->setBackgroundColor(Qt::white);
    QRectF r = m_dragBeginRect;
    const QRectF old = m_selectedLayer->frame();
    const QPointF now = m_selectedLayer->convertPointFromLayer(point, this);
    const QPointF begun = m_selectedLayer->convertPointFromLayer(m_dragBegin, this);
    const double dx = now.x() - begun.x();
    const double dy = now.y() - begun.y();

    if (m_drawingSelection) {
        const int corner = dx >= 0 ? (dy >= 0 ? 4 : 2) : (dy >= 0 ? 6 : 0);
        const auto handles = cornerLayers();
        if (std::size_t(corner) < handles.size() && handles[std::size_t(corner)] != m_selectedHandle) {
            SelectionNoAnimationScope noAnimation;
            m_selectedLayer->setBounds(QRectF(QPointF(0, 0), r.size()));
            m_selectedHandle = handles[std::size_t(corner)];
            transformForSelectedHandle(true);
        }
    }

    if (!m_selectedHandle) {
        r.translate(dx, dy);
        r = constrainFrameToSomeKindOfBounds(r, true);
    } else {
        const int index = indexOfHandle(m_selectedHandle.get());
        const double dyUsed = m_keepAspectRatio && m_aspectRatio != 0.0 ? m_arMult * dx / m_aspectRatio : dy;
        const QPointF b = m_drawingSelection ? m_drawSelectionBeginAnchorPoint : m_dragBeginAnchorPoint;
        const QPointF a = m_selectedLayer->anchorPoint();
        if (!m_dontChangeX) {
            const double sx = a.x() - b.x() > 0 ? -dx : dx;
            r.setWidth(r.width() + sx);
            if (index == 0 || index == 6 || index == 7)
                r.moveLeft(r.x() - sx);
        }
        if (!m_dontChangeY) {
            const double sy = a.y() - b.y() > 0 ? -dyUsed : dyUsed;
            const double y = r.y();
            r.setHeight(r.height() + sy);
            if (index == 0 || index == 1 || index == 2)
                r.moveTop(y - sy);
        }
        r = constrainFrameToSomeKindOfBounds(r, false);
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Setting %@ to %@", m_selectedLayer->name(), r);
    }

    SelectionNoAnimationScope noAnimation;
    m_selectedLayer->setFrame(r);
    const plat::LayerPtr super = m_selectedLayer->superlayer();
    const QRectF newInSelf = super ? convertRectFromLayer(r, super.get()) : r;
    const QRectF oldInSelf = super ? convertRectFromLayer(old, super.get()) : old;
    refreshDisplay(newInSelf.united(oldInSelf));
}

bool SelectionLayer::mouseUp(QPointF)
{
    struct EndDrag
    {
        SelectionLayer *layer;
        ~EndDrag()
        {
            layer->m_drawingSelection = false;
            layer->m_isDraggingHandle = false;
        }
    } endDrag {this};
    if (!m_isDraggingHandle)
        return false;
    if (m_drawingSelection)
        m_dragBeginAnchorPoint = m_drawSelectionBeginAnchorPoint;
    if (m_selectedHandle) {
        transformForSelectedHandle(false);
        m_selectedHandle->setBackgroundColor(QColor());
    }
    m_selectedHandle.reset();
    m_dragBegin = QPointF();
    return true;
}

// --- Redrawing --------------------------------------------------------------------------------------

void SelectionLayer::trackSelectedLayer()
{
    if (m_darkLayer)
        m_darkLayer->setNeedsDisplay();
    if (m_linesAndHandlesLayer)
        m_linesAndHandlesLayer->setNeedsDisplay();
}

void SelectionLayer::trackSelectedLayerRect(const QRectF &rect)
{
    const plat::LayerPtr super = m_selectedLayer ? m_selectedLayer->superlayer() : nullptr;
    refreshDisplay(super ? convertRectFromLayer(rect, super.get()) : rect);
}

void SelectionLayer::refreshDisplay(const QRectF &rect)
{
    const double grow = m_circleWidth;
    const QRectF dirty = rect.normalized().adjusted(-grow, -grow, grow, grow);
    for (const plat::LayerPtr &drawing : {m_darkLayer, m_linesAndHandlesLayer}) {
        if (drawing)
            drawing->setNeedsDisplayInRect(drawing->convertRectFromLayer(dirty, this));
    }
}

void SelectionLayer::enableSelectionBox()
{
    SelectionNoAnimationScope noAnimation;
    setOpacity(1.0f);
    setZPosition(1.0);
}

void SelectionLayer::disableSelectionBox()
{
    SelectionNoAnimationScope noAnimation;
    setOpacity(0.0f);
}

void SelectionLayer::cleanUp() { cleanUpPhaseChangeTimer(); }

void SelectionLayer::startPhaseChangeTimer()
{
    if (m_phaseChangeTimer)
        return;
    std::weak_ptr<SelectionLayer> weakSelf = std::static_pointer_cast<SelectionLayer>(shared_from_this());
    m_phaseChangeTimer = QLXDispatchTimer::dispatchTimerWithName(
        kPhaseChangeTimerName, [weakSelf](const std::shared_ptr<QLXDispatchTimer> &) {
            // The step is taken on the main thread, where the application's
            // state and the layers live.
            Serializer::dispatchOnMainIfRequired([weakSelf] {
                const auto self = weakSelf.lock();
                if (!self || !self->m_phaseChangeTimer || QGuiApplication::applicationState() != Qt::ApplicationActive)
                    return;
                self->m_linePhase = self->m_linePhase.load() + 1.0;
                SelectionNoAnimationScope noAnimation;
                self->m_linesAndHandlesLayer->setNeedsDisplay();
            });
        });
    m_phaseChangeTimer->setInterval(float(kPhaseChangeIntervalSeconds));
    m_phaseChangeTimer->start();
}

void SelectionLayer::cleanUpPhaseChangeTimer()
{
    if (!m_phaseChangeTimer)
        return;
    m_phaseChangeTimer->stop();
    m_phaseChangeTimer->cleanUp();
    m_phaseChangeTimer.reset();
}

// --- Drawing ------------------------------------------------------------------------------------------

std::unique_ptr<CGCorners> SelectionLayer::cornersForDrawing(bool inside)
{
    if (!m_selectedLayer) {
        SelectionNoAnimationScope noAnimation;
        for (const auto &handle : cornerLayers())
            handle->setOpacity(0.0f);
        return nullptr;
    }
    auto corners = std::make_unique<CGCorners>(m_selectedLayer->bounds());
    corners->convertFromLayer(m_selectedLayer.get(), this);
    if (inside)
        corners->sitOnInside();
    else
        corners->integralizeCorners();
    return corners;
}

void SelectionLayer::setHandlePositions(const CGCorners &corners)
{
    SelectionNoAnimationScope noAnimation;
    const QPointF points[8] = {corners.bottomLeft(), corners.bottomMid(), corners.bottomRight(), corners.rightMid(),
                               corners.topRight(),   corners.topMid(),    corners.topLeft(),     corners.leftMid()};
    const auto handles = cornerLayers();
    for (std::size_t i = 0; i < handles.size() && i < 8; ++i) {
        float visible = m_drawingSelection ? 0.0f : 1.0f;
        if (m_dimLinesAndHideHandlesOnDrag && dragInProgress())
            visible = 0.0f;
        if (i % 2 == 1 && visible == 1.0f && m_keepAspectRatio)
            visible = 0.0f;
        handles[i]->setOpacity(m_showSelectionHandles ? visible : 0.0f);
        handles[i]->setPosition(m_linesAndHandlesLayer->convertPointFromLayer(points[i], this));
        handles[i]->setNeedsDisplay();
    }
}

QPointF SelectionLayer::pointAlongLine(int which, QPointF from, QPointF to) const
{
    const QPointF start = which == 0 ? from : to;
    const QPointF heading = which == 0 ? to : (from + to) / 2.0;
    const double angle = std::atan2(heading.y() - start.y(), heading.x() - start.x());
    const double distance = m_drawingSelection || !m_showSelectionHandles ? 0.0 : double(m_spacing);
    const QPointF point(start.x() + distance * std::cos(angle), start.y() + distance * std::sin(angle));
    return selectionAlignedPoint(point, m_lineWidth);
}

QPainterPath SelectionLayer::pathWithLines(const CGCorners &c) const
{
    std::vector<QPointF> loop;
    if (m_keepAspectRatio || !m_showSelectionHandles || m_useDashedLine)
        loop = {c.bottomLeft(), c.bottomRight(), c.topRight(), c.topLeft(), c.bottomLeft()};
    else
        loop = {c.bottomLeft(), c.bottomMid(), c.bottomRight(), c.rightMid(),  c.topRight(),
                c.topMid(),     c.topLeft(),   c.leftMid(),     c.bottomLeft()};
    QPainterPath path;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
        path.moveTo(pointAlongLine(0, loop[i], loop[i + 1]));
        path.lineTo(pointAlongLine(1, loop[i], loop[i + 1]));
    }
    path.moveTo(c.bottomLeft());
    path.closeSubpath();
    return path;
}

QPainterPath SelectionLayer::darkPath(const CGCorners &c, const QRectF &clip) const
{
    const QRectF f = frame();
    const double h = f.height() - double(m_insetFromTop);
    std::vector<QRectF> strips;
    strips.emplace_back(f.x(), 0.0, c.leftMid().x(), h);
    strips.emplace_back(c.rightMid().x(), 0.0, f.width() - c.rightMid().x(), h);
    if (c.topMid().y() <= h)
        strips.emplace_back(c.leftMid().x(), c.topMid().y(), c.rightMid().x() - c.leftMid().x(), h - c.topMid().y());
    const double below = std::isnan(c.bottomMid().y()) ? h : std::min(h, c.bottomMid().y());
    strips.emplace_back(c.leftMid().x(), 0.0, c.rightMid().x() - c.leftMid().x(), below);
    QPainterPath path;
    for (const QRectF &strip : strips) {
        const QRectF cut = strip.normalized().intersected(clip);
        if (!cut.isEmpty())
            path.addRect(cut);
    }
    return path;
}

bool SelectionLayer::drawsLayer(const plat::Layer &layer) const
{
    return &layer == m_darkLayer.get() || &layer == m_linesAndHandlesLayer.get();
}

void SelectionLayer::drawLayer(plat::Layer &layer, QPainter &painter)
{
    if (&layer == m_darkLayer.get()) {
        if (!m_darkenAroundSelectionArea)
            return;
        const std::unique_ptr<CGCorners> corners = cornersForDrawing(false);
        if (!corners)
            return;
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : layer.bounds();
        QColor dim(Qt::black);
        dim.setAlphaF(m_darkness);
        painter.fillPath(darkPath(*corners, clip), dim);
        return;
    }
    if (&layer != m_linesAndHandlesLayer.get())
        return;
    const std::unique_ptr<CGCorners> corners = cornersForDrawing(true);
    if (!corners)
        return;
    setHandlePositions(*corners);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPainterPath path = pathWithLines(*corners);
    painter.setBrush(Qt::NoBrush);
    if (m_dimLinesAndHideHandlesOnDrag && dragInProgress()) {
        QColor faint(Qt::white);
        faint.setAlphaF(0.5);
        painter.setPen(QPen(faint, 1.0));
        painter.drawPath(path);
    } else if (m_useDashedLine) {
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawPath(path);
        QPen dashes(Qt::black, 1.0, Qt::CustomDashLine);
        dashes.setDashPattern({4.0, 4.0});
        dashes.setDashOffset(m_linePhase.load());
        painter.setPen(dashes);
        painter.drawPath(path);
    } else {
        if (m_showLineShadow) {
            QColor shadow(Qt::black);
            shadow.setAlphaF(0.5);
            painter.save();
            painter.translate(1.0, -1.0);
            painter.setPen(QPen(shadow, m_lineWidth + 2.0));
            painter.drawPath(path);
            painter.restore();
        }
        painter.setPen(QPen(m_lineColor, m_lineWidth));
        painter.drawPath(path);
    }
}
