// The box blur of the image filters on the test X server's Mesa renderer:
// every way of drawing it (running sums in float textures, their scans
// written as lanes or not, and the direct mean) against the definition — the mean of the (2R + 1)² box, coordinates
// clamped to the image — at every pixel of an odd-sized picture, edges and
// corners included, for radii from none to wider than the picture; and no
// object made after the first round.
#include "Platform/GL/FilterImage.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/ImageFilterContext.h"

#include "tests/Platform/GL/FilterTestTarget.h"
#include "tests/support/VkTest.h"

#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Odd sizes: 76 blocks of 8 across (three passes over the block sums), 13
// down (two), neither a whole number of blocks.
constexpr int kBlurWidth = 601;
constexpr int kBlurHeight = 97;

// Premultiplied RGBA at (x, y), y counted from the bottom row as OpenGL does:
// gradients, a sharp-edged block and a varying alpha.
std::array<int, 4> blurPattern(int x, int y)
{
    const int alpha = 128 + (x * 3 + y * 5) % 128;
    const bool block = x >= 150 && x < 180 && y >= 10 && y < 40;
    const int r = block ? 255 : (x * 255) / (kBlurWidth - 1);
    const int g = (y * 255) / (kBlurHeight - 1);
    const int b = ((x / 7 + y / 5) % 2) ? 230 : 20;
    return {r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha};
}

using Pattern = std::function<std::array<int, 4>(int, int)>;

// The definition: the mean of the (2R + 1)² box of `pattern` at width x
// height (blurPattern's picture unless given), coordinates clamped to the
// picture. The box's sum is exact in integers and taken separably through
// running sums along each axis (a clamped coordinate counts the edge pixel
// once more), so the reference costs a few operations a pixel whatever the
// radius.
std::vector<std::array<double, 4>> blurReference(int radius, const Pattern &pattern = blurPattern,
                                                 int width = kBlurWidth, int height = kBlurHeight)
{
    const auto at = [width](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    std::vector<std::array<std::int64_t, 4>> values(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = pattern(x, y);
            for (size_t k = 0; k < 4; ++k)
                values[at(x, y)][k] = c[k];
        }
    // The clamped box sum along one line of `count` values, the i-th at
    // line(i), into out(i).
    std::vector<std::array<std::int64_t, 4>> prefix;
    const auto boxSums = [&](int count, const auto &line, const auto &out) {
        prefix.assign(size_t(count) + 1, {});
        for (int i = 0; i < count; ++i)
            for (size_t k = 0; k < 4; ++k)
                prefix[size_t(i) + 1][k] = prefix[size_t(i)][k] + line(i)[k];
        for (int i = 0; i < count; ++i) {
            const int from = i - radius;
            const int to = i + radius;
            const int inFrom = std::max(from, 0);
            const int inTo = std::min(to, count - 1);
            std::array<std::int64_t, 4> sum;
            for (size_t k = 0; k < 4; ++k)
                sum[k] = prefix[size_t(inTo) + 1][k] - prefix[size_t(inFrom)][k]
                         + std::int64_t(inFrom - from) * line(0)[k] + std::int64_t(to - inTo) * line(count - 1)[k];
            out(i, sum);
        }
    };
    std::vector<std::array<std::int64_t, 4>> rows(values.size());
    for (int y = 0; y < height; ++y)
        boxSums(
            width, [&](int x) { return values[at(x, y)]; },
            [&](int x, const std::array<std::int64_t, 4> &sum) { rows[at(x, y)] = sum; });
    std::vector<std::array<double, 4>> out(values.size());
    const double n = 2.0 * radius + 1;
    for (int x = 0; x < width; ++x)
        boxSums(
            height, [&](int y) { return rows[at(x, y)]; },
            [&](int y, const std::array<std::int64_t, 4> &sum) {
                for (size_t k = 0; k < 4; ++k)
                    out[at(x, y)][k] = double(sum[k]) / (n * n);
            });
    return out;
}

// A picture of `pattern` at the size ((x, y) counted from the bottom row).
QImage patternPicture(const Pattern &pattern, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = pattern(x, y);
            picture.setPixel(x, height - 1 - y, qRgba(c[0], c[1], c[2], c[3]));
        }
    return picture;
}

