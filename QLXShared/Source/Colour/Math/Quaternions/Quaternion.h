#pragma once
// A quaternion (scalar part w, vector part x, y, z) for rotations: conversion
// to and from an axis-angle rotation in degrees, composition, conjugation and
// normalisation. No operation reports an error: degenerate input gives
// infinite or not-a-number components.
//
// A rotation, as the conversions read and write it, is an array of four values:
// the angle in degrees, then the axis x, y, z.
//
// Threads: a value type; no shared state.
#include "QLXShared/Source/Colour/Math/Vectors/Position3.h"
#include "QLXShared/Source/Colour/Math/Vectors/Vector3.h"

#include <cmath>

template <typename T> class Quaternion
{
public:
    T w = 0;
    T x = 0;
    T y = 0;
    T z = 0;

    Quaternion() = default;
    Quaternion(T w, T x, T y, T z)
        : w(w)
        , x(x)
        , y(y)
        , z(z)
    {}
    // Vector part from an array of three values; null gives zeros.
    Quaternion(T w, const T *vectorPart)
        : w(w)
    {
        if (vectorPart) {
            x = vectorPart[0];
            y = vectorPart[1];
            z = vectorPart[2];
        }
    }
    Quaternion(T w, const Vector3<T> &vectorPart)
        : Quaternion(w, &vectorPart)
    {}
    Quaternion(T w, const Vector3<T> *vectorPart)
        : w(w)
    {
        if (vectorPart) {
            x = vectorPart->x;
            y = vectorPart->y;
            z = vectorPart->z;
        }
    }
    Quaternion(T w, const Position3<T> &vectorPart)
        : Quaternion(w, &vectorPart)
    {}
    Quaternion(T w, const Position3<T> *vectorPart)
        : w(w)
    {
        if (vectorPart) {
            x = vectorPart->x;
            y = vectorPart->y;
            z = vectorPart->z;
        }
    }
    Quaternion(const Quaternion &) = default;
    Quaternion &operator=(const Quaternion &) = default;

    Quaternion operator+(const Quaternion &b) const { return {w + b.w, x + b.x, y + b.y, z + b.z}; }
    Quaternion operator-(const Quaternion &b) const { return {w - b.w, x - b.x, y - b.y, z - b.z}; }
    // The Hamilton product b * this: for unit quaternions, this rotation
    // followed by the rotation b.
    Quaternion operator^(const Quaternion &b) const
    {
        return {b.w * w - b.x * x - b.y * y - b.z * z, b.y * z - b.z * y + b.w * x + b.x * w,
                b.z * x - b.x * z + b.w * y + b.y * w, b.x * y - b.y * x + b.w * z + b.z * w};
    }
    // The four-component dot product.
    T operator*(const Quaternion &b) const { return w * b.w + x * b.x + y * b.y + z * b.z; }

    Quaternion operator+(T s) const { return {w + s, x + s, y + s, z + s}; }
    Quaternion operator-(T s) const { return {w - s, x - s, y - s, z - s}; }
    Quaternion operator*(T s) const { return {w * s, x * s, y * s, z * s}; }
    Quaternion operator/(T s) const { return *this * (T(1) / s); }
    Quaternion operator+=(T s)
    {
        *this = *this + s;
        return *this;
    }
    Quaternion operator-=(T s)
    {
        *this = *this - s;
        return *this;
    }
    Quaternion operator*=(T s)
    {
        *this = *this * s;
        return *this;
    }
    // Division by exactly 0 gives the zero quaternion (not-a-number divides).
    Quaternion operator/=(T s)
    {
        if (s == 0) {
            w = x = y = z = 0;
        } else {
            w /= s;
            x /= s;
            y /= s;
            z /= s;
        }
        return *this;
    }
    Quaternion operator+() const { return *this; }
    // The conjugate.
    Quaternion operator-() const { return {w, -x, -y, -z}; }

    T magnitude() const { return std::sqrt(w * w + x * x + y * y + z * z); }
    Quaternion normalize() const { return *this * (T(1) / magnitude()); }
    // Scales to unit length in place when the length differs from 1 by more
    // than the tolerance; answers whether it did.
    bool renormalize(T tolerance)
    {
        const T m = magnitude();
        if (!(tolerance < std::fabs(m - T(1))))
            return false;
        *this = *this * (T(1) / m);
        return true;
    }

    // When w is within the tolerance of 1 (no rotation), writes the rotation
    // (0, 1, 0, 0) and answers true; otherwise leaves rotation alone.
    bool IsIdentityRotation(T tolerance, T rotation[4]) const
    {
        if (!(std::fabs(w - T(1)) < tolerance))
            return false;
        rotation[0] = 0;
        rotation[1] = 1;
        rotation[2] = 0;
        rotation[3] = 0;
        return true;
    }
    // Sets this quaternion from a rotation; only a unit axis gives a unit quaternion.
    void RotationToQuaternion(const T rotation[4])
    {
        const T halfAngle = static_cast<T>(static_cast<double>(rotation[0]) * 0.008726646259971648);
        const T s = std::sin(halfAngle);
        w = std::cos(halfAngle);
        x = s * rotation[1];
        y = s * rotation[2];
        z = s * rotation[3];
    }
    // Writes this unit quaternion as a rotation. Callers test
    // IsIdentityRotation first: without a rotation the axis is not defined.
    void QuaternionToRotation(T rotation[4]) const
    {
        const T halfAngle = std::acos(w);
        const T axisScale = T(1) / std::sin(halfAngle);
        rotation[0] = static_cast<T>(halfAngle * 114.59155902616465);
        rotation[1] = x * axisScale;
        rotation[2] = y * axisScale;
        rotation[3] = z * axisScale;
    }

    Position3<T> position() const { return {x, y, z}; }
    Vector3<T> vector() const { return {x, y, z}; }
};
