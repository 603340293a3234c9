// Capture costs, run against the X server of $DISPLAY and the PulseAudio
// server of the session:
//  - the screen grab (XShm into pooled shared-memory frames) at 1080p30,
//    1080p60 and 4K30, with and without the cursor, delivered as 'BGRX' (the
//    X server's words untouched, as recordings take them) or as opaque
//    'BGRA', beside
//    `ffmpeg -f x11grab` grabbing the same display, size and rate into
//    `-f null`: CPU seconds per captured second of each, and their ratio;
//  - the routing path from a source to a delegate (per-buffer cost);
//  - a 440 Hz microphone capture: CPU seconds per second and the latency
//    from capture time to the buffer reaching its delegate.
// Sizes larger than the screen are skipped (run the X server at 3840x2160
// for the 4K figures).
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"

#include "BenchCpuTime.h"

#include <benchmark/benchmark.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>

namespace {

// CPU seconds ffmpeg spends grabbing `seconds` of the display; -1 when it
// cannot run. The display name comes from the environment and is passed as
// one argument (no shell).
double captureBenchFfmpegCpuPerSecond(int width, int height, int rate, bool cursor, double seconds)
{
    const char *display = std::getenv("DISPLAY");
    if (!display)
        return -1;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string framerate = std::to_string(rate);
    const std::string duration = std::to_string(seconds);
    const char *argv[] = {"ffmpeg",      "-hide_banner",
                          "-loglevel",   "error",
                          "-f",          "x11grab",
                          "-draw_mouse", cursor ? "1" : "0",
                          "-framerate",  framerate.c_str(),
                          "-video_size", size.c_str(),
                          "-i",          display,
                          "-t",          duration.c_str(),
                          "-f",          "null",
                          "-",           nullptr};
    const double used = benchRunPeerCpuSeconds(argv);
    return used < 0 ? -1 : used / seconds;
}

class CaptureBenchDelegate final : public plat::CaptureOutputDelegate
{
public:
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &) override
    {
        const std::uint64_t now = plat::HostClock::now();
        const std::int64_t captured = sample->presentationTimeStamp().convertScale(1000000000).value();
        latencyTotal += double(std::int64_t(now) - captured) * 1e-9;
        ++count;
    }
    std::atomic<std::uint64_t> count {0};
    std::atomic<double> latencyTotal {0};
};

