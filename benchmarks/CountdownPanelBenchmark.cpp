// The countdown of a 1920 x 1080 screen (a 540-point square) drawn at 60
// frames a second through its whole 3-second run, as its host draws it
// (layout, contents, then the tree at the frame's instant): time per frame
// with its 50th and 99th percentiles. Beside it, the control panel's two
// polls on the main thread with the repaint of the panel: a level poll and a
// figures poll against a recording controller that answers at once.
// Beside the frame, its peer: the same square filled with the countdown's
// gradient by one painter call. The countdown's whole run from go() to its
// completion (seconds, beside the 1.5 s it is meant to take) with the longest
// time the main thread was held in one pass of its event loop. The panel
// shown through a scripted recording with its timers running: CPU seconds
// of the whole program per second.
//
// Run with QT_QPA_PLATFORM=offscreen (or on an X server).
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerRenderer.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

#include "BenchCpuTime.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <algorithm>
#include <vector>

namespace {

double countdownPercentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_CountdownFrame(benchmark::State &state)
{
    plat::UserDefaults::standardUserDefaults().setBool(true, CountdownTimer::kEnableCountdownKey);
    const double start = plat::Layer::currentMediaTime();
    auto countdown = CountdownTimer::initWithTime(3, nullptr, "⌃⌘S", [] {});
    // The frame of a 1920 x 1080 screen.
    countdown->window()->setGeometry(QRect(690, 270, 540, 540));
    auto *view = static_cast<CountdownView *>(countdown->window()->contentView());
    view->setGeometry(0, 0, 540, 540);
    view->reset();
    auto backing = view->backingLayer();
    QImage frame(540, 540, QImage::Format_ARGB32_Premultiplied);
    QTransform toDevice;
    toDevice.translate(0, 540);
    toDevice.scale(1, -1);
    std::vector<double> frameMs;
    int index = 0;
    for (auto _ : state) {
        const double t = start + (index++ % 180) / 60.0;
        QElapsedTimer clock;
        clock.start();
        frame.fill(Qt::transparent);
        backing->layoutAndDisplayIfNeeded();
        QPainter painter(&frame);
        plat::LayerRenderer::renderTree(painter, *backing, toDevice, true, t);
        painter.end();
        frameMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["p50_ms"] = countdownPercentile(frameMs, 0.5);
    state.counters["p99_ms"] = countdownPercentile(frameMs, 0.99);
}
BENCHMARK(BM_CountdownFrame)->Iterations(1800)->Unit(benchmark::kMillisecond);

// The peer: one gradient fill of the square.
void BM_CountdownFramePeerGradientFill(benchmark::State &state)
{
    QImage frame(540, 540, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, 0, 540);
    gradient.setColorAt(0, QColor(140, 223, 247));
    gradient.setColorAt(1, QColor(99, 156, 234));
    std::vector<double> frameMs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), gradient);
        painter.end();
        frameMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["p50_ms"] = countdownPercentile(frameMs, 0.5);
    state.counters["p99_ms"] = countdownPercentile(frameMs, 0.99);
}
BENCHMARK(BM_CountdownFramePeerGradientFill)->Iterations(1800)->Unit(benchmark::kMillisecond);

