// Vectors, positions and quaternions of the maths layer, in both precisions.
#include "QLXShared/Source/Colour/Math/Quaternions/Quaternion.h"
#include "QLXShared/Source/Colour/Math/Vectors/Vector2.h"
#include "QLXShared/Source/Colour/Math/Vectors/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

template <typename T> class MathValues : public testing::Test
{
protected:
    static double eps() { return std::is_same_v<T, float> ? 1e-6 : 1e-14; }
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(MathValues, Precisions);

template <typename V> void expectVector3(const V &v, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(double(v.x), x, tolerance);
    EXPECT_NEAR(double(v.y), y, tolerance);
    EXPECT_NEAR(double(v.z), z, tolerance);
}

template <typename T>
void expectQuaternion(const Quaternion<T> &q, double w, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(double(q.w), w, tolerance);
    EXPECT_NEAR(double(q.x), x, tolerance);
    EXPECT_NEAR(double(q.y), y, tolerance);
    EXPECT_NEAR(double(q.z), z, tolerance);
}

TYPED_TEST(MathValues, VectorConstruction)
{
    using T = TypeParam;
    const Position3<T> *noPosition = nullptr;
    const T *noArray = nullptr;
    expectVector3(Vector3<T>(noPosition), 0, 0, 0, 0);
    expectVector3(Vector3<T>(noArray), 0, 0, 0, 0);
    expectVector3(Vector3<T>(Vector2<T>(1, 2)), 1, 2, 0, 0);
    expectVector3(Vector3<T>(T(4), T(5)), 4, 5, 0, 0);
    const Position2<T> p2 {7, 8};
    expectVector3(Vector3<T>(p2), 7, 8, 0, 0);
    expectVector3(Vector3<T>(&p2), 7, 8, 0, 0);
    const Position3<T> p3 {1, 2, 3};
    expectVector3(Vector3<T>(p3), 1, 2, 3, 0);
    const T values[] = {9, 8, 7};
    expectVector3(Vector3<T>(values), 9, 8, 7, 0);
    const Vector2<T> fromPosition(&p2);
    EXPECT_EQ(fromPosition.x, T(7));
    EXPECT_EQ(fromPosition.y, T(8));
    const Vector2<T> fromNothing(static_cast<const Position2<T> *>(nullptr));
    EXPECT_EQ(fromNothing.x, T(0));
}

TYPED_TEST(MathValues, CrossDotAndAngles)
{
    using T = TypeParam;
    const Vector3<T> x(1, 0, 0);
    const Vector3<T> y(0, 1, 0);
    expectVector3(x ^ y, 0, 0, 1, 0);
    EXPECT_EQ(x * y, T(0));
    EXPECT_NEAR(double(x.cos(y)), 0.0, this->eps());
    EXPECT_NEAR(double(x.sin(y)), 1.0, this->eps());
    const Vector3<T> diagonal(1, 1, 0);
    EXPECT_NEAR(double(x.cos(diagonal)), std::sqrt(0.5), this->eps());
    EXPECT_NEAR(double(Vector2<T>(1, 0).cos(Vector2<T>(0, 2))), 0.0, this->eps());
    EXPECT_EQ(Vector3<T>(1, 2, 3) * Vector3<T>(4, 5, 6), T(32));
    EXPECT_EQ(Vector3<T>(2, 3, 6).magnitude(), T(7));
    EXPECT_EQ(Vector2<T>(3, 4).magnitude(), T(5));
}

TYPED_TEST(MathValues, TriangleNormals)
{
    using T = TypeParam;
    const Vector3<T> origin;
    const Vector3<T> a(1, 0, 0);
    const Vector3<T> b(0, 1, 0);
    expectVector3(origin.normals(a, b), 0, 0, 1, this->eps());
    expectVector3(origin.normals(b, a), 0, 0, -1, this->eps());
    expectVector3(origin.normals(Position3<T> {T(2), T(0), T(0)}, Position3<T> {T(0), T(5), T(0)}), 0, 0, 1,
                  this->eps());
}

TYPED_TEST(MathValues, HeightAboveTheSphere)
{
    using T = TypeParam;
    EXPECT_EQ(Vector3<T>(0, 1, 5).IsInsideSphere(1), T(0));
    EXPECT_EQ(Vector3<T>(0, 0, 7).IsInsideSphere(1), T(1));
    EXPECT_EQ(Vector3<T>(1, 1, 0).IsInsideSphere(1), T(0));
    EXPECT_EQ(Vector3<T>(3, 0, 0).IsInsideSphere(5), T(4));
}

TYPED_TEST(MathValues, ScalarDivision)
{
    using T = TypeParam;
    Vector2<T> v(3, 4);
    const Vector2<T> returned = (v /= T(0));
    EXPECT_EQ(v.x, T(0));
    EXPECT_EQ(v.y, T(0));
    EXPECT_EQ(returned.x, T(0));
    Vector2<T> w(0, 5);
    w /= T(2);
    EXPECT_EQ(w.y, T(2.5));
    const Vector2<T> q = Vector2<T>(3, 4) / T(0);
    EXPECT_TRUE(std::isinf(q.x) && std::isinf(q.y));
    Vector3<T> n(1, 2, 3);
    n /= std::numeric_limits<T>::quiet_NaN();
    EXPECT_TRUE(std::isnan(n.x));
    Vector3<T> zero(1, 2, 3);
    zero /= T(0);
    expectVector3(zero, 0, 0, 0, 0);
}

TYPED_TEST(MathValues, VectorArithmetic)
{
    using T = TypeParam;
    const Vector3<T> a(1, 2, 3);
    const Vector3<T> b(4, 6, 8);
    expectVector3(a + b, 5, 8, 11, 0);
    expectVector3(a - b, -3, -4, -5, 0);
    expectVector3(a + T(1), 2, 3, 4, 0);
    expectVector3(a - T(1), 0, 1, 2, 0);
    expectVector3(a * T(2), 2, 4, 6, 0);
    expectVector3(b / T(2), 2, 3, 4, 0);
    expectVector3(-a, -1, -2, -3, 0);
    expectVector3(+a, 1, 2, 3, 0);
    expectVector3(b.diff(a), 3, 4, 5, 0);
    expectVector3(a.diff(b), 3, 4, 5, 0);
    Vector3<T> c = a;
    expectVector3(c += T(1), 2, 3, 4, 0);
    expectVector3(c -= T(2), 0, 1, 2, 0);
    expectVector3(c *= T(3), 0, 3, 6, 0);
    const Position3<T> p = a.position();
    expectVector3(p, 1, 2, 3, 0);
    Vector2<T> s(1, 2);
    s.swap();
    EXPECT_EQ(s.x, T(2));
    EXPECT_EQ(s.y, T(1));
    const Position2<T> p2 = s.position();
    EXPECT_EQ(p2.x, T(2));
}

TYPED_TEST(MathValues, NormalizeAndRenormalize)
{
    using T = TypeParam;
    Vector2<T> v(3, 4);
    EXPECT_TRUE(v.renormalize(T(0.01)));
    EXPECT_NEAR(double(v.x), 0.6, this->eps());
    EXPECT_NEAR(double(v.y), 0.8, this->eps());
    Vector2<T> unit(T(0.6), T(0.8));
    EXPECT_FALSE(unit.renormalize(T(0.01)));
    EXPECT_EQ(unit.x, T(0.6));

    const Vector3<T> n = Vector3<T>(0, 0, 2).normalize();
    expectVector3(n, 0, 0, 1, 0);
    const Vector3<T> zero;
    EXPECT_TRUE(std::isnan(zero.normalize().x));
    EXPECT_TRUE(std::isnan(zero.cos(Vector3<T>(1, 0, 0))));
    EXPECT_TRUE(std::isnan(Vector2<T>().normalize().y));
}

TYPED_TEST(MathValues, RotationsToAndFromQuaternions)
{
    using T = TypeParam;
    const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-12;
    const T quarterTurn[4] = {90, 0, 0, 1};
    Quaternion<T> q;
    q.RotationToQuaternion(quarterTurn);
    expectQuaternion(q, 0.70710678, 0, 0, 0.70710678, 1e-7);
    T rotation[4] = {};
    q.QuaternionToRotation(rotation);
    EXPECT_NEAR(double(rotation[0]), 90.0, tolerance);
    EXPECT_NEAR(double(rotation[1]), 0.0, tolerance);
    EXPECT_NEAR(double(rotation[2]), 0.0, tolerance);
    EXPECT_NEAR(double(rotation[3]), 1.0, tolerance);

    const T halfTurn[4] = {180, 1, 0, 0};
    q.RotationToQuaternion(halfTurn);
    expectQuaternion(q, 0, 1, 0, 0, 1e-7);

    // An arbitrary unit axis survives the round trip.
    const double axis = 1.0 / std::sqrt(3.0);
    const T tilted[4] = {T(37), T(axis), T(axis), T(axis)};
    q.RotationToQuaternion(tilted);
    EXPECT_NEAR(double(q.magnitude()), 1.0, tolerance);
    q.QuaternionToRotation(rotation);
    EXPECT_NEAR(double(rotation[0]), 37.0, tolerance * 10);
    EXPECT_NEAR(double(rotation[1]), axis, tolerance);
}

TYPED_TEST(MathValues, IdentityRotation)
{
    using T = TypeParam;
    T rotation[4] = {5, 5, 5, 5};
    EXPECT_TRUE(Quaternion<T>(1, 0, 0, 0).IsIdentityRotation(T(1e-6), rotation));
    EXPECT_EQ(rotation[0], T(0));
    EXPECT_EQ(rotation[1], T(1));
    EXPECT_EQ(rotation[2], T(0));
    EXPECT_EQ(rotation[3], T(0));
    T untouched[4] = {5, 5, 5, 5};
    EXPECT_FALSE(Quaternion<T>(T(0.5), T(0.5), T(0.5), T(0.5)).IsIdentityRotation(T(1e-6), untouched));
    EXPECT_EQ(untouched[0], T(5));
    EXPECT_EQ(untouched[3], T(5));
}

TYPED_TEST(MathValues, HamiltonProducts)
{
    using T = TypeParam;
    const Quaternion<T> i(0, 1, 0, 0);
    const Quaternion<T> j(0, 0, 1, 0);
    const Quaternion<T> k(0, 0, 0, 1);
    expectQuaternion(i ^ j, 0, 0, 0, -1, 0);
    expectQuaternion(j ^ i, 0, 0, 0, 1, 0);
    expectQuaternion(k ^ k, -1, 0, 0, 0, 0);

    // a ^ b is the rotation a followed by b: a quarter turn about z then one
    // about x equals the product (x rotation) * (z rotation).
    const T aboutZ[4] = {90, 0, 0, 1};
    const T aboutX[4] = {90, 1, 0, 0};
    Quaternion<T> a;
    Quaternion<T> b;
    a.RotationToQuaternion(aboutZ);
    b.RotationToQuaternion(aboutX);
    const Quaternion<T> combined = a ^ b;
    expectQuaternion(combined, 0.5, 0.5, -0.5, 0.5, 1e-6);
    EXPECT_EQ(Quaternion<T>(1, 2, 3, 4) * Quaternion<T>(5, 6, 7, 8), T(70));
}

TYPED_TEST(MathValues, QuaternionArithmetic)
{
    using T = TypeParam;
    expectQuaternion(-Quaternion<T>(1, 2, 3, 4), 1, -2, -3, -4, 0);
    expectQuaternion(+Quaternion<T>(1, 2, 3, 4), 1, 2, 3, 4, 0);
    expectQuaternion(Quaternion<T>(1, 2, 3, 4) + Quaternion<T>(1, 1, 1, 1), 2, 3, 4, 5, 0);
    expectQuaternion(Quaternion<T>(1, 2, 3, 4) - Quaternion<T>(1, 1, 1, 1), 0, 1, 2, 3, 0);
    expectQuaternion(Quaternion<T>(1, 2, 3, 4) + T(1), 2, 3, 4, 5, 0);
    expectQuaternion(Quaternion<T>(1, 2, 3, 4) * T(2), 2, 4, 6, 8, 0);
    Quaternion<T> q(2, 4, 6, 8);
    expectQuaternion(q / T(2), 1, 2, 3, 4, 0);
    const Quaternion<T> infinite = q / T(0);
    EXPECT_TRUE(std::isinf(infinite.w) && std::isinf(infinite.z));
    const Quaternion<T> returned = (q /= T(0));
    expectQuaternion(q, 0, 0, 0, 0, 0);
    expectQuaternion(returned, 0, 0, 0, 0, 0);
    Quaternion<T> r(1, 1, 1, 1);
    expectQuaternion(r -= T(1), 0, 0, 0, 0, 0);
    expectQuaternion(r += T(2), 2, 2, 2, 2, 0);
    expectQuaternion(r *= T(0.5), 1, 1, 1, 1, 0);
}

TYPED_TEST(MathValues, QuaternionNormalisation)
{
    using T = TypeParam;
    Quaternion<T> q(2, 0, 0, 0);
    EXPECT_TRUE(q.renormalize(T(0.001)));
    expectQuaternion(q, 1, 0, 0, 0, 0);
    EXPECT_FALSE(q.renormalize(T(0.001)));
    expectQuaternion(Quaternion<T>(0, 3, 0, 4).normalize(), 0, 0.6, 0, 0.8, this->eps());
    EXPECT_TRUE(std::isnan(Quaternion<T>().normalize().w));
}

TYPED_TEST(MathValues, QuaternionVectorParts)
{
    using T = TypeParam;
    const T values[] = {1, 2, 3};
    expectQuaternion(Quaternion<T>(T(4), values), 4, 1, 2, 3, 0);
    expectQuaternion(Quaternion<T>(T(4), static_cast<const T *>(nullptr)), 4, 0, 0, 0, 0);
    const Vector3<T> v(5, 6, 7);
    expectQuaternion(Quaternion<T>(T(1), v), 1, 5, 6, 7, 0);
    expectQuaternion(Quaternion<T>(T(1), &v), 1, 5, 6, 7, 0);
    expectQuaternion(Quaternion<T>(T(1), static_cast<const Vector3<T> *>(nullptr)), 1, 0, 0, 0, 0);
    const Position3<T> p {8, 9, 10};
    expectQuaternion(Quaternion<T>(T(1), p), 1, 8, 9, 10, 0);
    expectQuaternion(Quaternion<T>(T(1), static_cast<const Position3<T> *>(nullptr)), 1, 0, 0, 0, 0);
    const Quaternion<T> q(1, 2, 3, 4);
    expectVector3(q.vector(), 2, 3, 4, 0);
    expectVector3(q.position(), 2, 3, 4, 0);
}
