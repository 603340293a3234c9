#include "Platform/Layers/Layer.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Layers/AnimationDelegate.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/LayerAnimationClock.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerHostLink.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/LayoutManager.h"
#include "Platform/Layers/Transaction.h"
#include "Platform/Layers/TransformComponents.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

const QString kGravityResize = QStringLiteral("resize");
const QString kFilterLinear = QStringLiteral("linear");

// Largest image renderToImage makes (pixels per side).
constexpr int kMaxImageSide = 32768;

bool readDouble(const QVariant &v, double *out)
{
    if (!v.isValid() || !v.canConvert<double>() || v.metaType().id() == QMetaType::QString)
        return false;
    bool ok = false;
    *out = v.toDouble(&ok);
    return ok;
}

bool readBool(const QVariant &v, bool *out)
{
    if (v.metaType().id() != QMetaType::Bool && !v.canConvert<int>())
        return false;
    *out = v.toBool();
    return true;
}

bool readPoint(const QVariant &v, QPointF *out)
{
    if (v.metaType().id() != QMetaType::QPointF && v.metaType().id() != QMetaType::QPoint)
        return false;
    *out = v.toPointF();
    return true;
}

bool readSize(const QVariant &v, QSizeF *out)
{
    if (v.metaType().id() != QMetaType::QSizeF && v.metaType().id() != QMetaType::QSize)
        return false;
    *out = v.toSizeF();
    return true;
}

bool readRect(const QVariant &v, QRectF *out)
{
    if (v.metaType().id() != QMetaType::QRectF && v.metaType().id() != QMetaType::QRect)
        return false;
    *out = v.toRectF();
    return true;
}

bool readColor(const QVariant &v, QColor *out)
{
    if (v.metaType().id() != QMetaType::QColor)
        return false;
    *out = v.value<QColor>();
    return true;
}

bool readTransform(const QVariant &v, Transform3D *out)
{
    if (v.metaType() != QMetaType::fromType<Transform3D>())
        return false;
    *out = v.value<Transform3D>();
    return true;
}

bool readString(const QVariant &v, QString *out)
{
    if (v.metaType().id() != QMetaType::QString)
        return false;
    *out = v.toString();
    return true;
}

// One step into a geometric value: "x", "y", "width", "height", "origin",
// "size".
QVariant subValue(const QVariant &value, const QString &part)
{
    switch (value.metaType().id()) {
    case QMetaType::QPointF:
        if (part == QLatin1String("x"))
            return value.toPointF().x();
        if (part == QLatin1String("y"))
            return value.toPointF().y();
        break;
    case QMetaType::QSizeF:
        if (part == QLatin1String("width"))
            return value.toSizeF().width();
        if (part == QLatin1String("height"))
            return value.toSizeF().height();
        break;
    case QMetaType::QRectF:
        if (part == QLatin1String("origin"))
            return value.toRectF().topLeft();
        if (part == QLatin1String("size"))
            return value.toRectF().size();
        break;
    default:
        break;
    }
    return {};
}

QVariant withSubValue(const QVariant &value, const QString &part, const QVariant &partValue)
{
    double d = 0;
    switch (value.metaType().id()) {
    case QMetaType::QPointF: {
        QPointF p = value.toPointF();
        if (!readDouble(partValue, &d))
            return {};
        if (part == QLatin1String("x"))
            p.setX(d);
        else if (part == QLatin1String("y"))
            p.setY(d);
        else
            return {};
        return p;
    }
    case QMetaType::QSizeF: {
        QSizeF s = value.toSizeF();
        if (!readDouble(partValue, &d))
            return {};
        if (part == QLatin1String("width"))
            s.setWidth(d);
        else if (part == QLatin1String("height"))
            s.setHeight(d);
        else
            return {};
        return s;
    }
    case QMetaType::QRectF: {
        QRectF r = value.toRectF();
        if (part == QLatin1String("origin")) {
            QPointF p;
            if (!readPoint(partValue, &p))
                return {};
            r.moveTopLeft(p);
        } else if (part == QLatin1String("size")) {
            QSizeF s;
            if (!readSize(partValue, &s))
                return {};
            r.setSize(s);
        } else {
            return {};
        }
        return r;
    }
    default:
        break;
    }
    return {};
}

QVariant valueAtPath(QVariant value, const QStringList &parts, qsizetype from)
{
    for (qsizetype i = from; i < parts.size() && value.isValid(); ++i)
        value = subValue(value, parts[i]);
    return value;
}

