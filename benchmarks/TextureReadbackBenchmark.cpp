// Frames per second of render + read-back at 1920x1080 and 3840x2160, and
// the time the frame loop is blocked per frame: the asynchronous ring of
// pixel-pack buffers (GLFrameReadback, frames lending the mapped memory)
// beside a plain synchronous glReadPixels into a pixel buffer, in the same
// run; and the ring converting to 4:2:0 on the GPU (from the texture and from
// the frame buffer) beside a plain glReadPixels followed by the CPU's
// conversion of the same frame. Each frame is drawn (cleared to a colour of
// its own, a quad over part of it) into a texture through a frame buffer,
// then read back. Run on an X server (scripts/with-test-services).
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLFrameReadback.h"
#include "Platform/GL/GLTextureTransfer.h"
#include "Platform/Media/PixelBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct ReadbackScene
{
    plat::GLContextPtr context;
    std::unique_ptr<plat::GLContextLock> lock;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;

    bool make(int w, int h)
    {
        width = w;
        height = h;
        context = plat::GLContext::create(nullptr);
        if (!context)
            return false;
        lock = std::make_unique<plat::GLContextLock>(context);
        const plat::GLFunctions &gl = lock->gl();
        gl.GenTextures(1, &texture);
        if (!plat::GLTextureTransfer::allocate(gl, texture, w, h, plat::kPixelFormat32BGRA))
            return false;
        gl.GenFramebuffersEXT(1, &framebuffer);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture, 0);
        const bool complete = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        gl.Viewport(0, 0, w, h);
        return complete;
    }

    // Draws frame n into the frame buffer (left bound): a clear and a quad.
    void render(std::int64_t n) const
    {
        const plat::GLFunctions &gl = lock->gl();
        gl.ClearColor(float(n % 7) / 7.0f, float(n % 5) / 5.0f, float(n % 3) / 3.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0, width, 0, height, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Color4f(1.0f, 0.5f, 0.25f, 1.0f);
        const int x = int(n % 200);
        gl.Begin(GL_QUADS);
        gl.Vertex2i(x, 100);
        gl.Vertex2i(x + width / 3, 100);
        gl.Vertex2i(x + width / 3, 100 + height / 3);
        gl.Vertex2i(x, 100 + height / 3);
        gl.End();
    }

    ~ReadbackScene()
    {
        if (lock && *lock) {
            lock->gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            lock->gl().DeleteFramebuffersEXT(1, &framebuffer);
            lock->gl().DeleteTextures(1, &texture);
        }
    }
};

using ReadbackClock = std::chrono::steady_clock;

double readbackMilliseconds(ReadbackClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The plain loop: render, then glReadPixels into the frame's buffer.
void BM_ReadbackSynchronousReadPixels(benchmark::State &state)
{
    ReadbackScene scene;
    const plat::PixelBufferPtr frame = plat::PixelBuffer::create(int(state.range(0)), int(state.range(1)),
                                                                 plat::kPixelFormat32BGRA);
    if (!scene.make(int(state.range(0)), int(state.range(1))) || !frame) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    const plat::GLFunctions &gl = scene.lock->gl();
    frame->lockBaseAddress();
    gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(frame->bytesPerRow() / 4));
    std::int64_t n = 0;
    ReadbackClock::duration blocked {};
    for (auto _ : state) {
        scene.render(n++);
        const auto start = ReadbackClock::now();
        gl.ReadPixels(0, 0, scene.width, scene.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame->baseAddress());
        blocked += ReadbackClock::now() - start;
        benchmark::DoNotOptimize(frame->baseAddress()[0]);
    }
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    frame->unlockBaseAddress();
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blockedMsPerFrame"] = readbackMilliseconds(blocked)
                                          / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ReadbackSynchronousReadPixels)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The ring: render, start the read, take whatever frames have finished.
