// The advanced Timer tab on a real X server, on a pinned clock: the three
// warnings, a start time that passes while the tab is shown, and the hint
// sound preview.
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedTimerViewController.h"
#include "Presets/Views/PresetViewServices.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTimeEdit>

#include <gtest/gtest.h>

namespace {

class TimerTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetViewShell::shared() = PresetViewShell {};
        Preset::setClockForTesting([this] { return now; });
    }
    void TearDown() override
    {
        Preset::setClockForTesting(nullptr);
        PresetViewShell::shared() = PresetViewShell {};
    }
    std::shared_ptr<AdvancedTimerViewController> shownTab(const PresetPtr &preset)
    {
        auto tab = std::make_shared<AdvancedTimerViewController>();
        tab->setRepresentedObject(QVariant::fromValue(preset));
        tab->view()->resize(560, 560);
        tab->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab->view()));
        vktest::spinEventLoop(50);
        return tab;
    }
    static double opacity(QWidget *warning)
    {
        return qobject_cast<QGraphicsOpacityEffect *>(warning->graphicsEffect())->opacity();
    }
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0, 0));
};

TEST_F(TimerTab, AStartTimeInThePastWarnsUntilTomorrowIsChosen)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Timer"));
    preset->setStartRecordingManually(true);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    QWidget *warning = c.startRecordingWarningLabel;
    // By the record command: no warning, whatever the picker holds.
    c.startRecordingAtTimeTimePicker->setTime(QTime(11, 0, 0));
    vktest::spinEventLoop(100);
    EXPECT_EQ(opacity(warning), 0.0);

    QTest::mouseClick(c.startRecordingAtTimeRadioButton, Qt::LeftButton, {},
                      QPoint(6, c.startRecordingAtTimeRadioButton->height() / 2));
    EXPECT_TRUE(preset->startRecordingAtTime());
    EXPECT_EQ(preset->startRecordingTimeTime().time(), QTime(11, 0, 0));
    const int today = c.startRecordingAtTimeDayPopup->findData(0);
    c.startRecordingAtTimeDayPopup->setCurrentIndex(today);
    emit c.startRecordingAtTimeDayPopup->activated(today);
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity(warning) == 1.0 && warning->height() > 0; }));

    const int tomorrow = c.startRecordingAtTimeDayPopup->findData(1);
    c.startRecordingAtTimeDayPopup->setCurrentIndex(tomorrow);
    emit c.startRecordingAtTimeDayPopup->activated(tomorrow);
    EXPECT_EQ(preset->startRecordingTimeDay(), 1);
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity(warning) == 0.0 && warning->height() == 0; }));
}

TEST_F(TimerTab, AStartTimeThatPassesWhileShownRaisesTheWarning)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Passing"));
    preset->setStartRecordingAtTime(true);
    preset->setStartRecordingTimeDay(0);
    preset->setStartRecordingTimeTime(QDateTime(QDate(2001, 1, 1), QTime(12, 0, 1)));
    auto tab = shownTab(preset);
    QWidget *warning = tab->controls().startRecordingWarningLabel;
    ASSERT_TRUE(preset->startRecordingTimeInFuture());
    vktest::spinEventLoop(300);
    EXPECT_EQ(opacity(warning), 0.0);
    now = now.addSecs(5); // no stored value changes
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity(warning) == 1.0; }, 3000));
}

