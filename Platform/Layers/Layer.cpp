#include "Platform/Layers/Layer.h"

#include "Platform/Foundation/DispatchQueue.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Layers/AnimationDelegate.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerHostLink.h"
#include "Platform/Layers/LayerMediaClock.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/LayoutManager.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

// The layer's tree, appearance, contents, display, layout and rendering.
// Geometry and hit testing live in LayerGeometry.cpp, the action chain and
// animations in LayerActions.cpp, key-value access in LayerKeyValue.cpp.

namespace plat {

namespace {

const QString kLayerDefaultGravity = QStringLiteral("resize");
const QString kLayerDefaultFilter = QStringLiteral("linear");

// Largest image renderToImage makes (pixels per side).
constexpr int kLayerMaxImageSide = 32768;

} // namespace

// --- Construction ---------------------------------------------------------------

Layer::Layer()
    : m_contentsGravity(kLayerDefaultGravity)
    , m_magnificationFilter(kLayerDefaultFilter)
    , m_minificationFilter(kLayerDefaultFilter)
{}

Layer::Layer(const Layer &o)
    : std::enable_shared_from_this<Layer>()
    , m_name(o.m_name)
    , m_bounds(o.m_bounds)
    , m_position(o.m_position)
    , m_anchorPoint(o.m_anchorPoint)
    , m_anchorPointZ(o.m_anchorPointZ)
    , m_zPosition(o.m_zPosition)
    , m_transform(o.m_transform)
    , m_sublayerTransform(o.m_sublayerTransform)
    , m_geometryFlipped(o.m_geometryFlipped)
    , m_hidden(o.m_hidden)
    , m_opacity(o.m_opacity)
    , m_masksToBounds(o.m_masksToBounds)
    , m_backgroundColor(o.m_backgroundColor)
    , m_borderColor(o.m_borderColor)
    , m_borderWidth(o.m_borderWidth)
    , m_cornerRadius(o.m_cornerRadius)
    , m_shadowColor(o.m_shadowColor)
    , m_shadowOpacity(o.m_shadowOpacity)
    , m_shadowOffset(o.m_shadowOffset)
    , m_shadowRadius(o.m_shadowRadius)
    , m_contents(o.m_contents)
    , m_contentsGravity(o.m_contentsGravity)
    , m_contentsScale(o.m_contentsScale)
    , m_magnificationFilter(o.m_magnificationFilter)
    , m_minificationFilter(o.m_minificationFilter)
    , m_needsDisplayOnBoundsChange(o.m_needsDisplayOnBoundsChange)
    , m_constraints(o.m_constraints)
    , m_delegate(o.m_delegate)
    , m_actions(o.m_actions)
    , m_mask(o.m_mask)
{}

Layer::~Layer()
{
    std::vector<AnimationEntry> entries = std::move(m_animations);
    m_animations.clear();
    // The layer is going; its animations end unfinished.
    for (AnimationEntry &entry : entries)
        if (!entry.settled && entry.animation->delegate())
            entry.animation->delegate()->animationDidStop(*entry.animation, false);
    for (const LayerPtr &sublayer : m_sublayers) {
        sublayer->takeSuperlayerShift();
        sublayer->m_superlayer.reset();
        sublayer->m_treeParent = nullptr;
    }
    if (m_mask) {
        m_mask->m_maskOwner.reset();
        m_mask->m_treeParent = nullptr;
    }
}

LayerPtr Layer::layer() { return std::make_shared<Layer>(); }

LayerPtr Layer::makeCopy() const { return LayerPtr(new Layer(*this)); }

namespace {

std::mutex g_mediaTimeSourceMutex; // leaf
std::shared_ptr<const std::function<double()>> g_mediaTimeSource; // guarded by g_mediaTimeSourceMutex
std::atomic<bool> g_hasMediaTimeSource {false};

} // namespace

double Layer::currentMediaTime()
{
    if (g_hasMediaTimeSource.load(std::memory_order_acquire)) {
        std::shared_ptr<const std::function<double()>> source;
        {
            std::lock_guard lock(g_mediaTimeSourceMutex);
            source = g_mediaTimeSource;
        }
        if (source)
            return (*source)();
    }
    return HostClock::toSeconds(HostClock::now());
}

void setLayerMediaTimeSource(std::function<double()> source)
{
    std::lock_guard lock(g_mediaTimeSourceMutex);
    g_mediaTimeSource = source ? std::make_shared<const std::function<double()>>(std::move(source)) : nullptr;
    g_hasMediaTimeSource.store(g_mediaTimeSource != nullptr, std::memory_order_release);
}

// --- Tree -------------------------------------------------------------------------

void Layer::setName(const QString &name)
{
    requireLayerMainThread("Layer::setName");
    m_name = name;
    // Sibling constraints refer to names.
    if (LayerPtr super = superlayer())
        super->setNeedsLayout();
}

std::vector<LayerPtr> Layer::sublayers() const
{
    std::lock_guard<std::mutex> lock(m_sublayersMutex);
    return m_sublayers;
}

const std::vector<LayerPtr> &Layer::sublayersForReading(std::vector<LayerPtr> &copy) const
{
    if (DispatchQueue::isMainThread()) [[likely]]
        return m_sublayers;
    std::lock_guard<std::mutex> lock(m_sublayersMutex);
    copy = m_sublayers;
    return copy;
}

bool Layer::hasSublayers() const
{
    if (DispatchQueue::isMainThread()) [[likely]]
        return !m_sublayers.empty();
    std::lock_guard<std::mutex> lock(m_sublayersMutex);
    return !m_sublayers.empty();
}

LayerPtr Layer::sublayerNamed(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_sublayersMutex);
    for (const LayerPtr &sublayer : m_sublayers)
        if (sublayer->m_name == name)
            return sublayer;
    return nullptr;
}

