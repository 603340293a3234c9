// A recording made the way the user makes one, through the application's own
// objects on the test services:
//   - a preset in the presets file: 1280 x 720 at the top-left point
//     (200, 150) of the screen, 30 frames a second, a QuickTime movie with
//     H.264 and AAC, the test microphone and the application sound, magenta
//     filled-circle clicks and key presses, no countdown;
//   - the signal client's numbered picture filling that area, a 440 Hz tone
//     into the microphone and a 1 kHz tone to the default output;
//   - the menu's record command starts; XTest presses the left button at the
//     area's centre at 2 s (or once the recorder hears the pointer) and releases it 0.5 s after the application drew
//     its marker, and types "K" at 3 s (or 0.5 s after the release); the
//     menu's stop command stops at 6 s (or 1.7 s after the key).
// The movie is read back with ffprobe and FFmpeg (tracks, length, frame
// times, both tones by FFT, the click marker, the key strip and the pointer
// in the pictures), the recording's archive and the list of recent
// recordings with our unarchiver and with plistutil.
// A second case aborts a recording in its countdown: no movie is left.
#include "App/AppDelegate.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Input/XTestInjector.h"
#include "tests/e2e/E2eControllerAlerts.h"
#include "tests/e2e/E2eDesktopPowerServices.h"
#include "tests/e2e/E2eMovieCheck.h"
#include "tests/e2e/E2eRig.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace controller_e2e {

// The captured area in root pixels (top-left origin) and its centre.
const QRect kArea(200, 150, 1280, 720);
const QPoint kPress(840, 510);
// The pictures are read at half size.
constexpr int kHalfWidth = 640;
constexpr int kHalfHeight = 360;

std::string describe(const plat::ErrorPtr &error)
{
    return error ? error->description().toStdString() : std::string("(no error)");
}

// Runs a program; its standard output in *out. Empty when it ran well.
QString runProgram(const QString &program, const QStringList &arguments, QByteArray *out)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
    if (out)
        *out = process.readAllStandardOutput();
    return {};
}

// Every picture of the movie's first video track at half size, RGB, with
// its time.
struct ColourFrames
{
    QString error;
    std::vector<double> times;
    QByteArray pixels; // kHalfWidth * kHalfHeight * 3 a frame

    std::size_t count() const { return std::min(times.size(), std::size_t(pixels.size()) / frameBytes()); }
    static std::size_t frameBytes() { return std::size_t(kHalfWidth) * kHalfHeight * 3; }
    const quint8 *frame(std::size_t index) const
    {
        return reinterpret_cast<const quint8 *>(pixels.constData()) + index * frameBytes();
    }
};

ColourFrames colourFrames(const QString &path)
{
    ColourFrames frames;
    QByteArray times;
    frames.error = runProgram(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                               QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                               QStringLiteral("frame=best_effort_timestamp_time"), QStringLiteral("-of"),
                               QStringLiteral("csv=p=0"), path},
                              &times);
    if (!frames.error.isEmpty())
        return frames;
    for (const QByteArray &line : times.split('\n'))
        if (!line.trimmed().isEmpty())
            frames.times.push_back(line.trimmed().toDouble());
    frames.error = runProgram(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                               QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-vf"),
                               QStringLiteral("scale=%1:%2:flags=area,format=rgb24").arg(kHalfWidth).arg(kHalfHeight),
                               QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-f"),
                               QStringLiteral("rawvideo"), QStringLiteral("-")},
                              &frames.pixels);
    return frames;
}

// What a half-size picture holds inside a rectangle (half-size pixels).
struct RegionCount
{
    int magenta = 0;
    int white = 0;
    int black = 0;
    int light = 0; // light grey to white
    double magentaX = 0; // centroid of the magenta pixels
    double magentaY = 0;
};

RegionCount countIn(const quint8 *frame, const QRect &region)
{
    RegionCount count;
    const QRect clipped = region.intersected(QRect(0, 0, kHalfWidth, kHalfHeight));
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const quint8 *p = frame + (std::size_t(y) * kHalfWidth + std::size_t(x)) * 3;
            if (p[0] > 150 && p[2] > 150 && p[1] < 110) {
                ++count.magenta;
                count.magentaX += x;
                count.magentaY += y;
            }
            if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                ++count.white;
            if (p[0] < 14 && p[1] < 14 && p[2] < 14)
                ++count.black;
            // Plain comparisons: this runs for every pixel of every frame,
            // and test code is built without optimisation.
            const int red = p[0], green = p[1], blue = p[2];
            const int high = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
            const int low = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
            if (low > 60 && high - low < 40)
                ++count.light;
        }
    if (count.magenta > 0) {
        count.magentaX /= count.magenta;
        count.magentaY /= count.magenta;
    }
    return count;
}