QVariant replaceAtPath(const QVariant &value, const QStringList &parts, qsizetype from, const QVariant &newValue)
{
    if (from >= parts.size())
        return newValue;
    const QVariant inner = subValue(value, parts[from]);
    if (!inner.isValid())
        return {};
    const QVariant replaced = replaceAtPath(inner, parts, from + 1, newValue);
    if (!replaced.isValid())
        return {};
    return withSubValue(value, parts[from], replaced);
}

bool isTransformKey(const QString &key)
{
    return key == QLatin1String("transform") || key == QLatin1String("sublayerTransform");
}

} // namespace

// --- Construction ---------------------------------------------------------------

Layer::Layer() : m_contentsGravity(kGravityResize), m_magnificationFilter(kFilterLinear), m_minificationFilter(kFilterLinear)
{
}

Layer::Layer(const Layer &o)
    : std::enable_shared_from_this<Layer>(),
      m_name(o.m_name), m_bounds(o.m_bounds), m_position(o.m_position), m_anchorPoint(o.m_anchorPoint),
      m_anchorPointZ(o.m_anchorPointZ), m_zPosition(o.m_zPosition), m_transform(o.m_transform),
      m_sublayerTransform(o.m_sublayerTransform), m_geometryFlipped(o.m_geometryFlipped), m_hidden(o.m_hidden),
      m_opacity(o.m_opacity), m_masksToBounds(o.m_masksToBounds), m_backgroundColor(o.m_backgroundColor),
      m_borderColor(o.m_borderColor), m_borderWidth(o.m_borderWidth), m_cornerRadius(o.m_cornerRadius),
      m_shadowColor(o.m_shadowColor), m_shadowOpacity(o.m_shadowOpacity), m_shadowOffset(o.m_shadowOffset),
      m_shadowRadius(o.m_shadowRadius), m_contents(o.m_contents), m_contentsGravity(o.m_contentsGravity),
      m_contentsScale(o.m_contentsScale), m_magnificationFilter(o.m_magnificationFilter),
      m_minificationFilter(o.m_minificationFilter), m_needsDisplayOnBoundsChange(o.m_needsDisplayOnBoundsChange),
      m_constraints(o.m_constraints), m_delegate(o.m_delegate), m_actions(o.m_actions), m_mask(o.m_mask)
{
}

Layer::~Layer()
{
    std::vector<AnimationEntry> entries = std::move(m_animations);
    m_animations.clear();
    // The layer is going; its animations end unfinished.
    for (AnimationEntry &entry : entries)
        if (!entry.settled && entry.animation->delegate())
            entry.animation->delegate()->animationDidStop(*entry.animation, false);
    for (const LayerPtr &sublayer : m_sublayers)
        sublayer->m_superlayer.reset();
    if (m_mask)
        m_mask->m_maskOwner.reset();
}

LayerPtr Layer::layer()
{
    return std::make_shared<Layer>();
}

LayerPtr Layer::makeCopy() const
{
    return LayerPtr(new Layer(*this));
}

double Layer::currentMediaTime()
{
    return HostClock::toSeconds(HostClock::now());
}

// --- Tree -------------------------------------------------------------------------

void Layer::setName(const QString &name)
{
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

LayerPtr Layer::sublayerNamed(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_sublayersMutex);
    for (const LayerPtr &sublayer : m_sublayers)
        if (sublayer->m_name == name)
            return sublayer;
    return nullptr;
}

Layer *Layer::treeParent() const
{
    if (LayerPtr super = m_superlayer.lock())
        return super.get();
    if (LayerPtr owner = m_maskOwner.lock())
        return owner.get();
    return nullptr;
}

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
    }
    m_superlayer.reset();
    m_rendererCache.measured = false;
    super->setNeedsLayout();
}

void Layer::attachSublayer(const LayerPtr &layer)
{
    layer->m_superlayer = weak_from_this();
    layer->invalidateRendering(true);
    if (layer->m_needsLayout || layer->m_needsDisplay || layer->m_descendantNeedsUpdate)
        layer->markAncestorsNeedUpdate();
    setNeedsLayout();
}

void Layer::addSublayer(const LayerPtr &layer)
{
    insertSublayer(layer, std::numeric_limits<qsizetype>::max());
}

void Layer::insertSublayer(const LayerPtr &layer, qsizetype index)
{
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
    }
    attachSublayer(layer);
}

void Layer::insertSublayerBelow(const LayerPtr &layer, const Layer *sibling)
{
    qsizetype index = 0;
    {
        std::lock_guard<std::mutex> lock(m_sublayersMutex);
        auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [sibling](const LayerPtr &l) { return l.get() == sibling; });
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
    qsizetype index = 0;
    {
        std::lock_guard<std::mutex> lock(m_sublayersMutex);
        auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [sibling](const LayerPtr &l) { return l.get() == sibling; });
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
    for (const LayerPtr &old : this->sublayers())
        old->removeFromSuperlayer();
    for (const LayerPtr &layer : sublayers)
        addSublayer(layer);
}

