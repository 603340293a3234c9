// Rectangle, size and point functions; the 16-bit rectangle conversions.
#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXShared/Source/Utils/ShortRect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct MultipleCase
{
    double value;
    int expected;
};

TEST(GeometryFunctions, MultipleOf32RoundsHalvesAwayFromZero)
{
    const MultipleCase cases[] = {
        {47.9, 32}, {48, 64},   {1279, 1280}, {-16, -32}, {-15.9, 0},      {0, 0},
        {16, 32},   {15.99, 0}, {1920, 1920}, {kNaN, 0},  {1e30, INT_MAX}, {-1e30, INT_MIN},
    };
    for (const MultipleCase &c : cases)
        EXPECT_EQ(MultipleOf32(c.value), c.expected) << "value " << c.value;
}

TEST(GeometryFunctions, MultipleOf32OfPointsSizesAndRects)
{
    EXPECT_EQ(NSMultipleOf32Point(QPointF(47.9, 48)), QPointF(32, 64));
    EXPECT_EQ(NSMultipleOf32Size(QSizeF(1279, -16)), QSizeF(1280, -32));
    // The origin of a rectangle stays as it is.
    EXPECT_EQ(NSMultipleOf32Rect(QRectF(3.5, 7.25, 47.9, 48)), QRectF(3.5, 7.25, 32, 64));
}

TEST(GeometryFunctions, FlooringAndCentres)
{
    EXPECT_EQ(NSFloorIntegralRect(QRectF(0.5, 0.5, 10.7, 10.2)), QRectF(0, 0, 10, 10));
    // Each component is floored on its own, so the rectangle can shrink.
    EXPECT_EQ(NSFloorIntegralRect(QRectF(-0.5, 1.9, 3.99, 0.2)), QRectF(-1, 1, 3, 0));
    EXPECT_EQ(NSFloorIntegralSize(QSizeF(10.7, -0.2)), QSizeF(10, -1));
    EXPECT_EQ(NSCenterOfRect(QRectF(10, 20, 100, 50)), QPointF(60, 45));
    EXPECT_EQ(NSCenterOfRect(QRectF(-10, -10, 5, 5)), QPointF(-7.5, -7.5));
}

TEST(GeometryFunctions, RectTextHasNoDecimals)
{
    EXPECT_EQ(NSStringFromCGRect(QRectF(0, 0, 2.4, 2.6)), QStringLiteral("{{0,0}, {2,3}}"));
    EXPECT_EQ(NSStringFromCGRect(QRectF(-12.2, 1080, 1920, 0.49)), QStringLiteral("{{-12,1080}, {1920,0}}"));
}

struct EmptyCase
{
    QSizeF size;
    bool empty;
};

TEST(GeometryFunctions, EmptySizes)
{
    const EmptyCase cases[] = {
        {{0, 10}, true},    {{10, -1}, true},   {{1, 1}, false},    {{-0.0, 5}, true},
        {{kNaN, 5}, false}, {{5, kNaN}, false}, {{kNaN, -1}, true}, {{0.001, 0.001}, false},
    };
    for (const EmptyCase &c : cases)
        EXPECT_EQ(NSIsEmptySize(c.size), c.empty) << c.size.width() << " x " << c.size.height();
}

struct SizeToleranceCase
{
    QSizeF a;
    QSizeF b;
    float tolerance;
    bool equal;
};

TEST(GeometryFunctions, SizeToleranceIncludesTheLimit)
{
    const SizeToleranceCase cases[] = {
        {{100, 100}, {101, 100}, 1.0f, true},   {{100, 100}, {101, 100}, 0.5f, false},
        {{100, 100}, {100, 101}, 0.5f, false},  {{100, 100}, {100.5, 99.5}, 0.5f, true}, // exactly at the limit on both
        {{100, 100}, {100, 100}, 0.0f, true},   {{100, 100}, {100.25, 100}, 0.0f, false},
        {{kNaN, 100}, {3, 100}, 0.0f, true}, // a NaN difference counts as equal
        {{100, 100}, {100.1, 100}, 0.1f, true}, // 0.1f widens to 0.100000001...
    };
    for (const SizeToleranceCase &c : cases)
        EXPECT_EQ(NSSizeEqualWithTolerance(c.a, c.b, c.tolerance), c.equal)
            << c.a.width() << "x" << c.a.height() << " vs " << c.b.width() << "x" << c.b.height() << " tol "
            << c.tolerance;
}

