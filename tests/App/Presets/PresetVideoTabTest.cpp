// The advanced Video tab on a real X server: camera position titles that
// follow the shortcuts and the start position, the desktop picture chooser,
// the area commands and the no-audio warning.
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedVideoViewController.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"

#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

namespace {

class VideoTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VortiqKelvanePreferences::defaultController();
        PresetViewShell::shared() = PresetViewShell {};
        PresetViewShell::shared().presentError = [this](const plat::ErrorPtr &e) {
            errors << e->localizedDescription();
        };
        PresetViewShell::shared().showSelectAreaWindow = [this](const PresetPtr &, int mode) { modes << mode; };
        Preset::setPermissionAskerForTesting([](bool, std::function<void(bool)> handler) { handler(true); });
    }
    void TearDown() override
    {
        PresetViewShell::shared() = PresetViewShell {};
        Preset::setPermissionAskerForTesting(nullptr);
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(kShortcutCameraFullScreen);
    }
    std::shared_ptr<AdvancedVideoViewController> shownTab(const PresetPtr &preset)
    {
        auto tab = std::make_shared<AdvancedVideoViewController>();
        tab->setRepresentedObject(QVariant::fromValue(preset));
        tab->view()->resize(600, 720);
        tab->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab->view()));
        vktest::spinEventLoop(50);
        return tab;
    }
    QStringList errors;
    QList<int> modes;
};

TEST_F(VideoTab, CameraTitlesFollowTheStartPositionAndTheShortcuts)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Camera"));
    preset->setRecordCameraStartPosition(0);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    const auto highlighted = [&] {
        QList<bool> flags;
        for (QPushButton *button :
             {c.cameraShortcutFullButton.data(), c.cameraShortcutPIPButton.data(), c.cameraShortcutHiddenButton.data()})
            flags << button->property("highlighted").toBool();
        return flags;
    };
    EXPECT_EQ(highlighted(), (QList<bool> {false, true, false}));
    EXPECT_TRUE(c.cameraShortcutPIPButton->text().endsWith(QStringLiteral(" - Picture In Picture")));
    EXPECT_EQ(c.cameraShortcutFullButton->text(), VortiqKelvanePreferences::stringForShortcut(kShortcutCameraFullScreen)
                                                      + QStringLiteral(" - Full Screen"));
    const QString joined = tab->cameraShortcuts();
    EXPECT_EQ(joined.count(QStringLiteral("<span")), 1);
    EXPECT_LT(joined.indexOf(QStringLiteral("<span")), joined.indexOf(QStringLiteral("Picture In Picture")));

    preset->setRecordCameraStartPosition(2);
    EXPECT_TRUE(vktest::waitUntil([&] { return highlighted() == QList<bool> {false, false, true}; }));
    // A button sets the start position.
    QTest::mouseClick(c.cameraShortcutFullButton, Qt::LeftButton);
    EXPECT_EQ(preset->recordCameraStartPosition(), 1);
    EXPECT_TRUE(vktest::waitUntil([&] { return highlighted() == QList<bool> {true, false, false}; }));

    // A new shortcut in the preferences retitles the button while shown.
    const QString before = c.cameraShortcutFullButton->text();
    plat::UserDefaults::standardUserDefaults().setObject(
        QVariantMap {{kShortcutKeyCodeKey, 0}, {kShortcutModifierFlagsKey, quint64(0x120000)}},
        kShortcutCameraFullScreen);
    EXPECT_TRUE(vktest::waitUntil([&] { return c.cameraShortcutFullButton->text() != before; }));
    EXPECT_EQ(c.cameraShortcutFullButton->text(), VortiqKelvanePreferences::stringForShortcut(kShortcutCameraFullScreen)
                                                      + QStringLiteral(" - Full Screen"));
}