void Layer::removeFromSuperlayer()
{
    LayerPtr keep = shared_from_this();
    detachFromSuperlayer(true);
}

// --- Property changes ------------------------------------------------------------------

void Layer::willChange(const QString &key, bool geometry, QVariant *oldPresentationValue)
{
    Transaction::ensureOpen();
    if (!Transaction::disableActions() && isAnimatableKey(key)) {
        if (m_animations.empty())
            *oldPresentationValue = valueForKey(key);
        else
            *oldPresentationValue = presentationLayer()->valueForKey(key);
    }
    invalidateRendering(geometry);
}

void Layer::didChange(const QString &key, bool geometry, const QVariant &oldPresentationValue)
{
    invalidateRendering(geometry);
    if (oldPresentationValue.isValid())
        runAction(key, oldPresentationValue);
}

void Layer::runAction(const QString &key, const QVariant &oldValue)
{
    AnimationPtr action = actionForKey(key);
    if (!action)
        return;
    AnimationPtr animation = action->copy();
    if (auto *basic = dynamic_cast<BasicAnimation *>(animation.get())) {
        if (basic->keyPath().isEmpty())
            basic->setKeyPath(key);
        if (!basic->fromValue().isValid() && !basic->toValue().isValid() && !basic->byValue().isValid())
            basic->setFromValue(oldValue);
    }
    addAnimation(animation, key);
}

AnimationPtr Layer::actionForKey(const QString &key)
{
    if (std::shared_ptr<LayerDelegate> d = delegate()) {
        std::optional<AnimationPtr> answer = d->actionForLayer(*this, key);
        if (answer)
            return *answer;
    }
    auto it = m_actions.constFind(key);
    if (it != m_actions.constEnd())
        return it.value();
    return defaultActionForKey(key);
}

AnimationPtr Layer::defaultActionForKey(const QString &key)
{
    auto animation = BasicAnimation::animationWithKeyPath(key);
    animation->setDuration(Transaction::animationDuration());
    animation->setTimingFunction(Transaction::animationTimingFunction());
    return animation;
}

bool Layer::isAnimatableKey(const QString &key) const
{
    static const QStringList keys = {
        QStringLiteral("bounds"), QStringLiteral("position"), QStringLiteral("anchorPoint"),
        QStringLiteral("anchorPointZ"), QStringLiteral("zPosition"), QStringLiteral("transform"),
        QStringLiteral("sublayerTransform"), QStringLiteral("opacity"), QStringLiteral("backgroundColor"),
        QStringLiteral("borderColor"), QStringLiteral("borderWidth"), QStringLiteral("cornerRadius"),
        QStringLiteral("shadowColor"), QStringLiteral("shadowOpacity"), QStringLiteral("shadowOffset"),
        QStringLiteral("shadowRadius")};
    return keys.contains(key);
}

void Layer::invalidateRendering(bool geometry)
{
    if (m_isPresentationCopy)
        return;
    m_presentationCacheTime = -1;
    // Inside a mask: what changes is which part of the masked layer shows.
    for (const Layer *l = this; l; l = l->treeParent())
        if (LayerPtr owner = l->m_maskOwner.lock()) {
            owner->invalidateRendering(false);
            return;
        }
    if (LayerHostLink *link = host())
        link->layerInvalidated(*this, geometry);
}

// --- Geometry -------------------------------------------------------------------------

