// The glue between a scripted recording controller and recording panels:
// the status and camera tables, the three dictionaries, the observation and
// pushes from a worker thread while panels come and go.
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"

#include "tests/QLXSharedEditing/ControlPanel/ScriptedControlPanelSource.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QSizeF>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A panel that writes down what it is pushed.
class GlueRecordingPanel : public VortiqControlPanelProtocol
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
    std::mutex mutex;
    std::vector<QVariantMap> setUps;
    std::vector<unsigned> statuses;
    std::vector<unsigned> cameras;
};

struct GlueFixtureParts
{
    std::shared_ptr<ScriptedControlPanelSource> source = std::make_shared<ScriptedControlPanelSource>();
    std::shared_ptr<ControlPanelGlue> glue = ControlPanelGlue::controlPanelGlueWithSource(source);
    std::shared_ptr<GlueRecordingPanel> panel = std::make_shared<GlueRecordingPanel>();
};

} // namespace

TEST(ControlPanelGlue, RecordingStatusTableFollowsTheObservedSource)
{
    GlueFixtureParts parts;
    parts.glue->registerControlPanel(parts.panel);
    parts.glue->setupListenersOn(parts.source, {QStringLiteral("recordingStatus")}, {QStringLiteral("cameraPosition")});
    // The initial reports.
    ASSERT_EQ(parts.panel->statuses, std::vector<unsigned> {0});
    ASSERT_EQ(parts.panel->cameras, std::vector<unsigned> {0});

    struct Row
    {
        int source;
        bool scheduled;
        unsigned panel;
    };
    const Row rows[] = {{1, true, 1},  {1, false, 2}, {2, false, 3}, {3, false, 4}, {4, false, 0},
                        {5, false, 0}, {6, false, 0}, {7, false, 0}, {0, true, 0},  {2, true, 3}};
    for (const Row &row : rows) {
        parts.source->scheduled = row.scheduled;
        parts.source->setStatus(row.source);
        ASSERT_EQ(parts.panel->statuses.back(), row.panel) << "source status " << row.source;
    }
    EXPECT_EQ(parts.panel->statuses.size(), std::size(rows) + 1);
}

TEST(ControlPanelGlue, CameraStatusTableAndCameraCommands)
{
    GlueFixtureParts parts;
    parts.source->glue = parts.glue;
    parts.glue->registerControlPanel(parts.panel);
    parts.glue->setupListenersOn(parts.source, {QStringLiteral("recordingStatus")}, {QStringLiteral("cameraPosition")});

    struct Row
    {
        bool camera;
        int position;
        unsigned panel;
    };
    const Row rows[] = {{true, 0, 2}, {true, 1, 1}, {true, 2, 3}, {true, 5, 0}, {true, -1, 0}, {false, 1, 0}};
    for (const Row &row : rows) {
        parts.source->camera = row.camera;
        parts.source->setPosition(row.position);
        EXPECT_EQ(parts.panel->cameras.back(), row.panel) << row.camera << " " << row.position;
    }

    // Picking "picture in picture" asks the source for position 0, which
    // comes back through the observation as status 2.
    parts.source->camera = true;
    parts.source->changeCameraPosition(2, parts.panel.get());
    EXPECT_EQ(parts.source->animatedPositions, QList<int> {0});
    EXPECT_EQ(parts.panel->cameras.back(), 2u);
    parts.glue->changeCameraPosition(3, nullptr);
    parts.glue->changeCameraPosition(1, nullptr);
    parts.glue->changeCameraPosition(0, nullptr);
    parts.glue->changeCameraPosition(4, nullptr);
    EXPECT_EQ(parts.source->animatedPositions, (QList<int> {0, 2, 1}));
    // A source without the optional operation is not asked.
    parts.source->animatesCamera = false;
    parts.glue->changeCameraPosition(1, nullptr);
    EXPECT_EQ(parts.source->animatedPositions.size(), 3);
}

