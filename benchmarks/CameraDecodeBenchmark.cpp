// Camera frame cost: a 1280x720 Motion-JPEG stream (as USB cameras send it,
// 4:2:2, quality of a typical camera) decoded and converted per frame into
// the pooled pixel buffer the session hands on, BGRA and 4:2:0, beside the
// `ffmpeg` command decoding the same stream (one thread, to the same pixel
// format, into `-f null`) in the same run: CPU seconds per frame of each and
// their ratio. YUYV at the same size (conversion only) for comparison.
#include "Platform/Capture/CameraFrameDecoderPrivate.h"
#include "Platform/Capture/V4L2FormatsPrivate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <QtCore/QTemporaryDir>

#include "BenchCpuTime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 90;

// A moving picture with detail (gradients, bars and a moving square), so the
// encoder's output is the size of a real camera's.
std::vector<std::vector<std::uint8_t>> makeMotionJPEGStream()
{
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *context = avcodec_alloc_context3(encoder);
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUVJ422P;
    context->time_base = {1, 30};
    context->flags |= AV_CODEC_FLAG_QSCALE;
    avcodec_open2(context, encoder, nullptr);
    AVFrame *frame = av_frame_alloc();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_YUVJ422P;
    av_frame_get_buffer(frame, 0);
    AVPacket *packet = av_packet_alloc();
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < kFrames; ++n) {
        av_frame_make_writable(frame);
        frame->quality = FF_QP2LAMBDA * 4;
        frame->pts = n;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool square = std::abs(x - 200 - n * 8) < 80 && std::abs(y - 360) < 80;
                const int noise = ((x * 7919 + y * 104729 + n * 31) >> 3) & 15;
                frame->data[0][y * frame->linesize[0] + x] = std::uint8_t(
                    square ? 235 : ((x + y + n * 3) & 0xFF) / 2 + 40 + noise);
            }
            for (int x = 0; x < kWidth / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = std::uint8_t(128 + ((x / 40) % 4) * 20 - 30);
                frame->data[2][y * frame->linesize[2] + x] = std::uint8_t(128 + ((y / 45) % 4) * 15 - 20);
            }
        }
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0) {
            frames.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return frames;
}

const std::vector<std::vector<std::uint8_t>> &motionJPEGStream()
{
    static const std::vector<std::vector<std::uint8_t>> frames = makeMotionJPEGStream();
    return frames;
}

// CPU seconds per frame the ffmpeg command spends decoding the stream into
// pixelFormat; -1 when it cannot run.
double ffmpegCpuPerFrame(const char *pixelFormat)
{
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("camera.mjpeg")).toStdString();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return -1;
    for (const auto &frame : motionJPEGStream())
        std::fwrite(frame.data(), 1, frame.size(), file);
    std::fclose(file);
    // The stream five times over, so the program's start weighs little.
    constexpr int kPasses = 5;
    const char *argv[] = {"ffmpeg",   "-hide_banner", "-loglevel", "fatal", "-threads",   "1",        "-stream_loop",
                          "4",        "-f",           "mjpeg",     "-i",    path.c_str(), "-threads", "1",
                          "-pix_fmt", pixelFormat,    "-f",        "null",  "-",          nullptr};
    const double used = benchRunPeerCpuSeconds(argv);
    return used < 0 ? -1 : used / double(kPasses * motionJPEGStream().size());
}

void BM_CameraMotionJPEGDecode(benchmark::State &state)
{
    const bool bgra = state.range(0) == 0;
    const std::uint32_t format = bgra ? plat::kPixelFormat32BGRA : plat::kPixelFormat420YpCbCr8BiPlanarVideoRange;
    const auto &frames = motionJPEGStream();
    plat::CameraFrameDecoderPrivate decoder(plat::kCameraFormatMotionJPEG, QSize(kWidth, kHeight), 0);
    auto destination = plat::PixelBuffer::create(kWidth, kHeight, format, plat::PixelBufferAttributes {true});
    std::size_t index = 0;
    std::uint64_t decoded = 0;
    const double cpuBefore = benchProcessCpuSeconds();
    for (auto _ : state) {
        const auto &frame = frames[index++ % frames.size()];
        if (!decoder.decode(frame.data(), frame.size(), *destination)) {
            state.SkipWithError("a frame could not be decoded");
            return;
        }
        ++decoded;
    }
    const double ours = (benchProcessCpuSeconds() - cpuBefore) / double(decoded);
    const double theirs = ffmpegCpuPerFrame(bgra ? "bgra" : "nv12");
    state.counters["cpu_ms_per_frame"] = ours * 1e3;
    state.counters["ffmpeg_cpu_ms_per_frame"] = theirs * 1e3;
    state.counters["ratio_to_ffmpeg"] = theirs > 0 ? ours / theirs : -1;
    state.counters["jpeg_kB"] = double(frames.front().size()) / 1024;
}
BENCHMARK(BM_CameraMotionJPEGDecode)->ArgName("nv12")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CameraYUYVConvert(benchmark::State &state)
{
    std::vector<std::uint8_t> frame(std::size_t(kWidth) * kHeight * 2);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i % 2 ? 128 + (i / 4096) % 40 : 16 + (i / 2) % 200);
    plat::CameraFrameDecoderPrivate decoder(plat::kCameraFormatYUYV, QSize(kWidth, kHeight), 0);
    auto destination = plat::PixelBuffer::create(kWidth, kHeight, plat::kPixelFormat32BGRA,
                                                 plat::PixelBufferAttributes {true});
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode(frame.data(), frame.size(), *destination));
}
BENCHMARK(BM_CameraYUYVConvert)->Unit(benchmark::kMillisecond);

} // namespace