void Layer::setBounds(const QRectF &bounds)
{
    const QSizeF oldSize = m_bounds.size();
    changeProperty(QStringLiteral("bounds"), m_bounds, bounds, true);
    if (m_isPresentationCopy || oldSize == bounds.size())
        return;
    setNeedsLayout();
    if (m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
    if (LayerPtr super = superlayer())
        if (!super->m_inLayout)
            super->setNeedsLayout();
}

void Layer::setPosition(const QPointF &position)
{
    changeProperty(QStringLiteral("position"), m_position, position, true);
    if (!m_isPresentationCopy)
        if (LayerPtr super = superlayer())
            if (!super->m_inLayout && super->m_layoutManager)
                super->setNeedsLayout();
}

void Layer::setAnchorPoint(const QPointF &anchorPoint)
{
    changeProperty(QStringLiteral("anchorPoint"), m_anchorPoint, anchorPoint, true);
}

void Layer::setAnchorPointZ(double z) { changeProperty(QStringLiteral("anchorPointZ"), m_anchorPointZ, z, true); }
void Layer::setZPosition(double z) { changeProperty(QStringLiteral("zPosition"), m_zPosition, z, true); }
void Layer::setTransform(const Transform3D &t) { changeProperty(QStringLiteral("transform"), m_transform, t, true); }
void Layer::setSublayerTransform(const Transform3D &t)
{
    changeProperty(QStringLiteral("sublayerTransform"), m_sublayerTransform, t, true);
}
void Layer::setGeometryFlipped(bool flipped)
{
    changeProperty(QStringLiteral("geometryFlipped"), m_geometryFlipped, flipped, true);
    if (!m_isPresentationCopy)
        setNeedsDisplay();
}

QRectF Layer::untransformedFrame() const
{
    const QSizeF size = m_bounds.size();
    return QRectF(m_position.x() - m_anchorPoint.x() * size.width(),
                  m_position.y() - m_anchorPoint.y() * size.height(), size.width(), size.height());
}

QRectF Layer::frame() const
{
    if (m_transform.isIdentity())
        return untransformedFrame();
    const QTransform t = (LayerRenderer::geometryTransform3D(*this)).planeProjection();
    return LayerRenderer::deviceBoundingRect(t, m_bounds);
}

void Layer::setFrame(const QRectF &frame)
{
    const QRectF r = frame.normalized();
    setPosition(QPointF(r.x() + m_anchorPoint.x() * r.width(), r.y() + m_anchorPoint.y() * r.height()));
    setBounds(QRectF(m_bounds.topLeft(), r.size()));
}

// --- Appearance ---------------------------------------------------------------------

void Layer::setHidden(bool hidden) { changeProperty(QStringLiteral("hidden"), m_hidden, hidden, true); }
void Layer::setOpacity(float opacity)
{
    changeProperty(QStringLiteral("opacity"), m_opacity, std::clamp(opacity, 0.0f, 1.0f), false);
}
void Layer::setMasksToBounds(bool masks) { changeProperty(QStringLiteral("masksToBounds"), m_masksToBounds, masks, true); }
void Layer::setBackgroundColor(const QColor &c) { changeProperty(QStringLiteral("backgroundColor"), m_backgroundColor, c, false); }
void Layer::setBorderColor(const QColor &c) { changeProperty(QStringLiteral("borderColor"), m_borderColor, c, false); }
void Layer::setBorderWidth(double w) { changeProperty(QStringLiteral("borderWidth"), m_borderWidth, std::max(0.0, w), false); }
void Layer::setCornerRadius(double r) { changeProperty(QStringLiteral("cornerRadius"), m_cornerRadius, std::max(0.0, r), false); }
void Layer::setShadowColor(const QColor &c) { changeProperty(QStringLiteral("shadowColor"), m_shadowColor, c, false); }
void Layer::setShadowOpacity(float o)
{
    changeProperty(QStringLiteral("shadowOpacity"), m_shadowOpacity, std::clamp(o, 0.0f, 1.0f), true);
}
void Layer::setShadowOffset(const QSizeF &o) { changeProperty(QStringLiteral("shadowOffset"), m_shadowOffset, o, true); }
void Layer::setShadowRadius(double r) { changeProperty(QStringLiteral("shadowRadius"), m_shadowRadius, std::max(0.0, r), true); }

void Layer::setMask(const LayerPtr &mask)
{
    if (mask == m_mask || mask.get() == this)
        return;
    if (m_isPresentationCopy) {
        m_mask = mask;
        return;
    }
    invalidateRendering(true);
    if (m_mask)
        m_mask->m_maskOwner.reset();
    if (mask) {
        mask->detachFromSuperlayer(false);
        if (LayerPtr previousOwner = mask->m_maskOwner.lock())
            previousOwner->setMask(nullptr);
        mask->m_maskOwner = weak_from_this();
    }
    m_mask = mask;
    if (m_mask && (m_mask->m_needsLayout || m_mask->m_needsDisplay || m_mask->m_descendantNeedsUpdate))
        m_mask->markAncestorsNeedUpdate();
    invalidateRendering(true);
}

// --- Contents ---------------------------------------------------------------------------

void Layer::setContents(const QImage &image)
{
    if (image.cacheKey() == m_contents.cacheKey() && image.isNull() == m_contents.isNull())
        return;
    if (m_isPresentationCopy) {
        m_contents = image;
        return;
    }
    invalidateRendering(false);
    m_contents = image;
    invalidateRendering(false);
}

void Layer::setContentsGravity(const QString &g) { changeProperty(QStringLiteral("contentsGravity"), m_contentsGravity, g, false); }
void Layer::setContentsScale(double s)
{
    if (!(s > 0) || !std::isfinite(s))
        return;
    const bool changed = s != m_contentsScale;
    changeProperty(QStringLiteral("contentsScale"), m_contentsScale, s, false);
    if (changed && !m_isPresentationCopy && drawsContent())
        setNeedsDisplay();
}
void Layer::setMagnificationFilter(const QString &f) { changeProperty(QStringLiteral("magnificationFilter"), m_magnificationFilter, f, false); }
void Layer::setMinificationFilter(const QString &f) { changeProperty(QStringLiteral("minificationFilter"), m_minificationFilter, f, false); }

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

void Layer::setNeedsDisplay()
{
    setNeedsDisplayInRect(m_bounds);
}

void Layer::setNeedsDisplayInRect(const QRectF &rect)
{
    if (m_isPresentationCopy)
        return;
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
    for (const LayerPtr &sublayer : sublayers())
        if (sublayer->m_needsDisplay || sublayer->m_descendantNeedsUpdate)
            sublayer->displaySubtreeIfNeeded();
}

void Layer::layoutAndDisplayIfNeeded()
{
    layoutIfNeeded();
    displaySubtreeIfNeeded();
    // Both passes visited every marked layer below.
    std::vector<Layer *> stack{this};
    while (!stack.empty()) {
        Layer *l = stack.back();
        stack.pop_back();
        if (!l->m_descendantNeedsUpdate)
            continue;
        l->m_descendantNeedsUpdate = false;
        if (l->m_mask)
            stack.push_back(l->m_mask.get());
        for (const LayerPtr &sublayer : l->sublayers())
            stack.push_back(sublayer.get());
    }
}

// --- Layout --------------------------------------------------------------------------------

void Layer::setLayoutManager(std::shared_ptr<LayoutManager> manager)
{
    m_layoutManager = std::move(manager);
    setNeedsLayout();
}

void Layer::setConstraints(const std::vector<LayoutConstraint> &constraints)
{
    m_constraints = constraints;
    if (LayerPtr super = superlayer())
        super->setNeedsLayout();
}

void Layer::addConstraint(const LayoutConstraint &constraint)
{
    m_constraints.push_back(constraint);
    if (LayerPtr super = superlayer())
        super->setNeedsLayout();
}

void Layer::setNeedsLayout()
{
    if (m_isPresentationCopy || m_inLayout)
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
    LayerPtr keep = shared_from_this();
    if (m_needsLayout) {
        m_needsLayout = false;
        m_inLayout = true;
        layoutSublayers();
        m_inLayout = false;
    }
    if (m_mask && (m_mask->m_needsLayout || m_mask->m_descendantNeedsUpdate))
        m_mask->layoutIfNeeded();
    for (const LayerPtr &sublayer : sublayers())
        if (sublayer->m_needsLayout || sublayer->m_descendantNeedsUpdate)
            sublayer->layoutIfNeeded();
}

QSizeF Layer::preferredFrameSize()
{
    if (m_layoutManager)
        return m_layoutManager->preferredSizeOfLayer(*this);
    return m_bounds.size();
}

void Layer::setAssociatedObject(const QString &key, std::shared_ptr<void> object)
{
    if (object)
        m_associated.insert(key, std::move(object));
    else
        m_associated.remove(key);
}

void Layer::setDelegate(std::weak_ptr<LayerDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

// --- Animations -------------------------------------------------------------------------------

void Layer::addAnimation(const AnimationPtr &animation, const QString &key)
{
    if (!animation || m_isPresentationCopy)
        return;
    if (!key.isEmpty())
        removeAnimationForKey(key);
    AnimationEntry entry;
    entry.key = key;
    entry.animation = animation->copy();
    entry.beginTime = animation->beginTime() > 0 ? animation->beginTime() : currentMediaTime();
    entry.completionToken = Transaction::completionTokenForAnimation();
    m_animations.push_back(std::move(entry));
    invalidateRendering(true);
    LayerAnimationClock::shared().track(shared_from_this());
}

AnimationPtr Layer::animationForKey(const QString &key) const
{
    for (const AnimationEntry &entry : m_animations)
        if (!key.isEmpty() && entry.key == key)
            return entry.animation;
    return nullptr;
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const AnimationEntry &entry : m_animations)
        if (!entry.key.isEmpty())
            keys.append(entry.key);
    return keys;
}

void Layer::announceStopped(std::vector<AnimationEntry> &entries, bool finished)
{
    for (AnimationEntry &entry : entries) {
        entry.completionToken.reset();
        if (entry.settled)
            continue;
        entry.settled = true;
        if (entry.animation->delegate())
            entry.animation->delegate()->animationDidStop(*entry.animation, finished);
    }
}

void Layer::removeAnimationForKey(const QString &key)
{
    if (key.isEmpty())
        return;
    std::vector<AnimationEntry> removed;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (it->key == key) {
            removed.push_back(std::move(*it));
            it = m_animations.erase(it);
        } else {
            ++it;
        }
    }
    if (removed.empty())
        return;
    LayerPtr keep = shared_from_this();
    invalidateRendering(true);
    announceStopped(removed, false);
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    std::vector<AnimationEntry> removed = std::move(m_animations);
    m_animations.clear();
    LayerPtr keep = shared_from_this();
    invalidateRendering(true);
    announceStopped(removed, false);
}

