#pragma once
// A 4 x 4 homogeneous transform of layer geometry.
//
// Points are row vectors multiplied on the left: p' = p * M, so in a product
// A * B the transform A applies first. The elements are named by row and
// column (m11 … m44); m41, m42, m43 hold the translation and m34 the
// perspective term (-1 / eye distance). The builder methods return
// `make(…) * *this`: translated(), scaled() and rotated() apply the new step
// before the existing transform, as layer code expects when it builds a
// transform step by step from a scale.
//
// Rotations are counterclockwise for positive angles in the y-up layer
// space, in radians.
//
// A value type; safe to copy between threads.
#include "PlatformLayersExport.h"

#include <QtCore/QMetaType>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QTransform>

namespace plat {

class PLAT_LAYERS_EXPORT Transform3D
{
public:
    // The identity.
    Transform3D() = default;
    Transform3D(double m11, double m12, double m13, double m14, double m21, double m22, double m23, double m24,
                double m31, double m32, double m33, double m34, double m41, double m42, double m43, double m44);

    static Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    // Rotation by angleRadians about the axis (x, y, z); a zero axis gives
    // the identity.
    static Transform3D makeRotation(double angleRadians, double x, double y, double z);
    // A 2D affine transform placed in the z = 0 plane.
    static Transform3D fromAffine(const QTransform &affine);

    Transform3D translated(double tx, double ty, double tz) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double angleRadians, double x, double y, double z) const;
    // *this applied first, then other.
    Transform3D concat(const Transform3D &other) const { return *this * other; }
    Transform3D operator*(const Transform3D &other) const;

    // The inverse; the identity with *invertible = false when singular.
    Transform3D inverted(bool *invertible = nullptr) const;

    bool isIdentity() const;
    // Whether the transform keeps z = 0 points in that plane with w = 1
    // (no perspective, no z mixing into x and y).
    bool isAffine() const;
    // The 2D affine part (m11, m12, m21, m22, m41, m42).
    QTransform affinePart() const;
    // The projective map of the z = 0 plane onto the x-y plane (x, y and w
    // rows and columns), as used for drawing a flattened layer.
    QTransform planeProjection() const;

    // Maps a point of the z = 0 plane; w <= 0 (behind the eye) gives
    // *inFront = false and the unprojected x and y.
    QPointF mapPoint(const QPointF &p, bool *inFront = nullptr) const;

    double m(int row, int column) const { return m_[row - 1][column - 1]; }
    void setM(int row, int column, double value) { m_[row - 1][column - 1] = value; }
    double m34() const { return m_[2][3]; }
    void setM34(double value) { m_[2][3] = value; }

    bool operator==(const Transform3D &other) const;
    bool operator!=(const Transform3D &other) const { return !(*this == other); }
    // Each element within tolerance.
    bool fuzzyEquals(const Transform3D &other, double tolerance = 1e-9) const;

    // Sixteen numbers, row by row: "[m11 m12 m13 m14; m21 …]".
    QString description() const;

private:
    double m_[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

} // namespace plat

Q_DECLARE_METATYPE(plat::Transform3D)
