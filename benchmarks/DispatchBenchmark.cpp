// Cost of moving work between threads through the dispatch runtime.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSemaphore.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <atomic>

using plat::DispatchQueue;
using plat::DispatchSemaphore;

namespace {

// A block queued with async on a serial queue, the caller waiting until it
// has run: two thread switches.
void BM_SerialAsyncRoundTrip(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.serial.async"));
    DispatchSemaphore done(0);
    for (auto _ : state) {
        queue->async([&done] { done.signal(); });
        done.wait();
    }
}
BENCHMARK(BM_SerialAsyncRoundTrip);

// sync on an idle serial queue: the block runs on the caller's thread.
void BM_SerialSyncIdle(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.serial.sync"));
    int counter = 0;
    for (auto _ : state)
        queue->sync([&counter] { benchmark::DoNotOptimize(++counter); });
}
BENCHMARK(BM_SerialSyncIdle);

// sync right behind an async block: the caller waits for the worker to
// reach its turn, then runs the block.
void BM_SerialAsyncThenSync(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.serial.mixed"));
    int counter = 0;
    for (auto _ : state) {
        queue->async([&counter] { benchmark::DoNotOptimize(++counter); });
        queue->sync([&counter] { benchmark::DoNotOptimize(++counter); });
    }
}
BENCHMARK(BM_SerialAsyncThenSync);

// A hop from a serial queue's block into another queue and back:
// A.async { B.sync { } ; signal }.
void BM_NestedQueueHop(benchmark::State &state)
{
    auto a = DispatchQueue::createSerial(QStringLiteral("bench.hop.a"));
    auto b = DispatchQueue::createSerial(QStringLiteral("bench.hop.b"));
    DispatchSemaphore done(0);
    for (auto _ : state) {
        a->async([&] {
            b->sync([] {});
            done.signal();
        });
        done.wait();
    }
}
BENCHMARK(BM_NestedQueueHop);

// A block on the default global queue, the caller waiting for it.
void BM_GlobalAsyncRoundTrip(benchmark::State &state)
{
    auto queue = DispatchQueue::global();
    DispatchSemaphore done(0);
    for (auto _ : state) {
        queue->async([&done] { done.signal(); });
        done.wait();
    }
}
BENCHMARK(BM_GlobalAsyncRoundTrip);

// From the main thread to a serial queue, whose block hops back to the main
// queue; the main thread runs its event loop until the block arrives.
void BM_MainQueueHopFromWorker(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.main.hop"));
    auto main = DispatchQueue::main();
    std::atomic<bool> arrived {false};
    for (auto _ : state) {
        arrived = false;
        queue->async([&] { main->async([&arrived] { arrived = true; }); });
        while (!arrived.load())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_MainQueueHopFromWorker);

// A worker thread's sync onto the main queue, the main thread turning its
// event loop: the round trip a view update from a model queue costs.
void BM_MainQueueSyncFromWorker(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("bench.main.sync"));
    auto main = DispatchQueue::main();
    std::atomic<bool> finished {false};
    int counter = 0;
    for (auto _ : state) {
        finished = false;
        queue->async([&] {
            main->sync([&counter] { benchmark::DoNotOptimize(++counter); });
            finished = true;
        });
        while (!finished.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
BENCHMARK(BM_MainQueueSyncFromWorker);

} // namespace