TEST(ControlPanelGlue, SetUpDictionaryKeysFollowTheSources)
{
    GlueFixtureParts parts;
    parts.glue->registerControlPanel(parts.panel);
    auto &source = *parts.source;
    source.captureRate = 60.0;
    source.outputRate = 30.0;
    source.area = QSizeF(1920, 1080);
    source.outputSize = QSizeF(1280, 720);
    source.applicationAudio = true;

    struct Row
    {
        bool display, camera, iOS, microphone;
        QString cameraName, iOSName, microphoneName;
        QStringList names; // the optional keys present
    };
    const Row rows[] = {
        {true, true, false, true, "FaceCam", "", "Built-in", {"cameraName", "microphoneName"}},
        {true, false, false, false, "FaceCam", "Phone", "Built-in", {}},
        // An iOS source gives its name and no camera name, even with a camera.
        {false, true, true, true, "FaceCam", "Phone", "Built-in", {"iOSDeviceName", "microphoneName"}},
        // Names that are absent leave their keys out.
        {true, true, false, true, QString(), QString(), QString(), {}},
        {false, false, true, false, "", "Phone", "", {"iOSDeviceName"}},
    };
    for (const Row &row : rows) {
        source.display = row.display;
        source.camera = row.camera;
        source.iOSDevice = row.iOS;
        source.microphone = row.microphone;
        source.cameraName = row.cameraName;
        source.iOSDeviceName = row.iOSName;
        source.microphoneName = row.microphoneName;
        parts.glue->updateControlPanelsFromPreset(source);
        const QVariantMap setUp = parts.panel->setUps.back();
        EXPECT_EQ(setUp.value("captureFromDisplay").toBool(), row.display);
        EXPECT_TRUE(setUp.value("recordApplicationAudio").toBool());
        EXPECT_EQ(setUp.value("captureSize").toSizeF(), QSizeF(1920, 1080));
        EXPECT_EQ(setUp.value("outputSize").toSizeF(), QSizeF(1280, 720));
        EXPECT_DOUBLE_EQ(setUp.value("captureFrameRate").toDouble(), 60.0);
        EXPECT_DOUBLE_EQ(setUp.value("targetOutputFrameRate").toDouble(), 30.0);
        QStringList optional;
        for (const char *key : {"cameraName", "iOSDeviceName", "microphoneName"}) {
            if (setUp.contains(key))
                optional << key;
        }
        EXPECT_EQ(optional, row.names);
        EXPECT_EQ(setUp.size(), 6 + row.names.size());
    }
    EXPECT_EQ(parts.panel->setUps.back().value("iOSDeviceName").toString(), "Phone");
}

