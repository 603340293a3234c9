#include "Platform/GL/GLPixelBufferUpload.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/GL/GLYCbCrConverter.h"

#include <QtCore/QHash>

#include <mutex>
#include <vector>

namespace plat {

namespace {

struct PixelBufferUploadEntry
{
    std::weak_ptr<GLContext> context;
    std::shared_ptr<GLPixelBufferUpload> upload;
};

// Uploads by their context; entries of contexts that are gone are dropped
// at the next look-up. Guarded by pixelBufferUploadMutex().
std::mutex &pixelBufferUploadMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<const GLContext *, PixelBufferUploadEntry> &pixelBufferUploads()
{
    static QHash<const GLContext *, PixelBufferUploadEntry> uploads;
    return uploads;
}

ErrorPtr pixelBufferUploadError(qint64 code, const QString &text)
{
    return Error::make(kPlatformErrorDomain, code, text);
}

GLYCbCrConverter::Matrix matrixOfBuffer(const PixelBuffer &buffer)
{
    return buffer.attachment(kPixelBufferYCbCrMatrixKey).toString() == kColorTagITU_R_709_2
               ? GLYCbCrConverter::Matrix::Rec709
               : GLYCbCrConverter::Matrix::Rec601;
}

// Holds the buffer's base address for reading for a scope.
class PixelBufferReadScope
{
public:
    explicit PixelBufferReadScope(PixelBuffer &buffer)
        : m_buffer(buffer)
    {
        m_buffer.lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    }
    ~PixelBufferReadScope() { m_buffer.unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly); }
    PixelBufferReadScope(const PixelBufferReadScope &) = delete;
    PixelBufferReadScope &operator=(const PixelBufferReadScope &) = delete;

private:
    PixelBuffer &m_buffer;
};

} // namespace

bool GLPixelBufferUpload::isSupportedPixelFormat(std::uint32_t pixelFormat)
{
    return GLTextureTransfer::isSupportedPixelFormat(pixelFormat) || pixelFormat == kPixelFormat420YpCbCr8Planar
           || pixelFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange;
}

std::shared_ptr<GLPixelBufferUpload> GLPixelBufferUpload::forContext(const GLContextPtr &context, ErrorPtr *error)
{
    if (!context) {
        fail(error, pixelBufferUploadError(kNoContext, QStringLiteral("No OpenGL context to upload pixel buffers to")));
        return nullptr;
    }
    std::vector<std::shared_ptr<GLPixelBufferUpload>> gone; // let go after the mutex
    std::lock_guard<std::mutex> guard(pixelBufferUploadMutex());
    auto &uploads = pixelBufferUploads();
    for (auto it = uploads.begin(); it != uploads.end();) {
        if (it->context.expired()) {
            gone.push_back(std::move(it->upload));
            it = uploads.erase(it);
        } else {
            ++it;
        }
    }
    PixelBufferUploadEntry &entry = uploads[context.get()];
    if (!entry.upload) {
        entry.context = context;
        entry.upload = std::make_shared<GLPixelBufferUpload>(ConstructionKey(), context);
    }
    return entry.upload;
}

GLPixelBufferUpload::GLPixelBufferUpload(ConstructionKey, const GLContextPtr &context)
    : m_context(context)
{}

GLPixelBufferUpload::~GLPixelBufferUpload()
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return; // its textures went with it
    m_converter.reset();
    GLContextLock lock(context);
    if (lock)
        lock.gl().DeleteTextures(3, m_scratch);
}

GLYCbCrConverter *GLPixelBufferUpload::converter(ErrorPtr *error)
{
    if (!m_converter)
        m_converter = GLYCbCrConverter::create(m_context.lock(), error);
    return m_converter.get();
}