// From go() to the completion with the window shown and animated, the main
// thread's event loop turning: the longest single pass is the longest stall.
void BM_CountdownRunGoToCompletion(benchmark::State &state)
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setBool(true, CountdownTimer::kEnableCountdownKey);
    defaults.setBool(false, CountdownTimer::kPlayCountdownSoundsKey);
    double longestStallMs = 0;
    double longestStallAtS = 0; // when, after go()
    double goToCompletionS = 0;
    for (auto _ : state) {
        bool finished = false;
        auto countdown = CountdownTimer::initWithTime(3, nullptr, "⌃⌘S", [&] { finished = true; });
        countdown->window()->setGeometry(QRect(690, 270, 540, 540));
        countdown->window()->contentView()->setGeometry(0, 0, 540, 540);
        QElapsedTimer run;
        run.start();
        countdown->go();
        while (!finished && run.elapsed() < 10'000) {
            const double passStartS = double(run.nsecsElapsed()) / 1e9;
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents();
            const double passMs = double(pass.nsecsElapsed()) / 1e6;
            if (passMs > longestStallMs) {
                longestStallMs = passMs;
                longestStallAtS = passStartS;
            }
        }
        goToCompletionS = double(run.nsecsElapsed()) / 1e9;
        if (!finished)
            state.SkipWithError("the countdown did not complete within 10 s");
    }
    state.counters["go_to_completion_s"] = goToCompletionS;
    state.counters["meant_s"] = 1.5;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_stall_at_s"] = longestStallAtS;
}
BENCHMARK(BM_CountdownRunGoToCompletion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A recording controller that answers at once.
class BenchControlPanelSource : public KelvaneControlPanelDataSource
{
public:
    std::weak_ptr<ControlPanelGlue> glue;
    void controlPanelDidAppear(VortiqControlPanelProtocol *) override {}
    void controlPanelDidDisappear(VortiqControlPanelProtocol *) override {}
    QVariantMap currentRecordingProperties(VortiqControlPanelProtocol *p) override
    {
        return glue.lock()->currentRecordingProperties(p);
    }
    QVariantMap audioLevels(VortiqControlPanelProtocol *p) override { return glue.lock()->audioLevels(p); }
    void changeCameraPosition(unsigned, VortiqControlPanelProtocol *) override {}
    void controlPanelStartRecording(VortiqControlPanelProtocol *) override {}
    void controlPanelStopRecording(VortiqControlPanelProtocol *) override {}
    void controlPanelPauseRecording(VortiqControlPanelProtocol *) override {}
    void controlPanelResumeRecording(VortiqControlPanelProtocol *) override {}
    void controlPanelAbortRecording(VortiqControlPanelProtocol *) override {}
    void controlPanelRetakeRecording(VortiqControlPanelProtocol *) override {}
    int recordingStatus() const override { return 2; }
    int cameraPosition() const override { return 0; }
    bool recordingIsScheduledInTheFuture() const override { return false; }
    bool isCapturingFromDisplay() const override { return false; }
    bool isCapturingFromCamera() const override { return true; }
    bool isCapturingFromiOSDevice() const override { return true; }
    bool isCapturingFromMicrophone() const override { return false; }
    bool isCapturingApplicationAudio() const override { return true; }
    std::shared_ptr<AudioDevice> selectedMicrophoneDevice() const override { return nullptr; }
    QString microphoneLocalizedName() const override { return {}; }
    QString iOSDeviceLocalizedName() const override { return QStringLiteral("Phone"); }
    QString cameraLocalizedName() const override { return {}; }
    plat::MediaTime recordingDuration() const override
    {
        ++m_seconds;
        return plat::MediaTime::makeWithSeconds(double(m_seconds), 600);
    }
    double videoCaptureFrameRate() const override { return 60; }
    double outputVideoEncodingFrameRate() const override { return 30; }
    double averageWritingVideoFrameRate() const override { return 29.7; }
    quint64 recordingSizeInBytes() const override { return 123'456'789 + quint64(m_seconds); }
    quint64 freeSpaceOnRecordingVolume() const override { return 98'765'432'100ULL; }
    double applicationAudioVolume() const override { return 0.8; }
    double microphoneAudioVolume() const override { return 1.0; }
    double iosDeviceAudioLevels() const override { return (m_seconds % 10) / 10.0; }
    QSizeF selectedAreaInPoints() const override { return {1920, 1080}; }
    QSizeF outputVideoSizeInPixels() const override { return {1280, 720}; }

private:
    mutable int m_seconds = 0;
};

void runPanelPoll(benchmark::State &state, bool figures)
{
    auto source = std::make_shared<BenchControlPanelSource>();
    auto glue = ControlPanelGlue::controlPanelGlueWithSource(source);
    source->glue = glue;
    auto panel = ControlPanelWindowController::controlPanelControllerWithSource(source, "Panel", true);
    panel->recordingStatusDidChange(3);
    panel->initialRecordingPropertiesDidChange(ControlPanelGlue::recordingSetUp(*source));
    QCoreApplication::processEvents();
    QImage image(panel->window()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (figures)
            panel->pollForRecordingProperties();
        else
            panel->pollForAudioLevels();
        QCoreApplication::processEvents();
        panel->window()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PanelLevelPollWithRepaint(benchmark::State &state) { runPanelPoll(state, false); }
BENCHMARK(BM_PanelLevelPollWithRepaint)->Unit(benchmark::kMicrosecond);

void BM_PanelFiguresPollWithRepaint(benchmark::State &state) { runPanelPoll(state, true); }
BENCHMARK(BM_PanelFiguresPollWithRepaint)->Unit(benchmark::kMicrosecond);

// The panel shown during a scripted recording for three seconds, both of its
// timers polling: the program's CPU per second of wall time, in percent of
// one core.
void BM_PanelShownCpuPerSecond(benchmark::State &state)
{
    auto source = std::make_shared<BenchControlPanelSource>();
    auto glue = ControlPanelGlue::controlPanelGlueWithSource(source);
    source->glue = glue;
    auto panel = ControlPanelWindowController::controlPanelControllerWithSource(source, "Panel", true);
    panel->initialRecordingPropertiesDidChange(ControlPanelGlue::recordingSetUp(*source));
    panel->recordingStatusDidChange(3);
    panel->show();
    QCoreApplication::processEvents();
    double percent = 0;
    for (auto _ : state) {
        const double cpuBefore = benchProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The event loop sleeps between events, as the application's does.
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        percent = (benchProcessCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
    }
    panel->hide();
    QCoreApplication::processEvents();
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_PanelShownCpuPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
