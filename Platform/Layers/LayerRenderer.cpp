#include "Platform/Layers/LayerRenderer.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/LayerDrawing.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/TextLayer.h"

#include <QtCore/QHashFunctions>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace plat {

namespace {

const QRectF kUnboundedRect(-1e7, -1e7, 2e7, 2e7);

// Layers whose own drawing is kept no larger than this many device pixels.
constexpr qint64 kLayerContentsCacheMaxPixels = 256 * 256;

struct Pass
{
    bool presentation = true;
    double mediaTime = 0;
    // Skip layers whose measured device rectangles miss every clip rectangle,
    // and composite unchanged layers from their cached drawing.
    bool useCaches = false;
    QRectF clipBounds = kUnboundedRect;
    const QRect *clipRects = nullptr; // the clip region's rectangles (with useCaches)
    int clipRectCount = 0;
    LayerRenderer::PaintStatistics *statistics = nullptr;
    // The pixel ratio of the device last drawn on (asked once per device).
    const QPaintDevice *ratioDevice = nullptr;
    double ratio = 1.0;
};

double devicePixelRatioOf(const QPainter &painter, Pass &pass)
{
    const QPaintDevice *device = painter.device();
    if (device != pass.ratioDevice) {
        pass.ratioDevice = device;
        pass.ratio = device ? device->devicePixelRatioF() : 1.0;
    }
    return pass.ratio;
}

// Whether a measured device rectangle touches what is being drawn: the
// bounding box first, then each rectangle of the clip region.
bool touchesClip(const QRectF &rect, const Pass &pass)
{
    if (!rect.intersects(pass.clipBounds))
        return false;
    if (pass.clipRectCount <= 1)
        return true;
    for (int i = 0; i < pass.clipRectCount; ++i) {
        if (rect.intersects(QRectF(pass.clipRects[i])))
            return true;
    }
    return false;
}

// culled: the caller has found the layer's measured area inside the clip.
void drawNode(QPainter &painter, Layer &layer, const QTransform &toDevice, Pass &pass, bool culled = false);

QTransform childTransform(const Layer &childValues, const Layer &parentValues, const QTransform &parentToDevice)
{
    const Transform3D t = LayerRenderer::geometryTransform3D(childValues)
                          * LayerRenderer::sublayerSpaceTransform3D(parentValues);
    return t.planeProjection() * parentToDevice;
}

// The stamp of the parent's sublayer space as it stands (model values).
quint64 sublayerSpaceStamp(Layer &parent)
{
    static std::atomic<quint64> lastStamp {0};
    Layer::RendererCache &cache = parent.keptRendererCache();
    if (cache.spaceStamp != 0 && cache.spaceGeneration == cache.generation)
        return cache.spaceStamp;
    const Transform3D space = LayerRenderer::sublayerSpaceTransform3D(parent);
    // Most changes of a layer leave its sublayer space as it was: its
    // sublayers' transforms stand.
    if (cache.spaceStamp == 0 || !(space == cache.sublayerSpace)) {
        cache.sublayerSpace = space;
        cache.spaceStamp = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    cache.spaceGeneration = cache.generation;
    return cache.spaceStamp;
}

// The same for hosted drawing and measuring (the main thread's passes): the
// child's transform within its parent is composed again only when the child
// or the parent's sublayer space changed; animated values each time.
QTransform hostedChildTransform(Layer &child, const Layer &childValues, Layer &parent, const Layer &parentValues,
                                const QTransform &parentToDevice)
{
    if (&childValues != &child || &parentValues != &parent)
        return childTransform(childValues, parentValues, parentToDevice);
    Layer::RendererCache &cache = child.keptRendererCache();
    const quint64 stamp = sublayerSpaceStamp(parent);
    if (cache.localGeneration != cache.generation || cache.localSpaceStamp != stamp) {
        const Transform3D t = LayerRenderer::geometryTransform3D(child) * parent.keptRendererCache().sublayerSpace;
        cache.localTransform = t.planeProjection();
        cache.localGeneration = cache.generation;
        cache.localSpaceStamp = stamp;
    }
    return cache.localTransform * parentToDevice;
}

QTransform flipWithinBounds(const QRectF &bounds) { return QTransform(1, 0, 0, -1, 0, bounds.top() + bounds.bottom()); }

double transformScale(const QTransform &t) { return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21())); }

bool hasVisibleBorder(const Layer &v)
{
    return v.borderWidth() > 0 && v.borderColor().isValid() && v.borderColor().alpha() > 0;
}

bool hasVisibleBackground(const Layer &v) { return v.backgroundColor().isValid() && v.backgroundColor().alpha() > 0; }

bool needsGroup(const Layer &v, bool hasSublayers)
{
    return v.shadowOpacity() > 0 || (v.opacity() < 1.0f && hasSublayers) || v.mask();
}

bool needsGroup(const Layer &layer, const Layer &v) { return needsGroup(v, layer.hasSublayers()); }

// Where the shadow of content covering rect falls (device space).
QRectF shadowRect(const QRectF &rect, const Layer &v, const QTransform &toDevice)
{
    const QPointF delta = toDevice.map(QPointF(v.shadowOffset().width(), v.shadowOffset().height()))
                          - toDevice.map(QPointF(0, 0));
    const double blur = v.shadowRadius() * transformScale(toDevice) * 2 + 2;
    return rect.translated(delta).adjusted(-blur, -blur, blur, blur);
}

QRectF ownDeviceRect(const Layer &v, const QTransform &toDevice)
{
    QRectF local = v.contentDrawingRect().united(v.bounds());
    if (local.isEmpty() && local.width() <= 0 && local.height() <= 0)
        return {};
    return LayerRenderer::deviceBoundingRect(toDevice, local).adjusted(-1, -1, 1, 1);
}

