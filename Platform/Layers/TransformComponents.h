#pragma once
// A transform split into the parts layer key paths address
// ("transform.scale.x", "transform.rotation.z", "transform.translation.y"…):
// scale, rotation about x, y and z (radians) and translation, recomposed as
//   scale * rotation(x) * rotation(y) * rotation(z) * translation
// (applied in that order). Perspective terms of the original transform are
// kept as they were. Transforms that shear cannot be split exactly; they
// recompose to the nearest transform without shear.
//
// A value type.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Transform3D.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace plat {

class PLAT_LAYERS_EXPORT TransformComponents
{
public:
    TransformComponents() = default;
    static TransformComponents decompose(const Transform3D &transform);
    Transform3D compose() const;

    // The component a key path names below "transform." ("scale",
    // "scale.x", "rotation", "rotation.z", "translation", "translation.x", …);
    // an invalid QVariant for an unknown name. "scale" reads the average of
    // the three scales and "translation" a QSizeF of x and y.
    QVariant value(const QString &component) const;
    // Sets a component; false for an unknown name or a value of the wrong kind.
    bool setValue(const QString &component, const QVariant &value);

    double scaleX = 1, scaleY = 1, scaleZ = 1;
    double rotationX = 0, rotationY = 0, rotationZ = 0;
    double translationX = 0, translationY = 0, translationZ = 0;
    // m14, m24, m34, m44 of the original.
    double perspective[4] = {0, 0, 0, 1};
};

} // namespace plat
