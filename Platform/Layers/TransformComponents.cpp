#include "Platform/Layers/TransformComponents.h"

#include <QtCore/QSizeF>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

double rowLength(const Transform3D &t, int row)
{
    return std::sqrt(t.m(row, 1) * t.m(row, 1) + t.m(row, 2) * t.m(row, 2) + t.m(row, 3) * t.m(row, 3));
}

double determinant3(const Transform3D &t)
{
    return t.m(1, 1) * (t.m(2, 2) * t.m(3, 3) - t.m(2, 3) * t.m(3, 2))
           - t.m(1, 2) * (t.m(2, 1) * t.m(3, 3) - t.m(2, 3) * t.m(3, 1))
           + t.m(1, 3) * (t.m(2, 1) * t.m(3, 2) - t.m(2, 2) * t.m(3, 1));
}

bool toDouble(const QVariant &value, double *out)
{
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok && std::isfinite(*out);
}

} // namespace

TransformComponents TransformComponents::decompose(const Transform3D &t)
{
    TransformComponents c;
    c.translationX = t.m(4, 1);
    c.translationY = t.m(4, 2);
    c.translationZ = t.m(4, 3);
    c.perspective[0] = t.m(1, 4);
    c.perspective[1] = t.m(2, 4);
    c.perspective[2] = t.m(3, 4);
    c.perspective[3] = t.m(4, 4);
    c.scaleX = rowLength(t, 1);
    c.scaleY = rowLength(t, 2);
    c.scaleZ = rowLength(t, 3);
    if (determinant3(t) < 0)
        c.scaleX = -c.scaleX;
    auto r = [&](int row, int column) {
        const double s = row == 1 ? c.scaleX : row == 2 ? c.scaleY : c.scaleZ;
        return s == 0 ? (row == column ? 1.0 : 0.0) : t.m(row, column) / s;
    };
    // Rows of rotation(x) * rotation(y) * rotation(z):
    //   [cb cc, cb sc, -sb], [.., .., sa cb], [.., .., ca cb]
    const double sinB = std::clamp(-r(1, 3), -1.0, 1.0);
    c.rotationY = std::asin(sinB);
    if (std::fabs(std::cos(c.rotationY)) > 1e-9) {
        c.rotationZ = std::atan2(r(1, 2), r(1, 1));
        c.rotationX = std::atan2(r(2, 3), r(3, 3));
    } else {
        c.rotationZ = 0;
        c.rotationX = std::atan2(-r(3, 2), r(2, 2));
    }
    return c;
}

Transform3D TransformComponents::compose() const
{
    Transform3D t = Transform3D::makeScale(scaleX, scaleY, scaleZ) * Transform3D::makeRotation(rotationX, 1, 0, 0)
                    * Transform3D::makeRotation(rotationY, 0, 1, 0) * Transform3D::makeRotation(rotationZ, 0, 0, 1)
                    * Transform3D::makeTranslation(translationX, translationY, translationZ);
    t.setM(1, 4, perspective[0]);
    t.setM(2, 4, perspective[1]);
    t.setM(3, 4, perspective[2]);
    t.setM(4, 4, perspective[3]);
    return t;
}

QVariant TransformComponents::value(const QString &component) const
{
    if (component == QLatin1String("scale"))
        return (scaleX + scaleY + scaleZ) / 3.0;
    if (component == QLatin1String("scale.x"))
        return scaleX;
    if (component == QLatin1String("scale.y"))
        return scaleY;
    if (component == QLatin1String("scale.z"))
        return scaleZ;
    if (component == QLatin1String("rotation") || component == QLatin1String("rotation.z"))
        return rotationZ;
    if (component == QLatin1String("rotation.x"))
        return rotationX;
    if (component == QLatin1String("rotation.y"))
        return rotationY;
    if (component == QLatin1String("translation"))
        return QSizeF(translationX, translationY);
    if (component == QLatin1String("translation.x"))
        return translationX;
    if (component == QLatin1String("translation.y"))
        return translationY;
    if (component == QLatin1String("translation.z"))
        return translationZ;
    return {};
}

bool TransformComponents::setValue(const QString &component, const QVariant &value)
{
    if (component == QLatin1String("translation")) {
        if (value.metaType() != QMetaType::fromType<QSizeF>())
            return false;
        const QSizeF size = value.toSizeF();
        translationX = size.width();
        translationY = size.height();
        return true;
    }
    double v = 0;
    if (!toDouble(value, &v))
        return false;
    if (component == QLatin1String("scale"))
        scaleX = scaleY = scaleZ = v;
    else if (component == QLatin1String("scale.x"))
        scaleX = v;
    else if (component == QLatin1String("scale.y"))
        scaleY = v;
    else if (component == QLatin1String("scale.z"))
        scaleZ = v;
    else if (component == QLatin1String("rotation") || component == QLatin1String("rotation.z"))
        rotationZ = v;
    else if (component == QLatin1String("rotation.x"))
        rotationX = v;
    else if (component == QLatin1String("rotation.y"))
        rotationY = v;
    else if (component == QLatin1String("translation.x"))
        translationX = v;
    else if (component == QLatin1String("translation.y"))
        translationY = v;
    else if (component == QLatin1String("translation.z"))
        translationZ = v;
    else
        return false;
    return true;
}

} // namespace plat
