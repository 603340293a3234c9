#pragma once
// A free vector in the plane with arithmetic, length, angle and normalisation.
// No operation reports an error: a zero length gives infinite or
// not-a-number components.
//
// Threads: a value type; no shared state.
#include "QLXShared/Source/Colour/Math/Vectors/Position2.h"

#include <cmath>

template <typename T> class Vector2
{
public:
    T x = 0;
    T y = 0;

    Vector2() = default;
    Vector2(T x, T y)
        : x(x)
        , y(y)
    {}
    // From an array of two values; null gives (0, 0).
    explicit Vector2(const T *values)
    {
        if (values) {
            x = values[0];
            y = values[1];
        }
    }
    // From a position; null gives (0, 0).
    explicit Vector2(const Position2<T> *position)
    {
        if (position) {
            x = position->x;
            y = position->y;
        }
    }
    Vector2(const Vector2 &) = default;
    Vector2 &operator=(const Vector2 &) = default;

    Vector2 operator+(const Vector2 &b) const { return {x + b.x, y + b.y}; }
    Vector2 operator-(const Vector2 &b) const { return {x - b.x, y - b.y}; }
    // The dot product.
    T operator*(const Vector2 &b) const { return x * b.x + y * b.y; }

    Vector2 operator+(T s) const { return {x + s, y + s}; }
    Vector2 operator-(T s) const { return {x - s, y - s}; }
    Vector2 operator*(T s) const { return {x * s, y * s}; }
    Vector2 operator/(T s) const { return {x / s, y / s}; }
    Vector2 operator+=(T s)
    {
        x += s;
        y += s;
        return *this;
    }
    Vector2 operator-=(T s)
    {
        x -= s;
        y -= s;
        return *this;
    }
    Vector2 operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Division by exactly 0 gives the zero vector (not-a-number divides).
    Vector2 operator/=(T s)
    {
        if (s == 0) {
            x = y = 0;
        } else {
            x /= s;
            y /= s;
        }
        return *this;
    }
    Vector2 operator+() const { return *this; }
    Vector2 operator-() const { return {-x, -y}; }

    T magnitude() const { return std::sqrt(x * x + y * y); }
    // Cosine of the angle between this vector and other.
    T cos(const Vector2 &other) const { return (T(1) / magnitude()) * (T(1) / other.magnitude()) * (*this * other); }
    Vector2 normalize() const
    {
        const T scale = T(1) / magnitude();
        return {x * scale, y * scale};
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
        return true;
    }
    // Component-wise distance to other.
    Vector2 diff(const Vector2 &other) const { return {std::fabs(other.x - x), std::fabs(other.y - y)}; }
    Position2<T> position() const { return {x, y}; }
    void swap()
    {
        const T previousX = x;
        x = y;
        y = previousX;
    }
};