// The client flashes white for 150 ms at every whole second of its own
// clock (it started before the recording, so at no fixed movie time): a
// picture mostly white is a flash, left out of the checks that look for white.
bool isFlash(const RegionCount &whole) { return whole.white > kHalfWidth * kHalfHeight / 3; }

class ControllerEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        VK_REQUIRE_PULSE();
        VK_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(folder.isValid());
        // Sleep can be prevented, as on a desktop: no alert about it in the pictures.
        e2e::useSessionBusAsSystemBus();
        screenSaver = e2e::fakeScreenSaver();
        login = e2e::fakeLoginManager();
        ASSERT_TRUE(screenSaver->isRegistered() && login->isRegistered());
        // The application's folders are the test's own.
        for (const char *sub : {"data", "config", "cache", "movies"})
            QDir(folder.path()).mkpath(QString::fromLatin1(sub));
        qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(folder.path()).filePath(QStringLiteral("cache")).toUtf8());
        movies = QDir(folder.path()).filePath(QStringLiteral("movies"));
        AppDelegate::initializeProcess();
        RecentRecordingsManager::resetSharedManagerForTesting();
        PresetManager::resetSharedManagerForTesting();
        OSGHostView::registerSceneViewInterface();
        controllerAlerts.install();
    }

    void TearDown() override
    {
        delegate.reset();
        if (controller) {
            bool done = false;
            controller->asyncCleanUp([&done] { done = true; });
            EXPECT_TRUE(vktest::waitUntil([&] { return done; }, 30000)) << "tear-down never finished";
        }
        RecordingController::setAlertRunner(nullptr);
        RecordingController::setErrorPresenter(nullptr);
        RecentRecordingsManager::resetSharedManagerForTesting();
        PresetManager::resetSharedManagerForTesting();
    }

    // Writes the presets file with `preset` the default and selected, then lets the
    // application read it back as it does at launch.
    void writePresetsFile(const std::shared_ptr<Preset> &preset)
    {
        PresetManager &writer = PresetManager::sharedManager();
        writer.addPreset(preset, 0);
        // The main window opens in its basic mode, which records the default preset.
        writer.setDefaultPreset(preset);
        writer.setSelectedPreset(preset);
        plat::ErrorPtr error;
        ASSERT_TRUE(writer.savePresets(&error)) << describe(error);
        ASSERT_TRUE(QFileInfo::exists(PresetManager::presetsFile()));
        PresetManager::resetSharedManagerForTesting();
    }

    void launch()
    {
        manager = RecentRecordingsManager::sharedManager();
        ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 30000));
        controller = RecordingController::create(true);
        ASSERT_TRUE(controller);
        AppDelegate::Services services;
        const auto shared = manager;
        const auto recorder = controller;
        services.recentRecordings = [shared] { return shared; };
        services.recordingController = [recorder] { return recorder; };
        delegate = std::make_unique<AppDelegate>(services);
        delegate->setAlertRunner([this](const QString &message, const QString &, const QStringList &) {
            alerts << message;
            return 1000;
        });
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(delegate->mainWindowController());
    }

    // Triggers a menu command of the main menu.
    void menuCommand(int tag)
    {
        delegate->validateMenus();
        QAction *item = delegate->menuItemWithTag(tag);
        ASSERT_TRUE(item) << "no menu item " << tag;
        ASSERT_TRUE(item->isEnabled()) << "menu item " << tag << " is disabled";
        item->trigger();
    }

    // The preset the test records with, from the presets file.
    std::shared_ptr<Preset> makePreset(const QString &microphoneName)
    {
        plat::CaptureDevicePtr microphone;
        EXPECT_TRUE(vktest::waitUntil(
            [&] { return bool(microphone = plat::CaptureDevice::deviceWithUniqueID(microphoneName)); }, 10000));
        plat::DisplayID display {};
        QRectF crop;
        EXPECT_TRUE(e2e::displayAndCropForWindow(kArea, &display, &crop));
        auto preset = Preset::initWithName(QStringLiteral("Controller end to end"));
        preset->setCaptureFromDisplay(true);
        preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
        preset->setSelectedAreaIsFullscreen(false);
        preset->setSelectedArea(crop);
        preset->setSelectedVideoCaptureFrameRate(30.0f);
        preset->setRecordCamera(false);
        preset->setShowCountdownTimer(false);
        preset->setMinimizeWindowsWhenStartingRecording(false);
        preset->setRecordApplicationAudio(true);
        preset->setSelectedAudioInputDevice(microphone);
        preset->setRecordAudioInputDevice(true);
        EXPECT_TRUE(vktest::waitUntil([&] { return preset->selectedAudioInputAudioDevice() != nullptr; }, 10000))
            << "the microphone is not among the sound devices";
        preset->setOutputVideoCodec(plat::kVideoCodecH264);
        preset->setShowMousePointer(true);
        preset->setAnimateMouseClicks(true);
        preset->setAnimateMouseClicksAnimationIdentifier(kMouseAnimationCircleFilled);
        preset->setMouseClickAnimationColor(QColor::fromRgbF(1, 0, 1));
        preset->setVisualiseKeyPresses(true);
        preset->setEnterEditingModeAfterRecord(false);
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(movies));
        return preset;
    }

    void recordSixSeconds();

    // Click markers in the live scene now (read under the scene's graph lock).
    int liveClickMarkers() const
    {
        const auto live = controller ? controller->recordingSceneAndProject() : nullptr;
        const auto scene = live ? live->scene() : nullptr;
        if (!scene)
            return 0;
        int count = 0;
        std::lock_guard lock(scene->graphLock());
        OSGUtils::findNodesWithName(RecordingOSGHelper::kClickAnimationGeodeName, scene->getSceneRoot(),
                                    [&count](osg::Node *) { ++count; });
        return count;
    }

    QTemporaryDir folder;
    QString movies;
    std::unique_ptr<FakeBusService> screenSaver;
    std::unique_ptr<FakeBusService> login;
    e2e::ControllerAlerts controllerAlerts;
    QStringList &alerts = controllerAlerts.alerts;
    std::shared_ptr<RecentRecordingsManager> manager;
    std::shared_ptr<RecordingController> controller;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace controller_e2e

