#include "Platform/GL/GLTextureTransfer.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/PixelBuffer.h"

#include <cstring>

namespace plat {

namespace {

struct TexelLayout
{
    GLenum format = 0;
    GLenum type = 0;
    int bytesPerTexel = 4;
    GLint internalFormat = GL_RGBA8;
    // The fourth byte means nothing: the texture keeps it and its swizzle
    // samples alpha as 1.
    bool alphaIsOne = false;
};

bool layoutFor(std::uint32_t pixelFormat, TexelLayout *layout)
{
    // 'BGRA' and 'BGRX' ask for an unsized RGBA texture: the driver then
    // stores the bytes in the order they come and copies them as they are.
    // Sized formats (GL_RGBA8, GL_RGB8) make Mesa swap each pixel's bytes on
    // the CPU while uploading.
    if (pixelFormat == kPixelFormat32BGRA)
        *layout = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, GL_RGBA};
    else if (pixelFormat == kPixelFormat32BGRX)
        *layout = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, GL_RGBA, true};
    else if (pixelFormat == kPixelFormat32ARGB)
        *layout = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4};
    else if (pixelFormat == kPixelFormat422YpCbCr8)
        *layout = {GL_RGBA, GL_UNSIGNED_BYTE, 4};
    else
        return false;
    return true;
}

ErrorPtr transferError(qint64 code, const QString &text) { return Error::make(kPlatformErrorDomain, code, text); }

bool checkArguments(std::uint32_t pixelFormat, int width, int height, std::size_t bytesPerRow, TexelLayout *layout,
                    ErrorPtr *error)
{
    if (!layoutFor(pixelFormat, layout))
        return fail(error, transferError(GLTextureTransfer::kUnsupportedPixelFormat,
                                         format("Textures cannot hold pixel format %@",
                                                PixelBuffer::pixelFormatName(pixelFormat))));
    const int texels = GLTextureTransfer::textureWidthForPixelFormat(pixelFormat, width);
    if (width <= 0 || height <= 0)
        return fail(error, transferError(GLTextureTransfer::kBadLayout,
                                         format("A texture of %d x %d pixels is empty", width, height)));
    if (bytesPerRow != 0
        && (bytesPerRow % std::size_t(layout->bytesPerTexel) != 0
            || bytesPerRow < std::size_t(texels) * std::size_t(layout->bytesPerTexel)))
        return fail(error, transferError(GLTextureTransfer::kBadLayout,
                                         format("Rows of %lu bytes do not hold %d texels of %d bytes",
                                                (unsigned long)bytesPerRow, texels, layout->bytesPerTexel)));
    return true;
}

bool checkGLError(const GLFunctions &gl, const char *what, ErrorPtr *error)
{
    const GLenum code = gl.GetError();
    if (code == GL_NO_ERROR)
        return true;
    return fail(error, transferError(GLTextureTransfer::kTransferFailed,
                                     format("OpenGL error 0x%x while %s", unsigned(code), what)));
}

// Saves and puts back the unpack or pack state that transfers change.
class PixelStoreScope
{
public:
    PixelStoreScope(const GLFunctions &gl, bool pack, GLenum target = GL_TEXTURE_RECTANGLE)
        : m_gl(gl)
        , m_target(target)
        , m_rowLengthName(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH)
        , m_alignmentName(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT)
        , m_bufferName(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING)
        , m_bufferTarget(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER)
    {
        gl.GetIntegerv(m_rowLengthName, &m_rowLength);
        gl.GetIntegerv(m_alignmentName, &m_alignment);
        gl.GetIntegerv(m_bufferName, &m_buffer);
        gl.GetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &m_texture);
        gl.BindBuffer(m_bufferTarget, 0);
    }
    ~PixelStoreScope()
    {
        m_gl.PixelStorei(m_rowLengthName, m_rowLength);
        m_gl.PixelStorei(m_alignmentName, m_alignment);
        m_gl.BindBuffer(m_bufferTarget, GLuint(m_buffer));
        m_gl.BindTexture(m_target, GLuint(m_texture));
    }
    PixelStoreScope(const PixelStoreScope &) = delete;
    PixelStoreScope &operator=(const PixelStoreScope &) = delete;

