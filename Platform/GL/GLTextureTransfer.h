#pragma once
// Moves pixels between memory and rectangle textures (GL_TEXTURE_RECTANGLE)
// of the context current on the calling thread (hold its GLContext lock).
//
// Pixel formats (plat::PixelBuffer's codes):
//   'BGRA'  RGBA texture, one texel per pixel (GL_BGRA, 8_8_8_8_REV), kept
//           in the bytes' own order: the driver copies them as they are
//   'BGRX'  the same, with the texture's alpha swizzle set to one: alpha
//           samples as 1 whatever the fourth byte holds (a read-back of the
//           texture gives the fourth byte as it came)
//   32      RGBA8 texture, one texel per pixel, bytes A R G B (GL_BGRA, 8_8_8_8)
//   '2vuy'  RGBA8 texture of half the width: one texel per pixel pair,
//           bytes Cb Y0 Cr Y1 as R G B A; GLYCbCrConverter turns it into RGB
// The planes of 4:2:0 pictures ('y420', '420v') travel one by one as
// one-channel (luminance) or two-channel (luminance and alpha) textures
// (uploadPlane); GLYCbCrConverter turns them into RGB.
// Memory rows may be longer than the pixels (bytesPerRow); they must hold a
// whole number of texels.
//
// Uploads either read the caller's memory directly, or copy it into a pixel
// unpack buffer first (PixelUnpackBuffer), which lets the driver take the
// copy off the calling thread's critical path. A texture that already holds
// a picture of the same size and format is filled in place (no new storage).
//
// Stateless; the GL state touched (bindings, row lengths, alignment) is put
// back as it was.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLFunctions.h"

#include <cstddef>
#include <cstdint>

namespace plat {

class PLAT_GL_EXPORT GLTextureTransfer
{
public:
    GLTextureTransfer() = delete;

    static constexpr qint64 kUnsupportedPixelFormat = 4620;
    static constexpr qint64 kBadLayout = 4621;
    static constexpr qint64 kTransferFailed = 4622;

    enum class Path { ClientMemory, PixelUnpackBuffer };

    // The texture's width in texels for a picture width (half, rounded up,
    // for '2vuy'); 0 for formats it does not carry.
    static int textureWidthForPixelFormat(std::uint32_t pixelFormat, int width);
    static bool isSupportedPixelFormat(std::uint32_t pixelFormat);

    // Gives the texture storage for the picture and fills it from memory.
    static bool upload(const GLFunctions &gl, GLuint texture, int width, int height, std::uint32_t pixelFormat,
                       const void *pixels, std::size_t bytesPerRow, Path path = Path::ClientMemory,
                       ErrorPtr *error = nullptr);
    // Gives the 2D texture (GL_TEXTURE_2D) storage for a 'BGRA' picture of
    // one texel a pixel, stored as it comes and sampled without a swizzle,
    // and fills it from memory; a single level. The caller makes every
    // fourth byte 255 where the picture is to be opaque.
    static bool upload2D(const GLFunctions &gl, GLuint texture, int width, int height, const void *pixels,
                         std::size_t bytesPerRow, ErrorPtr *error = nullptr);
    // Gives the texture width x height texels of `channels` bytes (1: a
    // luminance texture, 2: luminance and alpha) and fills it from one plane.
    static bool uploadPlane(const GLFunctions &gl, GLuint texture, int width, int height, int channels,
                            const void *pixels, std::size_t bytesPerRow, ErrorPtr *error = nullptr);
    // Allocates the texture's storage for the picture without data.
    static bool allocate(const GLFunctions &gl, GLuint texture, int width, int height, std::uint32_t pixelFormat,
                         ErrorPtr *error = nullptr);
    // Reads the whole texture back into memory in the same layout.
    static bool download(const GLFunctions &gl, GLuint texture, int width, int height, std::uint32_t pixelFormat,
                         void *pixels, std::size_t bytesPerRow, ErrorPtr *error = nullptr);
};

} // namespace plat
