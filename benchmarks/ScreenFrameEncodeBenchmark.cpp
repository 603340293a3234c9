// Screen frames into the movie writer: 1920 x 1080 pictures encoded as H.264,
// given as 'BGRX' (the grab's layout, the fourth byte left as the X server
// wrote it) and as opaque 'BGRA' (what a grab that rewrites every pixel
// hands on). CPU seconds per frame of each, in one run, and the ratio of
// BGRX to BGRA (goal <= 1.0: carrying the X server's layout costs the
// encoder nothing).
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include "BenchCpuTime.h"
#include "tests/support/MediaWriterSupport.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kEncodeWidth = 1920;
constexpr int kEncodeHeight = 1080;
constexpr int kEncodeFrames = 120;
constexpr int kEncodeDistinctFrames = 8;

// A moving gradient; the fourth byte is what an X server may leave there
// (anything) for BGRX, 255 for BGRA.
std::vector<plat::PixelBufferPtr> encodeBenchFrames(std::uint32_t format)
{
    std::vector<plat::PixelBufferPtr> frames;
    for (int f = 0; f < kEncodeDistinctFrames; ++f) {
        plat::PixelBufferPtr buffer = plat::PixelBuffer::create(kEncodeWidth, kEncodeHeight, format);
        buffer->lockBaseAddress();
        for (int y = 0; y < kEncodeHeight; ++y) {
            std::uint8_t *row = buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow();
            for (int x = 0; x < kEncodeWidth; ++x) {
                row[4 * x + 0] = std::uint8_t(x + 4 * f);
                row[4 * x + 1] = std::uint8_t(y + 2 * f);
                row[4 * x + 2] = std::uint8_t((x + y) / 2);
                row[4 * x + 3] = format == plat::kPixelFormat32BGRX ? std::uint8_t(x ^ y) : 255;
            }
        }
        buffer->unlockBaseAddress();
        frames.push_back(std::move(buffer));
    }
    return frames;
}

// CPU seconds of this process per frame for one movie of the frames; -1 on failure.
double encodeBenchCpuPerFrame(const std::vector<plat::PixelBufferPtr> &frames)
{
    QTemporaryDir dir;
    auto writer = plat::AssetWriter::assetWriterWithPath(dir.filePath(QStringLiteral("encode.mov")),
                                                         plat::kFileTypeQuickTimeMovie);
    auto video = plat::AssetWriterInput::assetWriterInputWithMediaType(plat::FormatDescription::MediaType::Video,
                                                                       {{plat::kVideoCodecKey, plat::kVideoCodecH264},
                                                                        {plat::kVideoWidthKey, kEncodeWidth},
                                                                        {plat::kVideoHeightKey, kEncodeHeight}});
    writer->addInput(video);
    if (!writer->startWriting())
        return -1;
    const double before = benchProcessCpuSeconds();
    for (int i = 0; i < kEncodeFrames; ++i) {
        plat::SampleBuffer::Timing timing;
        timing.presentationTimeStamp = plat::MediaTime::make(i, 60);
        timing.duration = plat::MediaTime::make(1, 60);
        if (!video->appendSampleBuffer(
                plat::SampleBuffer::createForImageBuffer(frames[std::size_t(i % kEncodeDistinctFrames)], timing)))
            return -1;
    }
    if (!vktest::finishWriterAndWait(writer, std::chrono::minutes(5)))
        return -1;
    return (benchProcessCpuSeconds() - before) / kEncodeFrames;
}

void BM_ScreenFrameEncode(benchmark::State &state)
{
    const auto bgrx = encodeBenchFrames(plat::kPixelFormat32BGRX);
    const auto bgra = encodeBenchFrames(plat::kPixelFormat32BGRA);
    for (auto _ : state) {
        const double ours = encodeBenchCpuPerFrame(bgrx);
        const double opaque = encodeBenchCpuPerFrame(bgra);
        if (ours < 0 || opaque < 0) {
            state.SkipWithError("the movie could not be written");
            return;
        }
        state.counters["bgrx_ms_per_frame"] = ours * 1000;
        state.counters["bgra_ms_per_frame"] = opaque * 1000;
        state.counters["ratio_bgrx_to_bgra"] = ours / opaque;
    }
}
BENCHMARK(BM_ScreenFrameEncode)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