bool Layer::tickAnimations(double now)
{
    LayerPtr keep = shared_from_this();
    std::vector<AnimationPtr> started;
    std::vector<AnimationEntry> ended;
    bool changing = false;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        if (it->settled) {
            ++it;
            continue;
        }
        if (!it->started && now >= it->beginTime) {
            it->started = true;
            started.push_back(it->animation);
        }
        if (now >= it->beginTime)
            changing = true;
        if (now >= it->beginTime + it->animation->effectiveDuration()) {
            if (it->animation->isRemovedOnCompletion()) {
                ended.push_back(std::move(*it));
                it = m_animations.erase(it);
                continue;
            }
            // Held after its end: announce once, then leave it in place.
            AnimationEntry copy{it->key, it->animation, it->beginTime, it->started, false, nullptr};
            it->settled = true;
            it->completionToken.reset();
            ended.push_back(std::move(copy));
        }
        ++it;
    }
    if (changing)
        invalidateRendering(true);
    for (const AnimationPtr &animation : started)
        if (animation->delegate())
            animation->delegate()->animationDidStart(*animation);
    announceStopped(ended, true);
    return std::any_of(m_animations.begin(), m_animations.end(), [](const AnimationEntry &e) { return !e.settled; });
}

// --- Presentation and key-value access -----------------------------------------------------

