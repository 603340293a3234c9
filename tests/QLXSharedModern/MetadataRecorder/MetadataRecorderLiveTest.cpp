// The recorder against the test X server: clicks and keys injected through
// the test extension reach it through its event tap with the system's type
// numbers, positions, characters and host-clock times; cursor samples follow
// the picture the server shows (read through its fixes extension).
#include "tests/Platform/Input/XTestInjector.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/CursorImage.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include "tests/support/VkTest.h"

#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kMetadataLiveWaitMs = 8000;

class MetadataRecorderLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(m_injector.isValid()) << "the test X server has no test extension";
        m_screen = plat::ScreenList::shared().refresh()->screens().empty()
                       ? nullptr
                       : plat::ScreenList::shared().current()->screens().front();
        ASSERT_TRUE(m_screen);
    }

    // A top-level window at root pixels (x, y) showing `shape` as its cursor.
    std::unique_ptr<QWidget> windowWithCursor(int x, int y, Qt::CursorShape shape)
    {
        auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window->setGeometry(x, y, 150, 150);
        window->setCursor(QCursor(shape));
        window->show();
        EXPECT_TRUE(vktest::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                                      kMetadataLiveWaitMs));
        return window;
    }

    // Moves the pointer and waits until the server shows the picture wanted
    // (any when `hidden` is false, none when true).
    void movePointerAndSettle(int x, int y, bool hidden)
    {
        m_injector.moveTo(x, y);
        EXPECT_TRUE(
            vktest::waitUntil([&] { return (plat::CursorImage::current() == nullptr) == hidden; }, kMetadataLiveWaitMs))
            << "the cursor did not " << (hidden ? "hide" : "show") << " at " << x << "," << y;
    }

    vktest::XTestInjector m_injector;
    plat::ScreenPtr m_screen;
};

std::uint8_t metadataLiveXKey(plat::VirtualKey::Code code)
{
    const auto keycode = plat::KeyCodeTable::evdevXKeycodeForCode(code);
    EXPECT_TRUE(keycode.has_value());
    return keycode ? std::uint8_t(*keycode) : 0;
}

} // namespace

TEST_F(MetadataRecorderLiveTest, InjectedClicksAndKeysAreRecordedInOrder)
{
    auto recorder = std::make_shared<MetadataRecorder>();
    std::vector<std::uint32_t> handled;
    bool handlerOnMainThread = true;
    recorder->setEventHandler([&](const plat::InputEventPtr &event) {
        handled.push_back(std::uint32_t(event->type));
        handlerOnMainThread = handlerOnMainThread && QThread::currentThread() == qApp->thread();
    });
    recorder->setEventMask(MetadataRecorder::kTappedEventMask);
    recorder->beginRecording(m_screen, 1.0, m_screen->frame, false);

    // The tap starts some 2 s after the recording: wait for pointer moves to arrive.
    int step = 0;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            m_injector.moveTo(50 + (step++ % 20), 60);
            return recorder->numberOfRecordedEvents() > 0;
        },
        kMetadataLiveWaitMs))
        << "no event reached the recorder";
    recorder->clearRecording();
    handled.clear();

    // The X server stamps input in whole milliseconds of the host clock
    // (truncated), so an event's time is only known to its millisecond: the
    // window opens at the start of the millisecond it was taken in.
    const plat::HostClock::Ticks beforeTicks = plat::HostClock::now();
    const double before = plat::HostClock::toSeconds(beforeTicks - beforeTicks % plat::HostClock::kTicksPerMillisecond);
    m_injector.moveTo(200, 150);
    m_injector.click(1);
    m_injector.tap(metadataLiveXKey(plat::VirtualKey::kA));
    // Only the click and the key: moves (and anything else the server sends
    // meanwhile) are left out.
    const auto isClickOrKey = [](std::uint64_t type) { return type == 1 || type == 2 || type == 10 || type == 11; };
    auto interesting = [&recorder, &isClickOrKey] {
        std::vector<MetadataRecorderEventPtr> result;
        const auto copied = recorder->copyOfEvents();
        for (const auto &event : *copied) {
            if (isClickOrKey(event->type()))
                result.push_back(event);
        }
        return result;
    };
    ASSERT_TRUE(vktest::waitUntil([&] { return interesting().size() >= 4; }, kMetadataLiveWaitMs));
    const double after = MetadataRecorder::hostSeconds();

    const auto events = interesting();
    ASSERT_EQ(events.size(), 4u);
    const std::uint64_t expectedTypes[] = {1, 2, 10, 11};
    const QPointF clickPoint = plat::ScreenList::shared().current()->desktopPointFromRootPixel(QPointF(200, 150));
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i]->type(), expectedTypes[i]);
        EXPECT_GE(events[i]->timestamp(), before);
        EXPECT_LE(events[i]->timestamp(), after);
        if (i > 0) {
            EXPECT_GE(events[i]->timestamp(), events[i - 1]->timestamp());
        }
    }
    EXPECT_EQ(events[0]->locationOnScreen(), clickPoint);
    EXPECT_EQ(events[0]->clickCount(), 1);
    EXPECT_EQ(events[0]->buttonNumber(), 1); // the left button's bit
    EXPECT_EQ(events[2]->charactersIgnoringModifiers(), QStringLiteral("a"));
    EXPECT_EQ(events[2]->cgEventKeyCode(), plat::VirtualKey::kA);
    EXPECT_EQ(events[2]->locationOnScreen(), QPointF());
    EXPECT_FALSE(events[2]->isARepeat());

    // The handler saw the same events, on the main thread.
    std::vector<std::uint32_t> handledInput;
    for (std::uint32_t type : handled) {
        if (isClickOrKey(type))
            handledInput.push_back(type);
    }
    EXPECT_EQ(handledInput, (std::vector<std::uint32_t> {1, 2, 10, 11}));
    EXPECT_TRUE(handlerOnMainThread);

    // After the end nothing more arrives.
    recorder->endRecording();
    vktest::spinEventLoop(100);
    const std::size_t count = recorder->numberOfRecordedEvents();
    m_injector.click(1);
    vktest::spinEventLoop(300);
    EXPECT_EQ(recorder->numberOfRecordedEvents(), count);
}

