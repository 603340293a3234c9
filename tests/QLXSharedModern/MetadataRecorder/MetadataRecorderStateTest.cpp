// The recorder's state without a display: pause accounting, screen records
// in force and the mapping of locations, the live recorder, copies, and
// stores and reads from several threads at once.
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"
#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "tests/support/FakeLoginManager.h"
#include "tests/support/VkTest.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using plat::InputEvent;
using plat::InputEventType;

namespace {

plat::ScreenPtr metadataStateScreen(QRectF frame, double backingScale)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = frame;
    screen->backingScaleFactor = backingScale;
    return screen;
}

plat::InputEventPtr metadataStateEvent(InputEventType type, double seconds)
{
    auto event = std::make_shared<InputEvent>();
    event->type = type;
    event->timestamp = plat::HostClock::fromSeconds(seconds);
    return event;
}

template <class R = MetadataRecorder> std::shared_ptr<R> metadataStateBegun(QRectF frame = QRectF(0, 0, 1000, 500))
{
    auto recorder = std::make_shared<R>();
    recorder->beginRecording(metadataStateScreen(frame, 1.0), 1.0, frame, false);
    return recorder;
}

} // namespace

TEST(MetadataRecorderPause, PausesShiftLaterInputRecords)
{
    auto recorder = metadataStateBegun();
    int handled = 0;
    recorder->setEventHandler([&handled](const plat::InputEventPtr &) { ++handled; });

    recorder->setPaused(false); // resuming without a pause changes nothing
    EXPECT_DOUBLE_EQ(recorder->accumulatedPauseTimeInSeconds(), 0.0);

    recorder->setPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    recorder->setPaused(true); // a second pause keeps the first start
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    recorder->recordEvent(metadataStateEvent(InputEventType::RightMouseDown, 100.0));
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 100.0));
    EXPECT_EQ(recorder->numberOfRecordedEvents(), 0u); // not stored while paused…
    EXPECT_EQ(handled, 1); // …the click still handed on, the key not even that
    recorder->setPaused(false);

    const double pause = recorder->accumulatedPauseTimeInSeconds();
    EXPECT_GE(pause, 0.29);
    EXPECT_LT(pause, 5.0);
    const double now = MetadataRecorder::hostSeconds();
    recorder->recordEvent(metadataStateEvent(InputEventType::LeftMouseDown, now));
    const auto events = recorder->copyOfEvents();
    ASSERT_EQ(events->size(), 1u);
    // The event carries its time as host clock ticks, whole nanoseconds.
    EXPECT_NEAR(events->at(0)->timestamp(), now - pause, 2e-9);
    EXPECT_EQ(handled, 2);

    // A screen change is timed from the start, without the pause.
    const double before = MetadataRecorder::hostSeconds() - recorder->startTimeOfRecording();
    recorder->selectedAreaChangedToPoints(QRectF(0, 0, 800, 400), 1.0, 1.0, QRectF(0, 0, 800, 400), false);
    const double after = MetadataRecorder::hostSeconds() - recorder->startTimeOfRecording();
    const double changedAt = recorder->latestScreenEvent()->timestamp();
    EXPECT_GE(changedAt, before);
    EXPECT_LE(changedAt, after);
    EXPECT_GE(changedAt, pause);

    // Beginning again starts over.
    recorder->beginRecording(metadataStateScreen(QRectF(0, 0, 10, 10), 1.0), 1.0, QRectF(), false);
    EXPECT_DOUBLE_EQ(recorder->accumulatedPauseTimeInSeconds(), 0.0);
    EXPECT_EQ(recorder->numberOfRecordedEvents(), 0u);
    EXPECT_EQ(recorder->copyOfScreenEvents()->size(), 1u);
}

