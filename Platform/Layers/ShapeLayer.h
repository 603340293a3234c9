#pragma once
// A layer that fills and strokes a path given in its own space (the path
// may reach beyond the bounds and is drawn there too).
//
// fillColor (default opaque black; invalid for none) fills the whole path
// by fillRule ("non-zero" or "even-odd"); strokeColor (default none) strokes
// the part of the path between strokeStart and strokeEnd (fractions of its
// length, 0 and 1 by default) with lineWidth, lineCap ("butt", "round",
// "square"), lineJoin ("miter", "round", "bevel"), miterLimit and the dash
// pattern (lengths in points) shifted by lineDashPhase.
//
// Animatable keys besides Layer's: "fillColor", "strokeColor", "lineWidth",
// "strokeStart", "strokeEnd", "lineDashPhase", "miterLimit"; "path" changes
// halfway through its animation.
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Layer.h"

#include <QtCore/QList>
#include <QtGui/QPainterPath>

namespace plat {

class PLAT_LAYERS_EXPORT ShapeLayer : public Layer
{
public:
    ShapeLayer();
    static std::shared_ptr<ShapeLayer> layer();

    const QPainterPath &path() const { return m_path; }
    void setPath(const QPainterPath &path);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    const QString &fillRule() const { return m_fillRule; }
    void setFillRule(const QString &rule);
    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    const QString &lineCap() const { return m_lineCap; }
    void setLineCap(const QString &cap);
    const QString &lineJoin() const { return m_lineJoin; }
    void setLineJoin(const QString &join);
    double miterLimit() const { return m_miterLimit; }
    void setMiterLimit(double limit);
    const QList<double> &lineDashPattern() const { return m_dashPattern; }
    void setLineDashPattern(const QList<double> &pattern);
    double lineDashPhase() const { return m_dashPhase; }
    void setLineDashPhase(double phase);
    double strokeStart() const { return m_strokeStart; }
    void setStrokeStart(double fraction);
    double strokeEnd() const { return m_strokeEnd; }
    void setStrokeEnd(double fraction);

    // The part of the path between two length fractions, as polylines
    // (curves flattened).
    QPainterPath strokedSegment(double startFraction, double endFraction) const;

    QVariant valueForKey(const QString &key) const override;
    bool setValueForKey(const QString &key, const QVariant &value) override;
    bool isAnimatableKey(const QString &key) const override;
    void renderContent(QPainter &painter) const override;
    bool rendersContent() const override { return true; }
    QRectF contentDrawingRect() const override;

protected:
    ShapeLayer(const ShapeLayer &other) = default;
    LayerPtr makeCopy() const override;

private:
    QPainterPath m_path;
    QColor m_fillColor {0, 0, 0};
    QString m_fillRule;
    QColor m_strokeColor;
    double m_lineWidth = 1.0;
    QString m_lineCap;
    QString m_lineJoin;
    double m_miterLimit = 10.0;
    QList<double> m_dashPattern;
    double m_dashPhase = 0;
    double m_strokeStart = 0;
    double m_strokeEnd = 1;
};

} // namespace plat

Q_DECLARE_METATYPE(QPainterPath)
