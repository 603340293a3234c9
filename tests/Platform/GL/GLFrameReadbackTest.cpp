// Asynchronous read-back of frames through a ring of pixel-pack buffers:
// byte for byte what glReadPixels reads, frames in the order of the reads,
// each as it was when its read started, and buffers used again.
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLFrameReadback.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <set>

namespace {

// A picture that differs in every byte and from one seed to the next.
QByteArray readbackPattern(int width, int height, int seed)
{
    QByteArray bytes(width * height * 4, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + (i / (width * 4)) * 13 + seed * 31) & 0xFF);
    return bytes;
}

// The frame's pixels without row padding.
QByteArray readbackPixelsOf(plat::PixelBuffer &buffer)
{
    buffer.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    QByteArray bytes;
    for (int y = 0; y < buffer.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(buffer.baseAddress() + buffer.bytesPerRow() * std::size_t(y)),
                     buffer.width() * 4);
    buffer.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return bytes;
}

struct GLFrameReadbackTest : ::testing::Test
{
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        context = plat::GLContext::create(nullptr);
        ASSERT_TRUE(context);
        lock = std::make_unique<plat::GLContextLock>(context);
        ASSERT_TRUE(*lock);
        gl().GenTextures(1, &texture);
        gl().GenFramebuffersEXT(1, &framebuffer);
    }
    void TearDown() override
    {
        if (lock && *lock) {
            gl().DeleteFramebuffersEXT(1, &framebuffer);
            gl().DeleteTextures(1, &texture);
        }
        lock.reset();
    }
    const plat::GLFunctions &gl() const { return lock->gl(); }

    // Makes the texture (and the frame buffer drawing into it) hold pixels.
    void draw(const QByteArray &pixels, int width, int height)
    {
        plat::ErrorPtr error;
        ASSERT_TRUE(plat::GLTextureTransfer::upload(gl(), texture, width, height, plat::kPixelFormat32BGRA,
                                                    pixels.constData(), std::size_t(width) * 4,
                                                    plat::GLTextureTransfer::Path::ClientMemory, &error))
            << error->description().toStdString();
        GLint previous = 0;
        gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl().FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture,
                                     0);
        ASSERT_EQ(gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
    }

    // What a plain synchronous glReadPixels reads from the frame buffer.
    QByteArray readSynchronously(int width, int height)
    {
        QByteArray bytes(width * height * 4, '\0');
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl().ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bytes.data());
        gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return bytes;
    }

    plat::GLContextPtr context;
    std::unique_ptr<plat::GLContextLock> lock;
    GLuint texture = 0;
    GLuint framebuffer = 0;
};

} // namespace

TEST_F(GLFrameReadbackTest, FramesAreByteForByteWhatGlReadPixelsReads)
{
    // Odd widths give pixel buffers with padded rows.
    const int sizes[][2] = {{37, 11}, {64, 32}, {1, 1}, {333, 97}};
    for (const auto &size : sizes) {
        const int width = size[0];
        const int height = size[1];
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const QByteArray pixels = readbackPattern(width, height, width);
        draw(pixels, width, height);
        const QByteArray reference = readSynchronously(width, height);
        ASSERT_EQ(reference, pixels);

        plat::ErrorPtr error;
        auto readback = plat::GLFrameReadback::create(context, width, height, 3, &error);
        ASSERT_TRUE(readback) << error->description().toStdString();
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, 1, &error)) << error->description().toStdString();
        ASSERT_TRUE(readback->readTexture(texture, 2, &error)) << error->description().toStdString();
        ASSERT_TRUE(readback->finish(&error)) << error->description().toStdString();
        for (const std::int64_t tag : {1, 2}) {
            plat::GLFrameReadback::Frame frame;
            ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
            EXPECT_EQ(frame.tag, tag);
            ASSERT_TRUE(frame.buffer);
            EXPECT_EQ(frame.buffer->pixelFormatType(), plat::kPixelFormat32BGRA);
            EXPECT_EQ(readbackPixelsOf(*frame.buffer), reference);
        }
        plat::GLFrameReadback::Frame none;
        EXPECT_FALSE(readback->nextReadyFrame(none, &error));
        EXPECT_FALSE(error);
    }
}

TEST_F(GLFrameReadbackTest, FramesChangedWhileTheirReadIsInFlightComeBackAsTheyWere)
{
    const int width = 160;
    const int height = 90;
    for (const int ringSize : {2, 3}) {
        SCOPED_TRACE(ringSize);
        plat::ErrorPtr error;
        auto readback = plat::GLFrameReadback::create(context, width, height, ringSize, &error);
        ASSERT_TRUE(readback) << error->description().toStdString();
        // More frames than the ring holds, none taken before the end: the
        // oldest reads are finished as the ring fills, none is lost.
        constexpr int kFrames = 7;
        for (int i = 0; i < kFrames; ++i) {
            draw(readbackPattern(width, height, i), width, height);
            ASSERT_TRUE(readback->readFramebuffer(framebuffer, 100 + i, &error)) << error->description().toStdString();
        }
        EXPECT_EQ(readback->pendingFrameCount(), kFrames);
        // Drawn over before anything was collected.
        draw(readbackPattern(width, height, 99), width, height);
        ASSERT_TRUE(readback->finish(&error));
        for (int i = 0; i < kFrames; ++i) {
            plat::GLFrameReadback::Frame frame;
            ASSERT_TRUE(readback->nextReadyFrame(frame, &error)) << i;
            EXPECT_EQ(frame.tag, 100 + i);
            EXPECT_EQ(readbackPixelsOf(*frame.buffer), readbackPattern(width, height, i)) << "frame " << i;
        }
        EXPECT_EQ(readback->pendingFrameCount(), 0);
    }
}