TEST(MetadataRecorderScreens, RecordInForceAndLocationMapping)
{
    auto recorder = metadataStateBegun(QRectF(0, 0, 1000, 500));
    recorder->storeScreenEvent(2.0, QRectF(0, 0, 500, 250), 1.0, 1.0, QRectF(), false);
    recorder->storeScreenEvent(2.0, QRectF(100, 100, 2000, 1000), 1.0, 1.0, QRectF(), false);
    recorder->storeScreenEvent(5.0, QRectF(0, 0, 1000, 500), 1.0, 1.0, QRectF(), false);
    const auto screens = *recorder->copyOfScreenEvents();
    ASSERT_EQ(screens.size(), 4u);

    struct Case
    {
        double seconds;
        int expectedIndex; // -1: none
        QPointF mapped; // where (200, 100) lands
    };
    const Case cases[] = {
        {-0.5, -1, QPointF(200, 100)}, // before the first record: unchanged
        {0.0, 0, QPointF(200, 100)}, // the first record: unchanged
        {1.9, 0, QPointF(200, 100)},   {2.0, 2, QPointF(50, 0)}, // equal times: the later record wins
        {4.0, 2, QPointF(50, 0)},      {9.0, 3, QPointF(200, 100)}, // back to the first geometry
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto inForce = recorder->screenEventForTimestampInSeconds(c.seconds);
        if (c.expectedIndex < 0) {
            EXPECT_FALSE(inForce);
        } else {
            EXPECT_EQ(inForce, screens[std::size_t(c.expectedIndex)]);
        }
        EXPECT_EQ(recorder->scaleGlobalLocationToCurrentScreen(QPointF(200, 100), c.seconds), c.mapped);
    }
    // The latest record here is a different object of the first geometry.
    EXPECT_EQ(recorder->scaleGlobalLocationToCurrentScreen(QPointF(200, 100)), QPointF(200, 100));
    EXPECT_EQ(MetadataRecorder::scalePoint(QPointF(250, 125), screens[0], screens[1]), QPointF(500, 250));

    EXPECT_TRUE(recorder->isScreenFrameLargerThanFirstScreenEvent(QRectF(0, 0, 1001, 10)));
    EXPECT_TRUE(recorder->isScreenFrameLargerThanFirstScreenEvent(QRectF(0, 0, 10, 501)));
    EXPECT_FALSE(recorder->isScreenFrameLargerThanFirstScreenEvent(QRectF(0, 0, 1000, 500)));
    EXPECT_FALSE(std::make_shared<MetadataRecorder>()->isScreenFrameLargerThanFirstScreenEvent(QRectF(0, 0, 1e6, 1e6)));
    EXPECT_EQ(recorder->startingScreenRect()->rectInPoints(), QRectF(0, 0, 1000, 500));
}

TEST(MetadataRecorderScreens, InitialScreenRecordIsRewrittenInPlace)
{
    auto recorder = metadataStateBegun(QRectF(0, 0, 1000, 500));
    const auto first = recorder->firstScreenEvent();
    auto crop = ZephroRect::rectWithPoints(QRectF(1, 2, 3, 4), 2.0, 1.0);
    recorder->setInitialScreenEvent(metadataStateScreen(QRectF(0, 0, 1440, 900), 2.0), crop, true);
    EXPECT_EQ(recorder->firstScreenEvent(), first);
    EXPECT_EQ(first->screenFrame(), QRectF(0, 0, 1440, 900));
    EXPECT_DOUBLE_EQ(first->screenRect()->backingScale(), 2.0);
    EXPECT_DOUBLE_EQ(first->screenRect()->recordingScale(), 1.0);
    EXPECT_EQ(first->cropRect(), crop); // the object itself
    EXPECT_TRUE(first->useRetina());

    // Nothing to rewrite before recording.
    auto fresh = std::make_shared<MetadataRecorder>();
    fresh->setInitialScreenEvent(metadataStateScreen(QRectF(0, 0, 1, 1), 1.0), crop, true);
    EXPECT_FALSE(fresh->firstScreenEvent());
}

