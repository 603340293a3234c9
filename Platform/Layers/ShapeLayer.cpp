#include "Platform/Layers/ShapeLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

bool readNumber(const QVariant &value, double *out)
{
    if (!value.isValid() || value.metaType().id() == QMetaType::QString || !value.canConvert<double>())
        return false;
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok && std::isfinite(*out);
}

} // namespace

ShapeLayer::ShapeLayer()
    : m_fillRule(QStringLiteral("non-zero"))
    , m_lineCap(QStringLiteral("butt"))
    , m_lineJoin(QStringLiteral("miter"))
{}

std::shared_ptr<ShapeLayer> ShapeLayer::layer() { return std::make_shared<ShapeLayer>(); }

LayerPtr ShapeLayer::makeCopy() const { return LayerPtr(new ShapeLayer(*this)); }

void ShapeLayer::setPath(const QPainterPath &p) { changeProperty(QStringLiteral("path"), m_path, p, true); }
void ShapeLayer::setFillColor(const QColor &c) { changeProperty(QStringLiteral("fillColor"), m_fillColor, c, false); }
void ShapeLayer::setFillRule(const QString &r) { changeProperty(QStringLiteral("fillRule"), m_fillRule, r, false); }
void ShapeLayer::setStrokeColor(const QColor &c)
{
    changeProperty(QStringLiteral("strokeColor"), m_strokeColor, c, false);
}
void ShapeLayer::setLineWidth(double w)
{
    changeProperty(QStringLiteral("lineWidth"), m_lineWidth, std::max(0.0, w), true);
}
void ShapeLayer::setLineCap(const QString &c) { changeProperty(QStringLiteral("lineCap"), m_lineCap, c, true); }
void ShapeLayer::setLineJoin(const QString &j) { changeProperty(QStringLiteral("lineJoin"), m_lineJoin, j, true); }
void ShapeLayer::setMiterLimit(double l)
{
    changeProperty(QStringLiteral("miterLimit"), m_miterLimit, std::max(1.0, l), true);
}
void ShapeLayer::setLineDashPattern(const QList<double> &p)
{
    changeProperty(QStringLiteral("lineDashPattern"), m_dashPattern, p, false);
}
void ShapeLayer::setLineDashPhase(double p) { changeProperty(QStringLiteral("lineDashPhase"), m_dashPhase, p, false); }
void ShapeLayer::setStrokeStart(double f)
{
    changeProperty(QStringLiteral("strokeStart"), m_strokeStart, std::clamp(f, 0.0, 1.0), false);
}
void ShapeLayer::setStrokeEnd(double f)
{
    changeProperty(QStringLiteral("strokeEnd"), m_strokeEnd, std::clamp(f, 0.0, 1.0), false);
}

QPainterPath ShapeLayer::strokedSegment(double startFraction, double endFraction) const
{
    const QList<QPolygonF> polygons = m_path.toSubpathPolygons();
    double total = 0;
    for (const QPolygonF &polygon : polygons)
        for (qsizetype i = 1; i < polygon.size(); ++i)
            total += QLineF(polygon[i - 1], polygon[i]).length();
    const double from = std::clamp(startFraction, 0.0, 1.0) * total;
    const double to = std::clamp(endFraction, 0.0, 1.0) * total;
    QPainterPath segment;
    if (!(to > from))
        return segment;
    double walked = 0;
    for (const QPolygonF &polygon : polygons) {
        bool drawing = false;
        for (qsizetype i = 1; i < polygon.size(); ++i) {
            const QLineF line(polygon[i - 1], polygon[i]);
            const double length = line.length();
            const double a = std::max(from, walked), b = std::min(to, walked + length);
            if (b > a && length > 0) {
                const QPointF p0 = line.pointAt((a - walked) / length);
                const QPointF p1 = line.pointAt((b - walked) / length);
                if (!drawing || a > walked)
                    segment.moveTo(p0);
                segment.lineTo(p1);
                drawing = b >= walked + length;
            } else {
                drawing = false;
            }
            walked += length;
        }
    }
    return segment;
}

void ShapeLayer::renderContent(QPainter &painter) const
{
    Layer::renderContent(painter);
    if (m_path.isEmpty())
        return;
    if (m_fillColor.isValid() && m_fillColor.alpha() > 0) {
        QPainterPath filled = m_path;
        filled.setFillRule(m_fillRule == QLatin1String("even-odd") ? Qt::OddEvenFill : Qt::WindingFill);
        painter.fillPath(filled, m_fillColor);
    }
    if (!m_strokeColor.isValid() || m_strokeColor.alpha() == 0 || m_lineWidth <= 0)
        return;
    QPen pen(m_strokeColor, m_lineWidth);
    pen.setCapStyle(m_lineCap == QLatin1String("round")    ? Qt::RoundCap
                    : m_lineCap == QLatin1String("square") ? Qt::SquareCap
                                                           : Qt::FlatCap);
    pen.setJoinStyle(m_lineJoin == QLatin1String("round")   ? Qt::RoundJoin
                     : m_lineJoin == QLatin1String("bevel") ? Qt::BevelJoin
                                                            : Qt::MiterJoin);
    pen.setMiterLimit(m_miterLimit);
    if (!m_dashPattern.isEmpty()) {
        // Qt measures dashes in line widths.
        QList<qreal> dashes;
        for (double d : m_dashPattern)
            dashes.append(std::max(0.0, d) / m_lineWidth);
        if (dashes.size() % 2)
            dashes += dashes;
        pen.setDashPattern(dashes);
        pen.setDashOffset(m_dashPhase / m_lineWidth);
    }
    const bool whole = m_strokeStart <= 0 && m_strokeEnd >= 1;
    painter.strokePath(whole ? m_path : strokedSegment(m_strokeStart, m_strokeEnd), pen);
}