using namespace controller_e2e;

// The whole recording and its checks.
void controller_e2e::ControllerEndToEnd::recordSixSeconds()
{
    e2e::E2eWorld world(true, kArea.size(), kArea.topLeft());
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    ASSERT_EQ(world.windowPixels(), kArea);
    vktest::XTestInjector input;
    ASSERT_TRUE(input.isValid());
    input.moveTo(kArea.x() + 100, kArea.y() + 100);
    {
        const auto preset = makePreset(world.microphoneName());
        ASSERT_FALSE(HasFailure());
        writePresetsFile(preset);
    }
    launch();
    ASSERT_FALSE(HasFailure());
    const std::shared_ptr<Preset> preset = PresetManager::sharedManager().selectedPreset();
    ASSERT_TRUE(preset) << "the presets file's selection";
    ASSERT_EQ(preset->name(), QStringLiteral("Controller end to end"));

    // The application's recording ends with the after-recording workflow;
    // the controller's completion is watched through its status.
    std::vector<int> statuses;
    double stoppedAt = -1; // movie seconds when the status left "recording" (the capture had stopped)
    double movieZero = 0;
    auto token = controller->observe(RecordingController::kRecordingStatusKey, {}, [&](const plat::KeyValueChange &) {
        const int status = controller->recordingStatus();
        if (!statuses.empty() && statuses.back() == 2 && status != 2 && stoppedAt < 0)
            stoppedAt = plat::HostClock::toSeconds(plat::HostClock::now()) - movieZero;
        statuses.push_back(status);
    });
    const int listed = int(manager->numberOfRecentRecordings());
    menuCommand(AppDelegate::kTagStartRecording);
    // The writer starts once the live scene has composed its first picture:
    // a cold software renderer builds its programs first, which takes many
    // seconds on a loaded machine.
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2; }, 60000))
        << "the recording never began; alerts: " << alerts.join(QStringLiteral(" | ")).toStdString();
    // The movie's time zero is when the capture object began setting its
    // writer up; the input follows the movie's clock.
    const std::shared_ptr<QLXAVCaptureImpl> capture = controller->qlxCaptureImpl();
    ASSERT_TRUE(capture);
    movieZero = capture->assetWriterSetupHostTime().seconds();
    ASSERT_GT(movieZero, 0.0);
    const auto waitUntilSecond = [&](double second) {
        vktest::waitUntil([&] { return plat::HostClock::toSeconds(plat::HostClock::now()) >= movieZero + second; },
                          20000);
    };
    const auto movieSecondsNow = [&] { return plat::HostClock::toSeconds(plat::HostClock::now()) - movieZero; };
    waitUntilSecond(1.0);
    input.moveTo(kPress.x(), kPress.y());
    // The recorder hears input once its event tap has gone through its
    // start-up steps, about two seconds after the recording began, later on
    // a loaded machine: the pointer is nudged about the press until the
    // recorder hands on an event (its own handler still gets every one), or a
    // press made earlier would not be heard at all.
    const std::shared_ptr<RealtimeMetadataRecorder> recorder = controller->metadataRecorder();
    ASSERT_TRUE(recorder);
    const auto heard = std::make_shared<std::atomic<int>>(0);
    const MetadataRecorder::EventHandler handler = recorder->eventHandler();
    recorder->setEventHandler([handler, heard](const plat::InputEventPtr &event) {
        ++*heard;
        if (handler)
            handler(event);
    });
    int nudge = 0;
    QElapsedTimer sinceNudge;
    sinceNudge.start();
    const bool listening = vktest::waitUntil(
        [&] {
            if (heard->load() > 0)
                return true;
            if (sinceNudge.elapsed() >= 50) {
                input.moveTo(kPress.x() + (++nudge % 2), kPress.y());
                sinceNudge.restart();
            }
            return false;
        },
        20000);
    recorder->setEventHandler(handler);
    ASSERT_TRUE(listening) << "the recorder never heard the pointer";
    input.moveTo(kPress.x(), kPress.y());
    // The input goes in when this thread, which is also the application's
    // main thread, comes round to it, and the application draws the marker
    // once its main thread has the press: on a loaded machine each can be
    // late by a good part of a second. The pictures are judged from when
    // each really happened.
    waitUntilSecond(2.0);
    input.buttonDown(1);
    const double pressedAt = movieSecondsNow();
    ASSERT_TRUE(vktest::waitUntil([&] { return liveClickMarkers() > 0; }, 20000)) << "the press drew no marker";
    const double markerAt = movieSecondsNow();
    waitUntilSecond(markerAt + 0.5);
    input.buttonUp(1);
    const double releasedAt = movieSecondsNow();
    waitUntilSecond(std::max(3.0, releasedAt + 0.5));
    input.tap(vktest::xKeycodeFor(plat::VirtualKey::kK));
    const double keyAt = movieSecondsNow();
    // The key's pictures are looked at until 1.5 s after it.
    waitUntilSecond(std::max(6.0, keyAt + 1.7));
    // The drawing ticks half a frame after the screen's grabs.
    EXPECT_TRUE(vktest::waitUntil([&] { return controller->drawingTickGridFiring() != 0; }, 10000))
        << "the drawing timer never moved onto the grab's grid";
    const double tickAt = plat::HostClock::toSeconds(controller->drawingTickGridFiring()) - movieZero;
    const double stopAt = movieSecondsNow();
    menuCommand(AppDelegate::kTagStopRecording);
    ASSERT_TRUE(vktest::waitUntil([&] { return int(manager->numberOfRecentRecordings()) == listed + 1; }, 60000))
        << "the recording never reached the list; alerts: " << alerts.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 0; }, 30000));
    EXPECT_EQ(statuses.front(), 1);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 2), statuses.end());
    EXPECT_EQ(statuses.back(), 0);
    const std::shared_ptr<RecentRecording> recording = manager->objectAtIndexedSubscript(0);
    ASSERT_TRUE(recording) << "the new recording heads the list";
    ASSERT_TRUE(recording->movieFile());
    const QString moviePath = recording->movieFile()->path();
    EXPECT_EQ(QFileInfo(moviePath).dir().canonicalPath(), QDir(movies).canonicalPath());
    EXPECT_EQ(QFileInfo(moviePath).suffix(), QStringLiteral("mov"));

    if (qEnvironmentVariableIsSet("VK_E2E_KEEP_MOVIE"))
        QFile::copy(moviePath, qEnvironmentVariable("VK_E2E_KEEP_MOVIE"));
    // --- The movie's tracks, length and frame times.
    QString probeError;
    const QStringList streams = e2e::ffprobeStreams(moviePath, &probeError);
    ASSERT_TRUE(probeError.isEmpty()) << probeError.toStdString();
    const auto stream = [&](const QString &name) {
        for (const QString &line : streams)
            if (line.startsWith(name + QLatin1Char(' ')))
                return line.split(QLatin1Char(' '));
        return QStringList();
    };
    const QStringList screen = stream(QStringLiteral("screen"));
    ASSERT_GE(screen.size(), 4) << streams.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(screen[1], QStringLiteral("h264"));
    EXPECT_EQ(screen[2], QStringLiteral("1280"));
    EXPECT_EQ(screen[3], QStringLiteral("720"));
    ASSERT_GE(stream(QStringLiteral("microphoneAudio")).size(), 2) << streams.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(stream(QStringLiteral("microphoneAudio"))[1], QStringLiteral("aac"));
    ASSERT_GE(stream(QStringLiteral("applicationAudio")).size(), 2)
        << streams.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(stream(QStringLiteral("applicationAudio"))[1], QStringLiteral("aac"));

    const e2e::MovieReport movie = e2e::readMovie(moviePath);
    ASSERT_TRUE(movie.opened) << movie.error.toStdString();
    const e2e::TrackReport *video = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(video);
    // From the start to the stop: the stop command went in at stopAt, and
    // the capture had stopped when the status left "recording" (on a loaded
    // machine the main thread comes to both late).
    ASSERT_GT(stoppedAt, 0.0);
    EXPECT_GE(video->durationSeconds, stopAt - 0.3);
    EXPECT_LE(video->durationSeconds, stoppedAt + 0.3);
    ASSERT_FALSE(video->frameTimes.empty());
    EXPECT_LT(video->frameTimes.front(), 1.0 / 30.0) << "the pictures start at 0";
    for (std::size_t i = 1; i < video->frameTimes.size(); ++i)
        ASSERT_GT(video->frameTimes[i], video->frameTimes[i - 1]) << "frame " << i;
    // Each picture is a grab of its own, carrying the grab's time: the grabs
    // come on a 1/30 s grid, each stamped when it began (late by the grab
    // thread's wake-up, rarely a little early), and the drawing ticks half a
    // frame after that grid, composing the grabs that came before it. So the
    // times after the first (the movie starts at 0 with the first picture)
    // lie from a grid point to just before the tick half a frame on: most of
    // them (a grab close to half a frame late or later goes to the next tick;
    // the tick may sit an eighth of a frame off the grid it learnt). A
    // picture shown twice would carry the same time, which the times' strict
    // increase rejects; and there are never more pictures than grid steps in
    // the recording. How close the count comes to 30 a second is the
    // recording benchmark's figure (it depends on the machine's load).
    const double kFrame = 1.0 / 30.0;
    const double gridPoint = tickAt - kFrame / 2;
    std::size_t beforeTheirTick = 0;
    QStringList phases;
    for (std::size_t i = 1; i < video->frameTimes.size(); ++i) {
        // Where in its grid step, in frames, from a little before a grid
        // point (the tick keeps its phase while it is within an eighth of a
        // frame of the grid the grabs show).
        const double phase = std::fmod(std::fmod((video->frameTimes[i] - gridPoint) / kFrame + 0.2, 1.0) + 1.0, 1.0)
                             - 0.2;
        phases << QString::number(phase, 'f', 2);
        if (phase < 0.45)
            ++beforeTheirTick;
    }
    EXPECT_GT(2 * beforeTheirTick, video->frameTimes.size() - 1)
        << "most pictures carry times that are not grabs' before the tick that drew them; where they lie from the "
           "grab's grid, in frames: "
        << phases.join(QLatin1Char(' ')).toStdString();
    const double span = video->frameTimes.back() - video->frameTimes.front();
    EXPECT_LE(double(video->frameTimes.size()), std::floor(span / kFrame + 0.5) + 1.0)
        << video->frameTimes.size() << " pictures over " << span << " s";
    EXPECT_LE(double(video->frameTimes.size()), std::ceil(video->durationSeconds / kFrame))
        << video->frameTimes.size() << " pictures in " << video->durationSeconds << " s";

    // --- Both sounds, by their strongest frequency: each tone in its own
    // track. Within 2 %: after another program has used the server, the
    // application sound has come out 1 % fast (1,010 Hz), which the sound
    // timeline's tests, not this one, are about.
    const e2e::TrackReport *microphone = movie.track(QStringLiteral("microphoneAudio"));
    const e2e::TrackReport *application = movie.track(QStringLiteral("applicationAudio"));
    ASSERT_TRUE(microphone && application);
    EXPECT_NEAR(e2e::dominantFrequency(*microphone, 0.5, 5.5), 440.0, 9.0);
    EXPECT_NEAR(e2e::dominantFrequency(*application, 0.5, 5.5), 1000.0, 20.0);

    // --- The pictures: the click marker, the key strip and the pointer.
    const ColourFrames frames = colourFrames(moviePath);
    ASSERT_TRUE(frames.error.isEmpty()) << frames.error.toStdString();
    ASSERT_GT(frames.count(), 5u);
    // Half-size regions: the marker around the press (64 pixels across at
    // full size), the key strip (the lower band 10-90 % wide, 74-86 % down)
    // and a box about the pointer's hot spot.
    const QPoint centre((kPress.x() - kArea.x()) / 2, (kPress.y() - kArea.y()) / 2);
    const QRect markerBox(centre.x() - 24, centre.y() - 24, 48, 48);
    // The marker is full from when the application drew it while the button
    // is down, and fades for 1.25 s once the application has the release
    // (after it went in), still counted as magenta for about 0.5 s of that.
    const double markerFrom = markerAt, markerUntil = releasedAt + 0.1;
    const QRect keyBand(kHalfWidth / 10, int(kHalfHeight * 0.74), kHalfWidth * 8 / 10, int(kHalfHeight * 0.12));
    int markerFrames = 0, markerLookedAt = 0, keyFrames = 0, keyLookedAt = 0, pointerFrames = 0, pointerLookedAt = 0;
    for (std::size_t i = 0; i < frames.count(); ++i) {
        const double t = frames.times[i];
        const quint8 *frame = frames.frame(i);
        const RegionCount whole = countIn(frame, QRect(0, 0, kHalfWidth, kHalfHeight));
        if (t < pressedAt - 0.2) {
            EXPECT_LT(whole.magenta, 10) << "magenta before the press, at " << t << " s";
        } else if (t >= markerFrom && t <= markerUntil) {
            ++markerLookedAt;
            const RegionCount marker = countIn(frame, markerBox);
            if (marker.magenta >= 120 && std::abs(marker.magentaX - centre.x()) < 6
                && std::abs(marker.magentaY - centre.y()) < 6)
                ++markerFrames;
        } else if (t >= releasedAt + 1.5) {
            EXPECT_LT(whole.magenta, 10) << "the marker is still there at " << t << " s";
        }
        if (!isFlash(whole) && t >= keyAt - 0.45 && t <= keyAt - 0.05) {
            EXPECT_LT(countIn(frame, keyBand).white, 6) << "a glyph in the key strip before the key, at " << t << " s";
        }
        if (!isFlash(whole) && t >= keyAt + 0.3 && t <= keyAt + 1.5) {
            ++keyLookedAt;
            if (countIn(frame, keyBand).white >= 25)
                ++keyFrames;
        }
        if (!isFlash(whole) && t >= 2.6 && t <= 5.9) {
            ++pointerLookedAt;
            const RegionCount pointer = countIn(frame, QRect(centre.x() - 12, centre.y() - 12, 24, 24));
            const RegionCount away = countIn(frame, QRect(centre.x() - 212, centre.y() - 12, 24, 24));
            // The pointer's black shape and light outline (thin lines: at
            // half size they blend with the dark background).
            if (pointer.black >= 3 && pointer.light >= 2 && away.black == 0)
                ++pointerFrames;
        }
    }
    // Each overlay in at least half of the pictures where it belongs (a
    // loaded machine composes few of them).
    ASSERT_GE(markerLookedAt, 1) << "no picture while the marker was drawn, from " << markerFrom << " to "
                                 << markerUntil << " s";
    EXPECT_GE(2 * markerFrames, markerLookedAt)
        << "a magenta disc at the press in " << markerFrames << " of " << markerLookedAt << " pictures from "
        << markerFrom << " to " << markerUntil << " s (pressed at " << pressedAt << " s)";
    ASSERT_GE(keyLookedAt, 1) << "no picture after the key";
    EXPECT_GE(2 * keyFrames, keyLookedAt) << "a glyph in the key strip in " << keyFrames << " of " << keyLookedAt;
    ASSERT_GE(pointerLookedAt, 1);
    EXPECT_GE(2 * pointerFrames, pointerLookedAt) << "the pointer in " << pointerFrames << " of " << pointerLookedAt;

    // --- The recording's archive and the list, by our unarchiver and by plistutil.
    const QString archive = RecentRecording::archivePathForUUID(recording->uuid());
    ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
    plat::ErrorPtr loadError;
    const auto loaded = RecentRecording::loadProjectWithUUID(recording->uuid().toString(QUuid::WithoutBraces),
                                                             &loadError);
    ASSERT_TRUE(loaded) << describe(loadError);
    EXPECT_EQ(loaded->uuid(), recording->uuid());
    ASSERT_TRUE(loaded->movieFile());
    EXPECT_EQ(loaded->movieFile()->path(), moviePath);
    plat::ErrorPtr projectError;
    const std::shared_ptr<Project> project = loaded->createEditingProjectFromPreset(&projectError);
    ASSERT_TRUE(project) << describe(projectError);
    EXPECT_EQ(project->lookupSegmentsWithName(kKelvaneSegmentMainProjectSegment).size(), 1u);
    QByteArray xml;
    ASSERT_EQ(runProgram(QStringLiteral("plistutil"),
                         {QStringLiteral("-i"), archive, QStringLiteral("-f"), QStringLiteral("xml"),
                          QStringLiteral("-o"), QStringLiteral("-")},
                         &xml),
              QString());
    EXPECT_TRUE(xml.contains("<key>$archiver</key>")) << "a keyed archive";
    const QByteArray uuidText = recording->uuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    EXPECT_TRUE(xml.contains("<string>RecentRecording</string>")) << "the recording's class";
    EXPECT_TRUE(xml.toUpper().contains(uuidText)) << "the recording's UUID";

    const QString list = RecentRecordingsManager::recentRecordingsFile();
    ASSERT_TRUE(QFileInfo::exists(list));
    plat::ErrorPtr listError;
    const QVariant uuids = plat::KeyedUnarchiver::unarchiveObjectWithFile(list, {}, &listError);
    ASSERT_TRUE(uuids.isValid()) << describe(listError);
    const QVariantList entries = uuids.toList();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(QUuid(entries.front().toString()), recording->uuid()) << "the new recording is first";
    QByteArray listXml;
    ASSERT_EQ(runProgram(QStringLiteral("plistutil"),
                         {QStringLiteral("-i"), list, QStringLiteral("-f"), QStringLiteral("xml"), QStringLiteral("-o"),
                          QStringLiteral("-")},
                         &listXml),
              QString());
    EXPECT_TRUE(listXml.toUpper().contains(uuidText)) << "the list names the recording";
    EXPECT_EQ(controller->recordingStatus(), 0);
}