LayerPtr Layer::presentationLayer(std::optional<double> mediaTime) const
{
    const double now = mediaTime.value_or(currentMediaTime());
    LayerPtr copy = makeCopy();
    copy->m_isPresentationCopy = true;
    for (const AnimationEntry &entry : m_animations)
        entry.animation->applyTo(*copy, now - entry.beginTime);
    return copy;
}

const Layer &Layer::renderValuesForRenderer(double mediaTime, bool presentation) const
{
    if (!presentation || m_animations.empty())
        return *this;
    if (m_presentationCache && m_presentationCacheTime == mediaTime)
        return *m_presentationCache;
    m_presentationCache = presentationLayer(mediaTime);
    m_presentationCacheTime = mediaTime;
    return *m_presentationCache;
}

QVariant Layer::valueForKey(const QString &key) const
{
    if (key == QLatin1String("name")) return m_name;
    if (key == QLatin1String("bounds")) return m_bounds;
    if (key == QLatin1String("position")) return m_position;
    if (key == QLatin1String("frame")) return frame();
    if (key == QLatin1String("anchorPoint")) return m_anchorPoint;
    if (key == QLatin1String("anchorPointZ")) return m_anchorPointZ;
    if (key == QLatin1String("zPosition")) return m_zPosition;
    if (key == QLatin1String("transform")) return QVariant::fromValue(m_transform);
    if (key == QLatin1String("sublayerTransform")) return QVariant::fromValue(m_sublayerTransform);
    if (key == QLatin1String("geometryFlipped")) return m_geometryFlipped;
    if (key == QLatin1String("hidden")) return m_hidden;
    if (key == QLatin1String("opacity")) return double(m_opacity);
    if (key == QLatin1String("masksToBounds")) return m_masksToBounds;
    if (key == QLatin1String("backgroundColor")) return m_backgroundColor;
    if (key == QLatin1String("borderColor")) return m_borderColor;
    if (key == QLatin1String("borderWidth")) return m_borderWidth;
    if (key == QLatin1String("cornerRadius")) return m_cornerRadius;
    if (key == QLatin1String("shadowColor")) return m_shadowColor;
    if (key == QLatin1String("shadowOpacity")) return double(m_shadowOpacity);
    if (key == QLatin1String("shadowOffset")) return m_shadowOffset;
    if (key == QLatin1String("shadowRadius")) return m_shadowRadius;
    if (key == QLatin1String("contents")) return m_contents;
    if (key == QLatin1String("contentsGravity")) return m_contentsGravity;
    if (key == QLatin1String("contentsScale")) return m_contentsScale;
    if (key == QLatin1String("magnificationFilter")) return m_magnificationFilter;
    if (key == QLatin1String("minificationFilter")) return m_minificationFilter;
    if (key == QLatin1String("needsDisplayOnBoundsChange")) return m_needsDisplayOnBoundsChange;
    return {};
}