Layer *Layer::treeParent() const { return m_treeParent; }

LayerPtr Layer::rootLayer()
{
    Layer *top = this;
    while (Layer *parent = top->treeParent())
        top = parent;
    return top->shared_from_this();
}

bool Layer::isDescendantOf(const Layer &ancestor) const
{
    for (const Layer *l = treeParent(); l; l = l->treeParent())
        if (l == &ancestor)
            return true;
    return false;
}

LayerHostLink *Layer::host() const
{
    const Layer *top = this;
    while (const Layer *parent = top->treeParent())
        top = parent;
    return top->m_host;
}

void Layer::detachFromSuperlayer(bool notify)
{
    LayerPtr super = m_superlayer.lock();
    if (!super)
        return;
    if (notify)
        invalidateRendering(true);
    {
        std::lock_guard<std::mutex> lock(super->m_sublayersMutex);
        auto &list = super->m_sublayers;
        list.erase(std::remove_if(list.begin(), list.end(), [this](const LayerPtr &l) { return l.get() == this; }),
                   list.end());
        ++super->m_sublayersChanges;
    }
    settleRendererShift();
    m_superlayer.reset();
    m_treeParent = nullptr;
    m_rendererCache.measured = false;
    super->setNeedsLayout();
}

void Layer::attachSublayer(const LayerPtr &layer)
{
    layer->m_superlayer = weak_from_this();
    layer->m_treeParent = this;
    // It joins with none of this layer's slides to take.
    settleRendererShift();
    layer->m_rendererCache.shiftTaken = m_rendererCache.shiftGiven;
    layer->invalidateRendering(true);
    if (layer->m_needsLayout || layer->m_needsDisplay || layer->m_descendantNeedsUpdate)
        layer->markAncestorsNeedUpdate();
    setNeedsLayout();
}

void Layer::addSublayer(const LayerPtr &layer) { insertSublayer(layer, std::numeric_limits<qsizetype>::max()); }

void Layer::insertSublayer(const LayerPtr &layer, qsizetype index)
{
    requireLayerMainThread("Layer::insertSublayer");
    if (!layer || layer.get() == this || isDescendantOf(*layer))
        return; // a layer cannot contain itself
    LayerPtr keep = layer;
    layer->detachFromSuperlayer(true);
    if (LayerPtr owner = layer->m_maskOwner.lock())
        owner->setMask(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_sublayersMutex);
        index = std::clamp<qsizetype>(index, 0, qsizetype(m_sublayers.size()));
        m_sublayers.insert(m_sublayers.begin() + index, layer);
        ++m_sublayersChanges;
    }
    attachSublayer(layer);
}

void Layer::insertSublayerBelow(const LayerPtr &layer, const Layer *sibling)
{
    requireLayerMainThread("Layer::insertSublayerBelow");
    qsizetype index = 0;
    {
        std::lock_guard<std::mutex> lock(m_sublayersMutex);
        auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                               [sibling](const LayerPtr &l) { return l.get() == sibling; });
        index = it == m_sublayers.end() ? 0 : it - m_sublayers.begin();
    }
    if (layer && layer->superlayer().get() == this) {
        // Moving within this layer: account for its own slot.
        const auto list = sublayers();
        const auto own = std::find(list.begin(), list.end(), layer) - list.begin();
        if (own < index)
            --index;
    }
    insertSublayer(layer, index);
}

