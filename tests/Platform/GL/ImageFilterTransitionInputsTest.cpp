// The shaped holes' compression and the page curl's shadow, on the test X
// server's Mesa renderer: drawn between two flat colours, every pixel away
// from an edge is what the filter's definition gives for each setting.
#include "Platform/GL/FilterImage.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/ImageFilterContext.h"

#include "tests/Platform/GL/FilterTestTarget.h"
#include "tests/support/VkTest.h"

#include <QtGui/QColor>
#include <QtGui/QVector2D>
#include <QtGui/QVector4D>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

// Named, so the unity build keeps these apart from the other filter tests.
namespace transition_inputs_test {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

using Pixel = std::array<double, 4>; // premultiplied, 0..1

const Pixel kA {1, 0, 0, 1}; // the from colour
const Pixel kB {0, 0.5, 1, 1}; // the to colour

class ImageFilterTransitionInputsTest : public vktest::GLFilterTest
{
protected:
    void SetUp() override
    {
        GLFilterTest::SetUp();
        if (HasFatalFailure())
            return;
        lock.emplace(context);
        plat::ErrorPtr error;
        filters = plat::ImageFilterContext::contextForCurrentGLContext(&error);
        ASSERT_TRUE(filters) << (error ? error->description().toStdString() : "");
    }

    void TearDown() override
    {
        filters.reset();
        target.release();
        lock.reset();
    }