bool Layer::setValueForKey(const QString &key, const QVariant &value)
{
    double d = 0;
    bool b = false;
    QPointF p;
    QSizeF s;
    QRectF r;
    QColor c;
    Transform3D t;
    QString text;
    if (key == QLatin1String("name")) {
        if (!readString(value, &text)) return false;
        setName(text);
    } else if (key == QLatin1String("bounds")) {
        if (!readRect(value, &r)) return false;
        setBounds(r);
    } else if (key == QLatin1String("position")) {
        if (!readPoint(value, &p)) return false;
        setPosition(p);
    } else if (key == QLatin1String("frame")) {
        if (!readRect(value, &r)) return false;
        setFrame(r);
    } else if (key == QLatin1String("anchorPoint")) {
        if (!readPoint(value, &p)) return false;
        setAnchorPoint(p);
    } else if (key == QLatin1String("anchorPointZ")) {
        if (!readDouble(value, &d)) return false;
        setAnchorPointZ(d);
    } else if (key == QLatin1String("zPosition")) {
        if (!readDouble(value, &d)) return false;
        setZPosition(d);
    } else if (key == QLatin1String("transform")) {
        if (!readTransform(value, &t)) return false;
        setTransform(t);
    } else if (key == QLatin1String("sublayerTransform")) {
        if (!readTransform(value, &t)) return false;
        setSublayerTransform(t);
    } else if (key == QLatin1String("geometryFlipped")) {
        if (!readBool(value, &b)) return false;
        setGeometryFlipped(b);
    } else if (key == QLatin1String("hidden")) {
        if (!readBool(value, &b)) return false;
        setHidden(b);
    } else if (key == QLatin1String("opacity")) {
        if (!readDouble(value, &d)) return false;
        setOpacity(float(d));
    } else if (key == QLatin1String("masksToBounds")) {
        if (!readBool(value, &b)) return false;
        setMasksToBounds(b);
    } else if (key == QLatin1String("backgroundColor")) {
        if (!readColor(value, &c)) return false;
        setBackgroundColor(c);
    } else if (key == QLatin1String("borderColor")) {
        if (!readColor(value, &c)) return false;
        setBorderColor(c);
    } else if (key == QLatin1String("borderWidth")) {
        if (!readDouble(value, &d)) return false;
        setBorderWidth(d);
    } else if (key == QLatin1String("cornerRadius")) {
        if (!readDouble(value, &d)) return false;
        setCornerRadius(d);
    } else if (key == QLatin1String("shadowColor")) {
        if (!readColor(value, &c)) return false;
        setShadowColor(c);
    } else if (key == QLatin1String("shadowOpacity")) {
        if (!readDouble(value, &d)) return false;
        setShadowOpacity(float(d));
    } else if (key == QLatin1String("shadowOffset")) {
        if (!readSize(value, &s)) return false;
        setShadowOffset(s);
    } else if (key == QLatin1String("shadowRadius")) {
        if (!readDouble(value, &d)) return false;
        setShadowRadius(d);
    } else if (key == QLatin1String("contents")) {
        if (value.metaType().id() != QMetaType::QImage) return false;
        setContents(value.value<QImage>());
    } else if (key == QLatin1String("contentsGravity")) {
        if (!readString(value, &text)) return false;
        setContentsGravity(text);
    } else if (key == QLatin1String("contentsScale")) {
        if (!readDouble(value, &d)) return false;
        setContentsScale(d);
    } else if (key == QLatin1String("magnificationFilter")) {
        if (!readString(value, &text)) return false;
        setMagnificationFilter(text);
    } else if (key == QLatin1String("minificationFilter")) {
        if (!readString(value, &text)) return false;
        setMinificationFilter(text);
    } else if (key == QLatin1String("needsDisplayOnBoundsChange")) {
        if (!readBool(value, &b)) return false;
        setNeedsDisplayOnBoundsChange(b);
    } else {
        return false;
    }
    return true;
}

QVariant Layer::valueForKeyPath(const QString &keyPath) const
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(keyPath);
    const QString head = keyPath.left(dot);
    const QString rest = keyPath.mid(dot + 1);
    const QVariant base = valueForKey(head);
    if (isTransformKey(head))
        return TransformComponents::decompose(base.value<Transform3D>()).value(rest);
    return valueAtPath(base, rest.split(QLatin1Char('.')), 0);
}

bool Layer::setValueForKeyPath(const QString &keyPath, const QVariant &value)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return setValueForKey(keyPath, value);
    const QString head = keyPath.left(dot);
    const QString rest = keyPath.mid(dot + 1);
    const QVariant base = valueForKey(head);
    if (!base.isValid())
        return false;
    if (isTransformKey(head)) {
        TransformComponents components = TransformComponents::decompose(base.value<Transform3D>());
        if (!components.setValue(rest, value))
            return false;
        return setValueForKey(head, QVariant::fromValue(components.compose()));
    }
    const QVariant replaced = replaceAtPath(base, rest.split(QLatin1Char('.')), 0, value);
    return replaced.isValid() && setValueForKey(head, replaced);
}

