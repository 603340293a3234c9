// The bad-frame check on 1920x1080 and 5120x2880 BGRA frames: an all-black
// frame (every pixel scanned, the worst case), a normal frame (colour from
// the first pixel on), and a frame whose only colour is its last pixel.
#include "QLXSharedModern/Classes/BadFrameChecker.h"

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

enum class Content { Black, Coloured, LastPixelOnly };

std::shared_ptr<const plat::SampleBuffer> frame(int width, int height, Content content)
{
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(width, height, plat::kPixelFormat32BGRA);
    buffer->lockBaseAddress();
    if (content == Content::Coloured) {
        for (int y = 0; y < height; ++y)
            std::memset(buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow(), 0x80, std::size_t(width) * 4);
    } else if (content == Content::LastPixelOnly) {
        buffer->baseAddress()[std::size_t(height - 1) * buffer->bytesPerRow() + std::size_t(width - 1) * 4] = 1;
    }
    buffer->unlockBaseAddress();
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::make(0, 30);
    timing.duration = plat::MediaTime::make(1, 30);
    return plat::SampleBuffer::createForImageBuffer(buffer, timing);
}

void BM_BadFrameCheck(benchmark::State &state)
{
    const auto sample = frame(int(state.range(0)), int(state.range(1)), Content(state.range(2)));
    const BadFrameChecker checker;
    std::uint64_t frameNumber = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(checker.isFrameBad(sample, frameNumber++));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(1) * 4);
}
BENCHMARK(BM_BadFrameCheck)
    ->ArgNames({"width", "height", "content"})
    ->Args({1920, 1080, int(Content::Black)})
    ->Args({1920, 1080, int(Content::Coloured)})
    ->Args({1920, 1080, int(Content::LastPixelOnly)})
    ->Args({5120, 2880, int(Content::Black)})
    ->Args({5120, 2880, int(Content::Coloured)})
    ->Args({5120, 2880, int(Content::LastPixelOnly)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
