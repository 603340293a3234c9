#include "Platform/Layers/LayerHostWidget.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerThreadCheck.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPaintEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace plat {

namespace {

// Areas of changed layers gathered before they are joined into the dirty
// region (bounds what a long run of changes without a flush holds).
constexpr std::size_t kMaxMarkedAreas = 16384;
// Beyond this many rectangles a dirty region is simplified (a paint culls
// the layers against each rectangle, and each union walks them all).
constexpr int kMaxDirtyRects = 48;
// Rectangles of one row of a region this close together are joined first.
constexpr int kNearRectsGap = 32;
// Joined rows covering more than this part of their bounding box are
// replaced by it.
constexpr double kMostOfTheBox = 0.5;

double areaOf(const QRegion &region)
{
    double area = 0;
    for (const QRect &r : region)
        area += double(r.width()) * r.height();
    return area;
}

// The region with the rectangles of each of its rows (those of one top and
// bottom) joined where they lie at most `gap` apart, or each row as one
// (gap < 0); rows stay apart, so changes scattered over a few rows (say
// pictures fading in) are not spread over the rows between them.
QRegion joinedWithinRows(const QRegion &region, int gap)
{
    QRegion joined;
    QRect run;
    for (const QRect &r : region) {
        if (!run.isEmpty() && r.top() == run.top() && r.bottom() == run.bottom()
            && (gap < 0 || r.left() <= run.right() + 1 + gap)) {
            run.setRight(r.right());
            continue;
        }
        if (!run.isEmpty())
            joined += run;
        run = r;
    }
    if (!run.isEmpty())
        joined += run;
    return joined;
}

// Whether one rectangle of the region holds the whole of r (a scroll or zoom
// marks thousands of layers, most of them inside a row already marked):
// the region's rectangles lie in rows sorted from the top, each row's from
// the left.
bool heldByOneRect(const QRegion &region, const QRect &r)
{
    if (!region.boundingRect().contains(r))
        return false;
    const QRect *first = region.begin();
    const QRect *last = region.end();
    // The first rectangle of the row that holds r's top, if any.
    const QRect *at = std::lower_bound(first, last, r.top(),
                                       [](const QRect &rect, int top) { return rect.bottom() < top; });
    for (; at != last && at->top() <= r.top(); ++at) {
        if (at->left() > r.left())
            return false;
        if (at->contains(r))
            return true;
    }
    return false;
}

// Keeps a region within kMaxDirtyRects rectangles, covering all it covered:
// near rectangles of a row joined, then whole rows, then the bounding box.
// Rows that cover most of their bounding box (a scroll or zoom marks every
// row) become the box at once: drawing it costs little more, and a box
// takes the areas marked after it without merging.
void collapse(QRegion &region)
{
    if (region.rectCount() <= kMaxDirtyRects)
        return;
    const QRect bounds = region.boundingRect();
    for (const int gap : {kNearRectsGap, -1}) {
        region = joinedWithinRows(region, gap);
        if (areaOf(region) > kMostOfTheBox * double(bounds.width()) * bounds.height())
            break;
        if (region.rectCount() <= kMaxDirtyRects)
            return;
    }
    region = QRegion(bounds);
}

// A moved picture is drawn again in bands (its uncovered edge, the rims of
// what stayed); beyond this many rectangles it is drawn again whole.
constexpr int kMaxMoveRects = 256;
// Changes recorded between two measures beyond which a move is not looked for.
constexpr std::size_t kMaxInvalidatedRecords = 100000;
// Device values taken as the same (sums composed in another order).
constexpr double kDeviceTolerance = 1e-6;

bool nearlyWhole(double value) { return std::fabs(value - std::round(value)) <= kDeviceTolerance; }

bool sameRect(const QRectF &a, const QRectF &b)
{
    return std::fabs(a.x() - b.x()) <= kDeviceTolerance && std::fabs(a.y() - b.y()) <= kDeviceTolerance
           && std::fabs(a.width() - b.width()) <= kDeviceTolerance
           && std::fabs(a.height() - b.height()) <= kDeviceTolerance;
}

// The outermost layer above this one whose shadow or mask spreads what the
// layer does over its whole group, or null.
std::shared_ptr<Layer> spreadingGroupOf(Layer &layer)
{
    std::shared_ptr<Layer> group;
    for (std::shared_ptr<Layer> up = layer.superlayer(); up; up = up->superlayer())
        if (up->shadowOpacity() > 0 || up->mask())
            group = up;
    return group;
}

// The text key of the picture that holds the colour it was drawn over.
const QString kDrawnOver = QStringLiteral("drawnOver");

// The one colour the device shows under the widget's region (Qt has drawn
// what lies below before the paint event), or none when it shows several.
std::optional<QRgb> uniformColourBelow(const QPainter &painter, const QImage &device, const QRegion &region)
{
    const QTransform toDevice = painter.deviceTransform();
    if (!toDevice.isAffine() || toDevice.m12() != 0 || toDevice.m21() != 0 || toDevice.m11() <= 0 || toDevice.m22() <= 0
        || toDevice.dx() != std::floor(toDevice.dx()) || toDevice.dy() != std::floor(toDevice.dy())
        || device.depth() != 32)
        return std::nullopt;
    std::optional<QRgb> colour;
    for (const QRect &r : region) {
        const QRect pixels = toDevice.mapRect(QRectF(r)).toAlignedRect();
        if (!device.rect().contains(pixels))
            return std::nullopt;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(device.constScanLine(y));
            if (!colour)
                colour = line[pixels.left()];
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (line[x] != *colour)
                    return std::nullopt;
        }
    }
    return colour;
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
    notePictureStale();
    update();
}