struct RectToleranceCase
{
    QRectF a;
    QRectF b;
    float tolerance;
    bool equal;
};

TEST(GeometryFunctions, RectToleranceComparesEveryComponent)
{
    const QRectF base(10, 20, 300, 200);
    const RectToleranceCase cases[] = {
        {base, base, 0.0f, true},
        {base, base.adjusted(2, 0, 2, 0), 2.0f, true}, // x moved by the tolerance
        {base, QRectF(10, 22.5, 300, 200), 2.0f, false}, // y beyond it
        {base, QRectF(10, 20, 302, 198), 2.0f, true}, // width and height at the limit
        {base, QRectF(10, 20, 300, 197.9), 2.0f, false}, // height beyond it
        {base, QRectF(7.9, 20, 300, 200), 2.0f, false}, // x beyond it
        {base, QRectF(kNaN, 20, 300, 200), 0.0f, true}, // NaN difference counts as equal
    };
    for (const RectToleranceCase &c : cases) {
        EXPECT_EQ(CGRectEqualToRectWithTolerance(c.a, c.b, c.tolerance), c.equal);
        EXPECT_EQ(NSRectEqualToRectWithTolerance(c.a, c.b, c.tolerance), c.equal);
    }
}

TEST(GeometryFunctions, FlipWithoutScreensUsesHeightZero)
{
    // This suite runs without a GUI application, so there is no primary screen.
    EXPECT_EQ(QLXFlipFromCocoaToQuartzCoords(QPointF(12, 30)), QPointF(12, -30));
}

TEST(ShortRect, ConvertsBothWays)
{
    const QLXShortRect r {10, 20, 110, 220}; // top, left, bottom, right
    EXPECT_EQ(RectToNSRect(&r), QRectF(20, 10, 200, 100));
    EXPECT_EQ(RectToNSRect(nullptr), QRectF());

    QLXShortRect out {1, 2, 3, 4};
    NSRectToRect(&out, QRectF(20.9, 10.7, 199.5, 99.6)); // whole parts, not rounding
    EXPECT_EQ(out.top, 10);
    EXPECT_EQ(out.left, 20);
    EXPECT_EQ(out.bottom, 110);
    EXPECT_EQ(out.right, 220);

    NSRectToRect(&out, QRectF(-1e9, 40000, kNaN, 10)); // saturated, NaN gives 0
    EXPECT_EQ(out.left, INT16_MIN);
    EXPECT_EQ(out.top, INT16_MAX);
    EXPECT_EQ(out.right, 0);
    EXPECT_EQ(out.bottom, INT16_MAX);

    NSRectToRect(nullptr, QRectF(1, 2, 3, 4)); // nothing to write, no crash
}

} // namespace

#include "QLXShared/Source/Utils/ScreenFrameUnion.h"

