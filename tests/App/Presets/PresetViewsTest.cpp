// The preset settings views on a real X server: controls edit the shown
// preset and follow its changes, switching presets rebinds, sound actions
// reach the recording side in order, meters and layout retries follow their
// rules, and the simple view's pop-up, area and folder commands.
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/PresetAudioMapping.h"
#include "Presets/Views/AdvancedAudioViewController.h"
#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/AdvancedSettingsViewController.h"
#include "Presets/Views/AdvancedSharingViewController.h"
#include "Presets/Views/AdvancedTimerViewController.h"
#include "Presets/Views/AdvancedVideoViewController.h"
#include "Presets/Views/AdvancedVisualisationViewController.h"
#include "Presets/Views/VisualisationSettingsViewController.h"
#include "Presets/Views/AudioMappingViewController.h"
#include "Presets/Views/PresetViewServices.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingControllerAudioBridge.h"
#include "Presets/Views/SimpleViewController.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "QLXShared/Source/Audio/ChannelLabel.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

namespace {

// The recording side as the views see it: every call written down in order.
class RecordingDouble : public RecordingControllerAudio
{
public:
    QStringList calls;
    std::vector<std::shared_ptr<Preset>> presets;
    // Layout answers, first to last; then success.
    std::vector<bool> layoutRetryFailures;
    std::optional<QVariantMap> compressor;
    bool offersEditor = false;
    float iosLevel = 0.0f;
    bool registerFails = false;
    LevelMonitorCallback monitor;

    void note(const char *call, const std::shared_ptr<Preset> &preset = nullptr)
    {
        calls << QString::fromLatin1(call);
        presets.push_back(preset);
    }
    void setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &p) override { note("recordApp", p); }
    void setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &p) override { note("appVolume", p); }
    void setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &p) override { note("monitorApp", p); }
    void setRecordAudioInputDeviceForPreset(const std::shared_ptr<Preset> &p) override { note("recordInput", p); }
    void setAudioInputDeviceForPreset(const std::shared_ptr<Preset> &p) override { note("inputDevice", p); }
    void setAudioInputDeviceVolumeForPreset(const std::shared_ptr<Preset> &p) override { note("inputVolume", p); }
    void setDynamicsAudioEffectForPreset(const std::shared_ptr<Preset> &p) override { note("dynamics", p); }
    void setCompressorAudioEffectForPreset(const std::shared_ptr<Preset> &p) override { note("compressor", p); }
    void setGraphicEQAudioEffectForPreset(const std::shared_ptr<Preset> &p) override { note("graphicEQ", p); }
    bool setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &p, bool *retry,
                                               plat::ErrorPtr *error) override
    {
        note("layout", p);
        if (layoutRetryFailures.empty())
            return true;
        *retry = layoutRetryFailures.front();
        layoutRetryFailures.erase(layoutRetryFailures.begin());
        *error = plat::Error::make(QStringLiteral("test"), 1, QStringLiteral("monitor output gone"));
        return false;
    }
    void setEncodingChannelVolumesForPreset(const std::shared_ptr<Preset> &p) override { note("channelVolumes", p); }
    void setEncodingFormatAndSampleRateForPreset(const std::shared_ptr<Preset> &p) override { note("format", p); }
    void turnOffAudioPlaythrough() override { note("playthroughOff"); }
    void enableMouseClickSounds() override { note("clickSounds"); }
    float iosDeviceLevels() override { return iosLevel; }
    bool isRecording() override { return false; }
    std::optional<QVariantMap> dynamicsSettings() override { return std::nullopt; }
    std::optional<QVariantMap> compressorSettings() override { return compressor; }
    std::optional<QVariantMap> graphicEQSettings() override { return std::nullopt; }
    bool registerAudioLevelMonitor(const void *, LevelMonitorCallback callback, plat::ErrorPtr *error) override
    {
        note("registerMonitor");
        if (registerFails) {
            *error = plat::Error::make(QStringLiteral("test"), 2, QStringLiteral("no meters"));
            return false;
        }
        monitor = std::move(callback);
        return true;
    }
    QWidget *compressorView() override { return offersEditor ? new QWidget : nullptr; }
    void unregisterAudioLevelMonitor(const void *) override
    {
        note("unregisterMonitor");
        monitor = nullptr;
    }
};

class PresetViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recording = std::make_shared<RecordingDouble>();
        RecordingControllerAudio::setShared(recording);
        PresetViewShell &shell = PresetViewShell::shared();
        shell = PresetViewShell {};
        shell.presentError = [this](const plat::ErrorPtr &error) { shownErrors << error->localizedDescription(); };
        shell.showSelectAreaWindow = [this](const PresetPtr &, int mode) { selectionModes << mode; };
        shell.videoSharingServices = [] { return QStringList {QStringLiteral("Mail"), QStringLiteral("Clips")}; };
        Preset::setPermissionAskerForTesting([](bool, std::function<void(bool)> handler) { handler(true); });
        Capabilities::sharedCapabilities().setVideoEditingApps(
            {app(QStringLiteral("Viewer")), app(QStringLiteral("Cutter"))});
    }
    void TearDown() override
    {
        RecordingControllerAudio::setShared(nullptr);
        PresetViewShell::shared() = PresetViewShell {};
        Preset::setPermissionAskerForTesting(nullptr);
    }
    static QVariantMap app(const QString &name)
    {
        return {{QStringLiteral("name"), name},
                {QStringLiteral("location"), QStringLiteral("/usr/share/applications/%1.desktop").arg(name)},
                {QStringLiteral("identifier"), name.toLower()}};
    }
    std::shared_ptr<SimpleViewController> shownSimpleView(const PresetPtr &preset)
    {
        auto controller = std::make_shared<SimpleViewController>();
        controller->setRepresentedObject(QVariant::fromValue(preset));
        controller->view()->resize(560, 700);
        controller->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->view()));
        vktest::spinEventLoop(50);
        return controller;
    }

    std::shared_ptr<RecordingDouble> recording;
    QStringList shownErrors;
    QList<int> selectionModes;
};

