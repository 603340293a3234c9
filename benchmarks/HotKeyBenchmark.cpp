// Latency of a global hot key: from typing Shift+Super+1 through the test
// extension to the hot key's action on the main thread, and beside it, in the
// same iterations, from typing Shift+Super+2 (no hot key) to a listen-only
// event tap's key-down callback (the peer: the system's other road from the
// keyboard to the main thread; the tap keeps keys typed under another
// client's keyboard grab private, so it cannot see the hot key's own press).
// Reported per run as the median and the 99th percentile in milliseconds and
// the ratio of the two roads' 99th percentiles. The goal is one 60 Hz frame
// (16.7 ms) at the 99th percentile.
#include "tests/Platform/Input/XTestInjector.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/EventTap.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Platform/Input/KeyCodeTable.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint8_t kBenchXShift = 50;
constexpr std::uint8_t kBenchXSuper = 133;
constexpr qint64 kBenchTimeoutNs = 2'000'000'000;

double percentileMs(std::vector<qint64> samplesNs, double fraction)
{
    if (samplesNs.empty())
        return 0.0;
    std::sort(samplesNs.begin(), samplesNs.end());
    const auto index = std::min(samplesNs.size() - 1, std::size_t(fraction * double(samplesNs.size() - 1) + 0.5));
    return double(samplesNs[index]) / 1e6;
}

void BM_HotKeyPressToActionBesideEventTap(benchmark::State &state)
{
    vktest::XTestInjector keys;
    if (!keys.isValid()) {
        state.SkipWithError("no X server with the test extension (run under scripts/with-test-services)");
        return;
    }
    const auto one = std::uint8_t(*plat::KeyCodeTable::evdevXKeycodeForCode(plat::VirtualKey::k1));
    const auto two = std::uint8_t(*plat::KeyCodeTable::evdevXKeycodeForCode(plat::VirtualKey::k2));
    qint64 hotKeyAt = 0;
    qint64 tapAt = 0;
    plat::HotKeyCenter center;
    plat::ErrorPtr error;
    const bool registered = center.registerHotKey(
        plat::HotKey::create(QStringLiteral("bench"),
                             {plat::VirtualKey::k1, plat::ModifierFlags::kShift | plat::ModifierFlags::kCommand},
                             [&](const plat::HotKey &) { hotKeyAt = qint64(plat::HostClock::now()); }),
        &error);
    auto tap = plat::EventTap::create(
        plat::inputEventMaskBit(plat::InputEventType::KeyDown),
        [&](const plat::InputEventPtr &event) {
            if (event->keyCode == plat::VirtualKey::k2 && !event->isARepeat)
                tapAt = qint64(plat::HostClock::now());
        },
        &error);
    if (!registered || !tap) {
        state.SkipWithError("cannot register the hot key or open the event tap");
        return;
    }
    tap->setEnabled(true);
    keys.keyDown(kBenchXShift);
    keys.keyDown(kBenchXSuper);

    std::vector<qint64> hotKeyNs;
    std::vector<qint64> tapNs;
    // Types the key and turns the main loop until its arrival time is set.
    auto pressAndWait = [&](std::uint8_t key, qint64 &arrivedAt) {
        arrivedAt = 0;
        const qint64 start = qint64(plat::HostClock::now());
        keys.keyDown(key);
        while (arrivedAt == 0 && qint64(plat::HostClock::now()) - start < kBenchTimeoutNs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        keys.keyUp(key);
        return arrivedAt == 0 ? qint64(-1) : arrivedAt - start;
    };
    for (auto _ : state) {
        const qint64 hotKey = pressAndWait(one, hotKeyAt);
        const qint64 tapped = pressAndWait(two, tapAt);
        if (hotKey < 0 || tapped < 0) {
            state.SkipWithError(hotKey < 0 ? "the hot key did not fire within 2 s" : "the tap saw no press within 2 s");
            break;
        }
        hotKeyNs.push_back(hotKey);
        tapNs.push_back(tapped);
    }
    keys.keyUp(kBenchXSuper);
    keys.keyUp(kBenchXShift);
    const double hotKeyP99 = percentileMs(hotKeyNs, 0.99);
    const double tapP99 = percentileMs(tapNs, 0.99);
    state.counters["hotkey_p50_ms"] = percentileMs(hotKeyNs, 0.5);
    state.counters["hotkey_p99_ms"] = hotKeyP99;
    state.counters["tap_p50_ms"] = percentileMs(tapNs, 0.5);
    state.counters["tap_p99_ms"] = tapP99;
    state.counters["p99_ratio_hotkey_to_tap"] = tapP99 > 0 ? hotKeyP99 / tapP99 : 0.0;
}
BENCHMARK(BM_HotKeyPressToActionBesideEventTap)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
