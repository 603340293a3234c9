// The area-selection overlay on the test X server, driven by synthetic keys
// and mouse events in its three modes: what confirming and cancelling
// report, the keys of area mode, typed sizes and presets, the message on a
// press with the whole screen selected, and the windows hidden meanwhile.
#include "QLXSharedModern/Selection/SelectAreaWindow.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include "tests/support/VkTest.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct SelectAreaResult
{
    bool cancelled = false;
    plat::ScreenPtr screen;
    QRectF area;
};

class SelectAreaWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        const auto display = plat::ScreenList::shared().refresh();
        ASSERT_FALSE(display->screens().empty());
        m_screen = display->screens().front();
        m_size = m_screen->frame.size();
    }
    void TearDown() override
    {
        if (m_window)
            m_window->orderOut();
        vktest::spinEventLoop(50);
    }

    SelectAreaWindow *open(std::uint64_t mode, QRectF area)
    {
        m_window = new SelectAreaWindow(m_screen, area, mode);
        m_window->showWindowWithCompletionHandler([this](bool cancelled, plat::ScreenPtr screen, QRectF rect) {
            m_result = SelectAreaResult {cancelled, std::move(screen), rect};
        });
        return m_window;
    }

    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
        QApplication::sendEvent(m_window.data(), &press);
    }

    void mouse(QEvent::Type type, QPointF widgetPoint)
    {
        QWidget *target = m_window->selectionManager();
        QMouseEvent event(type, widgetPoint, target->mapToGlobal(widgetPoint), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    plat::ScreenPtr m_screen;
    QSizeF m_size;
    QPointer<SelectAreaWindow> m_window;
    std::optional<SelectAreaResult> m_result;
};

} // namespace

TEST_F(SelectAreaWindowTest, EscapeCancelsInEveryMode)
{
    for (std::uint64_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        m_result.reset();
        open(mode, QRectF(10, 10, 100, 100));
        key(Qt::Key_Escape);
        ASSERT_TRUE(m_result);
        EXPECT_TRUE(m_result->cancelled);
        EXPECT_FALSE(m_result->screen);
        EXPECT_EQ(m_result->area, QRectF());
        ASSERT_TRUE(vktest::waitUntil([&] { return m_window.isNull(); }, 2000)); // deletes itself
    }
}

TEST_F(SelectAreaWindowTest, ConfirmingTruncatesAndAnEmptyAreaStaysOpen)
{
    EXPECT_EQ(SelectAreaWindow::windowFrameForScreen(nullptr), QRectF(0, 0, 0, 1));
    EXPECT_EQ(SelectAreaWindow::windowFrameForScreen(m_screen).height(), m_size.height() + 1);

    open(2, QRectF());
    key(Qt::Key_Return);
    EXPECT_FALSE(m_result);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->controlViewController()->selectAreaControlView()->warningColor(), QColor(255, 0, 0));
    m_window->orderOut();

    open(2, QRectF(10.7, 20.2, 119.6, 80.9));
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(m_result);
    EXPECT_FALSE(m_result->cancelled);
    EXPECT_EQ(m_result->screen, m_screen);
    EXPECT_EQ(m_result->area, QRectF(10, 20, 119, 80));
}

