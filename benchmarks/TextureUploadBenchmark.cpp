// Frames per second of 1920x1080 texture uploads: BGRA and '2vuy' frames,
// from client memory and through a pixel unpack buffer, and the '2vuy'
// conversion to RGB. Run on an X server (scripts/with-test-services).
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/GL/GLYCbCrConverter.h"
#include "Platform/Media/PixelBuffer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void uploadFrames(benchmark::State &state, std::uint32_t pixelFormat, plat::GLTextureTransfer::Path path)
{
    plat::ErrorPtr error;
    const plat::GLContextPtr context = plat::GLContext::create(nullptr, nullptr, &error);
    const plat::PixelBufferPtr frame = plat::PixelBuffer::create(kWidth, kHeight, pixelFormat);
    if (!context || !frame) {
        state.SkipWithError("no OpenGL context or frame (is an X server running?)");
        return;
    }
    frame->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    plat::GLContextLock lock(context);
    GLuint texture = 0;
    lock.gl().GenTextures(1, &texture);
    for (auto _ : state) {
        if (!plat::GLTextureTransfer::upload(lock.gl(), texture, kWidth, kHeight, pixelFormat, frame->baseAddress(),
                                             frame->bytesPerRow(), path, &error)) {
            state.SkipWithError(error->localizedDescription().toUtf8().constData());
            break;
        }
        lock.gl().Finish(); // the upload is complete, not merely queued
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame->dataSize()));
    lock.gl().DeleteTextures(1, &texture);
    frame->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
}

void BM_UploadBGRA_ClientMemory(benchmark::State &state)
{
    uploadFrames(state, plat::kPixelFormat32BGRA, plat::GLTextureTransfer::Path::ClientMemory);
}

void BM_UploadBGRA_PixelUnpackBuffer(benchmark::State &state)
{
    uploadFrames(state, plat::kPixelFormat32BGRA, plat::GLTextureTransfer::Path::PixelUnpackBuffer);
}

void BM_UploadUYVY_ClientMemory(benchmark::State &state)
{
    uploadFrames(state, plat::kPixelFormat422YpCbCr8, plat::GLTextureTransfer::Path::ClientMemory);
}

void BM_UploadUYVY_PixelUnpackBuffer(benchmark::State &state)
{
    uploadFrames(state, plat::kPixelFormat422YpCbCr8, plat::GLTextureTransfer::Path::PixelUnpackBuffer);
}

void BM_UploadAndConvertUYVY(benchmark::State &state)
{
    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    const plat::PixelBufferPtr frame = plat::PixelBuffer::create(kWidth, kHeight, plat::kPixelFormat422YpCbCr8);
    std::unique_ptr<plat::GLYCbCrConverter> converter = context ? plat::GLYCbCrConverter::create(context) : nullptr;
    if (!converter || !frame) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    frame->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    plat::GLContextLock lock(context);
    GLuint textures[2] = {0, 0};
    lock.gl().GenTextures(2, textures);
    for (auto _ : state) {
        plat::GLTextureTransfer::upload(lock.gl(), textures[0], kWidth, kHeight, plat::kPixelFormat422YpCbCr8,
                                        frame->baseAddress(), frame->bytesPerRow());
        converter->convert(textures[0], kWidth, kHeight, textures[1], plat::GLYCbCrConverter::Matrix::Rec709);
        lock.gl().Finish();
    }
    state.SetItemsProcessed(state.iterations());
    lock.gl().DeleteTextures(2, textures);
    frame->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
}

} // namespace

BENCHMARK(BM_UploadBGRA_ClientMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadBGRA_PixelUnpackBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadUYVY_ClientMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadUYVY_PixelUnpackBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadAndConvertUYVY)->Unit(benchmark::kMillisecond)->UseRealTime();
