#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLPixelBuffer.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/GL/GLYCbCrConverter.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/Platform/GL/SampledTexture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <algorithm>
#include <cmath>

namespace {

// A picture with padded rows and a pattern that differs in every byte.
QByteArray patternRows(int rowBytes, int usedBytes, int height, int seed)
{
    QByteArray bytes(rowBytes * height, char(0xEE));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < usedBytes; ++x)
            bytes[y * rowBytes + x] = char((x * 7 + y * 13 + seed) & 0xFF);
    return bytes;
}

struct GLTextureTransferTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        context = plat::GLContext::create(nullptr);
        ASSERT_TRUE(context);
        lock = std::make_unique<plat::GLContextLock>(context);
        ASSERT_TRUE(*lock);
        lock->gl().GenTextures(1, &texture);
    }
    void TearDown() override
    {
        if (lock && *lock)
            lock->gl().DeleteTextures(1, &texture);
        lock.reset();
    }
    const plat::GLFunctions &gl() const { return lock->gl(); }

    plat::GLContextPtr context;
    std::unique_ptr<plat::GLContextLock> lock;
    GLuint texture = 0;
};

// Rec. 601 video-range conversion of one pixel, as the shader does it.
void referenceRgb(int y, int cb, int cr, int rgb[3])
{
    const double luma = (y - 16.0) / 219.0;
    const double b = (cb - 128.0) / 224.0;
    const double r = (cr - 128.0) / 224.0;
    const double values[3] = {luma + 1.402 * r, luma - 0.344136 * b - 0.714136 * r, luma + 1.772 * b};
    for (int i = 0; i < 3; ++i)
        rgb[i] = int(std::lround(std::clamp(values[i], 0.0, 1.0) * 255.0));
}

} // namespace

TEST_F(GLTextureTransferTest, BgraAndArgbPicturesComeBackByteForByteOnBothUploadPaths)
{
    struct Case
    {
        std::uint32_t format;
        plat::GLTextureTransfer::Path path;
    };
    const Case cases[] = {
        {plat::kPixelFormat32BGRA, plat::GLTextureTransfer::Path::ClientMemory},
        {plat::kPixelFormat32BGRA, plat::GLTextureTransfer::Path::PixelUnpackBuffer},
        {plat::kPixelFormat32ARGB, plat::GLTextureTransfer::Path::ClientMemory},
    };
    const int width = 37;
    const int height = 11;
    const int rowBytes = 64 * 3; // longer than 37 * 4
    for (const Case &c : cases) {
        const QByteArray pixels = patternRows(rowBytes, width * 4, height, int(c.format));
        plat::ErrorPtr error;
        ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, c.format, pixels.constData(),
                                                    std::size_t(rowBytes), c.path, &error))
            << error->description().toStdString();
        QByteArray back(rowBytes * height, char(0xEE));
        ASSERT_TRUE(plat::GLTextureTransfer::download(gl(), texture, width, height, c.format, back.data(),
                                                      std::size_t(rowBytes), &error))
            << error->description().toStdString();
        EXPECT_EQ(back, pixels) << "format " << c.format;
    }
}