TEST(ControlPanelGlue, RunningFiguresAndLevelsLeaveOutWhatIsMissing)
{
    GlueFixtureParts parts;
    auto &source = *parts.source;
    source.duration = plat::MediaTime::makeWithSeconds(75, 600);
    source.writingRate = 29.5;

    QVariantMap figures = parts.glue->currentRecordingProperties(nullptr);
    EXPECT_EQ(figures.value("duration").value<plat::MediaTime>().seconds(), 75.0);
    EXPECT_DOUBLE_EQ(figures.value("encodingRate").toDouble(), 29.5);
    // The file does not exist yet, the volume could not be read.
    EXPECT_FALSE(figures.contains("recordingSize"));
    EXPECT_FALSE(figures.contains("freeSpace"));
    source.sizeInBytes = 5'000'000;
    source.freeSpace = 7'000'000'000ULL;
    figures = parts.glue->currentRecordingProperties(nullptr);
    EXPECT_EQ(figures.value("recordingSize").value<quint64>(), 5'000'000u);
    EXPECT_EQ(figures.value("freeSpace").value<quint64>(), 7'000'000'000ULL);

    // iOS application sound: the device levels times the volume.
    source.applicationAudio = true;
    source.display = false;
    source.iosLevels = 0.5;
    source.applicationVolume = 0.5;
    EXPECT_DOUBLE_EQ(parts.glue->audioLevels(nullptr).value("appAudioLevel").toDouble(), 0.25);
    // A microphone without a device gives no level.
    source.microphone = true;
    EXPECT_FALSE(parts.glue->audioLevels(nullptr).contains("micAudioLevel"));
    // Application sound from a display while the output is not the capture
    // device (no capture device on this machine): no level at all.
    source.display = true;
    if (!AudioDevice::designatedApplicationAudioDevice()) {
        EXPECT_FALSE(parts.glue->audioLevels(nullptr).contains("appAudioLevel"));
    }

    // No source: an invalid duration and nothing else to report.
    std::shared_ptr<ControlPanelGlue> orphan;
    {
        auto gone = std::make_shared<ScriptedControlPanelSource>();
        orphan = ControlPanelGlue::controlPanelGlueWithSource(gone);
    }
    figures = orphan->currentRecordingProperties(nullptr);
    EXPECT_FALSE(figures.value("duration").value<plat::MediaTime>().isValid());
    EXPECT_DOUBLE_EQ(figures.value("encodingRate").toDouble(), 0.0);
    EXPECT_EQ(figures.size(), 2);
    EXPECT_TRUE(orphan->audioLevels(nullptr).isEmpty());
}

TEST(ControlPanelGlue, RegistrationVisibilityAndForwardedCommands)
{
    GlueFixtureParts parts;
    parts.glue->registerControlPanel(parts.panel);
    parts.glue->registerControlPanel(parts.panel);
    parts.glue->updateControlPanelsFromRecordingStatus(*parts.source);
    EXPECT_EQ(parts.panel->statuses.size(), 2u);
    parts.glue->unregisterControlPanel(parts.panel.get());
    parts.glue->updateControlPanelsFromRecordingStatus(*parts.source);
    EXPECT_EQ(parts.panel->statuses.size(), 2u);
    EXPECT_TRUE(parts.glue->controlPanels().empty());

    parts.source->monitorsLevels = true;
    parts.glue->controlPanelDidAppear(parts.panel.get());
    EXPECT_TRUE(ControlPanelGlue::isControlPanelVisible());
    EXPECT_TRUE(plat::UserDefaults::standardUserDefaults().boolForKey("kControlPanelIsVisible"));
    parts.glue->controlPanelDidDisappear(parts.panel.get());
    EXPECT_FALSE(ControlPanelGlue::isControlPanelVisible());
    parts.glue->startRecording(nullptr);
    parts.glue->stopRecording(nullptr);
    parts.glue->pauseRecording(nullptr);
    parts.glue->resumeRecording(nullptr);
    parts.glue->abortRecording(nullptr);
    parts.glue->retakeRecording(nullptr);
    EXPECT_EQ(parts.source->takeCalls(), (QStringList {"registerMonitor", "unregisterMonitor", "start", "stop", "pause",
                                                       "resume", "abort", "retake"}));
}

TEST(ControlPanelGlue, PushesFromAWorkerWhilePanelsRegister)
{
    GlueFixtureParts parts;
    parts.glue->setupListenersOn(parts.source, {QStringLiteral("recordingStatus")}, {});
    std::atomic<bool> started {false};
    std::thread worker([&] {
        started = true;
        for (int i = 0; i < 2000; ++i)
            parts.source->setStatus(i % 4);
    });
    while (!started)
        std::this_thread::yield();
    // Panels come and go while the worker pushes.
    std::vector<std::shared_ptr<GlueRecordingPanel>> panels;
    for (int i = 0; i < 300; ++i) {
        auto panel = std::make_shared<GlueRecordingPanel>();
        parts.glue->registerControlPanel(panel);
        panels.push_back(panel);
        if (panels.size() % 3 == 0)
            parts.glue->unregisterControlPanel(panels[panels.size() / 2].get());
    }
    worker.join();
    // The last registered panel is still there and hears the next push.
    parts.source->setStatus(2);
    EXPECT_EQ(panels.back()->statuses.back(), 3u);
    EXPECT_EQ(parts.glue->controlPanels().size(), 200u);
}