TEST_F(VideoTab, ThePictureModeAsksForAPictureAndFallsBackWhenThereIsNone)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Desktop"));
    preset->setDesktopBackground(nullptr);
    preset->setChangeDesktopBackgroundNone(true);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    int asked = 0;
    std::optional<QString> answer;
    PresetViewShell::shared().chooseImage = [&](const QString &, const QString &title, const QString &prompt) {
        ++asked;
        EXPECT_EQ(title, QStringLiteral("Choose desktop background"));
        EXPECT_EQ(prompt, QStringLiteral("Choose"));
        return answer;
    };
    // Cancelled: back to leaving the desktop as it is.
    QTest::mouseClick(c.changeDesktopBackgroundToImageCheckbox, Qt::LeftButton, {},
                      QPoint(6, c.changeDesktopBackgroundToImageCheckbox->height() / 2));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(preset->changeDesktopBackgroundNone());
    EXPECT_TRUE(vktest::waitUntil([&] { return c.changeDesktopBackgroundToNone->isChecked(); }));

    // A picture chosen: kept, and the mode stays.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("back.png"));
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    answer = picture;
    QTest::mouseClick(c.changeDesktopBackgroundToImageCheckbox, Qt::LeftButton, {},
                      QPoint(6, c.changeDesktopBackgroundToImageCheckbox->height() / 2));
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(preset->desktopBackground());
    EXPECT_TRUE(preset->changeDesktopBackgroundToImage());
    EXPECT_EQ(c.desktopBackgroundImageLabel->text(), preset->desktopBackgroundDescription());
    // With a picture held, choosing the mode again asks nothing.
    preset->setChangeDesktopBackgroundNone(true);
    QTest::mouseClick(c.changeDesktopBackgroundToImageCheckbox, Qt::LeftButton, {},
                      QPoint(6, c.changeDesktopBackgroundToImageCheckbox->height() / 2));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(preset->changeDesktopBackgroundToImage());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(VideoTab, AreaCommandsCaptureRateAndTheNoAudioWarning)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Area"));
    preset->setSelectedArea(QRectF(5, 5, 50, 50));
    preset->setSelectedOutputVideoFrameRate(-2.0f);
    auto tab = shownTab(preset);
    const auto &c = tab->controls();
    ASSERT_EQ(Capabilities::sharedCapabilities().screens().size(), 1u);
    QTest::mouseClick(c.selectFullScreenButton, Qt::LeftButton);
    EXPECT_EQ(preset->selectedArea().topLeft(), QPointF(0, 0));
    EXPECT_EQ(preset->selectedArea().size(), Capabilities::sharedCapabilities().screens().front()->frame.size());
    ASSERT_TRUE(tab->areaWindow());
    EXPECT_TRUE(tab->areaWindow()->isVisible());
    QTest::mouseClick(c.selectAreaButton, Qt::LeftButton);
    EXPECT_EQ(modes, QList<int> {2});

    const auto opacity = [&] {
        return qobject_cast<QGraphicsOpacityEffect *>(c.noAudioWarningLabel->graphicsEffect())->opacity();
    };
    EXPECT_EQ(opacity(), 0.0);
    // A custom capture rate that differs from the output's fixed rate.
    preset->setSelectedOutputVideoFrameRate(30.0f);
    const int custom = c.selectCaptureFrameRatePopup->findData(-1);
    ASSERT_GE(custom, 0);
    c.selectCaptureFrameRatePopup->setCurrentIndex(custom);
    emit c.selectCaptureFrameRatePopup->activated(custom);
    EXPECT_FLOAT_EQ(preset->selectedVideoCaptureFrameRate(), -1.0f);
    EXPECT_TRUE(c.customCaptureFrameRateTextField->isEnabled());
    c.customCaptureFrameRateTextField->setFocus();
    c.customCaptureFrameRateTextField->selectAll();
    QTest::keyClicks(c.customCaptureFrameRateTextField, QStringLiteral("12"));
    QTest::keyClick(c.customCaptureFrameRateTextField, Qt::Key_Return);
    EXPECT_EQ(preset->customVideoCaptureFrameRate(), 12);
    ASSERT_TRUE(preset->outputFrameRateIsDifferentToCaptureFrameRate());
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity() == 1.0; }));
    EXPECT_EQ(c.recordingSummaryLabel->text(), preset->summary());
}

} // namespace