TEST_F(TimerTab, StopAndHintWarnings)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Stop"));
    preset->setStartRecordingManually(true);
    preset->setPlayStopRecordingHintSound(true);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    // Stop after 5 seconds, hint 10 seconds before: too short for the hint.
    QTest::mouseClick(c.stopRecordingAfterTimeRadioButton, Qt::LeftButton, {},
                      QPoint(6, c.stopRecordingAfterTimeRadioButton->height() / 2));
    EXPECT_TRUE(preset->stopRecordingAfterDuration());
    const int seconds = c.stopRecordingAfterTimePopup->findData(1);
    c.stopRecordingAfterTimePopup->setCurrentIndex(seconds);
    emit c.stopRecordingAfterTimePopup->activated(seconds);
    for (const auto &[field, text] : {std::pair {c.stopRecordingAfterTimeTextField.data(), "5"},
                                      std::pair {c.secondsBeforeTextField.data(), "10"}}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(preset->stopRecordingDurationQuantity(), 5);
    EXPECT_EQ(preset->stopRecordingHintSecondsBefore(), 10);
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity(c.hintSoundWarningLabel) == 1.0; }));
    // A quantity out of range is repaired by the preset, and the field shows it.
    c.stopRecordingAfterTimeTextField->setFocus();
    c.stopRecordingAfterTimeTextField->selectAll();
    QTest::keyClicks(c.stopRecordingAfterTimeTextField, QStringLiteral("0"));
    QTest::keyClick(c.stopRecordingAfterTimeTextField, Qt::Key_Return);
    EXPECT_GE(preset->stopRecordingDurationQuantity(), 1);
    EXPECT_EQ(c.stopRecordingAfterTimeTextField->text(), QString::number(preset->stopRecordingDurationQuantity()));
    // By hand only: the hint warning goes.
    QTest::mouseClick(c.stopRecordingOnlyManuallyRadioButton, Qt::LeftButton, {},
                      QPoint(6, c.stopRecordingOnlyManuallyRadioButton->height() / 2));
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity(c.hintSoundWarningLabel) == 0.0; }));

    // Start at 23:30 today, stop at 00:15: tomorrow is after, today is not.
    preset->setStartRecordingAtTime(true);
    preset->setStartRecordingTimeDay(0);
    preset->setStartRecordingTimeTime(QDateTime(QDate(2001, 1, 1), QTime(23, 30)));
    preset->setStopRecordingAtTime(true);
    preset->setStopRecordingTimeTime(QDateTime(QDate(2001, 1, 1), QTime(0, 15)));
    preset->setStopRecordingTimeDay(1);
    ASSERT_TRUE(preset->stopRecordingTimeAfterStart());
    vktest::spinEventLoop(400);
    EXPECT_EQ(opacity(c.stopRecordingWarningLabel), 0.0);
    preset->setStopRecordingTimeDay(0);
    ASSERT_FALSE(preset->stopRecordingTimeAfterStart()) << preset->stopRecordingTime().toString().toStdString();
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity(c.stopRecordingWarningLabel) == 1.0; }));
}

TEST_F(TimerTab, TheHintSoundPlaysForASecondAndAnUnknownOneNotAtAll)
{
    VK_REQUIRE_DISPLAY();
    QStringList played;
    PresetViewShell::shared().playSound = [&](const QString &path, double seconds) {
        played << path;
        EXPECT_EQ(seconds, 1.0);
    };
    // A sound of the user's own theme folder (read once, at first use).
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("sounds/test-theme"))));
    QFile wav(data.filePath(QStringLiteral("sounds/test-theme/zz-timer-hint.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(QByteArray("RIFF"));
    wav.close();
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QStringList sounds = Capabilities::sharedCapabilities().soundEffects();
    ASSERT_TRUE(sounds.contains(QStringLiteral("zz-timer-hint")));
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Sound"));
    auto tab = shownTab(preset);
    QComboBox *popup = tab->controls().hintSoundPopup;
    EXPECT_EQ(popup->count(), sounds.size());
    const int last = popup->count() - 1;
    popup->setCurrentIndex(last);
    emit popup->activated(last);
    EXPECT_EQ(preset->stopRecordingHintSound(), sounds.last());
    EXPECT_EQ(played, QStringList {Capabilities::sharedCapabilities().pathForSoundEffect(sounds.last())});
    preset->setStopRecordingHintSound(QStringLiteral("no such sound"));
    tab->playHintSound();
    EXPECT_EQ(played.size(), 1);
}

} // namespace