TEST_F(PresetViews, PresetFollowsTheRepresentedObjectAndItsObserversAreTold)
{
    VK_REQUIRE_DISPLAY();
    auto controller = std::make_shared<SimpleViewController>();
    controller->view();
    int told = 0;
    auto token = controller->observe(QStringLiteral("preset"), plat::ObservingOption::New,
                                     [&](const plat::KeyValueChange &) { ++told; });
    const PresetPtr first = Preset::initWithName(QStringLiteral("First"));
    controller->setRepresentedObject(QVariant::fromValue(first));
    EXPECT_EQ(controller->preset(), first);
    EXPECT_EQ(told, 1);
    controller->setRepresentedObject(QVariant(QStringLiteral("not a preset")));
    EXPECT_EQ(controller->preset(), nullptr);
    EXPECT_EQ(told, 2);
    // No preset: the sound side is switched off and the meters read 0.
    vktest::spinEventLoop(20);
    EXPECT_TRUE(recording->calls.contains(QStringLiteral("playthroughOff")));
    EXPECT_EQ(controller->applicationAudioLevels(), 0.0);
    // Controls without a preset are disabled and edit nothing.
    EXPECT_FALSE(controller->controls().recordApplicationAudioCheckbox->isEnabled());
}

TEST_F(PresetViews, ControlsEditThePresetFollowItAndRebindOnASwitch)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr first = Preset::initWithName(QStringLiteral("First"));
    const PresetPtr second = Preset::initWithName(QStringLiteral("Second"));
    first->setRecordApplicationAudio(false);
    second->setRecordApplicationAudio(true);
    first->setApplicationAudioVolume(0.25f);
    second->setApplicationAudioVolume(0.75f);
    auto controller = shownSimpleView(first);
    const auto &c = controller->controls();
    EXPECT_FALSE(c.recordApplicationAudioCheckbox->isChecked());
    EXPECT_EQ(c.applicationAudioVolumeSlider->value(), 25);

    // A click edits the preset and tells the recording side, preset in hand.
    recording->calls.clear();
    recording->presets.clear();
    QTest::mouseClick(c.recordApplicationAudioCheckbox, Qt::LeftButton, {},
                      QPoint(6, c.recordApplicationAudioCheckbox->height() / 2));
    ASSERT_TRUE(vktest::waitUntil([&] { return first->recordApplicationAudio(); }));
    ASSERT_TRUE(vktest::waitUntil([&] { return !recording->calls.isEmpty(); }));
    EXPECT_TRUE(c.recordApplicationAudioCheckbox->isChecked());
    EXPECT_EQ(recording->calls.mid(0, 3),
              (QStringList {QStringLiteral("recordApp"), QStringLiteral("monitorApp"), QStringLiteral("appVolume")}));
    EXPECT_EQ(recording->presets.front(), first);

    // The model's change shows in the control.
    first->setApplicationAudioVolume(0.5f);
    EXPECT_EQ(c.applicationAudioVolumeSlider->value(), 50);
    first->setCaptureFromDisplay(false);
    EXPECT_TRUE(c.recordiOSRadioButton->isChecked());
    QTest::mouseClick(c.recordFromDisplayRadioButton, Qt::LeftButton, {},
                      QPoint(6, c.recordFromDisplayRadioButton->height() / 2));
    EXPECT_TRUE(first->captureFromDisplay());

    // Switching presets rebinds: the second preset shows, edits go to it only.
    controller->setRepresentedObject(QVariant::fromValue(second));
    EXPECT_EQ(c.applicationAudioVolumeSlider->value(), 75);
    EXPECT_TRUE(c.recordApplicationAudioCheckbox->isChecked());
    c.applicationAudioVolumeSlider->setFocus();
    QTest::keyClick(c.applicationAudioVolumeSlider, Qt::Key_Home);
    EXPECT_FLOAT_EQ(second->applicationAudioVolume(), 0.0f);
    EXPECT_FLOAT_EQ(first->applicationAudioVolume(), 0.5f);
    first->setApplicationAudioVolume(1.0f);
    EXPECT_EQ(c.applicationAudioVolumeSlider->value(), 0) << "the old preset no longer drives the slider";
    EXPECT_EQ(c.recordingSummaryLabel->text(), second->longSummary());
}

TEST_F(PresetViews, TheFirstControlTakesTheFocusOnlyWhenNoneHasIt)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Focus"));
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto holder = new QWidget(&window);
    holder->move(0, 40);
    auto controller = std::make_shared<SimpleViewController>();
    controller->setRepresentedObject(QVariant::fromValue(preset));
    controller->view()->setParent(holder);
    controller->view()->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    field->setFocus();
    vktest::spinEventLoop(20);
    controller->view()->show();
    vktest::spinEventLoop(50);
    EXPECT_EQ(QApplication::focusWidget(), field) << "a control with the focus keeps it";

    controller->view()->hide();
    field->clearFocus();
    vktest::spinEventLoop(20);
    controller->view()->show();
    EXPECT_TRUE(vktest::waitUntil([&] {
        QWidget *focused = QApplication::focusWidget();
        return focused && controller->view()->isAncestorOf(focused);
    }));
}