TEST_F(GLFrameReadbackTest, ReadyFramesArePolledWithoutWaitingAndBuffersAreUsedAgain)
{
    const int width = 64;
    const int height = 48;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 3, &error);
    ASSERT_TRUE(readback);
    std::set<const plat::PixelBuffer *> seen;
    int taken = 0;
    for (int i = 0; i < 40; ++i) {
        draw(readbackPattern(width, height, i), width, height);
        ASSERT_TRUE(readback->readFramebuffer(framebuffer, i, &error));
        plat::GLFrameReadback::Frame frame;
        while (readback->nextReadyFrame(frame, &error)) {
            EXPECT_EQ(frame.tag, taken);
            EXPECT_EQ(readbackPixelsOf(*frame.buffer), readbackPattern(width, height, int(frame.tag)));
            seen.insert(frame.buffer.get());
            frame.buffer.reset(); // let go: the reader may use it again
            ++taken;
        }
        EXPECT_FALSE(error);
    }
    ASSERT_TRUE(readback->finish(&error));
    plat::GLFrameReadback::Frame frame;
    while (readback->nextReadyFrame(frame, &error)) {
        EXPECT_EQ(frame.tag, taken++);
        seen.insert(frame.buffer.get());
        frame.buffer.reset();
    }
    EXPECT_EQ(taken, 40);
    // Forty frames through a handful of buffers.
    EXPECT_LE(seen.size(), 5u);
}

TEST_F(GLFrameReadbackTest, ProvidersBuffersAreFilledAndWrongOnesRefused)
{
    const int width = 20;
    const int height = 10;
    plat::ErrorPtr error;
    auto readback = plat::GLFrameReadback::create(context, width, height, 2, &error);
    ASSERT_TRUE(readback);
    int provided = 0;
    int providedWidth = width;
    readback->setBufferProvider([&](int, int h, std::uint32_t pixelFormat, plat::ErrorPtr *e) {
        ++provided;
        return plat::PixelBuffer::create(providedWidth, h, pixelFormat, {}, e);
    });
    draw(readbackPattern(width, height, 5), width, height);
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 1, &error));
    ASSERT_TRUE(readback->finish(&error));
    plat::GLFrameReadback::Frame frame;
    ASSERT_TRUE(readback->nextReadyFrame(frame, &error));
    EXPECT_EQ(provided, 1);
    EXPECT_EQ(readbackPixelsOf(*frame.buffer), readbackPattern(width, height, 5));

    providedWidth = width + 1;
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 2, &error));
    EXPECT_FALSE(readback->finish(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::GLFrameReadback::kNoBuffer);
    EXPECT_EQ(readback->pendingFrameCount(), 0);
}

TEST_F(GLFrameReadbackTest, BadSizesAndMissingContextsAreRefused)
{
    struct Case
    {
        int width, height, ring;
    };
    for (const Case c : {Case {0, 10, 3}, Case {10, -1, 3}, Case {20000, 10, 3}, Case {10, 10, 1}, Case {10, 10, 9}}) {
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::GLFrameReadback::create(context, c.width, c.height, c.ring, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), plat::GLFrameReadback::kBadSize);
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::GLFrameReadback::create(nullptr, 10, 10, 3, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::GLFrameReadback::kNoContext);
}

TEST_F(GLFrameReadbackTest, TheGlStateIsPutBack)
{
    const int width = 16;
    const int height = 8;
    draw(readbackPattern(width, height, 1), width, height);
    auto readback = plat::GLFrameReadback::create(context, width, height);
    ASSERT_TRUE(readback);
    GLuint otherBuffer = 0;
    gl().GenBuffers(1, &otherBuffer);
    gl().BindBuffer(GL_PIXEL_PACK_BUFFER, otherBuffer);
    gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl().PixelStorei(GL_PACK_ROW_LENGTH, 3);
    ASSERT_TRUE(readback->readFramebuffer(framebuffer, 1));
    ASSERT_TRUE(readback->readTexture(texture, 2));
    ASSERT_TRUE(readback->finish());
    plat::GLFrameReadback::Frame frame;
    EXPECT_TRUE(readback->nextReadyFrame(frame));
    GLint value = -1;
    gl().GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(value, GLint(otherBuffer));
    gl().GetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    gl().GetIntegerv(GL_PACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 3);
    gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
    EXPECT_EQ(value, 0);
    gl().BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl().PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl().DeleteBuffers(1, &otherBuffer);
}
