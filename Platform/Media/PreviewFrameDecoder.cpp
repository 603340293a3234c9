#include "Platform/Media/PreviewFrameDecoder.h"
#include "Platform/Media/FFmpegPictureColoursPrivate.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include <QtCore/QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace plat {

namespace {

// Frames decoded before giving up on a stream that yields no picture.
constexpr int kMaximumPacketsRead = 2000;

struct FormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleFreer
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

std::nullopt_t failWith(ErrorPtr *error, qint64 code, const QString &description)
{
    fail(error, Error::make(kPlatformErrorDomain, code, description));
    return std::nullopt;
}

// Receives one frame, feeding packets of the stream as the decoder asks.
bool decodeOneFrame(AVFormatContext *format, AVCodecContext *codec, int streamIndex, AVFrame *frame)
{
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet)
        return false;
    for (int read = 0; read < kMaximumPacketsRead; ++read) {
        const int status = av_read_frame(format, packet.get());
        if (status < 0)
            break;
        if (packet->stream_index == streamIndex && avcodec_send_packet(codec, packet.get()) >= 0
            && avcodec_receive_frame(codec, frame) >= 0) {
            av_packet_unref(packet.get());
            return true;
        }
        av_packet_unref(packet.get());
    }
    // Drain what the decoder still holds.
    avcodec_send_packet(codec, nullptr);
    return avcodec_receive_frame(codec, frame) >= 0;
}

void fitSize(int width, int height, int maxSide, int *outWidth, int *outHeight)
{
    *outWidth = width;
    *outHeight = height;
    if (maxSide <= 0 || std::max(width, height) <= maxSide)
        return;
    if (width >= height) {
        *outWidth = maxSide;
        *outHeight = std::max(1, int(double(height) * maxSide / width + 0.5));
    } else {
        *outHeight = maxSide;
        *outWidth = std::max(1, int(double(width) * maxSide / height + 0.5));
    }
}

std::optional<PreviewFrame> convert(const AVFrame *frame, const AVCodecContext *decoder, int maxSide)
{
    PreviewFrame result;
    fitSize(frame->width, frame->height, maxSide, &result.width, &result.height);
    std::unique_ptr<SwsContext, ScaleFreer> scale(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), result.width, result.height,
                       AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale)
        return std::nullopt;
    // Turned into RGB as the movie's reader and player turn it.
    ffmpeg::PictureColours::of(*frame, decoder).applyToRGBScaler(scale.get(), frame->format);
    result.bytesPerRow = result.width * 4;
    result.rgba = QByteArray(qsizetype(result.bytesPerRow) * result.height, Qt::Uninitialized);
    uint8_t *planes[4] = {reinterpret_cast<uint8_t *>(result.rgba.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {result.bytesPerRow, 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != result.height)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<PreviewFrame> PreviewFrameDecoder::decodeFirstFrame(const QString &path, int maxSidePixels,
                                                                  ErrorPtr *error)
{
    AVFormatContext *rawFormat = nullptr;
    if (path.isEmpty() || media_file::openLocalFile(&rawFormat, path) < 0)
        return failWith(error, kCannotOpenMovieError, QStringLiteral("Cannot open the movie %1").arg(path));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return failWith(error, kCannotOpenMovieError, QStringLiteral("Cannot read the movie %1").arg(path));

    const AVCodec *decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return failWith(error, kNoVideoStreamError, QStringLiteral("The movie %1 has no picture").arg(path));

    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[streamIndex]->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return failWith(error, kCannotDecodeFrameError, QStringLiteral("Cannot decode the pictures of %1").arg(path));

    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!frame || !decodeOneFrame(format.get(), codec.get(), streamIndex, frame.get()))
        return failWith(error, kCannotDecodeFrameError, QStringLiteral("No picture decoded from %1").arg(path));
    std::optional<PreviewFrame> result = convert(frame.get(), codec.get(), maxSidePixels);
    if (!result)
        return failWith(error, kCannotDecodeFrameError, QStringLiteral("Cannot convert the picture of %1").arg(path));
    return result;
}

} // namespace plat
