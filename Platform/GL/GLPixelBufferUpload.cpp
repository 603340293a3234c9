#include "Platform/GL/GLPixelBufferUpload.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLRendererInfo.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/GL/GLYCbCrConverter.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// '2vuy' into 'BGRA' on the CPU, for renderers that run their shaders on
// the CPU too: the conversion shader's formulas (video range) in 16-bit
// fixed point, every channel within one level of them.
struct PackedYCbCrWeights
{
    int luma = 0; // per level of Y' above 16
    int rCr = 0, gCb = 0, gCr = 0, bCb = 0; // per level of Cb or Cr from 128
};

PackedYCbCrWeights packedYCbCrWeights(GLYCbCrConverter::Matrix matrix)
{
    const bool rec709 = matrix == GLYCbCrConverter::Matrix::Rec709;
    const auto fixed = [](double v) { return int(std::lround(std::ldexp(v, 16))); };
    const double chroma = 255.0 / 224.0;
    PackedYCbCrWeights w;
    w.luma = fixed(255.0 / 219.0);
    w.rCr = fixed((rec709 ? 1.5748 : 1.402) * chroma);
    w.gCb = fixed((rec709 ? 0.187324 : 0.344136) * chroma);
    w.gCr = fixed((rec709 ? 0.468124 : 0.714136) * chroma);
    w.bCb = fixed((rec709 ? 1.8556 : 1.772) * chroma);
    return w;
}

[[gnu::always_inline]] inline std::uint8_t packedChannel(int fixedValue)
{
    return std::uint8_t(std::clamp(fixedValue >> 16, 0, 255));
}

// One pixel from its Y' (scaled, with the rounding half added) and its
// pair's chroma terms.
[[gnu::always_inline]] inline void packedPixel(int luma, int r, int g, int b, std::uint8_t *out)
{
    out[0] = packedChannel(luma + b);
    out[1] = packedChannel(luma + g);
    out[2] = packedChannel(luma + r);
    out[3] = 255;
}

[[gnu::always_inline]] inline void packedToBgra(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width,
                                                int height, const PackedYCbCrWeights &w, std::uint8_t *destination,
                                                std::ptrdiff_t destinationStride)
{
    const int pairs = (width + 1) / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = source + y * sourceStride;
        std::uint8_t *out = destination + y * destinationStride;
        // Whole pairs; an odd width's last pixel is the first of its pair.
        for (int x = 0; x < width / 2; ++x) {
            const int cb = in[4 * x] - 128, cr = in[4 * x + 2] - 128;
            const int r = w.rCr * cr, g = -w.gCb * cb - w.gCr * cr, b = w.bCb * cb;
            packedPixel((in[4 * x + 1] - 16) * w.luma + (1 << 15), r, g, b, out + 8 * x);
            packedPixel((in[4 * x + 3] - 16) * w.luma + (1 << 15), r, g, b, out + 8 * x + 4);
        }
        if (pairs > width / 2) {
            const int x = pairs - 1;
            const int cb = in[4 * x] - 128, cr = in[4 * x + 2] - 128;
            packedPixel((in[4 * x + 1] - 16) * w.luma + (1 << 15), w.rCr * cr, -w.gCb * cb - w.gCr * cr, w.bCb * cb,
                        out + 8 * x);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void packedToBgraAvx2(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width,
                                              int height, const PackedYCbCrWeights &w, std::uint8_t *destination,
                                              std::ptrdiff_t destinationStride)
{
    packedToBgra(source, sourceStride, width, height, w, destination, destinationStride);
}
#endif

void packedToBgraBaseline(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width, int height,
                          const PackedYCbCrWeights &w, std::uint8_t *destination, std::ptrdiff_t destinationStride)
{
    packedToBgra(source, sourceStride, width, height, w, destination, destinationStride);
}

// Rows of 'BGRX' pixels with every fourth byte made 255: the picture as it
// shows, opaque in memory.
[[gnu::always_inline]] inline void opaqueRows(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width,
                                              int height, std::uint8_t *destination, std::ptrdiff_t destinationStride)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = source + y * sourceStride;
        std::uint8_t *out = destination + y * destinationStride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, in + 4 * x, 4);
            pixel |= 0xff000000u;
            std::memcpy(out + 4 * x, &pixel, 4);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void opaqueRowsAvx2(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width,
                                            int height, std::uint8_t *destination, std::ptrdiff_t destinationStride)
{
    opaqueRows(source, sourceStride, width, height, destination, destinationStride);
}
#endif

void opaqueRowsBaseline(const std::uint8_t *source, std::ptrdiff_t sourceStride, int width, int height,
                        std::uint8_t *destination, std::ptrdiff_t destinationStride)
{
    opaqueRows(source, sourceStride, width, height, destination, destinationStride);
}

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
    return uploadWithLock(GL_TEXTURE_RECTANGLE, buffer, texture, error);
}

