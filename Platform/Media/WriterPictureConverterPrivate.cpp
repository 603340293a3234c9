#include "Platform/Media/WriterPictureConverterPrivate.h"

#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterSettings.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

ErrorPtr conversionError(const QString &message, qint64 code)
{
    return Error::make(kPlatformErrorDomain, code, message);
}

} // namespace

WriterPictureConverterPrivate::WriterPictureConverterPrivate(const Target &target)
    : m_target(target)
{}

WriterPictureConverterPrivate::~WriterPictureConverterPrivate() { sws_freeContext(m_scaler); }

int WriterPictureConverterPrivate::sourceFormatOf(std::uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kPixelFormat32BGRA: return AV_PIX_FMT_BGRA;
    // No encoder's format holds alpha, so the conversion never reads the
    // fourth byte: BGRX goes through swscale's faster BGRA input.
    case kPixelFormat32BGRX: return AV_PIX_FMT_BGRA;
    case kPixelFormat32ARGB: return AV_PIX_FMT_ARGB;
    case kPixelFormat422YpCbCr8: return AV_PIX_FMT_UYVY422;
    case kPixelFormat420YpCbCr8Planar: return AV_PIX_FMT_YUV420P;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: return AV_PIX_FMT_NV12;
    default: return AV_PIX_FMT_NONE;
    }
}

QRect WriterPictureConverterPrivate::placeSource(const QSize &source, const QSize &output, const QString &scalingMode,
                                                 bool evenEdges)
{
    QRect rect(QPoint(0, 0), output);
    const double sx = double(output.width()) / source.width();
    const double sy = double(output.height()) / source.height();
    if (scalingMode == kVideoScalingModeResize)
        return rect;
    double scale = std::min(sx, sy);
    if (scalingMode == kVideoScalingModeResizeAspectFill)
        scale = std::max(sx, sy);
    else if (scalingMode == kVideoScalingModeFit)
        scale = std::min(scale, 1.0);
    int w = int(std::lround(source.width() * scale));
    int h = int(std::lround(source.height() * scale));
    if (evenEdges) {
        w &= ~1;
        h &= ~1;
    }
    w = std::max(w, 2);
    h = std::max(h, 2);
    int x = (output.width() - w) / 2;
    int y = (output.height() - h) / 2;
    if (evenEdges) {
        x &= ~1;
        y &= ~1;
    }
    return QRect(x, y, w, h);
}

bool WriterPictureConverterPrivate::convert(PixelBuffer &image, AVFrame *frame, ErrorPtr *error)
{
    const AVPixelFormat sourceFormat = AVPixelFormat(sourceFormatOf(image.pixelFormatType()));
    if (sourceFormat == AV_PIX_FMT_NONE) {
        if (error)
            *error = conversionError(QStringLiteral("The video sample has no picture of a supported pixel format"),
                                     AssetWriter::kUnsupportedOutputSettings);
        return false;
    }
    const AVPixelFormat targetFormat = AVPixelFormat(m_target.pixelFormat);
    const AVColorRange range = m_target.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(targetFormat);
    const QRect target = placeSource(QSize(image.width(), image.height()), QSize(m_target.width, m_target.height),
                                     m_target.scalingMode, desc->log2_chroma_w || desc->log2_chroma_h);
    if (target != QRect(0, 0, m_target.width, m_target.height)) {
        ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
        av_image_fill_black(frame->data, lines, targetFormat, range, m_target.width, m_target.height);
    }
    // The source may be larger than the frame when filling: crop it centred.
    const QRect visible = target.intersected(QRect(0, 0, m_target.width, m_target.height));
    m_scaler = sws_getCachedContext(m_scaler, image.width(), image.height(), sourceFormat, target.width(),
                                    target.height(), targetFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        if (error)
            *error = conversionError(QStringLiteral("Cannot convert the picture for the encoder"),
                                     AssetWriter::kUnsupportedOutputSettings);
        return false;
    }
    {
        const int *coefficients = sws_getCoefficients(m_target.rec709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        int *inverse = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, brightness = 0, contrast = 0,
            saturation = 0;
        sws_getColorspaceDetails(m_scaler, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
        sws_setColorspaceDetails(m_scaler, coefficients, srcRange, coefficients, m_target.fullRange ? 1 : 0, brightness,
                                 contrast, saturation);
    }
    // Pixel addresses are handed out only while the buffer is locked.
    image.lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    struct ImageUnlock
    {
        PixelBuffer &buffer;
        ~ImageUnlock() { buffer.unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly); }
    } imageUnlock {image};
    const std::uint8_t *sourcePlanes[4] = {};
    int sourceStrides[4] = {};
    for (int plane = 0; plane < image.planeCount(); ++plane) {
        sourcePlanes[plane] = image.baseAddressOfPlane(plane);
        sourceStrides[plane] = int(image.bytesPerRowOfPlane(plane));
    }
    if (visible == target) {
        std::uint8_t *destination[4] = {};
        const int bytesPerSample = (desc->comp[0].depth + 7) / 8;
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
            const int shiftX = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_w;
            const int shiftY = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_h;
            destination[plane] = frame->data[plane] + std::ptrdiff_t(target.y() >> shiftY) * frame->linesize[plane]
                                 + std::ptrdiff_t(target.x() >> shiftX) * bytesPerSample;
        }
        sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, image.height(), destination, frame->linesize);
        return true;
    }
    // Fill mode: scale into a scratch frame of the whole target, then copy the visible part.
    AVFrame *scratch = av_frame_alloc();
    scratch->format = targetFormat;
    scratch->width = target.width();
    scratch->height = target.height();
    if (av_frame_get_buffer(scratch, 0) < 0) {
        av_frame_free(&scratch);
        if (error)
            *error = conversionError(QStringLiteral("Cannot allocate a frame: Cannot allocate memory"),
                                     AssetWriter::kAssetWriterError);
        return false;
    }
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, image.height(), scratch->data, scratch->linesize);
    const int offsetX = (visible.x() - target.x()) & ~1;
    const int offsetY = (visible.y() - target.y()) & ~1;
    const int bytesPerSample = (desc->comp[0].depth + 7) / 8;
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int shiftX = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_w;
        const int shiftY = plane == 0 || plane == 3 ? 0 : desc->log2_chroma_h;
        const int rows = AV_CEIL_RSHIFT(m_target.height, shiftY);
        const int bytes = AV_CEIL_RSHIFT(m_target.width, shiftX) * bytesPerSample;
        for (int row = 0; row < rows; ++row) {
            std::memcpy(frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane],
                        scratch->data[plane] + std::ptrdiff_t(row + (offsetY >> shiftY)) * scratch->linesize[plane]
                            + std::ptrdiff_t(offsetX >> shiftX) * bytesPerSample,
                        std::size_t(bytes));
        }
    }
    av_frame_free(&scratch);
    return true;
}

} // namespace plat
