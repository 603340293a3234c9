#include "QLXSharedModern/Vector/PositionAndScale.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectVector(const QLXVector3 &v, double x, double y, double z, bool locked, const char *what = "")
{
    EXPECT_EQ(v.x(), x) << what;
    EXPECT_EQ(v.y(), y) << what;
    EXPECT_EQ(v.z(), z) << what;
    EXPECT_EQ(v.locked(), locked) << what;
}

std::shared_ptr<QLXVector3> lockedVector(double x, double y, double z)
{
    auto v = QLXVector3::vectorWithX(x, y, z);
    v->setLocked(true);
    return v;
}

class ZoomPosition : public PositionAndScale
{};

} // namespace

// --- Text form ---------------------------------------------------------------------

TEST(VectorTest, TextFormRoundTrips)
{
    const auto v = QLXVector3::vectorWithX(1.5, 0, -2);
    EXPECT_EQ(v->stringFromVector(), "1.500000,0.000000,-2.000000,0");
    EXPECT_TRUE(QLXVector3::vectorFromString(v->stringFromVector())->isEqual(v.get()));

    const auto locked = lockedVector(1e6, -0.0000004, 3.25);
    EXPECT_EQ(locked->stringFromVector(), "1000000.000000,-0.000000,3.250000,1");
    expectVector(*QLXVector3::vectorFromString(locked->stringFromVector()), 1e6, -0.0, 3.25, true);
}

TEST(VectorTest, ReadingTextForms)
{
    expectVector(*QLXVector3::vectorFromString("1,2,3,1"), 1, 2, 3, true, "locked");
    expectVector(*QLXVector3::vectorFromString(" 2.5e1x, -.5,abc,0"), 25, -0.5, 0, false, "leading numbers");
    expectVector(*QLXVector3::vectorFromString("1,2,3, 7 cats"), 1, 2, 3, true, "any non-zero lock");
    expectVector(*QLXVector3::vectorFromString(",,,"), 0, 0, 0, false, "empty parts");

    for (const char *bad : {"1,2,3", "1,2,3,4,5", "", "1;2;3;0"}) {
        try {
            QLXVector3::vectorFromString(bad);
            ADD_FAILURE() << "no exception for '" << bad << "'";
        } catch (const plat::Exception &e) {
            EXPECT_EQ(e.name(), "BadFormat") << bad;
            EXPECT_EQ(e.reason(), "Bad number format for vector, expected 3 numbers") << bad;
        }
    }
}

TEST(VectorTest, LocaleFreeNumberReading)
{
    struct DoubleCase
    {
        const char *text;
        double expected;
    };
    const DoubleCase doubles[] = {
        {"0.5", 0.5},
        {"  -12.25abc", -12.25},
        {"+3", 3},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1e", 1},
        {"1e+", 1},
        {"2E-2", 0.02},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"1,5", 1},
        {"nan", 0},
        {"inf", 0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"1e-999", 0},
    };
    for (const DoubleCase &c : doubles)
        EXPECT_EQ(QLXVector3::nonLocaleAwareDoubleFromString(c.text), c.expected) << c.text;

    struct IntCase
    {
        const char *text;
        std::int64_t expected;
    };
    const IntCase integers[] = {
        {"42", 42},
        {" -7x", -7},
        {"1.9", 1},
        {"x1", 0},
        {"99999999999", 99999999999},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
    };
    for (const IntCase &c : integers)
        EXPECT_EQ(QLXVector3::nonLocaleAwareIntFromString(c.text), c.expected) << c.text;
}

// --- Lock --------------------------------------------------------------------------

