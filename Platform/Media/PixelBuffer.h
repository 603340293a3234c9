#pragma once
// Pixel buffers: one picture in memory, in one of the pixel formats the
// capture, scene and writer code exchange, with its planes, row bytes, a
// lock around pixel access and attachments (colour tags and other values).
//
// Formats (four-character codes, stored in presets and descriptions):
//   'BGRA'  32-bit B, G, R, A bytes                           1 plane
//   'BGRX'  32-bit B, G, R bytes and one ignored byte: an opaque
//           picture whose fourth byte is undefined (as the X server
//           leaves it); readers treat alpha as 255       1 plane
//   32      32-bit A, R, G, B bytes                           1 plane
//   '2vuy'  4:2:2 Y'CbCr, bytes Cb Y0 Cr Y1 (UYVY)            1 plane
//   'y420'  4:2:0 Y'CbCr, planes Y, Cb, Cr (I420)             3 planes
//   '420v'  4:2:0 Y'CbCr video range, planes Y and CbCr (NV12) 2 planes
// Every row starts on a 64-byte boundary and the memory ends with 64 bytes of
// padding, so an FFmpeg frame can use the planes as they are
// (createFrameReference) and SIMD code may read whole vectors. A
// surface-backed buffer keeps its memory in a shared-memory file that other
// processes or drivers can map (surfaceFileDescriptor). A wrapping buffer
// (createWrapping) has memory someone else owns, laid out the same way, and
// gives it back through a function once nobody holds it any more.
//
// Pixel addresses are handed out only between lockBaseAddress() and the
// matching unlockBaseAddress(); locks are counted. The pixels themselves are
// not guarded: writers and readers agree on their turns (a buffer handed to
// another thread is not written any more). Size, format and layout never
// change. Attachments and the lock count are guarded by the buffer's own
// mutex; every member may be called from any thread.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Foundation/FourCharCode.h"

struct AVFrame;

namespace plat {

inline constexpr std::uint32_t kPixelFormat32BGRA = fourCharCode("BGRA");
inline constexpr std::uint32_t kPixelFormat32BGRX = fourCharCode("BGRX");
inline constexpr std::uint32_t kPixelFormat32ARGB = 32;
inline constexpr std::uint32_t kPixelFormat422YpCbCr8 = fourCharCode("2vuy");
inline constexpr std::uint32_t kPixelFormat420YpCbCr8Planar = fourCharCode("y420");
inline constexpr std::uint32_t kPixelFormat420YpCbCr8BiPlanarVideoRange = fourCharCode("420v");

// Attachment keys of the colour tags, and their values for Rec. 709.
PLAT_MEDIA_EXPORT extern const QString kPixelBufferColorSpaceKey; // QString: colour space name
PLAT_MEDIA_EXPORT extern const QString kPixelBufferGammaLevelKey; // double
PLAT_MEDIA_EXPORT extern const QString kPixelBufferYCbCrMatrixKey; // QString
PLAT_MEDIA_EXPORT extern const QString kPixelBufferColorPrimariesKey; // QString
PLAT_MEDIA_EXPORT extern const QString kPixelBufferTransferFunctionKey; // QString
// bool: every alpha byte of a 'BGRA' picture is 255 (a picture converted
// from a source without alpha), so it may be drawn as opaque.
PLAT_MEDIA_EXPORT extern const QString kPixelBufferOpaqueAlphaKey; // "OpaqueAlpha"
PLAT_MEDIA_EXPORT extern const QString kColorTagITU_R_709_2; // "ITU_R_709_2"
PLAT_MEDIA_EXPORT extern const QString kColorSpaceNameRec709; // "Rec. 709"

// How a new buffer is made.
struct PixelBufferAttributes
{
    // Memory in a shared-memory file (see surfaceFileDescriptor()).
    bool surfaceBacked = false;
    // A buffer kept for reuse (a pool's): its private memory is mapped and
    // its pages made in one pass, in huge pages where the system gives them,
    // rather than faulted in one by one (at full HD about ten times the cost
    // on a virtual machine). Large buffers only; memory of its own each.
    bool pooled = false;
};

class PLAT_MEDIA_EXPORT PixelBuffer
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr int kMaxDimension = 16384;
    static constexpr std::size_t kRowAlignment = 64;
    static constexpr int kMaxPlanes = 3;

    enum class LockFlags { ReadWrite, ReadOnly };
    enum class AttachmentMode { ShouldNotPropagate, ShouldPropagate };

    using Attributes = PixelBufferAttributes;

    // Error codes (domain kPlatformErrorDomain).
    static constexpr qint64 kInvalidPixelBufferArgument = 4301;
    static constexpr qint64 kPixelBufferAllocationFailed = 4302;
    static constexpr qint64 kPixelBufferConversionFailed = 4303;

    // A new buffer with zeroed memory; null and *error for an unsupported
    // format, a size outside 1 ... kMaxDimension or when memory runs out.
    static std::shared_ptr<PixelBuffer> create(int width, int height, std::uint32_t pixelFormat,
                                               const Attributes &attributes = {}, ErrorPtr *error = nullptr);
    static bool isSupportedPixelFormat(std::uint32_t pixelFormat);

