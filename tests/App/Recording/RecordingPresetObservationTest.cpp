// The recording controller as the control panel's data source and as the
// watcher of its preset, with its real capture object on the test X server:
// the panel's rows and pushes following preset changes, the camera buttons,
// the panel's visibility and level monitoring, the sync series a setting
// change starts (or, for the watermark's text and while one waits, does
// not), the shortcuts the key-press builder ignores, the switch to another
// selected preset, a preset without a screen after a screen change, the
// developer statistics window over a running recording, and the audio
// graph window.
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingControllerControlPanel.h"
#include "Recording/SuperQueueSeries.h"
#include "UI/Developer/DeveloperStatisticsWindowController.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/Visualization/KeypressStringConstuctor.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/DOTGraph/DOTGraphWindowController.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class ObservedPanel : public VortiqControlPanelProtocol
{
public:
    void initialRecordingPropertiesDidChange(const QVariantMap &properties) override
    {
        std::lock_guard lock(mutex);
        setUps.push_back(properties);
    }
    void recordingStatusDidChange(unsigned status) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    }
    void cameraStatusDidChange(unsigned status) override
    {
        std::lock_guard lock(mutex);
        cameras.push_back(status);
    }
    QVariantMap lastSetUp()
    {
        std::lock_guard lock(mutex);
        return setUps.empty() ? QVariantMap() : setUps.back();
    }
    std::mutex mutex;
    std::vector<QVariantMap> setUps;
    std::vector<unsigned> statuses;
    std::vector<unsigned> cameras;
};

struct PresetObservation : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay()) << "the recording controller needs the test X server";
        ASSERT_TRUE(folder.isValid());
        PresetManager::resetSharedManagerForTesting();
        OSGHostView::registerSceneViewInterface();
        RecordingController::setAlertRunner([](const RecordingController::Alert &, bool *) { return 1001; });
        RecordingController::setErrorPresenter([](const plat::ErrorPtr &) {});
        QObject::connect(&modalCloser, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        modalCloser.start(100);
        preset = Preset::initWithName(QStringLiteral("Observed"));
        preset->setCaptureFromDisplay(true);
        preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
        preset->setSelectedAreaIsFullscreen(false);
        preset->setSelectedArea(QRectF(0, 0, 320, 240));
        preset->setRecordCamera(false);
        preset->setShowCountdownTimer(false);
        preset->setRecordApplicationAudio(false);
        preset->setRecordAudioInputDevice(false);
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
        PresetManager::sharedManager().addPreset(preset);
        PresetManager::sharedManager().setSelectedPreset(preset);
        // Start-up follows the selected preset: it becomes the recording preset.
        controller = RecordingController::create();
        ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingPreset() == preset; }, 20000));
        settle();
        source = std::dynamic_pointer_cast<RecordingControlPanelSource>(controller->controlPanelDataSource());
        ASSERT_TRUE(source);
    }

    void TearDown() override
    {
        if (controller) {
            settle();
            bool done = false;
            controller->asyncCleanUp([&done] { done = true; });
            EXPECT_TRUE(vktest::waitUntil([&done] { return done; }, 20000)) << "tear-down never finished";
        }
        RecordingController::setAlertRunner(nullptr);
        RecordingController::setErrorPresenter(nullptr);
        PresetManager::resetSharedManagerForTesting();
    }

    void settle()
    {
        EXPECT_TRUE(vktest::waitUntil([&] { return controller->superQueue()->operationCount() == 0; }, 20000))
            << "series still queued";
    }

    QTemporaryDir folder;
    QTimer modalCloser;
    std::shared_ptr<RecordingController> controller;
    std::shared_ptr<RecordingControlPanelSource> source;
    std::shared_ptr<Preset> preset;
};

} // namespace

