#include "QLXSharedModern/Buffers/BufferUtils.h"
#include "QLXSharedModern/Buffers/QLXOpenGLTextureCache.h"
#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/GL/GLContext.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr GLenum kTextureRectangle = 0x84F5;

plat::PixelBufferPtr filledBuffer(int width, int height, std::uint32_t format, bool surface,
                                  const std::function<void(std::uint8_t *pixel, int x, int y)> &fill)
{
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(width, height, format,
                                                            plat::PixelBufferAttributes {surface});
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4, x, y);
    buffer->unlockBaseAddress();
    return buffer;
}

std::string exceptionReason(const std::function<void()> &call, const QString &expectedName)
{
    try {
        call();
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), expectedName);
        return exception.reason().toStdString();
    }
    ADD_FAILURE() << "no exception named " << expectedName.toStdString();
    return {};
}

TEST(QLXSampleBufferTest, PixelFormatTests)
{
    EXPECT_EQ(QLXSampleBuffer::yuvPixelFormatType(), plat::fourCharCode("2vuy"));
    EXPECT_EQ(QLXSampleBuffer::rgbPixelFormatType(), plat::fourCharCode("BGRA"));
    EXPECT_EQ(QLXSampleBuffer::pixelBufferFormatType(true), plat::fourCharCode("2vuy"));
    EXPECT_EQ(QLXSampleBuffer::pixelBufferFormatType(false), plat::fourCharCode("BGRA"));
    const struct
    {
        std::uint32_t format;
        bool rgb, yuv;
    } cases[] = {
        {plat::fourCharCode("BGRA"), true, false}, {plat::fourCharCode("BGRX"), true, false},  {32, true, false},
        {plat::fourCharCode("2vuy"), false, true}, {plat::fourCharCode("y420"), false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QLXSampleBuffer::isRGBPixelFormatType(c.format), c.rgb) << c.format;
        EXPECT_EQ(QLXSampleBuffer::isYUVPixelFormatType(c.format), c.yuv) << c.format;
    }
}

TEST(QLXSampleBufferTest, WrapperRecordsAndReleases)
{
    const auto wrapper = std::make_unique<QLXSampleBuffer>(
        plat::PixelBuffer::create(1920, 1080, plat::kPixelFormat32BGRA));
    EXPECT_EQ(wrapper->description(), QStringLiteral("[QLXSampleBuffer: 1920x1080]"));
    EXPECT_EQ(wrapper->size(), QSizeF(1920, 1080));
    EXPECT_EQ(wrapper->bytesPerRow(), 7680u);
    EXPECT_FALSE(wrapper->cmSampleBuffer());
    EXPECT_FALSE(wrapper->getInternal().ioSurface);
    EXPECT_NE(exceptionReason([&] { wrapper->ioSurface(); }, QStringLiteral("NoIOSurface")).find("1920x1080"),
              std::string::npos);

    exceptionReason([] { QLXSampleBuffer {plat::PixelBufferPtr()}; }, QStringLiteral("InvalidBuffer"));
    QLXSampleBuffer empty;
    EXPECT_EQ(empty.size(), QSizeF(0, 0));
    EXPECT_FALSE(empty.ioSurface());
    exceptionReason([&] { empty.setBufferUsingCMSampleBuffer(nullptr); }, QStringLiteral("NilSampleBuffer"));

    const plat::PixelBufferPtr surface = plat::PixelBuffer::create(64, 48, plat::kPixelFormat32BGRA,
                                                                   plat::PixelBufferAttributes {true});
    const plat::SampleBufferPtr sample = plat::SampleBuffer::createForImageBuffer(
        surface, {plat::MediaTime::make(1, 30), plat::MediaTime::zero(), plat::MediaTime::invalid()});
    empty.setBufferUsingCMSampleBuffer(sample);
    EXPECT_EQ(empty.cmSampleBuffer(), sample);
    EXPECT_EQ(empty.pixelBuffer(), surface);
    EXPECT_EQ(empty.size(), QSizeF(64, 48));
    EXPECT_EQ(empty.ioSurface(), surface);
    empty.releaseCMSampleBuffer();
    EXPECT_FALSE(empty.pixelBuffer());
    EXPECT_FALSE(empty.cmSampleBuffer());
    EXPECT_EQ(empty.size(), QSizeF(64, 48)); // size and surface entry stay
    EXPECT_EQ(empty.getInternal().ioSurface, surface);
}