TEST_F(PresetViews, SoundActionsCallTheRecordingSideInOrder)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Calls"));
    auto controller = std::make_shared<SimpleViewController>();
    controller->setRepresentedObject(QVariant::fromValue(preset));
    struct Case
    {
        std::function<void()> action;
        QStringList calls;
    };
    const QStringList inputChain {
        QStringLiteral("recordInput"), QStringLiteral("inputDevice"),    QStringLiteral("inputVolume"),
        QStringLiteral("layout"),      QStringLiteral("channelVolumes"), QStringLiteral("format"),
        QStringLiteral("dynamics"),    QStringLiteral("compressor"),     QStringLiteral("graphicEQ")};
    const std::vector<Case> cases {
        {[&] { controller->updateRecordingApplicationAudio(); },
         {QStringLiteral("recordApp"), QStringLiteral("monitorApp"), QStringLiteral("appVolume")}},
        {[&] { controller->updateApplicationAudioVolume(); }, {QStringLiteral("appVolume")}},
        {[&] { controller->updateMonitoringApplicationAudio(); }, {QStringLiteral("monitorApp")}},
        {[&] { controller->updateRecordingAudioInputDevice(); }, inputChain},
        {[&] { controller->updateSelectedAudioInputDevice(); }, {QStringLiteral("inputDevice")}},
        {[&] { controller->updateAudioInputDeviceVolume(); }, {QStringLiteral("inputVolume")}},
        {[&] { controller->updateMonitoringAudioInputDevice(); }, {QStringLiteral("inputVolume")}},
        {[&] { controller->updateInputDeviceEffects(); },
         {QStringLiteral("dynamics"), QStringLiteral("compressor"), QStringLiteral("graphicEQ")}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        recording->calls.clear();
        cases[i].action();
        EXPECT_EQ(recording->calls, cases[i].calls) << "case " << i;
    }
    // A new preset pushes the whole set-up, then enables click sounds.
    recording->calls.clear();
    controller->setRepresentedObject(QVariant::fromValue(Preset::initWithName(QStringLiteral("Next"))));
    QStringList expected {QStringLiteral("recordApp"), QStringLiteral("monitorApp"), QStringLiteral("appVolume")};
    expected << inputChain << QStringLiteral("clickSounds");
    EXPECT_EQ(recording->calls, expected);
}

TEST_F(PresetViews, MetersFollowTheLevelTicksAndStopWhenRatesDiffer)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Meters"));
    auto controller = shownSimpleView(preset);
    ASSERT_TRUE(vktest::waitUntil([&] { return recording->monitor != nullptr; }));

    // An iOS device's own sound moves the application meter.
    preset->setCaptureFromDisplay(false);
    preset->setRecordApplicationAudio(true);
    preset->setApplicationAudioVolume(0.5f);
    recording->iosLevel = 40.0f;
    recording->monitor({});
    EXPECT_TRUE(vktest::waitUntil([&] { return controller->applicationAudioLevels() == 20.0; }));
    EXPECT_EQ(controller->controls().applicationAudioLevelsView->value(), 20);

    // A different output rate: the meters drop to 0 and a tick with devices
    // writes nothing.
    preset->setSelectedOutputVideoFrameRate(10.0f);
    ASSERT_TRUE(preset->outputFrameRateIsDifferentToCaptureFrameRate());
    EXPECT_TRUE(vktest::waitUntil([&] { return controller->applicationAudioLevels() == 0.0; }));
    recording->monitor({AudioDevice::designatedApplicationAudioDevice()
                            ? AudioDevice::designatedApplicationAudioDevice()
                            : std::shared_ptr<AudioDevice>()});
    vktest::spinEventLoop(50);
    EXPECT_EQ(controller->applicationAudioLevels(), 0.0);

    // Hidden: the monitor is given back.
    controller->view()->hide();
    EXPECT_TRUE(recording->calls.contains(QStringLiteral("unregisterMonitor")));
    EXPECT_EQ(recording->monitor, nullptr);
}

TEST_F(PresetViews, AFailedMeterRegistrationIsShownAndEffectsStillFollow)
{
    VK_REQUIRE_DISPLAY();
    recording->registerFails = true;
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Effects"));
    auto controller = shownSimpleView(preset);
    EXPECT_TRUE(vktest::waitUntil([&] { return shownErrors.contains(QStringLiteral("no meters")); }));

    const QVariantMap before = preset->compressorSettings();
    const QVariantMap edited {{QStringLiteral("threshold"), -12.0}};
    // Another node, and a compressor without settings: nothing changes.
    plat::NotificationCenter::defaultCenter().post(kAudioEngineNodeParameterChanged,
                                                   QStringLiteral("QLXAudioEffectReverb"));
    plat::NotificationCenter::defaultCenter().post(kAudioEngineNodeParameterChanged,
                                                   QStringLiteral("QLXAudioEffectCompressor"));
    vktest::spinEventLoop(50);
    EXPECT_EQ(preset->compressorSettings(), before);
    recording->compressor = edited;
    plat::NotificationCenter::defaultCenter().post(kAudioEngineNodeParameterChanged,
                                                   QStringLiteral("QLXAudioEffectCompressor"));
    EXPECT_TRUE(vktest::waitUntil([&] { return preset->compressorSettings() == edited; }));
}

