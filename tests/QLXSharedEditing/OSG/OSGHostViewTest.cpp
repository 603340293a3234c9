// The scene's host view on the test X server: the four-quadrant project
// drawn in the widget (grabbed) and again after the widget is docked in
// another window, an idle scene that draws nothing, and Qt's events (sent
// through QTest) against the scene graph's queued events and the
// delegate's calls.
#include "OSGSceneViewTestSupport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QScopeGuard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <osgGA/EventQueue>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct HostViewDelegateCalls : public OSGSceneViewDelegate
{
    void redrawCompleted() override { ++redraws; }
    bool isSceneInCreationMode() const override { return creationMode; }
    bool createNewSegmentAtViewLocation(const QPointF &point) override
    {
        creations.push_back(point);
        return true;
    }
    void mouseDownFromOSGView(QMouseEvent *) override { calls.push_back("mouseDown"); }
    void mouseUpFromOSGView(QMouseEvent *) override { calls.push_back("mouseUp"); }
    void rightMouseDownFromOSGView(QMouseEvent *) override { calls.push_back("rightMouseDown"); }
    void rightMouseUpFromOSGView(QMouseEvent *) override { calls.push_back("rightMouseUp"); }
    void moveSelectedObjectsLeft() override { calls.push_back("left"); }
    void moveSelectedObjectsRight() override { calls.push_back("right"); }
    void moveSelectedObjectsUp() override { calls.push_back("up"); }
    void moveSelectedObjectsDown() override { calls.push_back("down"); }

    int redraws = 0;
    bool creationMode = false;
    std::vector<QPointF> creations;
    std::vector<std::string> calls;
};

// Input events as the scene graph's handlers see them (frames drawn in
// between take them from the queue).
struct HostViewEventRecorder : public osgGA::GUIEventHandler
{
    bool handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &) override
    {
        record(event);
        return false;
    }
    void record(const osgGA::GUIEventAdapter &event)
    {
        constexpr int kInput = osgGA::GUIEventAdapter::PUSH | osgGA::GUIEventAdapter::RELEASE
                               | osgGA::GUIEventAdapter::DOUBLECLICK | osgGA::GUIEventAdapter::DRAG
                               | osgGA::GUIEventAdapter::MOVE | osgGA::GUIEventAdapter::KEYDOWN
                               | osgGA::GUIEventAdapter::KEYUP;
        if (event.getEventType() & kInput)
            events.push_back(new osgGA::GUIEventAdapter(event));
    }
    std::vector<osg::ref_ptr<osgGA::GUIEventAdapter>> events;
};

class OSGHostViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<SceneViewFixture>();
        ASSERT_TRUE(fixture->host) << (fixture->error ? fixture->error->localizedDescription().toStdString() : "");
        ASSERT_TRUE(fixture->scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600)));
        fixture->paintFrame(3);
        window = std::make_unique<QWidget>();
        window->resize(64, 48);
        fixture->host->setParent(window.get());
        fixture->host->setGeometry(0, 0, 64, 48);
        fixture->host->setSceneViewDelegate(delegate);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(vktest::waitUntil([&] { return fixture->host->frameCount() > 0; }));
        fixture->host->viewer()->addEventHandler(recorder.get());
    }
    void TearDown() override
    {
        if (fixture && fixture->host)
            fixture->host->setSceneViewDelegate({});
        other.reset();
        window.reset(); // takes the host view with it
        fixture.reset();
    }

    static std::array<int, 3> rgb(const QImage &image, int x, int y)
    {
        const QRgb value = image.pixel(x, y);
        return {qRed(value), qGreen(value), qBlue(value)};
    }

    void expectQuadrantsInWidget()
    {
        const QImage image = fixture->host->grabFramebuffer();
        ASSERT_EQ(image.size(), QSize(64, 48));
        const auto &q = sceneViewQuadrants();
        const std::pair<int, int> centres[] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};
        for (int i = 0; i < 4; ++i) {
            const auto actual = rgb(image, centres[i].first, centres[i].second);
            const auto expected = sceneViewColour(q[i], 3);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(actual[c], expected[c], 3) << q[i].uid << " channel " << c;
        }
    }

    // Every input event queued since the last call, in order.
    std::vector<osg::ref_ptr<osgGA::GUIEventAdapter>> takeEvents()
    {
        osgGA::EventQueue::Events queued;
        fixture->host->viewer()->getEventQueue()->takeEvents(queued);
        for (const auto &event : queued) {
            if (const osgGA::GUIEventAdapter *adapter = event->asGUIEventAdapter())
                recorder->record(*adapter);
        }
        return std::exchange(recorder->events, {});
    }

    std::unique_ptr<SceneViewFixture> fixture;
    std::shared_ptr<HostViewDelegateCalls> delegate = std::make_shared<HostViewDelegateCalls>();
    osg::ref_ptr<HostViewEventRecorder> recorder = new HostViewEventRecorder;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QWidget> other;
};