TEST_F(SelectAreaWindowTest, KeysOfAreaMode)
{
    open(2, QRectF(100, 100, 200, 100));
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QRectF expected;
    };
    const Case cases[] = {
        {"right", Qt::Key_Right, Qt::NoModifier, {101, 100, 200, 100}},
        {"shift+left", Qt::Key_Left, Qt::ShiftModifier, {91, 100, 200, 100}},
        {"up", Qt::Key_Up, Qt::NoModifier, {91, 101, 200, 100}},
        {"command+down keeps the top", Qt::Key_Down, Qt::MetaModifier, {91, 100, 200, 101}},
        {"command+right widens", Qt::Key_Right, Qt::MetaModifier, {91, 100, 201, 101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        key(c.key, c.modifiers);
        EXPECT_EQ(m_window->selectedArea(), c.expected);
    }
    // Command+Up on a 32-point-high selection changes nothing.
    m_window->setSelectedAreaInGlobalCoords(m_window->selectedAreaInGlobalCoords().adjusted(0, 0, 0, -69));
    const QRectF short32 = m_window->selectedArea();
    ASSERT_EQ(short32.height(), 32);
    key(Qt::Key_Up, Qt::MetaModifier);
    EXPECT_EQ(m_window->selectedArea(), short32);

    // At the left edge a left arrow shrinks the selection by the overshoot.
    m_window->setSelectedAreaInGlobalCoords(QRectF(m_screen->frame.topLeft() + QPointF(0, 50), QSizeF(100, 100)));
    key(Qt::Key_Left);
    EXPECT_EQ(m_window->selectedArea(), QRectF(0, 50, 99, 100));

    // 5 and C clear; arrows then do nothing; 1 and F select the whole screen.
    key(Qt::Key_5);
    EXPECT_TRUE(m_window->selectedArea().isEmpty());
    key(Qt::Key_Right);
    EXPECT_TRUE(m_window->selectedArea().isEmpty());
    key(Qt::Key_F);
    EXPECT_EQ(m_window->selectedArea(), QRectF(QPointF(), m_size));
    key(Qt::Key_C);
    EXPECT_TRUE(m_window->selectedArea().isEmpty());
    key(Qt::Key_1);
    EXPECT_EQ(m_window->selectedArea(), QRectF(QPointF(), m_size));

    // 4: a centred 960 x 540, cut to the screen when it is smaller.
    key(Qt::Key_4);
    const QRectF centred = m_window->selectedCentredRectWithSize(QSizeF(960, 540));
    EXPECT_EQ(m_window->selectedArea(), centred.intersected(QRectF(QPointF(), m_size)));
    EXPECT_FALSE(m_result);
}

TEST_F(SelectAreaWindowTest, TypedSizesAndPresets)
{
    const double w = m_size.width();
    open(2, QRectF(w - 150, 100, 100, 100));
    // A wider size near the right edge moves the selection left; the top stays.
    m_window->selectedSizeChanged(QSizeF(300, 120));
    EXPECT_EQ(m_window->selectedArea(), QRectF(w - 300, 80, 300, 120));
    // Larger than the screen: cut, and the panel is told the applied size.
    m_window->selectedSizeChanged(QSizeF(w + 500, 100));
    EXPECT_EQ(m_window->selectedArea().width(), w);
    EXPECT_TRUE(
        vktest::waitUntil([&] { return m_window->controlViewController()->selectedSize().width() == w; }, 2000));

    m_window->sizePresetSelected(0);
    EXPECT_EQ(m_window->selectedArea(), QRectF(QPointF(), m_size));
    m_window->sizePresetSelected(2);
    EXPECT_EQ(m_window->selectedArea(),
              m_window->selectedCentredRectWithSize(QSizeF(1280, 720)).intersected(QRectF(QPointF(), m_size)));
    const QRectF before = m_window->selectedArea();
    m_window->sizePresetSelected(9);
    EXPECT_EQ(m_window->selectedArea(), before);
}

TEST_F(SelectAreaWindowTest, PressWithTheWholeScreenShowsTheMessage)
{
    open(2, QRectF(QPointF(), m_size));
    SelectAreaMessageView *box = m_window->messageViewController()->selectAreaMessageView();
    ASSERT_TRUE(box);
    mouse(QEvent::MouseButtonPress, QPointF(m_window->width() / 2.0, m_window->height() / 2.0));
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(box->messageLabel()->text(), SelectAreaMessageViewController::kWholeScreenMessage);
    mouse(QEvent::MouseButtonRelease, QPointF(m_window->width() / 2.0, m_window->height() / 2.0));
    EXPECT_TRUE(box->isHidden());
    EXPECT_FALSE(m_result); // a click never confirms in area mode
}

TEST_F(SelectAreaWindowTest, ClickConfirmsTheWholeScreenAndHiddenWindowsComeBack)
{
    QWidget other;
    other.setGeometry(10, 10, 100, 100);
    other.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return other.isVisible(); }));
    open(0, QRectF(5, 5, 10, 10));
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(m_window->selectedArea(), QRectF(QPointF(), m_size));
    mouse(QEvent::MouseButtonPress, QPointF(50, 50));
    ASSERT_TRUE(vktest::waitUntil([&] { return m_result.has_value(); }, 2000));
    EXPECT_FALSE(m_result->cancelled);
    EXPECT_EQ(m_result->area, QRectF(QPointF(), m_size));
    EXPECT_TRUE(other.isVisible());
}
