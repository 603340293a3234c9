#include "Platform/Layers/Transform3D.h"

#include <cmath>

namespace plat {

Transform3D::Transform3D(double m11, double m12, double m13, double m14, double m21, double m22, double m23, double m24,
                         double m31, double m32, double m33, double m34, double m41, double m42, double m43, double m44)
    : m_ {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}}
{}

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz)
{
    Transform3D t;
    t.m_[3][0] = tx;
    t.m_[3][1] = ty;
    t.m_[3][2] = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m_[0][0] = sx;
    t.m_[1][1] = sy;
    t.m_[2][2] = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double angleRadians, double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length))
        return {};
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(angleRadians);
    const double s = std::sin(angleRadians);
    const double t = 1 - c;
    // Row-vector form of the axis-angle rotation (the transpose of the
    // column-vector matrix), counterclockwise when looking down the axis.
    return Transform3D(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
                       t * y * z + s * x, 0, t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0, 0, 0, 0, 1);
}

Transform3D Transform3D::fromAffine(const QTransform &a)
{
    return Transform3D(a.m11(), a.m12(), 0, 0, a.m21(), a.m22(), 0, 0, 0, 0, 1, 0, a.dx(), a.dy(), 0, 1);
}

Transform3D Transform3D::translated(double tx, double ty, double tz) const
{
    return makeTranslation(tx, ty, tz) * *this;
}

Transform3D Transform3D::scaled(double sx, double sy, double sz) const { return makeScale(sx, sy, sz) * *this; }

Transform3D Transform3D::rotated(double angleRadians, double x, double y, double z) const
{
    return makeRotation(angleRadians, x, y, z) * *this;
}

Transform3D Transform3D::operator*(const Transform3D &o) const
{
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m_[i][k] * o.m_[k][j];
            r.m_[i][j] = sum;
        }
    return r;
}

Transform3D Transform3D::inverted(bool *invertible) const
{
    // Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m_[i][j];
            a[i][j + 4] = i == j ? 1 : 0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (std::fabs(a[pivot][col]) < 1e-300) {
            if (invertible)
                *invertible = false;
            return {};
        }
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(a[col][j], a[pivot][j]);
        const double d = a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] /= d;
        for (int row = 0; row < 4; ++row) {
            if (row == col || a[row][col] == 0)
                continue;
            const double f = a[row][col];
            for (int j = 0; j < 8; ++j)
                a[row][j] -= f * a[col][j];
        }
    }
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m_[i][j] = a[i][j + 4];
    if (invertible)
        *invertible = true;
    return r;
}

bool Transform3D::isIdentity() const { return *this == Transform3D(); }

bool Transform3D::isAffine() const { return m_[0][3] == 0 && m_[1][3] == 0 && m_[3][3] == 1; }

QTransform Transform3D::affinePart() const
{
    return QTransform(m_[0][0], m_[0][1], m_[1][0], m_[1][1], m_[3][0], m_[3][1]);
}

QTransform Transform3D::planeProjection() const
{
    return QTransform(m_[0][0], m_[0][1], m_[0][3], m_[1][0], m_[1][1], m_[1][3], m_[3][0], m_[3][1], m_[3][3]);
}

QPointF Transform3D::mapPoint(const QPointF &p, bool *inFront) const
{
    const double x = p.x() * m_[0][0] + p.y() * m_[1][0] + m_[3][0];
    const double y = p.x() * m_[0][1] + p.y() * m_[1][1] + m_[3][1];
    const double w = p.x() * m_[0][3] + p.y() * m_[1][3] + m_[3][3];
    if (inFront)
        *inFront = w > 0;
    if (w <= 0)
        return {x, y};
    return {x / w, y / w};
}

bool Transform3D::operator==(const Transform3D &o) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m_[i][j] != o.m_[i][j])
                return false;
    return true;
}

bool Transform3D::fuzzyEquals(const Transform3D &o, double tolerance) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m_[i][j] - o.m_[i][j]) <= tolerance))
                return false;
    return true;
}

QString Transform3D::description() const
{
    QString text = QStringLiteral("[");
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            text += QString::number(m_[i][j], 'g', 8);
            if (j < 3)
                text += QLatin1Char(' ');
        }
        text += i < 3 ? QStringLiteral("; ") : QStringLiteral("]");
    }
    return text;
}

} // namespace plat