bool GLPixelBufferUpload::uploadWithLock(GLenum target, PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, pixelBufferUploadError(kNoContext, QStringLiteral("The upload's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    return uploadOf(target, lock.gl(), buffer, texture, error);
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

bool GLPixelBufferUpload::rendersOnTheCpuLocked()
{
    if (!m_rendersOnTheCpu) {
        const std::optional<GLRendererInfo> info = GLRendererInfo::forCurrentContext();
        m_rendersOnTheCpu = info && info->hasRendererQuery && !info->accelerated;
    }
    return *m_rendersOnTheCpu;
}

bool GLPixelBufferUpload::convertPackedToBgraLocked(PixelBuffer &buffer, std::ptrdiff_t *stride, ErrorPtr *error,
                                                    bool bottomFirst)
{
    const int width = buffer.width();
    const int height = buffer.height();
    *stride = std::ptrdiff_t(width) * 4;
    const std::size_t bytes = std::size_t(*stride) * std::size_t(std::max(height, 0));
    if (m_converted.size() < bytes)
        m_converted.resize(bytes);
    const PixelBufferReadScope reading(buffer);
    if (!buffer.baseAddress())
        return fail(error, pixelBufferUploadError(kNoPixels, QStringLiteral("The pixel buffer has no memory")));
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    constexpr bool avx2 = false;
    constexpr auto packedToBgraAvx2 = packedToBgraBaseline;
#endif
    std::uint8_t *first = m_converted.data();
    std::ptrdiff_t step = *stride;
    if (bottomFirst && height > 0) {
        first += std::ptrdiff_t(height - 1) * *stride;
        step = -step;
    }
    (avx2 ? packedToBgraAvx2 : packedToBgraBaseline)(buffer.topRowOfPlane(0), buffer.rowStepOfPlane(0), width, height,
                                                     packedYCbCrWeights(matrixOfBuffer(buffer)), first, step);
    return true;
}

bool GLPixelBufferUpload::convertPackedOnTheCpuLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture,
                                                      ErrorPtr *error)
{
    // In the buffer's row order, as every other picture of a rectangle
    // texture (storesRowsBottomFirst).
    std::ptrdiff_t stride = 0;
    if (!convertPackedToBgraLocked(buffer, &stride, error, buffer.rowsBottomFirst()))
        return false;
    return GLTextureTransfer::upload(gl, texture, buffer.width(), buffer.height(), kPixelFormat32BGRA,
                                     m_converted.data(), std::size_t(stride), GLTextureTransfer::Path::ClientMemory,
                                     error);
}

bool GLPixelBufferUpload::convertLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    // A renderer on the CPU spends several times longer drawing '2vuy'
    // through the shader than converting it in one pass here.
    if (buffer.pixelFormatType() == kPixelFormat422YpCbCr8 && rendersOnTheCpuLocked())
        return convertPackedOnTheCpuLocked(gl, buffer, texture, error);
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

bool GLPixelBufferUpload::upload2D(PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    return uploadWithLock(GL_TEXTURE_2D, buffer, texture, error);
}

bool GLPixelBufferUpload::upload2DLocked(const GLFunctions &gl, PixelBuffer &buffer, GLuint texture, ErrorPtr *error)
{
    const std::uint32_t pixelFormat = buffer.pixelFormatType();
    if (pixelFormat != kPixelFormat32BGRA && pixelFormat != kPixelFormat32BGRX && pixelFormat != kPixelFormat422YpCbCr8)
        return fail(error, pixelBufferUploadError(kUnsupportedPixelFormat,
                                                  format("2D textures take 'BGRA', 'BGRX' and '2vuy' pictures, not %@",
                                                         PixelBuffer::pixelFormatName(pixelFormat))));
    const int width = buffer.width();
    const int height = buffer.height();
    // Pictures rewritten on the way are written bottom row first, as the
    // texture's rows run: a texel-for-pixel copy of them onto a target is a
    // plain copy of rows (see storesRowsBottomFirstIn2D). 'BGRA' rows go in
    // in the buffer's order.
    if (pixelFormat == kPixelFormat422YpCbCr8) {
        // Converted on the CPU, as a rectangle texture's picture is on a
        // renderer that runs its shaders on the CPU: the same bytes.
        std::ptrdiff_t stride = 0;
        if (!convertPackedToBgraLocked(buffer, &stride, error, true))
            return false;
        return GLTextureTransfer::upload2D(gl, texture, width, height, m_converted.data(), std::size_t(stride), error);
    }
    const PixelBufferReadScope reading(buffer);
    if (!buffer.baseAddress())
        return fail(error, pixelBufferUploadError(kNoPixels, QStringLiteral("The pixel buffer has no memory")));
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    if (width > 0 && buffer.bytesPerRow() < std::size_t(stride))
        return fail(error, pixelBufferUploadError(
                               kNoPixels, QStringLiteral("The pixel buffer's rows are shorter than its width")));
    if (pixelFormat == kPixelFormat32BGRA || width <= 0 || height <= 0)
        return GLTextureTransfer::upload2D(gl, texture, width, height, buffer.baseAddress(), buffer.bytesPerRow(),
                                           error);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    if (m_converted.size() < bytes)
        m_converted.resize(bytes);
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    constexpr bool avx2 = false;
    constexpr auto opaqueRowsAvx2 = opaqueRowsBaseline;
#endif
    (avx2 ? opaqueRowsAvx2 : opaqueRowsBaseline)(buffer.topRowOfPlane(0), buffer.rowStepOfPlane(0), width, height,
                                                 m_converted.data() + std::ptrdiff_t(height - 1) * stride, -stride);
    return GLTextureTransfer::upload2D(gl, texture, width, height, m_converted.data(), std::size_t(stride), error);
}

bool GLPixelBufferUpload::storesRowsBottomFirstIn2D(std::uint32_t pixelFormat)
{
    return pixelFormat == kPixelFormat32BGRX || pixelFormat == kPixelFormat422YpCbCr8;
}

bool GLPixelBufferUpload::storesRowsBottomFirstIn2D(const PixelBuffer &buffer)
{
    return storesRowsBottomFirstIn2D(buffer.pixelFormatType())
           || (buffer.pixelFormatType() == kPixelFormat32BGRA && buffer.rowsBottomFirst());
}

bool GLPixelBufferUpload::storesRowsBottomFirst(const PixelBuffer &buffer) { return buffer.rowsBottomFirst(); }

GLuint GLPixelBufferUpload::create2DTexture(PixelBuffer &buffer, ErrorPtr *error)
{
    return createTextureOf(GL_TEXTURE_2D, buffer, error);
}

GLuint GLPixelBufferUpload::createTexture(PixelBuffer &buffer, ErrorPtr *error)
{
    return createTextureOf(GL_TEXTURE_RECTANGLE, buffer, error);
}

bool GLPixelBufferUpload::uploadOf(GLenum target, const GLFunctions &gl, PixelBuffer &buffer, GLuint texture,
                                   ErrorPtr *error)
{
    return target == GL_TEXTURE_2D ? upload2DLocked(gl, buffer, texture, error)
                                   : uploadLocked(gl, buffer, texture, error);
}

GLuint GLPixelBufferUpload::createTextureOf(GLenum target, PixelBuffer &buffer, ErrorPtr *error)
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
    if (!uploadOf(target, gl, buffer, texture, error)) {
        gl.DeleteTextures(1, &texture);
        return 0;
    }
    GLint previous = 0;
    gl.GetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &previous);
    gl.BindTexture(target, texture);
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A rectangle texture's own wrap; a 2D texture's made the same.
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.BindTexture(target, GLuint(previous));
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
