// The movie writer's picture conversion: a 1920 x 1080 'BGRX' screen picture
// (surface-backed, as the grab hands it on) turned into the encoder's frame
// by the writer's own converter, exactly as a recording's video track does
// it (H.264: 4:2:0 in video range with the Rec. 709 matrix; Motion-JPEG:
// full-range 4:2:0), beside two peers in the same run:
// - a plain libswscale loop doing the same conversion with the settings the
//   ffmpeg command gives its own (bicubic, context made once), rounds of
//   each taking turns on this thread;
// - the `ffmpeg` command converting the same pictures read as raw 'bgr0'
//   into -f null (its own threads; the program's start spread over 600
//   pictures).
// Thread CPU milliseconds per picture of each and the ratios.
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/WriterPictureConverterPrivate.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QtCore/QTemporaryDir>

#include "BenchCpuTime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDistinctPictures = 4;
constexpr int kPicturesPerTurn = 30;
constexpr int kTurns = 4;
constexpr int kFfmpegPictures = 600;

// A moving screen: gradients, fine detail and flat bars; the fourth byte is
// whatever an X server leaves there.
std::vector<plat::PixelBufferPtr> screenPictures()
{
    std::vector<plat::PixelBufferPtr> pictures;
    for (int n = 0; n < kDistinctPictures; ++n) {
        auto picture = plat::PixelBuffer::create(kWidth, kHeight, plat::kPixelFormat32BGRX,
                                                 plat::PixelBufferAttributes {true});
        picture->lockBaseAddress();
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t *row = picture->baseAddress() + std::size_t(y) * picture->bytesPerRow();
            for (int x = 0; x < kWidth; ++x) {
                const bool bar = ((x + 40 * n) / 240) % 2 == 0 && y > 700;
                row[4 * x + 0] = bar ? 200 : std::uint8_t(x + 3 * n);
                row[4 * x + 1] = bar ? 40 : std::uint8_t(y + ((x * 7 + y * 13) & 15));
                row[4 * x + 2] = bar ? 90 : std::uint8_t((x + y) / 8 + n);
                row[4 * x + 3] = std::uint8_t(x ^ y);
            }
        }
        picture->unlockBaseAddress();
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

AVFrame *encoderFrame(AVPixelFormat format)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame, 0) < 0)
        av_frame_free(&frame);
    return frame;
}

// The ffmpeg command's CPU seconds per picture converting the pictures from
// raw 'bgr0' into `pixelFormat`; -1 when it cannot run.
double ffmpegCpuPerPicture(const std::vector<plat::PixelBufferPtr> &pictures, const char *pixelFormat)
{
    QTemporaryDir directory;
    const std::string path = directory.filePath(QStringLiteral("screen.bgr0")).toStdString();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return -1;
    for (const auto &picture : pictures) {
        picture->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        for (int y = 0; y < kHeight; ++y)
            std::fwrite(picture->baseAddress() + std::size_t(y) * picture->bytesPerRow(), 1, std::size_t(kWidth) * 4,
                        file);
        picture->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    }
    std::fclose(file);
    const std::string loops = std::to_string(kFfmpegPictures / kDistinctPictures - 1);
    const char *argv[] = {
        "ffmpeg",     "-hide_banner", "-nostdin",  "-loglevel", "fatal",        "-f",          "rawvideo",
        "-pix_fmt",   "bgr0",         "-s",        "1920x1080", "-stream_loop", loops.c_str(), "-i",
        path.c_str(), "-pix_fmt",     pixelFormat, "-f",        "null",         "-",           nullptr};
    const double used = benchRunPeerCpuSeconds(argv);
    return used < 0 ? -1 : used / kFfmpegPictures;
}

// arg 0: H.264's frame (4:2:0, video range, Rec. 709); 1: Motion-JPEG's
// (full-range 4:2:0, Rec. 601).
void BM_WriterPictureConversion(benchmark::State &state)
{
    const bool jpeg = state.range(0) == 1;
    const AVPixelFormat encoderFormat = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    const auto pictures = screenPictures();
    plat::WriterPictureConverterPrivate converter(
        {kWidth, kHeight, encoderFormat, !jpeg, jpeg, plat::kVideoScalingModeResizeAspect});
    AVFrame *ourFrame = encoderFrame(encoderFormat);
    AVFrame *peerFrame = encoderFrame(AV_PIX_FMT_YUV420P);
    // The ffmpeg command's scaler: its default flags, the matrix and range
    // of the target, made once.
    SwsContext *peer = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!ourFrame || !peerFrame || !peer) {
        state.SkipWithError("no frame or scaler");
        return;
    }
    const int *coefficients = sws_getCoefficients(jpeg ? SWS_CS_ITU601 : SWS_CS_ITU709);
    sws_setColorspaceDetails(peer, coefficients, 0, coefficients, jpeg ? 1 : 0, 0, 1 << 16, 1 << 16);
    double ours = 0;
    double theirs = 0;
    int converted = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            double before = benchThreadCpuSeconds();
            for (int i = 0; i < kPicturesPerTurn; ++i) {
                av_frame_make_writable(ourFrame);
                if (!converter.convert(*pictures[std::size_t(i % kDistinctPictures)], ourFrame, nullptr)) {
                    state.SkipWithError("the writer's conversion failed");
                    return;
                }
            }
            ours += benchThreadCpuSeconds() - before;
            before = benchThreadCpuSeconds();
            for (int i = 0; i < kPicturesPerTurn; ++i) {
                plat::PixelBuffer &picture = *pictures[std::size_t(i % kDistinctPictures)];
                picture.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
                const std::uint8_t *planes[4] = {picture.baseAddress()};
                const int strides[4] = {int(picture.bytesPerRow())};
                sws_scale(peer, planes, strides, 0, kHeight, peerFrame->data, peerFrame->linesize);
                picture.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            }
            theirs += benchThreadCpuSeconds() - before;
            converted += kPicturesPerTurn;
        }
    }
    const double command = ffmpegCpuPerPicture(pictures, jpeg ? "yuvj420p" : "yuv420p");
    state.counters["ours_ms"] = ours / converted * 1e3;
    state.counters["swscale_ms"] = theirs / converted * 1e3;
    state.counters["ffmpeg_ms"] = command * 1e3;
    state.counters["ratio_to_swscale"] = ours / theirs;
    state.counters["ratio_to_ffmpeg"] = command > 0 ? ours / converted / command : -1;
    sws_freeContext(peer);
    av_frame_free(&peerFrame);
    av_frame_free(&ourFrame);
}
BENCHMARK(BM_WriterPictureConversion)->ArgName("jpeg")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