TEST_F(MetadataRecorderLiveTest, KeysAreHeardOnlyWhileTheOwnerAsksForThem)
{
    auto recorder = std::make_shared<MetadataRecorder>();
    EXPECT_EQ(recorder->eventMask(), MetadataRecorder::kPointerEventMask);
    std::vector<std::uint32_t> handled;
    recorder->setEventHandler([&](const plat::InputEventPtr &event) { handled.push_back(std::uint32_t(event->type)); });
    recorder->beginRecording(m_screen, 1.0, m_screen->frame, false);
    const auto isKey = [](std::uint32_t type) { return type == 10 || type == 11 || type == 12; };
    const auto recordedKeys = [&] {
        std::size_t keys = 0;
        const auto events = recorder->copyOfEvents();
        for (const auto &event : *events)
            keys += isKey(std::uint32_t(event->type())) ? 1 : 0;
        return keys;
    };
    const auto handledKeys = [&] { return std::size_t(std::count_if(handled.begin(), handled.end(), isKey)); };
    // Types a key and a shifted click in turn until a click arrives: the
    // tap runs, and any key it passed on would be there by then.
    const auto typeUntilClicked = [&](plat::VirtualKey::Code key) {
        handled.clear();
        recorder->clearRecording();
        return vktest::waitUntil(
            [&] {
                m_injector.tap(metadataLiveXKey(key));
                m_injector.keyDown(metadataLiveXKey(plat::VirtualKey::kShift));
                m_injector.click(1);
                m_injector.keyUp(metadataLiveXKey(plat::VirtualKey::kShift));
                vktest::spinEventLoop(50);
                return std::count(handled.begin(), handled.end(), 2u) > 0;
            },
            kMetadataLiveWaitMs);
    };

    // Unasked: clicks come, keys and modifiers never do.
    ASSERT_TRUE(typeUntilClicked(plat::VirtualKey::kU));
    m_injector.tap(metadataLiveXKey(plat::VirtualKey::kU));
    m_injector.click(1);
    ASSERT_TRUE(
        vktest::waitUntil([&] { return std::count(handled.begin(), handled.end(), 2u) > 1; }, kMetadataLiveWaitMs));
    EXPECT_EQ(handledKeys(), 0u);
    EXPECT_EQ(recordedKeys(), 0u);

    // Asked while recording: keys arrive (with a new tap).
    recorder->setEventMask(MetadataRecorder::kTappedEventMask);
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            m_injector.tap(metadataLiveXKey(plat::VirtualKey::kI));
            vktest::spinEventLoop(50);
            return handledKeys() > 0 && recordedKeys() > 0;
        },
        kMetadataLiveWaitMs));

    // Paused: the handler hears the click, not the key.
    recorder->setPaused(true);
    ASSERT_TRUE(typeUntilClicked(plat::VirtualKey::kJ));
    EXPECT_EQ(handledKeys(), 0u);
    EXPECT_EQ(recordedKeys(), 0u);
    recorder->setPaused(false);

    // No longer asked: keys stop at once.
    recorder->setEventMask(MetadataRecorder::kPointerEventMask);
    ASSERT_TRUE(typeUntilClicked(plat::VirtualKey::kK));
    EXPECT_EQ(handledKeys(), 0u);
    EXPECT_EQ(recordedKeys(), 0u);
    recorder->endRecording();
}

