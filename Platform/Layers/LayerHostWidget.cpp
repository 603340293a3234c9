#include "Platform/Layers/LayerHostWidget.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerThreadCheck.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

namespace plat {

namespace {

// Beyond this many rectangles a dirty region is replaced by its bounding box.
constexpr int kMaxDirtyRects = 48;

void collapse(QRegion &region)
{
    if (region.rectCount() > kMaxDirtyRects)
        region = QRegion(region.boundingRect());
}

} // namespace

LayerHostWidget::LayerHostWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground, false);
}

LayerHostWidget::~LayerHostWidget()
{
    if (m_root)
        detach(*m_root, this);
}

void LayerHostWidget::setRootLayer(const std::shared_ptr<Layer> &root)
{
    requireLayerMainThread("LayerHostWidget::setRootLayer");
    if (root == m_root)
        return;
    if (m_root)
        detach(*m_root, this);
    m_root = root;
    if (m_root) {
        m_root->removeFromSuperlayer();
        attach(*m_root, this);
        fitRootLayer();
        m_appliedScale = 0;
        applyBackingScale();
    }
    m_needsMeasure = true;
    m_dirty = QRegion(rect());
    update();
}

void LayerHostWidget::setResizesRootLayer(bool resizes)
{
    requireLayerMainThread("LayerHostWidget::setResizesRootLayer");
    m_resizesRootLayer = resizes;
    fitRootLayer();
}

LayerHostWidget *LayerHostWidget::hostOfLayer(Layer &layer)
{
    LayerHostLink *link = linkOf(*layer.rootLayer());
    return link ? qobject_cast<LayerHostWidget *>(link->hostWidget()) : nullptr;
}

QTransform LayerHostWidget::hostToWidget() const { return QTransform(1, 0, 0, -1, 0, height()); }

QPointF LayerHostWidget::hostPointFromWidgetPoint(const QPointF &p) const { return QPointF(p.x(), height() - p.y()); }

QPointF LayerHostWidget::widgetPointFromHostPoint(const QPointF &p) const { return QPointF(p.x(), height() - p.y()); }

QPointF LayerHostWidget::layerPointFromWidgetPoint(const QPointF &widgetPoint, const Layer *layer) const
{
    if (!m_root)
        return hostPointFromWidgetPoint(widgetPoint);
    const QPointF inRoot = m_root->transformToSuperlayer().inverted().map(hostPointFromWidgetPoint(widgetPoint));
    if (!layer || layer == m_root.get())
        return inRoot;
    return layer->convertPointFromLayer(inRoot, m_root.get());
}

QPointF LayerHostWidget::widgetPointFromLayerPoint(const QPointF &layerPoint, const Layer *layer) const
{
    if (!m_root)
        return widgetPointFromHostPoint(layerPoint);
    const QPointF inRoot = (!layer || layer == m_root.get()) ? layerPoint
                                                             : m_root->convertPointFromLayer(layerPoint, layer);
    return widgetPointFromHostPoint(m_root->transformToSuperlayer().map(inRoot));
}

std::shared_ptr<Layer> LayerHostWidget::hitTest(const QPointF &widgetPoint) const
{
    if (!m_root)
        return nullptr;
    return m_root->hitTest(hostPointFromWidgetPoint(widgetPoint));
}

void LayerHostWidget::layerInvalidated(Layer &layer, bool geometry)
{
    if (layer.isMeasuredForRenderer())
        m_dirty += layer.subtreeDeviceRectForRenderer().toAlignedRect();
    collapse(m_dirty);
    if (geometry || !layer.isMeasuredForRenderer())
        m_needsMeasure = true;
    scheduleFlush();
}

QWidget *LayerHostWidget::hostWidget() { return this; }

void LayerHostWidget::layerNeedsUpdate() { scheduleFlush(); }

void LayerHostWidget::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { flushPendingChanges(); }, Qt::QueuedConnection);
}

void LayerHostWidget::prepareForPaint()
{
    if (!m_root)
        return;
    // Layout and display may change layers again; a few rounds settle them.
    for (int round = 0; round < 4; ++round) {
        m_root->layoutAndDisplayIfNeeded();
        if (!m_needsMeasure)
            break;
        m_needsMeasure = false;
        m_frameTime = Layer::currentMediaTime();
        LayerRenderer::measureHostedTree(*m_root, hostToWidget(), m_frameTime, m_dirty);
        collapse(m_dirty);
        if (!m_needsMeasure)
            break;
    }
}

void LayerHostWidget::flushPendingChanges()
{
    requireLayerMainThread("LayerHostWidget::flushPendingChanges");
    m_flushScheduled = false;
    prepareForPaint();
    // Qt keeps what it was asked to repaint; the record starts again.
    const QRegion ask = m_dirty.intersected(rect());
    m_dirty = QRegion();
    if (!ask.isEmpty())
        update(ask);
}

void LayerHostWidget::paintEvent(QPaintEvent *event)
{
    m_flushScheduled = false;
    prepareForPaint();
    const QRegion region = event->region();
    // Only what this paint covers is done: changes elsewhere that were not
    // yet asked for (a paint of part of the widget, e.g. an expose, before
    // the flush) are asked for again.
    m_dirty = m_dirty.intersected(rect()).subtracted(region);
    if (!m_dirty.isEmpty())
        scheduleFlush();
    m_lastPainted = region;
    m_lastStatistics = {};
    if (!m_root)
        return;
    if (m_frameTime < 0)
        m_frameTime = Layer::currentMediaTime();
    QPainter painter(this);
    LayerRenderer::paintHostedTree(painter, *m_root, hostToWidget(), region, m_frameTime, &m_lastStatistics);
}

void LayerHostWidget::fitRootLayer()
{
    if (!m_root || !m_resizesRootLayer)
        return;
    // The host's own geometry never animates.
    Transaction::begin();
    Transaction::setDisableActions(true);
    m_root->setFrame(QRectF(0, 0, width(), height()));
    Transaction::commit();
}

void LayerHostWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRootLayer();
    m_needsMeasure = true;
    m_dirty = QRegion(rect());
}

void LayerHostWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyBackingScale();
}

bool LayerHostWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        applyBackingScale();
    return QWidget::event(event);
}

void LayerHostWidget::applyBackingScale()
{
    const double scale = devicePixelRatioF();
    if (!m_root || scale == m_appliedScale)
        return;
    m_appliedScale = scale;
    std::vector<std::shared_ptr<Layer>> stack {m_root};
    while (!stack.empty()) {
        std::shared_ptr<Layer> layer = stack.back();
        stack.pop_back();
        if (std::shared_ptr<LayerDelegate> d = layer->delegate())
            if (d->layerShouldInheritContentsScale(*layer, scale, this))
                layer->setContentsScale(scale);
        if (layer->mask())
            stack.push_back(layer->mask());
        for (const auto &sublayer : layer->sublayers())
            stack.push_back(sublayer);
    }
}

} // namespace plat
