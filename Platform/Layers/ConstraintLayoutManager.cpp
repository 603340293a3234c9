#include "Platform/Layers/ConstraintLayoutManager.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayoutConstraint.h"

#include <QtCore/QHash>

#include <algorithm>
#include <optional>

namespace plat {

namespace {

using Attribute = LayoutConstraint::Attribute;

// The values the constraints of one axis ask for (the last one of an
// attribute wins).
struct AxisValues
{
    std::optional<double> min, mid, max, extent;
};

// Solves one axis; origin and extent come in as the layer's current frame
// and anchor (0-1) and go out placed.
void solveAxis(const AxisValues &v, double anchor, double &origin, double &extent)
{
    const double oldExtent = extent;
    if (v.extent)
        extent = *v.extent;
    if (v.min && v.max) {
        origin = *v.min;
        extent = *v.max - *v.min;
    } else if (v.min && v.mid) {
        origin = *v.min;
        extent = 2 * (*v.mid - *v.min);
    } else if (v.mid && v.max) {
        extent = 2 * (*v.max - *v.mid);
        origin = *v.max - extent;
    } else if (v.min) {
        origin = *v.min;
    } else if (v.mid) {
        origin = *v.mid - std::max(0.0, extent) / 2;
    } else if (v.max) {
        origin = *v.max - std::max(0.0, extent);
    } else {
        // Only the extent changed: keep the anchor where it is.
        origin += anchor * (oldExtent - extent);
    }
    extent = std::max(0.0, extent);
}

class Solver
{
public:
    explicit Solver(Layer &superlayer)
        : m_superlayer(superlayer)
        , m_sublayers(superlayer.sublayers())
    {}

    void run()
    {
        for (const auto &sublayer : m_sublayers)
            place(*sublayer);
    }

private:
    enum class State { InProgress, Done };

    std::optional<QRectF> sourceRect(const QString &name)
    {
        if (name == LayoutConstraint::kSuperlayerName)
            return m_superlayer.bounds();
        // Names are looked up only once a constraint names a sibling (a layer
        // may hold thousands of sublayers that name none).
        if (!m_byNameMade) {
            m_byNameMade = true;
            for (const auto &sublayer : m_sublayers)
                if (!sublayer->name().isEmpty() && !m_byName.contains(sublayer->name()))
                    m_byName.insert(sublayer->name(), sublayer.get());
        }
        Layer *sibling = m_byName.value(name);
        if (!sibling)
            return std::nullopt;
        place(*sibling);
        return sibling->frame();
    }

    void place(Layer &layer)
    {
        // A layer without constraints keeps its frame.
        if (layer.constraints().empty())
            return;
        auto state = m_state.find(&layer);
        if (state != m_state.end())
            return; // done, or part of a cycle
        m_state.insert(&layer, State::InProgress);
        const std::vector<LayoutConstraint> constraints = layer.constraints();
        apply(layer, constraints);
        m_state.insert(&layer, State::Done);
    }

    void apply(Layer &layer, const std::vector<LayoutConstraint> &constraints)
    {
        AxisValues x, y;
        for (const LayoutConstraint &c : constraints) {
            const std::optional<QRectF> source = sourceRect(c.sourceName());
            if (!source)
                continue;
            const double value = LayoutConstraint::valueOf(c.sourceAttribute(), *source) * c.scale() + c.offset();
            AxisValues &axis = LayoutConstraint::isHorizontal(c.attribute()) ? x : y;
            switch (c.attribute()) {
            case LayoutConstraint::MinX:
            case LayoutConstraint::MinY: axis.min = value; break;
            case LayoutConstraint::MidX:
            case LayoutConstraint::MidY: axis.mid = value; break;
            case LayoutConstraint::MaxX:
            case LayoutConstraint::MaxY: axis.max = value; break;
            case LayoutConstraint::Width:
            case LayoutConstraint::Height: axis.extent = value; break;
            }
        }
        const QRectF frame = layer.untransformedFrame();
        double originX = frame.x(), width = frame.width(), originY = frame.y(), height = frame.height();
        solveAxis(x, layer.anchorPoint().x(), originX, width);
        solveAxis(y, layer.anchorPoint().y(), originY, height);
        layer.setBounds(QRectF(layer.bounds().topLeft(), QSizeF(width, height)));
        layer.setPosition(
            QPointF(originX + layer.anchorPoint().x() * width, originY + layer.anchorPoint().y() * height));
    }

    Layer &m_superlayer;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    QHash<QString, Layer *> m_byName;
    bool m_byNameMade = false;
    QHash<Layer *, State> m_state;
};

} // namespace

std::shared_ptr<ConstraintLayoutManager> ConstraintLayoutManager::layoutManager()
{
    return std::make_shared<ConstraintLayoutManager>();
}

void ConstraintLayoutManager::layoutSublayersOfLayer(Layer &layer) { Solver(layer).run(); }

} // namespace plat