bool GLPixelBufferUpload::upload(PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, pixelBufferUploadError(kNoContext, QStringLiteral("The upload's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    return uploadLocked(lock.gl(), buffer, texture, error);
}

bool GLPixelBufferUpload::uploadLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    const std::uint32_t pixelFormat = buffer.pixelFormatType();
    if (!isSupportedPixelFormat(pixelFormat))
        return fail(error,
                    pixelBufferUploadError(kUnsupportedPixelFormat, format("Textures cannot hold pixel format %@",
                                                                           PixelBuffer::pixelFormatName(pixelFormat))));
    if (pixelFormat == kPixelFormat32BGRA || pixelFormat == kPixelFormat32BGRX || pixelFormat == kPixelFormat32ARGB) {
        const PixelBufferReadScope reading(buffer);
        if (!buffer.baseAddress())
            return fail(error, pixelBufferUploadError(kNoPixels, QStringLiteral("The pixel buffer has no memory")));
        return GLTextureTransfer::upload(gl, texture, buffer.width(), buffer.height(), pixelFormat,
                                         buffer.baseAddress(), buffer.bytesPerRow(),
                                         GLTextureTransfer::Path::ClientMemory, error);
    }
    return convertLocked(gl, buffer, texture, error);
}

bool GLPixelBufferUpload::convertLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    GLYCbCrConverter *yCbCr = converter(error);
    if (!yCbCr)
        return false;
    if (m_scratch[0] == 0)
        gl.GenTextures(3, m_scratch);
    const std::uint32_t pixelFormat = buffer.pixelFormatType();
    const int width = buffer.width();
    const int height = buffer.height();
    {
        const PixelBufferReadScope reading(buffer);
        for (int plane = 0; plane < buffer.planeCount(); ++plane) {
            if (!buffer.baseAddressOfPlane(plane))
                return fail(error, pixelBufferUploadError(kNoPixels, format("The pixel buffer has no memory for "
                                                                            "plane %d",
                                                                            plane)));
        }
        if (pixelFormat == kPixelFormat422YpCbCr8) {
            if (!GLTextureTransfer::upload(gl, m_scratch[0], width, height, pixelFormat, buffer.baseAddress(),
                                           buffer.bytesPerRow(), GLTextureTransfer::Path::ClientMemory, error))
                return false;
        } else {
            // Y, then Cb and Cr ('y420') or CbCr ('420v').
            for (int plane = 0; plane < buffer.planeCount(); ++plane) {
                const int channels = pixelFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange && plane == 1 ? 2 : 1;
                if (!GLTextureTransfer::uploadPlane(
                        gl, m_scratch[plane], buffer.widthOfPlane(plane), buffer.heightOfPlane(plane), channels,
                        buffer.baseAddressOfPlane(plane), buffer.bytesPerRowOfPlane(plane), error))
                    return false;
            }
        }
    }
    const GLYCbCrConverter::Matrix matrix = matrixOfBuffer(buffer);
    if (pixelFormat == kPixelFormat422YpCbCr8)
        return yCbCr->convert(m_scratch[0], width, height, texture, matrix, error);
    const GLuint cr = pixelFormat == kPixelFormat420YpCbCr8Planar ? m_scratch[2] : 0;
    return yCbCr->convert420(m_scratch[0], m_scratch[1], cr, width, height, texture, matrix, error);
}

GLuint GLPixelBufferUpload::createTexture(PixelBuffer &buffer, ErrorPtr *error)
{
    const GLContextPtr context = m_context.lock();
    if (!context) {
        fail(error, pixelBufferUploadError(kNoContext, QStringLiteral("The upload's OpenGL context is gone")));
        return 0;
    }
    GLContextLock lock(context, error);
    if (!lock)
        return 0;
    const GLFunctions &gl = lock.gl();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    if (!uploadLocked(gl, buffer, texture, error)) {
        gl.DeleteTextures(1, &texture);
        return 0;
    }
    GLint previous = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, GLuint(previous));
    return texture;
}

void GLPixelBufferUpload::deleteTexture(GLuint texture)
{
    const GLContextPtr context = m_context.lock();
    if (texture == 0 || !context)
        return;
    GLContextLock lock(context);
    if (lock)
        lock.gl().DeleteTextures(1, &texture);
}

bool GLPixelBufferUpload::isTexture(GLuint texture)
{
    const GLContextPtr context = m_context.lock();
    if (texture == 0 || !context)
        return false;
    GLContextLock lock(context);
    return lock && lock.gl().IsTexture(texture) == GL_TRUE;
}

} // namespace plat