    // The filter drawn between the two colours (cropped to the picture) with
    // the inputs; every pixel compared with `expected` (nullopt: near an
    // edge, not compared). Returns how many pixels show the to colour.
    int drawAndCompare(const QString &filter, QVariantMap inputs,
                       const std::function<std::optional<Pixel>(double, double)> &expected, const std::string &label)
    {
        const QRectF picture(0, 0, kWidth, kHeight);
        inputs.insert(
            QStringLiteral("inputImage"),
            plat::FilterImage::toVariant(
                plat::FilterImage::imageWithColour(QColor::fromRgbF(1, 0, 0, 1))->imageByCroppingToRect(picture)));
        inputs.insert(
            QStringLiteral("inputTargetImage"),
            plat::FilterImage::toVariant(
                plat::FilterImage::imageWithColour(QColor::fromRgbF(0, 0.5, 1, 1))->imageByCroppingToRect(picture)));
        target.bind(kWidth, kHeight);
        plat::ErrorPtr error;
        EXPECT_TRUE(filters->drawImage(plat::FilterImage::imageWithFilterOutput(filter, inputs), picture, picture,
                                       QRectF(), &error))
            << label << ": " << (error ? error->description().toStdString() : "");
        const std::vector<unsigned char> pixels = target.read();
        int toColour = 0, wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char *got = &pixels[(size_t(y) * kWidth + x) * 4];
                if (got[0] < 3 && got[2] > 250)
                    ++toColour;
                const std::optional<Pixel> want = expected(x + 0.5, y + 0.5);
                if (!want)
                    continue;
                for (int k = 0; k < 4; ++k) {
                    if (std::abs(got[k] - (*want)[size_t(k)] * 255) > 2 && wrong++ < 5)
                        ADD_FAILURE() << label << " at (" << x << ", " << y << ") channel " << k << ": " << int(got[k])
                                      << ", expected " << (*want)[size_t(k)] * 255;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << label;
        return toColour;
    }

    std::optional<plat::GLContextLock> lock;
    plat::ImageFilterContextPtr filters;
};

bool near(double value, double edge, double margin = 1.5) { return std::abs(value - edge) < margin; }

} // namespace

TEST_F(ImageFilterTransitionInputsTest, CompressionSqueezesTheHolesAcrossTheAngle)
{
    // Radius 12, turned by 0.3 about (40, 30), half-way: the lattice's pitch
    // across the angle is 24 f and the holes are ellipses of half-axes
    // 0.5 sqrt(2) 12 and f times that, f = 12 / (12 + compression).
    const double radius = 12, angle = 0.3, t = 0.5;
    int previous = -1;
    for (const double compression : {0.0, 12.0, 36.0}) {
        const double f = radius / (radius + compression);
        const QVariantMap inputs {{QStringLiteral("inputTime"), t},
                                  {QStringLiteral("inputRadius"), radius},
                                  {QStringLiteral("inputAngle"), angle},
                                  {QStringLiteral("inputCompression"), compression},
                                  {QStringLiteral("inputCenter"), QVector2D(40, 30)}};
        const int holes = drawAndCompare(
            QStringLiteral("CIModTransition"), inputs,
            [&](double px, double py) -> std::optional<Pixel> {
                const double c = std::cos(-angle), s = std::sin(-angle);
                const double qx = c * (px - 40) - s * (py - 30);
                const double qy = (s * (px - 40) + c * (py - 30)) / f;
                const double cx = qx - 2 * radius * std::floor(qx / (2 * radius) + 0.5);
                const double cy = qy - 2 * radius * std::floor(qy / (2 * radius) + 0.5);
                const double distance = std::hypot(cx, cy);
                const double hole = t * std::sqrt(2.0) * radius;
                if (near(distance, hole, 1.5 / f))
                    return std::nullopt;
                return distance < hole ? kB : kA;
            },
            "compression " + std::to_string(compression));
        // The squeezed holes lie closer together: about the same share of
        // the picture, but no two settings draw the same pattern.
        EXPECT_NE(holes, previous) << compression;
        previous = holes;
    }
}

TEST_F(ImageFilterTransitionInputsTest, TheCurlCastsItsShadowOnTheTargetPicture)
{
    // Rolling left to right (angle 0) over the 96-pixel picture with radius
    // 16: L = 96 - t (96 + 16 + W), W = size * 16 when there is a shadow.
    struct Case
    {
        const char *label;
        double size, amount, t;
        QVector4D extent; // the shadow's rectangle; empty: everywhere
    };
    const Case cases[] = {
        {"no shadow", 0.5, 0.0, 0.5, {}},
        {"the default shadow", 0.5, 0.7, 0.5, {}},
        {"a wide dark shadow", 1.0, 1.0, 0.4, {}},
        {"only in the lower half", 1.0, 0.8, 0.5, {0, 0, kWidth, kHeight / 2.0f}},
        {"the end: the to picture whole", 1.0, 1.0, 1.0, {}},
    };
    for (const Case &c : cases) {
        const double r = 16;
        const double w = c.amount > 0 ? c.size * r : 0;
        const double line = kWidth - c.t * (kWidth + r + w);
        const QVariantMap inputs {{QStringLiteral("inputTime"), c.t},
                                  {QStringLiteral("inputAngle"), 0.0},
                                  {QStringLiteral("inputRadius"), r},
                                  {QStringLiteral("inputExtent"), QVector4D(0, 0, kWidth, kHeight)},
                                  {QStringLiteral("inputShadowSize"), c.size},
                                  {QStringLiteral("inputShadowAmount"), c.amount},
                                  {QStringLiteral("inputShadowExtent"), c.extent}};
        const int toColour = drawAndCompare(
            QStringLiteral("CIPageCurlWithShadowTransition"), inputs,
            [&](double px, double py) -> std::optional<Pixel> {
                const double d = px - line;
                if (near(d, 0) || near(d, r) || near(d, r + w) || near(py, c.extent.w()))
                    return std::nullopt;
                if (d < 0)
                    return kA;
                if (d < r) {
                    const double shade = 1 - 0.4 * d / r;
                    return Pixel {kA[0] * shade, 0, 0, 1};
                }
                const bool inExtent = c.extent.z() <= 0 || py < c.extent.w();
                if (d >= r + w || !inExtent)
                    return kB;
                const double k = c.amount * (1 - (d - r) / w);
                return Pixel {kB[0] * (1 - k), kB[1] * (1 - k), kB[2] * (1 - k), 1};
            },
            c.label);
        if (c.t == 1.0) {
            EXPECT_EQ(toColour, kWidth * kHeight) << c.label;
        }
    }
}

} // namespace transition_inputs_test
