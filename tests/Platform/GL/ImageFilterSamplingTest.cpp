// How the image filters read their images, on the test X server's Mesa
// renderer: each way a pass can read an image (a texture covering the
// output, a texture cropped inside it, a colour, a colour cropped, nothing,
// the same texture twice) gives its definition at every pixel; drawn at one
// pixel per texel the texture's own linear filter and a nearest read agree,
// and drawn enlarged the linear filter still blends neighbouring texels; the
// caller's sampler bindings and the texture's own filter are left as they were.
#include "Platform/GL/FilterImage.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/ImageFilterContext.h"

#include "tests/Platform/GL/FilterTestTarget.h"
#include "tests/support/VkTest.h"

#include <QtGui/QColor>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLExtraFunctions>

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Columns alternating dark and light (a linear read between two of them
// lands half-way), rows shading green; opaque.
std::array<int, 4> samplingPattern(int x, int y)
{
    return {x % 2 ? 240 : 16, y * 255 / (kHeight - 1), (x * 4) % 256, 255};
}

using Pixel = std::array<double, 4>;

class ImageFilterSamplingTest : public vktest::GLFilterTest
{
protected:
    void TearDown() override
    {
        if (!context || !QOpenGLContext::currentContext())
            return;
        target.release();
        QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &texture);
    }

    // The pattern as a rectangle texture with a linear filter, as the scene
    // graph makes its pictures.
    plat::FilterImagePtr patternTexture()
    {
        QOpenGLFunctions &gl = *QOpenGLContext::currentContext()->functions();
        std::vector<unsigned char> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c : samplingPattern(x, y))
                    pixels.push_back((unsigned char)c);
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        gl.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        gl.glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        return plat::FilterImage::imageWithTexture(texture, GL_TEXTURE_RECTANGLE, QSize(kWidth, kHeight));
    }

    // The image's rectangle (0, 0, 64, 32) drawn into a framebuffer `scale`
    // times its size, read back (rows from the bottom).
    std::vector<unsigned char> drawn(plat::ImageFilterContext &filters, const plat::FilterImagePtr &image,
                                     int scale = 1)
    {
        const int w = kWidth * scale, h = kHeight * scale;
        target.bind(w, h);
        plat::ErrorPtr error;
        EXPECT_TRUE(filters.drawImage(image, QRectF(0, 0, w, h), QRectF(0, 0, kWidth, kHeight), QRectF(), &error))
            << (error ? error->description().toStdString() : "");
        return target.read();
    }

    static plat::FilterImagePtr dissolve(const plat::FilterImagePtr &a, const plat::FilterImagePtr &b, double t)
    {
        QVariantMap inputs {{QStringLiteral("inputTime"), t}};
        if (a)
            inputs.insert(QStringLiteral("inputImage"), plat::FilterImage::toVariant(a));
        if (b)
            inputs.insert(QStringLiteral("inputTargetImage"), plat::FilterImage::toVariant(b));
        return plat::FilterImage::imageWithFilterOutput(QStringLiteral("CIDissolveTransition"), inputs);
    }

    GLuint texture = 0;
};

Pixel mixed(const Pixel &a, const Pixel &b, double t)
{
    Pixel out;
    for (size_t k = 0; k < 4; ++k)
        out[k] = a[k] + (b[k] - a[k]) * t;
    return out;
}

Pixel patternAt(int x, int y)
{
    const auto c = samplingPattern(x, y);
    return {double(c[0]), double(c[1]), double(c[2]), double(c[3])};
}

