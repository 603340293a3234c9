#pragma once
// One constraint of the constraint layout manager: an attribute of a layer
// equals an attribute of its superlayer (source name "superlayer") or of a
// sibling (by its name), times a scale, plus an offset:
//   attribute = source.sourceAttribute * scale + offset
// The superlayer's attributes are measured in its bounds; a sibling's in its
// frame.
//
// A value type.
#include "PlatformLayersExport.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

namespace plat {

class PLAT_LAYERS_EXPORT LayoutConstraint
{
public:
    // Numbered as layout code stores them.
    enum Attribute { MinX = 0, MidX = 1, MaxX = 2, Width = 3, MinY = 4, MidY = 5, MaxY = 6, Height = 7 };

    static const QString kSuperlayerName; // "superlayer"

    LayoutConstraint(Attribute attribute, QString sourceName, Attribute sourceAttribute, double scale = 1.0,
                     double offset = 0.0);
    static LayoutConstraint constraint(Attribute attribute, const QString &sourceName, Attribute sourceAttribute,
                                       double offset = 0.0)
    {
        return LayoutConstraint(attribute, sourceName, sourceAttribute, 1.0, offset);
    }

    Attribute attribute() const { return m_attribute; }
    const QString &sourceName() const { return m_sourceName; }
    Attribute sourceAttribute() const { return m_sourceAttribute; }
    double scale() const { return m_scale; }
    double offset() const { return m_offset; }

    // Whether an int names an attribute (0-7).
    static bool isValidAttribute(int value) { return value >= MinX && value <= Height; }
    static bool isHorizontal(Attribute attribute) { return attribute <= Width; }
    // The attribute's value for a rectangle (min, mid, max, extent).
    static double valueOf(Attribute attribute, const QRectF &rect);

    bool operator==(const LayoutConstraint &other) const;
    QString description() const;

private:
    Attribute m_attribute;
    QString m_sourceName;
    Attribute m_sourceAttribute;
    double m_scale;
    double m_offset;
};

} // namespace plat
