#include "Platform/Layers/GradientLayer.h"

#include "Platform/Layers/LayerDrawing.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <cmath>

namespace plat {

GradientLayer::GradientLayer()
    : m_type(QStringLiteral("axial"))
{}

std::shared_ptr<GradientLayer> GradientLayer::layer() { return std::make_shared<GradientLayer>(); }

LayerPtr GradientLayer::makeCopy() const { return LayerPtr(new GradientLayer(*this)); }

void GradientLayer::setColors(const QList<QColor> &c) { changeProperty(QStringLiteral("colors"), m_colors, c, false); }
void GradientLayer::setLocations(const QList<double> &l)
{
    changeProperty(QStringLiteral("locations"), m_locations, l, false);
}
void GradientLayer::setStartPoint(const QPointF &p)
{
    changeProperty(QStringLiteral("startPoint"), m_startPoint, p, false);
}
void GradientLayer::setEndPoint(const QPointF &p) { changeProperty(QStringLiteral("endPoint"), m_endPoint, p, false); }
void GradientLayer::setType(const QString &t) { changeProperty(QStringLiteral("type"), m_type, t, false); }

void GradientLayer::renderContent(QPainter &painter) const
{
    Layer::renderContent(painter);
    if (m_colors.isEmpty())
        return;
    const QRectF b = bounds();
    auto toLayer = [&b](const QPointF &unit) {
        return QPointF(b.x() + unit.x() * b.width(), b.y() + unit.y() * b.height());
    };
    const QPointF start = toLayer(m_startPoint), end = toLayer(m_endPoint);
    QGradientStops stops;
    const bool given = m_locations.size() == m_colors.size();
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        double at = given ? m_locations[i] : (m_colors.size() > 1 ? double(i) / double(m_colors.size() - 1) : 0.0);
        at = std::clamp(at, 0.0, 1.0);
        // Qt drops a stop at the same place as the one before; nudge it so
        // hard edges stay.
        if (!stops.isEmpty() && at <= stops.last().first)
            at = std::min(1.0, stops.last().first + 1e-9);
        stops.append({at, m_colors[i]});
    }
    QGradient gradient;
    if (m_type == QLatin1String("radial")) {
        const double radius = std::hypot(end.x() - start.x(), end.y() - start.y());
        gradient = QRadialGradient(start, radius);
    } else {
        gradient = QLinearGradient(start, end);
    }
    gradient.setStops(stops);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillPath(LayerDrawing::roundedRectPath(b, cornerRadius()), gradient);
}

QVariant GradientLayer::valueForKey(const QString &key) const
{
    if (key == QLatin1String("colors")) {
        QVariantList list;
        for (const QColor &c : m_colors)
            list.append(c);
        return list;
    }
    if (key == QLatin1String("locations")) {
        QVariantList list;
        for (double d : m_locations)
            list.append(d);
        return list;
    }
    if (key == QLatin1String("startPoint"))
        return m_startPoint;
    if (key == QLatin1String("endPoint"))
        return m_endPoint;
    if (key == QLatin1String("type"))
        return m_type;
    return Layer::valueForKey(key);
}

bool GradientLayer::setValueForKey(const QString &key, const QVariant &value)
{
    const int type = value.metaType().id();
    if (key == QLatin1String("colors")) {
        if (type != QMetaType::QVariantList)
            return false;
        QList<QColor> colors;
        for (const QVariant &v : value.toList()) {
            if (v.metaType().id() != QMetaType::QColor)
                return false;
            colors.append(v.value<QColor>());
        }
        setColors(colors);
    } else if (key == QLatin1String("locations")) {
        if (type != QMetaType::QVariantList)
            return false;
        QList<double> locations;
        for (const QVariant &v : value.toList()) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || v.metaType().id() == QMetaType::QString)
                return false;
            locations.append(d);
        }
        setLocations(locations);
    } else if (key == QLatin1String("startPoint") || key == QLatin1String("endPoint")) {
        if (type != QMetaType::QPointF && type != QMetaType::QPoint)
            return false;
        key == QLatin1String("startPoint") ? setStartPoint(value.toPointF()) : setEndPoint(value.toPointF());
    } else if (key == QLatin1String("type")) {
        if (type != QMetaType::QString)
            return false;
        setType(value.toString());
    } else {
        return Layer::setValueForKey(key, value);
    }
    return true;
}

bool GradientLayer::isAnimatableKey(const QString &key) const
{
    return key == QLatin1String("colors") || key == QLatin1String("locations") || key == QLatin1String("startPoint")
           || key == QLatin1String("endPoint") || Layer::isAnimatableKey(key);
}

} // namespace plat
