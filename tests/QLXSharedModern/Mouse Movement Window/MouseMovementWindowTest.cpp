// The mouse-movement window with real events on its platform window: which
// handler calls a press-drag-release makes for each set of capabilities, a
// second handler refused, the initial event, consumed and passed-on drags,
// right-mouse observers before and after clean-up, Escape to the controller.
#include "QLXSharedModern/Mouse Movement Window/MouseMovementWindow.h"

#include "QLXSharedModern/Subject Observer/SubjectObserver.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <gtest/gtest.h>

namespace {

class RecordingMouseHandler : public MouseMovementEventHandler
{
public:
    RecordingMouseHandler(Capabilities capabilities, bool consumesDrags = false)
        : m_capabilities(capabilities)
        , m_consumesDrags(consumesDrags)
    {}
    Capabilities capabilities() const override { return m_capabilities; }
    void mmMouseDown(QMouseEvent *) override { calls << "down"; }
    void mmMouseUp(QMouseEvent *) override { calls << "up"; }
    void mmMouseMoved(QMouseEvent *) override { calls << "moved"; }
    bool mmMouseDragged(QMouseEvent *) override
    {
        calls << "dragged";
        return m_consumesDrags;
    }
    void mmMouseTrackingEvent(QMouseEvent *event) override
    {
        calls << (event->type() == QEvent::MouseButtonRelease ? "tracking-release" : "tracking");
    }
    void mmMouseTrackingEventFinished(QMouseEvent *) override { calls << "finished"; }

    QStringList calls;

private:
    Capabilities m_capabilities;
    bool m_consumesDrags;
};

class RightMouseRecorder : public MouseMovementRightMouse
{
public:
    void rightMouseDown(QMouseEvent *) override { calls << "rightDown"; }
    void rightMouseUp(QMouseEvent *) override { calls << "rightUp"; }
    QStringList calls;
};

struct NotRightMouse
{
    virtual ~NotRightMouse() = default;
    int touched = 0;
};

// A view that records the drags it receives.
class DragRecordingView : public QWidget
{
public:
    using QWidget::QWidget;
    int drags = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        ++drags;
        event->accept();
    }
};

