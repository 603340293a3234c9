// The series queue of the recording controller with real threads: series of
// every shape (tasks, failures, non-cancellable tasks, fences completed from
// other threads, cancellation before and during a run), the order of series,
// the pending test, and the rule that the main thread never waits for a
// series, checked under load from several threads with a time-out.
#include "Recording/SuperQueue.h"
#include "Recording/SuperQueueSeriesOperation.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/DispatchQueue.h"

#include "tests/support/VkTest.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#if defined(VK_THREAD_SANITIZER_BUILD)
// The dispatch runtime is not instrumented in this program, so the sanitizer
// cannot see two of its hand-overs: a serial queue's idle worker leaving its
// wait before the queue is freed, and the main queue's receiver made on the
// first thread that dispatches to it (a series' worker here). Its own
// sanitizer build covers both. Every other report stops the run.
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions()
{
    return "race:plat::DispatchQueue::~DispatchQueue\n"
           "race:plat::DispatchMainQueuePrivate::instance\n";
}
#endif

namespace {

using namespace std::chrono_literals;

// What ran, in order, from whichever thread.
class SeriesTrace
{
public:
    void add(const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries << entry;
    }
    QStringList entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

struct SeriesOutcome
{
    bool called = false;
    bool success = false;
    plat::ErrorPtr error;
    bool onMainThread = false;
    int calls = 0;
};

void seriesRecordOutcome(const std::shared_ptr<SuperQueueSeries> &series, SeriesTrace &trace, SeriesOutcome &outcome)
{
    series->setCompletionHandler([&trace, &outcome](bool success, const plat::ErrorPtr &error) {
        outcome.called = true;
        ++outcome.calls;
        outcome.success = success;
        outcome.error = error;
        outcome.onMainThread = plat::DispatchQueue::isMainThread();
        trace.add(QStringLiteral("done"));
    });
}

plat::ErrorPtr seriesError(const QString &text)
{
    plat::ErrorPtr error;
    ErrorDomain::setError(&error, "%@", text);
    return error;
}

// One step of a series shape.
enum class SeriesStep {
    Ok, // a task that answers true
    Fail, // a task that answers false with an error
    FailSilently, // a task that answers false without an error
    Keep, // a non-cancellable task
    FenceLater, // a fenced task completed with true 300 ms later from another thread
    FenceAtOnce, // a fenced task completed with true before it returns
    FenceFails, // a fenced task completed with false (and an error) from another thread
};

struct SeriesShape
{
    const char *name;
    std::vector<SeriesStep> steps;
    QStringList expectedTrace; // task names that ran, then "done"
    bool expectedSuccess;
    const char *expectedError; // nullptr: none
};

void PrintTo(const SeriesShape &shape, std::ostream *out) { *out << shape.name; }

class SuperQueueSeriesShapes : public ::testing::TestWithParam<SeriesShape>
{};

TEST_P(SuperQueueSeriesShapes, RunAsTheShapeSays)
{
    const SeriesShape &shape = GetParam();
    SuperQueue queue;
    SeriesTrace trace;
    SeriesOutcome outcome;
    std::vector<std::thread> completers;
    auto series = queue.createNewDependentSeriesOfTasks(QString::fromLatin1(shape.name));
    int index = 0;
    for (SeriesStep step : shape.steps) {
        const QString name = QStringLiteral("t%1").arg(index++);
        switch (step) {
        case SeriesStep::Ok:
            series->appendTaskWithName(name, [&trace, name](auto &, plat::ErrorPtr *) {
                EXPECT_TRUE(plat::DispatchQueue::isMainThread());
                trace.add(name);
                return true;
            });
            break;
        case SeriesStep::Fail:
        case SeriesStep::FailSilently:
            series->appendTaskWithName(name, [&trace, name, step](auto &, plat::ErrorPtr *error) {
                trace.add(name);
                if (step == SeriesStep::Fail)
                    *error = seriesError(name + QStringLiteral(" failed"));
                return false;
            });
            break;
        case SeriesStep::Keep:
            series->appendNonCancellableTaskWithName(name, [&trace, name](auto &, plat::ErrorPtr *) {
                trace.add(name);
                return true;
            });
            break;
        case SeriesStep::FenceLater:
        case SeriesStep::FenceFails:
            series->appendFencedTaskWithName(
                name, [&trace, &completers, name, step](auto &, plat::ErrorPtr *, SuperQueueSeries::Completion done) {
                    trace.add(name);
                    completers.emplace_back([&trace, done, name, step] {
                        std::this_thread::sleep_for(300ms);
                        trace.add(name + QStringLiteral(" signalled"));
                        if (step == SeriesStep::FenceFails)
                            done(false, seriesError(name + QStringLiteral(" failed")));
                        else
                            done(true, nullptr);
                    });
                    return true;
                });
            break;
        case SeriesStep::FenceAtOnce:
            series->appendFencedTaskWithName(
                name, [&trace, name](auto &, plat::ErrorPtr *, SuperQueueSeries::Completion done) {
                    trace.add(name);
                    done(true, nullptr);
                    return true;
                });
            break;
        }
    }
    seriesRecordOutcome(series, trace, outcome);
    queue.startSeries(series);
    ASSERT_TRUE(vktest::waitUntil([&] { return outcome.called; }, 10000));
    for (auto &thread : completers)
        thread.join();
    EXPECT_EQ(trace.entries(), shape.expectedTrace);
    EXPECT_EQ(outcome.success, shape.expectedSuccess);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.calls, 1);
    if (shape.expectedError)
        EXPECT_EQ(outcome.error ? outcome.error->localizedDescription() : QString(),
                  QString::fromLatin1(shape.expectedError));
    else
        EXPECT_EQ(outcome.error, nullptr);
    EXPECT_TRUE(vktest::waitUntil([&] { return series->isComplete(); }, 2000));
    EXPECT_FALSE(series->hasCompletionHandler()) << "the handler is cleared after its call";
}

const SeriesShape kSeriesShapes[] = {
    {"OneTask", {SeriesStep::Ok}, {"t0", "done"}, true, nullptr},
    {"FailureSkipsTheRestButNonCancellable",
     {SeriesStep::Ok, SeriesStep::Fail, SeriesStep::Ok, SeriesStep::Keep, SeriesStep::FenceLater},
     {"t0", "t1", "t3", "done"},
     false,
     "t1 failed"},
    {"FailureWithoutError", {SeriesStep::FailSilently, SeriesStep::Ok}, {"t0", "done"}, false, nullptr},
    {"FenceHoldsTheNextTask",
     {SeriesStep::FenceLater, SeriesStep::Ok},
     {"t0", "t0 signalled", "t1", "done"},
     true,
     nullptr},
    {"FenceCompletedBeforeItsTaskReturns",
     {SeriesStep::FenceAtOnce, SeriesStep::Ok},
     {"t0", "t1", "done"},
     true,
     nullptr},
    {"FenceReportsFailure",
     {SeriesStep::FenceFails, SeriesStep::Ok, SeriesStep::Keep},
     {"t0", "t0 signalled", "t2", "done"},
     false,
     "t0 failed"},
    {"Empty", {}, {"done"}, true, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SuperQueueSeriesShapes, ::testing::ValuesIn(kSeriesShapes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SuperQueue, CancellingARunningSeriesEndsItsFenceAtOnce)
{
    SuperQueue queue;
    SeriesTrace trace;
    SeriesOutcome outcome;
    std::atomic<bool> fenceStarted {false};
    SuperQueueSeries::Completion keptDone;
    auto series = queue.createNewDependentSeriesOfTasks(QStringLiteral("waits"));
    series->appendFencedTaskWithName(QStringLiteral("countdown"), [&](auto &, plat::ErrorPtr *, auto done) {
        keptDone = done; // never called before the cancel
        fenceStarted = true;
        return true;
    });
    series->appendTaskWithName(QStringLiteral("after"), [&](auto &, plat::ErrorPtr *) {
        trace.add(QStringLiteral("after"));
        return true;
    });
    series->appendNonCancellableTaskWithName(QStringLiteral("cleanup"), [&](auto &, plat::ErrorPtr *) {
        trace.add(QStringLiteral("cleanup"));
        return true;
    });
    seriesRecordOutcome(series, trace, outcome);
    queue.startSeries(series);
    ASSERT_TRUE(vktest::waitUntil([&] { return fenceStarted.load(); }, 5000));
    vktest::spinEventLoop(250); // the fence waits a few of its steps
    EXPECT_FALSE(outcome.called);
    const auto cancelled = std::chrono::steady_clock::now();
    queue.abortCurrentSeries();
    ASSERT_TRUE(vktest::waitUntil([&] { return outcome.called; }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
    EXPECT_TRUE(outcome.success) << "no task failed";
    EXPECT_EQ(trace.entries(), (QStringList {"cleanup", "done"}));
    // A completion that comes after the end changes nothing.
    keptDone(false, seriesError(QStringLiteral("late")));
    EXPECT_EQ(outcome.calls, 1);
}

TEST(SuperQueue, ASeriesCancelledBeforeItStartsNeverRuns)
{
    SuperQueue queue;
    SeriesTrace trace;
    SeriesOutcome first, second;
    std::function<void()> release;
    auto blocker = queue.createNewDependentSeriesOfTasks(QStringLiteral("blocker"));
    release = blocker->appendFenceNamed(QStringLiteral("hold"));
    seriesRecordOutcome(blocker, trace, first);
    auto waiting = queue.createNewDependentSeriesOfTasks(QStringLiteral("sync current preset"));
    waiting->appendNonCancellableTaskWithName(QStringLiteral("never"), [&](auto &, plat::ErrorPtr *) {
        trace.add(QStringLiteral("never"));
        return true;
    });
    seriesRecordOutcome(waiting, trace, second);
    queue.startSeries(blocker);
    auto waitingOperation = queue.startSeries(waiting);

    ASSERT_TRUE(vktest::waitUntil([&] { return !queue.seriesWithNameIsPending(QStringLiteral("blocker")); }, 5000));
    EXPECT_FALSE(queue.seriesWithNameIsPending(QStringLiteral("blocker"))) << "it runs";
    EXPECT_TRUE(queue.seriesWithNameIsPendingOrRunning(QStringLiteral("blocker")));
    EXPECT_TRUE(queue.seriesWithNameIsPending(QStringLiteral("sync current preset")));
    EXPECT_TRUE(queue.seriesWithNameIsPendingOrRunning(QStringLiteral("sync current preset")));
    waitingOperation->cancel();
    EXPECT_FALSE(queue.seriesWithNameIsPending(QStringLiteral("sync current preset")));
    EXPECT_FALSE(queue.seriesWithNameIsPendingOrRunning(QStringLiteral("sync current preset")));
    release();
    ASSERT_TRUE(vktest::waitUntil([&] { return queue.operationCount() == 0; }, 5000));
    EXPECT_FALSE(queue.seriesWithNameIsPendingOrRunning(QStringLiteral("blocker")));
    vktest::spinEventLoop(50);
    EXPECT_TRUE(first.called);
    EXPECT_FALSE(second.called);
    EXPECT_EQ(trace.entries(), QStringList {"done"}) << "not even a non-cancellable task of it runs";
}

TEST(SuperQueue, SeriesRunOneAtATimeInStartOrder)
{
    SuperQueue queue;
    SeriesTrace trace;
    std::atomic<int> running {0};
    std::atomic<int> overlaps {0};
    std::atomic<int> finished {0};
    for (int i = 0; i < 6; ++i) {
        auto series = queue.createNewDependentSeriesOfTasks(QStringLiteral("s%1").arg(i));
        series->appendFencedTaskWithName(QStringLiteral("a"), [&, i](auto &, plat::ErrorPtr *, auto done) {
            if (running.fetch_add(1) != 0)
                ++overlaps;
            trace.add(QStringLiteral("s%1").arg(i));
            std::thread([done] {
                std::this_thread::sleep_for(20ms);
                done(true, nullptr);
            }).detach();
            return true;
        });
        series->appendTaskWithName(QStringLiteral("b"), [&](auto &, plat::ErrorPtr *) {
            running.fetch_sub(1);
            return true;
        });
        series->setCompletionHandler([&](bool, const plat::ErrorPtr &) { ++finished; });
        queue.startSeries(series);
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return finished.load() == 6; }, 10000));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(trace.entries(), (QStringList {"s0", "s1", "s2", "s3", "s4", "s5"}));
}

TEST(SuperQueue, SingleSubtasksAndNullSeries)
{
    SuperQueue queue;
    queue.runSingleSubtaskNamed(QStringLiteral("nothing"), nullptr);
    EXPECT_EQ(queue.operationCount(), 0u);

    auto nothing = queue.startSeries(nullptr);
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->series(), nullptr);

    std::atomic<bool> ran {false};
    bool onMain = false;
    queue.runSingleSubtaskNamed(QStringLiteral("refresh"), [&] {
        onMain = plat::DispatchQueue::isMainThread();
        ran = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return ran.load() && queue.operationCount() == 0; }, 5000));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(nothing->isFinished());
}

TEST(SuperQueue, AbortAllCancelsTheRunningAndEveryWaitingSeries)
{
    SuperQueue queue;
    SeriesTrace trace;
    SeriesOutcome running, waiting;
    std::atomic<bool> holding {false};
    auto first = queue.createNewDependentSeriesOfTasks(QStringLiteral("start"));
    first->appendFencedTaskWithName(QStringLiteral("schedule"), [&](auto &, plat::ErrorPtr *, auto) {
        holding = true;
        return true;
    });
    seriesRecordOutcome(first, trace, running);
    auto second = queue.createNewDependentSeriesOfTasks(QStringLiteral("stop"));
    second->appendTaskWithName(QStringLiteral("x"), [&](auto &, plat::ErrorPtr *) {
        trace.add(QStringLiteral("x"));
        return true;
    });
    seriesRecordOutcome(second, trace, waiting);
    queue.startSeries(first);
    queue.startSeries(second);
    ASSERT_TRUE(vktest::waitUntil([&] { return holding.load(); }, 5000));
    queue.abortAllCurrentSeries();
    ASSERT_TRUE(vktest::waitUntil([&] { return queue.operationCount() == 0; }, 5000));
    vktest::spinEventLoop(20);
    EXPECT_TRUE(running.called);
    EXPECT_TRUE(running.success);
    EXPECT_FALSE(waiting.called);
    EXPECT_EQ(trace.entries(), QStringList {"done"});
}

// The main thread never waits for the queue: asked to, it refuses at once
// instead of hanging, and so does a series run on it.
TEST(SuperQueueThreads, TheMainThreadNeverWaitsForASeries)
{
    SuperQueue queue;
    auto series = queue.createNewDependentSeriesOfTasks(QStringLiteral("held"));
    auto release = series->appendFenceNamed(QStringLiteral("hold"));
    queue.startSeries(series);
    EXPECT_THROW(queue.waitUntilAllSeriesAreFinished(5s), plat::DispatchQueue::UsageError);
    auto direct = SuperQueueSeries::seriesWithName(QStringLiteral("direct"));
    EXPECT_THROW(direct->startAndWaitForCompletion(), plat::DispatchQueue::UsageError);

    // Tear-down waits on a background queue while the main loop runs.
    std::promise<bool> drained;
    auto future = drained.get_future();
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background)->async([&] {
        drained.set_value(queue.waitUntilAllSeriesAreFinished(10s));
    });
    release();
    ASSERT_TRUE(vktest::waitUntil([&] { return future.wait_for(0s) == std::future_status::ready; }, 10000));
    EXPECT_TRUE(future.get());
}