QRectF ShapeLayer::contentDrawingRect() const
{
    if (m_path.isEmpty())
        return bounds();
    const double reach = m_lineWidth / 2 * std::max(1.0, m_lineJoin == QLatin1String("miter") ? m_miterLimit : 1.0);
    return bounds().united(m_path.boundingRect().adjusted(-reach, -reach, reach, reach));
}

QVariant ShapeLayer::valueForKey(const QString &key) const
{
    if (key == QLatin1String("path"))
        return QVariant::fromValue(m_path);
    if (key == QLatin1String("fillColor"))
        return m_fillColor;
    if (key == QLatin1String("fillRule"))
        return m_fillRule;
    if (key == QLatin1String("strokeColor"))
        return m_strokeColor;
    if (key == QLatin1String("lineWidth"))
        return m_lineWidth;
    if (key == QLatin1String("lineCap"))
        return m_lineCap;
    if (key == QLatin1String("lineJoin"))
        return m_lineJoin;
    if (key == QLatin1String("miterLimit"))
        return m_miterLimit;
    if (key == QLatin1String("lineDashPhase"))
        return m_dashPhase;
    if (key == QLatin1String("strokeStart"))
        return m_strokeStart;
    if (key == QLatin1String("strokeEnd"))
        return m_strokeEnd;
    if (key == QLatin1String("lineDashPattern")) {
        QVariantList list;
        for (double d : m_dashPattern)
            list.append(d);
        return list;
    }
    return Layer::valueForKey(key);
}

bool ShapeLayer::setValueForKey(const QString &key, const QVariant &value)
{
    const int type = value.metaType().id();
    double d = 0;
    if (key == QLatin1String("path")) {
        if (value.metaType() != QMetaType::fromType<QPainterPath>())
            return false;
        setPath(value.value<QPainterPath>());
    } else if (key == QLatin1String("fillColor") || key == QLatin1String("strokeColor")) {
        if (type != QMetaType::QColor)
            return false;
        key == QLatin1String("fillColor") ? setFillColor(value.value<QColor>()) : setStrokeColor(value.value<QColor>());
    } else if (key == QLatin1String("fillRule") || key == QLatin1String("lineCap")
               || key == QLatin1String("lineJoin")) {
        if (type != QMetaType::QString)
            return false;
        if (key == QLatin1String("fillRule"))
            setFillRule(value.toString());
        else if (key == QLatin1String("lineCap"))
            setLineCap(value.toString());
        else
            setLineJoin(value.toString());
    } else if (key == QLatin1String("lineDashPattern")) {
        if (type != QMetaType::QVariantList)
            return false;
        QList<double> pattern;
        for (const QVariant &v : value.toList()) {
            if (!readNumber(v, &d))
                return false;
            pattern.append(d);
        }
        setLineDashPattern(pattern);
    } else if (key == QLatin1String("lineWidth") || key == QLatin1String("miterLimit")
               || key == QLatin1String("lineDashPhase") || key == QLatin1String("strokeStart")
               || key == QLatin1String("strokeEnd")) {
        if (!readNumber(value, &d))
            return false;
        if (key == QLatin1String("lineWidth"))
            setLineWidth(d);
        else if (key == QLatin1String("miterLimit"))
            setMiterLimit(d);
        else if (key == QLatin1String("lineDashPhase"))
            setLineDashPhase(d);
        else if (key == QLatin1String("strokeStart"))
            setStrokeStart(d);
        else
            setStrokeEnd(d);
    } else {
        return Layer::setValueForKey(key, value);
    }
    return true;
}

bool ShapeLayer::isAnimatableKey(const QString &key) const
{
    static const QStringList keys = {QStringLiteral("path"),          QStringLiteral("fillColor"),
                                     QStringLiteral("strokeColor"),   QStringLiteral("lineWidth"),
                                     QStringLiteral("strokeStart"),   QStringLiteral("strokeEnd"),
                                     QStringLiteral("lineDashPhase"), QStringLiteral("miterLimit")};
    return keys.contains(key) || Layer::isAnimatableKey(key);
}

} // namespace plat