// The fourth byte of a 'BGRX' picture is not alpha: the texture keeps the
// bytes as they came and samples opaque, on both paths, also where the
// texture held a BGRA picture of the same size before (filled in place); a
// BGRA picture after it samples its own alpha again.
TEST_F(GLTextureTransferTest, BgrxPicturesKeepTheirBytesAndSampleOpaqueOnBothUploadPaths)
{
    const int width = 37;
    const int height = 11;
    const int rowBytes = 64 * 3;
    const plat::GLTextureTransfer::Path paths[] = {plat::GLTextureTransfer::Path::ClientMemory,
                                                   plat::GLTextureTransfer::Path::PixelUnpackBuffer};
    // How many pixels of the sampled picture differ from the memory rows in
    // colour, and in alpha from `alpha` (or from the fourth byte when < 0).
    const auto mismatches = [&](const QByteArray &pixels, int alpha, int *wrongAlpha) {
        const std::vector<unsigned char> rgba = vktest::sampleRectangleTexture(gl(), texture, width, height);
        int wrongColour = 0;
        *wrongAlpha = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char *bgra = reinterpret_cast<const unsigned char *>(pixels.constData()) + y * rowBytes
                                            + x * 4;
                const unsigned char *got = rgba.data() + (y * width + x) * 4;
                wrongColour += got[0] != bgra[2] || got[1] != bgra[1] || got[2] != bgra[0];
                *wrongAlpha += got[3] != (alpha < 0 ? bgra[3] : alpha);
            }
        }
        return wrongColour;
    };
    for (const plat::GLTextureTransfer::Path path : paths) {
        SCOPED_TRACE("path " + std::to_string(int(path)));
        plat::ErrorPtr error;
        // First a BGRA picture of the same size, so the texture exists.
        const QByteArray before = patternRows(rowBytes, width * 4, height, 3);
        ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, plat::kPixelFormat32BGRA,
                                                    before.constData(), std::size_t(rowBytes), path, &error));
        const QByteArray pixels = patternRows(rowBytes, width * 4, height, 91); // fourth bytes vary
        ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, plat::kPixelFormat32BGRX,
                                                    pixels.constData(), std::size_t(rowBytes), path, &error))
            << error->description().toStdString();
        QByteArray back(rowBytes * height, char(0xEE));
        ASSERT_TRUE(plat::GLTextureTransfer::download(gl(), texture, width, height, plat::kPixelFormat32BGRX,
                                                      back.data(), std::size_t(rowBytes), &error))
            << error->description().toStdString();
        EXPECT_EQ(back, pixels) << "the texture holds the bytes as they came";
        int wrongAlpha = 0;
        EXPECT_EQ(mismatches(pixels, 255, &wrongAlpha), 0) << "sampled colours";
        EXPECT_EQ(wrongAlpha, 0) << "sampled opaque";

        const QByteArray after = patternRows(rowBytes, width * 4, height, 57);
        ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, plat::kPixelFormat32BGRA,
                                                    after.constData(), std::size_t(rowBytes), path, &error));
        EXPECT_EQ(mismatches(after, -1, &wrongAlpha), 0) << "sampled colours of the BGRA picture after it";
        EXPECT_EQ(wrongAlpha, 0) << "a BGRA picture samples its own alpha";
    }
}

TEST_F(GLTextureTransferTest, UyvyTravelsAsHalfWidthTexelsAndConvertsToRgb)
{
    const int width = 6;
    const int height = 3;
    // Pairs of (Cb, Y0, Cr, Y1) covering black, white, grey and colours.
    const std::uint8_t row[] = {128, 16, 128, 235, 90, 81, 240, 145, 54, 41, 34, 210};
    QByteArray pixels;
    for (int y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char *>(row), sizeof row);
    EXPECT_EQ(plat::GLTextureTransfer::textureWidthForPixelFormat(plat::kPixelFormat422YpCbCr8, width), 3);
    plat::ErrorPtr error;
    ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, plat::kPixelFormat422YpCbCr8,
                                                pixels.constData(), sizeof row,
                                                plat::GLTextureTransfer::Path::ClientMemory, &error));
    QByteArray back(pixels.size(), '\0');
    ASSERT_TRUE(plat::GLTextureTransfer::download(gl(), texture, width, height, plat::kPixelFormat422YpCbCr8,
                                                  back.data(), sizeof row, &error));
    EXPECT_EQ(back, pixels);

    std::unique_ptr<plat::GLYCbCrConverter> converter = plat::GLYCbCrConverter::create(context, &error);
    ASSERT_TRUE(converter) << error->description().toStdString();
    GLuint rgb = 0;
    gl().GenTextures(1, &rgb);
    ASSERT_TRUE(converter->convert(texture, width, height, rgb, plat::GLYCbCrConverter::Matrix::Rec601, &error))
        << error->description().toStdString();
    QByteArray bgra(width * height * 4, '\0');
    ASSERT_TRUE(plat::GLTextureTransfer::download(gl(), rgb, width, height, plat::kPixelFormat32BGRA, bgra.data(),
                                                  std::size_t(width) * 4, &error));
    gl().DeleteTextures(1, &rgb);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t *pair = row + (x / 2) * 4;
        int expected[3];
        referenceRgb(x % 2 == 0 ? pair[1] : pair[3], pair[0], pair[2], expected);
        const auto *got = reinterpret_cast<const std::uint8_t *>(bgra.constData()) + x * 4;
        EXPECT_NEAR(got[2], expected[0], 1) << "red of pixel " << x;
        EXPECT_NEAR(got[1], expected[1], 1) << "green of pixel " << x;
        EXPECT_NEAR(got[0], expected[2], 1) << "blue of pixel " << x;
        EXPECT_EQ(got[3], 255);
    }
}