void LayerHostWidget::setKeepsPicture(bool keeps)
{
    requireLayerMainThread("LayerHostWidget::setKeepsPicture");
    if (keeps == m_keepsPicture)
        return;
    m_keepsPicture = keeps;
    m_picture = QImage();
    m_invalidated.clear();
    m_invalidated.shrink_to_fit();
    notePictureStale();
    update();
}

void LayerHostWidget::notePictureStale()
{
    m_stale = QRegion(rect());
    m_invalidated.clear();
    m_animated.clear();
    m_animatedChanges.clear();
    m_measures = 0;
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
    // Its device values as the last measure left them, with the slides of
    // the layers above taken (one walk up the tree).
    const Layer::RendererCache *measured = layer.isMeasuredForRenderer() ? &layer.rendererCache() : nullptr;
    if (measured) {
        const QRect area = measured->subtreeDeviceRect.toAlignedRect();
        if (!area.isEmpty() && !heldByOneRect(m_dirty, area)) {
            m_marked.push_back(area);
            if (m_marked.size() >= kMaxMarkedAreas)
                takeMarkedAreas();
        }
    }
    if (geometry || !layer.isMeasuredForRenderer())
        m_needsMeasure = true;
    if (m_keepsPicture && m_invalidated.size() <= kMaxInvalidatedRecords) {
        Invalidated record;
        record.layer = layer.weak_from_this();
        record.key = &layer;
        record.positionOnly = geometry && isPositionChange(layer);
        record.measured = measured != nullptr;
        if (measured) {
            record.transform = measured->deviceTransform;
            record.own = measured->deviceRect;
            record.subtree = measured->subtreeDeviceRect;
        }
        if (std::shared_ptr<Layer> group = spreadingGroupOf(layer))
            record.group = group;
        m_invalidated.push_back(std::move(record));
    }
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

void LayerHostWidget::takeMarkedAreas()
{
    if (m_marked.empty())
        return;
    LayerRenderer::joinAreasWithinRows(m_marked);
    for (const QRect &area : m_marked) {
        if (!heldByOneRect(m_dirty, area)) {
            m_dirty += area;
            collapse(m_dirty);
        }
    }
    m_marked.clear();
}

void LayerHostWidget::prepareForPaint()
{
    takeMarkedAreas();
    if (!m_root)
        return;
    // Layout and display may change layers again; a few rounds settle them.
    for (int round = 0; round < 4; ++round) {
        m_root->layoutAndDisplayIfNeeded();
        if (!m_needsMeasure)
            break;
        m_needsMeasure = false;
        m_frameTime = Layer::currentMediaTime();
        ++m_measures;
        takeMarkedAreas();
        std::vector<Layer *> animated;
        LayerRenderer::measureHostedTree(*m_root, hostToWidget(), m_frameTime, m_dirty,
                                         m_keepsPicture ? &animated : nullptr);
        noteAnimated(animated);
        collapse(m_dirty);
        if (!m_needsMeasure)
            break;
    }
    // Display after the last measure may have marked more.
    takeMarkedAreas();
}

void LayerHostWidget::noteAnimated(const std::vector<Layer *> &animated)
{
    m_animatedChanges.clear();
    for (const Animated &before : m_animated) {
        std::shared_ptr<Layer> layer = before.layer.lock();
        const bool shown = layer && layer->rootLayer() == m_root && layer->isMeasuredForRenderer();
        m_animatedChanges.emplace_back(before.subtree, shown ? layer->subtreeDeviceRectForRenderer() : QRectF());
    }
    m_animated.clear();
    for (Layer *layer : animated)
        m_animated.push_back({layer->weak_from_this(), layer->subtreeDeviceRectForRenderer()});
}

void LayerHostWidget::flushPendingChanges()
{
    requireLayerMainThread("LayerHostWidget::flushPendingChanges");
    m_flushScheduled = false;
    prepareForPaint();
    if (m_keepsPicture && !m_picture.isNull()) {
        QPoint by;
        QRegion redraw;
        if (planPictureMove(&by, &redraw)) {
            movePicture(by);
            m_stale += redraw;
            m_dirty = QRegion();
            update();
            return;
        }
        m_stale += m_dirty.intersected(rect());
        m_dirty = QRegion();
        if (!m_stale.isEmpty())
            update(m_stale);
        return;
    }
    m_invalidated.clear();
    m_measures = 0;
    // Qt keeps what it was asked to repaint; the record starts again.
    const QRegion ask = m_dirty.intersected(rect());
    m_dirty = QRegion();
    if (!ask.isEmpty())
        update(ask);
}

// The picture shows the tree as it was at the last measure but for the
// stale part. A layer whose only change since is its position, and which
// (with all it holds) now lies exactly `by` further on the device, shows
// the same in the picture moved by `by`; so does the inside of what stayed
// in place and looks the same wherever it is cut. Everything else, the
// uncovered band and the old (moved) and new areas of what changed
// otherwise, is drawn again.
bool LayerHostWidget::planPictureMove(QPoint *by, QRegion *redraw)
{
    std::vector<Invalidated> records = std::move(m_invalidated);
    m_invalidated.clear();
    const int measures = std::exchange(m_measures, 0);
    if (!m_root || measures != 1 || records.empty() || records.size() > kMaxInvalidatedRecords || m_picture.isNull())
        return false;
    // One record per layer: the first holds what the picture shows.
    std::stable_sort(records.begin(), records.end(),
                     [](const Invalidated &a, const Invalidated &b) { return a.key < b.key; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (kept > 0 && records[kept - 1].key == records[i].key) {
            records[kept - 1].positionOnly = records[kept - 1].positionOnly && records[i].positionOnly;
            continue;
        }
        if (kept != i) // moved onto itself, the record would lose its layer
            records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);

    const double ratio = m_picture.devicePixelRatio();
    struct Found
    {
        std::shared_ptr<Layer> layer; // null: not in the tree any more
        QPointF moved; // valid with isMove
        bool isMove = false;
    };
    std::vector<Found> found(records.size());
    // The translation most of the moved area took.
    std::vector<std::pair<QPoint, double>> candidates;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Invalidated &r = records[i];
        std::shared_ptr<Layer> layer = r.layer.lock();
        if (layer && (!layer->isMeasuredForRenderer() || layer->rootLayer() != m_root))
            layer.reset();
        found[i].layer = layer;
        if (!layer || !r.positionOnly || !r.measured
            || &layer->renderValuesForRenderer(m_frameTime, true) != layer.get())
            continue;
        const Layer::RendererCache &cache = layer->rendererCache();
        const QTransform &now = cache.deviceTransform;
        if (!now.isAffine() || !r.transform.isAffine() || now.m11() != r.transform.m11()
            || now.m12() != r.transform.m12() || now.m21() != r.transform.m21() || now.m22() != r.transform.m22())
            continue;
        const double dx = now.dx() - r.transform.dx();
        const double dy = now.dy() - r.transform.dy();
        if (!nearlyWhole(dx) || !nearlyWhole(dy) || !nearlyWhole(dx * ratio) || !nearlyWhole(dy * ratio))
            continue;
        // Exactly: drawn a rounding error away, an edge may come out a shade
        // different (layers placed at binary fractions of a pixel move
        // exactly).
        const double wholeX = std::round(dx), wholeY = std::round(dy);
        if (r.transform.dx() + wholeX != now.dx() || now.dx() - wholeX != r.transform.dx()
            || r.transform.dy() + wholeY != now.dy() || now.dy() - wholeY != r.transform.dy())
            continue;
        // Only its own rectangle need have moved so (a layer of no size has
        // none): what it holds moved with it unless it changed itself, and
        // then it has a record of its own (a layer that came in or went out
        // too), drawn again below.
        if (!(r.own.isEmpty() && cache.deviceRect.isEmpty()) && !sameRect(r.own.translated(dx, dy), cache.deviceRect))
            continue;
        const QPoint whole(int(std::lround(dx)), int(std::lround(dy)));
        found[i].moved = QPointF(whole);
        found[i].isMove = true;
        const double area = cache.subtreeDeviceRect.width() * cache.subtreeDeviceRect.height();
        auto it = std::find_if(candidates.begin(), candidates.end(), [&](const auto &c) { return c.first == whole; });
        if (it == candidates.end())
            candidates.emplace_back(whole, area);
        else
            it->second += area;
    }
    const auto best = std::max_element(candidates.begin(), candidates.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    if (best == candidates.end() || best->first.isNull() || std::abs(best->first.x()) >= width()
        || std::abs(best->first.y()) >= height())
        return false;
    const QPoint move = best->first;
    const QPointF moveF(move);

    const QRect widget = rect();
    QRegion area = QRegion(widget).subtracted(widget.translated(move));
    // Moved along one axis, the uncovered band is one rectangle; what lies
    // inside it (layers coming into view) or off the widget adds nothing.
    const QRect band = area.rectCount() == 1 ? area.boundingRect() : QRect();
    const auto add = [&](const QRect &r) {
        if (!r.intersects(widget) || band.contains(r.intersected(widget)))
            return;
        area += r;
    };
    // Animated layers changed since the last measure without a record:
    // where the moved picture shows them and where they now are.
    for (const auto &[before, after] : std::exchange(m_animatedChanges, {})) {
        add(before.translated(moveF).toAlignedRect());
        add(after.toAlignedRect());
    }
    std::vector<const Layer *> skip;
    skip.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Found &f = found[i];
        if (f.layer)
            skip.push_back(f.layer.get());
        if (f.isMove && f.moved == moveF)
            continue;
        // Changed otherwise: where it was (moved with the picture) and where
        // it is now, and the whole of a shadowed or masked group around it.
        const Invalidated &r = records[i];
        if (r.measured)
            add(r.subtree.translated(moveF).toAlignedRect());
        if (f.layer)
            add(f.layer->subtreeDeviceRectForRenderer().toAlignedRect());
        // The group it is (or was, when it left the tree) in.
        for (const std::shared_ptr<Layer> &group :
             {r.group.lock(), f.layer ? spreadingGroupOf(*f.layer) : std::shared_ptr<Layer>()}) {
            if (!group || !group->isMeasuredForRenderer())
                continue;
            const QRectF whole = group->subtreeDeviceRectForRenderer();
            add(whole.toAlignedRect());
            add(whole.translated(moveF).toAlignedRect());
        }
        if (area.rectCount() > kMaxMoveRects)
            return false;
    }
    std::sort(skip.begin(), skip.end());
    LayerRenderer::addAreaNotMovingWith(*m_root, moveF, skip, m_frameTime, area);
    area &= widget;
    if (area.rectCount() > kMaxMoveRects)
        return false;
    // Moving costs a copy of the whole picture: only worth it when it saves
    // a good part of the drawing.
    if (areaOf(area) > 0.7 * areaOf(m_dirty.intersected(widget)))
        return false;
    *by = move;
    *redraw = area;
    return true;
}

void LayerHostWidget::movePicture(const QPoint &by)
{
    const double ratio = m_picture.devicePixelRatio();
    const int dx = int(std::lround(by.x() * ratio));
    const int dy = int(std::lround(by.y() * ratio));
    const int w = m_picture.width();
    const int h = m_picture.height();
    const qsizetype line = m_picture.bytesPerLine();
    constexpr int kBytes = 4;
    uchar *bits = m_picture.bits();
    const int x0 = std::max(0, dx);
    const int x1 = std::min(w, w + dx);
    const auto copyRow = [&](int to) {
        const int from = to - dy;
        std::memmove(bits + to * line + x0 * kBytes, bits + from * line + (x0 - dx) * kBytes,
                     std::size_t(x1 - x0) * kBytes);
    };
    if (x1 > x0) {
        if (dy > 0)
            for (int y = h - 1; y >= dy; --y)
                copyRow(y);
        else
            for (int y = 0; y < h + dy; ++y)
                copyRow(y);
    }
    const QRect widget = rect();
    m_stale = m_stale.translated(by).intersected(widget);
    m_stale += QRegion(widget).subtracted(widget.translated(by));
    m_lastPictureMove = by;
}

void LayerHostWidget::paintEvent(QPaintEvent *event)
{
    m_flushScheduled = false;
    prepareForPaint();
    const QRegion region = event->region();
    if (m_keepsPicture && paintFromPicture(region))
        return;
    // Drawn without the picture: it is not kept up to date meanwhile.
    m_picture = QImage();
    m_invalidated.clear();
    m_measures = 0;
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

// The part of the widget the root layer covers opaquely (none when it is
// not plainly an opaque rectangle): the picture shows only that; the rest
// (rounded corners, anything around) is drawn onto the widget directly, so
// it blends with what lies below exactly as without a picture.
QRegion LayerHostWidget::opaqueCore() const
{
    if (!m_root || !m_root->isMeasuredForRenderer())
        return {};
    const Layer &v = m_root->renderValuesForRenderer(m_frameTime, true);
    if (v.isHidden() || v.opacity() < 1.0f || v.shadowOpacity() > 0 || v.mask() || !v.backgroundColor().isValid()
        || v.backgroundColor().alpha() < 255)
        return {};
    const QTransform &toDevice = m_root->rendererCache().deviceTransform;
    if (!toDevice.isAffine() || toDevice.m12() != 0 || toDevice.m21() != 0)
        return {};
    const QRectF area = toDevice.mapRect(v.bounds());
    const QRect inner(QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))),
                      QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1));
    QRegion core = QRegion(inner).intersected(rect());
    const int corner = int(
        std::ceil(v.cornerRadius() * std::max(std::fabs(toDevice.m11()), std::fabs(toDevice.m22()))));
    if (corner > 0 && !inner.isEmpty()) {
        const QSize square(corner + 1, corner + 1);
        core -= QRect(inner.topLeft(), square);
        core -= QRect(QPoint(inner.right() - corner, inner.top()), square);
        core -= QRect(QPoint(inner.left(), inner.bottom() - corner), square);
        core -= QRect(QPoint(inner.right() - corner, inner.bottom() - corner), square);
    }
    return core;
}