// A recording that starts showing keys takes a new tap, which begins
// listening only after its start-up steps (two seconds); the running tap
// hears the clicks until then, each once.
TEST_F(MetadataRecorderLiveTest, ClicksWhileANewTapStartsAreHeardOnceEach)
{
    auto recorder = std::make_shared<MetadataRecorder>();
    std::vector<std::uint32_t> handled;
    recorder->setEventHandler([&](const plat::InputEventPtr &event) { handled.push_back(std::uint32_t(event->type)); });
    recorder->beginRecording(m_screen, 1.0, m_screen->frame, false);
    const auto downs = [&] { return std::count(handled.begin(), handled.end(), 1u); };
    const auto keys = [&] { return std::count(handled.begin(), handled.end(), 10u); };
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            m_injector.click(1);
            vktest::spinEventLoop(50);
            return downs() > 0;
        },
        kMetadataLiveWaitMs))
        << "the pointer tap never ran";
    vktest::spinEventLoop(200);
    handled.clear();

    recorder->setEventMask(MetadataRecorder::kTappedEventMask);
    int clicks = 0;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            m_injector.click(1);
            ++clicks;
            vktest::spinEventLoop(50);
            m_injector.tap(metadataLiveXKey(plat::VirtualKey::kK));
            vktest::spinEventLoop(50);
            return keys() > 0;
        },
        kMetadataLiveWaitMs))
        << "the new tap never ran";
    ASSERT_TRUE(vktest::waitUntil([&] { return downs() >= clicks; }, 2000)) << downs() << " of " << clicks << " clicks";
    vktest::spinEventLoop(200);
    EXPECT_EQ(downs(), clicks) << "each click once";
    EXPECT_GE(clicks, 10) << "the new tap started at once: nothing was tried in between";
    recorder->endRecording();
}

TEST_F(MetadataRecorderLiveTest, TheLocalMonitorRecordsInputToOurOwnWindows)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window->setGeometry(400, 300, 200, 200);
    window->setMouseTracking(true);
    window->show();
    ASSERT_TRUE(vktest::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                                  kMetadataLiveWaitMs));

    // No tap: whatever arrives comes through the monitor.
    auto recorder = std::make_shared<MetadataRecorder>();
    std::vector<plat::InputEventPtr> handled;
    recorder->setEventHandler([&](const plat::InputEventPtr &event) { handled.push_back(event); });
    recorder->clearRecording();
    recorder->installLocalMonitor();
    ASSERT_TRUE(recorder->hasLocalMonitor());
    recorder->installLocalMonitor(); // a second one is not installed
    const auto ofType = [&](plat::InputEventType type) {
        std::vector<plat::InputEventPtr> found;
        for (const auto &event : handled) {
            if (event->type == type)
                found.push_back(event);
        }
        return found;
    };

    m_injector.moveTo(450, 350);
    m_injector.click(1);
    m_injector.tap(metadataLiveXKey(plat::VirtualKey::kA));
    ASSERT_TRUE(
        vktest::waitUntil([&] { return !ofType(plat::InputEventType::LeftMouseUp).empty(); }, kMetadataLiveWaitMs));
    vktest::spinEventLoop(200);
    ASSERT_EQ(ofType(plat::InputEventType::LeftMouseDown).size(), 1u) << "each click once";
    const auto down = ofType(plat::InputEventType::LeftMouseDown).front();
    EXPECT_EQ(down->rootPixel, QPoint(450, 350));
    EXPECT_EQ(down->location, plat::ScreenList::shared().current()->desktopPointFromRootPixel(QPointF(450, 350)));
    EXPECT_EQ(down->clickCount, 1);
    EXPECT_TRUE(ofType(plat::InputEventType::KeyDown).empty()) << "keys were not asked for";

    // Keys once asked for, with their code and text.
    recorder->setEventMask(MetadataRecorder::kTappedEventMask);
    m_injector.tap(metadataLiveXKey(plat::VirtualKey::kB));
    ASSERT_TRUE(vktest::waitUntil([&] { return !ofType(plat::InputEventType::KeyUp).empty(); }, kMetadataLiveWaitMs));
    const auto key = ofType(plat::InputEventType::KeyDown).at(0);
    EXPECT_EQ(key->keyCode, plat::VirtualKey::kB);
    EXPECT_EQ(key->characters, QStringLiteral("b"));
    std::size_t keysRecorded = 0;
    const auto events = recorder->copyOfEvents();
    for (const auto &event : *events)
        keysRecorded += event->type() == 10 ? 1 : 0;
    EXPECT_EQ(keysRecorded, 1u);

    // Removed: nothing more.
    recorder->removeMonitors();
    EXPECT_FALSE(recorder->hasLocalMonitor());
    const std::size_t count = handled.size();
    m_injector.click(1);
    vktest::spinEventLoop(300);
    EXPECT_EQ(handled.size(), count);
}

