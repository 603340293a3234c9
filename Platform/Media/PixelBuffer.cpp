#include "Platform/Media/PixelBuffer.h"

#include "Platform/Foundation/Format.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

// Headers of kernels before 5.14 lack it; those kernels refuse it.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace plat {

const QString kPixelBufferColorSpaceKey = QStringLiteral("ColorSpace");
const QString kPixelBufferGammaLevelKey = QStringLiteral("GammaLevel");
const QString kPixelBufferYCbCrMatrixKey = QStringLiteral("YCbCrMatrix");
const QString kPixelBufferColorPrimariesKey = QStringLiteral("ColorPrimaries");
const QString kPixelBufferTransferFunctionKey = QStringLiteral("TransferFunction");
const QString kPixelBufferOpaqueAlphaKey = QStringLiteral("OpaqueAlpha");
const QString kColorTagITU_R_709_2 = QStringLiteral("ITU_R_709_2");
const QString kColorSpaceNameRec709 = QStringLiteral("Rec. 709");

// The memory of a buffer's planes: heap memory, a mapped shared-memory file
// for surface-backed buffers, or memory owned elsewhere that is given back
// through release. Shared with FFmpeg frames made from it.
struct PixelBuffer::Storage
{
    std::uint8_t *data = nullptr;
    std::size_t size = 0;
    int fd = -1;
    PixelBuffer::ReleaseFunction release;
    // FFmpeg frames (createFrameReference) still referring to the memory.
    // Dropped with release order once a frame is done with it, so a holder
    // that reads 0 with acquire order may write the memory again.
    std::atomic<int> frameReferences {0};

    ~Storage()
    {
        if (release) {
            release();
        } else if (fd >= 0) {
            if (data)
                ::munmap(data, size);
            ::close(fd);
        } else {
            std::free(data);
        }
    }
};