TEST_F(PresetViews, ARetryableLayoutFailureIsRetriedWithBackOffUntilItSucceeds)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Retry"));
    auto controller = std::make_shared<SimpleViewController>();
    controller->setRepresentedObject(QVariant::fromValue(preset));
    recording->calls.clear();
    recording->layoutRetryFailures = {true, true};
    controller->updateInputAudioLayout();
    EXPECT_EQ(controller->updateInputAudioLayoutRetryCount(), 1);
    EXPECT_EQ(recording->calls.count(QStringLiteral("layout")), 1);
    // A second request while a retry waits adds no second retry.
    controller->updateInputAudioLayout();
    EXPECT_EQ(controller->updateInputAudioLayoutRetryCount(), 2);
    EXPECT_TRUE(vktest::waitUntil([&] { return recording->calls.count(QStringLiteral("layout")) == 3; }, 3000));
    EXPECT_EQ(controller->updateInputAudioLayoutRetryCount(), 0) << "a success resets the count";
    vktest::spinEventLoop(1300);
    EXPECT_EQ(recording->calls.count(QStringLiteral("layout")), 3) << "no retry after the success";
    // A failure without the retry flag leaves the count and retries nothing.
    recording->layoutRetryFailures = {false};
    controller->updateInputAudioLayout();
    EXPECT_EQ(controller->updateInputAudioLayoutRetryCount(), 0);
    vktest::spinEventLoop(1300);
    EXPECT_EQ(recording->calls.count(QStringLiteral("layout")), 4);

    // An output that stays away: the retries back off to every 30 s.
    const std::vector<float> waits {
        PresetAudioViewController::layoutRetryDelaySeconds(1), PresetAudioViewController::layoutRetryDelaySeconds(2),
        PresetAudioViewController::layoutRetryDelaySeconds(3), PresetAudioViewController::layoutRetryDelaySeconds(6),
        PresetAudioViewController::layoutRetryDelaySeconds(7), PresetAudioViewController::layoutRetryDelaySeconds(500)};
    EXPECT_EQ(waits, (std::vector<float> {1, 2, 4, 30, 30, 30}));
    recording->layoutRetryFailures = {true, true, true};
    controller->updateInputAudioLayout(); // fails at 0 s, retried at 1 s, then 2 s later
    EXPECT_TRUE(vktest::waitUntil([&] { return recording->calls.count(QStringLiteral("layout")) == 6; }, 1800));
    vktest::spinEventLoop(700);
    EXPECT_EQ(recording->calls.count(QStringLiteral("layout")), 6) << "the second retry waits 2 s";
    EXPECT_TRUE(vktest::waitUntil([&] { return recording->calls.count(QStringLiteral("layout")) == 7; }, 3000));
}

TEST_F(PresetViews, TheAfterRecordingPopUpListsChoicesAndStoresThem)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("After"));
    preset->setPostRecordingAction(0);
    auto controller = shownSimpleView(preset);
    QComboBox *popup = controller->controls().postRecordingActionPopup;
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i)
        titles << (popup->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                       ? QStringLiteral("-")
                       : popup->itemText(i));
    EXPECT_EQ(
        titles,
        (QStringList {QStringLiteral("Do nothing"), QStringLiteral("-"), QStringLiteral("Enter editing mode"),
                      QStringLiteral("-"), QStringLiteral("Share to Mail"), QStringLiteral("Share to Clips"),
                      QStringLiteral("-"), QStringLiteral("Open with Viewer"), QStringLiteral("Open with Cutter")}));
    EXPECT_EQ(popup->currentIndex(), 0);

    const auto choose = [&](const QString &title) {
        popup->setFocus();
        const int index = popup->findText(title);
        ASSERT_GE(index, 0);
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    };
    choose(QStringLiteral("Share to Clips"));
    EXPECT_EQ(preset->postRecordingAction(), 3u);
    EXPECT_EQ(preset->nsSharingServiceNameToShareTo(), QStringLiteral("Clips"));
    choose(QStringLiteral("Enter editing mode"));
    EXPECT_EQ(preset->postRecordingAction(), 1u);
    EXPECT_EQ(preset->nsSharingServiceNameToShareTo(), QStringLiteral("Clips")) << "the service is kept";
    choose(QStringLiteral("Open with Cutter"));
    EXPECT_EQ(preset->postRecordingAction(), 2u);
    EXPECT_EQ(preset->postRecordAppLocation(), app(QStringLiteral("Cutter")));

    // Reselecting finds the equal entry; an unknown one leaves the selection.
    const PresetPtr other = Preset::initWithName(QStringLiteral("Other"));
    other->setPostRecordingAction(0);
    controller->setRepresentedObject(QVariant::fromValue(other));
    EXPECT_EQ(popup->currentIndex(), 0);
    controller->setRepresentedObject(QVariant::fromValue(preset));
    EXPECT_EQ(popup->currentText(), QStringLiteral("Open with Cutter"));
    preset->setPostRecordAppLocation(app(QStringLiteral("Gone")));
    controller->setRepresentedObject(QVariant::fromValue(preset));
    EXPECT_EQ(popup->currentText(), QStringLiteral("Open with Cutter"));
}

TEST_F(PresetViews, TheNoAudioWarningFadesInWhileTheRatesDiffer)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Warning"));
    auto controller = shownSimpleView(preset);
    QWidget *warning = controller->controls().noAudioWarningLabel;
    const auto opacity = [&] { return qobject_cast<QGraphicsOpacityEffect *>(warning->graphicsEffect())->opacity(); };
    EXPECT_EQ(opacity(), 0.0);
    EXPECT_EQ(warning->height(), 0);
    preset->setSelectedOutputVideoFrameRate(10.0f);
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity() == 1.0 && warning->height() > 0; }));
    preset->setSelectedOutputVideoFrameRate(-2.0f);
    EXPECT_TRUE(vktest::waitUntil([&] { return opacity() == 0.0 && warning->height() == 0; }));
    EXPECT_FALSE(PresetViewController::warningIsOpen(warning));
}

