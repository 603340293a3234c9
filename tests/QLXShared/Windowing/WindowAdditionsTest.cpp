// Placing windows over each other and showing menus below views.
#include "QLXShared/Source/Windowing/ControlAdditions.h"
#include "QLXShared/Source/Windowing/ViewAdditions.h"
#include "QLXShared/Source/Windowing/WindowAdditions.h"

#include "tests/support/VkTest.h"

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Closes every menu that pops up, counting them and noting the sender's
// tool tip meanwhile.
struct MenuCloser
{
    MenuCloser(QWidget *sender)
    {
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, sender] {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup)
                return;
            ++menusShown;
            toolTipWhileShown = sender->toolTip();
            popup->close();
        });
        poll.start(20);
    }
    QTimer poll;
    int menusShown = 0;
    QString toolTipWhileShown = QStringLiteral("unset");
};

} // namespace

TEST(WindowAdditions, CentresOverAVisibleWindow)
{
    VK_REQUIRE_DISPLAY();
    QWidget other;
    other.setGeometry(300, 200, 400, 300);
    other.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return other.isVisible(); }));
    QWidget window;
    window.resize(100, 50);
    WindowAdditions::centerOverWindow(&window, &other);
    const QRect otherFrame = other.frameGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_NEAR(frame.center().x(), otherFrame.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), otherFrame.center().y(), 1);
    EXPECT_EQ(frame.size(), QSize(100, 50));
}

TEST(WindowAdditions, CentresOnTheScreenWhenTheOtherIsHidden)
{
    VK_REQUIRE_DISPLAY();
    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    QWidget window;
    window.resize(100, 50);
    WindowAdditions::centerOverWindow(&window, &other);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(window.frameGeometry().center().x(), available.center().x(), 1);
    EXPECT_NEAR(window.frameGeometry().center().y(), available.center().y(), 1);
}

TEST(ViewAdditions, MenuPointIsJustBelowTheView)
{
    QWidget window;
    window.resize(300, 200);
    QWidget view(&window);
    view.setGeometry(20, 30, 50, 10);
    EXPECT_EQ(ViewAdditions::menuPoint(&view), QPointF(19, 42));
}

TEST(ViewAdditions, ClickShowsTheButtonMenuAndRestoresTheToolTip)
{
    VK_REQUIRE_DISPLAY();
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("Options"), &window);
    button->setToolTip(QStringLiteral("More options"));
    button->addAction(new QAction(QStringLiteral("One"), button));
    window.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return window.isVisible(); }));

    ControlAdditions::setupCellTargetToSelfShowMenu(button);
    ControlAdditions::setupCellTargetToSelfShowMenu(button); // connects once
    MenuCloser closer(button);
    button->click();
    vktest::spinEventLoop(100);
    EXPECT_EQ(closer.menusShown, 1);
    EXPECT_EQ(closer.toolTipWhileShown, QString());
    EXPECT_EQ(button->toolTip(), QStringLiteral("More options"));
    vktest::spinEventLoop(100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