void Layer::insertSublayerAbove(const LayerPtr &layer, const Layer *sibling)
{
    requireLayerMainThread("Layer::insertSublayerAbove");
    qsizetype index = 0;
    {
        std::lock_guard<std::mutex> lock(m_sublayersMutex);
        auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(),
                               [sibling](const LayerPtr &l) { return l.get() == sibling; });
        index = it == m_sublayers.end() ? qsizetype(m_sublayers.size()) : (it - m_sublayers.begin()) + 1;
    }
    if (layer && layer->superlayer().get() == this) {
        const auto list = sublayers();
        const auto own = std::find(list.begin(), list.end(), layer) - list.begin();
        if (own < index)
            --index;
    }
    insertSublayer(layer, index);
}

bool Layer::replaceSublayer(const Layer *oldLayer, const LayerPtr &newLayer)
{
    requireLayerMainThread("Layer::replaceSublayer");
    qsizetype index = -1;
    {
        std::lock_guard<std::mutex> lock(m_sublayersMutex);
        for (size_t i = 0; i < m_sublayers.size(); ++i)
            if (m_sublayers[i].get() == oldLayer)
                index = qsizetype(i);
    }
    if (index < 0)
        return false;
    LayerPtr old = m_sublayers[size_t(index)];
    old->removeFromSuperlayer();
    if (newLayer)
        insertSublayer(newLayer, index);
    return true;
}

void Layer::setSublayers(const std::vector<LayerPtr> &sublayers)
{
    requireLayerMainThread("Layer::setSublayers");
    for (const LayerPtr &old : this->sublayers())
        old->removeFromSuperlayer();
    for (const LayerPtr &layer : sublayers)
        addSublayer(layer);
}

void Layer::removeFromSuperlayer()
{
    requireLayerMainThread("Layer::removeFromSuperlayer");
    LayerPtr keep = shared_from_this();
    detachFromSuperlayer(true);
}

void Layer::invalidateRendering(bool geometry, bool placementOnly, bool staysHidden)
{
    if (m_isPresentationCopy)
        return;
    m_presentationCacheTime = -1;
    ++m_rendererCache.generation;
    if (!placementOnly)
        ++m_rendererCache.drawingGeneration;
    // Measuring visits this subtree (and the way to it) again.
    m_rendererCache.subtreeChanged = true;
    for (Layer *l = treeParent(); l && !l->m_rendererCache.subtreeChanged; l = l->treeParent())
        l->m_rendererCache.subtreeChanged = true;
    // Hit testing measures this subtree (and the way to it) again.
    m_hitBoundsValid = false;
    for (Layer *l = treeParent(); l && l->m_hitBoundsValid; l = l->treeParent())
        l->m_hitBoundsValid = false;
    // Nothing shown changes (a layout places thousands of hidden, empty
    // containers of timeline segments on a zoom).
    if (staysHidden)
        return;
    // Inside a mask: what changes is which part of the masked layer shows.
    // One walk up finds that or the root, whose host is told.
    const Layer *top = this;
    for (const Layer *l = this; l; l = l->m_treeParent) {
        if (Layer *owner = l->m_treeParent; owner && owner->m_mask.get() == l) {
            owner->invalidateRendering(false);
            return;
        }
        top = l;
    }
    if (LayerHostLink *link = top->m_host)
        link->layerInvalidated(*this, geometry);
}

void Layer::slideMeasured(double dx, double dy)
{
    RendererCache &cache = m_rendererCache;
    cache.deviceRect.translate(dx, dy);
    cache.subtreeDeviceRect.translate(dx, dy);
    cache.deviceTransform *= QTransform::fromTranslate(dx, dy);
    cache.shiftGiven += QPointF(dx, dy);
}

void Layer::takeSuperlayerShift()
{
    if (!m_treeParent)
        return;
    const QPointF given = m_treeParent->m_rendererCache.shiftGiven;
    QPointF &taken = m_rendererCache.shiftTaken;
    // Compared exactly: QPointF's == would pass over a small slide.
    if (given.x() == taken.x() && given.y() == taken.y())
        return;
    const QPointF by = given - taken;
    taken = given;
    slideMeasured(by.x(), by.y());
}

void Layer::settleRendererShift()
{
    if (!m_treeParent)
        return;
    m_treeParent->settleRendererShift();
    takeSuperlayerShift();
}