TEST(MetadataRecorderPause, KeysAreHeldBackWhileTheSessionIsLocked)
{
    VK_REQUIRE_SESSION_BUS();
    FakeLoginManager login(QStringLiteral("/org/freedesktop/login1/session/c9"));
    ASSERT_TRUE(login.isRegistered());

    auto recorder = metadataStateBegun();
    std::vector<std::uint32_t> handled;
    recorder->setEventHandler([&handled](const plat::InputEventPtr &e) { handled.push_back(std::uint32_t(e->type)); });
    recorder->watchLoginSession(plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                                    QStringLiteral("test"), 2000));
    EXPECT_FALSE(recorder->isSessionLocked());
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 1.0));

    ASSERT_TRUE(login.announceLocked(true));
    ASSERT_TRUE(vktest::waitUntil([&] { return recorder->isSessionLocked(); }));
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 2.0));
    recorder->recordEvent(metadataStateEvent(InputEventType::FlagsChanged, 2.0));
    recorder->recordEvent(metadataStateEvent(InputEventType::LeftMouseDown, 2.0));

    ASSERT_TRUE(login.announceLocked(false));
    ASSERT_TRUE(vktest::waitUntil([&] { return !recorder->isSessionLocked(); }));
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyUp, 3.0));
    EXPECT_EQ(handled, (std::vector<std::uint32_t> {10, 1, 11}));
    EXPECT_EQ(recorder->numberOfRecordedEvents(), 3u);
    recorder->removeMonitors();
}

TEST(MetadataRecorderScreens, BeginningWithoutAScreenThrowsBeforeChangingAnything)
{
    auto recorder = metadataStateBegun();
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 1.0));
    const double start = recorder->startTimeOfRecording();
    try {
        recorder->beginRecording(nullptr, 1.0, QRectF(), false);
        FAIL() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), ZephroGeometry::kBadBackingScaleException);
    }
    EXPECT_EQ(recorder->numberOfRecordedEvents(), 1u);
    EXPECT_DOUBLE_EQ(recorder->startTimeOfRecording(), start);
}

TEST(MetadataRecorderRealtime, HandsEventsOnWithoutStoringThem)
{
    auto recorder = metadataStateBegun<RealtimeMetadataRecorder>();
    std::vector<std::uint32_t> seen;
    recorder->setEventHandler([&seen](const plat::InputEventPtr &e) { seen.push_back(std::uint32_t(e->type)); });
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 1.0));
    recorder->recordEvent(metadataStateEvent(InputEventType::LeftMouseDown, 1.0));
    // Paused: clicks still reach the handler, keys and modifiers do not.
    recorder->setPaused(true);
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 2.0));
    recorder->recordEvent(metadataStateEvent(InputEventType::FlagsChanged, 2.0));
    recorder->recordEvent(metadataStateEvent(InputEventType::LeftMouseUp, 2.0));
    recorder->setPaused(false);
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyUp, 3.0));
    EXPECT_EQ(seen, (std::vector<std::uint32_t> {10, 1, 2, 11}));
    EXPECT_EQ(recorder->numberOfRecordedEvents(), 0u);
    EXPECT_TRUE(recorder->copyOfEvents()->empty());

    auto screen = recorder->firstScreenEvent();
    recorder->setMostRecentScreenEvent(screen);
    EXPECT_EQ(recorder->mostRecentScreenEvent(), screen);
}

