// The per-frame questions of the recording visualisation, over recorders
// that went through their archive:
//  - the cursor sample in effect at a time, among an hour of samples at
//    60 Hz (216,000), beside a plain linear walk of the same samples;
//  - the key-press string shown at a time, among 10,000 strings, beside a
//    plain scan of a flat (time, string) list.
// Queries sweep the recording in steps that fall between samples.
#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderCursorEvent.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/InputEvent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCursorSamples = 60 * 60 * 60;
constexpr int kKeyStrings = 10000;
constexpr double kKeyStep = 0.35;

MetadataRecorderPtr cursorRecorder()
{
    static const MetadataRecorderPtr recorder = [] {
        QVariantList samples;
        for (int i = 0; i < kCursorSamples; ++i) {
            auto event = std::make_shared<MetadataRecorderCursorEvent>();
            event->setTimestamp(100.0 + i / 60.0);
            event->setLocationOnScreen(QPointF(i % 1440, i % 900));
            samples << plat::variantFromObject(event);
        }
        auto bag = keybag::KeyBag<1>::with({{MetadataRecorder::kRecordedCursorEventsKey, samples},
                                            {MetadataRecorder::kVersionKey, 2},
                                            {MetadataRecorder::kStartTimeOfRecordingKey, 100.0}});
        return keybag::decodeAs<MetadataRecorder>(
            keybag::archiveOf(bag), {{keybag::KeyBag<1>::className(), MetadataRecorder::kClassName}}, nullptr);
    }();
    return recorder;
}

void BM_CursorLookupBisection(benchmark::State &state)
{
    const MouseCursorManager manager(cursorRecorder());
    double t = 0.0037;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.cursorForTime(t));
        t += 0.5173;
        if (t > 3600.0)
            t -= 3600.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorLookupBisection);

// The peer: a linear walk to the first later sample.
void BM_CursorLookupLinearWalk(benchmark::State &state)
{
    const MouseCursorManager manager(cursorRecorder());
    const auto &events = manager.cursorEvents();
    double t = 0.0037;
    for (auto _ : state) {
        const double absolute = 100.0 + t;
        MetadataRecorderCursorEventPtr found;
        for (const auto &event : events) {
            if (event->timestamp() > absolute)
                break;
            found = event;
        }
        benchmark::DoNotOptimize(found);
        t += 0.5173;
        if (t > 3600.0)
            t -= 3600.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorLookupLinearWalk);

std::shared_ptr<KeyboardAnimationManager> keypressManager()
{
    static const std::shared_ptr<KeyboardAnimationManager> manager = [] {
        auto screen = std::make_shared<plat::Screen>();
        screen->frame = QRectF(0, 0, 1440, 900);
        auto recorder = std::make_shared<MetadataRecorder>();
        recorder->beginRecording(screen, 1.0, QRectF(), false);
        const double start = recorder->startTimeOfRecording();
        for (int i = 0; i < kKeyStrings; ++i) {
            plat::InputEvent event;
            event.type = plat::InputEventType::KeyDown;
            event.timestamp = plat::HostClock::fromSeconds(start + 1.0 + i * kKeyStep);
            event.charactersIgnoringModifiers = QString(QChar('a' + i % 26));
            recorder->recordEvent(std::make_shared<const plat::InputEvent>(event));
        }
        recorder->endRecording();
        auto made = KeyboardAnimationManager::managerWithMetadata(recorder);
        made->waitUntilRebuildsFinish();
        return made;
    }();
    return manager;
}

void BM_KeypressQueryBuckets(benchmark::State &state)
{
    const auto manager = keypressManager();
    const double end = kKeyStrings * kKeyStep;
    double t = 1.0137;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->keypressesForTime(plat::MediaTime::makeWithSeconds(t, 60000)));
        t += 0.8173;
        if (t > end)
            t -= end;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeypressQueryBuckets);

// The peer: the same strings in one flat list, scanned for the last one before t.
void BM_KeypressQueryFlatScan(benchmark::State &state)
{
    std::vector<std::pair<double, QString>> strings;
    for (int i = 0; i < kKeyStrings; ++i)
        strings.emplace_back(1.0 + i * kKeyStep, QString(QChar('a' + i % 26)));
    const double end = kKeyStrings * kKeyStep;
    double t = 1.0137;
    for (auto _ : state) {
        QString found;
        for (const auto &[time, string] : strings) {
            if (time >= t)
                break;
            if (t - time < 2.0)
                found = string;
        }
        benchmark::DoNotOptimize(found);
        t += 0.8173;
        if (t > end)
            t -= end;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeypressQueryFlatScan);

} // namespace
