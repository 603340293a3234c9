// The project scene with real threads: segments removed from the project
// while another thread synchronises the scene and the main thread encodes
// frames. Built twice: in the scene's own suite and in a ThreadSanitizer
// program that instruments the scene, its view controller and the
// read-back camera (tsan.OSGSceneThreadsTest).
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

// g++ says a thread-sanitizer build by __SANITIZE_THREAD__, clang by
// __has_feature(thread_sanitizer).
#if defined(__SANITIZE_THREAD__)
#define VK_SCENE_THREADS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VK_SCENE_THREADS_TSAN 1
#endif
#endif

#if defined(VK_SCENE_THREADS_TSAN)
// Libraries not instrumented in this program hand memory over through
// atomics the sanitizer cannot see:
//  * the dispatch runtime (its own sanitizer build covers it): a serial
//    queue's idle worker leaving its wait before the queue is freed, and the
//    main queue's receiver made on the first thread that dispatches to it;
//  * Mesa's software renderer (its own threads and fences) and the LLVM
//    compiler it runs, whose mutexes the sanitizer meets again at reused
//    addresses;
//  * Qt's implicitly shared containers and wait conditions, whose reference
//    counts are changed in the uninstrumented libraries;
//  * the player's periodic observer, handed between its timer thread and
//    the thread that removes it inside the uninstrumented playback library;
//  * objects the rest of the editing library (the redraw queue, the model)
//    frees after their last shared owner lets go, its counts uninstrumented.
// Every other report stops the run.
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions()
{
    return "race:plat::DispatchQueue::~DispatchQueue\n"
           "race:plat::DispatchMainQueuePrivate::instance\n"
           "race:swrast_dri.so\n"
           "called_from_lib:swrast_dri.so\n"
           "deadlock:llvm::MCJIT\n"
           "called_from_lib:libQLXSharedEditing.so\n"
           "race:QArrayData::reallocateUnaligned\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:plat::Player::scheduleObserver\n";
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
    auto remover = std::async(std::launch::async, [&] {
        for (const auto &segment : fixture->project->segments()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fixture->project->removeSegment(segment);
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