TEST(VectorTest, LockedVectorsChangeNothing)
{
    const auto v = lockedVector(1, 2, 3);
    v->setX(9);
    v->setUniformScaleInXZ(5);
    expectVector(*v, 1, 2, 3, true);

    const auto one = QLXVector3::identity();
    expectVector(*v->add(*one), 1, 2, 3, true, "add");
    expectVector(*v->minus(*one), 1, 2, 3, true, "minus");
    expectVector(*v->multiplyComponents(2.0f), 1, 2, 3, true, "multiplyComponents");
    expectVector(*v->reciprocal(), 1, 2, 3, true, "reciprocal");

    v->setLocked(false);
    expectVector(*v->add(*one), 2, 3, 4, false, "unlocked add");
    expectVector(*v->multiply(*QLXVector3::vectorWithX(2, 3, 4)), 2, 6, 12, false, "multiply");
    expectVector(*QLXVector3::vectorWithX(-1, 2, -0.5)->absolute(), 1, 2, 0.5, false, "absolute");
    expectVector(*QLXVector3::vectorWithX(2, -4, 0.5)->reciprocal(), 0.5, -0.25, 2, false, "reciprocal");
    expectVector(*QLXVector3::vectorWithX(1, 2, 3)->multiplyComponents(0.1f), double(0.1f), 2 * double(0.1f),
                 3 * double(0.1f), false, "factor widened from single precision");
}

TEST(VectorTest, TakingValuesFromAnotherVector)
{
    auto unlocked = QLXVector3::vectorWithX(0, 0, 0);
    unlocked->takeValuesFromOtherVector(*lockedVector(4, 5, 6));
    expectVector(*unlocked, 4, 5, 6, true, "values first, then the lock");

    auto locked = lockedVector(1, 1, 1);
    locked->takeValuesFromOtherVector(*QLXVector3::vectorWithX(7, 8, 9));
    expectVector(*locked, 1, 1, 1, false, "values refused, then unlocked");
}

TEST(VectorTest, EqualityCopiesAndDescription)
{
    const auto zero = lockedVector(0, 0, 0);
    EXPECT_TRUE(zero->isZero());
    EXPECT_FALSE(zero->isEqual(QLXVector3::zero().get()));
    EXPECT_FALSE(zero->isEqual(nullptr));
    EXPECT_TRUE(QLXVector3::identity()->isIdentity());
    EXPECT_FALSE(QLXVector3::vectorWithX(1, 1, 0)->isIdentity());

    const auto copy = zero->copy();
    EXPECT_NE(copy.get(), zero.get());
    EXPECT_TRUE(copy->isEqual(zero.get()));
    EXPECT_EQ(copy->hash(), zero->hash());
    EXPECT_EQ(QLXVector3::vectorWithX(0.0, 1, 2)->hash(), QLXVector3::vectorWithX(-0.0, 1, 2)->hash());

    EXPECT_EQ(QLXVector3::vectorWithSizeAsXZ({640, 480})->description(), "{ x:640.00 y:0.00 z:480.00 locked:No }");
    EXPECT_EQ(zero->description(), "{ x:0.00 y:0.00 z:0.00 locked:Yes }");
}

TEST(VectorTest, UniformScaleKeepsTheRatioAndAMinimum)
{
    const double minimum = double(0.001f);
    struct Case
    {
        const char *what;
        double x, z, s;
        double expectedX, expectedZ;
    };
    const Case cases[] = {
        {"x below z", 2, 8, 2, 1, 4},
        {"tiny, x below z", 2, 8, 0.0001, minimum, 4 * minimum},
        {"tiny, x above z", 8, 2, 0.0001, 4 * minimum, minimum},
        {"x above z", 9, 1, 6, 18, 2},
        {"unchanged when equal", 2, 8, 4, 2, 8},
    };
    for (const Case &c : cases) {
        auto v = QLXVector3::vectorWithX(c.x, 5, c.z);
        v->setUniformScaleInXZ(c.s);
        EXPECT_DOUBLE_EQ(v->x(), c.expectedX) << c.what;
        EXPECT_DOUBLE_EQ(v->z(), c.expectedZ) << c.what;
        EXPECT_EQ(v->y(), 5) << c.what;
    }
}