void BM_ReadbackPixelPackRing(benchmark::State &state)
{
    ReadbackScene scene;
    if (!scene.make(int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    auto readback = plat::GLFrameReadback::create(scene.context, scene.width, scene.height, int(state.range(2)));
    if (!readback) {
        state.SkipWithError("no read-back ring");
        return;
    }
    std::int64_t n = 0;
    std::int64_t taken = 0;
    ReadbackClock::duration blocked {};
    ReadbackClock::duration starting {};
    plat::GLFrameReadback::Frame frame;
    for (auto _ : state) {
        scene.render(n);
        const auto start = ReadbackClock::now();
        if (!readback->readFramebuffer(scene.framebuffer, n++)) {
            state.SkipWithError("the read failed");
            break;
        }
        const auto started = ReadbackClock::now();
        starting += started - start;
        while (readback->nextReadyFrame(frame)) {
            ++taken;
            frame.buffer.reset();
        }
        blocked += ReadbackClock::now() - start;
    }
    readback->finish();
    while (readback->nextReadyFrame(frame))
        ++taken;
    state.counters["startMsPerFrame"] = readbackMilliseconds(starting)
                                        / double(std::max<std::int64_t>(1, state.iterations()));
    if (taken != n)
        state.SkipWithError("frames were lost");
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blockedMsPerFrame"] = readbackMilliseconds(blocked)
                                          / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["packBuffers"] = readback->packBufferCount();
}
BENCHMARK(BM_ReadbackPixelPackRing)
    ->Args({1920, 1080, 3})
    ->Args({3840, 2160, 3})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plain loop for 4:2:0: glReadPixels, then the CPU converts the frame
// ('y420', swscale) before the encoder could take it.
void BM_ReadbackSynchronousReadPixelsThenCpu420(benchmark::State &state)
{
    ReadbackScene scene;
    const plat::PixelBufferPtr frame = plat::PixelBuffer::create(int(state.range(0)), int(state.range(1)),
                                                                 plat::kPixelFormat32BGRA);
    if (!scene.make(int(state.range(0)), int(state.range(1))) || !frame) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    const plat::GLFunctions &gl = scene.lock->gl();
    std::int64_t n = 0;
    ReadbackClock::duration blocked {};
    for (auto _ : state) {
        scene.render(n++);
        const auto start = ReadbackClock::now();
        frame->lockBaseAddress();
        gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(frame->bytesPerRow() / 4));
        gl.ReadPixels(0, 0, scene.width, scene.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame->baseAddress());
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        frame->unlockBaseAddress();
        const plat::PixelBufferPtr converted = frame->copyConverted(plat::kPixelFormat420YpCbCr8Planar);
        blocked += ReadbackClock::now() - start;
        if (!converted) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blockedMsPerFrame"] = readbackMilliseconds(blocked)
                                          / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ReadbackSynchronousReadPixelsThenCpu420)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The ring converting to 4:2:0 on the GPU: args are the size, 0 for 'y420'
// or 1 for '420v', and 1 to read from the texture (0: the frame buffer,
// copied into a texture of the reader's first).
void BM_ReadbackPixelPackRing420(benchmark::State &state)
{
    ReadbackScene scene;
    if (!scene.make(int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    plat::GLFrameReadback::Options options;
    options.pixelFormat = state.range(2) ? plat::kPixelFormat420YpCbCr8BiPlanarVideoRange
                                         : plat::kPixelFormat420YpCbCr8Planar;
    const bool fromTexture = state.range(3) != 0;
    auto readback = plat::GLFrameReadback::create(scene.context, scene.width, scene.height, options);
    if (!readback) {
        state.SkipWithError("no read-back ring");
        return;
    }
    std::int64_t n = 0;
    std::int64_t taken = 0;
    ReadbackClock::duration blocked {};
    plat::GLFrameReadback::Frame frame;
    for (auto _ : state) {
        scene.render(n);
        const auto start = ReadbackClock::now();
        if (!(fromTexture ? readback->readTexture(scene.texture, n)
                          : readback->readFramebuffer(scene.framebuffer, n))) {
            state.SkipWithError("the read failed");
            break;
        }
        ++n;
        while (readback->nextReadyFrame(frame)) {
            ++taken;
            frame.buffer.reset();
        }
        blocked += ReadbackClock::now() - start;
    }
    readback->finish();
    while (readback->nextReadyFrame(frame))
        ++taken;
    if (taken != n)
        state.SkipWithError("frames were lost");
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blockedMsPerFrame"] = readbackMilliseconds(blocked)
                                          / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["packBuffers"] = readback->packBufferCount();
}
BENCHMARK(BM_ReadbackPixelPackRing420)
    ->Args({1920, 1080, 0, 1})
    ->Args({1920, 1080, 1, 1})
    ->Args({1920, 1080, 0, 0})
    ->Args({3840, 2160, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