namespace {

constexpr std::size_t kPadding = 64;

std::size_t alignUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

ErrorPtr pixelBufferError(qint64 code, const QString &message)
{
    return Error::make(kPlatformErrorDomain, code, message);
}

// Plane sizes in bytes per sample row: (width in samples, height, bytes per sample).
struct PlaneShape
{
    int width;
    int height;
    int bytesPerSample;
};

int shapesFor(std::uint32_t format, int width, int height, PlaneShape *shapes)
{
    const int halfWidth = (width + 1) / 2;
    const int halfHeight = (height + 1) / 2;
    switch (format) {
    case kPixelFormat32BGRA:
    case kPixelFormat32BGRX:
    case kPixelFormat32ARGB: shapes[0] = {width, height, 4}; return 1;
    case kPixelFormat422YpCbCr8:
        // Two pixels share one Cb Y Cr Y group of four bytes.
        shapes[0] = {halfWidth * 2, height, 2};
        return 1;
    case kPixelFormat420YpCbCr8Planar:
        shapes[0] = {width, height, 1};
        shapes[1] = {halfWidth, halfHeight, 1};
        shapes[2] = {halfWidth, halfHeight, 1};
        return 3;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
        shapes[0] = {width, height, 1};
        shapes[1] = {halfWidth, halfHeight, 2};
        return 2;
    default: return 0;
    }
}

AVPixelFormat avFormatFor(std::uint32_t format)
{
    switch (format) {
    case kPixelFormat32BGRA: return AV_PIX_FMT_BGRA;
    case kPixelFormat32BGRX: return AV_PIX_FMT_BGR0;
    case kPixelFormat32ARGB: return AV_PIX_FMT_ARGB;
    case kPixelFormat422YpCbCr8: return AV_PIX_FMT_UYVY422;
    case kPixelFormat420YpCbCr8Planar: return AV_PIX_FMT_YUV420P;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: return AV_PIX_FMT_NV12;
    default: return AV_PIX_FMT_NONE;
    }
}

// Pooled buffers of at least this size get memory mapped for them alone.
constexpr std::size_t kPooledMappingMinimum = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Zeroed memory of `size` bytes (a whole number of huge pages) on a huge
// page's boundary, its pages made now; null when it cannot be mapped.
std::uint8_t *mapPopulated(std::size_t size)
{
    const std::size_t reserved = size + kHugePage;
    void *mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto *raw = static_cast<std::uint8_t *>(mapped);
    auto *aligned = reinterpret_cast<std::uint8_t *>(alignUp(reinterpret_cast<std::uintptr_t>(raw), kHugePage));
    // The slack before and after the aligned span goes back.
    if (aligned > raw)
        ::munmap(raw, std::size_t(aligned - raw));
    if (raw + reserved > aligned + size)
        ::munmap(aligned + size, std::size_t(raw + reserved - (aligned + size)));
    ::madvise(aligned, size, MADV_HUGEPAGE); // a hint: without it, small pages
    // Kernels before 5.14 refuse it: the pages are then touched one by one.
    if (::madvise(aligned, size, MADV_POPULATE_WRITE) != 0)
        std::memset(aligned, 0, size);
    return aligned;
}

std::shared_ptr<PixelBuffer::Storage> allocateStorage(std::size_t size, const PixelBufferAttributes &attributes)
{
    auto storage = std::make_shared<PixelBuffer::Storage>();
    storage->size = size;
    if (attributes.pooled && !attributes.surfaceBacked && size >= kPooledMappingMinimum) {
        const std::size_t mappedSize = alignUp(size, kHugePage);
        if (std::uint8_t *data = mapPopulated(mappedSize)) {
            storage->data = data;
            storage->release = [data, mappedSize] { ::munmap(data, mappedSize); };
            return storage;
        }
    }
    if (attributes.surfaceBacked) {
        storage->fd = ::memfd_create("vk-pixel-buffer", MFD_CLOEXEC);
        if (storage->fd < 0 || ::ftruncate(storage->fd, off_t(size)) != 0)
            return nullptr;
        // Its pages are made and mapped now, in one pass, as the private
        // kind's are by clearing them: a page first touched later costs a
        // fault of its own in every process that maps it (the X server
        // writing a grab, the writer reading it), several times the whole
        // buffer's population on a virtual machine, and in the middle of a
        // recording.
        void *mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, storage->fd, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        storage->data = static_cast<std::uint8_t *>(mapped); // a new file reads as zeros
        return storage;
    }
    storage->data = static_cast<std::uint8_t *>(std::aligned_alloc(PixelBuffer::kRowAlignment, size));
    if (!storage->data)
        return nullptr;
    std::memset(storage->data, 0, size);
    return storage;
}

// layout() with the reason it fails as *error.
int checkedLayout(int width, int height, std::uint32_t pixelFormat, PixelBuffer::Plane *planes, std::size_t *memorySize,
                  ErrorPtr *error)
{
    PlaneShape shapes[PixelBuffer::kMaxPlanes] = {};
    if (shapesFor(pixelFormat, 2, 2, shapes) == 0) {
        fail(error,
             pixelBufferError(PixelBuffer::kInvalidPixelBufferArgument,
                              plat::format("Unsupported pixel format %@", PixelBuffer::pixelFormatName(pixelFormat))));
        return 0;
    }
    const int planeCount = PixelBuffer::layout(width, height, pixelFormat, planes, memorySize);
    if (planeCount == 0)
        fail(error, pixelBufferError(PixelBuffer::kInvalidPixelBufferArgument,
                                     plat::format("Invalid pixel buffer size %dx%d", width, height)));
    return planeCount;
}

void releaseStorageReference(void *opaque, std::uint8_t *)
{
    auto *reference = static_cast<std::shared_ptr<PixelBuffer::Storage> *>(opaque);
    (*reference)->frameReferences.fetch_sub(1, std::memory_order_release);
    delete reference;
}

void applyColourTags(const QVariantMap &attachments, AVFrame *frame)
{
    if (attachments.value(kPixelBufferColorPrimariesKey).toString() == kColorTagITU_R_709_2)
        frame->color_primaries = AVCOL_PRI_BT709;
    if (attachments.value(kPixelBufferTransferFunctionKey).toString() == kColorTagITU_R_709_2)
        frame->color_trc = AVCOL_TRC_BT709;
    if (attachments.value(kPixelBufferYCbCrMatrixKey).toString() == kColorTagITU_R_709_2)
        frame->colorspace = AVCOL_SPC_BT709;
}

} // namespace

