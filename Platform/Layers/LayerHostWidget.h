#pragma once
// The widget that shows a layer tree. The root layer fills the widget (its
// frame follows the widget's size unless told otherwise); the widget's
// top-left, y-down coordinates are turned into the tree's bottom-left, y-up
// coordinates here and nowhere else.
//
// Only what changed is drawn again: every change of a layer marks the
// device area it covered (and, after layout, the area it covers now), and a
// paint draws only the layers that meet those areas. Layout and display of
// marked layers run before each paint; running animations repaint the
// areas of the animated layers about sixty times a second.
//
// The widget also applies its device-pixel ratio to the layers whose
// delegates accept it (LayerDelegate::layerShouldInheritContentsScale).
//
// Threads: main thread only; setRootLayer, setResizesRootLayer and
// flushPendingChanges called on another thread throw the exception of
// LayerThreadCheck.h.
#include "PlatformLayersExport.h"
#include "Platform/Layers/LayerHostLink.h"
#include "Platform/Layers/LayerRenderer.h"

#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <memory>

namespace plat {

class Layer;

class PLAT_LAYERS_EXPORT LayerHostWidget : public QWidget, private LayerHostLink
{
    Q_OBJECT

public:
    explicit LayerHostWidget(QWidget *parent = nullptr);
    ~LayerHostWidget() override;

    std::shared_ptr<Layer> rootLayer() const { return m_root; }
    // The layer becomes the root of the shown tree (it leaves any superlayer).
    void setRootLayer(const std::shared_ptr<Layer> &root);
    bool resizesRootLayer() const { return m_resizesRootLayer; }
    void setResizesRootLayer(bool resizes);

    // The widget that shows the tree the layer belongs to, or null.
    static LayerHostWidget *hostOfLayer(Layer &layer);

    // Widget coordinates (top-left, y down) <-> the host's layer space
    // (bottom-left, y up; the root layer's superlayer space).
    QPointF hostPointFromWidgetPoint(const QPointF &widgetPoint) const;
    QPointF widgetPointFromHostPoint(const QPointF &hostPoint) const;
    // Widget coordinates <-> a layer's own space (null: the root layer).
    QPointF layerPointFromWidgetPoint(const QPointF &widgetPoint, const Layer *layer = nullptr) const;
    QPointF widgetPointFromLayerPoint(const QPointF &layerPoint, const Layer *layer = nullptr) const;
    // The deepest layer under a widget point, or null.
    std::shared_ptr<Layer> hitTest(const QPointF &widgetPoint) const;

    // Runs layout and display of marked layers and asks Qt to repaint the
    // areas that changed (normally done on the next event-loop turn).
    void flushPendingChanges();
    // What the last paint drew: the area and the counts.
    const QRegion &lastPaintedRegion() const { return m_lastPainted; }
    const LayerRenderer::PaintStatistics &lastPaintStatistics() const { return m_lastStatistics; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void layerInvalidated(Layer &layer, bool geometry) override;
    void layerNeedsUpdate() override;
    QWidget *hostWidget() override;
    void scheduleFlush();
    void prepareForPaint();
    QTransform hostToWidget() const;
    void applyBackingScale();
    void fitRootLayer();

    std::shared_ptr<Layer> m_root;
    bool m_resizesRootLayer = true;
    bool m_flushScheduled = false;
    bool m_needsMeasure = true;
    // The media time the tree was last measured at: painting shows the same
    // moment, so what is drawn is where the measure found it.
    double m_frameTime = -1;
    QRegion m_dirty;
    QRegion m_lastPainted;
    LayerRenderer::PaintStatistics m_lastStatistics;
    double m_appliedScale = 0;
};

} // namespace plat
