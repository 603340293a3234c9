#pragma once
// The one road from pixel buffers to OpenGL textures: fills an RGBA8
// rectangle texture of one context with a pixel buffer's picture, ready to
// sample as RGB whatever the buffer's format:
//   'BGRA', 32 (ARGB)  uploaded as they are (GLTextureTransfer)
//   '2vuy'             uploaded as half-width texels and converted on the GPU;
//                      converted to 'BGRA' on the CPU first when the renderer
//                      is not accelerated (its shaders run on the CPU)
//   'y420', '420v'     planes uploaded one by one and converted on the GPU
//                      (GLYCbCrConverter)
// Y'CbCr is video range, Rec. 709 when the buffer is tagged so
// (kPixelBufferYCbCrMatrixKey), else Rec. 601.
//
//   std::shared_ptr<plat::GLPixelBufferUpload> upload = plat::GLPixelBufferUpload::forContext(context);
//   GLuint texture = upload->createTexture(*buffer, &error); // … deleteTexture(texture)
//
// Threads: one per context (forContext() hands out the same one, from any
// thread; its registry has a mutex of its own, never held while a context
// lock is awaited). Each call takes the context's lock itself (recursive:
// callers may hold it already), so the scratch textures and the converter
// are guarded by that lock. Destruction takes the lock too, while the
// context lives.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"
#include "Platform/Media/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

class GLYCbCrConverter;

class PLAT_GL_EXPORT GLPixelBufferUpload
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Error codes (the Platform domain); conversion and transfer failures
    // keep GLYCbCrConverter's and GLTextureTransfer's codes.
    static constexpr qint64 kNoContext = 4640;
    static constexpr qint64 kUnsupportedPixelFormat = 4641;
    static constexpr qint64 kNoPixels = 4642;

    static bool isSupportedPixelFormat(std::uint32_t pixelFormat);

    // The context's upload (made on first use); null and *error without a
    // context.
    static std::shared_ptr<GLPixelBufferUpload> forContext(const GLContextPtr &context, ErrorPtr *error = nullptr);

    GLPixelBufferUpload(ConstructionKey, const GLContextPtr &context);
    ~GLPixelBufferUpload();
    GLPixelBufferUpload(const GLPixelBufferUpload &) = delete;
    GLPixelBufferUpload &operator=(const GLPixelBufferUpload &) = delete;

    // Gives the texture RGBA8 storage of the buffer's size and its picture,
    // its rows in the buffer's order (storesRowsBottomFirst). The buffer's
    // base address is locked for reading meanwhile.
    bool upload(PixelBuffer &buffer, GLuint texture, ErrorPtr *error = nullptr);
    // Whether upload() stores the buffer's picture bottom row first.
    static bool storesRowsBottomFirst(const PixelBuffer &buffer);
    // A new texture of the context, filtered linearly, holding the picture;
    // 0 and *error on failure.
    GLuint createTexture(PixelBuffer &buffer, ErrorPtr *error = nullptr);
    // The same into a 2D texture (GL_TEXTURE_2D) of one texel a pixel and one
    // level, sampled without a swizzle: 'BGRA' as it is, 'BGRX' with every
    // fourth byte made 255 on the way (the picture as it shows, opaque in
    // the texture), '2vuy' converted on the CPU as for a renderer that is
    // not accelerated (opaque too); other formats are refused
    // (kUnsupportedPixelFormat). 'BGRA' rows go in as they come, in the
    // buffer's order (PixelBuffer::rowsBottomFirst); the pictures rewritten
    // on the way are stored bottom row first (storesRowsBottomFirstIn2D), as
    // OpenGL's rows run, at no cost: their pass writes every row anyway.
    bool upload2D(PixelBuffer &buffer, GLuint texture, ErrorPtr *error = nullptr);
    // Whether upload2D stores a picture of this format, stored top row first,
    // bottom row first; and whether it stores this buffer's picture so.
    static bool storesRowsBottomFirstIn2D(std::uint32_t pixelFormat);
    static bool storesRowsBottomFirstIn2D(const PixelBuffer &buffer);
    // A new 2D texture of the context, filtered linearly and clamped at its
    // edges, holding the picture; 0 and *error on failure.
    GLuint create2DTexture(PixelBuffer &buffer, ErrorPtr *error = nullptr);
    // Deletes a texture of the context (0 is ignored).
    void deleteTexture(GLuint texture);
    // Whether the name is a texture of the context's share group.
    bool isTexture(GLuint texture);

private:
    bool uploadLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error);
    bool upload2DLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error);
    // The picture into a texture of `target` (GL_TEXTURE_2D or
    // GL_TEXTURE_RECTANGLE): with the context's lock held, taking it, or
    // into a new texture.
    bool uploadOf(GLenum target, const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error);
    bool uploadWithLock(GLenum target, PixelBuffer &buffer, GLuint texture, ErrorPtr *error);
    GLuint createTextureOf(GLenum target, PixelBuffer &buffer, ErrorPtr *error);
    bool convertLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error);
    bool convertPackedOnTheCpuLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error);
    // A '2vuy' picture as opaque 'BGRA' rows in m_converted, *stride bytes
    // apart, its top row first or (`bottomFirst`) its bottom row first,
    // whichever order the buffer's rows have.
    bool convertPackedToBgraLocked(PixelBuffer &buffer, std::ptrdiff_t *stride, ErrorPtr *error,
                                   bool bottomFirst = false);
    bool rendersOnTheCpuLocked();
    GLYCbCrConverter *converter(ErrorPtr *error);

    const std::weak_ptr<GLContext> m_context;
    std::unique_ptr<GLYCbCrConverter> m_converter; // guarded by the context's lock
    GLuint m_scratch[3] = {0, 0, 0}; // guarded by the context's lock: packed or plane textures
    std::optional<bool> m_rendersOnTheCpu; // guarded by the context's lock: asked of the renderer once
    // Guarded by the context's lock: a '2vuy' picture as 'BGRA', or a 'BGRX'
    // one made opaque.
    std::vector<std::uint8_t> m_converted;
};

} // namespace plat