int PixelBuffer::layout(int width, int height, std::uint32_t pixelFormat, Plane *planes, std::size_t *memorySize)
{
    PlaneShape shapes[kMaxPlanes] = {};
    const int planeCount = shapesFor(pixelFormat, width, height, shapes);
    if (planeCount == 0 || width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        return 0;
    std::size_t offset = 0;
    for (int i = 0; i < planeCount; ++i) {
        planes[i].offset = offset;
        planes[i].width = shapes[i].width;
        planes[i].height = shapes[i].height;
        planes[i].bytesPerRow = alignUp(std::size_t(shapes[i].width) * std::size_t(shapes[i].bytesPerSample),
                                        kRowAlignment);
        offset += planes[i].bytesPerRow * std::size_t(shapes[i].height);
    }
    if (memorySize)
        *memorySize = offset + kPadding;
    return planeCount;
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, std::uint32_t pixelFormat,
                                                 const Attributes &attributes, ErrorPtr *error)
{
    Plane planes[kMaxPlanes] = {};
    std::size_t size = 0;
    const int planeCount = checkedLayout(width, height, pixelFormat, planes, &size, error);
    if (planeCount == 0)
        return nullptr;
    std::shared_ptr<Storage> storage = allocateStorage(size, attributes);
    if (!storage) {
        fail(error,
             pixelBufferError(kPixelBufferAllocationFailed, plat::format("Could not allocate a %dx%d pixel buffer: %s",
                                                                         width, height, std::strerror(errno))));
        return nullptr;
    }
    return std::make_shared<PixelBuffer>(ConstructionKey(), width, height, pixelFormat, planeCount, planes,
                                         std::move(storage));
}

std::shared_ptr<PixelBuffer> PixelBuffer::createWrapping(int width, int height, std::uint32_t pixelFormat,
                                                         std::uint8_t *data, std::size_t memorySize,
                                                         ReleaseFunction release, ErrorPtr *error)
{
    Plane planes[kMaxPlanes] = {};
    std::size_t size = 0;
    const int planeCount = checkedLayout(width, height, pixelFormat, planes, &size, error);
    if (planeCount == 0)
        return nullptr;
    if (!data || reinterpret_cast<std::uintptr_t>(data) % kRowAlignment != 0 || memorySize < size || !release) {
        fail(error,
             pixelBufferError(kInvalidPixelBufferArgument,
                              plat::format("A %dx%d %@ buffer cannot wrap %zu bytes at %p", width, height,
                                           pixelFormatName(pixelFormat), memorySize, static_cast<const void *>(data))));
        return nullptr;
    }
    auto storage = std::make_shared<Storage>();
    storage->data = data;
    storage->size = memorySize;
    storage->release = std::move(release);
    return std::make_shared<PixelBuffer>(ConstructionKey(), width, height, pixelFormat, planeCount, planes,
                                         std::move(storage));
}

bool PixelBuffer::isSupportedPixelFormat(std::uint32_t pixelFormat)
{
    PlaneShape shapes[kMaxPlanes] = {};
    return shapesFor(pixelFormat, 2, 2, shapes) > 0;
}

QString PixelBuffer::pixelFormatName(std::uint32_t pixelFormat)
{
    if (pixelFormat < 0x20202020u)
        return QString::number(pixelFormat);
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += QLatin1Char(char((pixelFormat >> shift) & 0xff));
    return name;
}

PixelBuffer::PixelBuffer(ConstructionKey, int width, int height, std::uint32_t pixelFormat, int planeCount,
                         const Plane *planes, std::shared_ptr<Storage> storage)
    : m_width(width)
    , m_height(height)
    , m_pixelFormat(pixelFormat)
    , m_planeCount(planeCount)
    , m_storage(std::move(storage))
{
    for (int i = 0; i < planeCount; ++i)
        m_planes[i] = planes[i];
}

PixelBuffer::~PixelBuffer() = default;

int PixelBuffer::widthOfPlane(int plane) const
{
    if (plane < 0 || plane >= m_planeCount)
        return 0;
    // Plane 0 of '2vuy' counts pixels, not sample pairs.
    return plane == 0 ? m_width : m_planes[plane].width;
}

int PixelBuffer::heightOfPlane(int plane) const
{
    return plane < 0 || plane >= m_planeCount ? 0 : m_planes[plane].height;
}

std::size_t PixelBuffer::bytesPerRowOfPlane(int plane) const
{
    return plane < 0 || plane >= m_planeCount ? 0 : m_planes[plane].bytesPerRow;
}

std::size_t PixelBuffer::dataSize() const
{
    const Plane &last = m_planes[m_planeCount - 1];
    return last.offset + last.bytesPerRow * std::size_t(last.height);
}

bool PixelBuffer::lockBaseAddress(LockFlags)
{
    std::lock_guard lock(m_mutex);
    ++m_lockCount;
    return true;
}

bool PixelBuffer::unlockBaseAddress(LockFlags)
{
    std::lock_guard lock(m_mutex);
    if (m_lockCount == 0)
        return false;
    --m_lockCount;
    return true;
}

bool PixelBuffer::isLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_lockCount > 0;
}