// Device rectangle of a subtree without caches (and without the layer's own
// shadow).
QRectF subtreeRect(Layer &layer, const QTransform &toDevice, const Pass &pass)
{
    const Layer &v = layer.renderValuesForRenderer(pass.mediaTime, pass.presentation);
    if (v.isHidden())
        return {};
    QRectF rect = ownDeviceRect(v, toDevice);
    QRectF children;
    std::vector<std::shared_ptr<Layer>> copy;
    for (const auto &child : layer.sublayersForReading(copy)) {
        const Layer &cv = child->renderValuesForRenderer(pass.mediaTime, pass.presentation);
        const QTransform tc = childTransform(cv, v, toDevice);
        QRectF r = subtreeRect(*child, tc, pass);
        if (cv.shadowOpacity() > 0)
            r = r.united(shadowRect(r, cv, tc));
        children = children.united(r);
    }
    if (v.masksToBounds())
        children = children.intersected(LayerRenderer::deviceBoundingRect(toDevice, v.bounds()).adjusted(-1, -1, 1, 1));
    return rect.united(children);
}

QRectF logicalDeviceRect(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    if (!device)
        return kUnboundedRect;
    double w = device->width(), h = device->height();
    if (device->devType() == QInternal::Image) {
        w /= device->devicePixelRatioF();
        h /= device->devicePixelRatioF();
    }
    return QRectF(0, 0, w, h);
}

// Three passes of a box blur approximate a Gaussian blur.
void boxBlur(QImage &image, int radius)
{
    if (radius < 1 || image.isNull())
        return;
    const int w = image.width(), h = image.height();
    std::vector<quint32> line(size_t(std::max(w, h)));
    auto blurLine = [&](auto get, auto set, int length) {
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = get(i);
            int sum[4] = {0, 0, 0, 0};
            const int window = 2 * radius + 1;
            auto channel = [](quint32 p, int c) { return int((p >> (8 * c)) & 0xff); };
            for (int i = -radius; i <= radius; ++i) {
                const quint32 p = (i >= 0 && i < length) ? line[size_t(i)] : 0;
                for (int c = 0; c < 4; ++c)
                    sum[c] += channel(p, c);
            }
            for (int i = 0; i < length; ++i) {
                quint32 out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= quint32(std::clamp(sum[c] / window, 0, 255)) << (8 * c);
                set(i, out);
                const int leaving = i - radius, entering = i + radius + 1;
                const quint32 pl = (leaving >= 0 && leaving < length) ? line[size_t(leaving)] : 0;
                const quint32 pe = (entering >= 0 && entering < length) ? line[size_t(entering)] : 0;
                for (int c = 0; c < 4; ++c)
                    sum[c] += channel(pe, c) - channel(pl, c);
            }
        }
    };
    // The pixels are reached through one pointer and the row stride: asking
    // the image for each row would check for sharing at every pixel.
    quint32 *const bits = reinterpret_cast<quint32 *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(quint32));
    for (int y = 0; y < h; ++y) {
        quint32 *row = bits + y * stride;
        blurLine([row](int i) { return row[i]; }, [row](int i, quint32 v) { row[i] = v; }, w);
    }
    for (int x = 0; x < w; ++x) {
        quint32 *column = bits + x;
        blurLine([column, stride](int i) { return column[i * stride]; },
                 [column, stride](int i, quint32 v) { column[i * stride] = v; }, h);
    }
}

// The blurred silhouette of `content` in `color`, on a canvas of `size`
// device pixels with the content's top left at `at`.
QImage castSilhouette(const QSize &size, const QImage &content, const QPoint &at, const QColor &color, int blurPx)
{
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        // Pixel for pixel, whatever pixel ratio the content carries (drawn
        // at a point alone, a ratio of 2 would halve it).
        p.drawImage(QRect(at, content.size()), content);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(), color);
    }
    boxBlur(shadow, std::max(0, blurPx / 2));
    return shadow;
}

QImage shadowImage(const QImage &content, const QColor &color, int marginPx, int blurPx)
{
    return castSilhouette(content.size() + QSize(2 * marginPx, 2 * marginPx), content, QPoint(marginPx, marginPx),
                          color, blurPx);
}

// How a layer casts its shadow on a device: the colour with the shadow's
// opacity, the blur and the transparent margin around the content (device
// pixels).
struct ShadowCast
{
    QColor color;
    int marginPx = 0;
    int blurPx = 0;
};

ShadowCast shadowCastOf(const Layer &v, const QTransform &toDevice, double dpr)
{
    ShadowCast cast;
    cast.color = v.shadowColor();
    cast.color.setAlphaF(cast.color.alphaF() * v.shadowOpacity());
    const double blurPx = v.shadowRadius() * transformScale(toDevice) * dpr;
    cast.marginPx = int(std::ceil(blurPx * 1.5)) + 1;
    cast.blurPx = int(std::lround(blurPx));
    return cast;
}

