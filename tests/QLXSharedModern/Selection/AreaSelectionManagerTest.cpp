// The area-selection manager: rectangles constrained to the display, new
// rectangles taken once, a selection drawn with the mouse, and the cursor.
#include "QLXSharedModern/Selection/AreaSelectionManager.h"

#include "tests/support/VkTest.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

class AreaSelectionRecordingDelegate : public AreaSelectionManagerDelegate
{
public:
    void selectionAreaUpdated(const QRectF &viewRect) override { updates.push_back(viewRect); }
    void selectionAreaEndOfSelectionProcess() override { ++ends; }
    std::vector<QRectF> updates;
    int ends = 0;
};

class AreaSelectionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        m_manager = std::make_unique<AreaSelectionManager>();
        m_manager->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        m_manager->setGeometry(0, 0, 800, 600);
        m_manager->show();
        ASSERT_TRUE(
            vktest::waitUntil([&] { return m_manager->windowHandle() && m_manager->windowHandle()->isExposed(); }));
        m_manager->setSelectionDelegate(&m_delegate);
        m_display = m_manager->displaySize();
    }
    void TearDown() override
    {
        if (m_manager)
            m_manager->setSelectionDelegate(nullptr);
    }

    // A mouse event at a point of the view's layer space (bottom-left, y up).
    void send(QEvent::Type type, QPointF viewPoint, Qt::MouseButtons buttons)
    {
        const QPointF widgetPoint(viewPoint.x(), m_manager->height() - viewPoint.y());
        QMouseEvent event(type, widgetPoint, m_manager->mapToGlobal(widgetPoint), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(m_manager.get(), &event);
    }

    std::unique_ptr<AreaSelectionManager> m_manager;
    AreaSelectionRecordingDelegate m_delegate;
    QSizeF m_display;
};

} // namespace

TEST_F(AreaSelectionManagerTest, RectanglesAreConstrainedToTheDisplay)
{
    const double w = m_display.width();
    struct Case
    {
        const char *name;
        QRectF frame;
        bool moving;
        bool heightGrowsDownwards;
        QRectF expected;
    };
    const Case cases[] = {
        {"moved against the right edge keeps its size", {w - 50, 10, 200, 100}, true, false, {w - 200, 10, 200, 100}},
        {"moved below the bottom", {10, -30, 200, 100}, true, false, {10, 0, 200, 100}},
        {"a handle past the edge cuts it", {w - 50, 10, 200, 100}, false, false, {w - 50, 10, 50, 100}},
        {"too small grows to 32 x 32", {100, 100, 10, 5}, false, false, {100, 100, 32, 32}},
        {"growing downwards keeps the top", {100, 100, 10, 5}, false, true, {100, 73, 32, 32}},
        {"entirely off the display", {w + 10, 10, 20, 20}, false, false, {0, 0, 32, 32}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_manager->constrainFrame(c.frame, c.moving, c.heightGrowsDownwards), c.expected);
    }
}

TEST_F(AreaSelectionManagerTest, ANewRectangleIsTakenOnce)
{
    const QPointF origin = m_manager->viewOriginInDesktop();
    const QRectF global(origin + QPointF(100, 120), QSizeF(300, 200));
    m_manager->setSelectionArea(global, false);
    m_manager->setSelectionArea(global, false);
    EXPECT_EQ(m_delegate.ends, 1);
    EXPECT_EQ(m_manager->selectionAreaInGlobalCoords(), global);
    EXPECT_EQ(m_manager->selectionLayer()->frame(), QRectF(100, 120, 300, 200));
    EXPECT_TRUE(m_manager->selectionBoxLayer()->showSelectionHandles());

    m_manager->setSelectionEnabled(false);
    EXPECT_FLOAT_EQ(m_manager->selectionLayer()->opacity(), 0.0f);
    EXPECT_FLOAT_EQ(m_manager->selectionBoxLayer()->opacity(), 0.0f);
    send(QEvent::MouseButtonPress, QPointF(500, 400), Qt::LeftButton);
    EXPECT_FALSE(m_manager->draggingOrClickInProgress()); // ignored while disabled
    send(QEvent::MouseButtonRelease, QPointF(500, 400), Qt::NoButton);
    m_manager->setSelectionEnabled(true);
    EXPECT_FLOAT_EQ(m_manager->selectionBoxLayer()->opacity(), 1.0f);
}

TEST_F(AreaSelectionManagerTest, DrawingWithTheMouseMakesTheSelection)
{
    const QPointF origin = m_manager->viewOriginInDesktop();
    send(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton);
    EXPECT_TRUE(m_manager->draggingOrClickInProgress());
    send(QEvent::MouseMove, QPointF(650, 200), Qt::LeftButton);
    ASSERT_FALSE(m_delegate.updates.empty());
    EXPECT_EQ(m_delegate.updates.back(), QRectF(500, 200, 150, 100));
    send(QEvent::MouseButtonRelease, QPointF(650, 200), Qt::NoButton);
    EXPECT_FALSE(m_manager->draggingOrClickInProgress());
    EXPECT_EQ(m_manager->selectionAreaInGlobalCoords(), QRectF(origin + QPointF(500, 200), QSizeF(150, 100)));
    EXPECT_EQ(m_delegate.ends, 1);

    // A tiny drawn selection becomes 32 x 32 on mouse-up.
    send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(110, 105), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(110, 105), Qt::NoButton);
    EXPECT_EQ(m_manager->selectionAreaInGlobalCoords().size(), QSizeF(32, 32));
    EXPECT_EQ(m_manager->selectionAreaInGlobalCoords().topLeft(), origin + QPointF(100, 100));

    // With dragging disabled nothing is drawn and the cursor is a pointing hand.
    m_manager->setDisableDraggingAndResizing(true);
    const QRectF before = m_manager->selectionAreaInGlobalCoords();
    send(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(400, 400), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(400, 400), Qt::NoButton);
    EXPECT_EQ(m_manager->selectionAreaInGlobalCoords(), before);
    m_manager->updateMouseCursor();
    EXPECT_EQ(m_manager->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(AreaSelectionManagerTest, ModesAndAppearanceReachTheSelectionLayer)
{
    m_manager->setForceApplicationWindowSelection(true);
    EXPECT_TRUE(m_manager->selectAreaUsingWindowDiscovery());
    EXPECT_TRUE(m_manager->hasWindowList());
    EXPECT_TRUE(m_manager->hasWindowListUpdater());
    m_manager->setForceApplicationWindowSelection(false);
    EXPECT_FALSE(m_manager->selectAreaUsingWindowDiscovery());
    EXPECT_FALSE(m_manager->hasWindowList());
    EXPECT_FALSE(m_manager->hasWindowListUpdater());

    m_manager->setUnselectedAreaDarkness(0.65f);
    m_manager->setHeadingHeight(24);
    m_manager->setUseDashedLine(true);
    m_manager->setUseSmallHandles(true);
    const auto box = m_manager->selectionBoxLayer();
    EXPECT_FLOAT_EQ(box->darkness(), 0.65f);
    EXPECT_FLOAT_EQ(box->insetFromTopForDarkSelectionArea(), 24.0f);
    EXPECT_TRUE(box->useDashedLine());
    EXPECT_TRUE(box->useSmallHandles());
    m_manager->cleanUp();
    EXPECT_FALSE(box->hasPhaseChangeTimer());
}