TEST(QLXSampleBufferTest, WritesNumberedPNGFiles)
{
    QTemporaryDir folder;
    const QLXSampleBuffer wrapper(filledBuffer(3, 2, plat::kPixelFormat32BGRA, false, [](std::uint8_t *p, int x, int) {
        p[0] = 10; // B
        p[1] = 20; // G
        p[2] = std::uint8_t(100 + x); // R
        p[3] = 255;
    }));
    plat::ErrorPtr error;
    ASSERT_TRUE(wrapper.writeToFolder(folder.path(), &error));
    ASSERT_TRUE(wrapper.writeToFolder(folder.path(), &error));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Buffer.png"))));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Buffer2.png"))));
    const QImage image(folder.filePath(QStringLiteral("Buffer.png")));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), qRgba(102, 20, 10, 255));
    QLXSampleBuffer empty;
    EXPECT_FALSE(empty.writeToFolder(folder.path(), &error));
}

TEST(BufferUtilsTest, ImageBecomesAnARGBBuffer)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgba(200, 100, 50, 255));
    image.setPixel(1, 2, qRgba(0, 0, 255, 255));
    const plat::PixelBufferPtr buffer = BufferUtils::createCVPixelBufferFromCGImage(image);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->pixelFormatType(), plat::kPixelFormat32ARGB);
    buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *first = buffer->baseAddress();
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int> {255, 200, 100, 50}));
    const std::uint8_t *blue = buffer->baseAddress() + 2 * buffer->bytesPerRow() + 4;
    EXPECT_EQ(std::vector<int>(blue, blue + 4), (std::vector<int> {255, 0, 0, 255}));
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    plat::ErrorPtr error;
    EXPECT_FALSE(BufferUtils::createCVPixelBufferFromCGImage(QImage(), &error));
    EXPECT_TRUE(error);
}

TEST(BufferUtilsTest, CopiesOnlyTheRowsAndColumnsBothHave)
{
    const plat::PixelBufferPtr target = filledBuffer(1920, 1080, plat::kPixelFormat32BGRA, false,
                                                     [](std::uint8_t *p, int, int) { std::fill(p, p + 4, 7); });
    // A source narrower and shorter than the buffer: rows are read at the
    // source's width, never beyond its bytes.
    const int sourceWidth = 16;
    const int sourceHeight = 100;
    std::vector<std::uint8_t> source(std::size_t(sourceWidth) * sourceHeight * 4, 9);
    plat::ErrorPtr error;
    ASSERT_TRUE(BufferUtils::copyImageData(source.data(), QSize(sourceWidth, sourceHeight), source.size(), target, true,
                                           &error));
    target->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const auto at = [&](int x, int y) { return target->baseAddress()[y * target->bytesPerRow() + x * 4]; };
    EXPECT_EQ(at(0, 0), 9);
    EXPECT_EQ(at(15, 99), 9);
    EXPECT_EQ(at(16, 0), 7); // beyond the source's width: untouched
    EXPECT_EQ(at(0, 100), 7); // beyond the source's height: untouched
    target->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    EXPECT_EQ(target->attachment(plat::kPixelBufferYCbCrMatrixKey).toString(), plat::kColorTagITU_R_709_2);
    EXPECT_EQ(target->attachment(plat::kPixelBufferGammaLevelKey).toDouble(), 2.2);
}

TEST(BufferUtilsTest, CopyFailuresAreClearErrors)
{
    const plat::PixelBufferPtr target = plat::PixelBuffer::create(8, 8, plat::kPixelFormat32BGRA);
    std::vector<std::uint8_t> source(8 * 8 * 4);
    const struct
    {
        const void *bytes;
        QSize size;
        std::size_t dataSize;
        plat::PixelBufferPtr buffer;
        const char *message;
    } cases[] = {
        {nullptr, QSize(8, 8), source.size(), target, "Cannot copy texture to image, no source data specified"},
        {source.data(), QSize(8, 8), source.size(), nullptr, "Cannot copy texture to image, no pixelBuffer specified"},
        {source.data(), QSize(8, 9), source.size(), target, nullptr},
        {source.data(), QSize(8, 8), source.size(), plat::PixelBuffer::create(8, 8, plat::kPixelFormat422YpCbCr8),
         nullptr},
    };
    for (const auto &c : cases) {
        plat::ErrorPtr error;
        EXPECT_FALSE(BufferUtils::copyImageData(c.bytes, c.size, c.dataSize, c.buffer, false, &error));
        ASSERT_TRUE(error);
        if (c.message) {
            EXPECT_EQ(error->localizedDescription(), QString::fromUtf8(c.message));
        }
    }
}

