// The project scene with real threads: segments removed from the project
// (and put back, round after round) while another thread synchronises the
// scene and the main thread encodes frames, each waited for with a time-out.
// Its sanitizer build (OSGSceneTsanTest) runs the same case.
#include "OSGSceneViewTestSupport.h"

#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#if defined(VK_THREAD_SANITIZER_BUILD)
// The dispatch runtime and Qt are not instrumented in the sanitizer build of
// this case, so the sanitizer misses some of their hand-overs: a serial
// queue's idle worker leaving its wait before the queue is freed, the main
// queue's receiver made on the first thread that dispatches to it, a timer's
// handler freed by the timer thread after the main thread cancelled it (all
// three covered by the runtime's own sanitizer build), the same for the
// platform player's observer timer (its handler holds the last weak
// reference to the observer record the scene let go), Qt's per-thread data
// of a finished queue thread freed by the main thread, a Qt string buffer
// handed from one queue thread to another, and an X event that the X
// library's reader thread made and Qt's main loop frees (handed over under
// that library's own lock; the report's frames in the X platform plugin
// often carry no function names, so it is named by library: a report shows
// that uninstrumented plugin only where the plugin itself calls the
// allocator or instrumented code, never for this program's own handlers,
// which Qt's core and GUI libraries call). Every other report stops the run.
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions()
{
    return "race:plat::DispatchQueue::~DispatchQueue\n"
           "race:plat::DispatchMainQueuePrivate::receiverFor\n"
           "race:plat::DispatchTimerSource::armLocked\n"
           "race:plat::Player::scheduleObserver\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:QArrayData::reallocateUnaligned\n"
           "race:QXcbConnection::processXcbEvents\n"
           "race:libQt6XcbQpa.so\n";
}
#endif

namespace {

std::string sceneThreadsText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("(no error)");
}

template <class Predicate> bool sceneThreadsSpinUntil(Predicate done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

plat::MediaTime sceneThreadsSeconds(double s) { return plat::MediaTime::makeWithSeconds(s, 600); }

class OSGSceneThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<QuadrantSceneFixture<OSGProjectScene>>(
            [](const std::shared_ptr<Project> &project, plat::ErrorPtr *error) {
                return OSGProjectScene::initWithProject(project, nullptr, error);
            });
        ASSERT_TRUE(fixture->controller) << sceneThreadsText(fixture->error);
        ASSERT_TRUE(fixture->host);
        // The first synchronisation is queued on the main thread.
        ASSERT_TRUE(sceneThreadsSpinUntil([&] { return fixture->scene->numberOfNodesInScene() == 4; }, 10000));
        ASSERT_TRUE(fixture->scene->setOffline(true, &error)) << sceneThreadsText(error);
        fixture->host->resize(QSizeF(64, 48));
        fixture->controller->resize(QSizeF(64, 48));
    }
    void TearDown() override { fixture.reset(); }

    std::unique_ptr<QuadrantSceneFixture<OSGProjectScene>> fixture;
    plat::ErrorPtr error;
};

} // namespace

TEST_F(OSGSceneThreadsTest, SegmentsRemovedWhileAnotherThreadSynchronisesAndFramesAreEncoded)
{
    OSGProjectScene &scene = *fixture->scene;
    scene.makeOSGViewVisibleInstantly();
    ASSERT_TRUE(scene.prepareForEncoding(sceneThreadsSeconds(1), QSizeF(64, 48), &error)) << sceneThreadsText(error);
    std::atomic<bool> running {true};
    std::atomic<int> syncs {0};
    auto syncer = std::async(std::launch::async, [&] {
        while (running) {
            scene.synchronizeWithOpenSceneGraphAtTime(sceneThreadsSeconds(1 + (syncs % 3)));
            ++syncs;
        }
    });
    // Rounds of removals: the four segments leave one at a time and, in all
    // but the last round, come back, so that the project's member list
    // changes many times while the other threads read it.
    constexpr int kRemovalRounds = 60;
    const auto segments = fixture->project->segments();
    auto remover = std::async(std::launch::async, [&] {
        for (int round = 1; round <= kRemovalRounds; ++round) {
            for (const auto &segment : segments) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                fixture->project->removeSegment(segment);
            }
            if (round == kRemovalRounds)
                break;
            for (const auto &segment : segments)
                fixture->project->addSegment(segment);
        }
    });
    for (int frame = 1; frame <= 30; ++frame) {
        fixture->paintFrame(frame);
        plat::ErrorPtr renderError;
        ASSERT_TRUE(scene.renderRightNowAtTime(frame, &renderError)) << sceneThreadsText(renderError);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(remover.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "removal deadlocked";
    running = false;
    ASSERT_EQ(syncer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "synchronisation deadlocked";
    EXPECT_GT(syncs.load(), 0);
    // Queued removals have run once the map's queue is idle.
    EXPECT_TRUE(sceneThreadsSpinUntil([&] { return scene.numberOfNodesInScene() == 0; }, 5000));
    EXPECT_EQ(fixture->scene->getMediaItemsRoot()->getNumChildren(), 0u) << "the graph follows the map";
    plat::ErrorPtr renderError;
    EXPECT_TRUE(scene.renderRightNowAtTime(31, &renderError)) << sceneThreadsText(renderError);
    const plat::PixelBufferPtr last = scene.createPixelBufferFromLatestFrame(false, &error);
    ASSERT_TRUE(last) << sceneThreadsText(error);
    scene.encodingCompleted();
}
