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
// A host may keep its picture (setKeepsPicture): it draws the tree into an
// image it keeps and shows that. When most of what moved since the last
// picture moved by the same whole number of device pixels (a scroll), the
// picture is moved by that much and only the uncovered band and what did
// not move with it are drawn again; any other move draws as above.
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
#include <vector>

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

    // Whether the host draws into a picture it keeps and moves on a scroll
    // (off by default). The picture holds what the root layer covers
    // opaquely (an opaque background; rounded corners are drawn directly);
    // a root that is not opaque is drawn directly, without a picture.
    bool keepsPicture() const { return m_keepsPicture; }
    void setKeepsPicture(bool keeps);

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
    // With a kept picture: the part of the last paint drawn from the tree
    // (the rest was shown from the picture), and how far the picture was
    // last moved (widget space).
    const QRegion &lastDrawnRegion() const { return m_lastDrawn; }
    QPoint lastPictureMove() const { return m_lastPictureMove; }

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
    // Joins the areas marked since the last call into the dirty region.
    void takeMarkedAreas();
    void prepareForPaint();
    // After a measure, with the layers it found animated.
    void noteAnimated(const std::vector<Layer *> &animated);
    QTransform hostToWidget() const;
    void applyBackingScale();
    void fitRootLayer();
    void notePictureStale();
    // After a measure: whether the picture can move by one translation
    // and what must then be drawn again (the moved layers are forgotten).
    bool planPictureMove(QPoint *by, QRegion *redraw);
    void movePicture(const QPoint &by);
    QRegion opaqueCore() const;
    bool paintFromPicture(const QRegion &region);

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

    // The kept picture (device pixels) and the part of it that is not
    // what the tree shows now.
    bool m_keepsPicture = false;
    QImage m_picture;
    QRegion m_pictureCore;
    QRegion m_stale;
    QRegion m_lastDrawn;
    QPoint m_lastPictureMove;
    // Layers invalidated since the last measure, with what it found for them
    // (what the picture shows): their device transform and rectangles, and
    // whether every change was of their position alone.
    struct Invalidated
    {
        std::weak_ptr<Layer> layer;
        const Layer *key = nullptr;
        bool positionOnly = true;
        bool measured = false;
        QTransform transform;
        QRectF own;
        QRectF subtree;
        // The outermost group around it whose shadow or mask spreads it.
        std::weak_ptr<Layer> group;
    };
    std::vector<Invalidated> m_invalidated;
    int m_measures = 0;
    // Areas of changed layers not yet in m_dirty: a scroll or zoom marks
    // thousands, joined once a flush (row by row) instead of one by one.
    std::vector<QRect> m_marked;
    // Layers the last measure found animated, with their device area then:
    // an animation changes them from one measure to the next without a
    // record. What the last measure found of those before it: the area
    // each covered (in the picture) and covers now.
    struct Animated
    {
        std::weak_ptr<Layer> layer;
        QRectF subtree;
    };
    std::vector<Animated> m_animated;
    std::vector<std::pair<QRectF, QRectF>> m_animatedChanges;
};

} // namespace plat