TEST_F(GLTextureTransferTest, BadLayoutsAreRefusedWithClearErrors)
{
    const QByteArray pixels(64, '\0');
    struct Case
    {
        const char *what;
        std::uint32_t format;
        int width;
        std::size_t rowBytes;
        qint64 code;
    };
    const Case cases[] = {
        {"planar format", plat::kPixelFormat420YpCbCr8Planar, 4, 16, plat::GLTextureTransfer::kUnsupportedPixelFormat},
        {"empty picture", plat::kPixelFormat32BGRA, 0, 16, plat::GLTextureTransfer::kBadLayout},
        {"rows too short", plat::kPixelFormat32BGRA, 8, 16, plat::GLTextureTransfer::kBadLayout},
        {"rows split a texel", plat::kPixelFormat32BGRA, 2, 10, plat::GLTextureTransfer::kBadLayout},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::GLTextureTransfer::upload(gl(), texture, c.width, 1, c.format, pixels.constData(),
                                                     c.rowBytes, plat::GLTextureTransfer::Path::ClientMemory, &error))
            << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), c.code) << c.what;
    }
}

TEST_F(GLTextureTransferTest, APixelBufferHandsItsDrawingToATextureOfASharingContext)
{
    plat::ErrorPtr error;
    plat::GLPixelBufferPtr pixelBuffer = plat::GLPixelBuffer::create(8, 4, nullptr, context, &error);
    ASSERT_TRUE(pixelBuffer) << error->description().toStdString();
    {
        plat::GLContextLock drawing(pixelBuffer->context());
        ASSERT_TRUE(pixelBuffer->makeCurrent());
        drawing.gl().ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        drawing.gl().Clear(GL_COLOR_BUFFER_BIT);
        drawing.gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    EXPECT_TRUE(context->isCurrent()) << "the fixture's lock is current again";
    ASSERT_TRUE(pixelBuffer->copyContentToTexture(context, texture, &error)) << error->description().toStdString();
    QByteArray bgra(8 * 4 * 4, '\0');
    ASSERT_TRUE(
        plat::GLTextureTransfer::download(gl(), texture, 8, 4, plat::kPixelFormat32BGRA, bgra.data(), 32, &error));
    for (int i = 0; i < 8 * 4; ++i) {
        EXPECT_EQ(std::uint8_t(bgra[i * 4 + 2]), 255);
        EXPECT_EQ(std::uint8_t(bgra[i * 4 + 0]), 0);
    }
    plat::GLContextPtr stranger = plat::GLContext::create(nullptr);
    EXPECT_FALSE(pixelBuffer->copyContentToTexture(stranger, texture, &error));
    EXPECT_EQ(error->code(), plat::GLPixelBuffer::kCopyFailed);
}
