#include "QLXSharedModern/Buffers/PixelBufferTextureUpload.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

namespace PixelBufferTextureUpload {

namespace {

constexpr GLenum kTextureRectangle = 0x84F5;        // GL_TEXTURE_RECTANGLE
constexpr GLenum kBGRA = 0x80E1;                    // GL_BGRA
constexpr GLenum kUnsignedInt8888 = 0x8035;         // GL_UNSIGNED_INT_8_8_8_8
constexpr GLenum kUnsignedInt8888Reversed = 0x8367; // GL_UNSIGNED_INT_8_8_8_8_REV
constexpr GLenum kUnpackRowLength = 0x0CF2;         // GL_UNPACK_ROW_LENGTH

struct UploadFormat
{
    GLint internalFormat;
    GLenum type;
};

// Clears errors left by earlier calls, so the next check sees ours only.
void clearErrors(QOpenGLFunctions *gl)
{
    for (int i = 0; i < 16 && gl->glGetError() != GL_NO_ERROR; ++i) {
    }
}

Result uploadBGRA(QOpenGLFunctions *gl, plat::PixelBuffer &buffer, UploadFormat format, int *glError)
{
    buffer.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    gl->glPixelStorei(kUnpackRowLength, GLint(buffer.bytesPerRow() / 4));
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(kTextureRectangle, 0, format.internalFormat, buffer.width(), buffer.height(), 0, kBGRA,
                     format.type, buffer.baseAddress());
    gl->glPixelStorei(kUnpackRowLength, 0);
    buffer.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const GLenum error = gl->glGetError();
    if (error == GL_NO_ERROR)
        return Result::Uploaded;
    if (glError)
        *glError = int(error);
    return Result::UploadFailed;
}

} // namespace

std::uint32_t textureTarget()
{
    return kTextureRectangle;
}

Result upload(plat::PixelBuffer &buffer, std::uint32_t textureName, int *glError)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return Result::NoContext;
    QOpenGLFunctions *gl = context->functions();
    clearErrors(gl);
    gl->glBindTexture(kTextureRectangle, textureName);
    if (const GLenum error = gl->glGetError(); error != GL_NO_ERROR) {
        if (glError)
            *glError = int(error);
        return Result::BindFailed;
    }
    switch (buffer.pixelFormatType()) {
    case plat::kPixelFormat32BGRA:
        return uploadBGRA(gl, buffer, {GL_RGBA, kUnsignedInt8888Reversed}, glError);
    case plat::kPixelFormat32ARGB:
        // Bytes A R G B read as one big-endian-ordered word give B G R A.
        return uploadBGRA(gl, buffer, {GL_RGBA, kUnsignedInt8888}, glError);
    case plat::kPixelFormat422YpCbCr8: {
        const plat::PixelBufferPtr rgb = buffer.copyConverted(plat::kPixelFormat32BGRA);
        if (!rgb)
            return Result::UploadFailed;
        return uploadBGRA(gl, *rgb, {GL_RGB, kUnsignedInt8888Reversed}, glError);
    }
    default:
        return Result::UnsupportedFormat;
    }
}

} // namespace PixelBufferTextureUpload
