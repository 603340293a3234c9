#pragma once
// An RGBA8 framebuffer the image filter tests draw into and read back, in
// the OpenGL context current on the calling thread, and the fixture that
// gives those tests their context on the test X server.
#include "Platform/GL/GLContext.h"

#include "tests/support/VkTest.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <vector>

namespace vktest {

class FilterTestTarget
{
public:
    // Binds the framebuffer at the size (its texture made again when the
    // size changes), cleared to transparent, the viewport covering it.
    void bind(int width, int height)
    {
        QOpenGLFunctions &gl = *QOpenGLContext::currentContext()->functions();
        if (!m_framebuffer)
            gl.glGenFramebuffers(1, &m_framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        if (width != m_width || height != m_height) {
            if (m_texture)
                gl.glDeleteTextures(1, &m_texture);
            gl.glGenTextures(1, &m_texture);
            gl.glBindTexture(GL_TEXTURE_2D, m_texture);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
            m_width = width;
            m_height = height;
        }
        EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        gl.glViewport(0, 0, width, height);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }

    GLuint framebuffer() const { return m_framebuffer; }

    // RGBA bytes, rows from the bottom.
    std::vector<unsigned char> read() const
    {
        QOpenGLFunctions &gl = *QOpenGLContext::currentContext()->functions();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        std::vector<unsigned char> pixels(size_t(m_width) * size_t(m_height) * 4);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Deletes the objects (with their context current).
    void release()
    {
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (!context)
            return;
        QOpenGLFunctions &gl = *context->functions();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &m_framebuffer);
        gl.glDeleteTextures(1, &m_texture);
        m_framebuffer = m_texture = 0;
        m_width = m_height = 0;
    }

private:
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    int m_width = 0;
    int m_height = 0;
};

// An OpenGL context of its own (not current) and a framebuffer to draw
// into. A derived SetUp calls this one first and returns when it failed.
class GLFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        plat::ErrorPtr error;
        context = plat::GLContext::create(nullptr, nullptr, &error);
        ASSERT_TRUE(context) << (error ? error->description().toStdString() : "");
    }

    plat::GLContextPtr context;
    FilterTestTarget target;
};

} // namespace vktest
