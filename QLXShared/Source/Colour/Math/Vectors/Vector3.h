#pragma once
// A free vector in space with arithmetic, lengths, angles, cross product and
// triangle normals. No operation reports an error: a zero length gives
// infinite or not-a-number components.
//
// Threads: a value type; no shared state.
#include "QLXShared/Source/Colour/Math/Vectors/Position2.h"
#include "QLXShared/Source/Colour/Math/Vectors/Position3.h"
#include "QLXShared/Source/Colour/Math/Vectors/Vector2.h"

#include <cmath>

template <typename T> class Vector3
{
public:
    T x = 0;
    T y = 0;
    T z = 0;

    Vector3() = default;
    Vector3(T x, T y)
        : x(x)
        , y(y)
    {}
    Vector3(T x, T y, T z)
        : x(x)
        , y(y)
        , z(z)
    {}
    // From an array of three values; null gives (0, 0, 0).
    explicit Vector3(const T *values)
    {
        if (values) {
            x = values[0];
            y = values[1];
            z = values[2];
        }
    }
    explicit Vector3(const Position2<T> &position)
        : Vector3(&position)
    {}
    // z = 0; null gives (0, 0, 0).
    explicit Vector3(const Position2<T> *position)
    {
        if (position) {
            x = position->x;
            y = position->y;
        }
    }
    explicit Vector3(const Position3<T> &position)
        : Vector3(&position)
    {}
    // Null gives (0, 0, 0).
    explicit Vector3(const Position3<T> *position)
    {
        if (position) {
            x = position->x;
            y = position->y;
            z = position->z;
        }
    }
    explicit Vector3(const Vector2<T> &vector)
        : Vector3(&vector)
    {}
    // z = 0; null gives (0, 0, 0).
    explicit Vector3(const Vector2<T> *vector)
    {
        if (vector) {
            x = vector->x;
            y = vector->y;
        }
    }
    Vector3(const Vector3 &) = default;
    Vector3 &operator=(const Vector3 &) = default;

    Vector3 operator+(const Vector3 &b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3 operator-(const Vector3 &b) const { return {x - b.x, y - b.y, z - b.z}; }
    // The dot product.
    T operator*(const Vector3 &b) const { return x * b.x + y * b.y + z * b.z; }
    // The cross product this x b.
    Vector3 operator^(const Vector3 &b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }

    Vector3 operator+(T s) const { return {x + s, y + s, z + s}; }
    Vector3 operator-(T s) const { return {x - s, y - s, z - s}; }
    Vector3 operator*(T s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(T s) const { return {x / s, y / s, z / s}; }
    Vector3 operator+=(T s)
    {
        x += s;
        y += s;
        z += s;
        return *this;
    }
    Vector3 operator-=(T s)
    {
        x -= s;
        y -= s;
        z -= s;
        return *this;
    }
    Vector3 operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Division by exactly 0 gives the zero vector (not-a-number divides).
    Vector3 operator/=(T s)
    {
        if (s == 0) {
            x = y = z = 0;
        } else {
            x /= s;
            y /= s;
            z /= s;
        }
        return *this;
    }
    Vector3 operator+() const { return *this; }
    Vector3 operator-() const { return {-x, -y, -z}; }

    T magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    // Cosine and sine of the angle between this vector and other.
    T cos(const Vector3 &other) const { return (T(1) / magnitude()) * (T(1) / other.magnitude()) * (*this * other); }
    T sin(const Vector3 &other) const
    {
        return (T(1) / magnitude()) * (T(1) / other.magnitude()) * (*this ^ other).magnitude();
    }
    Vector3 normalize() const
    {
        const T scale = T(1) / magnitude();
        return {x * scale, y * scale, z * scale};
    }
    // Scales to unit length in place when the length differs from 1 by more
    // than the tolerance; answers whether it did.
    bool renormalize(T tolerance)
    {
        const T m = magnitude();
        if (!(tolerance < std::fabs(m - T(1))))
            return false;
        const T scale = T(1) / m;
        x *= scale;
        y *= scale;
        z *= scale;
        return true;
    }
    // Component-wise distance to other.
    Vector3 diff(const Vector3 &other) const
    {
        return {std::fabs(other.x - x), std::fabs(other.y - y), std::fabs(other.z - z)};
    }
    Position3<T> position() const { return {x, y, z}; }

    // Unit normal of the triangle (this, a, b), oriented by the order of its corners.
    Vector3 normals(const Vector3 &a, const Vector3 &b) const
    {
        const Vector3 u = (a - *this).normalize();
        const Vector3 v = (b - *this).normalize();
        return (u ^ v).normalize();
    }
    Vector3 normals(const Position3<T> &a, const Position3<T> &b) const { return normals(Vector3(a), Vector3(b)); }

    // Height above the point (x, y) of the sphere of radius r about the
    // origin; 0 outside it. z plays no part.
    T IsInsideSphere(T r) const
    {
        const T q = x * x + y * y;
        const T rSquared = r * r;
        if (q > rSquared)
            return 0;
        return std::sqrt(rSquared - q);
    }
};