TEST_F(PresetViews, AreaCommandsAndTheOutputFolder)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Area"));
    preset->setSelectedArea(QRectF(10, 10, 100, 100));
    auto controller = shownSimpleView(preset);
    const auto &c = controller->controls();
    ASSERT_EQ(Capabilities::sharedCapabilities().screens().size(), 1u) << "the test server has one screen";
    QTest::mouseClick(c.selectFullScreenButton, Qt::LeftButton);
    const auto screen = Capabilities::sharedCapabilities().screens().front();
    EXPECT_EQ(preset->selectedArea(), QRectF(QPointF(0, 0), screen->frame.size()));
    ASSERT_NE(controller->areaWindow(), nullptr);
    EXPECT_TRUE(controller->areaWindow()->isVisible());
    EXPECT_TRUE(vktest::waitUntil([&] { return !controller->areaWindow()->isVisible(); }, 3000));
    EXPECT_TRUE(selectionModes.isEmpty()) << "one screen opens no overlay";
    QTest::mouseClick(c.selectApplicationWindowButton, Qt::LeftButton);
    QTest::mouseClick(c.selectAreaButton, Qt::LeftButton);
    EXPECT_EQ(selectionModes, (QList<int> {1, 2}));

    QTemporaryDir folder;
    std::optional<QString> answer;
    PresetViewShell::shared().chooseFolder = [&](const QString &, const QString &title) {
        EXPECT_EQ(title, QStringLiteral("Choose output destination folder"));
        return answer;
    };
    const QString before = preset->outputFileDestination() ? preset->outputFileDestination()->path() : QString();
    QTest::mouseClick(c.changeRecordingDestinationButton, Qt::LeftButton);
    EXPECT_EQ(preset->outputFileDestination() ? preset->outputFileDestination()->path() : QString(), before)
        << "cancelled";
    answer = folder.path() + QStringLiteral("/missing/deeper");
    QTest::mouseClick(c.changeRecordingDestinationButton, Qt::LeftButton);
    EXPECT_EQ(shownErrors.size(), 1) << "a folder that cannot be kept is refused with its error";
    EXPECT_EQ(preset->outputFileDestination() ? preset->outputFileDestination()->path() : QString(), before);
    answer = folder.path();
    QTest::mouseClick(c.changeRecordingDestinationButton, Qt::LeftButton);
    ASSERT_TRUE(preset->outputFileDestination());
    EXPECT_EQ(QDir(preset->outputFileDestination()->path()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(c.recordingDestination->text(), preset->outputFileDestination()->path());
}

QString viewsPactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST_F(PresetViews, DevicePopUpsFollowTheLiveListsAndChooseDevices)
{
    VK_REQUIRE_DISPLAY();
    VK_REQUIRE_PULSE();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Devices"));
    preset->activate();
    auto controller = shownSimpleView(preset);
    const auto &c = controller->controls();
    // No camera is a valid state: an empty, disabled pop-up.
    if (Capabilities::sharedCapabilities().cameras().empty()) {
        EXPECT_EQ(c.selectCameraPopup->count(), 0);
        EXPECT_FALSE(c.selectCameraPopup->isEnabled());
    } else {
        EXPECT_EQ(c.selectCameraPopup->count(), int(Capabilities::sharedCapabilities().cameras().size()));
    }
    EXPECT_EQ(c.iosDevicesPopup->count(), 0);

    const QString module = viewsPactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                       QStringLiteral("source_name=preset_views_source"),
                                       QStringLiteral("channels=2")});
    const auto cleanup = qScopeGuard([&] { viewsPactl({QStringLiteral("unload-module"), module}); });
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            for (int i = 0; i < c.selectInputDevicePopup->count(); ++i)
                if (c.selectInputDevicePopup->itemData(i).toString().contains(QStringLiteral("preset_views_source")))
                    return true;
            return false;
        },
        10000))
        << "the new source shows in the input pop-up";
    int index = -1;
    for (int i = 0; i < c.selectInputDevicePopup->count(); ++i)
        if (c.selectInputDevicePopup->itemData(i).toString().contains(QStringLiteral("preset_views_source")))
            index = i;
    recording->calls.clear();
    c.selectInputDevicePopup->setCurrentIndex(index);
    emit c.selectInputDevicePopup->activated(index);
    ASSERT_TRUE(preset->selectedAudioInputDevice());
    EXPECT_TRUE(preset->selectedAudioInputDevice()->uniqueID().contains(QStringLiteral("preset_views_source")));
    EXPECT_TRUE(recording->calls.contains(QStringLiteral("inputDevice")));
    EXPECT_EQ(c.selectInputDevicePopup->currentIndex(), index);
}

std::shared_ptr<PresetAudioMapping> viewsMapping(quint32 channels)
{
    return PresetAudioMapping::mappingForEncodingLayout(
        QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo), channels);
}