// --- Hit testing and conversion ---------------------------------------------------------------

bool Layer::containsPoint(const QPointF &p) const
{
    const QRectF b = m_bounds.normalized();
    return p.x() >= b.left() && p.x() < b.right() && p.y() >= b.top() && p.y() < b.bottom();
}

Transform3D Layer::localToSuperlayer3D() const
{
    LayerPtr super = superlayer();
    Transform3D t = LayerRenderer::geometryTransform3D(*this);
    if (super)
        t = t * LayerRenderer::sublayerSpaceTransform3D(*super);
    return t;
}

QTransform Layer::transformToSuperlayer() const
{
    return localToSuperlayer3D().planeProjection();
}

QTransform Layer::transformToAncestor(const Layer *ancestor) const
{
    QTransform t;
    for (const Layer *l = this; l && l != ancestor; l = l->superlayer().get())
        t = t * l->transformToSuperlayer();
    return t;
}

QTransform Layer::transformToRoot() const
{
    // Up to the root's own space: the root's placement is left out.
    QTransform t;
    for (const Layer *l = this; l; l = l->superlayer().get()) {
        if (!l->superlayer())
            break;
        t = t * l->transformToSuperlayer();
    }
    return t;
}

LayerPtr Layer::hitTest(const QPointF &pointInSuperlayer)
{
    if (m_hidden)
        return nullptr;
    bool invertible = false;
    const QTransform toSuper = transformToSuperlayer();
    const QTransform fromSuper = toSuper.inverted(&invertible);
    if (!invertible)
        return nullptr;
    const QPointF p = fromSuper.map(pointInSuperlayer);
    if (m_masksToBounds && !containsPoint(p))
        return nullptr;
    std::vector<LayerPtr> ordered = LayerRenderer::drawingOrder(sublayers());
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        if (LayerPtr hit = (*it)->hitTest(p))
            return hit;
    if (containsPoint(p))
        return shared_from_this();
    return nullptr;
}

QPointF Layer::convertPointFromLayer(const QPointF &point, const Layer *layer) const
{
    const QTransform fromToRoot = layer ? layer->transformToRoot() : QTransform();
    bool invertible = false;
    const QTransform rootToSelf = transformToRoot().inverted(&invertible);
    return rootToSelf.map(fromToRoot.map(point));
}

QPointF Layer::convertPointToLayer(const QPointF &point, const Layer *layer) const
{
    if (layer)
        return layer->convertPointFromLayer(point, this);
    return transformToRoot().map(point);
}

QRectF Layer::convertRectFromLayer(const QRectF &rect, const Layer *layer) const
{
    const QTransform fromToRoot = layer ? layer->transformToRoot() : QTransform();
    bool invertible = false;
    const QTransform rootToSelf = transformToRoot().inverted(&invertible);
    return LayerRenderer::deviceBoundingRect(fromToRoot * rootToSelf, rect);
}

QRectF Layer::convertRectToLayer(const QRectF &rect, const Layer *layer) const
{
    if (layer)
        return layer->convertRectFromLayer(rect, this);
    return LayerRenderer::deviceBoundingRect(transformToRoot(), rect);
}

// --- Rendering ------------------------------------------------------------------------------------

void Layer::renderInContext(QPainter &painter)
{
    LayerPtr keep = shared_from_this();
    layoutAndDisplayIfNeeded();
    LayerRenderer::renderTree(painter, *this, painter.worldTransform(), false, currentMediaTime());
}

QImage Layer::renderToImage(double scale, bool presentation, ErrorPtr *error)
{
    LayerPtr keep = shared_from_this();
    const QRectF f = frame();
    const double widthPx = std::floor(f.width() * scale);
    const double heightPx = std::floor(f.height() * scale);
    if (!(widthPx >= 1 && heightPx >= 1)) {
        fail(error, Error::make(kPlatformErrorDomain, 1, QStringLiteral("The layer has no area to render")));
        return {};
    }
    if (widthPx > kMaxImageSide || heightPx > kMaxImageSide) {
        fail(error, Error::make(kPlatformErrorDomain, 2, QStringLiteral("The layer is too large to render into an image")));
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

void Layer::renderContent(QPainter &painter) const
{
    LayerRenderer::drawContentsImage(painter, *this);
}

QRectF Layer::contentDrawingRect() const
{
    return m_bounds;
}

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
