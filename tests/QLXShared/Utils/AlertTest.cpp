// Alerts built by the factories and run modally, answered by a timer that
// presses a button of the alert on screen.
#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "tests/support/VkTest.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace {

ModalAlert *shownAlert() { return qobject_cast<ModalAlert *>(QApplication::activeModalWidget()); }

// Presses the button at `index` (in the order added) once the alert shows;
// records the titles of the buttons it saw.
void pressButtonWhenShown(int index, QStringList *seenTitles = nullptr)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, index, seenTitles] {
        ModalAlert *alert = shownAlert();
        if (!alert || !alert->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (seenTitles) {
            for (QAbstractButton *button : alert->buttonsInOrder())
                seenTitles->append(button->text());
        }
        alert->buttonsInOrder().at(index)->click();
    });
    poll->start();
}

void pressEscapeWhenShown()
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        ModalAlert *alert = shownAlert();
        if (!alert || !alert->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(alert, &escape);
    });
    poll->start();
}

struct ButtonCase
{
    const char *name;
    int buttonCount;
    int pressed;
    int expected;
};

class AlertButtons : public testing::TestWithParam<ButtonCase>
{};

std::unique_ptr<ModalAlert> makeAlert(int buttonCount)
{
    switch (buttonCount) {
    case 1: return QLXAlert::alertWithSingleButton("Title", "First", "Only %d", 1);
    case 2: return QLXAlert::alertWithTwoButtons("Title", "First", QString("Second"), "Two %@", QString("buttons"));
    default: return QLXAlert::alertWithThreeButtons("Title", "First", "Second", "Third", "Three");
    }
}

} // namespace

TEST_P(AlertButtons, RunModalAnswersTheCodeOfThePressedButton)
{
    const ButtonCase c = GetParam();
    std::unique_ptr<ModalAlert> alert = makeAlert(c.buttonCount);
    ASSERT_EQ(alert->buttonsInOrder().size(), c.buttonCount);
    QStringList seen;
    pressButtonWhenShown(c.pressed, &seen);
    EXPECT_EQ(alert->runModal(), c.expected);
    const QStringList all = {"First", "Second", "Third"};
    EXPECT_EQ(seen, all.mid(0, c.buttonCount));
}

INSTANTIATE_TEST_SUITE_P(Factories, AlertButtons,
                         testing::Values(ButtonCase {"single", 1, 0, 1000}, ButtonCase {"twoFirst", 2, 0, 1000},
                                         ButtonCase {"twoSecond", 2, 1, 1001}, ButtonCase {"threeFirst", 3, 0, 1000},
                                         ButtonCase {"threeSecond", 3, 1, 1001}, ButtonCase {"threeThird", 3, 2, 1002}),
                         [](const testing::TestParamInfo<ButtonCase> &info) { return std::string(info.param.name); });

TEST(QLXAlert, FactoriesMakePlainAlertsWithTitleAndFormattedText)
{
    const auto alert = QLXAlert::alertWithSingleButton("Can't sleep the display", "OK", "%@", QString("a 100% reason"));
    EXPECT_EQ(qobject_cast<QLXAlert *>(alert.get()), nullptr);
    EXPECT_EQ(alert->messageText(), "Can't sleep the display");
    EXPECT_EQ(alert->informativeTextPlain(), "a 100% reason");

    const auto plain = QLXAlert::alertWithSingleButton("T", "OK", "No placeholders here");
    EXPECT_EQ(plain->informativeTextPlain(), "No placeholders here");
}

TEST(QLXAlert, OutsideTextIsShownAsPlainText)
{
    const QString name = QStringLiteral("<b>movie</b>\r\n<img src=x>");
    const auto alert = QLXAlert::alertWithSingleButton("T", "OK", "File %@", name);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("File <b>movie</b>\n<img src=x>"));
    const auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(QLXAlert, MissingSecondTitleAddsOneButtonOnly)
{
    const auto alert = QLXAlert::alertWithTwoButtons("T", "OK", std::nullopt, "text");
    EXPECT_EQ(alert->buttonsInOrder().size(), 1);
    const auto many = QLXAlert::alertWithManyButtons("T", "OK", std::nullopt, QString("Third"), "text");
    ASSERT_EQ(many->buttonsInOrder().size(), 2);
    EXPECT_EQ(many->buttonsInOrder().at(1)->text(), "Third");
}

TEST(QLXAlert, EscapeAnswersTheCancelButton)
{
    const auto alert = QLXAlert::alertWithTwoButtons("Delete?", "OK", QString("Cancel"), "Sure?");
    pressEscapeWhenShown();
    EXPECT_EQ(alert->runModal(), ModalAlert::kSecondButtonReturn);
}

TEST(QLXAlert, OwnInstancesShowTheApplicationIcon)
{
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(icon));
    QLXAlert alert;
    alert.setMessageText("Own");
    alert.addButtonWithTitle("OK");
    pressButtonWhenShown(0);
    EXPECT_EQ(alert.runModal(), 1000);
    ASSERT_FALSE(alert.iconPixmap().isNull());
    EXPECT_EQ(alert.iconPixmap().toImage().pixelColor(alert.iconPixmap().width() / 2, alert.iconPixmap().height() / 2),
              QColor(Qt::red));
    QApplication::setWindowIcon(QIcon());
}

TEST(UtilsAlert, FolderCheckShowsItsAlertThroughTheSharedAlerts)
{
    QStringList seen;
    pressButtonWhenShown(0, &seen);
    // /proc cannot hold new folders: the check reports it in an alert.
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(QStringLiteral("/proc/vk-alert-test/folder"), true, true));
    EXPECT_EQ(seen, QStringList({"OK"}));
}
