#pragma once
// Arithmetic on the values layer properties take, as animations need it:
// interpolation between two values and the sum of two values.
//
// Interpolated: numbers, QPointF, QSizeF, QRectF, QColor (per component),
// Transform3D (through its scale, rotation and translation parts, or per
// element when a transform shears), and QVariantList of such values with the
// same length (per element). Other values (images, paths, texts, booleans)
// change from the first to the second value halfway.
//
// Stateless; safe on every thread.
#include "PlatformLayersExport.h"

#include <QtCore/QVariant>

namespace plat {

class PLAT_LAYERS_EXPORT AnimationValue
{
public:
    // from at fraction 0, to at fraction 1; fractions outside [0, 1]
    // extrapolate numbers and geometry (timing curves may overshoot).
    static QVariant interpolate(const QVariant &from, const QVariant &to, double fraction);
    // a + b for the interpolated kinds (transforms: a then b); b for others.
    static QVariant add(const QVariant &a, const QVariant &b);
    // Whether the value is of a kind that interpolates smoothly.
    static bool isInterpolable(const QVariant &value);
};

} // namespace plat
