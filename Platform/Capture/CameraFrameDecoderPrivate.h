#pragma once
// Turns one frame as a camera delivers it (YUYV, UYVY, NV12 or Motion-JPEG
// bytes) into a pixel buffer of the format and size the session asks for:
// Motion-JPEG is decoded by libavcodec, every conversion and scaling is
// libswscale's. Camera pictures are Rec. 601 (JPEG full range, raw formats
// video range); 4:2:0 and 4:2:2 outputs keep Rec. 601, and every output is
// tagged with that matrix (kPixelBufferYCbCrMatrixKey, propagated).
//
// Threads: one stream thread per decoder (not shared).
#include "PlatformCaptureExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

class PLAT_CAPTURE_EXPORT CameraFrameDecoderPrivate
{
public:
    // cameraFormat: a camera format code (see V4L2FormatsPrivate.h); size and
    // bytesPerLine as the driver answered them (0: tightly packed).
    CameraFrameDecoderPrivate(std::uint32_t cameraFormat, QSize size, int bytesPerLine);
    ~CameraFrameDecoderPrivate();
    CameraFrameDecoderPrivate(const CameraFrameDecoderPrivate &) = delete;
    CameraFrameDecoderPrivate &operator=(const CameraFrameDecoderPrivate &) = delete;

    // Fills destination (any size; BGRA, 420v, y420 or 2vuy) from one frame
    // of `length` bytes. False and *error for a short or corrupt frame or a
    // conversion that failed.
    bool decode(const std::uint8_t *data, std::size_t length, PixelBuffer &destination, ErrorPtr *error = nullptr);

private:
    struct Codec;
    bool convert(const std::uint8_t *const planes[4], const int strides[4], int sourceFormat, bool fullRange,
                 QSize sourceSize, PixelBuffer &destination, ErrorPtr *error);

    const std::uint32_t m_cameraFormat;
    const QSize m_size;
    const int m_bytesPerLine;
    std::unique_ptr<Codec> m_codec;
};

} // namespace plat
