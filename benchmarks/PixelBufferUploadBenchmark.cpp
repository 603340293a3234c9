// Frames per second of 1920x1080 pixel buffers turned into RGB textures by
// the platform layer's upload, one program per pixel format a camera, the
// screen ('BGRX') or a decoder delivers, beside a plain copy of a frame's
// bytes in the same run. Run on an X server (scripts/with-test-services).
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLPixelBufferUpload.h"
#include "Platform/Media/PixelBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kUploadBenchWidth = 1920;
constexpr int kUploadBenchHeight = 1080;

void uploadPixelBuffers(benchmark::State &state, std::uint32_t pixelFormat)
{
    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    const plat::PixelBufferPtr frame = plat::PixelBuffer::create(kUploadBenchWidth, kUploadBenchHeight, pixelFormat);
    const std::shared_ptr<plat::GLPixelBufferUpload> upload = plat::GLPixelBufferUpload::forContext(context);
    if (!upload || !frame) {
        state.SkipWithError("no OpenGL context or frame (is an X server running?)");
        return;
    }
    plat::GLContextLock lock(context);
    GLuint texture = 0;
    lock.gl().GenTextures(1, &texture);
    plat::ErrorPtr error;
    for (auto _ : state) {
        if (!upload->upload(*frame, texture, &error)) {
            state.SkipWithError(error->localizedDescription().toUtf8().constData());
            break;
        }
        lock.gl().Finish(); // the texture is complete, not merely queued
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame->dataSize()));
    lock.gl().DeleteTextures(1, &texture);
}

void BM_PixelBufferUpload_BGRA(benchmark::State &state) { uploadPixelBuffers(state, plat::kPixelFormat32BGRA); }

void BM_PixelBufferUpload_BGRX(benchmark::State &state) { uploadPixelBuffers(state, plat::kPixelFormat32BGRX); }

// Each frame into a texture of its own, made and deleted around it (what a
// texture cache without reuse does), 'BGRX'.
void BM_PixelBufferNewTextureEachFrame_BGRX(benchmark::State &state)
{
    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    const plat::PixelBufferPtr frame = plat::PixelBuffer::create(kUploadBenchWidth, kUploadBenchHeight,
                                                                 plat::kPixelFormat32BGRX);
    const std::shared_ptr<plat::GLPixelBufferUpload> upload = plat::GLPixelBufferUpload::forContext(context);
    if (!upload || !frame) {
        state.SkipWithError("no OpenGL context or frame (is an X server running?)");
        return;
    }
    plat::GLContextLock lock(context);
    plat::ErrorPtr error;
    for (auto _ : state) {
        const GLuint texture = upload->createTexture(*frame, &error);
        if (texture == 0) {
            state.SkipWithError(error->localizedDescription().toUtf8().constData());
            break;
        }
        lock.gl().Finish();
        upload->deleteTexture(texture);
    }
    state.SetItemsProcessed(state.iterations());
}

// The peer: one frame's bytes copied from memory to memory.
void BM_PlainCopyOfAFrame(benchmark::State &state)
{
    const std::size_t bytes = std::size_t(kUploadBenchWidth) * kUploadBenchHeight * 4;
    std::vector<std::uint8_t> from(bytes, 7);
    std::vector<std::uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_PixelBufferUpload_2vuy(benchmark::State &state) { uploadPixelBuffers(state, plat::kPixelFormat422YpCbCr8); }

void BM_PixelBufferUpload_y420(benchmark::State &state)
{
    uploadPixelBuffers(state, plat::kPixelFormat420YpCbCr8Planar);
}

void BM_PixelBufferUpload_420v(benchmark::State &state)
{
    uploadPixelBuffers(state, plat::kPixelFormat420YpCbCr8BiPlanarVideoRange);
}

} // namespace

BENCHMARK(BM_PixelBufferUpload_BGRA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelBufferUpload_BGRX)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelBufferNewTextureEachFrame_BGRX)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyOfAFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelBufferUpload_2vuy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelBufferUpload_y420)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelBufferUpload_420v)->Unit(benchmark::kMillisecond)->UseRealTime();
