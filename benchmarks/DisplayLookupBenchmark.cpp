// Cost of display lookups of the display provider from many threads at once,
// with and without a thread rebuilding the cache meanwhile (run under
// scripts/with-test-services: it needs the X server).
#include "QLXShared/Source/Video/DisplaysProvider.h"

#include "Platform/Display/ScreenList.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

// Made by the first (single-threaded) benchmark, on the main thread, where
// its check timer belongs.
std::shared_ptr<DisplaysProvider> &provider()
{
    static std::shared_ptr<DisplaysProvider> shared;
    return shared;
}

bool ready(benchmark::State &state)
{
    if (!provider() && qEnvironmentVariableIsSet("DISPLAY"))
        provider() = DisplaysProvider::create();
    if (!provider() || provider()->displayCount() == 0) {
        state.SkipWithError("no X display with screens");
        return false;
    }
    return true;
}

void lookUp(benchmark::State &state)
{
    const std::uint32_t mainID = plat::ScreenList::shared().current()->mainDisplayID();
    for (auto _ : state)
        benchmark::DoNotOptimize(provider()->stateForDisplayWithID(mainID));
}

void BM_LookupByIdentifier(benchmark::State &state)
{
    if (!ready(state))
        return;
    lookUp(state);
}
BENCHMARK(BM_LookupByIdentifier);

// Every thread looks up at once: they take turns at the data lock.
void BM_LookupByIdentifierContended(benchmark::State &state)
{
    if (!provider()) {
        state.SkipWithError("no provider");
        return;
    }
    lookUp(state);
}
BENCHMARK(BM_LookupByIdentifierContended)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// Lookups by renderer (which wait at most 1/30 s for the lock) while another
// thread rebuilds the cache without pause.
void BM_RendererLookupDuringRefreshes(benchmark::State &state)
{
    if (!provider()) {
        state.SkipWithError("no provider");
        return;
    }
    static std::atomic<bool> stop {false};
    static std::thread refresher;
    if (state.thread_index() == 0) {
        stop = false;
        refresher = std::thread([] {
            while (!stop)
                provider()->refreshCachedDisplays();
        });
    }
    const std::int32_t renderer = provider()->firstGraphicsCardRendererID().value_or(0);
    std::int64_t empty = 0;
    for (auto _ : state) {
        const QList<DisplayRecord> found = provider()->activeDisplaysOnRenderer(renderer);
        empty += found.isEmpty() ? 1 : 0;
    }
    state.counters["emptyAnswers"] = benchmark::Counter(double(empty), benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0) {
        stop = true;
        refresher.join();
    }
}
BENCHMARK(BM_RendererLookupDuringRefreshes)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