// An OpenGL context on the X server, current for the test.
class GLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        m_surface.create();
        ASSERT_TRUE(m_context.create());
        ASSERT_TRUE(m_context.makeCurrent(&m_surface));
        m_gl = m_context.functions();
    }
    void TearDown() override
    {
        if (m_context.isValid())
            m_context.doneCurrent();
    }

    // The texture's pixels as RGBA bytes, read through a framebuffer.
    std::vector<std::uint8_t> readBack(GLuint texture, int width, int height)
    {
        GLuint framebuffer = 0;
        m_gl->glGenFramebuffers(1, &framebuffer);
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kTextureRectangle, texture, 0);
        EXPECT_EQ(m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
        m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.defaultFramebufferObject());
        m_gl->glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    GLuint newTexture()
    {
        GLuint texture = 0;
        m_gl->glGenTextures(1, &texture);
        return texture;
    }

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QOpenGLFunctions *m_gl = nullptr;
};

TEST_F(GLTest, UploadsBGRAAndARGBWithTheirColours)
{
    for (std::uint32_t format : {plat::kPixelFormat32BGRA, plat::kPixelFormat32ARGB}) {
        const bool bgra = format == plat::kPixelFormat32BGRA;
        QLXSampleBuffer wrapper(filledBuffer(5, 3, format, true, [bgra](std::uint8_t *p, int x, int y) {
            const std::uint8_t r = std::uint8_t(40 * x), g = std::uint8_t(60 * y), b = 200, a = 255;
            const std::uint8_t bytes[4] = {bgra ? b : a, bgra ? g : r, bgra ? r : g, bgra ? a : b};
            std::copy(bytes, bytes + 4, p);
        }));
        const GLuint texture = newTexture();
        wrapper.updateTextureFromSampleBuffer(texture);
        const std::vector<std::uint8_t> pixels = readBack(texture, 5, 3);
        const std::size_t at = (2 * 5 + 4) * 4; // x 4, y 2
        EXPECT_EQ(std::vector<int>(pixels.begin() + at, pixels.begin() + at + 4),
                  (std::vector<int> {160, 120, 200, 255}))
            << plat::PixelBuffer::pixelFormatName(format).toStdString();
        m_gl->glDeleteTextures(1, &texture);
    }
}

TEST_F(GLTest, UploadsUYVYAsRGB)
{
    plat::PixelBufferPtr uyvy = plat::PixelBuffer::create(4, 2, plat::kPixelFormat422YpCbCr8,
                                                          plat::PixelBufferAttributes {true});
    uyvy->lockBaseAddress();
    for (int row = 0; row < 2; ++row) {
        const std::uint8_t greyThenRed[8] = {128, 180, 128, 180, 90, 81, 240, 81};
        std::copy(greyThenRed, greyThenRed + 8, uyvy->baseAddress() + row * uyvy->bytesPerRow());
    }
    uyvy->unlockBaseAddress();
    QLXSampleBuffer wrapper(uyvy);
    const GLuint texture = newTexture();
    wrapper.updateTextureFromSampleBuffer(texture);
    const std::vector<std::uint8_t> pixels = readBack(texture, 4, 2);
    EXPECT_NEAR(pixels[0], pixels[1], 4); // grey
    EXPECT_NEAR(pixels[1], pixels[2], 4);
    EXPECT_GT(pixels[0], 150);
    EXPECT_GT(pixels[8 + 0], 220); // red
    EXPECT_LT(pixels[8 + 1], 40);
    EXPECT_LT(pixels[8 + 2], 40);
    m_gl->glDeleteTextures(1, &texture);
}