class ImageFilterBoxBlurTest : public vktest::GLFilterTest
{
protected:
    void SetUp() override
    {
        GLFilterTest::SetUp();
        if (HasFatalFailure())
            return;
        source = plat::FilterImage::imageWithPicture(patternPicture(blurPattern, kBlurWidth, kBlurHeight));
    }

    // The blur of `input` (the source picture unless given) drawn into an
    // RGBA8 framebuffer of the input's size, read back.
    std::vector<unsigned char> blurred(plat::ImageFilterContext &filters, int radius,
                                       const plat::FilterImagePtr &input = nullptr)
    {
        QOpenGLFunctions &gl = *QOpenGLContext::currentContext()->functions();
        const QRectF extent = (input ? input : source)->extent();
        target.bind(int(extent.width()), int(extent.height()));
        // The caller's array texture on the unit the lanes are read from,
        // and another unit active: both are put back.
        if (!callersArray) {
            gl.glGenTextures(1, &callersArray);
            gl.glActiveTexture(GL_TEXTURE3);
            gl.glBindTexture(GL_TEXTURE_2D_ARRAY, callersArray);
        }
        gl.glActiveTexture(GL_TEXTURE3);
        gl.glBindTexture(GL_TEXTURE_2D_ARRAY, callersArray);
        gl.glActiveTexture(GL_TEXTURE5);
        const auto blur = plat::FilterImage::imageWithFilterOutput(
            QStringLiteral("CIBoxBlur"),
            {{QStringLiteral("inputImage"), plat::FilterImage::toVariant(input ? input : source)},
             {QStringLiteral("inputRadius"), double(radius)}});
        plat::ErrorPtr error;
        EXPECT_TRUE(filters.drawImage(blur, extent, extent, QRectF(), &error))
            << (error ? error->description().toStdString() : "");
        GLint bound = 0;
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), target.framebuffer()); // the caller's framebuffer put back
        GLint active = 0, array = 0;
        gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE5);
        gl.glActiveTexture(GL_TEXTURE3);
        gl.glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &array);
        EXPECT_EQ(GLuint(array), callersArray);
        gl.glActiveTexture(GL_TEXTURE0);
        return target.read();
    }

    void TearDown() override
    {
        if (context) {
            plat::GLContextLock lock(context);
            if (callersArray)
                QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &callersArray);
            target.release();
        }
    }

    plat::FilterImagePtr source;
    GLuint callersArray = 0;
};

TEST_F(ImageFilterBoxBlurTest, BothMethodsMatchTheDefinitionAtEveryPixel)
{
    plat::GLContextLock lock(context);
    plat::ErrorPtr error;
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext(&error);
    ASSERT_TRUE(filters) << (error ? error->description().toStdString() : "");
    using Method = plat::ImageFilterContext::BoxBlurMethod;
    struct MethodCase
    {
        Method method;
        const char *name;
        double tolerance; // in 8-bit levels
    };
    // Running sums add exact integers (sixteenths of a level between the
    // axes): only the output's rounding is left, whether the scans write
    // lanes or read each pixel's block. The direct mean rounds its first
    // axis to 8 bits too.
    const MethodCase methods[] = {{Method::RunningSumsInLanes, "running sums in lanes", 0.55},
                                  {Method::RunningSums, "running sums", 0.55},
                                  {Method::Direct, "direct", 1.01}};
    const int radii[] = {0, 1, 7, 100}; // 100: wider than the picture is high, clamped at both ends
    int textures = 0, framebuffers = 0, programs = 0;
    for (int round = 0; round < 2; ++round) {
        for (const MethodCase &m : methods) {
            filters->setBoxBlurMethod(m.method);
            for (const int radius : radii) {
                SCOPED_TRACE(std::string(m.name) + ", radius " + std::to_string(radius));
                const std::vector<unsigned char> got = blurred(*filters, radius);
                // On Mesa the float textures and the lanes render: the method
                // asked for is the one taken.
                EXPECT_EQ(filters->lastBoxBlurMethod(), m.method);
                if (round == 1)
                    continue;
                const auto want = blurReference(radius);
                int failures = 0;
                for (int y = 0; y < kBlurHeight && failures < 5; ++y)
                    for (int x = 0; x < kBlurWidth && failures < 5; ++x)
                        for (int k = 0; k < 4; ++k) {
                            const double g = got[size_t((y * kBlurWidth + x) * 4 + k)];
                            const double w = want[size_t(y * kBlurWidth + x)][size_t(k)];
                            if (std::abs(g - w) > m.tolerance) {
                                ADD_FAILURE()
                                    << "at " << x << "," << y << " channel " << k << ": " << g << " for " << w;
                                ++failures;
                            }
                        }
            }
        }
        if (round == 0) {
            textures = filters->texturesMade();
            framebuffers = filters->framebuffersMade();
            programs = filters->programsMade();
        }
    }
    // The second round made nothing: the pool, the framebuffers and programs are reused.
    EXPECT_EQ(filters->texturesMade(), textures);
    EXPECT_EQ(filters->framebuffersMade(), framebuffers);
    EXPECT_EQ(filters->programsMade(), programs);
}

