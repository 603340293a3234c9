#pragma once
// An offscreen pixel buffer to draw into: a context of its own (sharing
// with a given one) whose drawing lands in an RGBA8 rectangle texture of a
// fixed size through that context's frame buffer. Its content reaches a
// texture of another context of the share group by a pixel-pack read into a
// buffer object and an unpack upload from it, so nothing goes through the
// caller's memory.
//
// Threads: the pixel buffer's context follows GLContext's rules; the
// object itself is immutable after creation and may be used from any
// thread.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"

#include <memory>

namespace plat {

class GLPixelBuffer;
using GLPixelBufferPtr = std::shared_ptr<GLPixelBuffer>;

class PLAT_GL_EXPORT GLPixelBuffer
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr qint64 kBadSize = 4640;
    static constexpr qint64 kIncomplete = 4641;
    static constexpr qint64 kCopyFailed = 4642;

    // A pixel buffer of width x height pixels whose context has the pixel
    // format (the default when null) and shares with shareWith.
    static GLPixelBufferPtr create(int width, int height, const GLPixelFormatPtr &pixelFormat,
                                   const GLContextPtr &shareWith, ErrorPtr *error = nullptr);

    GLPixelBuffer(ConstructionKey, int width, int height, GLContextPtr context, GLuint texture, GLuint frameBuffer);
    ~GLPixelBuffer();
    GLPixelBuffer(const GLPixelBuffer &) = delete;
    GLPixelBuffer &operator=(const GLPixelBuffer &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    const GLContextPtr &context() const { return m_context; }
    // The texture that holds the drawing (a name of the share group).
    GLuint texture() const { return m_texture; }

    // Makes the pixel buffer's context current on the calling thread with
    // its frame buffer bound for drawing and reading.
    bool makeCurrent(ErrorPtr *error = nullptr);
    // Gives the texture of the target context (shared with this one) the
    // pixel buffer's size and content.
    bool copyContentToTexture(const GLContextPtr &target, GLuint targetTexture, ErrorPtr *error = nullptr);

private:
    const int m_width;
    const int m_height;
    const GLContextPtr m_context;
    const GLuint m_texture;
    const GLuint m_frameBuffer;
};

} // namespace plat