bool LayerHostWidget::paintFromPicture(const QRegion &region)
{
    // What changed since the last flush is not moved: it is drawn as it is.
    m_invalidated.clear();
    m_measures = 0;
    QPainter painter(this);
    // The picture takes the format of what the widget paints into, so that
    // it draws (text included) as the widget would.
    QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    QImage::Format format = QImage::Format_Invalid;
    if (device && device->devType() == QInternal::Image)
        format = static_cast<QImage *>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied
        && format != QImage::Format_RGBX8888 && format != QImage::Format_RGBA8888_Premultiplied)
        return false;
    const double ratio = devicePixelRatioF();
    // A root that is not opaque shows what lies below the widget: the
    // picture then holds the tree drawn over that, which must be one colour
    // (as Qt has just drawn it under this paint) and the one the picture
    // was drawn over.
    QRegion core = opaqueCore();
    std::optional<QRgb> below;
    if (core.isEmpty()) {
        below = uniformColourBelow(painter, *static_cast<QImage *>(device), region);
        if (!below)
            return false;
        core = QRegion(rect());
    }
    const QString belowText = below ? QString::number(*below) : QString();
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio || m_picture.format() != format) {
        m_picture = QImage(pixels, format);
        if (m_picture.isNull())
            return false;
        m_picture.setDevicePixelRatio(ratio);
        m_stale = QRegion(rect());
    }
    if (core != m_pictureCore || m_picture.text(kDrawnOver) != belowText) {
        m_stale = QRegion(rect());
        m_pictureCore = core;
        m_picture.setText(kDrawnOver, belowText);
    }
    m_stale += m_dirty.intersected(rect());
    m_dirty = QRegion();
    const QRegion draw = m_stale.intersected(region).intersected(core);
    const QRegion direct = region.subtracted(core);
    m_lastPainted = region;
    m_lastDrawn = draw.united(direct);
    m_lastStatistics = {};
    if (m_frameTime < 0)
        m_frameTime = Layer::currentMediaTime();
    if (!draw.isEmpty()) {
        // What lies below, pixel for pixel as the device holds it.
        const quint32 ground = below ? *below : 0;
        for (const QRect &r : draw) {
            const QRect pixels = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                                     .toAlignedRect()
                                     .intersected(m_picture.rect());
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                std::fill_n(reinterpret_cast<quint32 *>(m_picture.scanLine(y)) + pixels.left(), pixels.width(), ground);
        }
        QPainter picture(&m_picture);
        LayerRenderer::paintHostedTree(picture, *m_root, hostToWidget(), draw, m_frameTime, &m_lastStatistics);
    }
    m_stale -= draw;
    // What lies outside the core is never kept (drawn anew when it joins).
    m_stale -= QRegion(rect()).subtracted(core);
    if (!m_stale.isEmpty())
        scheduleFlush();
    // Drawn over what lies below, the picture replaces it.
    if (below)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : region.intersected(core))
        painter.drawImage(QRectF(r), m_picture,
                          QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    if (!direct.isEmpty())
        LayerRenderer::paintHostedTree(painter, *m_root, hostToWidget(), direct, m_frameTime, &m_lastStatistics);
    return true;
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
    notePictureStale();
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
    notePictureStale();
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