TEST(VectorTest, KeyValueAccessAndValidation)
{
    auto v = QLXVector3::vectorWithX(4, 0, 1);
    int notices = 0;
    auto token = v->observe(QStringLiteral("uniformScaleInXZ"), plat::ObservingOption::New,
                            [&](const plat::KeyValueChange &) { ++notices; });
    v->setX(9);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(v->valueForKey(QStringLiteral("uniformScaleInXZ")).toDouble(), 3);

    QVariant proposed;
    EXPECT_TRUE(v->validateValueForKey(proposed, QStringLiteral("y")));
    EXPECT_EQ(proposed.toDouble(), 0.0) << "nil becomes the current value";
    proposed = 2.5;
    EXPECT_TRUE(v->validateValueForKey(proposed, QStringLiteral("y")));
    EXPECT_EQ(proposed.toDouble(), 2.5);
}

TEST(VectorTest, VectorArchives)
{
    const auto v = lockedVector(1.25, -2, 1e300);
    plat::ErrorPtr error;
    const auto decoded = keybag::roundTrip(v, &error);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(v.get()));

    using Bag = keybag::KeyBag<10>;
    const auto partial = keybag::decodeAs<QLXVector3>(keybag::archiveOf(Bag::with({{"yval", 3.0}})),
                                                      {{Bag::className(), QLXVector3::kClassName}}, &error);
    ASSERT_TRUE(partial);
    expectVector(*partial, 0, 3, 0, false);

    const auto damaged = keybag::decodeAs<QLXVector3>(keybag::archiveOf(Bag::with({{"xval", "one"}})),
                                                      {{Bag::className(), QLXVector3::kClassName}}, &error);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(error);
}

// --- Position with scale ---------------------------------------------------------------------

TEST(VectorTest, PositionAndScaleValues)
{
    const auto identity = PositionAndScale::identity();
    const auto made = std::make_shared<PositionAndScale>();
    EXPECT_TRUE(made->isEqual(identity.get()));
    EXPECT_EQ(made->hash(), identity->hash());

    const auto zoom = std::make_shared<ZoomPosition>();
    EXPECT_FALSE(zoom->isEqual(identity.get())) << "another class";
    EXPECT_TRUE(zoom->isEqualToScale(identity.get()));

    const auto p = PositionAndScale::positionWithScale({12, 34}, 2);
    EXPECT_EQ(p->description(), "[12.000000x34.000000 @2.00x]");
    const auto copy = p->copy();
    EXPECT_TRUE(copy->isEqual(p.get()));
    copy->setScale(3);
    EXPECT_EQ(p->scale(), 2);
}

TEST(VectorTest, PositionAndScaleArchives)
{
    const auto p = PositionAndScale::positionWithScale({-1.5, 8}, 0.25);
    plat::ErrorPtr error;
    const auto decoded = keybag::roundTrip(p, &error);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(p.get()));

    using Bag = keybag::KeyBag<11>;
    const QList<std::pair<QString, QString>> asPosition {{Bag::className(), PositionAndScale::kClassName}};
    const auto noScale = keybag::decodeAs<PositionAndScale>(keybag::archiveOf(Bag::with({{"position", QPointF(3, 4)}})),
                                                            asPosition, &error);
    ASSERT_TRUE(noScale);
    EXPECT_EQ(noScale->position(), QPointF(3, 4));
    EXPECT_EQ(noScale->scale(), 1) << "a missing scale keeps the new value's 1";

    const auto zeroScale = keybag::decodeAs<PositionAndScale>(keybag::archiveOf(Bag::with({{"scaled", 0.0}})),
                                                              asPosition, &error);
    ASSERT_TRUE(zeroScale);
    EXPECT_EQ(zeroScale->scale(), 0) << "a stored scale is taken as it is";
    EXPECT_EQ(zeroScale->position(), QPointF(0, 0));

    EXPECT_FALSE(
        keybag::decodeAs<PositionAndScale>(keybag::archiveOf(Bag::with({{"scaled", "big"}})), asPosition, &error));
    EXPECT_TRUE(error);
}
