// The input-event recorder's per-event and per-frame costs and its archive:
// storing one input record (a hop onto the recorder's queue), a cursor
// sample of an unchanged cursor (once per captured frame; needs an X
// display), the identity of a cursor picture, and writing and reading a
// recorder of an hour's typing (10,000 input records, 2,000 cursor samples).
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Input/CursorImage.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>

#include <memory>

namespace {

std::shared_ptr<MetadataRecorder> metadataBenchBegun()
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = QRectF(0, 0, 1920, 1080);
    screen->backingScaleFactor = 1.0;
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->beginRecording(screen, 1.0, screen->frame, false);
    return recorder;
}

plat::InputEventPtr metadataBenchKey(double seconds)
{
    auto event = std::make_shared<plat::InputEvent>();
    event->type = plat::InputEventType::KeyDown;
    event->timestamp = plat::HostClock::fromSeconds(seconds);
    event->charactersIgnoringModifiers = QStringLiteral("k");
    return event;
}

void BM_MetadataRecordEvent(benchmark::State &state)
{
    auto recorder = metadataBenchBegun();
    const plat::InputEventPtr event = metadataBenchKey(1.0);
    for (auto _ : state)
        recorder->recordEvent(event);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MetadataRecordEvent);

void BM_MetadataCursorSampleUnchanged(benchmark::State &state)
{
    if (!plat::CursorImage::current() && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    auto recorder = metadataBenchBegun();
    recorder->captureNewCursorData();
    for (auto _ : state)
        recorder->captureNewCursorData();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MetadataCursorSampleUnchanged);

void BM_MetadataCursorIdentity(benchmark::State &state)
{
    QImage image(int(state.range(0)), int(state.range(0)), QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(20, 30, 40, 255));
    for (auto _ : state) {
        plat::CursorImage cursor(image, QPoint(1, 1));
        benchmark::DoNotOptimize(cursor.identity());
    }
}
BENCHMARK(BM_MetadataCursorIdentity)->Arg(32)->Arg(64);

std::shared_ptr<MetadataRecorder> metadataBenchHourOfTyping()
{
    auto recorder = metadataBenchBegun();
    for (int i = 0; i < 10000; ++i)
        recorder->recordEvent(metadataBenchKey(double(i) * 0.36));
    for (int i = 0; i < 2000; ++i)
        recorder->storeScreenEvent(double(i), QRectF(0, 0, 1920, 1080), 1.0, 1.0, QRectF(0, 0, 640, 480), false);
    return recorder;
}

void BM_MetadataArchive(benchmark::State &state)
{
    const auto recorder = metadataBenchHourOfTyping();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(recorder);
        bytes = std::size_t(data.size());
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["archiveBytes"] = double(bytes);
}
BENCHMARK(BM_MetadataArchive)->Unit(benchmark::kMillisecond);

void BM_MetadataUnarchive(benchmark::State &state)
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(metadataBenchHourOfTyping());
    for (auto _ : state) {
        const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<MetadataRecorder>(data);
        if (!decoded)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoded.get());
    }
}
BENCHMARK(BM_MetadataUnarchive)->Unit(benchmark::kMillisecond);

} // namespace