std::uint8_t *PixelBuffer::baseAddressOfPlane(int plane) const
{
    if (plane < 0 || plane >= m_planeCount || !isLocked())
        return nullptr;
    return m_storage->data + m_planes[plane].offset;
}

std::uint8_t *PixelBuffer::topRowOfPlane(int plane) const
{
    return baseAddressOfPlane(plane) ? storedTopRowOfPlane(plane) : nullptr;
}

std::uint8_t *PixelBuffer::storedTopRowOfPlane(int plane) const
{
    std::uint8_t *base = m_storage->data + m_planes[plane].offset;
    if (!rowsBottomFirst())
        return base;
    return base + std::ptrdiff_t(m_planes[plane].height - 1) * std::ptrdiff_t(m_planes[plane].bytesPerRow);
}

std::ptrdiff_t PixelBuffer::rowStepOfPlane(int plane) const
{
    const std::ptrdiff_t stride = std::ptrdiff_t(bytesPerRowOfPlane(plane));
    return rowsBottomFirst() ? -stride : stride;
}

bool PixelBuffer::isReferencedByFrames() const
{
    return m_storage->frameReferences.load(std::memory_order_acquire) > 0;
}

bool PixelBuffer::isSurfaceBacked() const { return m_storage->fd >= 0; }

int PixelBuffer::surfaceFileDescriptor() const { return m_storage->fd; }

void PixelBuffer::setAttachment(const QString &key, const QVariant &value, AttachmentMode mode)
{
    std::lock_guard lock(m_mutex);
    m_propagatedAttachments.remove(key);
    m_otherAttachments.remove(key);
    (mode == AttachmentMode::ShouldPropagate ? m_propagatedAttachments : m_otherAttachments).insert(key, value);
}

QVariant PixelBuffer::attachment(const QString &key, AttachmentMode *mode) const
{
    std::lock_guard lock(m_mutex);
    if (m_propagatedAttachments.contains(key)) {
        if (mode)
            *mode = AttachmentMode::ShouldPropagate;
        return m_propagatedAttachments.value(key);
    }
    if (mode)
        *mode = AttachmentMode::ShouldNotPropagate;
    return m_otherAttachments.value(key);
}

void PixelBuffer::removeAttachment(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_propagatedAttachments.remove(key);
    m_otherAttachments.remove(key);
}

void PixelBuffer::removeAllAttachments()
{
    std::lock_guard lock(m_mutex);
    m_propagatedAttachments.clear();
    m_otherAttachments.clear();
}

QVariantMap PixelBuffer::attachments(AttachmentMode mode) const
{
    std::lock_guard lock(m_mutex);
    return mode == AttachmentMode::ShouldPropagate ? m_propagatedAttachments : m_otherAttachments;
}

void PixelBuffer::propagateAttachments(PixelBuffer &destination) const
{
    if (&destination == this)
        return;
    const QVariantMap propagated = attachments(AttachmentMode::ShouldPropagate);
    for (auto it = propagated.cbegin(); it != propagated.cend(); ++it)
        destination.setAttachment(it.key(), it.value(), AttachmentMode::ShouldPropagate);
}