TEST_F(ControllerEndToEnd, SixSecondsWithClicksKeysAndBothSoundsFromTheRecordCommand) { recordSixSeconds(); }

TEST_F(ControllerEndToEnd, AnAbortInTheCountdownLeavesNoMovie)
{
    e2e::E2eWorld world(false, kArea.size(), kArea.topLeft());
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    {
        const auto preset = makePreset(world.microphoneName());
        ASSERT_FALSE(HasFailure());
        preset->setShowCountdownTimer(true);
        preset->setRecordApplicationAudio(false);
        writePresetsFile(preset);
    }
    launch();
    ASSERT_FALSE(HasFailure());
    const int listed = int(manager->numberOfRecentRecordings());
    menuCommand(AppDelegate::kTagStartRecording);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->isStartingOrHasStartedRecording(); }, 20000));
    // Into the countdown (about 1.5 s from its start), then the menu's abort.
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 1; }, 20000));
    vktest::waitUntil([] { return false; }, 300);
    ASSERT_EQ(controller->recordingStatus(), 1) << "the countdown is still running";
    menuCommand(AppDelegate::kTagAbortRecording);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 0; }, 20000));
    // Long enough for a countdown that went on to have started writing.
    vktest::waitUntil([] { return false; }, 5000);
    EXPECT_EQ(controller->recordingStatus(), 0);
    EXPECT_EQ(int(manager->numberOfRecentRecordings()), listed);
    const QStringList left = QDir(movies).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
}