TEST_F(PresetViews, MappingRowsEditTheirChannelsAndFollowANewMapping)
{
    VK_REQUIRE_DISPLAY();
    const auto two = viewsMapping(2);
    ASSERT_TRUE(two);
    auto mappingView = std::make_shared<AudioMappingViewController>();
    mappingView->view()->resize(600, 300);
    mappingView->view()->show();
    mappingView->setRepresentedObject(plat::variantFromObject(two));
    ASSERT_TRUE(vktest::waitUntil([&] { return mappingView->stackedRowViews().size() == 2; }));
    const auto rows = mappingView->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->labelLabel()->text(), two->channelAtIndex(0)->label());
    EXPECT_EQ(rows[1]->labelLabel()->text(), two->channelAtIndex(1)->label());
    EXPECT_NE(rows[0]->labelLabel()->text(), rows[1]->labelLabel()->text());

    int layouts = 0;
    int volumes = 0;
    auto a = two->observe(QStringLiteral("layout"), plat::ObservingOption::New,
                          [&](const plat::KeyValueChange &) { ++layouts; });
    auto b = two->observe(QStringLiteral("volumes"), plat::ObservingOption::New,
                          [&](const plat::KeyValueChange &) { ++volumes; });
    // A level shows; muting drops the meter at once, the level stays.
    two->channelAtIndex(0)->setLevel(60.0f);
    EXPECT_EQ(rows[0]->levelsIndicator()->value(), 60);
    QTest::mouseClick(rows[0]->muteCheckbox(), Qt::LeftButton, {}, QPoint(6, rows[0]->muteCheckbox()->height() / 2));
    EXPECT_TRUE(two->channelAtIndex(0)->muted());
    EXPECT_EQ(rows[0]->levelsIndicator()->value(), 0);
    EXPECT_FLOAT_EQ(two->channelAtIndex(0)->level(), 60.0f);
    // The slider sets the volume; the pop-up the destination.
    rows[1]->volumeSlider()->setValue(50);
    EXPECT_FLOAT_EQ(two->channelAtIndex(1)->volume(), 0.5f);
    EXPECT_TRUE(vktest::waitUntil([&] { return volumes >= 2; }));
    QComboBox *destination = rows[1]->selectDestinationChannelPopup();
    int unusedAt = -1;
    const auto choices = two->channelAtIndex(1)->destinationChannels();
    for (int i = 0; i < int(choices.size()); ++i)
        if (choices[std::size_t(i)]->isEqual(ChannelLabel::unused().get()))
            unusedAt = i;
    ASSERT_GE(unusedAt, 0);
    destination->setCurrentIndex(unusedAt);
    emit destination->activated(unusedAt);
    EXPECT_TRUE(two->channelAtIndex(1)->destinationChannel()->isEqual(ChannelLabel::unused().get()));
    EXPECT_TRUE(vktest::waitUntil([&] { return layouts == 1; }));

    // A new mapping of four channels: four rows, none of the old.
    const auto four = viewsMapping(4);
    ASSERT_TRUE(four);
    const QList<QWidget *> oldViews = mappingView->stackedRowViews();
    mappingView->setRepresentedObject(plat::variantFromObject(four));
    ASSERT_TRUE(vktest::waitUntil([&] { return mappingView->stackedRowViews().size() == 4; }));
    for (QWidget *row : mappingView->stackedRowViews())
        EXPECT_FALSE(oldViews.contains(row));
    EXPECT_EQ(mappingView->rows().size(), 4u);
    // Anything else: no rows.
    mappingView->setRepresentedObject(QVariant(QStringLiteral("no mapping")));
    EXPECT_TRUE(vktest::waitUntil([&] { return mappingView->stackedRowViews().isEmpty(); }));
    EXPECT_TRUE(mappingView->rows().empty());
}

std::shared_ptr<AdvancedAudioViewController> shownAudioTab(const PresetPtr &preset)
{
    auto tab = std::make_shared<AdvancedAudioViewController>();
    tab->setAudioDeviceSwitcher(nullptr); // no application-sound capture device
    tab->setRepresentedObject(QVariant::fromValue(preset));
    tab->view()->resize(600, 640);
    tab->view()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tab->view()));
    vktest::spinEventLoop(50);
    return tab;
}

TEST_F(PresetViews, AudioTabInstallInvitationEffectsAndTheirEditors)
{
    VK_REQUIRE_DISPLAY();
    PresetViewShell::shared().mainWindowVisible = [] { return true; };
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Audio tab"));
    preset->setCaptureFromDisplay(true);
    auto tab = shownAudioTab(preset);
    const auto &c = tab->controls();
    // Display capture without the capture component: the invitation shows.
    EXPECT_TRUE(vktest::waitUntil([&] { return tab->soundInstallationControlsShown(); }));
    EXPECT_TRUE(c.downloadVortiqAudioCaptureButton->isVisible());
    preset->setCaptureFromDisplay(false);
    EXPECT_TRUE(vktest::waitUntil([&] { return !c.downloadVortiqAudioCaptureButton->isVisible(); }));

    // The dynamics box changes the preset and hands it to the recording side.
    recording->calls.clear();
    const bool before = preset->applyDynamics();
    QTest::mouseClick(c.dynamicsCheckbox, Qt::LeftButton, {}, QPoint(6, c.dynamicsCheckbox->height() / 2));
    EXPECT_NE(preset->applyDynamics(), before);
    EXPECT_EQ(recording->calls, QStringList {QStringLiteral("dynamics")});

    // No editor on offer: nothing opens. With one: a sheet that Escape closes.
    QTest::mouseClick(c.configureCompressorButton, Qt::LeftButton);
    EXPECT_TRUE(tab->presentedViewControllers().empty());
    recording->offersEditor = true;
    QTest::mouseClick(c.configureCompressorButton, Qt::LeftButton);
    ASSERT_EQ(tab->presentedViewControllers().size(), 1u);
    const auto sheet = tab->presentedViewControllers().front();
    EXPECT_EQ(sheet->view()->size(), QSize(640, 480));
    QWidget *window = sheet->presentationWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(vktest::waitUntil([&] { return window->isVisible(); }));
    window->activateWindow();
    vktest::spinEventLoop(50);
    QTest::keyClick(sheet->view(), Qt::Key_Escape);
    EXPECT_TRUE(vktest::waitUntil([&] { return tab->presentedViewControllers().empty(); }));
}

