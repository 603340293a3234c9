// Notice banners: their kinds, layout with and without an icon and buttons,
// button identifiers from one counter and handlers that run alone; the list
// that stacks them.
#include "UI/Notifications/NotificationController.h"
#include "UI/Notifications/NotificationsViewController.h"

#include "tests/support/VkTest.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Runs the queued layout passes.
void layOut(QWidget *view)
{
    vktest::spinEventLoop(50);
    if (view->layout())
        view->layout()->activate();
}

TEST(NotificationsTest, KindsColoursAndLayout)
{
    auto warning = NotificationController::warningNotificationWithText(QStringLiteral("Accessibility is off"));
    EXPECT_EQ(warning->color(), QColor::fromRgbF(252 / 255.0f, 235 / 255.0f, 105 / 255.0f));
    EXPECT_FALSE(warning->icon().isNull());
    EXPECT_EQ(warning->borderRadius(), 5);
    const QColor border = warning->darkerColor();
    EXPECT_NEAR(border.redF(), 252 / 255.0 * 0.65, 0.01);
    EXPECT_NEAR(warning->darkerDarkerColor().blueF(), 105 / 255.0 * 0.35, 0.01);

    auto information = NotificationController::informationNotificationWithText(QStringLiteral("Encoding finished"));
    EXPECT_EQ(information->color(), QColor::fromRgbF(105 / 255.0f, 235 / 255.0f, 252 / 255.0f));
    EXPECT_TRUE(information->icon().isNull());

    for (const auto &banner : {warning, information}) {
        banner->view()->resize(500, 60);
        banner->view()->show();
        layOut(banner->view());
    }
    // Warning: the icon 20 from the left edge, the text 8 after it.
    EXPECT_TRUE(warning->imageView()->isVisible());
    EXPECT_EQ(warning->imageView()->geometry().left(), 20);
    EXPECT_EQ(warning->mainTextLabel()->geometry().left(), warning->imageView()->geometry().right() + 1 + 8);
    // Information: the text 20 from the left edge.
    EXPECT_FALSE(information->imageView()->isVisible());
    EXPECT_EQ(information->mainTextLabel()->geometry().left(), 20);
    // No buttons: no room for them; the text takes the width.
    EXPECT_EQ(information->buttonsView()->width(), 0);
    EXPECT_GE(information->mainTextLabel()->geometry().right(), 495);

    // The strip is drawn in its colour with a darker border.
    const QImage drawn = warning->view()->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(250, 30).rgb(), warning->color().rgb());
    EXPECT_NE(drawn.pixelColor(250, 0).rgb(), warning->color().rgb());
}

TEST(NotificationsTest, ButtonsAppearAtTheNextLayoutAndRunTheirOwnHandlers)
{
    auto first = NotificationController::warningNotificationWithText(QStringLiteral("One"));
    auto second = NotificationController::warningNotificationWithText(QStringLiteral("Two"));
    for (const auto &banner : {first, second}) {
        banner->view()->resize(600, 60);
        banner->view()->show();
        layOut(banner->view());
    }
    EXPECT_EQ(first->buttonsView()->width(), 0);
    int firstRuns = 0;
    int secondRuns = 0;
    QPushButton *a = first->addButton(QStringLiteral("Open Prefs"), [&] { ++firstRuns; });
    QPushButton *b = second->addButton(QStringLiteral("Disable"), [&] { ++secondRuns; });
    EXPECT_EQ(a->objectName(), QStringLiteral("NotificationButton-1"));
    EXPECT_EQ(b->objectName(), QStringLiteral("NotificationButton-2"));
    layOut(first->view());
    layOut(second->view());
    EXPECT_EQ(a->parentWidget(), first->buttonsView());
    EXPECT_GT(first->buttonsView()->width(), 0);
    // 20 points between the last button and the banner's trailing edge.
    EXPECT_EQ(first->buttonsView()->width() - 1 - a->geometry().right(), 20);
    EXPECT_EQ(first->buttonsView()->geometry().right(), first->view()->width() - 1);

    a->click();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 0);
    b->click();
    b->click();
    EXPECT_EQ(secondRuns, 2);
    EXPECT_EQ(firstRuns, 1);
    // Anything but a banner button is ignored.
    QObject stranger;
    first->handleButton(&stranger);
    first->handleButton(b); // a button without a handler here
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 2);
}

TEST(NotificationsTest, ListStacksBannersWithoutDuplicates)
{
    auto list = std::make_shared<NotificationsViewController>();
    list->view()->resize(500, 400);
    list->view()->show();
    list->setNotifications({});
    layOut(list->view());
    EXPECT_TRUE(list->notifications().isEmpty());
    EXPECT_TRUE(list->view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    auto first = NotificationController::warningNotificationWithText(QStringLiteral("First"));
    auto second = NotificationController::informationNotificationWithText(QStringLiteral("Second"));
    list->setNotifications({first, second});
    list->setNotifications({first, second, first});
    layOut(list->view());
    ASSERT_EQ(list->notifications().size(), 2);
    EXPECT_EQ(list->view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    const QRect top = first->view()->geometry();
    const QRect below = second->view()->geometry();
    EXPECT_EQ(top.left(), 20);
    EXPECT_EQ(top.top(), 20);
    EXPECT_EQ(list->view()->width() - 1 - top.right(), 20);
    EXPECT_EQ(below.top() - top.bottom() - 1, 8);
    EXPECT_EQ(list->notificationViews(), (QList<QWidget *> {first->view(), second->view()}));

    // The banners outlive the list.
    list.reset();
    EXPECT_FALSE(first->view()->parent());
    EXPECT_EQ(first->mainTextLabel()->text(), QStringLiteral("First"));
}

} // namespace