// --- Appearance ---------------------------------------------------------------------

void Layer::setHidden(bool hidden) { changeProperty(QStringLiteral("hidden"), m_hidden, hidden, true); }
void Layer::setOpacity(float opacity)
{
    changeProperty(QStringLiteral("opacity"), m_opacity, std::clamp(opacity, 0.0f, 1.0f), false);
}
void Layer::setMasksToBounds(bool masks)
{
    changeProperty(QStringLiteral("masksToBounds"), m_masksToBounds, masks, true);
}
void Layer::setBackgroundColor(const QColor &c)
{
    changeProperty(QStringLiteral("backgroundColor"), m_backgroundColor, c, false);
}
void Layer::setBorderColor(const QColor &c) { changeProperty(QStringLiteral("borderColor"), m_borderColor, c, false); }
void Layer::setBorderWidth(double w)
{
    changeProperty(QStringLiteral("borderWidth"), m_borderWidth, std::max(0.0, w), false);
}
void Layer::setCornerRadius(double r)
{
    changeProperty(QStringLiteral("cornerRadius"), m_cornerRadius, std::max(0.0, r), false);
}
void Layer::setShadowColor(const QColor &c) { changeProperty(QStringLiteral("shadowColor"), m_shadowColor, c, false); }
void Layer::setShadowOpacity(float o)
{
    changeProperty(QStringLiteral("shadowOpacity"), m_shadowOpacity, std::clamp(o, 0.0f, 1.0f), true);
}
void Layer::setShadowOffset(const QSizeF &o)
{
    changeProperty(QStringLiteral("shadowOffset"), m_shadowOffset, o, true);
}
void Layer::setShadowRadius(double r)
{
    changeProperty(QStringLiteral("shadowRadius"), m_shadowRadius, std::max(0.0, r), true);
}

void Layer::setMask(const LayerPtr &mask)
{
    if (m_isPresentationCopy) {
        m_mask = mask;
        return;
    }
    requireLayerMainThread("Layer::setMask");
    if (mask == m_mask || mask.get() == this)
        return;
    invalidateRendering(true);
    if (m_mask) {
        m_mask->m_maskOwner.reset();
        m_mask->m_treeParent = nullptr;
    }
    if (mask) {
        mask->detachFromSuperlayer(false);
        if (LayerPtr previousOwner = mask->m_maskOwner.lock())
            previousOwner->setMask(nullptr);
        mask->m_maskOwner = weak_from_this();
        mask->m_treeParent = this;
        settleRendererShift();
        mask->m_rendererCache.shiftTaken = m_rendererCache.shiftGiven;
    }
    m_mask = mask;
    if (m_mask && (m_mask->m_needsLayout || m_mask->m_needsDisplay || m_mask->m_descendantNeedsUpdate))
        m_mask->markAncestorsNeedUpdate();
    invalidateRendering(true);
}

// --- Contents ---------------------------------------------------------------------------

void Layer::setContents(const QImage &image)
{
    if (m_isPresentationCopy) {
        m_contents = image;
        return;
    }
    requireLayerMainThread("Layer::setContents");
    if (image.cacheKey() == m_contents.cacheKey() && image.isNull() == m_contents.isNull())
        return;
    invalidateRendering(false);
    m_contents = image;
    invalidateRendering(false);
}

void Layer::setContentsGravity(const QString &g)
{
    changeProperty(QStringLiteral("contentsGravity"), m_contentsGravity, g, false);
}
void Layer::setContentsScale(double s)
{
    if (!(s > 0) || !std::isfinite(s))
        return;
    const bool changed = s != m_contentsScale;
    changeProperty(QStringLiteral("contentsScale"), m_contentsScale, s, false);
    if (changed && !m_isPresentationCopy && drawsContent())
        setNeedsDisplay();
}
void Layer::setMagnificationFilter(const QString &f)
{
    changeProperty(QStringLiteral("magnificationFilter"), m_magnificationFilter, f, false);
}
void Layer::setMinificationFilter(const QString &f)
{
    changeProperty(QStringLiteral("minificationFilter"), m_minificationFilter, f, false);
}

// --- Display ------------------------------------------------------------------------------

void Layer::markAncestorsNeedUpdate()
{
    for (Layer *l = treeParent(); l; l = l->treeParent()) {
        if (l->m_descendantNeedsUpdate)
            return;
        l->m_descendantNeedsUpdate = true;
    }
    if (LayerHostLink *link = host())
        link->layerNeedsUpdate();
}