// In the application the audio tab talks to the recording controller's own
// sound side: its meters listen while it is shown, each tab for itself, and
// its switches reach the microphone's set-up.
TEST_F(PresetViews, TheAudioTabDrivesTheRecordingControllersSoundSide)
{
    VK_REQUIRE_DISPLAY();
    const auto controller = RecordingController::create(false);
    const std::shared_ptr<RecordingAudioSetup> audio = controller->audioSetup();
    ASSERT_TRUE(audio);
    RecordingControllerAudio::setShared(std::make_shared<RecordingControllerAudioBridge>(controller));
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Controller's sound"));
    preset->setCaptureFromDisplay(true);
    audio->disableMouseClickSounds();
    auto tab = shownAudioTab(preset);
    EXPECT_TRUE(audio->mouseClickSoundsEnabled());
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(audio->audioLevelMonitorCount(), 1u) << "the shown tab's meters listen";
    auto second = shownAudioTab(preset);
    EXPECT_EQ(audio->audioLevelMonitorCount(), 2u) << "each tab for itself";
    tab->view()->hide();
    EXPECT_EQ(audio->audioLevelMonitorCount(), 1u);
    second->view()->hide();
    EXPECT_EQ(audio->audioLevelMonitorCount(), 0u) << "hidden tabs give their meters back";
}

TEST_F(PresetViews, TheChannelsPopOverTogglesAndFollowsANewDevice)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Channels"));
    preset->setAudioInputDeviceChannelMapping(viewsMapping(2));
    auto tab = shownAudioTab(preset);
    const auto &c = tab->controls();
    if (!c.configureChannelsButton->isVisible())
        c.inputDeviceRows->setVisible(true); // the rows hide while no input device is connected
    tab->configureChannels(c.configureChannelsButton);
    const auto popover = tab->multiChannelAudioViewController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->presentingViewController());
    ASSERT_TRUE(vktest::waitUntil([&] { return popover->stackedRowViews().size() == 2; }));
    // The preset's mapping replaced while open: the rows follow.
    preset->setAudioInputDeviceChannelMapping(viewsMapping(4));
    EXPECT_TRUE(vktest::waitUntil([&] { return popover->stackedRowViews().size() == 4; }));
    // A second press closes it; the next opening makes a fresh one.
    tab->configureChannels(c.configureChannelsButton);
    EXPECT_FALSE(popover->presentingViewController());
    tab->configureChannels(nullptr);
    EXPECT_NE(tab->multiChannelAudioViewController(), popover);
}

TEST_F(PresetViews, TheAdvancedTabsAllShowTheSelectedPresetAndRebind)
{
    VK_REQUIRE_DISPLAY();
    const auto simple = makePresetSettingsForMode(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<SimpleViewController>(simple));
    const auto advanced = std::dynamic_pointer_cast<AdvancedSettingsViewController>(makePresetSettingsForMode(1));
    ASSERT_TRUE(advanced);
    const PresetPtr first = Preset::initWithName(QStringLiteral("First"));
    const PresetPtr second = Preset::initWithName(QStringLiteral("Second"));
    advanced->setRepresentedObject(QVariant::fromValue(first));
    advanced->view()->resize(640, 720);
    advanced->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(advanced->view()));
    QStringList titles;
    for (const auto &item : advanced->tabViewItems())
        titles << item->label();
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Video"), QStringLiteral("Audio"), QStringLiteral("Timer"),
                                    QStringLiteral("Visuals"), QStringLiteral("Output"), QStringLiteral("Sharing")}));
    EXPECT_EQ(advanced->tabViewItems()[2]->toolTip(),
              QStringLiteral("Configure when the recording should start and stop."));
    for (const auto &tab : advanced->tabs())
        EXPECT_EQ(tab->preset(), first) << tab->sceneClassName().toStdString();
    advanced->setRepresentedObject(QVariant::fromValue(second));
    for (const auto &tab : advanced->tabs())
        EXPECT_EQ(tab->preset(), second) << tab->sceneClassName().toStdString();
    // An edit in one tab shows in another bound to the same property.
    const auto video = advanced->tab<AdvancedVideoViewController>();
    ASSERT_TRUE(video);
    advanced->selectTab(0);
    QTest::mouseClick(video->controls().recordiOSRadioButton, Qt::LeftButton, {},
                      QPoint(6, video->controls().recordiOSRadioButton->height() / 2));
    EXPECT_FALSE(second->captureFromDisplay());
    EXPECT_TRUE(first->captureFromDisplay());
    advanced->selectTab(4);
    EXPECT_EQ(advanced->selectedTabViewItem(), advanced->tabViewItems()[4]);
    EXPECT_TRUE(advanced->tab<AdvancedOutputViewController>()->view()->isVisible());
}