TEST_F(OSGHostViewTest, TheSceneIsDrawnInTheWidgetAndAfterDockingElsewhere)
{
    fixture->host->setAlphaValue(1.0);
    expectQuadrantsInWidget();
    EXPECT_GT(delegate->redraws, 0) << "every frame is reported";
    // Docked in another window: Qt gives the widget a new context; the
    // cameras are rebuilt for it and the scene drawn again.
    other = std::make_unique<QWidget>();
    other->resize(80, 60);
    fixture->host->setParent(other.get());
    fixture->host->setGeometry(0, 0, 64, 48);
    fixture->host->show();
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    const int before = fixture->host->frameCount();
    fixture->host->update();
    ASSERT_TRUE(vktest::waitUntil([&] { return fixture->host->frameCount() > before; }));
    EXPECT_TRUE(fixture->controller->fboRenderCamera());
    EXPECT_TRUE(fixture->controller->postRenderCamera());
    expectQuadrantsInWidget();
}

TEST_F(OSGHostViewTest, AViewWhoseScreenGoesAwayIsDrawnOnTheScreenItsWindowMovesTo)
{
    fixture->host->setAlphaValue(1.0);
    expectQuadrantsInWidget();
    // Splitting the output into monitors takes the window's screen away and
    // puts the window on a new one; joining them does it once more.
    const QStringList split[] = {{QStringLiteral("--setmonitor"), QStringLiteral("vkosg-left"),
                                  QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")},
                                 {QStringLiteral("--setmonitor"), QStringLiteral("vkosg-right"),
                                  QStringLiteral("960/254x1080/286+960+0"), QStringLiteral("none")}};
    const QStringList join[] = {{QStringLiteral("--delmonitor"), QStringLiteral("vkosg-right")},
                                {QStringLiteral("--delmonitor"), QStringLiteral("vkosg-left")}};
    // However this ends, the server is left with its one monitor.
    const auto rejoin = qScopeGuard([&] {
        vktest::xrandr(join[0]);
        vktest::xrandr(join[1]);
    });
    for (const auto *step : {split, join}) {
        const bool toTwo = step == split;
        SCOPED_TRACE(toTwo ? "split into two monitors" : "joined into one");
        ASSERT_TRUE(vktest::xrandr(step[0]));
        ASSERT_TRUE(vktest::xrandr(step[1]));
        ASSERT_TRUE(vktest::waitUntil([&] { return (QGuiApplication::screens().size() == 2) == toTwo; }, 10000));
        vktest::spinEventLoop(200);
        const int before = fixture->host->frameCount();
        fixture->host->update();
        ASSERT_TRUE(vktest::waitUntil([&] { return fixture->host->frameCount() > before; }, 10000))
            << "the view stopped drawing";
        EXPECT_EQ(fixture->host->screen(), window->windowHandle()->screen());
        expectQuadrantsInWidget();
    }
}

TEST_F(OSGHostViewTest, ANewViewIsInvisibleUntilItsAlphaIsSet)
{
    const auto windowColourAt = [&](int x, int y) { return rgb(window->grab().toImage(), x, y); };
    const QColor background = window->palette().color(QPalette::Window);
    const std::array<int, 3> expectedBackground = {background.red(), background.green(), background.blue()};
    EXPECT_EQ(fixture->host->alphaValue(), 0.0);
    EXPECT_EQ(windowColourAt(16, 12), expectedBackground);
    fixture->host->setAlphaValue(1.0);
    const auto topLeft = sceneViewColour(sceneViewQuadrants()[0], 3);
    const auto shown = windowColourAt(16, 12);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(shown[c], topLeft[c], 3) << "channel " << c;
    fixture->host->setAlphaValue(0.5);
    const auto half = windowColourAt(16, 12);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(half[c], (topLeft[c] + expectedBackground[c]) / 2.0, 4) << "channel " << c;
}

TEST_F(OSGHostViewTest, AnIdleSceneDrawsNoFrame)
{
    // Let the requests of the set-up run out.
    QTest::qWait(500);
    const int before = fixture->host->frameCount();
    QTest::qWait(2000);
    EXPECT_EQ(fixture->host->frameCount(), before);
    // A redraw request draws.
    fixture->host->redrawQueueNotification(RedrawReason::reasonWithFlags(kRedrawRenderOSGScene));
    EXPECT_TRUE(vktest::waitUntil([&] { return fixture->host->frameCount() > before; }));
}

TEST_F(OSGHostViewTest, MouseEventsReachTheSceneGraphYUpAndTheDelegate)
{
    takeEvents();
    QTest::mousePress(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
    QTest::mouseRelease(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
    QTest::mousePress(fixture->host, Qt::RightButton, Qt::NoModifier, QPoint(50, 40));
    QTest::mouseRelease(fixture->host, Qt::RightButton, Qt::NoModifier, QPoint(50, 40));
    QTest::mouseDClick(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    const auto events = takeEvents();
    struct Expected
    {
        osgGA::GUIEventAdapter::EventType type;
        int button;
        float x, y;
    };
    using E = osgGA::GUIEventAdapter;
    const std::vector<Expected> expected = {
        {E::PUSH, E::LEFT_MOUSE_BUTTON, 10, 40},        {E::RELEASE, E::LEFT_MOUSE_BUTTON, 10, 40},
        {E::PUSH, E::RIGHT_MOUSE_BUTTON, 50, 8},        {E::RELEASE, E::RIGHT_MOUSE_BUTTON, 50, 8},
        {E::DOUBLECLICK, E::LEFT_MOUSE_BUTTON, 20, 28}, // QTest sends the double click alone
    };
    std::string listing;
    for (const auto &e : events)
        listing += std::to_string(e->getEventType()) + "/" + std::to_string(e->getButton()) + "@"
                   + std::to_string(e->getX()) + "," + std::to_string(e->getY()) + " ";
    ASSERT_EQ(events.size(), expected.size()) << listing;
    auto event = events.begin();
    for (const Expected &e : expected) {
        const osgGA::GUIEventAdapter *adapter = (event++)->get();
        EXPECT_EQ(adapter->getEventType(), e.type);
        EXPECT_EQ(adapter->getButton(), e.button);
        EXPECT_FLOAT_EQ(adapter->getX(), e.x);
        EXPECT_FLOAT_EQ(adapter->getY(), e.y);
    }
    EXPECT_EQ(delegate->calls, (std::vector<std::string> {"mouseUp", "rightMouseDown", "rightMouseUp"}));

    // While events are ignored, nothing reaches either.
    fixture->host->setIgnoreEvents(true);
    QTest::mouseClick(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
    QTest::mouseClick(fixture->host, Qt::RightButton, Qt::NoModifier, QPoint(10, 8));
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(delegate->calls.size(), 3u);
}

TEST_F(OSGHostViewTest, ShiftArrowsAndCharactersAsTheSceneGraphSeesThem)
{
    takeEvents();
    using E = osgGA::GUIEventAdapter;
    // Shift held through a drag: one press of left Shift before the first
    // event that finds it held, one release at the first after.
    QTest::mousePress(fixture->host, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    for (const int x : {12, 14}) {
        QMouseEvent drag(QEvent::MouseMove, QPointF(x, 10), fixture->host->mapToGlobal(QPointF(x, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(fixture->host, &drag);
    }
    QTest::mouseRelease(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(14, 10));
    QTest::keyClick(fixture->host, Qt::Key_A);
    std::vector<std::pair<int, int>> seen; // type, key
    for (const auto &event : takeEvents()) {
        const E *adapter = event.get();
        seen.emplace_back(
            adapter->getEventType(),
            adapter->getEventType() == E::KEYDOWN || adapter->getEventType() == E::KEYUP ? adapter->getKey() : 0);
    }
    const std::vector<std::pair<int, int>> expected = {
        {E::KEYDOWN, OSGHostView::kOSGLeftShiftKey}, {E::PUSH, 0},      {E::DRAG, 0},    {E::DRAG, 0}, {E::RELEASE, 0},
        {E::KEYUP, OSGHostView::kOSGLeftShiftKey},   {E::KEYDOWN, 'a'}, {E::KEYUP, 'a'},
    };
    EXPECT_EQ(seen, expected);

    // Arrows nudge the selection and reach nothing else.
    for (const auto &[key, call] : std::vector<std::pair<Qt::Key, std::string>> {
             {Qt::Key_Left, "left"}, {Qt::Key_Right, "right"}, {Qt::Key_Up, "up"}, {Qt::Key_Down, "down"}}) {
        delegate->calls.clear();
        QTest::keyPress(fixture->host, key);
        EXPECT_EQ(delegate->calls, std::vector<std::string> {call});
    }
    const auto afterArrows = takeEvents();
    for (const auto &event : afterArrows)
        EXPECT_NE(event->getEventType(), E::KEYDOWN);

    // Keys that type nothing: a dead key reaches the scene graph as its X key
    // symbol (XK_dead_acute), one whose symbol is unknown not at all.
    struct SilentKey
    {
        Qt::Key key;
        quint32 symbol;
        std::vector<std::pair<int, int>> seen;
    };
    for (const SilentKey &c : std::vector<SilentKey> {
             {Qt::Key_Dead_Acute, 0xfe51, {{E::KEYDOWN, 0xfe51}, {E::KEYUP, 0xfe51}}},
             {Qt::Key_unknown, 0, {}},
         }) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, c.key, Qt::NoModifier, 0, c.symbol, 0, QString());
            QCoreApplication::sendEvent(fixture->host, &event);
        }
        std::vector<std::pair<int, int>> silent;
        for (const auto &event : takeEvents())
            if (event->getEventType() == E::KEYDOWN || event->getEventType() == E::KEYUP)
                silent.emplace_back(event->getEventType(), event->getKey());
        EXPECT_EQ(silent, c.seen) << "symbol " << c.symbol;
    }
}

TEST_F(OSGHostViewTest, CreationClicksAndThePixelOffsetDrag)
{
    // A click in creation mode makes a segment at the backing-pixel
    // location, y up.
    delegate->creationMode = true;
    QTest::mouseClick(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    ASSERT_EQ(delegate->creations.size(), 1u);
    EXPECT_EQ(delegate->creations[0], QPointF(30, 38));
    EXPECT_FALSE(fixture->host->performEndOfUndoGroupingOnMouseUp()) << "the group ends at the release";
    delegate->creationMode = false;
    takeEvents();

    // The drag mode lends the left mouse: phases 0, 1, 2 with one start.
    std::vector<std::tuple<int, QPointF, QPointF>> phases;
    fixture->host->startPixelOffsetDragMode(
        [&](int phase, const QPointF &start, const QPointF &current) { phases.emplace_back(phase, start, current); });
    QTest::mousePress(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent drag(QEvent::MouseMove, QPointF(9, 7), fixture->host->mapToGlobal(QPointF(9, 7)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture->host, &drag);
    QTest::mouseRelease(fixture->host, Qt::LeftButton, Qt::NoModifier, QPoint(9, 7));
    fixture->host->stopPixelOffsetDragMode();
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_EQ(std::get<0>(phases[0]), 0);
    EXPECT_EQ(std::get<0>(phases[1]), 1);
    EXPECT_EQ(std::get<0>(phases[2]), 2);
    for (const auto &phase : phases)
        EXPECT_EQ(std::get<1>(phase), QPointF(5, 5));
    EXPECT_EQ(std::get<2>(phases[1]), QPointF(9, 7));
    EXPECT_TRUE(takeEvents().empty()) << "the scene graph saw none of it";
    EXPECT_TRUE(std::find(delegate->calls.begin(), delegate->calls.end(), "mouseUp") != delegate->calls.end());
}

TEST_F(OSGHostViewTest, RedrawReasonsAndSlaves)
{
    OSGHostView &host = *fixture->host;
    // 0x104000 repaints and reshapes 1/30 s later; 0x4000 only repaints.
    const int before = host.frameCount();
    host.redrawQueueNotification(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene | kRedrawRenderOSGSceneWithDelayedReshape));
    EXPECT_TRUE(vktest::waitUntil([&] { return host.frameCount() > before; }));

    struct Slave : OSGOpenGLSlave
    {
        void openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &) override { ++told; }
        int told = 0;
    };
    auto slave = std::make_shared<Slave>();
    const int registered = int(host.numberOfOSGOpenGLSlaves());
    host.registerOSGOpenGLSlave(slave);
    host.registerOSGOpenGLSlave(slave);
    EXPECT_EQ(int(host.numberOfOSGOpenGLSlaves()), registered + 1);
    Slave stranger;
    host.deregisterOSGOpenGLSlave(&stranger);
    EXPECT_EQ(int(host.numberOfOSGOpenGLSlaves()), registered + 1);
    host.tellSlavesContextIsBeingReleased();
    EXPECT_EQ(slave->told, 1);
    host.deregisterOSGOpenGLSlave(slave.get());
    EXPECT_EQ(int(host.numberOfOSGOpenGLSlaves()), registered);
}

struct HostViewDropCalls : public OSGDraggingDestination
{
    bool draggingEntered(QDragEnterEvent *) override
    {
        ++entered;
        return true;
    }
    bool performDragOperation(QDropEvent *event) override
    {
        dropped = event->mimeData()->urls();
        return true;
    }
    void concludeDragOperation(QDropEvent *) override { ++concluded; }
    int entered = 0;
    int concluded = 0;
    QList<QUrl> dropped;
};

TEST_F(OSGHostViewTest, DropsOfLocalFilesReachTheDraggingDelegate)
{
    auto dropCalls = std::make_shared<HostViewDropCalls>();
    fixture->host->setDraggingDelegate(dropCalls);
    EXPECT_TRUE(fixture->host->acceptDrops());
    const QString file = QDir::temp().filePath(QStringLiteral("dropped.png"));
    QImage(4, 4, QImage::Format_ARGB32).save(file);
    struct Case
    {
        QUrl url;
        bool accepted;
    };
    for (const Case &c : std::vector<Case> {{QUrl(QStringLiteral("https://example.invalid/picture.png")), false},
                                            {QUrl::fromLocalFile(file), true}}) {
        SCOPED_TRACE(c.url.toString().toStdString());
        QMimeData data;
        data.setUrls({c.url});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(fixture->host, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(fixture->host, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
    }
    EXPECT_EQ(dropCalls->entered, 1);
    EXPECT_EQ(dropCalls->concluded, 1);
    EXPECT_EQ(dropCalls->dropped, QList<QUrl> {QUrl::fromLocalFile(file)});
    fixture->host->setDraggingDelegate({});
    EXPECT_FALSE(fixture->host->acceptDrops());
}

} // namespace
