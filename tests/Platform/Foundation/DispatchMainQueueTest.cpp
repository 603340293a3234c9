// The main queue on the Qt main event loop of the test program.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSemaphore.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using plat::DispatchQueue;

namespace {

struct Delivery
{
    int value;
    bool onMainThread;
    QString label;
};

class DeliveryLog
{
public:
    void add(int value)
    {
        Delivery delivery {value, QThread::currentThread() == QCoreApplication::instance()->thread(),
                           DispatchQueue::currentQueueLabel()};
        std::lock_guard lock(m_mutex);
        m_deliveries.push_back(delivery);
    }
    std::vector<Delivery> deliveries() const
    {
        std::lock_guard lock(m_mutex);
        return m_deliveries;
    }
    std::size_t size() const { return deliveries().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<Delivery> m_deliveries;
};

} // namespace

TEST(DispatchMainQueueTest, MainQueueIsTheMainThread)
{
    auto main = DispatchQueue::main();
    EXPECT_EQ(main->kind(), DispatchQueue::Kind::Main);
    EXPECT_EQ(main->label(), QStringLiteral("main"));
    EXPECT_TRUE(DispatchQueue::isMainThread());
    EXPECT_TRUE(main->isCurrent());
    bool onWorker = true;
    std::thread([&] { onWorker = DispatchQueue::isMainThread() || DispatchQueue::main()->isCurrent(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(DispatchMainQueueTest, AsyncFromWorkerRunsOnMainThreadInOrder)
{
    DeliveryLog log;
    constexpr int kBlocks = 200;
    std::thread worker([&log] {
        for (int i = 0; i < kBlocks; ++i)
            DispatchQueue::main()->async([&log, i] { log.add(i); });
    });
    worker.join();
    ASSERT_TRUE(vktest::waitUntil([&] { return log.size() == kBlocks; }, 10000));
    const auto deliveries = log.deliveries();
    for (int i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(deliveries[i].value, i);
        EXPECT_TRUE(deliveries[i].onMainThread);
        EXPECT_EQ(deliveries[i].label, QStringLiteral("main"));
    }
}

TEST(DispatchMainQueueTest, AsyncOnMainThreadReturnsBeforeTheBlockRuns)
{
    std::atomic<bool> ran {false};
    DispatchQueue::main()->async([&ran] { ran = true; });
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(vktest::waitUntil([&] { return ran.load(); }));
}

TEST(DispatchMainQueueTest, SyncFromWorkerWaitsForTheMainLoop)
{
    std::atomic<bool> workerDone {false};
    bool ranOnMain = false;
    bool mainWasCurrent = false;
    std::thread worker([&] {
        DispatchQueue::main()->sync([&] {
            ranOnMain = DispatchQueue::isMainThread();
            mainWasCurrent = DispatchQueue::main()->isCurrent();
        });
        workerDone = true;
    });
    // Nothing can have run yet: the main loop has not turned.
    EXPECT_FALSE(workerDone.load());
    EXPECT_TRUE(vktest::waitUntil([&] { return workerDone.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(mainWasCurrent);
}

TEST(DispatchMainQueueTest, SyncOnMainQueueFromMainThreadThrowsDeadlock)
{
    try {
        DispatchQueue::main()->sync([] {});
        FAIL() << "sync on the main queue from the main thread was accepted";
    } catch (const DispatchQueue::UsageError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("DispatchDeadlock"));
    }
}

TEST(DispatchMainQueueTest, ExceptionFromMainSyncBlockReachesTheWorker)
{
    std::atomic<bool> caught {false};
    std::thread worker([&caught] {
        try {
            DispatchQueue::main()->sync([] { throw std::runtime_error("main failure"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
    });
    EXPECT_TRUE(vktest::waitUntil([&] { return caught.load(); }, 10000));
    worker.join();
}

TEST(DispatchMainQueueTest, MainSyncBlockSyncingBackToTheWaitingQueueThrowsDeadlock)
{
    // A worker running a block of `model` waits for the main thread, whose
    // block then syncs onto `model`: that would never return.
    auto model = DispatchQueue::createSerial(QStringLiteral("test.model"));
    std::atomic<bool> done {false};
    QString errorName;
    model->async([&] {
        DispatchQueue::main()->sync([&] {
            try {
                model->sync([] {});
            } catch (const DispatchQueue::UsageError &e) {
                errorName = e.name();
            }
        });
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return done.load(); }, 10000));
    EXPECT_EQ(errorName, QStringLiteral("DispatchDeadlock"));
}

TEST(DispatchMainQueueTest, DelayedBlocksReachTheMainQueueInDeadlineOrder)
{
    // The deadline order holds when the calls finish inside the margin; on
    // a loaded machine the check is repeated with a larger one.
    for (std::chrono::milliseconds margin : {20ms, 200ms, 2000ms}) {
        auto log = std::make_shared<DeliveryLog>();
        const plat::HostClock::Ticks start = plat::HostClock::now();
        DispatchQueue::main()->async([log] { log->add(0); });
        DispatchQueue::main()->after(3 * margin, [log] { log->add(2); });
        DispatchQueue::main()->after(margin, [log] { log->add(1); });
        const bool callsInTime = plat::HostClock::now() - start
                                 < static_cast<plat::HostClock::Ticks>(std::chrono::nanoseconds(margin).count());
        ASSERT_TRUE(vktest::waitUntil([&] { return log->size() == 3; }, 60000));
        if (!callsInTime)
            continue;
        const auto deliveries = log->deliveries();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(deliveries[i].value, i);
            EXPECT_TRUE(deliveries[i].onMainThread);
        }
        return;
    }
    GTEST_SKIP() << "the machine is too busy to check the order of deadlines";
}

TEST(DispatchMainQueueTest, ExceptionFromMainAsyncBlockIsReportedAndLoopGoesOn)
{
    std::atomic<bool> ranAfter {false};
    testing::internal::CaptureStderr();
    DispatchQueue::main()->async([] { throw std::runtime_error("main async failure"); });
    DispatchQueue::main()->async([&ranAfter] { ranAfter = true; });
    const bool ran = vktest::waitUntil([&] { return ranAfter.load(); });
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_NE(output.find("\"main\""), std::string::npos) << output;
    EXPECT_NE(output.find("main async failure"), std::string::npos) << output;
}

// A block still queued on the main queue when the program ends cleanly has
// nobody left to run for: no message about it reaches standard error.
TEST(DispatchMainQueue, ABlockLeftAtACleanExitSaysNothingOnStandardError)
{
    if (qEnvironmentVariableIsSet("VK_MAIN_QUEUE_EXIT_CHILD")) {
        DispatchQueue::main()->async([] {});
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VK_MAIN_QUEUE_EXIT_CHILD"), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DispatchMainQueue.ABlockLeftAtACleanExitSaysNothingOnStandardError")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(QString::fromUtf8(child.readAllStandardOutput()).contains(QStringLiteral("[  PASSED  ] 1 test")));
    EXPECT_FALSE(errors.contains(QStringLiteral("a block was dropped"))) << errors.toStdString();
}

namespace {

// Posts to the main queue from its destructor, as owners of main-thread
// objects do when their last reference goes on another thread.
struct PostsFromItsDestructor
{
    std::atomic<bool> *ran;
    ~PostsFromItsDestructor()
    {
        std::atomic<bool> *flag = ran;
        DispatchQueue::main()->async([flag] { *flag = true; });
    }
};

} // namespace

// Work still going on other threads when the application object goes: a
// destructor posting to the main queue, a plain async block and a sync call.
// Nothing is run any more, the async submitters get no exception (a
// destructor's would end the process) and the block is kept, so what it
// holds for the main thread is not destroyed on the worker; the sync caller
// learns the loop is gone. In a child process whose application
// object the case ends in place: it never returns to the test main.
TEST(DispatchMainQueue, WorkSubmittedAfterTheApplicationWentIsDroppedWithoutAnException)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> applicationGone {false};
            std::atomic<bool> ran {false};
            std::atomic<bool> asyncThrew {false};
            std::atomic<bool> kept {false};
            std::atomic<bool> finished {false};
            QString syncError;
            std::thread worker([&] {
                auto owner = std::make_unique<PostsFromItsDestructor>(PostsFromItsDestructor {&ran});
                while (!applicationGone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                owner.reset();
                const auto token = std::make_shared<int>(0);
                std::weak_ptr<int> weakToken = token;
                try {
                    DispatchQueue::main()->async([token, &ran] { ran = true; });
                } catch (...) {
                    asyncThrew = true;
                }
                kept = weakToken.use_count() == 2;
                try {
                    DispatchQueue::main()->sync([&ran] { ran = true; });
                } catch (const DispatchQueue::UsageError &error) {
                    syncError = error.name();
                }
                finished = true;
            });
            QCoreApplication::instance()->~QCoreApplication();
            applicationGone = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!finished && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!finished) {
                std::fprintf(stderr, "the worker never finished\n");
                std::_Exit(2);
            }
            worker.join();
            const bool ok = !ran && !asyncThrew && kept && syncError == QStringLiteral("DispatchMainLoopGone");
            std::fprintf(stderr, "ran %d, async threw %d, block kept %d, sync error \"%s\"\n", int(ran.load()),
                         int(asyncThrew.load()), int(kept.load()), qPrintable(syncError));
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