TEST_F(PresetObservation, ThePanelsRowsFollowThePresetAndItsChanges)
{
    EXPECT_TRUE(source->isCapturingFromDisplay());
    EXPECT_FALSE(source->isCapturingFromiOSDevice());
    EXPECT_FALSE(source->isCapturingApplicationAudio());
    EXPECT_EQ(source->selectedAreaInPoints(), QSizeF(320, 240));
    EXPECT_DOUBLE_EQ(source->videoCaptureFrameRate(), preset->videoCaptureFrameRate());
    EXPECT_EQ(source->outputVideoSizeInPixels(), preset->outputVideoSizeInPixels());
    // No movie yet: no sizes.
    EXPECT_EQ(source->recordingSizeInBytes(), 0u);
    EXPECT_EQ(source->freeSpaceOnRecordingVolume(), 0u);
    EXPECT_EQ(source->recordingStatus(), 0);

    auto panel = std::make_shared<ObservedPanel>();
    controller->controlPanelGlue()->registerControlPanel(panel);
    // A setting the panel shows: pushed at once, also without a sync.
    preset->setRecordApplicationAudio(true);
    EXPECT_TRUE(source->isCapturingApplicationAudio());
    EXPECT_EQ(panel->lastSetUp().value(QStringLiteral("recordApplicationAudio")).toBool(), true);
    preset->setSelectedArea(QRectF(0, 0, 640, 360));
    EXPECT_EQ(panel->lastSetUp().value(QStringLiteral("captureSize")).toSizeF(), QSizeF(640, 360));
    EXPECT_EQ(source->selectedAreaInPoints(), QSizeF(640, 360));
    settle();
    // Another preset selected: the rows are that preset's.
    const PresetPtr other = Preset::initWithName(QStringLiteral("Other"));
    other->setCaptureFromDisplay(true);
    other->setSelectedScreen(plat::ScreenList::shared().mainScreen());
    other->setSelectedAreaIsFullscreen(false);
    other->setSelectedArea(QRectF(0, 0, 200, 100));
    other->setRecordApplicationAudio(false);
    other->setRecordAudioInputDevice(false);
    PresetManager::sharedManager().addPreset(other);
    PresetManager::sharedManager().setSelectedPreset(other);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingPreset() == other; }, 20000));
    settle();
    EXPECT_EQ(source->selectedAreaInPoints(), QSizeF(200, 100));
    EXPECT_FALSE(source->isCapturingApplicationAudio());
    EXPECT_EQ(panel->lastSetUp().value(QStringLiteral("captureSize")).toSizeF(), QSizeF(200, 100));
    // The old preset's changes no longer reach the panel.
    const size_t pushes = panel->setUps.size();
    preset->setRecordApplicationAudio(false);
    EXPECT_EQ(panel->setUps.size(), pushes);
}

TEST_F(PresetObservation, CameraButtonsVisibilityAndLevelMonitoring)
{
    auto panel = std::make_shared<ObservedPanel>();
    source->changeCameraPosition(1, panel.get());
    EXPECT_EQ(controller->cameraPosition(), 1);
    source->changeCameraPosition(2, panel.get());
    EXPECT_EQ(controller->cameraPosition(), 0);
    source->changeCameraPosition(3, panel.get());
    EXPECT_EQ(controller->cameraPosition(), 2);
    source->changeCameraPosition(9, panel.get());
    EXPECT_EQ(controller->cameraPosition(), 2);

    const std::size_t monitorsBefore = controller->audioLevelMonitorCount();
    source->controlPanelDidAppear(panel.get());
    EXPECT_TRUE(ControlPanelGlue::isControlPanelVisible());
    EXPECT_TRUE(plat::UserDefaults::standardUserDefaults().boolForKey(ControlPanelGlue::kControlPanelIsVisible));
    EXPECT_EQ(controller->audioLevelMonitorCount(), monitorsBefore + 1);
    EXPECT_TRUE(source->isMonitoringLevelsFor(panel.get()));
    source->controlPanelDidDisappear(panel.get());
    EXPECT_FALSE(ControlPanelGlue::isControlPanelVisible());
    EXPECT_EQ(controller->audioLevelMonitorCount(), monitorsBefore);
    EXPECT_FALSE(source->isMonitoringLevelsFor(panel.get()));
}

TEST_F(PresetObservation, AStatusChangeReachesThePanelsThroughTheSource)
{
    auto panel = std::make_shared<ObservedPanel>();
    controller->controlPanelGlue()->registerControlPanel(panel);
    controller->setRecordingStatus(RecordingController::kRecordingStatusStarting);
    controller->setRecordingStatus(RecordingController::kRecordingStatusIdle);
    std::lock_guard lock(panel->mutex);
    ASSERT_GE(panel->statuses.size(), 2u);
    EXPECT_EQ(panel->statuses[panel->statuses.size() - 2], 2u) << "starting";
    EXPECT_EQ(panel->statuses.back(), 0u);
}

