#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostLink.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/TextLayer.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

// Layer: geometry, hit testing and conversion between layers' spaces.

namespace plat {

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
    {
        const LayerHostLink::PositionChange alone(*this);
        changeProperty(QStringLiteral("position"), m_position, position, true);
    }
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
    return QRectF(m_position.x() - m_anchorPoint.x() * size.width(), m_position.y() - m_anchorPoint.y() * size.height(),
                  size.width(), size.height());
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

QTransform Layer::transformToSuperlayer() const { return localToSuperlayer3D().planeProjection(); }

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

const QRectF *Layer::hitBounds()
{
    if (!m_hitBoundsValid) {
        // Layers of the library's own classes hit only inside their bounds;
        // others may answer containsPoint() otherwise.
        const std::type_info &type = typeid(*this);
        m_hitUnbounded = type != typeid(Layer) && type != typeid(TextLayer) && type != typeid(ShapeLayer)
                         && type != typeid(GradientLayer);
        QRectF area = m_bounds.normalized();
        m_hitSublayerAreas.clear();
        std::vector<LayerPtr> copy;
        for (const LayerPtr &sublayer : sublayersForReading(copy)) {
            if (m_hitUnbounded)
                break;
            if (sublayer->m_hidden) {
                m_hitSublayerAreas.emplace_back(); // hits nothing
                continue;
            }
            const QRectF *inner = sublayer->hitBounds();
            const QTransform toHere = sublayer->transformToSuperlayer();
            if (!inner || !toHere.isAffine()) {
                m_hitUnbounded = true;
                break;
            }
            // A hair wider, so rounding never keeps out a point on an edge.
            const QRectF mapped = toHere.mapRect(*inner);
            const double slack = 1e-6
                                 * (1.0
                                    + std::max({std::fabs(mapped.left()), std::fabs(mapped.right()),
                                                std::fabs(mapped.top()), std::fabs(mapped.bottom())}));
            m_hitSublayerAreas.push_back(mapped.adjusted(-slack, -slack, slack, slack));
            if (!m_masksToBounds)
                area = area.united(m_hitSublayerAreas.back());
        }
        m_hitBounds = area;
        m_hitBoundsValid = true;
    }
    return m_hitUnbounded ? nullptr : &m_hitBounds;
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
    const auto reaches = [&p](const QRectF &area) {
        return p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() && p.y() <= area.bottom();
    };
    // Nothing in this subtree reaches the point. (The index is kept by the
    // main thread, which alone changes layers.)
    const QRectF *area = DispatchQueue::isMainThread() ? hitBounds() : nullptr;
    if (area && !reaches(*area))
        return nullptr;
    std::vector<LayerPtr> copy;
    const std::vector<LayerPtr> &list = sublayersForReading(copy);
    LayerPtr hit;
    if (std::is_sorted(list.begin(), list.end(),
                       [](const auto &a, const auto &b) { return a->zPosition() < b->zPosition(); })) {
        // Sublayers whose areas miss the point are passed over unvisited.
        const bool indexed = area && m_hitSublayerAreas.size() == list.size();
        for (std::size_t i = list.size(); i-- > 0 && !hit;) {
            if (!indexed || reaches(m_hitSublayerAreas[i]))
                hit = list[i]->hitTest(p);
        }
    } else {
        const std::vector<LayerPtr> ordered = LayerRenderer::drawingOrder(list);
        for (auto it = ordered.rbegin(); it != ordered.rend() && !hit; ++it)
            hit = (*it)->hitTest(p);
    }
    if (hit)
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

} // namespace plat
