#include "Platform/Capture/CameraFrameDecoderPrivate.h"

#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Capture/V4L2FormatsPrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstring>

namespace plat {

namespace {

const QString kYCbCrMatrix601 = QStringLiteral("ITU_R_601_4");

ErrorPtr decodeError(const QString &text)
{
    return Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable, text);
}

// The full-range ("J") formats of the JPEG decoder as their plain formats and
// a range flag: libswscale warns about the old names.
AVPixelFormat plainFormat(AVPixelFormat format, bool *fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

} // namespace

struct CameraFrameDecoderPrivate::Codec
{
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    // What the scaler was made for; a frame of another shape makes a new one
    // (setting the colour details rebuilds tables, so not for every frame).
    std::array<int, 7> scalerKey {};
    std::vector<std::uint8_t> padded; // the compressed frame with the decoder's padding
    ~Codec()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

CameraFrameDecoderPrivate::CameraFrameDecoderPrivate(std::uint32_t cameraFormat, QSize size, int bytesPerLine)
    : m_cameraFormat(cameraFormat)
    , m_size(size)
    , m_bytesPerLine(bytesPerLine)
    , m_codec(std::make_unique<Codec>())
{}

CameraFrameDecoderPrivate::~CameraFrameDecoderPrivate() = default;

bool CameraFrameDecoderPrivate::convert(const std::uint8_t *const planes[4], const int strides[4], int sourceFormat,
                                        bool fullRange, QSize sourceSize, PixelBuffer &destination, ErrorPtr *error)
{
    AVPixelFormat target = AV_PIX_FMT_NONE;
    switch (destination.pixelFormatType()) {
    case kPixelFormat32BGRA: target = AV_PIX_FMT_BGRA; break;
    case kPixelFormat32BGRX: target = AV_PIX_FMT_BGR0; break;
    case kPixelFormat32ARGB: target = AV_PIX_FMT_ARGB; break;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: target = AV_PIX_FMT_NV12; break;
    case kPixelFormat420YpCbCr8Planar: target = AV_PIX_FMT_YUV420P; break;
    case kPixelFormat422YpCbCr8: target = AV_PIX_FMT_UYVY422; break;
    default:
        return fail(error, decodeError(QStringLiteral("Camera frames cannot be converted to %1.")
                                           .arg(PixelBuffer::pixelFormatName(destination.pixelFormatType()))));
    }
    Codec &codec = *m_codec;
    const std::array<int, 7> key {sourceFormat,        sourceSize.width(),   sourceSize.height(), int(target),
                                  destination.width(), destination.height(), fullRange ? 1 : 0};
    if (!codec.scaler || key != codec.scalerKey) {
        sws_freeContext(codec.scaler);
        codec.scaler = sws_getContext(sourceSize.width(), sourceSize.height(), AVPixelFormat(sourceFormat),
                                      destination.width(), destination.height(), target, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr);
        if (!codec.scaler)
            return fail(
                error,
                decodeError(
                    QStringLiteral("No conversion of camera frames to %1 exists.").arg(destination.description())));
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(codec.scaler, coefficients, fullRange ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
        codec.scalerKey = key;
    }
    if (!destination.lockBaseAddress())
        return fail(error, decodeError(QStringLiteral("The camera frame's buffer cannot be locked.")));
    std::uint8_t *targetPlanes[4] = {};
    int targetStrides[4] = {};
    for (int plane = 0; plane < destination.planeCount(); ++plane) {
        targetPlanes[plane] = destination.baseAddressOfPlane(plane);
        targetStrides[plane] = int(destination.bytesPerRowOfPlane(plane));
    }
    const int rows = sws_scale(codec.scaler, planes, strides, 0, sourceSize.height(), targetPlanes, targetStrides);
    destination.unlockBaseAddress();
    if (rows <= 0)
        return fail(error, decodeError(QStringLiteral("The camera frame could not be converted.")));
    // The camera's colour matrix goes with its frames in every format, as
    // the capture object reads the colour type of camera frames from it.
    destination.setAttachment(kPixelBufferYCbCrMatrixKey, kYCbCrMatrix601,
                              PixelBuffer::AttachmentMode::ShouldPropagate);
    return true;
}

bool CameraFrameDecoderPrivate::decode(const std::uint8_t *data, std::size_t length, PixelBuffer &destination,
                                       ErrorPtr *error)
{
    if (!data || m_size.isEmpty())
        return fail(error, decodeError(QStringLiteral("The camera delivered an empty frame.")));
    const std::size_t width = std::size_t(m_size.width());
    const std::size_t height = std::size_t(m_size.height());

    if (m_cameraFormat == kCameraFormatYUYV || m_cameraFormat == kPixelFormat422YpCbCr8) {
        const std::size_t stride = m_bytesPerLine > 0 ? std::size_t(m_bytesPerLine) : width * 2;
        if (stride < width * 2 || length < stride * (height - 1) + width * 2)
            return fail(error,
                        decodeError(QStringLiteral("The camera delivered a short frame (%1 bytes).").arg(length)));
        const std::uint8_t *planes[4] = {data};
        const int strides[4] = {int(stride)};
        return convert(planes, strides, m_cameraFormat == kCameraFormatYUYV ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_UYVY422,
                       false, m_size, destination, error);
    }
    if (m_cameraFormat == kPixelFormat420YpCbCr8BiPlanarVideoRange) {
        const std::size_t stride = m_bytesPerLine > 0 ? std::size_t(m_bytesPerLine) : width;
        const std::size_t chromaRows = (height + 1) / 2;
        if (stride < width || length < stride * (height + chromaRows))
            return fail(error,
                        decodeError(QStringLiteral("The camera delivered a short frame (%1 bytes).").arg(length)));
        const std::uint8_t *planes[4] = {data, data + stride * height};
        const int strides[4] = {int(stride), int(stride)};
        return convert(planes, strides, AV_PIX_FMT_NV12, false, m_size, destination, error);
    }
    if (m_cameraFormat != kCameraFormatMotionJPEG)
        return fail(error, decodeError(QStringLiteral("The camera's format cannot be decoded.")));

    Codec &codec = *m_codec;
    if (!codec.context) {
        const AVCodec *decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        codec.context = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        codec.packet = av_packet_alloc();
        codec.frame = av_frame_alloc();
        if (!codec.context || !codec.packet || !codec.frame)
            return fail(error, decodeError(QStringLiteral("No Motion-JPEG decoder is available.")));
        // One frame in, one frame out: a camera frame is shown at once.
        codec.context->thread_count = 1;
        const int opened = avcodec_open2(codec.context, decoder, nullptr);
        if (opened < 0) {
            avcodec_free_context(&codec.context);
            return fail(error, decodeError(QStringLiteral("The Motion-JPEG decoder cannot be opened.")));
        }
    }
    // Driver buffers end where the frame ends; the decoder reads a little
    // beyond, so the bytes move into a padded buffer first.
    codec.padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(codec.padded.data(), data, length);
    std::memset(codec.padded.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(codec.packet);
    codec.packet->data = codec.padded.data();
    codec.packet->size = int(length);
    int status = avcodec_send_packet(codec.context, codec.packet);
    if (status >= 0)
        status = avcodec_receive_frame(codec.context, codec.frame);
    codec.packet->data = nullptr;
    codec.packet->size = 0;
    if (status < 0 || codec.frame->width <= 0 || codec.frame->height <= 0) {
        // A corrupt frame leaves the decoder in a state the next frame
        // starts over from.
        avcodec_flush_buffers(codec.context);
        return fail(error, decodeError(QStringLiteral("The camera delivered a frame that cannot be decoded.")));
    }
    bool fullRange = codec.frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = plainFormat(AVPixelFormat(codec.frame->format), &fullRange);
    const std::uint8_t *planes[4] = {codec.frame->data[0], codec.frame->data[1], codec.frame->data[2],
                                     codec.frame->data[3]};
    const int strides[4] = {codec.frame->linesize[0], codec.frame->linesize[1], codec.frame->linesize[2],
                            codec.frame->linesize[3]};
    const bool converted = convert(planes, strides, format, fullRange, QSize(codec.frame->width, codec.frame->height),
                                   destination, error);
    av_frame_unref(codec.frame);
    return converted;
}

} // namespace plat