TEST_F(PresetObservation, TheWatermarksTextRefreshesWithoutASyncAndOtherSettingsSyncOnce)
{
    preset->setWatermarkText(QStringLiteral("Draft"));
    EXPECT_EQ(controller->superQueue()->operationCount(), 0u) << "the text alone is refreshed";
    preset->setUseTextWatermark(!preset->useTextWatermark());
    EXPECT_GE(controller->superQueue()->operationCount(), 1u) << "a full sync started";
    settle();

    // While a sync waits behind a running series, further changes join it.
    std::shared_ptr<SuperQueueSeries> blocker = controller->superQueue()->createNewDependentSeriesOfTasks(
        QStringLiteral("blocker"));
    SuperQueueSeries::Completion release;
    blocker->appendFencedTaskWithName(QStringLiteral("hold"),
                                      [&release](const std::shared_ptr<SuperQueueSeries> &, plat::ErrorPtr *,
                                                 SuperQueueSeries::Completion completion) {
                                          release = std::move(completion);
                                          return true;
                                      });
    controller->superQueue()->startSeries(blocker);
    ASSERT_TRUE(vktest::waitUntil([&] { return bool(release); }, 10000));
    preset->setShowMousePointer(!preset->showMousePointer());
    ASSERT_TRUE(controller->superQueue()->seriesWithNameIsPending(RecordingController::kSyncCurrentPresetSeries));
    const std::size_t queued = controller->superQueue()->operationCount();
    for (int i = 0; i < 5; ++i)
        preset->setForceKeysToUppercase(!preset->forceKeysToUppercase());
    EXPECT_EQ(controller->superQueue()->operationCount(), queued) << "no further series";
    release(true, nullptr);
    settle();
}

TEST_F(PresetObservation, TheKeyPressBuilderIgnoresTheShortcutsWhileTheyAreOn)
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    const bool wasEnabled = preferences.shortcutsEnabled();
    plat::UserDefaults::standardUserDefaults().setBool(true, kShortcutsEnabled);
    controller->updateKeypressConstructorForPreset(preset);
    ASSERT_TRUE(controller->keypressConstructor());
    const QStringList ignored = controller->keypressConstructor()->keyCombinationsToIgnore();
    EXPECT_FALSE(ignored.isEmpty());
    EXPECT_TRUE(
        ignored.contains(VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(kShortcutStartRecording)));
    // Switched off: the builder follows the setting and ignores nothing.
    plat::UserDefaults::standardUserDefaults().setBool(false, kShortcutsEnabled);
    EXPECT_TRUE(
        vktest::waitUntil([&] { return controller->keypressConstructor()->keyCombinationsToIgnore().isEmpty(); }));
    plat::UserDefaults::standardUserDefaults().setBool(wasEnabled, kShortcutsEnabled);
}

TEST_F(PresetObservation, APresetWithoutAScreenGetsTheMainScreenAfterAScreenChange)
{
    ASSERT_TRUE(plat::ScreenList::shared().mainScreen());
    preset->setSelectedScreen(nullptr);
    settle();
    controller->screenParametersChanged();
    ASSERT_TRUE(preset->selectedScreen());
    EXPECT_EQ(preset->selectedScreen()->displayID, plat::ScreenList::shared().mainScreen()->displayID);
    EXPECT_TRUE(preset->selectedAreaIsFullscreen());
    EXPECT_EQ(preset->selectedArea().size(), plat::ScreenList::shared().mainScreen()->frame.size());
    settle();
}

