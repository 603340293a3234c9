#include "PreviewTestSupport.h"

#include "Platform/GL/GLContextLock.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace previewtest {

plat::PixelBufferPtr quadrants(QSize size, const std::uint32_t (&colours)[4], std::uint32_t pixelFormat)
{
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(size.width(), size.height(), plat::kPixelFormat32BGRA,
                                                            plat::PixelBufferAttributes {true});
    buffer->lockBaseAddress();
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow());
        for (int x = 0; x < size.width(); ++x)
            row[x] = colours[(y < size.height() / 2 ? 0 : 2) + (x < size.width() / 2 ? 0 : 1)];
    }
    buffer->unlockBaseAddress();
    if (pixelFormat != plat::kPixelFormat32BGRA)
        buffer = buffer->copyConverted(pixelFormat);
    return buffer;
}

plat::SampleBufferPtr sampleOf(const plat::PixelBufferPtr &pixels)
{
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::make(1, 30);
    return plat::SampleBuffer::createForImageBuffer(pixels, timing);
}

Picture drawAndRead(QLXOpenGLIOSurfaceRenderer &renderer, QSize size)
{
    Picture picture {size, std::vector<std::uint32_t>(std::size_t(size.width()) * std::size_t(size.height()))};
    const plat::GLContextPtr context = renderer.contextManager()->currentNSOpenGLContext();
    plat::GLContextLock lock(context);
    EXPECT_TRUE(lock);
    if (!lock)
        return picture;
    const plat::GLFunctions &gl = lock.gl();
    GLuint texture = 0;
    GLuint frameBuffer = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.GenFramebuffersEXT(1, &frameBuffer);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    renderer.draw(QRectF(0, 0, size.width(), size.height()));
    std::vector<std::uint32_t> rows(picture.pixels.size());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.DeleteFramebuffersEXT(1, &frameBuffer);
    gl.DeleteTextures(1, &texture);
    // OpenGL reads the bottom row first.
    for (int y = 0; y < size.height(); ++y)
        std::copy_n(rows.begin() + std::ptrdiff_t(size.height() - 1 - y) * size.width(), size.width(),
                    picture.pixels.begin() + std::ptrdiff_t(y) * size.width());
    return picture;
}

bool waitForRelease(const std::weak_ptr<ContextManager> &manager)
{
    return vktest::waitUntil([&] { return manager.expired(); }, 15000);
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

} // namespace previewtest