TEST(MetadataRecorderRealtime, ScreenRecordsAreBoundedAndKeepTheFirst)
{
    auto recorder = metadataStateBegun<RealtimeMetadataRecorder>();
    const auto first = recorder->firstScreenEvent();
    const std::size_t changes = RealtimeMetadataRecorder::kMaxScreenEvents * 3;
    for (std::size_t i = 0; i < changes; ++i)
        recorder->storeScreenEvent(double(i + 1), QRectF(0, 0, 100 + double(i), 100), 1.0, 1.0, QRectF(), false);
    const auto screens = *recorder->copyOfScreenEvents();
    EXPECT_EQ(screens.size(), RealtimeMetadataRecorder::kMaxScreenEvents);
    EXPECT_EQ(screens.front(), first);
    EXPECT_DOUBLE_EQ(screens.back()->timestamp(), double(changes));
    // A recorder that is archived keeps every record.
    auto archived = metadataStateBegun();
    for (std::size_t i = 0; i < changes; ++i)
        archived->storeScreenEvent(double(i + 1), QRectF(0, 0, 100, 100), 1.0, 1.0, QRectF(), false);
    EXPECT_EQ(archived->copyOfScreenEvents()->size(), changes + 1);
}

TEST(MetadataRecorderCopy, CopiesAreIndependentAndKeepTheirClass)
{
    auto recorder = metadataStateBegun();
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, 3.0));
    recorder->setTimeOfFirstVideoFrame(plat::MediaTime::make(5, 10));
    const auto copy = recorder->copy();
    recorder->recordEvent(metadataStateEvent(InputEventType::KeyUp, 4.0));
    recorder->setInitialScreenEvent(metadataStateScreen(QRectF(0, 0, 1, 1), 1.0), nullptr, false);
    EXPECT_EQ(copy->numberOfRecordedEvents(), 1u);
    EXPECT_EQ(copy->firstScreenEvent()->screenFrame(), QRectF(0, 0, 1000, 500));
    EXPECT_EQ(copy->version(), recorder->version());
    EXPECT_DOUBLE_EQ(copy->startTimeOfRecording(), recorder->startTimeOfRecording());
    EXPECT_EQ(copy->timeOfFirstVideoFrame(), plat::MediaTime::make(5, 10));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<RealtimeMetadataRecorder>(metadataStateBegun<RealtimeMetadataRecorder>()->copy()));

    recorder->clearRecording();
    EXPECT_TRUE(recorder->copyOfEvents()->empty());
    EXPECT_TRUE(recorder->copyOfScreenEvents()->empty());
    EXPECT_TRUE(recorder->copyOfCursorEvents()->empty());
}

TEST(MetadataRecorderThreads, StoresAndReadsFromSeveralThreads)
{
    auto recorder = metadataStateBegun();
    constexpr int kThreads = 4;
    constexpr int kEventsPerThread = 500;
    std::atomic<bool> stop {false};
    auto work = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&recorder, t] {
                for (int i = 0; i < kEventsPerThread; ++i)
                    recorder->recordEvent(metadataStateEvent(InputEventType::KeyDown, t * 1000.0 + i));
            });
        }
        threads.emplace_back([&recorder] {
            for (int i = 0; i < 50; ++i) {
                recorder->setPaused(i % 2 == 0);
                recorder->setPaused(false);
            }
        });
        std::thread reader([&recorder, &stop] {
            while (!stop.load()) {
                const auto events = recorder->copyOfEvents();
                for (const auto &event : *events)
                    ASSERT_TRUE(event);
                recorder->scaleGlobalLocationToCurrentScreen(QPointF(1, 1), 1.0);
            }
        });
        for (auto &thread : threads)
            thread.join();
        stop = true;
        reader.join();
    });
    ASSERT_EQ(work.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "stores or reads hang";
    // Pauses were short toggles on other threads: every event not met by a
    // pause is stored once, in order per thread.
    const auto events = *recorder->copyOfEvents();
    EXPECT_LE(events.size(), std::size_t(kThreads * kEventsPerThread));
    EXPECT_GT(events.size(), 0u);
    std::vector<double> lastPerThread(kThreads, -1.0);
    for (const auto &event : events) {
        const int thread = int((event->timestamp() + 1.0) / 1000.0);
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        EXPECT_GT(event->timestamp(), lastPerThread[std::size_t(thread)]);
        lastPerThread[std::size_t(thread)] = event->timestamp();
    }
}