TEST_F(PresetObservation, TheDeveloperWindowShowsARunningRecordingAndDeletesOnlyWhenConfirmed)
{
    int done = 0;
    controller->startRecording(preset, nullptr,
                               [&](bool, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &) { ++done; });
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2 || done > 0; }, 30000));
    ASSERT_EQ(controller->recordingStatus(), 2) << "the recording never began";

    const auto window = DeveloperStatisticsWindowController::create([this] { return controller; });
    EXPECT_EQ(window->preset(), preset) << "it follows the selected preset";
    EXPECT_EQ(window->window()->objectName(), QStringLiteral("devStats"));
    EXPECT_TRUE(window->timer()->isActive());
    EXPECT_EQ(window->timer()->interval(), 1000);
    QStringList announced;
    std::vector<plat::ObservationToken> tokens;
    for (const QString &key : DeveloperStatisticsWindowController::summaryKeys())
        tokens.push_back(
            window->observe(key, {}, [&announced, key](const plat::KeyValueChange &) { announced << key; }));
    // The one-second refresh, as the timer runs it.
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return announced.size() >= DeveloperStatisticsWindowController::summaryKeys().size(); }, 3000));
    EXPECT_EQ(announced.mid(0, DeveloperStatisticsWindowController::summaryKeys().size()),
              DeveloperStatisticsWindowController::summaryKeys());
    EXPECT_EQ(window->labelTextForKey(QStringLiteral("projectLocation")), preset->name());
    const QString capture = window->labelTextForKey(QStringLiteral("captureSummary"));
    EXPECT_FALSE(capture.isEmpty());
    EXPECT_EQ(capture, controller->captureSummary());
    EXPECT_FALSE(window->labelTextForKey(QStringLiteral("sceneGeometrySummary")).isEmpty());
    EXPECT_FALSE(window->labelTextForKey(QStringLiteral("encoderGeometrySummary")).isEmpty());
    EXPECT_TRUE(
        window->window()->windowTitle().startsWith(QStringLiteral("Properties for Preset at Observed, Group: ")));
    const auto segments = window->sortedSegments();
    ASSERT_FALSE(segments.empty());
    EXPECT_TRUE(vktest::waitUntil([&] { return window->segmentTableView()->rowCount() == int(segments.size()); }));

    controller->stopRecording();
    ASSERT_TRUE(vktest::waitUntil([&] { return done > 0; }, 30000));
    settle();

    // Nothing selected: the question lists nothing, and OK removes nothing.
    QString asked;
    window->setAlertRunner([&asked](const QString &, const QString &, const QString &, const QString &message) {
        asked = message;
        return 1000;
    });
    const size_t before = window->sortedSegments().size();
    window->deleteSelected();
    EXPECT_TRUE(
        asked.startsWith(QStringLiteral("Are you sure you want to delete these segments? There's no undo!\r\n\r\n")));
    EXPECT_EQ(window->sortedSegments().size(), before);
    // One row selected, "Cancel": it stays; "OK": it goes.
    window->reloadList();
    vktest::spinEventLoop(50);
    window->segmentTableView()->selectRow(0);
    const auto chosen = window->selectedSegments();
    ASSERT_EQ(chosen.size(), 1u);
    window->setAlertRunner([](const QString &, const QString &, const QString &, const QString &) { return 1001; });
    window->deleteSelected();
    EXPECT_EQ(window->sortedSegments().size(), before);
    window->setAlertRunner([&asked](const QString &, const QString &, const QString &, const QString &message) {
        asked = message;
        return 1000;
    });
    window->deleteSelected();
    EXPECT_TRUE(asked.endsWith(chosen.front()->readableUID() + QLatin1Char('/')
                               + StringCMTimeAdditions::niceStringForCMTimeRange(chosen.front()->targetTimeRange())));
    const auto after = window->sortedSegments();
    EXPECT_EQ(after.size(), before - 1);
    EXPECT_EQ(std::find(after.begin(), after.end(), chosen.front()), after.end());
}

// The audio graph diagnostic: the controller's microphone graph drawn in a
// window twice a second until the window is closed.
TEST_F(PresetObservation, TheAudioGraphWindowShowsTheMicrophoneGraphUntilClosed)
{
    ASSERT_TRUE(controller->audioSetup());
    EXPECT_FALSE(controller->audioSetup()->graphRefreshInterval());
    controller->showGraphForAudioEngine(2.0f);
    ASSERT_TRUE(controller->audioSetup()->graphRefreshInterval());
    EXPECT_DOUBLE_EQ(*controller->audioSetup()->graphRefreshInterval(), 0.5);

    // The picture comes from the dot program, off the main thread.
    DOTGraphWindowController *window = nullptr;
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            for (QWidget *shown : QApplication::topLevelWidgets())
                if (auto *graph = qobject_cast<DOTGraphWindowController *>(shown);
                    graph && graph->isVisible() && !graph->imageView()->pixmap().isNull())
                    window = graph;
            return window != nullptr;
        },
        30000))
        << "no graph window with a picture";
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Audio Graph"));
    EXPECT_GT(window->imageView()->pixmap().width(), 20);

    window->close();
    EXPECT_TRUE(vktest::waitUntil([&] { return !controller->audioSetup()->graphRefreshInterval(); }, 5000))
        << "closing the window stops the refreshes";
}