TEST_F(ImageFilterSamplingTest, EveryWayOfReadingAnImageGivesItsDefinition)
{
    plat::GLContextLock lock(context);
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext();
    ASSERT_TRUE(filters);
    const plat::FilterImagePtr pattern = patternTexture();
    const Pixel teal {0, 0.5 * 255, 0.5 * 255, 0.5 * 255}; // premultiplied half-transparent teal
    const plat::FilterImagePtr colour = plat::FilterImage::imageWithColour(QColor::fromRgbF(0, 1, 1, 0.5));
    const QRectF leftHalf(0, 0, kWidth / 2, kHeight);
    const Pixel none {0, 0, 0, 0};
    struct Case
    {
        const char *what;
        plat::FilterImagePtr image;
        std::function<Pixel(int x, int y)> want;
    };
    const Case cases[] = {
        {"a texture covering the output", dissolve(pattern, nullptr, 0), patternAt},
        {"a texture cropped inside the output", dissolve(pattern->imageByCroppingToRect(leftHalf), nullptr, 0),
         [](int x, int y) {
             return x < kWidth / 2 ? patternAt(x, y) : Pixel {0, 0, 0, 0};
         }},
        {"a texture and a colour", dissolve(pattern, colour, 0.25),
         [&](int x, int y) { return mixed(patternAt(x, y), teal, 0.25); }},
        {"a cropped colour and a texture", dissolve(colour->imageByCroppingToRect(leftHalf), pattern, 0.5),
         [&](int x, int y) { return mixed(x < kWidth / 2 ? teal : none, patternAt(x, y), 0.5); }},
        {"nothing and a texture", dissolve(nullptr, pattern, 0.75),
         [&](int x, int y) { return mixed(none, patternAt(x, y), 0.75); }},
        {"the same texture twice", dissolve(pattern, pattern, 0.5), patternAt},
        {"a texture and itself cropped", dissolve(pattern, pattern->imageByCroppingToRect(leftHalf), 1),
         [](int x, int y) {
             return x < kWidth / 2 ? patternAt(x, y) : Pixel {0, 0, 0, 0};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> got = drawn(*filters, c.image);
        int failures = 0;
        for (int y = 0; y < kHeight && failures < 5; ++y)
            for (int x = 0; x < kWidth && failures < 5; ++x) {
                const Pixel want = c.want(x, y);
                for (size_t k = 0; k < 4; ++k) {
                    const double g = got[size_t((y * kWidth + x) * 4) + k];
                    if (std::abs(g - want[k]) > 1.01) {
                        ADD_FAILURE() << "at " << x << "," << y << " channel " << k << ": " << g << " for " << want[k];
                        ++failures;
                    }
                }
            }
    }
}

TEST_F(ImageFilterSamplingTest, EnlargedDrawsKeepTheTexturesFilterAndTheCallersSamplersStay)
{
    plat::GLContextLock lock(context);
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext();
    ASSERT_TRUE(filters);
    QOpenGLContext *current = QOpenGLContext::currentContext();
    ASSERT_TRUE(current->format().version() >= qMakePair(3, 3)
                || current->hasExtension(QByteArrayLiteral("GL_ARB_sampler_objects")))
        << "Mesa offers sampler objects";
    QOpenGLExtraFunctions &gl = *current->extraFunctions();
    const plat::FilterImagePtr pattern = patternTexture();
    // The caller's own sampler on unit 1 and none on unit 0.
    GLuint callers = 0;
    gl.glGenSamplers(1, &callers);
    gl.glBindSampler(1, callers);
    gl.glBindSampler(0, 0);

    // Twice the size: output pixel 2i + 1 reads at i + 0.75, a quarter of the
    // way from texel i's centre to texel i + 1's, where a linear read gives
    // 3/4 of the one and 1/4 of the other and a nearest read texel i alone
    // (56 levels apart in red).
    const std::vector<unsigned char> got = drawn(*filters, dissolve(pattern, nullptr, 0), 2);
    const int width = kWidth * 2;
    for (const int i : {3, 10, 20}) {
        const int y = 17; // red does not change down the rows
        const double red = got[size_t((y * width + 2 * i + 1) * 4)];
        const double want = 0.75 * samplingPattern(i, 8)[0] + 0.25 * samplingPattern(i + 1, 8)[0];
        EXPECT_NEAR(red, want, 3.0) << "between texels " << i << " and " << i + 1;
    }
    // The caller's sampler stays bound to unit 1 and none to unit 0.
    const auto expectTheCallersSamplers = [&] {
        GLint bound = -1;
        gl.glActiveTexture(GL_TEXTURE1);
        gl.glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), callers);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    };
    expectTheCallersSamplers();

    // Drawn at one pixel per texel (through the nearest sampler), the
    // texture keeps its own linear filter and the bindings stay.
    drawn(*filters, dissolve(pattern, nullptr, 0));
    expectTheCallersSamplers();
    GLint filter = 0;
    gl.glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    gl.glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    gl.glBindSampler(1, 0);
    gl.glDeleteSamplers(1, &callers);
}

} // namespace