void Layer::setNeedsDisplay() { setNeedsDisplayInRect(m_bounds); }

void Layer::setNeedsDisplayInRect(const QRectF &rect)
{
    if (m_isPresentationCopy)
        return;
    requireLayerMainThread("Layer::setNeedsDisplayInRect");
    const QRectF area = rect.intersected(m_bounds);
    m_displayDirtyRect = m_needsDisplay ? m_displayDirtyRect.united(area) : area;
    if (m_needsDisplay)
        return;
    m_needsDisplay = true;
    markAncestorsNeedUpdate();
    if (LayerHostLink *link = host())
        link->layerNeedsUpdate();
}

void Layer::displayIfNeeded()
{
    requireLayerMainThread("Layer::displayIfNeeded");
    if (!m_needsDisplay)
        return;
    display();
    m_needsDisplay = false;
    m_displayDirtyRect = QRectF();
}

bool Layer::drawsContent() const
{
    std::shared_ptr<LayerDelegate> d = delegate();
    return d && d->drawsLayer(*this);
}

void Layer::display()
{
    std::shared_ptr<LayerDelegate> d = delegate();
    if (d && d->displayLayer(*this))
        return;
    if (!drawsContent())
        return;
    QImage image = LayerRenderer::drawBackingImage(*this, m_contents, m_displayDirtyRect);
    // Replace the contents without asking for another display.
    invalidateRendering(false);
    m_contents = image;
    invalidateRendering(false);
}

void Layer::drawInContext(QPainter &painter)
{
    if (std::shared_ptr<LayerDelegate> d = delegate())
        d->drawLayer(*this, painter);
}

void Layer::displaySubtreeIfNeeded()
{
    displayIfNeeded();
    if (m_mask)
        m_mask->displaySubtreeIfNeeded();
    passMarkedSublayers(&Layer::displaySubtreeIfNeeded, true);
}

void Layer::passMarkedSublayers(void (Layer::*pass)(), bool display)
{
    const auto marked = [display](const Layer &sublayer) {
        return (display ? sublayer.m_needsDisplay : sublayer.m_needsLayout) || sublayer.m_descendantNeedsUpdate;
    };
    if (DispatchQueue::isMainThread()) [[likely]] {
        for (std::size_t i = 0; i < m_sublayers.size(); ++i) {
            if (!marked(*m_sublayers[i]))
                continue;
            const LayerPtr sublayer = m_sublayers[i];
            const quint64 changes = m_sublayersChanges;
            ((*sublayer).*pass)();
            if (m_sublayersChanges == changes)
                continue;
            for (const LayerPtr &rest : sublayers())
                if (marked(*rest))
                    ((*rest).*pass)();
            return;
        }
        return;
    }
    for (const LayerPtr &sublayer : sublayers())
        if (marked(*sublayer))
            ((*sublayer).*pass)();
}

void Layer::layoutAndDisplayIfNeeded()
{
    requireLayerMainThread("Layer::layoutAndDisplayIfNeeded");
    layoutIfNeeded();
    displaySubtreeIfNeeded();
    // Both passes visited every marked layer below.
    std::vector<Layer *> stack {this};
    while (!stack.empty()) {
        Layer *l = stack.back();
        stack.pop_back();
        if (!l->m_descendantNeedsUpdate)
            continue;
        l->m_descendantNeedsUpdate = false;
        if (l->m_mask)
            stack.push_back(l->m_mask.get());
        // Nothing changes the lists meanwhile (the main thread's own walk).
        for (const LayerPtr &sublayer : l->m_sublayers)
            stack.push_back(sublayer.get());
    }
}

// --- Layout --------------------------------------------------------------------------------

void Layer::setLayoutManager(std::shared_ptr<LayoutManager> manager)
{
    requireLayerMainThread("Layer::setLayoutManager");
    m_layoutManager = std::move(manager);
    setNeedsLayout();
}

void Layer::setConstraints(const std::vector<LayoutConstraint> &constraints)
{
    requireLayerMainThread("Layer::setConstraints");
    m_constraints = constraints;
    if (LayerPtr super = superlayer())
        super->setNeedsLayout();
}

void Layer::addConstraint(const LayoutConstraint &constraint)
{
    requireLayerMainThread("Layer::addConstraint");
    m_constraints.push_back(constraint);
    if (LayerPtr super = superlayer())
        super->setNeedsLayout();
}