private:
    const GLFunctions &m_gl;
    const GLenum m_target;
    const GLenum m_rowLengthName;
    const GLenum m_alignmentName;
    const GLenum m_bufferName;
    const GLenum m_bufferTarget;
    GLint m_rowLength = 0;
    GLint m_alignment = 4;
    GLint m_buffer = 0;
    GLint m_texture = 0;
};

GLint rowLengthInTexels(std::size_t bytesPerRow, const TexelLayout &layout)
{
    return bytesPerRow == 0 ? 0 : GLint(bytesPerRow / std::size_t(layout.bytesPerTexel));
}

// Whether the bound texture's level 0 already holds storage of this size and
// format, which an upload then fills in place.
bool boundTextureHas(const GLFunctions &gl, int texels, int height, const TexelLayout &layout,
                     GLenum target = GL_TEXTURE_RECTANGLE)
{
    GLint currentWidth = 0;
    GLint currentHeight = 0;
    GLint currentFormat = 0;
    gl.GetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &currentWidth);
    gl.GetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &currentHeight);
    gl.GetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &currentFormat);
    return currentWidth == texels && currentHeight == height && currentFormat == layout.internalFormat;
}

// Alpha as stored, or 1 for pictures whose fourth byte means nothing (set
// each time: a texture may be filled with another format later).
void setAlphaSwizzle(const GLFunctions &gl, const TexelLayout &layout)
{
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_SWIZZLE_A, layout.alphaIsOne ? GL_ONE : GL_ALPHA);
}

bool uploadThroughBuffer(const GLFunctions &gl, int texels, int height, const TexelLayout &layout, const void *pixels,
                         std::size_t bytesPerRow, ErrorPtr *error)
{
    const std::size_t rowBytes = bytesPerRow ? bytesPerRow : std::size_t(texels) * std::size_t(layout.bytesPerTexel);
    const std::size_t totalBytes = rowBytes * std::size_t(height - 1)
                                   + std::size_t(texels) * std::size_t(layout.bytesPerTexel);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(totalBytes), nullptr, GL_STREAM_DRAW);
    void *mapped = gl.MapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    bool ok = mapped != nullptr;
    if (ok) {
        std::memcpy(mapped, pixels, totalBytes);
        ok = gl.UnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE;
    }
    if (ok)
        gl.TexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, texels, height, layout.format, layout.type, nullptr);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.DeleteBuffers(1, &buffer);
    if (!ok)
        return fail(error, transferError(GLTextureTransfer::kTransferFailed,
                                         QStringLiteral("The pixel unpack buffer could not be filled")));
    return checkGLError(gl, "uploading through a pixel unpack buffer", error);
}

} // namespace

int GLTextureTransfer::textureWidthForPixelFormat(std::uint32_t pixelFormat, int width)
{
    if (!isSupportedPixelFormat(pixelFormat))
        return 0;
    return pixelFormat == kPixelFormat422YpCbCr8 ? (width + 1) / 2 : width;
}

bool GLTextureTransfer::isSupportedPixelFormat(std::uint32_t pixelFormat)
{
    TexelLayout layout;
    return layoutFor(pixelFormat, &layout);
}

bool GLTextureTransfer::allocate(const GLFunctions &gl, GLuint texture, int width, int height,
                                 std::uint32_t pixelFormat, ErrorPtr *error)
{
    TexelLayout layout;
    if (!checkArguments(pixelFormat, width, height, 0, &layout, error))
        return false;
    PixelStoreScope scope(gl, false);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, layout.internalFormat, textureWidthForPixelFormat(pixelFormat, width),
                  height, 0, layout.format, layout.type, nullptr);
    setAlphaSwizzle(gl, layout);
    return checkGLError(gl, "allocating a texture", error);
}