// Series started from several threads at once, each with a fence completed
// from yet another thread, while other threads cancel and query: every
// started series ends (called or cancelled) within the time-out, and no two
// tasks ever overlap.
TEST(SuperQueueThreads, ManyThreadsStartCompleteAndCancelWithoutDeadlock)
{
    SuperQueue queue;
    constexpr int kThreads = 4;
    constexpr int kSeriesPerThread = 25;
    std::atomic<int> handlers {0};
    std::atomic<int> inTask {0};
    std::atomic<int> overlaps {0};
    std::atomic<bool> stop {false};
    std::vector<std::shared_ptr<SuperQueueSeriesOperation>> operations;
    std::mutex operationsMutex;

    auto body = [&](auto &, plat::ErrorPtr *) {
        if (inTask.fetch_add(1) != 0)
            ++overlaps;
        inTask.fetch_sub(1);
        return true;
    };
    std::vector<std::thread> starters;
    for (int t = 0; t < kThreads; ++t) {
        starters.emplace_back([&, t] {
            for (int i = 0; i < kSeriesPerThread; ++i) {
                auto series = queue.createNewDependentSeriesOfTasks(QStringLiteral("t%1-%2").arg(t).arg(i));
                series->appendTaskWithName(QStringLiteral("one"), body);
                series->appendFencedTaskWithName(QStringLiteral("fence"), [](auto &, plat::ErrorPtr *, auto done) {
                    plat::DispatchQueue::global()->after(std::chrono::milliseconds(1 + std::rand() % 3),
                                                         [done] { done(true, nullptr); });
                    return true;
                });
                series->appendNonCancellableTaskWithName(QStringLiteral("two"), body);
                series->setCompletionHandler([&](bool, const plat::ErrorPtr &) { ++handlers; });
                auto operation = queue.startSeries(series);
                std::lock_guard lock(operationsMutex);
                operations.push_back(operation);
            }
        });
    }
    std::thread canceller([&] {
        while (!stop.load()) {
            queue.abortCurrentSeries();
            (void)queue.seriesWithNameIsPending(QStringLiteral("t0-3"));
            std::this_thread::sleep_for(7ms);
        }
    });
    for (auto &thread : starters)
        thread.join();

    const bool allEnded = vktest::waitUntil(
        [&] {
            std::lock_guard lock(operationsMutex);
            for (const auto &operation : operations) {
                if (!operation->isFinished())
                    return false;
            }
            return true;
        },
        60000);
    stop = true;
    canceller.join();
    ASSERT_TRUE(allEnded) << "a series never ended: the queue dead-locked";
    EXPECT_EQ(queue.operationCount(), 0u);
    EXPECT_EQ(overlaps.load(), 0);
    int ran = 0;
    for (const auto &operation : operations)
        ran += operation->series()->isComplete() ? 1 : 0;
    EXPECT_EQ(handlers.load(), ran) << "every series that ran called its handler once";
}

// A queue freed while a series waits in a fence: the fence ends, and its
// completion called later from another thread touches nothing freed.
TEST(SuperQueueThreads, AFenceCompletedAfterTheQueueIsGoneIsHarmless)
{
    SuperQueueSeries::Completion keptDone;
    std::shared_ptr<SuperQueueSeriesOperation> operation;
    std::atomic<bool> waiting {false};
    {
        SuperQueue queue;
        auto series = queue.createNewDependentSeriesOfTasks(QStringLiteral("gone"));
        series->appendFencedTaskWithName(QStringLiteral("f"), [&](auto &, plat::ErrorPtr *, auto done) {
            keptDone = done;
            waiting = true;
            return true;
        });
        operation = queue.startSeries(series);
        ASSERT_TRUE(vktest::waitUntil([&] { return waiting.load(); }, 5000));
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return operation->isFinished(); }, 5000));
    std::weak_ptr<SuperQueueSeries> weakSeries = operation->series();
    operation.reset();
    std::thread([&] { keptDone(false, seriesError(QStringLiteral("late"))); }).join();
    EXPECT_TRUE(vktest::waitUntil([&] { return weakSeries.expired(); }, 5000)) << "the series is freed";
}

} // namespace