// Cameras and decoders deliver 4:2:0: both layouts come out as RGB.
TEST_F(GLTest, Uploads420PlanesAsRGB)
{
    for (std::uint32_t format : {plat::kPixelFormat420YpCbCr8Planar, plat::kPixelFormat420YpCbCr8BiPlanarVideoRange}) {
        plat::PixelBufferPtr frame = plat::PixelBuffer::create(4, 2, format, plat::PixelBufferAttributes {true});
        ASSERT_TRUE(frame && frame->lockBaseAddress());
        for (int row = 0; row < 2; ++row) // grey, then red
            std::copy_n(std::array<std::uint8_t, 4> {180, 180, 81, 81}.data(), 4,
                        frame->baseAddressOfPlane(0) + row * frame->bytesPerRowOfPlane(0));
        if (format == plat::kPixelFormat420YpCbCr8Planar) {
            std::copy_n(std::array<std::uint8_t, 2> {128, 90}.data(), 2, frame->baseAddressOfPlane(1));
            std::copy_n(std::array<std::uint8_t, 2> {128, 240}.data(), 2, frame->baseAddressOfPlane(2));
        } else {
            std::copy_n(std::array<std::uint8_t, 4> {128, 128, 90, 240}.data(), 4, frame->baseAddressOfPlane(1));
        }
        frame->unlockBaseAddress();
        QLXSampleBuffer wrapper(frame);
        const GLuint texture = newTexture();
        wrapper.updateTextureFromSampleBuffer(texture);
        const std::vector<std::uint8_t> pixels = readBack(texture, 4, 2);
        const std::string name = plat::PixelBuffer::pixelFormatName(format).toStdString();
        EXPECT_NEAR(pixels[0], pixels[1], 4) << name; // grey
        EXPECT_NEAR(pixels[1], pixels[2], 4) << name;
        EXPECT_GT(pixels[0], 150) << name;
        EXPECT_GT(pixels[4 * 4 + 8 + 0], 220) << name; // red, second row
        EXPECT_LT(pixels[4 * 4 + 8 + 1], 40) << name;
        EXPECT_LT(pixels[4 * 4 + 8 + 2], 40) << name;
        m_gl->glDeleteTextures(1, &texture);
    }
}

TEST_F(GLTest, AFrameWithoutSurfaceIsRefused)
{
    const GLuint texture = 0;
    QLXSampleBuffer noSurface(plat::PixelBuffer::create(4, 4, plat::kPixelFormat32BGRA));
    exceptionReason([&] { noSurface.updateTextureFromSampleBuffer(texture); }, QStringLiteral("NoIOSurface"));
}

// Two textures take turns: a new picture never changes the texture handed
// out last, and no frame after the second makes a new texture.
TEST_F(GLTest, TextureCacheTexturesTakeTurnsAndKeepTheLastPicture)
{
    QLXOpenGLTextureCache cache;
    const auto frame = [](std::uint8_t value) {
        return filledBuffer(8, 8, plat::kPixelFormat32BGRA, false,
                            [value](std::uint8_t *p, int, int) { std::fill(p, p + 4, value); });
    };
    plat::ErrorPtr error;
    const plat::GLContextPtr context = plat::GLContext::current();
    ASSERT_TRUE(context);
    const std::uint32_t first = cache.createTextureFromImage(frame(10), context, &error);
    ASSERT_NE(first, 0u) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(cache.textureCache(), context);
    const std::uint32_t second = cache.createTextureFromImage(frame(20), nullptr, &error); // the cache's own context
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.lastTextureReference(), second);
    EXPECT_EQ(readBack(first, 8, 8)[0], 10) << "the picture before stays until the next one";
    EXPECT_EQ(readBack(second, 8, 8)[0], 20);
    const std::uint32_t third = cache.createTextureFromImage(frame(30), nullptr, &error);
    EXPECT_EQ(third, first) << "the first texture takes the third picture";
    EXPECT_EQ(readBack(third, 8, 8)[0], 30);
    EXPECT_EQ(readBack(second, 8, 8)[0], 20) << "the texture handed out last is left alone";
    // Another size fills the turn's texture anew.
    const plat::PixelBufferPtr larger = filledBuffer(16, 4, plat::kPixelFormat32BGRA, false,
                                                     [](std::uint8_t *p, int, int) { std::fill(p, p + 4, 40); });
    const std::uint32_t fourth = cache.createTextureFromImage(larger, nullptr, &error);
    EXPECT_EQ(fourth, second);
    EXPECT_EQ(readBack(fourth, 16, 4)[0], 40);
    EXPECT_EQ(cache.lastTextureReference(), fourth);
    cache.cleanUpOpenGLResources();
    EXPECT_FALSE(m_gl->glIsTexture(first));
    EXPECT_FALSE(m_gl->glIsTexture(second));
    EXPECT_EQ(cache.lastTextureReference(), 0u);
    EXPECT_EQ(cache.textureCache(), nullptr);
}

TEST(QLXOpenGLTextureCacheTest, NoContextIsAClearError)
{
    QLXOpenGLTextureCache cache;
    plat::ErrorPtr error;
    EXPECT_EQ(cache.createTextureFromImage(plat::PixelBuffer::create(2, 2, plat::kPixelFormat32BGRA), nullptr, &error),
              0u);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot create new texture cache")));
}

} // namespace