void dragIn(QWindow *window, QPoint point)
{
    blackwindowtest::windowMouse(window, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
}

void moveIn(QWindow *window, QPoint point)
{
    blackwindowtest::windowMouse(window, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
}

void clickIn(QWindow *window, QPoint point, Qt::MouseButton button)
{
    blackwindowtest::windowMouse(window, QEvent::MouseButtonPress, point, button, button);
    blackwindowtest::windowMouse(window, QEvent::MouseButtonRelease, point, button, Qt::NoButton);
}

struct ShownWindow
{
    ShownWindow()
    {
        window.resize(300, 200);
        view = new DragRecordingView(&window);
        view->setGeometry(0, 0, 300, 200);
        window.show();
        EXPECT_TRUE(blackwindowtest::waitForExposed(&window));
    }
    QWindow *platformWindow() const { return window.windowHandle(); }
    void drag()
    {
        blackwindowtest::windowMouse(platformWindow(), QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton,
                                     Qt::LeftButton);
        dragIn(platformWindow(), QPoint(60, 60));
        dragIn(platformWindow(), QPoint(70, 70));
        blackwindowtest::windowMouse(platformWindow(), QEvent::MouseButtonRelease, QPoint(70, 70), Qt::LeftButton,
                                     Qt::NoButton);
    }
    MouseMovementWindow window;
    DragRecordingView *view = nullptr;
};

using Caps = MouseMovementEventHandler::Capabilities;

} // namespace

TEST(MouseMovementWindowHandler, CallsForEachSetOfCapabilities)
{
    struct Case
    {
        const char *name;
        Caps capabilities;
        QStringList expected;
    };
    const Case cases[] = {
        {"everything",
         Caps(MouseMovementEventHandler::kMouseDown) | MouseMovementEventHandler::kMouseUp
             | MouseMovementEventHandler::kMouseDragged | MouseMovementEventHandler::kMouseTrackingEvent
             | MouseMovementEventHandler::kMouseTrackingEventFinished,
         {"down", "tracking", "dragged", "tracking", "dragged", "finished", "up"}},
        {"tracking only",
         Caps(MouseMovementEventHandler::kMouseTrackingEvent),
         {"tracking", "tracking", "tracking-release"}},
        {"tracking and up",
         Caps(MouseMovementEventHandler::kMouseTrackingEvent) | MouseMovementEventHandler::kMouseUp,
         {"tracking", "tracking", "tracking-release", "up"}},
        {"finished only", Caps(MouseMovementEventHandler::kMouseTrackingEventFinished), {"finished"}},
        {"drags only", Caps(MouseMovementEventHandler::kMouseDragged), {"dragged", "dragged"}},
        {"nothing", Caps(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownWindow shown;
        auto handler = std::make_shared<RecordingMouseHandler>(c.capabilities);
        shown.window.setHandler(handler);
        shown.drag();
        EXPECT_EQ(handler->calls, c.expected);
        // The release ends the tracking.
        EXPECT_FALSE(shown.window.handler());
        // Drags not consumed reach the view.
        EXPECT_EQ(shown.view->drags, 2);
    }
}

TEST(MouseMovementWindowHandler, ConsumedDragsStopAtTheWindow)
{
    ShownWindow shown;
    auto handler = std::make_shared<RecordingMouseHandler>(Caps(MouseMovementEventHandler::kMouseDragged), true);
    shown.window.setHandler(handler);
    shown.drag();
    EXPECT_EQ(handler->calls, QStringList({"dragged", "dragged"}));
    EXPECT_EQ(shown.view->drags, 0);
}

TEST(MouseMovementWindowHandler, SecondHandlerIsRefusedUntilTheRelease)
{
    ShownWindow shown;
    const Caps all = Caps(MouseMovementEventHandler::kMouseDragged) | MouseMovementEventHandler::kMouseTrackingEvent;
    auto first = std::make_shared<RecordingMouseHandler>(all);
    auto second = std::make_shared<RecordingMouseHandler>(all);
    QMouseEvent initial(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::LeftButton, {});

    blackwindowtest::windowMouse(shown.platformWindow(), QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton,
                                 Qt::LeftButton);
    plat::ErrorPtr error;
    ASSERT_TRUE(shown.window.trackMouseDraggingUsing(first, true, &initial, &error));
    // The initial event arrives as a tracking event and a drag at once.
    EXPECT_EQ(first->calls, QStringList({"tracking", "dragged"}));

    EXPECT_FALSE(shown.window.trackMouseDraggingUsing(second, false, &initial, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        "Can't install a new event handler. Tracking already in progress by <MouseMovementEventHandler: 0x"));
    EXPECT_EQ(shown.window.handler(), first);
    // A null error pointer is fine too.
    EXPECT_FALSE(shown.window.trackMouseDraggingUsing(second, false, nullptr, nullptr));

    dragIn(shown.platformWindow(), QPoint(60, 60));
    blackwindowtest::windowMouse(shown.platformWindow(), QEvent::MouseButtonRelease, QPoint(60, 60), Qt::LeftButton,
                                 Qt::NoButton);
    EXPECT_EQ(first->calls, QStringList({"tracking", "dragged", "tracking", "dragged", "tracking-release"}));
    EXPECT_TRUE(second->calls.isEmpty());

    error.reset();
    EXPECT_TRUE(shown.window.trackMouseDraggingUsing(second, false, nullptr, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(second->calls.isEmpty());
}

TEST(MouseMovementWindowHandler, HandlerThatGoesAwayEndsTheTracking)
{
    ShownWindow shown;
    auto handler = std::make_shared<RecordingMouseHandler>(Caps(MouseMovementEventHandler::kMouseDown));
    shown.window.setHandler(handler);
    handler.reset();
    EXPECT_FALSE(shown.window.handler());
    shown.drag();
    auto next = std::make_shared<RecordingMouseHandler>(Caps(MouseMovementEventHandler::kMouseDown));
    EXPECT_TRUE(shown.window.trackMouseDraggingUsing(next, false, nullptr));
}

TEST(MouseMovementWindowHandler, PlainMovesOnlyWhenTurnedOn)
{
    ShownWindow shown;
    auto handler = std::make_shared<RecordingMouseHandler>(Caps(MouseMovementEventHandler::kMouseMoved));
    shown.window.setHandler(handler);
    EXPECT_FALSE(shown.window.acceptsMouseMovedEvents());
    moveIn(shown.platformWindow(), QPoint(20, 20));
    EXPECT_TRUE(handler->calls.isEmpty());
    shown.window.setAcceptsMouseMovedEvents(true);
    moveIn(shown.platformWindow(), QPoint(30, 30));
    EXPECT_EQ(handler->calls, QStringList({"moved"}));
}

TEST(MouseMovementWindowObservers, RightMouseObserversAndCleanUp)
{
    ShownWindow shown;
    auto recorder = std::make_shared<RightMouseRecorder>();
    auto other = std::make_shared<NotRightMouse>();
    auto plain = std::make_shared<int>(3);
    shown.window.addRightMouseObserver(recorder);
    shown.window.addRightMouseObserver(recorder);
    shown.window.addRightMouseObserver(other);
    shown.window.addRightMouseObserver(plain);
    ASSERT_TRUE(shown.window.observers());
    EXPECT_EQ(shown.window.observers()->observers().size(), 3u);

    clickIn(shown.platformWindow(), QPoint(40, 40), Qt::RightButton);
    EXPECT_EQ(recorder->calls, QStringList({"rightDown", "rightUp"}));
    EXPECT_EQ(other->touched, 0);

    // Left clicks are not right-mouse events.
    clickIn(shown.platformWindow(), QPoint(40, 40), Qt::LeftButton);
    EXPECT_EQ(recorder->calls.size(), 2);

    shown.window.removeRightMouseObserver(recorder);
    clickIn(shown.platformWindow(), QPoint(40, 40), Qt::RightButton);
    EXPECT_EQ(recorder->calls.size(), 2);
    shown.window.addRightMouseObserver(recorder);

    auto handler = std::make_shared<RecordingMouseHandler>(Caps(MouseMovementEventHandler::kMouseDown));
    shown.window.setHandler(handler);
    shown.window.cleanUp();
    EXPECT_FALSE(shown.window.observers());
    EXPECT_FALSE(shown.window.handler());
    // After clean-up everything is a harmless no-op, a second clean-up too.
    clickIn(shown.platformWindow(), QPoint(40, 40), Qt::RightButton);
    clickIn(shown.platformWindow(), QPoint(40, 40), Qt::LeftButton);
    shown.window.addRightMouseObserver(recorder);
    shown.window.removeRightMouseObserver(recorder);
    shown.window.cleanUp();
    EXPECT_EQ(recorder->calls.size(), 2);
    EXPECT_TRUE(handler->calls.isEmpty());
}

TEST(MouseMovementWindowObservers, WindowLookupAndRestoration)
{
    MouseMovementWindow window;
    QWidget plain;
    EXPECT_EQ(MouseMovementWindow::asMouseMovementWindow(&window), &window);
    EXPECT_EQ(MouseMovementWindow::asMouseMovementWindow(&plain), nullptr);
    EXPECT_EQ(MouseMovementWindow::asMouseMovementWindow(nullptr), nullptr);
    EXPECT_TRUE(window.isRestorable());
}

namespace {

class CancellingController : public QObject
{
    Q_OBJECT
public:
    QList<QObject *> senders;
public slots:
    void cancelOperation(QObject *sender) { senders << sender; }
};

class PlainController : public QObject
{
    Q_OBJECT
};

class EscapeWatcher : public QWidget
{
public:
    using QWidget::QWidget;
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
};

} // namespace

TEST(MouseMovementWindowObservers, EscapeGoesToTheControllerThatAnswersIt)
{
    EscapeWatcher parent;
    auto *window = new MouseMovementWindow(&parent, Qt::Widget);
    CancellingController cancelling;
    window->setWindowController(&cancelling);
    blackwindowtest::key(window, Qt::Key_Escape);
    ASSERT_EQ(cancelling.senders.size(), 1);
    EXPECT_EQ(cancelling.senders.front(), window);
    EXPECT_EQ(parent.escapes, 0);

    // A controller without cancelOperation: the key goes on as in any window.
    PlainController plainController;
    window->setWindowController(&plainController);
    blackwindowtest::key(window, Qt::Key_Escape);
    EXPECT_EQ(parent.escapes, 1);
    window->setWindowController(nullptr);
    EXPECT_FALSE(window->cancelOperation(window));
}

#include "MouseMovementWindowTest.moc"