TEST_F(PresetViews, TheSharingTabChoosesWhatHappensAfterRecording)
{
    VK_REQUIRE_DISPLAY();
    PresetViewShell::shared().videoSharingServices = nullptr; // the application's own list
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Sharing"));
    preset->setPostRecordingAction(0);
    auto tab = std::make_shared<AdvancedSharingViewController>();
    tab->setRepresentedObject(QVariant::fromValue(preset));
    tab->view()->resize(600, 480);
    tab->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->view()));
    const auto &c = tab->controls();
    for (const char *own : {"YouTube", "Animated GIF", "Animated PNG"})
        EXPECT_TRUE(tab->sharingServices().contains(QString::fromLatin1(own))) << own;
    EXPECT_EQ(c.shareToServicesPopup->count(), tab->sharingServices().size());
    EXPECT_TRUE(c.doNothingAfterRecordRadioButton->isChecked());

    QTest::mouseClick(c.shareToServicesAfterRecordRadioButton, Qt::LeftButton, {},
                      QPoint(6, c.shareToServicesAfterRecordRadioButton->height() / 2));
    EXPECT_EQ(preset->postRecordingAction(), 3u);
    for (QRadioButton *other :
         {c.doNothingAfterRecordRadioButton.data(), c.enterEditingModeAfterRecordRadioButton.data(),
          c.openWithAppAfterRecordRadioButton.data()})
        EXPECT_FALSE(other->isChecked());
    const int gif = c.shareToServicesPopup->findText(QStringLiteral("Animated GIF"));
    c.shareToServicesPopup->setCurrentIndex(gif);
    emit c.shareToServicesPopup->activated(gif);
    EXPECT_EQ(preset->nsSharingServiceNameToShareTo(), QStringLiteral("Animated GIF"));
    const int cutter = c.selectEditingAppPopup->findText(QStringLiteral("Cutter"));
    ASSERT_GE(cutter, 0);
    c.selectEditingAppPopup->setCurrentIndex(cutter);
    emit c.selectEditingAppPopup->activated(cutter);
    EXPECT_EQ(preset->postRecordAppLocation(), app(QStringLiteral("Cutter")));
    // The model's change shows in the radio buttons.
    preset->setPostRecordingAction(1);
    EXPECT_TRUE(c.enterEditingModeAfterRecordRadioButton->isChecked());
    EXPECT_FALSE(c.shareToServicesAfterRecordRadioButton->isChecked());
    int opened = 0;
    PresetViewShell::shared().openInternetAccounts = [&] { ++opened; };
    QTest::mouseClick(c.configureInternetAccountsButton, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST_F(PresetViews, TheImageWatermarkAsksForAnImageAndIsSwitchedOffWithoutOne)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Watermark"));
    preset->setWatermarkImage(nullptr);
    preset->setUseImageWatermark(false);
    auto view = std::make_shared<VisualisationSettingsViewController>();
    view->setRepresentedObject(QVariant::fromValue(preset));
    view->view()->resize(480, 640);
    view->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->view()));
    const auto &c = view->controls();
    QStringList animations;
    for (const QVariantMap &row : Capabilities::sharedCapabilities().mouseClickAnimations())
        animations << row.value(QStringLiteral("name")).toString();
    QStringList offered;
    for (int i = 0; i < c.mouseClickAnimationPopup->count(); ++i)
        offered << c.mouseClickAnimationPopup->itemText(i);
    EXPECT_EQ(offered, animations);
    EXPECT_EQ(offered.size(), 4);

    int asked = 0;
    std::optional<QString> answer;
    PresetViewShell::shared().chooseImage = [&](const QString &, const QString &title, const QString &) {
        ++asked;
        EXPECT_EQ(title, QStringLiteral("Choose watermark image"));
        return answer;
    };
    const auto tick = [&] {
        QTest::mouseClick(c.useImageWatermarkCheckbox, Qt::LeftButton, {},
                          QPoint(6, c.useImageWatermarkCheckbox->height() / 2));
    };
    tick(); // no image: the chooser; cancelled: unticked again
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(preset->useImageWatermark());
    EXPECT_FALSE(c.useImageWatermarkCheckbox->isChecked());

    // The button while unticked: the image is kept, the box stays unticked.
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("mark.png"));
    QImage(4, 4, QImage::Format_ARGB32).save(picture);
    answer = picture;
    QTest::mouseClick(c.chooseWatermarkImageButton, Qt::LeftButton);
    ASSERT_TRUE(preset->watermarkImage());
    EXPECT_FALSE(preset->useImageWatermark());
    EXPECT_EQ(c.watermarkImageDescription->text(), preset->watermarkImageDescription());
    // With an image: ticking asks nothing.
    tick();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(preset->useImageWatermark());
    // A file that cannot be kept: the error, the old image, the box stays.
    answer = folder.filePath(QStringLiteral("gone/none.png"));
    view->selectWatermarkImage();
    EXPECT_EQ(shownErrors.size(), 1);
    ASSERT_TRUE(preset->watermarkImage());
    EXPECT_TRUE(preset->useImageWatermark());
}

TEST_F(PresetViews, TheVisualsTabWidensForADockedPreviewAndShrinksWhenItLeaves)
{
    VK_REQUIRE_DISPLAY();
    std::shared_ptr<PreviewViewHost> host;
    QWidget *dockedInto = nullptr;
    PresetViewShell::shared().previewDocked = [] { return false; };
    PresetViewShell::shared().setPreviewViewHost = [&](const std::shared_ptr<PreviewViewHost> &h) { host = h; };
    PresetViewShell::shared().dockedViewWillAppear = [&](QWidget *layoutView) { dockedInto = layoutView; };
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Visuals"));
    auto tab = std::make_shared<AdvancedVisualisationViewController>();
    tab->setRepresentedObject(QVariant::fromValue(preset));
    EXPECT_EQ(tab->settingsViewController()->preset(), preset);
    int passedOn = 0;
    auto token = tab->settingsViewController()->observe(QStringLiteral("preset"), plat::ObservingOption::New,
                                                        [&](const plat::KeyValueChange &) { ++passedOn; });
    tab->setRepresentedObject(QVariant::fromValue(preset));
    EXPECT_EQ(passedOn, 0) << "the same preset again touches nothing";
    tab->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->view()));
    ASSERT_TRUE(vktest::waitUntil([&] { return host != nullptr; }));
    EXPECT_EQ(dockedInto, tab->layoutView());
    EXPECT_EQ(tab->layoutContainer()->width(), 0) << "detached at first";
    const QPoint origin = tab->view()->window()->pos();
    const int narrow = tab->view()->window()->width();

    host->previewWillJoinView();
    EXPECT_TRUE(vktest::waitUntil([&] { return tab->layoutContainer()->width() >= 320; }));
    host->previewDidLeaveView();
    EXPECT_TRUE(vktest::waitUntil([&] { return tab->layoutContainer()->width() == 0; }));
    EXPECT_EQ(tab->view()->window()->pos(), origin);
    EXPECT_LE(tab->view()->window()->width(), narrow + 1);
}

} // namespace