TEST_F(ImageFilterBoxBlurTest, AutomaticTakesRunningSumsForWideBoxes)
{
    plat::GLContextLock lock(context);
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext();
    ASSERT_TRUE(filters);
    using Method = plat::ImageFilterContext::BoxBlurMethod;
    filters->setBoxBlurMethod(Method::Automatic);
    blurred(*filters, 100);
    EXPECT_EQ(filters->lastBoxBlurMethod(), Method::RunningSumsInLanes);
    blurred(*filters, plat::ImageFilterContext::kDirectBlurRadius);
    EXPECT_EQ(filters->lastBoxBlurMethod(), Method::Direct);
}

// The blurred crossfade's input, the dissolve of two pictures, is computed
// by the first lane scan as it reads it instead of being drawn into an 8-bit
// image first (and kept to a sixteenth of a level, not rounded to a level):
// at every pixel the blur must be the definition's, the blur of the exact
// dissolve, to the output's rounding, and within a level of the blur drawn
// from the 8-bit dissolve (running sums without lanes, which draw the
// dissolve first). The second picture is narrower than the dissolve
// (transparent beyond its box) and sharp-edged (a shift shows at radius 0).
TEST_F(ImageFilterBoxBlurTest, ABlurredDissolveComputedByTheScanIsTheBlurOfTheDissolveDrawnFirst)
{
    plat::GLContextLock lock(context);
    plat::ErrorPtr error;
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext(&error);
    ASSERT_TRUE(filters) << (error ? error->description().toStdString() : "");
    constexpr int kTargetWidth = 420;
    const auto targetPattern = [](int x, int y) -> std::array<int, 4> {
        if (x >= kTargetWidth)
            return {0, 0, 0, 0};
        const int alpha = ((x / 5 + y / 3) % 3) * 100 + 55;
        const int level = ((x / 3 + y / 4) % 2) ? 251 : 3;
        return {level * alpha / 255, (255 - level) * alpha / 255, (x * 7 + y) % 256 * alpha / 255, alpha};
    };
    const auto target = plat::FilterImage::imageWithPicture(patternPicture(targetPattern, kTargetWidth, kBlurHeight));
    using Method = plat::ImageFilterContext::BoxBlurMethod;
    struct Case
    {
        double time;
        bool withTarget;
    };
    const Case cases[] = {{0.5, true}, {0.3, true}, {1.0, true}, {0.7, false}};
    for (const Case &c : cases)
        for (const int radius : {0, 1, 7, 100}) {
            SCOPED_TRACE("time " + std::to_string(c.time) + (c.withTarget ? "" : ", no target") + ", radius "
                         + std::to_string(radius));
            QVariantMap dissolveInputs {{QStringLiteral("inputImage"), plat::FilterImage::toVariant(source)},
                                        {QStringLiteral("inputTime"), c.time}};
            if (c.withTarget)
                dissolveInputs.insert(QStringLiteral("inputTargetImage"), plat::FilterImage::toVariant(target));
            const auto dissolve = plat::FilterImage::imageWithFilterOutput(QStringLiteral("CIDissolveTransition"),
                                                                           dissolveInputs);
            std::vector<unsigned char> drawn[2];
            const Method methods[2] = {Method::RunningSumsInLanes, Method::RunningSums};
            for (int m = 0; m < 2; ++m) {
                filters->setBoxBlurMethod(methods[m]);
                drawn[m] = blurred(*filters, radius, dissolve);
                EXPECT_EQ(filters->lastBoxBlurMethod(), methods[m]);
                // On Mesa the lanes compute the dissolve; without lanes it is drawn first.
                EXPECT_EQ(filters->lastBoxBlurComputedItsInput(), m == 0);
            }
            // The blur is linear: the blur of the dissolve is the dissolve of the blurs.
            const auto wantFrom = blurReference(radius);
            const auto wantTo = blurReference(
                radius, [&](int x, int y) { return c.withTarget ? targetPattern(x, y) : std::array<int, 4> {}; });
            int failures = 0;
            for (int y = 0; y < kBlurHeight && failures < 5; ++y)
                for (int x = 0; x < kBlurWidth && failures < 5; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const size_t i = size_t((y * kBlurWidth + x) * 4 + k);
                        const size_t at = size_t(y * kBlurWidth + x);
                        const double w = wantFrom[at][size_t(k)] * (1 - c.time) + wantTo[at][size_t(k)] * c.time;
                        // The output's rounding, and a sixteenth of a level at each axis.
                        if (std::abs(drawn[0][i] - drawn[1][i]) > 1 || std::abs(drawn[0][i] - w) > 0.57) {
                            ADD_FAILURE() << "at " << x << "," << y << " channel " << k << ": " << int(drawn[0][i])
                                          << " for " << int(drawn[1][i]) << " drawn first, " << w << " defined";
                            ++failures;
                        }
                    }
        }
}

