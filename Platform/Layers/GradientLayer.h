#pragma once
// A layer filled with a colour gradient over its bounds. colors are placed
// at locations (fractions, rising; spaced evenly when the list is empty or
// of another length) along the line from startPoint to endPoint, given in
// the unit space of the bounds ((0, 0) bottom left, (1, 1) top right; the
// defaults (0.5, 0) and (0.5, 1) run from the bottom to the top). type is
// "axial" (default) or "radial" (centred on startPoint, reaching endPoint).
//
// Animatable keys besides Layer's: "colors" (a list of QColor),
// "locations" (a list of numbers), "startPoint", "endPoint".
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Layer.h"

#include <QtCore/QList>

namespace plat {

class PLAT_LAYERS_EXPORT GradientLayer : public Layer
{
public:
    GradientLayer();
    static std::shared_ptr<GradientLayer> layer();

    const QList<QColor> &colors() const { return m_colors; }
    void setColors(const QList<QColor> &colors);
    const QList<double> &locations() const { return m_locations; }
    void setLocations(const QList<double> &locations);
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF &point);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF &point);
    const QString &type() const { return m_type; }
    void setType(const QString &type);

    QVariant valueForKey(const QString &key) const override;
    bool setValueForKey(const QString &key, const QVariant &value) override;
    bool isAnimatableKey(const QString &key) const override;
    void renderContent(QPainter &painter) const override;
    bool rendersContent() const override { return true; }

protected:
    GradientLayer(const GradientLayer &other) = default;
    LayerPtr makeCopy() const override;

private:
    QList<QColor> m_colors;
    QList<double> m_locations;
    QPointF m_startPoint {0.5, 0.0};
    QPointF m_endPoint {0.5, 1.0};
    QString m_type;
};

} // namespace plat