// The smallest rectangle holding every pixel that differs between two
// images of one size and format (empty when none does).
QRect differingRect(const QImage &a, const QImage &b)
{
    const int w = a.width(), h = a.height();
    const std::size_t rowBytes = std::size_t(w) * sizeof(quint32);
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const auto *ra = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        if (std::memcmp(ra, rb, rowBytes) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (x < left && ra[x] == rb[x])
            ++x;
        left = std::min(left, x);
        x = w - 1;
        while (x > right && ra[x] == rb[x])
            --x;
        right = std::max(right, x);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Casts the shadow of the content's pixels in contentRect again into the
// shadow shadowImage made of the content before, the rest left as it is.
// Three box passes reach 3r pixels each way, so the shadow pixels that can
// change lie within 3r of the rectangle and depend on content within 6r:
// those are blurred alone (with the image's own edges where they reach
// them) and copied back, the same pixels as blurring all of it again.
void recastShadow(QImage &shadow, const QImage &content, const QRect &contentRect, const ShadowCast &cast)
{
    if (contentRect.isEmpty())
        return;
    const int reach = 3 * std::max(0, cast.blurPx / 2);
    const QRect changed = contentRect.translated(cast.marginPx, cast.marginPx).adjusted(-reach, -reach, reach, reach)
                          & shadow.rect();
    if (changed.isEmpty())
        return;
    const QRect source = changed.adjusted(-reach, -reach, reach, reach) & shadow.rect();
    const QImage part = castSilhouette(source.size(), content,
                                       QPoint(cast.marginPx - source.x(), cast.marginPx - source.y()), cast.color,
                                       cast.blurPx);
    QPainter p(&shadow);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(changed.topLeft(), part, changed.translated(-source.topLeft()));
}

// A path made for exactly that rectangle and those two numbers (not fuzzily
// equal values), the last 64 asked on this thread kept, one table for each
// call site's maker: a paint draws thousands of layers of a few sizes, and
// building a path with arcs costs more than filling it.
template <typename Make> QPainterPath keptPathOf(const QRectF &rect, double radius, double width, Make &&make)
{
    struct Entry
    {
        QRectF rect;
        double radius = -1;
        double width = -1;
        QPainterPath path;
    };
    constexpr std::size_t kEntries = 64;
    thread_local std::array<Entry, kEntries> recent;
    const std::size_t slot = (qHash(rect.width()) ^ (qHash(rect.height()) * 31) ^ (qHash(rect.x()) * 131)
                              ^ (qHash(rect.y()) * 1031) ^ (qHash(radius) * 7) ^ (qHash(width) * 17))
                             % kEntries;
    Entry &entry = recent[slot];
    if (entry.radius != radius || entry.width != width || entry.rect.x() != rect.x() || entry.rect.y() != rect.y()
        || entry.rect.width() != rect.width() || entry.rect.height() != rect.height()) {
        // Made first: a maker may ask this table for another path.
        QPainterPath path = make();
        entry = Entry {rect, radius, width, std::move(path)};
    }
    return entry.path;
}

// LayerDrawing::roundedRectPath, kept.
QPainterPath roundedRectPathOf(const QRectF &rect, double radius)
{
    return keptPathOf(rect, radius, 0, [&] { return LayerDrawing::roundedRectPath(rect, radius); });
}

void drawBackgroundAndContent(QPainter &painter, const Layer &v)
{
    if (hasVisibleBackground(v) || v.masksToBounds()) {
        const QPainterPath shape = roundedRectPathOf(v.bounds(), v.cornerRadius());
        if (hasVisibleBackground(v))
            painter.fillPath(shape, v.backgroundColor());
        if (v.masksToBounds())
            painter.setClipPath(shape, Qt::IntersectClip);
    }
    // Only a layer that may draw content costs a painter state.
    if (!v.rendersContent())
        return;
    painter.save();
    if (v.isGeometryFlipped())
        painter.setWorldTransform(flipWithinBounds(v.bounds()) * painter.worldTransform());
    v.renderContent(painter);
    painter.restore();
}

// The area a pen of width w (mitred joins) covers along a rounded
// rectangle's outline, as the painter's stroke makes it, kept. Offsetting
// the corners' arcs costs most of a border's drawing: narrow segments come
// in a few widths, and the stroke of a rectangle with a straight stretch on
// every edge is that of the smallest such square with the same corner and
// pen, its corners moved apart (a zoom makes every wide segment a new
// width).
QPainterPath borderAreaOf(const QRectF &inner, double radius, double w)
{
    return keptPathOf(inner, radius, w, [&] {
        // The arcs' offsets reach radius + w / 2 from each corner.
        const double side = std::ceil(2 * radius + w) + 2;
        if (inner.width() <= side || inner.height() <= side) {
            QPainterPathStroker stroker;
            stroker.setWidth(w);
            stroker.setJoinStyle(Qt::MiterJoin);
            return stroker.createStroke(roundedRectPathOf(inner, radius));
        }
        QPainterPath area = borderAreaOf(QRectF(inner.topLeft(), QSizeF(side, side)), radius, w);
        const double middleX = inner.left() + side / 2, middleY = inner.top() + side / 2;
        const double dx = inner.width() - side, dy = inner.height() - side;
        for (int i = 0; i < area.elementCount(); ++i) {
            const QPainterPath::Element e = area.elementAt(i);
            area.setElementPositionAt(i, e.x > middleX ? e.x + dx : e.x, e.y > middleY ? e.y + dy : e.y);
        }
        return area;
    });
}

void drawBorder(QPainter &painter, const Layer &v)
{
    if (!hasVisibleBorder(v))
        return;
    const double w = v.borderWidth();
    const QRectF inner = v.bounds().normalized().adjusted(w / 2, w / 2, -w / 2, -w / 2);
    if (inner.width() < 0 || inner.height() < 0)
        return;
    const double radius = std::max(0.0, v.cornerRadius() - w / 2);
    // Hairlines are drawn by the painter's own line drawing, not as an area.
    if (w <= 1) {
        QPen pen(v.borderColor(), w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(roundedRectPathOf(inner, radius), pen);
        return;
    }
    painter.fillPath(borderAreaOf(inner, radius, w), v.borderColor());
}

// Draws the layer itself and its sublayers, without group effects.
void drawDirect(QPainter &painter, Layer &layer, const Layer &v, const QTransform &toDevice, Pass &pass, double opacity)
{
    // In a hosted pass every drawing sets its own transform first (see
    // drawFromCache): a layer that neither fades nor clips changes nothing
    // else of the painter's state and keeps none (a timeline paint draws
    // thousands of such layers).
    const bool keepsState = !pass.useCaches || opacity != 1.0 || v.masksToBounds();
    if (keepsState)
        painter.save();
    painter.setWorldTransform(toDevice);
    if (opacity != 1.0)
        painter.setOpacity(painter.opacity() * opacity);
    drawBackgroundAndContent(painter, v);
    const auto drawChildren = [&](const std::vector<std::shared_ptr<Layer>> &children) {
        for (const auto &child : children) {
            // A hosted pass measured every layer where it is drawn now: one
            // outside every dirty rectangle is passed over before anything
            // of it is composed.
            if (pass.useCaches && child->isMeasuredForRenderer()) {
                child->takeSuperlayerShift();
                if (!touchesClip(child->keptRendererCache().subtreeDeviceRect, pass))
                    continue;
            }
            const Layer &cv = child->renderValuesForRenderer(pass.mediaTime, pass.presentation);
            drawNode(painter, *child,
                     pass.useCaches ? hostedChildTransform(*child, cv, layer, v, toDevice)
                                    : childTransform(cv, v, toDevice),
                     pass, pass.useCaches && child->isMeasuredForRenderer());
        }
    };
    std::vector<std::shared_ptr<Layer>> copy;
    const std::vector<std::shared_ptr<Layer>> &sublayers = layer.sublayersForReading(copy);
    // Sublayers in z order already (the usual case) are drawn from the list itself.
    if (std::is_sorted(sublayers.begin(), sublayers.end(),
                       [](const auto &a, const auto &b) { return a->zPosition() < b->zPosition(); }))
        drawChildren(sublayers);
    else
        drawChildren(LayerRenderer::drawingOrder(sublayers));
    painter.setWorldTransform(toDevice);
    drawBorder(painter, v);
    if (keepsState)
        painter.restore();
    if (pass.statistics)
        ++pass.statistics->layersDrawn;
}

// Every layer of a subtree (masks included) with its generation, in drawing
// order; false when one of them is animated (its values change with time).
bool collectGroupSubtree(Layer &layer, double mediaTime, std::vector<std::pair<const Layer *, quint64>> &out)
{
    const Layer &v = layer.renderValuesForRenderer(mediaTime, true);
    if (&v != &layer)
        return false;
    out.emplace_back(&layer, layer.keptRendererCache().generation);
    if (const std::shared_ptr<Layer> mask = layer.mask())
        if (!collectGroupSubtree(*mask, mediaTime, out))
            return false;
    std::vector<std::shared_ptr<Layer>> copy;
    for (const auto &child : layer.sublayersForReading(copy))
        if (!collectGroupSubtree(*child, mediaTime, out))
            return false;
    return true;
}

// Draws the layer with its sublayers into an offscreen image, applies the
// mask, casts the shadow, and composites the result with the layer's opacity.
// A hosted pass keeps the composed picture of a group that does not animate
// and draws it again while nothing of the group changed and it sits where
// it did (a shadow is blurred once, not at every paint over it).
void drawGroup(QPainter &painter, Layer &layer, const Layer &v, const QTransform &toDevice, Pass &pass)
{
    std::vector<std::pair<const Layer *, quint64>> subtree;
    const bool keep = pass.useCaches && collectGroupSubtree(layer, pass.mediaTime, subtree);
    const QRectF content = subtreeRect(layer, toDevice, pass);
    const bool shadow = v.shadowOpacity() > 0 && v.shadowColor().isValid();
    // A kept picture covers all of the group on the device, not only what
    // this paint covers.
    QRectF needed = (keep ? kUnboundedRect : pass.clipBounds).intersected(logicalDeviceRect(painter));
    if (shadow) {
        // Content outside the visible area can cast its shadow into it.
        const QPointF delta = toDevice.map(QPointF(v.shadowOffset().width(), v.shadowOffset().height()))
                              - toDevice.map(QPointF(0, 0));
        const double blur = v.shadowRadius() * transformScale(toDevice) * 2 + 2;
        needed = needed.united(needed.translated(-delta)).adjusted(-blur, -blur, blur, blur);
    }
    const QRect area = content.intersected(needed).toAlignedRect();
    if (area.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Drawing that keeps nothing (an image of the tree, an animated group)
    // leaves a kept picture alone for the hosted passes.
    Layer::RendererCache &cache = layer.keptRendererCache();
    std::unique_ptr<Layer::RendererCache::GroupPicture> once;
    Layer::RendererCache::GroupPicture *kept = keep ? cache.group.get() : nullptr;
    const bool placedAsKept = kept && kept->deviceTransform == toDevice && kept->pixelRatio == dpr
                              && kept->area == area;
    if (!placedAsKept || kept->subtree != subtree) {
        QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return;
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        Pass inner = pass;
        inner.useCaches = false;
        inner.clipBounds = QRectF(QPointF(0, 0), QSizeF(area.size()));
        const QTransform shift = QTransform::fromTranslate(-area.x(), -area.y());
        {
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            drawDirect(p, layer, v, toDevice * shift, inner, 1.0);
            if (std::shared_ptr<Layer> mask = v.mask()) {
                QImage maskImage(image.size(), QImage::Format_ARGB32_Premultiplied);
                maskImage.setDevicePixelRatio(dpr);
                maskImage.fill(Qt::transparent);
                {
                    QPainter pm(&maskImage);
                    pm.setRenderHints(painter.renderHints());
                    const Layer &mv = mask->renderValuesForRenderer(pass.mediaTime, pass.presentation);
                    const QTransform maskToDevice = LayerRenderer::geometryTransform3D(mv).planeProjection() * toDevice
                                                    * shift;
                    drawNode(pm, *mask, maskToDevice, inner);
                }
                p.resetTransform();
                p.setOpacity(1.0);
                p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                p.drawImage(QPointF(0, 0), maskImage);
            }
        }
        // A kept shadow where nothing but some of the group's sublayers
        // changed (the group layer itself, and so its shadow's looks, as it
        // was) is cast again only around the pixels that changed: a handle
        // over a wide strip blurs its own corner, not the whole strip.
        if (placedAsKept && shadow && dpr == 1.0 && !kept->shadow.isNull() && !subtree.empty() && !kept->subtree.empty()
            && kept->subtree.front() == subtree.front() && kept->image.size() == image.size()) {
            recastShadow(kept->shadow, image, differingRect(kept->image, image), shadowCastOf(v, toDevice, dpr));
            kept->image = std::move(image);
            kept->subtree = std::move(subtree);
        } else {
            auto drawn = std::make_unique<Layer::RendererCache::GroupPicture>();
            if (shadow) {
                const ShadowCast cast = shadowCastOf(v, toDevice, dpr);
                drawn->shadow = shadowImage(image, cast.color, cast.marginPx, cast.blurPx);
                drawn->shadow.setDevicePixelRatio(dpr);
                const QPointF delta = toDevice.map(QPointF(v.shadowOffset().width(), v.shadowOffset().height()))
                                      - toDevice.map(QPointF(0, 0));
                drawn->shadowAt = QPointF(area.topLeft()) + delta - QPointF(cast.marginPx, cast.marginPx) / dpr;
            }
            drawn->image = std::move(image);
            drawn->subtree = std::move(subtree);
            drawn->deviceTransform = toDevice;
            drawn->pixelRatio = dpr;
            drawn->area = area;
            if (keep) {
                cache.group = std::move(drawn);
                kept = cache.group.get();
            } else {
                once = std::move(drawn);
                kept = once.get();
            }
        }
        if (pass.statistics)
            ++pass.statistics->offscreenGroups;
    } else if (pass.statistics) {
        ++pass.statistics->groupsFromCache;
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * v.opacity());
    if (!kept->shadow.isNull())
        painter.drawImage(kept->shadowAt, kept->shadow);
    painter.drawImage(QPointF(area.topLeft()), kept->image);
    painter.restore();
}

// Whether the layer's drawing is all its properties say (the library's own
// classes; others may draw what no property shows) and comes out the same
// drawn alone onto transparent pixels. Text only onto transparent-capable
// images: on other devices glyphs may be smoothed per subpixel against what
// lies below them.
bool hasCacheableDrawing(const Layer &layer, const QPainter &painter)
{
    const std::type_info &type = typeid(layer);
    if (type == typeid(TextLayer)) {
        const QPaintDevice *device = painter.device();
        return device && device->devType() == QInternal::Image
               && static_cast<const QImage *>(device)->format() == QImage::Format_ARGB32_Premultiplied;
    }
    return type == typeid(Layer) || type == typeid(ShapeLayer) || type == typeid(GradientLayer);
}

// Composites a layer without sublayers from its cached drawing, drawing the
// cache first when the layer changed (or its transform, other than by whole
// pixels) since. False when the layer is not cached: animated (a
// presentation copy), translucent (opacity applies to each primitive), on a
// fractional pixel ratio or a projective transform, or too large. When it
// draws, it leaves the painter's world transform at identity.
bool drawFromCache(QPainter &painter, Layer &layer, const Layer &v, bool hasSublayers, const QTransform &toDevice,
                   Pass &pass)
{
    if (!pass.useCaches || &v != &layer || hasSublayers || v.opacity() < 1.0f || painter.opacity() < 1.0
        || !toDevice.isAffine() || !hasCacheableDrawing(layer, painter)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double dpr = devicePixelRatioOf(painter, pass);
    if (dpr != std::floor(dpr) || dpr < 1)
        return false;
    const double wholeX = std::floor(toDevice.dx());
    const double wholeY = std::floor(toDevice.dy());
    // The transform less its whole-pixel translation.
    const QTransform local(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), toDevice.dx() - wholeX,
                           toDevice.dy() - wholeY);
    Layer::RendererCache &cache = layer.keptRendererCache();
    const bool valid = !cache.contents.isNull() && cache.contentsGeneration == cache.drawingGeneration
                       && cache.contentsTransform == local && cache.contentsPixelRatio == dpr;
    if (!valid) {
        const QRect area = ownDeviceRect(v, local).toAlignedRect();
        if (area.isEmpty() || qint64(area.width()) * area.height() * dpr * dpr > kLayerContentsCacheMaxPixels) {
            cache.contents = QImage();
            return false;
        }
        const QSize pixels(int(area.width() * dpr), int(area.height() * dpr));
        if (cache.contents.size() != pixels || cache.contents.format() != QImage::Format_ARGB32_Premultiplied)
            cache.contents = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (cache.contents.isNull())
            return false;
        cache.contents.setDevicePixelRatio(dpr);
        cache.contents.fill(Qt::transparent);
        {
            QPainter p(&cache.contents);
            p.setRenderHints(painter.renderHints());
            Pass inner;
            inner.presentation = pass.presentation;
            inner.mediaTime = pass.mediaTime;
            drawDirect(p, layer, v, local * QTransform::fromTranslate(-area.x(), -area.y()), inner, 1.0);
        }
        cache.contentsArea = area;
        cache.contentsTransform = local;
        cache.contentsPixelRatio = dpr;
        cache.contentsGeneration = cache.drawingGeneration;
        if (pass.statistics)
            ++pass.statistics->cachesDrawn;
    }
    // Left at identity: the next cached sibling draws at identity too, and
    // every other drawing sets its own transform first.
    if (!painter.worldTransform().isIdentity())
        painter.resetTransform();
    painter.drawImage(QPointF(cache.contentsArea.x() + wholeX, cache.contentsArea.y() + wholeY), cache.contents);
    if (pass.statistics) {
        ++pass.statistics->layersDrawn;
        ++pass.statistics->layersFromCache;
    }
    return true;
}

void drawNode(QPainter &painter, Layer &layer, const QTransform &toDevice, Pass &pass, bool culled)
{
    const Layer &v = layer.renderValuesForRenderer(pass.mediaTime, pass.presentation);
    if (v.isHidden() || v.opacity() <= 0)
        return;
    // The caller took the superlayer's slides into this layer (the root
    // has none).
    if (!culled && pass.useCaches && layer.isMeasuredForRenderer()
        && !touchesClip(layer.keptRendererCache().subtreeDeviceRect, pass))
        return;
    const bool hasSublayers = layer.hasSublayers();
    // A layer with nothing of its own to draw and no sublayers (an empty
    // container, a hidden part's holder) costs no painter state.
    if (!hasSublayers && !needsGroup(v, false) && !hasVisibleBackground(v) && !hasVisibleBorder(v)
        && !v.rendersContent())
        return;
    if (needsGroup(v, hasSublayers))
        drawGroup(painter, layer, v, toDevice, pass);
    else if (!drawFromCache(painter, layer, v, hasSublayers, toDevice, pass))
        drawDirect(painter, layer, v, toDevice, pass, v.opacity());
}

// Whether `to` is `from` followed by a translation in the device (both
// affine), and by how much.
bool isDeviceTranslation(const QTransform &from, const QTransform &to, double *dx, double *dy)
{
    if (!from.isAffine() || !to.isAffine() || from.m11() != to.m11() || from.m12() != to.m12() || from.m21() != to.m21()
        || from.m22() != to.m22())
        return false;
    *dx = to.dx() - from.dx();
    *dy = to.dy() - from.dy();
    return true;
}

// Device values equal within rounding: a subtree slid by translateMeasured
// carries sums made in another order than composing its transforms again
// gives, so what it measured is compared with what is measured anew so.
bool nearDeviceValue(double x, double y)
{
    return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

bool sameDevicePlacement(const QTransform &a, const QTransform &b)
{
    if (a == b)
        return true;
    return nearDeviceValue(a.m11(), b.m11()) && nearDeviceValue(a.m12(), b.m12()) && nearDeviceValue(a.m13(), b.m13())
           && nearDeviceValue(a.m21(), b.m21()) && nearDeviceValue(a.m22(), b.m22())
           && nearDeviceValue(a.m23(), b.m23()) && nearDeviceValue(a.m31(), b.m31())
           && nearDeviceValue(a.m32(), b.m32()) && nearDeviceValue(a.m33(), b.m33());
}

bool sameDeviceRect(const QRectF &a, const QRectF &b)
{
    if (a == b)
        return true;
    return nearDeviceValue(a.x(), b.x()) && nearDeviceValue(a.y(), b.y()) && nearDeviceValue(a.width(), b.width())
           && nearDeviceValue(a.height(), b.height());
}

// The device areas a measure finds changed, gathered before they join the
// host's region (a scroll adds two for each of thousands of layers).
struct ChangedAreas
{
    std::vector<QRect> rects;
    ChangedAreas &operator+=(const QRect &rect)
    {
        if (!rect.isEmpty())
            rects.push_back(rect);
        return *this;
    }
};

// Adds the areas to the region as their union, row by row (see
// joinAreasWithinRows), so the region grows at its end instead of being
// merged anew for each.
void addChangedAreas(std::vector<QRect> &rects, QRegion &region)
{
    LayerRenderer::joinAreasWithinRows(rects);
    for (const QRect &rect : rects)
        region += rect;
}

// Measures one hosted layer and its sublayers; answers whether anything in
// the subtree moved or changed size. Null dirty: an ancestor moved, and it
// marks the whole old and new areas of its subtree itself. The layer has
// taken its superlayer's slides.
bool measureNode(Layer &layer, const QTransform &toDevice, double mediaTime, ChangedAreas *dirty,
                 std::vector<Layer *> *animated)
{
    Layer::RendererCache &cache = layer.keptRendererCache();
    // Nothing below changed and the subtree sits where it did: its
    // rectangles stand.
    if (cache.measured && !cache.subtreeChanged && sameDevicePlacement(toDevice, cache.deviceTransform))
        return false;
    // Nothing below changed and the whole subtree slid (a scroll): its
    // rectangles slide with it, without composing or mapping anything of it
    // again or visiting it (the layers below take the slide when next
    // read); the old and new areas are marked once.
    double dx = 0, dy = 0;
    if (cache.measured && !cache.subtreeChanged && isDeviceTranslation(cache.deviceTransform, toDevice, &dx, &dy)) {
        if (dirty)
            *dirty += cache.subtreeDeviceRect.toAlignedRect();
        layer.slideMeasured(dx, dy);
        cache.deviceTransform = toDevice;
        if (dirty)
            *dirty += cache.subtreeDeviceRect.toAlignedRect();
        return true;
    }
    const Layer &v = layer.renderValuesForRenderer(mediaTime, true);
    if (animated && &v != &layer)
        animated->push_back(&layer);
    // Moved as a whole (a scroll moves thousands of layers): the subtree's
    // old and new areas are marked once here instead of layer by layer,
    // which would build a region of thousands of rectangles.
    const bool moved = cache.measured && !sameDevicePlacement(toDevice, cache.deviceTransform);
    const QRectF oldSubtree = cache.subtreeDeviceRect;
    ChangedAreas *below = moved ? nullptr : dirty;
    std::vector<std::shared_ptr<Layer>> copy;
    QRectF own, subtree;
    bool changed = false;
    if (!v.isHidden()) {
        own = ownDeviceRect(v, toDevice);
        QRectF children;
        for (const auto &child : layer.sublayersForReading(copy)) {
            child->takeSuperlayerShift();
            const Layer &cv = child->renderValuesForRenderer(mediaTime, true);
            changed |= measureNode(*child, hostedChildTransform(*child, cv, layer, v, toDevice), mediaTime, below,
                                   animated);
            children = children.united(child->keptRendererCache().subtreeDeviceRect);
        }
        if (v.masksToBounds())
            children = children.intersected(
                LayerRenderer::deviceBoundingRect(toDevice, v.bounds()).adjusted(-1, -1, 1, 1));
        subtree = own.united(children);
        if (v.shadowOpacity() > 0)
            subtree = subtree.united(shadowRect(subtree, v, toDevice));
    }
    const bool ownChanged = !cache.measured || !sameDeviceRect(own, cache.deviceRect) || moved;
    if (ownChanged) {
        if (below) {
            if (cache.measured)
                *below += cache.deviceRect.toAlignedRect();
            *below += own.toAlignedRect();
        }
        changed = true;
    }
    // A group's shadow and mask follow what any of its layers does.
    if (below && changed && needsGroup(layer, v)) {
        if (cache.measured)
            *below += cache.subtreeDeviceRect.toAlignedRect();
        *below += subtree.toAlignedRect();
    }
    if (moved && dirty) {
        *dirty += oldSubtree.toAlignedRect();
        *dirty += subtree.toAlignedRect();
    }
    cache.deviceRect = own;
    cache.subtreeDeviceRect = subtree;
    cache.deviceTransform = toDevice;
    cache.measured = true;
    // Animated values (a presentation copy) change with the time: measured
    // again next time, as is every subtree still marked below.
    bool stillChanging = &v != &layer;
    for (const auto &child : layer.sublayersForReading(copy))
        stillChanging = stillChanging || child->keptRendererCache().subtreeChanged;
    cache.subtreeChanged = stillChanging;
    return changed;
}

// The device pixels whose look can differ between a rectangle's drawing and
// the same drawing moved by `by` (whole pixels): the partly covered edges of
// both and, inside them, a band of `inset` (rounded corners, borders) that
// is not the same colour everywhere. Moved along one axis only, the straight
// stretch between the corners looks the same along it, edges included.
QRegion edgesUnderMove(const QRectF &rect, double inset, const QPointF &by)
{
    const QRect outer = rect.toAlignedRect();
    const QRect moved = rect.translated(by).toAlignedRect();
    QRegion area = QRegion(outer).united(moved);
    const QPoint shift = by.toPoint();
    int left = int(std::ceil(rect.left() + inset));
    int top = int(std::ceil(rect.top() + inset));
    int right = int(std::floor(rect.right() - inset)); // exclusive
    int bottom = int(std::floor(rect.bottom() - inset));
    if (shift.y() == 0) {
        top = std::min(outer.top(), moved.top());
        bottom = std::max(outer.bottom(), moved.bottom()) + 1;
    } else if (shift.x() == 0) {
        left = std::min(outer.left(), moved.left());
        right = std::max(outer.right(), moved.right()) + 1;
    }
    if (right > left && bottom > top) {
        const QRect inner(left, top, right - left, bottom - top);
        area -= inner.intersected(inner.translated(shift));
    }
    return area;
}

bool isAxisAligned(const QTransform &t)
{
    return t.type() <= QTransform::TxScale || (t.isAffine() && t.m12() == 0 && t.m21() == 0);
}

void addNotMoving(Layer &layer, const QPointF &by, const std::vector<const Layer *> &skip, double mediaTime,
                  QRegion &area)
{
    if (std::binary_search(skip.begin(), skip.end(), &layer))
        return;
    if (!layer.isMeasuredForRenderer())
        return;
    const Layer &v = layer.renderValuesForRenderer(mediaTime, true);
    if (v.isHidden() || v.opacity() <= 0)
        return;
    const Layer::RendererCache &cache = layer.keptRendererCache();
    const QTransform &toDevice = cache.deviceTransform;
    const QRectF subtree = cache.subtreeDeviceRect;
    const bool hasSublayers = layer.hasSublayers();
    // A shadow or mask spreads what any part of the group does over the
    // group: it is drawn again as a whole.
    if (v.shadowOpacity() > 0 || v.mask()) {
        area += subtree.toAlignedRect();
        area += subtree.translated(by).toAlignedRect();
        return;
    }
    const bool aligned = isAxisAligned(toDevice);
    const double scale = transformScale(toDevice);
    const QRectF boundsOnDevice = LayerRenderer::deviceBoundingRect(toDevice, v.bounds());
    const bool draws = hasVisibleBackground(v) || hasVisibleBorder(v) || v.rendersContent();
    if (draws) {
        if (aligned && !v.rendersContent()) {
            const double inset = std::max(v.cornerRadius(), hasVisibleBorder(v) ? v.borderWidth() : 0.0) * scale + 1;
            area += edgesUnderMove(boundsOnDevice, inset, by);
        } else {
            area += cache.deviceRect.toAlignedRect();
            area += cache.deviceRect.translated(by).toAlignedRect();
        }
    }
    if (!hasSublayers)
        return;
    if (v.masksToBounds()) {
        // What moves inside is cut at the clip's edges, which stay.
        if (!aligned) {
            area += subtree.toAlignedRect();
            area += subtree.translated(by).toAlignedRect();
            return;
        }
        area += edgesUnderMove(boundsOnDevice, v.cornerRadius() * scale + 1, by);
    }
    std::vector<std::shared_ptr<Layer>> copy;
    for (const auto &child : layer.sublayersForReading(copy)) {
        child->takeSuperlayerShift();
        addNotMoving(*child, by, skip, mediaTime, area);
    }
}

} // namespace

Transform3D LayerRenderer::geometryTransform3D(const Layer &v)
{
    const QRectF b = v.bounds();
    const QPointF anchor(b.x() + v.anchorPoint().x() * b.width(), b.y() + v.anchorPoint().y() * b.height());
    Transform3D t = Transform3D::makeTranslation(-anchor.x(), -anchor.y(), -v.anchorPointZ());
    if (!v.transform().isIdentity())
        t = t * v.transform();
    return t * Transform3D::makeTranslation(v.position().x(), v.position().y(), v.zPosition());
}

Transform3D LayerRenderer::sublayerSpaceTransform3D(const Layer &v)
{
    Transform3D t;
    if (!v.sublayerTransform().isIdentity()) {
        const QRectF b = v.bounds();
        const QPointF anchor(b.x() + v.anchorPoint().x() * b.width(), b.y() + v.anchorPoint().y() * b.height());
        t = Transform3D::makeTranslation(-anchor.x(), -anchor.y(), 0) * v.sublayerTransform()
            * Transform3D::makeTranslation(anchor.x(), anchor.y(), 0);
    }
    if (v.isGeometryFlipped())
        t = t * Transform3D::fromAffine(flipWithinBounds(v.bounds()));
    return t;
}

QRectF LayerRenderer::deviceBoundingRect(const QTransform &t, const QRectF &rect)
{
    if (t.isAffine())
        return t.mapRect(rect);
    const QPointF corners[4] = {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const QPointF &c : corners) {
        const double w = c.x() * t.m13() + c.y() * t.m23() + t.m33();
        if (w <= 1e-9)
            return kUnboundedRect;
        const double x = (c.x() * t.m11() + c.y() * t.m21() + t.m31()) / w;
        const double y = (c.x() * t.m12() + c.y() * t.m22() + t.m32()) / w;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

std::vector<std::shared_ptr<Layer>> LayerRenderer::drawingOrder(std::vector<std::shared_ptr<Layer>> sublayers)
{
    const bool sorted = std::is_sorted(sublayers.begin(), sublayers.end(),
                                       [](const auto &a, const auto &b) { return a->zPosition() < b->zPosition(); });
    if (!sorted)
        std::stable_sort(sublayers.begin(), sublayers.end(),
                         [](const auto &a, const auto &b) { return a->zPosition() < b->zPosition(); });
    return sublayers;
}

void LayerRenderer::drawContentsImage(QPainter &painter, const Layer &v)
{
    const QImage &image = v.contents();
    if (image.isNull())
        return;
    const QRectF b = v.bounds();
    painter.save();
    // Work in a y-down frame inside the bounds so the image stays upright
    // and "top" means the visual top.
    if (LayerDrawing::isYAxisUp(painter)) {
        painter.translate(0, b.top() + b.bottom());
        painter.scale(1, -1);
    }
    const double scale = v.contentsScale() > 0 ? v.contentsScale() : 1.0;
    const QSizeF natural(image.width() / scale, image.height() / scale);
    const QString &g = v.contentsGravity();
    QRectF target;
    if (g == QLatin1String("resizeAspect") || g == QLatin1String("resizeAspectFill")) {
        QSizeF s = natural;
        s.scale(b.size(), g == QLatin1String("resizeAspect") ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        target = QRectF(QPointF(b.center().x() - s.width() / 2, b.center().y() - s.height() / 2), s);
    } else if (g.isEmpty() || g == QLatin1String("resize")) {
        target = b;
    } else {
        double x = b.center().x() - natural.width() / 2;
        double y = b.center().y() - natural.height() / 2;
        if (g.contains(QLatin1String("left"), Qt::CaseInsensitive))
            x = b.left();
        if (g.contains(QLatin1String("right"), Qt::CaseInsensitive))
            x = b.right() - natural.width();
        if (g.startsWith(QLatin1String("top")))
            y = b.top();
        if (g.startsWith(QLatin1String("bottom")))
            y = b.bottom() - natural.height();
        target = QRectF(QPointF(x, y), natural);
    }
    const bool magnifying = target.width() * transformScale(painter.combinedTransform()) > image.width();
    const QString &filter = magnifying ? v.magnificationFilter() : v.minificationFilter();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, filter != QLatin1String("nearest"));
    painter.drawImage(target, image);
    painter.restore();
}

QImage LayerRenderer::drawBackingImage(Layer &layer, const QImage &previous, const QRectF &dirtyRect)
{
    const QRectF b = layer.bounds();
    const double s = layer.contentsScale() > 0 ? layer.contentsScale() : 1.0;
    const QSize size(int(std::ceil(b.width() * s)), int(std::ceil(b.height() * s)));
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384)
        return {};
    QImage image;
    QRectF dirty = dirtyRect.intersected(b);
    if (previous.size() == size && previous.format() == QImage::Format_ARGB32_Premultiplied && !dirty.isEmpty()) {
        image = previous;
    } else {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        image.fill(Qt::transparent);
        dirty = b;
    }
    QPainter p(&image);
    QTransform t;
    if (layer.isGeometryFlipped()) {
        t.scale(s, s);
        t.translate(-b.x(), -b.y());
    } else {
        t.scale(s, -s);
        t.translate(-b.x(), -(b.y() + b.height()));
    }
    p.setTransform(t);
    p.setClipRect(dirty);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(dirty, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    layer.drawInContext(p);
    p.end();
    return image;
}

void LayerRenderer::renderTree(QPainter &painter, Layer &layer, const QTransform &layerToDevice, bool presentation,
                               double mediaTime, PaintStatistics *statistics)
{
    Pass pass;
    pass.presentation = presentation;
    pass.mediaTime = mediaTime;
    pass.statistics = statistics;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    drawNode(painter, layer, layerToDevice, pass);
    painter.restore();
}

void LayerRenderer::joinAreasWithinRows(std::vector<QRect> &rects)
{
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) {
        if (a.top() != b.top())
            return a.top() < b.top();
        if (a.bottom() != b.bottom())
            return a.bottom() < b.bottom();
        return a.left() < b.left();
    });
    std::size_t runs = 0;
    for (const QRect &rect : rects) {
        if (rect.isEmpty())
            continue;
        QRect &run = rects[runs > 0 ? runs - 1 : 0];
        if (runs > 0 && rect.top() == run.top() && rect.bottom() == run.bottom() && rect.left() <= run.right() + 1) {
            run.setRight(std::max(run.right(), rect.right()));
            continue;
        }
        rects[runs++] = rect;
    }
    rects.resize(runs);
}

void LayerRenderer::measureHostedTree(Layer &root, const QTransform &rootPlacement, double mediaTime, QRegion &dirty,
                                      std::vector<Layer *> *animated)
{
    const Layer &v = root.renderValuesForRenderer(mediaTime, true);
    ChangedAreas changed;
    measureNode(root, geometryTransform3D(v).planeProjection() * rootPlacement, mediaTime, &changed, animated);
    addChangedAreas(changed.rects, dirty);
}

void LayerRenderer::paintHostedTree(QPainter &painter, Layer &root, const QTransform &rootPlacement,
                                    const QRegion &clip, double mediaTime, PaintStatistics *statistics)
{
    Pass pass;
    pass.presentation = true;
    pass.mediaTime = mediaTime;
    pass.useCaches = true;
    pass.clipBounds = clip.boundingRect();
    pass.clipRects = clip.begin();
    pass.clipRectCount = int(clip.rectCount());
    pass.statistics = statistics;
    painter.save();
    painter.setClipRegion(clip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const Layer &v = root.renderValuesForRenderer(mediaTime, true);
    drawNode(painter, root, geometryTransform3D(v).planeProjection() * rootPlacement, pass);
    painter.restore();
}

void LayerRenderer::addAreaNotMovingWith(Layer &root, const QPointF &by, const std::vector<const Layer *> &skip,
                                         double mediaTime, QRegion &area)
{
    addNotMoving(root, by, skip, mediaTime, area);
}

} // namespace plat