// With lanes, a line's block sums are worked out in groups of eight blocks
// (64 pixels): a group's running sums, the sums of the groups before it,
// added. Lines of one block; of one group; a pixel past it; up to the first
// pixel whose sum takes a group before its own (73) and the first whose
// groups' sum takes the second scan over groups (585); the most a line can
// have (4096 pixels: 64 groups); along either axis: at every pixel the
// definition's blur, and within a level of the running sums without lanes
// (which sum every block in turn).
TEST_F(ImageFilterBoxBlurTest, LanesSumTheirBlocksInGroupsAtEveryLineLength)
{
    plat::GLContextLock lock(context);
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext();
    ASSERT_TRUE(filters);
    using Method = plat::ImageFilterContext::BoxBlurMethod;
    // Every pixel of a line differs from its neighbours, so a block summed
    // twice, left out or taken from another line shows.
    const auto pattern = [](int x, int y) -> std::array<int, 4> {
        const int alpha = 96 + (x * 5 + y * 3) % 160;
        return {(x * 29 + y * 7) % 256 * alpha / 255, (x / 9 + y * 13) % 256 * alpha / 255,
                ((x / 5 + y / 3) % 2 ? 230 : 20) * alpha / 255, alpha};
    };
    constexpr int kAcross = 11; // the other axis
    for (const int length : {5, 64, 65, 73, 585, 4096})
        for (const bool rows : {true, false}) {
            const int width = rows ? length : kAcross;
            const int height = rows ? kAcross : length;
            const auto picture = plat::FilterImage::imageWithPicture(patternPicture(pattern, width, height));
            for (const int radius : {3, 100}) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", radius "
                             + std::to_string(radius));
                std::vector<unsigned char> drawn[2];
                const Method methods[2] = {Method::RunningSumsInLanes, Method::RunningSums};
                for (int m = 0; m < 2; ++m) {
                    filters->setBoxBlurMethod(methods[m]);
                    drawn[m] = blurred(*filters, radius, picture);
                    EXPECT_EQ(filters->lastBoxBlurMethod(), methods[m]);
                }
                const auto want = blurReference(radius, pattern, width, height);
                int failures = 0;
                for (size_t at = 0; at < want.size() && failures < 5; ++at)
                    for (size_t k = 0; k < 4; ++k) {
                        const int lanes = drawn[0][at * 4 + k];
                        if (std::abs(lanes - want[at][k]) > 0.55 || std::abs(lanes - int(drawn[1][at * 4 + k])) > 1) {
                            ADD_FAILURE() << "at " << at % size_t(width) << "," << at / size_t(width) << " channel "
                                          << k << ": " << lanes << " for " << int(drawn[1][at * 4 + k])
                                          << " without lanes, " << want[at][k] << " defined";
                            ++failures;
                        }
                    }
            }
        }
}

} // namespace