void Layer::setNeedsLayout()
{
    if (m_isPresentationCopy)
        return;
    requireLayerMainThread("Layer::setNeedsLayout");
    if (m_inLayout)
        return;
    if (m_layoutManager)
        m_layoutManager->invalidateLayoutOfLayer(*this);
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    markAncestorsNeedUpdate();
    if (LayerHostLink *link = host())
        link->layerNeedsUpdate();
}

void Layer::layoutSublayers()
{
    if (std::shared_ptr<LayerDelegate> d = delegate())
        if (d->layoutSublayersOfLayer(*this))
            return;
    if (m_layoutManager)
        m_layoutManager->layoutSublayersOfLayer(*this);
}

void Layer::layoutIfNeeded()
{
    requireLayerMainThread("Layer::layoutIfNeeded");
    LayerPtr keep = shared_from_this();
    if (m_needsLayout) {
        m_needsLayout = false;
        m_inLayout = true;
        layoutSublayers();
        m_inLayout = false;
    }
    if (m_mask && (m_mask->m_needsLayout || m_mask->m_descendantNeedsUpdate))
        m_mask->layoutIfNeeded();
    passMarkedSublayers(&Layer::layoutIfNeeded, false);
}

QSizeF Layer::preferredFrameSize()
{
    if (m_layoutManager)
        return m_layoutManager->preferredSizeOfLayer(*this);
    return m_bounds.size();
}

void Layer::setAssociatedObject(const QString &key, std::shared_ptr<void> object)
{
    requireLayerMainThread("Layer::setAssociatedObject");
    if (object)
        m_associated.insert(key, std::move(object));
    else
        m_associated.remove(key);
}

void Layer::setDelegate(std::weak_ptr<LayerDelegate> delegate)
{
    requireLayerMainThread("Layer::setDelegate");
    m_delegate = std::move(delegate);
}

void Layer::setActions(const QHash<QString, AnimationPtr> &actions)
{
    requireLayerMainThread("Layer::setActions");
    m_actions = actions;
}

void Layer::setNeedsDisplayOnBoundsChange(bool redisplay)
{
    requireLayerMainThread("Layer::setNeedsDisplayOnBoundsChange");
    m_needsDisplayOnBoundsChange = redisplay;
}

// --- Rendering ------------------------------------------------------------------------------------

void Layer::renderInContext(QPainter &painter)
{
    requireLayerMainThread("Layer::renderInContext");
    LayerPtr keep = shared_from_this();
    layoutAndDisplayIfNeeded();
    LayerRenderer::renderTree(painter, *this, painter.worldTransform(), false, currentMediaTime());
}

QImage Layer::renderToImage(double scale, bool presentation, ErrorPtr *error)
{
    requireLayerMainThread("Layer::renderToImage");
    LayerPtr keep = shared_from_this();
    const QRectF f = frame();
    const double widthPx = std::floor(f.width() * scale);
    const double heightPx = std::floor(f.height() * scale);
    if (!(widthPx >= 1 && heightPx >= 1)) {
        fail(error, Error::make(kPlatformErrorDomain, 1, QStringLiteral("The layer has no area to render")));
        return {};
    }
    if (widthPx > kLayerMaxImageSide || heightPx > kLayerMaxImageSide) {
        fail(error,
             Error::make(kPlatformErrorDomain, 2, QStringLiteral("The layer is too large to render into an image")));
        return {};
    }
    QImage image(int(widthPx), int(heightPx), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        fail(error, Error::make(kPlatformErrorDomain, 3, QStringLiteral("No memory for an image of the layer")));
        return {};
    }
    image.fill(Qt::transparent);
    layoutAndDisplayIfNeeded();
    QPainter painter(&image);
    // Upright: the top of the bounds at the top of the image.
    QTransform base;
    base.scale(scale, -scale);
    base.translate(-m_bounds.x(), -(m_bounds.y() + m_bounds.height()));
    LayerRenderer::renderTree(painter, *this, base, presentation, currentMediaTime());
    painter.end();
    return image;
}

void Layer::renderContent(QPainter &painter) const { LayerRenderer::drawContentsImage(painter, *this); }

bool Layer::rendersContent() const { return !m_contents.isNull(); }

QRectF Layer::contentDrawingRect() const { return m_bounds; }

QString Layer::description() const
{
    const QRectF f = frame();
    return QStringLiteral("<Layer %1 frame (%2, %3, %4, %5)>")
        .arg(m_name.isEmpty() ? QStringLiteral("(unnamed)") : m_name)
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height());
}

} // namespace plat
