#pragma once
// Turns pixel buffers into OpenGL textures for the scene items that paint
// sample buffers. The cache is made for the first OpenGL context it is given
// and kept for every later call, whatever context is passed then. It owns
// two textures that take turns: each picture goes into the one not handed
// out last, filled in place when the size and format stay, so the texture
// handed out last stays as it was until the next one is made, and no frame
// makes new storage. Cleaning up deletes both. Every format a pixel buffer
// can have comes out as an RGB texture (plat::GLPixelBufferUpload).
//
// Threads: one user at a time (not locked); each call takes the cache
// context's lock itself, so it may come from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"
#include "Platform/Media/PixelBuffer.h"

#include <cstdint>
#include <memory>

namespace plat {
class GLPixelBufferUpload;
}

class QLXSHAREDMODERN_EXPORT QLXOpenGLTextureCache
{
public:
    QLXOpenGLTextureCache();
    ~QLXOpenGLTextureCache();
    QLXOpenGLTextureCache(const QLXOpenGLTextureCache &) = delete;
    QLXOpenGLTextureCache &operator=(const QLXOpenGLTextureCache &) = delete;

    // Deletes the last texture, then forgets the cache's context.
    void cleanUpOpenGLResources();

    // The context the cache was made for, made on first use with `context`;
    // null and *error when there is no context to make it for.
    plat::GLContextPtr currentCache(const plat::GLContextPtr &context, plat::ErrorPtr *error = nullptr);

    // A rectangle texture holding the buffer's pixels: the one of the two not
    // handed out last; its name, or 0 and *error on failure (the texture
    // handed out last is then still the last).
    std::uint32_t createTextureFromImage(const plat::PixelBufferPtr &pixelBuffer, const plat::GLContextPtr &context,
                                         plat::ErrorPtr *error = nullptr);

    // Whether pictures go into 2D textures (plat::GLPixelBufferUpload::
    // upload2D: 'BGRA', 'BGRX' and '2vuy' alone, sampled without a
    // swizzle) instead of rectangle textures; set before the first picture.
    void setMakes2DTextures(bool makes2D) { m_makes2D = makes2D; }
    bool makes2DTextures() const { return m_makes2D; }

    plat::GLContextPtr textureCache() const { return m_textureCache; }
    // A context other than the cache's deletes the cache's textures first.
    void setTextureCache(const plat::GLContextPtr &context);
    // The texture handed out last (0 when none).
    std::uint32_t lastTextureReference() const { return m_lastTextureReference; }

private:
    void deleteTextures();

    plat::GLContextPtr m_textureCache;
    std::shared_ptr<plat::GLPixelBufferUpload> m_upload;
    std::uint32_t m_textures[2] = {0, 0};
    std::uint32_t m_lastTextureReference = 0;
    bool m_makes2D = false;
};