void BM_ScreenGrab(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int rate = int(state.range(2));
    const bool cursor = state.range(3) != 0;
    const std::uint32_t pixelFormat = state.range(4) != 0 ? plat::kPixelFormat32BGRX : plat::kPixelFormat32BGRA;
    const auto screens = plat::ScreenList::shared().current()->screens();
    if (screens.empty()) {
        state.SkipWithError("no X server");
        return;
    }
    const plat::ScreenPtr screen = screens.front();
    if (screen->pixelBounds.width() < width || screen->pixelBounds.height() < height) {
        state.SkipWithError("the screen is smaller than the size");
        return;
    }
    constexpr double kSeconds = 4.0;
    for (auto _ : state) {
        auto session = plat::CaptureSession::create();
        auto output = std::make_shared<plat::CaptureVideoDataOutput>();
        output->setPixelFormat(pixelFormat);
        auto delegate = std::make_shared<CaptureBenchDelegate>();
        output->setSampleBufferDelegate(delegate, plat::DispatchQueue::createSerial(QStringLiteral("bench.screen")));
        auto input = plat::CaptureScreenInput::screenInputWithDisplayID(screen->displayID);
        input->setCapturesCursor(cursor);
        input->setMinFrameDuration(plat::MediaTime::make(1, rate));
        const double heightPoints = screen->pixelBounds.height() / screen->backingScaleFactor;
        input->setCropRect(QRectF(0, heightPoints - height, width, height));
        session->addOutput(output);
        session->addInput(input);
        const double cpuBefore = benchProcessCpuSeconds();
        session->startRunning();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        session->stopRunning();
        const double ours = (benchProcessCpuSeconds() - cpuBefore) / kSeconds;
        const double theirs = captureBenchFfmpegCpuPerSecond(width, height, rate, cursor, kSeconds);
        state.counters["cpu_s_per_s"] = ours;
        state.counters["frames_per_s"] = double(delegate->count.load()) / kSeconds;
        state.counters["ffmpeg_cpu_s_per_s"] = theirs;
        state.counters["ratio_to_ffmpeg"] = theirs > 0 ? ours / theirs : -1;
    }
}
BENCHMARK(BM_ScreenGrab)
    ->ArgNames({"w", "h", "fps", "cursor", "bgrx"})
    ->Args({1920, 1080, 30, 0, 1})
    ->Args({1920, 1080, 30, 1, 1})
    ->Args({1920, 1080, 30, 0, 0})
    ->Args({1920, 1080, 60, 0, 1})
    ->Args({1920, 1080, 60, 1, 1})
    ->Args({1920, 1080, 60, 0, 0})
    ->Args({3840, 2160, 30, 0, 1})
    ->Args({3840, 2160, 30, 1, 1})
    ->Args({3840, 2160, 30, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Source to delegate through a session: per-buffer cost of the route.
void BM_RoutingPath(benchmark::State &state)
{
    auto camera = plat::SyntheticCaptureDevice::patternCamera(QStringLiteral("bench.camera"), QSize(64, 64), 30,
                                                              plat::SyntheticCaptureDevice::Pacing::Scripted);
    auto session = plat::CaptureSession::create();
    auto output = std::make_shared<plat::CaptureVideoDataOutput>();
    output->setAlwaysDiscardsLateVideoFrames(false);
    auto delegate = std::make_shared<CaptureBenchDelegate>();
    auto queue = plat::DispatchQueue::createSerial(QStringLiteral("bench.route"));
    output->setSampleBufferDelegate(delegate, queue);
    session->addOutput(output);
    session->addInput(plat::CaptureDeviceInput::deviceInputWithDevice(camera));
    session->startRunning();
    // The pattern is drawn once per buffer by the device; the route is the rest.
    std::uint64_t host = 1;
    for (auto _ : state)
        camera->emitNext(host++);
    queue->sync([] {});
    session->stopRunning();
    state.counters["delivered"] = double(delegate->count.load());
}
BENCHMARK(BM_RoutingPath)->Unit(benchmark::kMicrosecond);

void BM_Microphone440(benchmark::State &state)
{
    plat::CaptureDevicePtr microphone = plat::CaptureDevice::defaultDeviceWithMediaType(plat::CaptureMediaType::Audio);
    if (!microphone) {
        state.SkipWithError("no microphone");
        return;
    }
    std::atomic<bool> stop {false};
    std::thread tone([&] {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
        int error = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-capture-bench", PA_STREAM_PLAYBACK, "microphone_feed", "tone",
                                       &spec, nullptr, nullptr, &error);
        if (!out)
            return;
        std::vector<float> block(2400);
        long long n = 0;
        while (!stop) {
            for (float &x : block)
                x = float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n++) / 48000.0));
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0)
                break;
        }
        pa_simple_free(out);
    });
    constexpr double kSeconds = 4.0;
    for (auto _ : state) {
        auto session = plat::CaptureSession::create();
        auto output = std::make_shared<plat::CaptureAudioDataOutput>();
        auto delegate = std::make_shared<CaptureBenchDelegate>();
        output->setSampleBufferDelegate(delegate, plat::DispatchQueue::createSerial(QStringLiteral("bench.mic")));
        session->addOutput(output);
        session->addInput(plat::CaptureDeviceInput::deviceInputWithDevice(microphone));
        const double cpuBefore = benchProcessCpuSeconds();
        session->startRunning();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        session->stopRunning();
        state.counters["cpu_s_per_s"] = (benchProcessCpuSeconds() - cpuBefore) / kSeconds;
        state.counters["buffers_per_s"] = double(delegate->count.load()) / kSeconds;
        state.counters["latency_ms"] = delegate->count.load()
                                           ? 1000.0 * delegate->latencyTotal.load() / double(delegate->count.load())
                                           : -1;
    }
    stop = true;
    tone.join();
}
BENCHMARK(BM_Microphone440)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