TEST_F(MetadataRecorderLiveTest, LiveRecorderHandsTappedEventsOnWithoutKeepingThem)
{
    auto recorder = std::make_shared<RealtimeMetadataRecorder>();
    std::vector<std::uint32_t> handled;
    recorder->setEventHandler([&](const plat::InputEventPtr &event) { handled.push_back(std::uint32_t(event->type)); });
    recorder->beginRecording(m_screen, 1.0, m_screen->frame, false);
    int step = 0;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            m_injector.moveTo(80 + (step++ % 20), 90);
            return !handled.empty();
        },
        kMetadataLiveWaitMs));
    m_injector.click(3);
    ASSERT_TRUE(
        vktest::waitUntil([&] { return std::count(handled.begin(), handled.end(), 4u) == 1; }, kMetadataLiveWaitMs));
    EXPECT_EQ(std::count(handled.begin(), handled.end(), 3u), 1);
    EXPECT_EQ(recorder->numberOfRecordedEvents(), 0u);
    recorder->endRecording();
}

TEST_F(MetadataRecorderLiveTest, CursorSamplesFollowThePictureAndThePointer)
{
    const auto cross = windowWithCursor(0, 0, Qt::CrossCursor);
    const auto blank = windowWithCursor(300, 0, Qt::BlankCursor);
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->beginRecording(m_screen, 1.0, m_screen->frame, false);
    auto count = [&recorder] { return recorder->copyOfCursorEvents()->size(); };

    // Begun while the cursor is hidden: nothing until it shows.
    movePointerAndSettle(350, 50, true);
    recorder->captureNewCursorData();
    recorder->captureNewCursorData();
    EXPECT_EQ(count(), 0u);

    movePointerAndSettle(40, 40, false);
    recorder->captureNewCursorData();
    ASSERT_EQ(count(), 1u);
    const auto first = recorder->copyOfCursorEvents()->back();
    ASSERT_TRUE(first->cursor());
    EXPECT_EQ(first->cursorIdentity().size(), 16);
    EXPECT_EQ(first->locationOnScreen(),
              plat::ScreenList::shared().current()->desktopPointFromRootPixel(QPointF(40, 40)));
    EXPECT_GE(first->timestamp(), recorder->startTimeOfRecording());

    // Unchanged picture and position: nothing new, however many frames.
    for (int i = 0; i < 5; ++i)
        recorder->captureNewCursorData();
    EXPECT_EQ(count(), 1u);

    // Moved: a new record sharing the same picture object.
    movePointerAndSettle(45, 40, false);
    recorder->captureNewCursorData();
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(recorder->copyOfCursorEvents()->back()->cursor(), first->cursor());

    // Hidden: exactly one record without a cursor.
    movePointerAndSettle(350, 50, true);
    recorder->captureNewCursorData();
    recorder->captureNewCursorData();
    ASSERT_EQ(count(), 3u);
    EXPECT_FALSE(recorder->copyOfCursorEvents()->back()->cursor());

    // Paused: samples are not stored but the last one is followed, so an
    // unchanged cursor after resuming is not recorded again.
    recorder->setPaused(true);
    movePointerAndSettle(60, 60, false);
    recorder->captureNewCursorData();
    EXPECT_EQ(count(), 3u);
    ASSERT_TRUE(recorder->lastSeenCursorEvent());
    EXPECT_TRUE(recorder->lastSeenCursorEvent()->cursor());
    recorder->setPaused(false);
    recorder->captureNewCursorData();
    EXPECT_EQ(count(), 3u);
    recorder->endRecording();
}