    struct Storage;
    struct Plane
    {
        std::size_t offset = 0;
        int width = 0;
        int height = 0;
        std::size_t bytesPerRow = 0;
    };
    // The planes a buffer of this size and format has (up to kMaxPlanes) and
    // the bytes its memory takes, padding included; 0 planes for an
    // unsupported format or size.
    static int layout(int width, int height, std::uint32_t pixelFormat, Plane *planes, std::size_t *memorySize);
    // A buffer whose planes lie in memory owned elsewhere: data (aligned to
    // kRowAlignment) holds memorySize bytes laid out as layout() says. The
    // memory is not zeroed. release is called once, on whichever thread lets
    // go of the last holder of the memory (the buffer or an FFmpeg frame made
    // from it); until then the memory must stay valid. Null and *error (and
    // release not called) for a bad size, format, alignment or length.
    using ReleaseFunction = std::function<void()>;
    static std::shared_ptr<PixelBuffer> createWrapping(int width, int height, std::uint32_t pixelFormat,
                                                       std::uint8_t *data, std::size_t memorySize,
                                                       ReleaseFunction release, ErrorPtr *error = nullptr);
    // "BGRA", "2vuy", ... (32 gives its number).
    static QString pixelFormatName(std::uint32_t pixelFormat);

    PixelBuffer(ConstructionKey, int width, int height, std::uint32_t pixelFormat, int planeCount, const Plane *planes,
                std::shared_ptr<Storage> storage);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer &) = delete;
    PixelBuffer &operator=(const PixelBuffer &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t pixelFormatType() const { return m_pixelFormat; }
    bool isPlanar() const { return m_planeCount > 1; }
    int planeCount() const { return m_planeCount; }
    int widthOfPlane(int plane) const;
    int heightOfPlane(int plane) const;
    std::size_t bytesPerRowOfPlane(int plane) const;
    // Plane 0's values.
    std::size_t bytesPerRow() const { return bytesPerRowOfPlane(0); }
    // The bytes of all planes (padding excluded).
    std::size_t dataSize() const;

    // The order of the picture's rows in memory: top row first, unless the
    // buffer's writer says bottom row first (OpenGL's order; an asset reader
    // asked for it writes them so), when row 0 of each plane, at its base
    // address, is the picture's bottom row. Set with the pixels, before the
    // buffer is handed on. Readers of the rows walk them from topRowOfPlane()
    // by rowStepOfPlane(): createFrameReference(), copyConverted(), the GL
    // upload and the movie writer do.
    bool rowsBottomFirst() const { return m_rowsBottomFirst.load(std::memory_order_relaxed); }
    void setRowsBottomFirst(bool bottomFirst) { m_rowsBottomFirst.store(bottomFirst, std::memory_order_relaxed); }
    // The picture's top row of a plane (null while the buffer is not
    // locked), and the bytes from one row of the picture to the one below
    // it: bytesPerRowOfPlane(), negative for rows stored bottom first.
    std::uint8_t *topRowOfPlane(int plane) const;
    std::ptrdiff_t rowStepOfPlane(int plane) const;

    // Counted locks; unlocking without a matching lock answers false.
    bool lockBaseAddress(LockFlags flags = LockFlags::ReadWrite);
    bool unlockBaseAddress(LockFlags flags = LockFlags::ReadWrite);
    bool isLocked() const;
    // Null while the buffer is not locked, or for a plane it does not have.
    std::uint8_t *baseAddress() const { return baseAddressOfPlane(0); }
    std::uint8_t *baseAddressOfPlane(int plane) const;

    bool isSurfaceBacked() const;
    // The shared-memory file of a surface-backed buffer (owned by the
    // buffer); -1 otherwise.
    int surfaceFileDescriptor() const;

    void setAttachment(const QString &key, const QVariant &value, AttachmentMode mode);
    // The value (invalid when absent); *mode tells how it was attached.
    QVariant attachment(const QString &key, AttachmentMode *mode = nullptr) const;
    void removeAttachment(const QString &key);
    void removeAllAttachments();
    QVariantMap attachments(AttachmentMode mode) const;
    // Copies this buffer's propagated attachments onto the destination.
    void propagateAttachments(PixelBuffer &destination) const;

    // A new FFmpeg frame whose planes are this buffer's memory (no copy). The
    // frame holds a reference that keeps the memory alive after the buffer
    // is gone; colour tags become the frame's colour properties. Free it with
    // av_frame_free. Null and *error for a format FFmpeg lacks.
    AVFrame *createFrameReference(ErrorPtr *error = nullptr) const;
    // Whether an FFmpeg frame made by createFrameReference still refers to
    // the memory (FFmpeg may copy such a reference anywhere, so it can
    // outlive every holder of the buffer). A pool must not hand the buffer
    // out for new pixels while this is true; once false it stays false until
    // a holder makes a new frame.
    bool isReferencedByFrames() const;

    // A new buffer of the same size in another format, converted by
    // libswscale (Rec. 709 coefficients when the buffer is tagged so, else
    // Rec. 601); propagated attachments are copied. Null and *error on failure.
    std::shared_ptr<PixelBuffer> copyConverted(std::uint32_t pixelFormat, ErrorPtr *error = nullptr) const;

    // "<PixelBuffer 1920x1080 BGRA>"
    QString description() const;

private:
    // The picture's top row of a plane in memory, locked or not.
    std::uint8_t *storedTopRowOfPlane(int plane) const;

    const int m_width;
    const int m_height;
    const std::uint32_t m_pixelFormat;
    const int m_planeCount;
    Plane m_planes[kMaxPlanes];
    const std::shared_ptr<Storage> m_storage;
    std::atomic<bool> m_rowsBottomFirst {false};

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    int m_lockCount = 0;
    QVariantMap m_propagatedAttachments;
    QVariantMap m_otherAttachments;
};

using PixelBufferPtr = std::shared_ptr<PixelBuffer>;

} // namespace plat