bool GLTextureTransfer::upload(const GLFunctions &gl, GLuint texture, int width, int height, std::uint32_t pixelFormat,
                               const void *pixels, std::size_t bytesPerRow, Path path, ErrorPtr *error)
{
    TexelLayout layout;
    if (!checkArguments(pixelFormat, width, height, bytesPerRow, &layout, error))
        return false;
    if (!pixels)
        return fail(error, transferError(kBadLayout, QStringLiteral("No pixels to upload")));
    const int texels = textureWidthForPixelFormat(pixelFormat, width);
    PixelStoreScope scope(gl, false);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLengthInTexels(bytesPerRow, layout));
    setAlphaSwizzle(gl, layout);
    // A texture that already holds a picture of this size and format is
    // filled in place: no new storage for each frame.
    const bool fits = boundTextureHas(gl, texels, height, layout);
    if (path == Path::ClientMemory) {
        if (fits)
            gl.TexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, texels, height, layout.format, layout.type, pixels);
        else
            gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, layout.internalFormat, texels, height, 0, layout.format, layout.type,
                          pixels);
        return checkGLError(gl, "uploading a texture", error);
    }
    if (!fits)
        gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, layout.internalFormat, texels, height, 0, layout.format, layout.type,
                      nullptr);
    return uploadThroughBuffer(gl, texels, height, layout, pixels, bytesPerRow, error);
}

bool GLTextureTransfer::upload2D(const GLFunctions &gl, GLuint texture, int width, int height, const void *pixels,
                                 std::size_t bytesPerRow, ErrorPtr *error)
{
    TexelLayout layout;
    if (!checkArguments(kPixelFormat32BGRA, width, height, bytesPerRow, &layout, error))
        return false;
    if (!pixels)
        return fail(error, transferError(kBadLayout, QStringLiteral("No pixels to upload")));
    PixelStoreScope scope(gl, false, GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLengthInTexels(bytesPerRow, layout));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ALPHA);
    if (boundTextureHas(gl, width, height, layout, GL_TEXTURE_2D)) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, layout.format, layout.type, pixels);
    } else {
        gl.TexImage2D(GL_TEXTURE_2D, 0, layout.internalFormat, width, height, 0, layout.format, layout.type, pixels);
        // One level: nothing else is sampled.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    return checkGLError(gl, "uploading a 2D texture", error);
}

bool GLTextureTransfer::uploadPlane(const GLFunctions &gl, GLuint texture, int width, int height, int channels,
                                    const void *pixels, std::size_t bytesPerRow, ErrorPtr *error)
{
    if (channels != 1 && channels != 2)
        return fail(error, transferError(kUnsupportedPixelFormat,
                                         format("Plane textures hold one or two channels, not %d", channels)));
    const TexelLayout layout {GLenum(channels == 1 ? GL_LUMINANCE : GL_LUMINANCE_ALPHA), GL_UNSIGNED_BYTE, channels};
    if (width <= 0 || height <= 0)
        return fail(error, transferError(kBadLayout, format("A plane of %d x %d texels is empty", width, height)));
    if (bytesPerRow % std::size_t(channels) != 0 || bytesPerRow < std::size_t(width) * std::size_t(channels))
        return fail(error, transferError(kBadLayout, format("Rows of %lu bytes do not hold %d texels of %d bytes",
                                                            (unsigned long)bytesPerRow, width, channels)));
    if (!pixels)
        return fail(error, transferError(kBadLayout, QStringLiteral("No pixels to upload")));
    PixelStoreScope scope(gl, false);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLengthInTexels(bytesPerRow, layout));
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, channels == 1 ? GL_LUMINANCE8 : GL_LUMINANCE8_ALPHA8, width, height, 0,
                  layout.format, layout.type, pixels);
    return checkGLError(gl, "uploading a plane", error);
}

bool GLTextureTransfer::download(const GLFunctions &gl, GLuint texture, int width, int height,
                                 std::uint32_t pixelFormat, void *pixels, std::size_t bytesPerRow, ErrorPtr *error)
{
    TexelLayout layout;
    if (!checkArguments(pixelFormat, width, height, bytesPerRow, &layout, error))
        return false;
    if (!pixels)
        return fail(error, transferError(kBadLayout, QStringLiteral("No memory to read the texture into")));
    PixelStoreScope scope(gl, true);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    GLint texWidth = 0;
    GLint texHeight = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &texWidth);
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &texHeight);
    if (texWidth != textureWidthForPixelFormat(pixelFormat, width) || texHeight != height)
        return fail(error, transferError(kBadLayout, format("The texture holds %d x %d texels, not a picture of "
                                                            "%d x %d pixels",
                                                            texWidth, texHeight, width, height)));
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, rowLengthInTexels(bytesPerRow, layout));
    gl.GetTexImage(GL_TEXTURE_RECTANGLE, 0, layout.format, layout.type, pixels);
    return checkGLError(gl, "reading a texture back", error);
}

} // namespace plat