AVFrame *PixelBuffer::createFrameReference(ErrorPtr *error) const
{
    const AVPixelFormat format = avFormatFor(m_pixelFormat);
    AVFrame *frame = format == AV_PIX_FMT_NONE ? nullptr : av_frame_alloc();
    if (!frame) {
        fail(error, pixelBufferError(kPixelBufferConversionFailed, plat::format("No FFmpeg frame for pixel format %@",
                                                                                pixelFormatName(m_pixelFormat))));
        return nullptr;
    }
    auto *reference = new std::shared_ptr<Storage>(m_storage);
    m_storage->frameReferences.fetch_add(1, std::memory_order_relaxed);
    frame->buf[0] = av_buffer_create(m_storage->data, m_storage->size, releaseStorageReference, reference, 0);
    if (!frame->buf[0]) {
        m_storage->frameReferences.fetch_sub(1, std::memory_order_relaxed);
        delete reference;
        av_frame_free(&frame);
        fail(error, pixelBufferError(kPixelBufferAllocationFailed, QStringLiteral("Out of memory")));
        return nullptr;
    }
    frame->format = format;
    frame->width = m_width;
    frame->height = m_height;
    // A picture stored bottom row first is handed over top row first, by
    // negative strides.
    for (int i = 0; i < m_planeCount; ++i) {
        frame->data[i] = storedTopRowOfPlane(i);
        frame->linesize[i] = int(rowStepOfPlane(i));
    }
    applyColourTags(attachments(AttachmentMode::ShouldPropagate), frame);
    return frame;
}

std::shared_ptr<PixelBuffer> PixelBuffer::copyConverted(std::uint32_t pixelFormat, ErrorPtr *error) const
{
    std::shared_ptr<PixelBuffer> converted = create(m_width, m_height, pixelFormat, {}, error);
    if (!converted)
        return nullptr;
    const AVPixelFormat sourceFormat = avFormatFor(m_pixelFormat);
    const AVPixelFormat targetFormat = avFormatFor(pixelFormat);
    // Frames of a stream convert alike: each thread keeps its scaler and
    // rebuilds it only when the sizes or formats change.
    struct CachedScaler
    {
        SwsContext *context = nullptr;
        ~CachedScaler() { sws_freeContext(context); }
    };
    thread_local CachedScaler cached;
    cached.context = sws_getCachedContext(cached.context, m_width, m_height, sourceFormat, m_width, m_height,
                                          targetFormat, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                          nullptr, nullptr);
    SwsContext *context = cached.context;
    if (!context) {
        fail(error, pixelBufferError(kPixelBufferConversionFailed,
                                     plat::format("Cannot convert %@ to %@", pixelFormatName(m_pixelFormat),
                                                  pixelFormatName(pixelFormat))));
        return nullptr;
    }
    const bool rec709 = attachment(kPixelBufferYCbCrMatrixKey).toString() == kColorTagITU_R_709_2;
    const int *coefficients = sws_getCoefficients(rec709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // Y'CbCr here is video range; RGB is full range.
    const auto isRGB = [](std::uint32_t format) {
        return format == kPixelFormat32BGRA || format == kPixelFormat32BGRX || format == kPixelFormat32ARGB;
    };
    const bool sourceIsRGB = isRGB(m_pixelFormat);
    const bool targetIsRGB = isRGB(pixelFormat);
    sws_setColorspaceDetails(context, coefficients, sourceIsRGB ? 1 : 0, coefficients, targetIsRGB ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    const std::uint8_t *sourcePlanes[kMaxPlanes + 1] = {};
    int sourceStrides[kMaxPlanes + 1] = {};
    std::uint8_t *targetPlanes[kMaxPlanes + 1] = {};
    int targetStrides[kMaxPlanes + 1] = {};
    for (int i = 0; i < m_planeCount; ++i) {
        sourcePlanes[i] = storedTopRowOfPlane(i);
        sourceStrides[i] = int(rowStepOfPlane(i));
    }
    for (int i = 0; i < converted->m_planeCount; ++i) {
        targetPlanes[i] = converted->m_storage->data + converted->m_planes[i].offset;
        targetStrides[i] = int(converted->m_planes[i].bytesPerRow);
    }
    sws_scale(context, sourcePlanes, sourceStrides, 0, m_height, targetPlanes, targetStrides);
    propagateAttachments(*converted);
    return converted;
}

QString PixelBuffer::description() const
{
    return plat::format("<PixelBuffer %dx%d %@>", m_width, m_height, pixelFormatName(m_pixelFormat));
}

} // namespace plat