namespace {

struct ConstrainCase
{
    QRectF rect;
    QRectF expected;
};

TEST(ScreenFrameUnion, ConstrainRectMovesThenShrinksIntoTheBounds)
{
    const QRectF bounds(0, 0, 1440, 900);
    const ConstrainCase cases[] = {
        {{-50, 10, 100, 100}, {0, 10, 100, 100}},   {{1400, 850, 100, 100}, {1340, 800, 100, 100}},
        {{10, 10, 2000, 1000}, {0, 0, 1440, 900}},  {{100, 100, 200, 200}, {100, 100, 200, 200}}, // inside: unchanged
        {{-10, -10, 1440, 900}, {0, 0, 1440, 900}}, {{500, -300, 100, 1200}, {500, 0, 100, 900}}, // too tall only
    };
    for (const ConstrainCase &c : cases)
        EXPECT_EQ(ScreenFrameUnion::constrainRect(nullptr, c.rect, bounds), c.expected)
            << NSStringFromCGRect(c.rect).toStdString();

    // Bounds away from the origin (a second screen to the left, below).
    const QRectF side(-1280, -200, 1280, 1024);
    EXPECT_EQ(ScreenFrameUnion::constrainRect(nullptr, QRectF(-100, 700, 300, 300), side), QRectF(-300, 524, 300, 300));
    EXPECT_EQ(ScreenFrameUnion::constrainRect(nullptr, QRectF(-5000, -5000, 10, 10), side),
              QRectF(-1280, -200, 10, 10));
}

TEST(ScreenFrameUnion, WithoutScreensNothingIsFound)
{
    EXPECT_EQ(ScreenFrameUnion::allScreensFrame(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(ScreenFrameUnion::screenUnderPoint(QPointF(1, 1)), nullptr);
    EXPECT_EQ(ScreenFrameUnion::bestScreenIntersectingRect(QRectF(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(ScreenFrameUnion::screenUnderMouse(), nullptr);
    const QRectF r(5, 6, 7, 8);
    EXPECT_EQ(ScreenFrameUnion::localRectRelativeBestIntersectingScreen(r), r);
    EXPECT_EQ(ScreenFrameUnion::constrainRectToScreenWithDisplayID(r, 42), r);
    EXPECT_EQ(ScreenFrameUnion::directDisplayID(nullptr), 0u);
}

struct GeometryRectPairCase
{
    const char *what;
    QRectF a;
    QRectF b;
    QRectF united;
    QRectF overlap;
};

// Empty rectangles (zero, negative or NaN sizes, null ones) count for
// nothing in unions; overlaps that are lines or points are none.
TEST(GeometryFunctions, RectanglesUniteAndIntersectAsAreas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(QLXIsEmptyRect(QRectF()));
    EXPECT_TRUE(QLXIsEmptyRect(QRectF(5, 5, 0, 10)));
    EXPECT_TRUE(QLXIsEmptyRect(QRectF(5, 5, 10, -1)));
    EXPECT_TRUE(QLXIsEmptyRect(QRectF(0, 0, nan, 10)));
    EXPECT_FALSE(QLXIsEmptyRect(QRectF(-5, -5, 0.5, 0.5)));

    const GeometryRectPairCase cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, {5, 5, 5, 5}},
        {"apart", {0, 0, 10, 10}, {20, 30, 5, 5}, {0, 0, 25, 35}, QRectF()},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 20, 10}, QRectF()},
        {"one inside the other", {0, 0, 100, 50}, {10, 10, 5, 5}, {0, 0, 100, 50}, {10, 10, 5, 5}},
        {"negative origins", {-30, -20, 10, 10}, {-25, -15, 10, 10}, {-30, -20, 15, 15}, {-25, -15, 5, 5}},
        {"empty first", {100, 100, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}, QRectF()},
        {"empty second", {1, 2, 3, 4}, {50, 50, -10, 5}, {1, 2, 3, 4}, QRectF()},
        {"both empty", QRectF(), {7, 7, 0, 3}, {7, 7, 0, 3}, QRectF()},
    };
    for (const GeometryRectPairCase &c : cases) {
        EXPECT_EQ(QLXUnionRect(c.a, c.b), c.united) << c.what;
        EXPECT_EQ(QLXIntersectionRect(c.a, c.b), c.overlap) << c.what;
        EXPECT_TRUE(QLXIntersectionRect(c.a, c.b).isNull() || !QLXIsEmptyRect(QLXIntersectionRect(c.a, c.b))) << c.what;
    }
    // A rectangle with a NaN size is ignored, not spread into the union.
    EXPECT_EQ(QLXUnionRect(QRectF(0, 0, nan, 5), QRectF(1, 1, 2, 2)), QRectF(1, 1, 2, 2));
    EXPECT_TRUE(QLXIntersectionRect(QRectF(0, 0, nan, 5), QRectF(1, 1, 2, 2)).isNull());
}

} // namespace
