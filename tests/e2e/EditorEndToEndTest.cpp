// A recording from the screen to a shared, re-encoded edit, through the
// application's own objects on the test services:
//   1. the recording controller records 10 s of the signal client's window
//      (a moving, numbered picture flashing each second, a click in the
//      microphone at each flash) and the recording heads the list;
//   2. the list's edit button opens it in the editing window, which shows
//      the movie's first picture, one segment and the welcome;
//   3. a blade click splits it at 4 s, Undo and Redo from the Edit menu,
//      then the 4-6 s range is cut by the ripple-delete context's OK, and
//      autosave writes the archive;
//   4. "Encode" makes "<name>-encoded.mp4" at the head of the list: H.264 at
//      the preset's size, 8 s long, clicks still on their flashes, the
//      frame numbers around the cut those of the source at 3.9 s and 6.1 s;
//   5. the list shares it as an animated GIF (40 frames of 0.2 s, looping,
//      the right pictures) and the file manager is asked to reveal it;
//   6. a new process of this program finds both rows in order and reopens
//      the original: the same project bytes, nothing to undo, the same
//      picture at the playhead.
#include "App/AppDelegate.h"
#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "Recording/RecordingController.h"
#include "UI/Editing/EditingViewController.h"
#include "UI/Editing/EditingWindowController.h"
#include "UI/Preview/KelvaneOSGView.h"
#include "UI/RecentRecordings/RecentRecordingsController.h"
#include "UI/RecentRecordings/RecentRecordingsTableCellView.h"

#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContextDark.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPalette.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"

#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Desktop/Opener.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/TextLayer.h"

#include "tests/e2e/E2eControllerAlerts.h"
#include "tests/e2e/E2eMovieCheck.h"
#include "tests/e2e/E2eRig.h"
#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace editor_e2e {

using plat::MediaTime;

constexpr double kFrame = 1.0 / 30.0;
// Pictures are read at this size: the client's number blocks are 10 by 4.5
// pixels here.
const QSize kGreySize(160, 90);
// What the first process leaves for the second (paths in the shared folder).
const char *const kHandOverVariable = "VK_EDITOR_E2E_HANDOVER";

MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

std::string describe(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("(no error)");
}

QString run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError()) + QStringLiteral(" (%1 failed)").arg(program);
    if (output)
        *output = process.readAllStandardOutput();
    return QString();
}

// Every picture of a movie's (or animated image's) first video stream as a
// small grey image, with its presentation time.
struct GreyFrames
{
    QString error;
    std::vector<double> times;
    std::vector<QByteArray> pictures;

    // The index of the frame shown at `time`.
    int indexAt(double time) const
    {
        int index = -1;
        for (int i = 0; i < int(times.size()) && times[std::size_t(i)] <= time + 1e-6; ++i)
            index = i;
        return index;
    }
    // The number the client drew on the frame shown at `time` (-1: none).
    long numberAt(double time) const;
    // The pictures' times, mean grey levels and the client's numbers on
    // them, for e2e::flashTimes().
    e2e::TrackReport brightness() const;
};

// The bounds of what is not black in the picture, away from its edges (the
// recorded window is dark grey, never black, and the scene and the encoded
// project draw it on black).
QRect nonBlackBounds(const QImage &image)
{
    const QImage frame = image.convertToFormat(QImage::Format_RGB32);
    constexpr int kMargin = 8;
    QRect shown;
    for (int y = kMargin; y < frame.height() - kMargin; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = kMargin; x < frame.width() - kMargin; ++x)
            if (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) > 24)
                shown |= QRect(x, y, 1, 1);
    }
    return shown;
}

// Where a movie shows the recorded window: the non-black part of its
// picture at `time`.
QRect windowInMovie(const QString &path, double time, QString *error)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("frame.png"));
    *error = run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(time),
                  QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), picture});
    return error->isEmpty() ? nonBlackBounds(QImage(picture)) : QRect();
}

// The pictures of the movie's window region (all of it when `window` is empty).
GreyFrames greyFrames(const QString &path, const QRect &window = {})
{
    GreyFrames frames;
    QByteArray times;
    frames.error = run(QStringLiteral("ffprobe"),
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
    QByteArray pixels;
    frames.error = run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:v:0"), QStringLiteral("-vf"),
         (window.isEmpty() ? QString()
                           : QStringLiteral("crop=%1:%2:%3:%4,")
                                 .arg(window.width())
                                 .arg(window.height())
                                 .arg(window.x())
                                 .arg(window.y()))
             + QStringLiteral("scale=%1:%2:flags=area,format=gray").arg(kGreySize.width()).arg(kGreySize.height()),
         QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-")},
        &pixels);
    const qsizetype size = qsizetype(kGreySize.width()) * kGreySize.height();
    for (qsizetype offset = 0; offset + size <= pixels.size(); offset += size)
        frames.pictures.push_back(pixels.mid(offset, size));
    if (frames.error.isEmpty() && frames.pictures.size() != frames.times.size())
        frames.error = QStringLiteral("%1 pictures for %2 times").arg(frames.pictures.size()).arg(frames.times.size());
    return frames;
}

long frameNumber(const QByteArray &grey)
{
    if (grey.size() != qsizetype(kGreySize.width()) * kGreySize.height())
        return -1;
    return e2e::frameNumber(reinterpret_cast<const std::uint8_t *>(grey.constData()), kGreySize.width(),
                            kGreySize.height());
}

long GreyFrames::numberAt(double time) const
{
    const int index = indexAt(time);
    return index < 0 ? -1 : frameNumber(pictures[std::size_t(index)]);
}

e2e::TrackReport GreyFrames::brightness() const
{
    e2e::TrackReport report;
    report.isVideo = true;
    report.frameTimes = times;
    for (const QByteArray &picture : pictures) {
        double sum = 0;
        for (char level : picture)
            sum += quint8(level);
        report.frameBrightness.push_back(picture.isEmpty() ? 0.0 : sum / double(picture.size()));
        report.frameNumbers.push_back(frameNumber(picture));
    }
    return report;
}

// A picture of the screen as the grey image greyFrames() makes.
QByteArray greyPicture(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_RGB32)
                            .scaled(kGreySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    for (int y = 0; y < grey.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    return bytes;
}

// The part of the scene's view that shows the movie.
QImage sceneMoviePicture(const std::shared_ptr<EditingViewController> &editor)
{
    OSGHostView *host = editor->editingProjectScene()->osgViewController()->hostView();
    const QImage frame = host ? host->grabFramebuffer() : QImage();
    const QRect shown = frame.isNull() ? QRect() : nonBlackBounds(frame);
    return shown.width() < 32 || shown.height() < 18 ? QImage() : frame.copy(shown);
}

// Every flash of the pictures has its click within 40 ms (give or take the
// flash's own uncertainty) and every click its flash. A flash before the
// sound starts (the microphone comes up after the picture) has none, nor has
// one that a cut at `cutAt` begins part-way (its click was cut away); a click
// just after such a cut may have lost its flash the same way. So may a click
// with no new picture (one whose client number differs from the picture
// before) in the 0.2 s after it: its 150 ms flash, which a loaded client
// draws late, fell after the last picture the recording kept or into
// pictures the loaded machine dropped (reported as such, and judged by the
// recording's own tests), and an encode holds the last kept picture to its
// end. A movie may open on a flash, its click just after the first picture:
// that flash came on at most 150 ms before. `regrid` is how much later a
// re-timed movie may show a picture: one of its frames.
void expectClicksOnFlashes(const e2e::TrackReport &pictures, const std::vector<double> &clicks, double soundStart,
                           const char *movie, double cutAt = -1, double regrid = 0)
{
    constexpr double kFlashSeconds = 0.150;
    std::vector<e2e::Flash> flashes = e2e::flashTimes(pictures, kFrame);
    std::size_t heard = 0;
    for (const auto &flash : flashes) {
        if (flash.time < soundStart + 0.1 || (cutAt >= 0 && std::abs(flash.time - cutAt) < 0.1))
            continue;
        ++heard;
        double nearest = std::numeric_limits<double>::max();
        for (double click : clicks)
            nearest = std::min(nearest, std::abs(click - flash.time));
        EXPECT_LE(nearest, 0.040 + flash.halfWidth + regrid) << movie << ": the flash at " << flash.time << " s";
    }
    EXPECT_GE(heard, 6u) << movie;
    // Every click has a flash, whether or not that flash was counted above:
    // near the sound's start or the cut a flash is left out, its click not.
    if (const auto opening = e2e::openingFlash(pictures, kFlashSeconds))
        flashes.push_back(*opening);
    std::vector<double> newPictures;
    for (std::size_t i = 0; i < pictures.frameTimes.size(); ++i)
        if (i == 0 || i >= pictures.frameNumbers.size() || pictures.frameNumbers[i] != pictures.frameNumbers[i - 1])
            newPictures.push_back(pictures.frameTimes[i]);
    const double reach = 0.040 + regrid;
    for (double click : clicks) {
        if (cutAt >= 0 && click >= cutAt && click - cutAt < 0.1 + reach)
            continue;
        if (std::none_of(newPictures.begin(), newPictures.end(),
                         [&](double t) { return t >= click && t <= click + 0.2; }))
            continue;
        double nearest = std::numeric_limits<double>::max();
        for (const auto &flash : flashes)
            nearest = std::min(nearest, std::abs(click - flash.time) - flash.halfWidth);
        EXPECT_LE(nearest, reach) << movie << ": the click at " << click << " s has no flash";
    }
}

// The click check on made-up pictures, 30 a second for 8 s, numbered: white
// for 150 ms from `flashFrom` and each whole second after it; from `holdFrom`
// on, the picture before is held (as an encode holds the last one kept).
TEST(EditorEndToEndClickCheck, AClickBelongsToAFlashShownOrAlreadyShowingAtTheStart)
{
    struct Case
    {
        const char *what;
        double flashFrom;
        double holdFrom;
        double extraClick;
        bool hasNoFlash;
    };
    const Case cases[] = {
        {"the movie opens on a flash, its click just after the first picture", -0.01, 9, 0.02, false},
        {"the movie opens on a flash, its click well after the first picture", -0.01, 9, 0.10, true},
        {"the movie opens dark, a click just after the first picture", 0.99, 9, 0.02, true},
        {"the last picture is held from 7.5 s, past a click", 0.99, 7.5, 7.9, false},
        {"new pictures follow a click that has no flash", 0.99, 9, 7.9, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e2e::TrackReport pictures;
        pictures.isVideo = true;
        for (int i = 0; i < 240; ++i) {
            const double t = i * kFrame;
            const double sinceFlash = t - c.flashFrom - std::floor(t - c.flashFrom);
            const bool held = t >= c.holdFrom;
            pictures.frameTimes.push_back(t);
            pictures.frameBrightness.push_back(held ? pictures.frameBrightness.back()
                                               : t >= c.flashFrom && sinceFlash < 0.150 ? 250.0
                                                                                        : 40.0);
            pictures.frameNumbers.push_back(held ? pictures.frameNumbers.back() : i);
        }
        std::vector<double> clicks {c.extraClick};
        for (double second = 1; second < 8; ++second)
            clicks.push_back(second + 0.02);
        std::sort(clicks.begin(), clicks.end());
        if (c.hasNoFlash)
            EXPECT_NONFATAL_FAILURE(expectClicksOnFlashes(pictures, clicks, 0.0, "made up"), "s has no flash");
        else
            expectClicksOnFlashes(pictures, clicks, 0.0, "made up");
    }
}

QString feedbackText(const std::shared_ptr<EditingViewController> &editor)
{
    const auto layer = editor->feedbackMessageLayer();
    return layer ? layer->string() : QString();
}

QAction *actionNamed(const AppDelegate &delegate, const QString &name)
{
    for (QMenu *menu : delegate.mainMenus())
        if (QAction *found = menu->findChild<QAction *>(name))
            return found;
    for (QMenu *menu : delegate.mainMenus())
        for (QAction *item : menu->actions())
            if (item->objectName() == name)
                return item;
    return nullptr;
}

QMenu *menuHolding(const AppDelegate &delegate, QAction *item)
{
    for (QMenu *menu : delegate.mainMenus())
        if (menu->actions().contains(item))
            return menu;
    return nullptr;
}

// What a project holds, line by line: each segment's kind, name and source
// and target ranges, and the playhead.
QString projectSummary(const std::shared_ptr<Project> &project)
{
    if (!project)
        return QStringLiteral("(no project)");
    QStringList lines;
    for (const auto &segment : project->segments()) {
        const auto &target = segment->targetTimeRange();
        const auto &source = segment->sourceTimeRange();
        lines << QStringLiteral("%1 %2 target %3+%4 source %5+%6")
                     .arg(QString::fromLatin1(typeid(*segment).name()), segment->name())
                     .arg(target.start().seconds(), 0, 'f', 6)
                     .arg(target.duration().seconds(), 0, 'f', 6)
                     .arg(source.start().seconds(), 0, 'f', 6)
                     .arg(source.duration().seconds(), 0, 'f', 6);
    }
    lines << QStringLiteral("playhead %1").arg(project->uiState()->playheadPosition().seconds(), 0, 'f', 6);
    return lines.join(QLatin1Char('\n'));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application as main.cpp makes it, over the shared recent recordings.
class EditorEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        VK_REQUIRE_PULSE();
        VK_REQUIRE_SESSION_BUS();
        // As main.cpp sets the process up (the re-encode's scene encoder among it).
        AppDelegate::initializeProcess();
        RecentRecordingsManager::resetSharedManagerForTesting();
        EditingWindowController::registerStoryboard();
        KelvaneOSGView::registerSceneViewInterface();
        controllerAlerts.install();
        Project::setErrorPresenter([this](const plat::ErrorPtr &error) { controllerAlerts.keep(error); });
    }

    void TearDown() override
    {
        if (delegate) {
            if (delegate->editingViewController())
                delegate->showMainWindow();
            EditingWindowOpener::setOpener(nullptr);
            delegate.reset();
        }
        RecordingController::setAlertRunner(nullptr);
        RecordingController::setErrorPresenter(nullptr);
        Project::setErrorPresenter(nullptr);
        RecentRecordingsManager::resetSharedManagerForTesting();
    }

    void launch()
    {
        manager = RecentRecordingsManager::sharedManager();
        ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 30000));
        AppDelegate::Services services;
        const auto shared = manager;
        services.recentRecordings = [shared] { return shared; };
        delegate = std::make_unique<AppDelegate>(services);
        delegate->setAlertRunner([](const QString &, const QString &, const QStringList &) { return 1000; });
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(delegate->mainWindowController());
        AppDelegate *app = delegate.get();
        EditingWindowOpener::setOpener(
            [app](const std::shared_ptr<RecentRecording> &r) { app->showEditingWindowForProject(r); });
    }

    // The list pop-over, shown by its menu command, with `rows` rows.
    std::shared_ptr<RecentRecordingsController> showList(int rows)
    {
        VortiqMainWindowController *main = delegate->mainWindowController();
        if (!main->isRecentRecordingsPopoverShown()) {
            QAction *command = delegate->menuItemWithTag(AppDelegate::kTagRecentRecordings);
            EXPECT_TRUE(command);
            if (command)
                command->trigger();
        }
        EXPECT_TRUE(vktest::waitUntil([&] { return main->isRecentRecordingsPopoverShown(); }, 3000));
        const auto list = main->recentRecordingsController();
        EXPECT_TRUE(vktest::waitUntil([&] { return list->recentRecordingsTableView()->rowCount() == rows; }, 10000))
            << "rows: " << list->recentRecordingsTableView()->rowCount();
        return list;
    }

    std::shared_ptr<EditingViewController> openFromRow(const std::shared_ptr<RecentRecordingsController> &list, int row)
    {
        auto *cell = dynamic_cast<RecentRecordingsNormalTableCellView *>(
            list->recentRecordingsTableView()->cellWidget(row, 0));
        EXPECT_TRUE(cell);
        if (!cell)
            return nullptr;
        cell->editButton()->click();
        EXPECT_TRUE(vktest::waitUntil([&] { return delegate->editingViewController() != nullptr; }, 20000));
        const auto editor = delegate->editingViewController();
        if (!editor)
            return nullptr;
        delegate->editingWindowController()->window()->resize(1100, 800);
        EXPECT_TRUE(vktest::waitUntil([&] { return editor->saveTimer() != nullptr; }, 30000))
            << "the first showing ends with the media preloaded and autosave started";
        EXPECT_TRUE(vktest::waitUntil([&] { return editor->canShowMessagesNow(); }, 10000));
        return editor;
    }

    e2e::ControllerAlerts controllerAlerts;
    QStringList &alerts = controllerAlerts.alerts;
    std::shared_ptr<RecentRecordingsManager> manager;
    std::unique_ptr<AppDelegate> delegate;
};

// The folder of the run: the application's data and settings, the movies,
// and what the second process is told.
struct HandOver
{
    QString folder;
    QString projectPath() const { return QDir(folder).filePath(QStringLiteral("project-after-close")); }
    QString picturePath() const { return QDir(folder).filePath(QStringLiteral("playhead.png")); }
    QString orderPath() const { return QDir(folder).filePath(QStringLiteral("order")); }
};

void useFolderForTheApplication(const QString &folder)
{
    qputenv("XDG_DATA_HOME", QDir(folder).filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(folder).filePath(QStringLiteral("cache")).toUtf8());
    for (const char *sub : {"data", "config", "cache", "movies"})
        QDir(folder).mkpath(QString::fromLatin1(sub));
}

TEST_F(EditorEndToEnd, RecordEditEncodeShareAndReopen)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const HandOver handOver {temporary.path()};
    useFolderForTheApplication(handOver.folder);
    const QString movies = QDir(handOver.folder).filePath(QStringLiteral("movies"));

    // --- 1. Ten seconds of the client's window through the recording controller.
    e2e::E2eWorld world(false);
    ASSERT_TRUE(world.ok()) << world.error().toStdString();
    launch();
    plat::CaptureDevicePtr microphone;
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return bool(microphone = plat::CaptureDevice::deviceWithUniqueID(world.microphoneName())); }, 10000));
    plat::DisplayID display {};
    QRectF crop;
    ASSERT_TRUE(e2e::displayAndCropForWindow(world.windowPixels(), &display, &crop));
    auto preset = Preset::initWithName(QStringLiteral("End to end"));
    preset->setCaptureFromDisplay(true);
    preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
    preset->setSelectedArea(crop);
    preset->setRecordCamera(false);
    preset->setShowCountdownTimer(false);
    preset->setRecordApplicationAudio(false);
    preset->setSelectedAudioInputDevice(microphone);
    preset->setRecordAudioInputDevice(true);
    ASSERT_TRUE(vktest::waitUntil([&] { return preset->selectedAudioInputAudioDevice() != nullptr; }, 10000))
        << "the microphone " << world.microphoneName().toStdString() << " is not among the sound devices";
    preset->setEnterEditingModeAfterRecord(false);
    preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(movies));

    const auto controller = RecordingController::create(false);
    int finishedCalls = 0;
    bool finishedWell = false;
    plat::ErrorPtr finishError;
    std::shared_ptr<RecentRecording> recording;
    controller->startRecording(
        preset, [&](bool ok, const plat::ErrorPtr &error) { EXPECT_TRUE(ok) << describe(error); },
        [&](bool ok, const std::shared_ptr<RecentRecording> &made, const plat::ErrorPtr &error) {
            ++finishedCalls;
            finishedWell = ok;
            finishError = error;
            recording = made;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2 || finishedCalls > 0; }, 30000))
        << "the recording never began";
    ASSERT_EQ(finishedCalls, 0) << describe(finishError);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingDuration().seconds() >= 10.0 - kFrame; }, 20000));
    controller->stopRecording();
    ASSERT_TRUE(vktest::waitUntil([&] { return finishedCalls > 0; }, 60000)) << "the recording never finished";
    ASSERT_TRUE(finishedWell) << describe(finishError);
    ASSERT_TRUE(recording);
    {
        bool done = false;
        controller->asyncCleanUp([&done] { done = true; });
        ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 30000));
    }
    const QString sourcePath = recording->movieFile()->path();
    const e2e::MovieReport source = e2e::readMovie(sourcePath);
    ASSERT_TRUE(source.opened) << source.error.toStdString();
    const GreyFrames sourceFrames = greyFrames(sourcePath);
    ASSERT_TRUE(sourceFrames.error.isEmpty()) << sourceFrames.error.toStdString();
    ASSERT_GT(sourceFrames.pictures.size(), 200u) << "more than 20 pictures a second for 10 s";
    double soundStartsAt = 0;
    {
        const e2e::TrackReport *sourceSound = nullptr;
        for (const auto &track : source.tracks)
            if (!track.isVideo && !sourceSound)
                sourceSound = &track;
        ASSERT_TRUE(sourceSound) << "the microphone is in the movie";
        soundStartsAt = sourceSound->firstSampleTime;
        expectClicksOnFlashes(sourceFrames.brightness(), e2e::clickTimes(*sourceSound), sourceSound->firstSampleTime,
                              "the recording");
    }
    // The client numbers about 60 pictures a second (fewer when it runs
    // late); the movie shows every other one, in order.
    for (std::size_t i = 1; i < sourceFrames.pictures.size(); ++i)
        ASSERT_GE(frameNumber(sourceFrames.pictures[i]), frameNumber(sourceFrames.pictures[i - 1])) << "frame " << i;
    const long span = sourceFrames.numberAt(6.1) - sourceFrames.numberAt(3.9);
    EXPECT_GT(span, 100);
    EXPECT_LE(span, 140);

    ASSERT_TRUE(manager->objectAtIndexedSubscript(0) == recording) << "the new recording heads the list";
    auto list = showList(1);
    ASSERT_FALSE(list->arrangedObjects().empty());
    EXPECT_EQ(list->arrangedObjects().front(), recording);

    // --- 2. The row's edit button opens it.
    auto editor = openFromRow(list, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->recentRecording(), recording);
    const auto project = editor->project();
    const auto state = editor->userInterfaceState();
    ASSERT_TRUE(project && state);
    ASSERT_EQ(project->segments().size(), 1u);
    const double sourceSeconds = project->durationOfSegments().seconds();
    const auto container = std::dynamic_pointer_cast<TimelinesContainerViewController>(
        editor->topLevelTrackViewController()->timelinesViewController());
    ASSERT_TRUE(container);
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return container->findLayerForSegment(project->segments().front()) != nullptr; }, 10000))
        << "the segment is on the timeline";
    EXPECT_EQ(feedbackText(editor), QStringLiteral("Welcome"));
    ASSERT_FALSE(source.tracks.empty());
    const double movieAspect = double(source.tracks.front().width) / source.tracks.front().height;
    {
        long shown = -1;
        QSize shownSize;
        const long expected = sourceFrames.numberAt(state->playheadPosition().seconds());
        ASSERT_GT(expected, 0);
        ASSERT_TRUE(vktest::waitUntil(
            [&] {
                const QImage picture = sceneMoviePicture(editor);
                if (picture.isNull())
                    return false;
                shownSize = picture.size();
                shown = frameNumber(greyPicture(picture));
                return shown == expected
                       && std::abs(double(shownSize.width()) / shownSize.height() - movieAspect) < 0.03;
            },
            10000))
            << "the scene shows frame " << shown << " in " << shownSize.width() << "x" << shownSize.height()
            << " for the playhead at " << state->playheadPosition().seconds() << " s, where the movie shows "
            << expected;
    }

    // --- 3. Blade at 4 s, Undo and Redo from the Edit menu, the 4-6 s range cut.
    const auto undo = project->undoManager();
    state->setUiMode(EditingViewController::kModeBlade);
    // In this mode the playhead follows the pointer; it is put at 4 s as a
    // move there would, then the ruler is clicked.
    state->setPlayheadPosition(at(4.0));
    {
        auto *ruler = editor->topLevelTrackViewControllerView()->findChild<TimelineTrackLine *>();
        ASSERT_TRUE(ruler);
        const QPointF inside(ruler->width() / 3.0, ruler->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, inside, ruler->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(ruler, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, ruler->mapToGlobal(inside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(ruler, &release);
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return project->segments().size() == 2u; }, 5000)) << "the blade split it";
    EXPECT_NEAR(project->segments()[0]->targetTimeRange().end().seconds(), 4.0, 1e-3);
    EXPECT_NEAR(project->segments()[1]->targetTimeRange().start().seconds(), 4.0, 1e-3);
    state->setUiMode(EditingViewController::kModeScrubbing);
    QAction *undoItem = actionNamed(*delegate, QStringLiteral("editorUndo"));
    QAction *redoItem = actionNamed(*delegate, QStringLiteral("editorRedo"));
    ASSERT_TRUE(undoItem && redoItem);
    QMenu *editMenu = menuHolding(*delegate, undoItem);
    ASSERT_TRUE(editMenu);
    Q_EMIT editMenu->aboutToShow();
    ASSERT_TRUE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());
    undoItem->trigger();
    EXPECT_TRUE(vktest::waitUntil([&] { return project->segments().size() == 1u; }, 5000)) << "Undo joins it";
    Q_EMIT editMenu->aboutToShow();
    ASSERT_TRUE(redoItem->isEnabled());
    redoItem->trigger();
    ASSERT_TRUE(vktest::waitUntil([&] { return project->segments().size() == 2u; }, 5000)) << "Redo splits again";

    auto *rangeTool = editor->toolPalette()->itemWithIdentifier(QStringLiteral("regionCut"));
    ASSERT_TRUE(rangeTool);
    rangeTool->click();
    ASSERT_EQ(state->uiMode(), EditingViewController::kModeRippleDeleteRange);
    editor->topLevelTrackViewController()->setRippleDeleteRangeSelection(
        plat::MediaTimeRange::makeFromTimeToTime(at(4.0), at(6.0)));
    const auto context = std::dynamic_pointer_cast<RippleDeleteRangeContextDark>(editor->contextController());
    ASSERT_TRUE(context && context->okButtonView());
    const int savesBefore = editor->savesMade();
    context->okButtonView()->click();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return std::abs(project->durationOfSegments().seconds() - (sourceSeconds - 2.0)) < 0.05; }, 10000))
        << "the project is 2 s shorter: " << project->durationOfSegments().seconds() << " s";
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->savesMade() > savesBefore; }, 8000)) << "autosave wrote it";
    {
        plat::ErrorPtr error;
        const auto reread = RecentRecording::loadProjectWithUUID(recording->uuid().toString(QUuid::WithoutBraces),
                                                                 &error);
        ASSERT_TRUE(reread) << describe(error);
        EXPECT_EQ(reread->editingProjectData(), recording->editingProjectData()) << "the archive holds the cut";
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return state->uiMode() == EditingViewController::kModeScrubbing; }, 3000));

    // --- 4. Encode: the copy heads the list.
    ASSERT_TRUE(editor->encodeButton() && editor->encodeButton()->isEnabled());
    editor->encodeButton()->click();
    ASSERT_TRUE(vktest::waitUntil([&] { return manager->recentRecordings().size() == 2u; }, 20000))
        << "the encoded copy joins the list as its encoding starts; " << describe(editor->lastEncodingError()) << "; "
        << alerts.join(QStringLiteral(" | ")).toStdString();
    const auto encoded = manager->objectAtIndexedSubscript(0);
    ASSERT_TRUE(encoded && encoded != recording);
    EXPECT_EQ(manager->objectAtIndexedSubscript(1), recording);
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->returningToKelvane() && !editor->project(); }, 10000))
        << "a started encode closes the editor";
    // The application object (absent here: the tests' own runs) hands the
    // return to its delegate.
    delegate->showMainWindow();
    EXPECT_FALSE(delegate->editingViewController());
    ASSERT_TRUE(vktest::waitUntil([&] { return !encoded->isEncoding(); }, 180000)) << "the encode never ended";
    const QString encodedPath = encoded->movieFile()->path();
    EXPECT_EQ(QFileInfo(encodedPath).fileName(),
              QFileInfo(sourcePath).completeBaseName() + QStringLiteral("-encoded.") + QFileInfo(sourcePath).suffix());
    QString probeError;
    const QStringList streams = e2e::ffprobeStreams(encodedPath, &probeError);
    ASSERT_TRUE(probeError.isEmpty()) << probeError.toStdString();
    const QSizeF size = preset->outputVideoSizeInPixels();
    ASSERT_FALSE(streams.isEmpty());
    const QStringList video = streams.filter(QStringLiteral("h264 "));
    ASSERT_EQ(video.size(), 1) << streams.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(video.front().contains(QStringLiteral(" %1 %2 ").arg(int(size.width())).arg(int(size.height()))))
        << video.front().toStdString() << " against the preset's " << size.width() << "x" << size.height();
    const e2e::MovieReport result = e2e::readMovie(encodedPath);
    ASSERT_TRUE(result.opened) << result.error.toStdString();
    const e2e::TrackReport *picture = nullptr;
    const e2e::TrackReport *sound = nullptr;
    for (const auto &track : result.tracks) {
        const e2e::TrackReport *&slot = track.isVideo ? picture : sound;
        if (!slot)
            slot = &track;
    }
    ASSERT_TRUE(picture && sound);
    const double expectedDuration = sourceSeconds - 2.0;
    EXPECT_NEAR(picture->durationSeconds, expectedDuration, kFrame + 1e-3);
    QString windowError;
    const QRect window = windowInMovie(encodedPath, 0.5, &windowError);
    ASSERT_TRUE(windowError.isEmpty()) << windowError.toStdString();
    ASSERT_GT(window.width(), 64);
    const GreyFrames encodedFrames = greyFrames(encodedPath, window);
    ASSERT_TRUE(encodedFrames.error.isEmpty()) << encodedFrames.error.toStdString();
    // Before the cut the encoded movie keeps the recording's times: its
    // sound is silent until the microphone's sound starts there. Its
    // pictures are re-timed to its own 30 fps grid, so a flash may show
    // one frame after the recording showed it.
    expectClicksOnFlashes(encodedFrames.brightness(), e2e::clickTimes(*sound), soundStartsAt, "the encoded movie", 4.0,
                          kFrame);
    for (const auto &[shownAt, sourceAt] : {std::pair {3.9, 3.9}, std::pair {4.1, 6.1}}) {
        const long number = encodedFrames.numberAt(shownAt);
        EXPECT_GT(number, 0);
        EXPECT_EQ(number, sourceFrames.numberAt(sourceAt))
            << "at " << shownAt << " s the movie shows frame " << number << ", the source at " << sourceAt
            << " s frame " << sourceFrames.numberAt(sourceAt);
    }

    // --- 5. An animated GIF of it, shared from the list, revealed.
    FakeBusService fileManager(plat::DesktopOpener::kFileManagerService, plat::DesktopOpener::kFileManagerPath,
                               [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(fileManager.isRegistered());
    list = showList(2);
    list->menuWillOpenForRow(0);
    ASSERT_EQ(list->clickedRecentRecording(), encoded);
    QAction *gif = nullptr;
    for (QAction *item : list->contextualMenu()->actions())
        if (item->text() == QStringLiteral("Animated GIF"))
            gif = item;
    ASSERT_TRUE(gif) << "the list offers the animated GIF";
    ASSERT_TRUE(list->validateMenuItem(gif));
    gif->trigger();
    const QString gifPath =
        QFileInfo(encodedPath).dir().filePath(QFileInfo(encodedPath).completeBaseName() + QStringLiteral(".gif"));
    ASSERT_TRUE(vktest::waitUntil([&] { return !fileManager.calls().empty(); }, 120000)) << "nothing was revealed";
    const auto reveal = fileManager.calls().front();
    EXPECT_EQ(reveal.member, QStringLiteral("ShowItems"));
    ASSERT_FALSE(reveal.arguments.isEmpty());
    EXPECT_EQ(reveal.arguments[0].toStringList(),
              QStringList {QUrl::fromLocalFile(gifPath).toString(QUrl::FullyEncoded)});
    const QRect gifWindow = windowInMovie(gifPath, 0.5, &windowError);
    ASSERT_TRUE(windowError.isEmpty()) << windowError.toStdString();
    const GreyFrames gifFrames = greyFrames(gifPath, gifWindow);
    ASSERT_TRUE(gifFrames.error.isEmpty()) << gifFrames.error.toStdString();
    // Five pictures a second of the encoded movie (40 for 8 s).
    ASSERT_EQ(gifFrames.pictures.size(), std::size_t(std::floor(picture->durationSeconds * 5 + 1e-6)));
    for (std::size_t i = 0; i < gifFrames.times.size(); ++i)
        EXPECT_NEAR(gifFrames.times[i], 0.2 * double(i), 1e-3) << "frame " << i;
    const QByteArray gifBytes = fileBytes(gifPath);
    EXPECT_TRUE(gifBytes.contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16))) << "it loops for ever";
    for (std::size_t i = 0; i < gifFrames.pictures.size(); ++i)
        EXPECT_EQ(frameNumber(gifFrames.pictures[i]), encodedFrames.numberAt(0.2 * double(i))) << "GIF frame " << i;

    // --- 6. The original once more, then a new process.
    list = showList(2);
    editor = openFromRow(list, 1);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->recentRecording(), recording);
    editor->userInterfaceState()->setPlayheadPosition(at(5.0));
    QImage before;
    const long atSeven = sourceFrames.numberAt(7.0);
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            before = sceneMoviePicture(editor);
            return !before.isNull() && frameNumber(greyPicture(before)) == atSeven;
        },
        10000))
        << "the playhead at 5 s shows the source at 7 s";
    editor->saveEditingProjectSometimeVerySoon();
    delegate->showMainWindow();
    ASSERT_FALSE(delegate->editingViewController());
    ASSERT_TRUE(before.save(handOver.picturePath()));
    ASSERT_EQ(recording->editingProject()->segments().size(), 2u) << "the cut leaves two segments";
    {
        QFile out(handOver.projectPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(projectSummary(recording->editingProject()).toUtf8());
        QFile order(handOver.orderPath());
        ASSERT_TRUE(order.open(QIODevice::WriteOnly));
        order.write((encoded->uuid().toString(QUuid::WithoutBraces) + QLatin1Char('\n')
                     + recording->uuid().toString(QUuid::WithoutBraces))
                        .toUtf8());
    }
    delegate.reset();
    EditingWindowOpener::setOpener(nullptr);
    manager.reset();
    RecentRecordingsManager::resetSharedManagerForTesting();

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHandOverVariable), handOver.folder);
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=EditorEndToEndSecondProcess.*"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(second.waitForFinished(180000)) << "the second process did not end";
    const QByteArray said = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
}

// The second process of the case above, which sets kHandOverVariable.
class EditorEndToEndSecondProcess : public EditorEndToEnd
{};

TEST_F(EditorEndToEndSecondProcess, DISABLED_BothRowsInOrderAndTheOriginalAsItWasLeft)
{
    const HandOver handOver {qEnvironmentVariable(kHandOverVariable)};
    ASSERT_FALSE(handOver.folder.isEmpty()) << "run only by RecordEditEncodeShareAndReopen";
    useFolderForTheApplication(handOver.folder);
    launch();
    const QStringList order = QString::fromUtf8(fileBytes(handOver.orderPath())).split(QLatin1Char('\n'));
    ASSERT_EQ(order.size(), 2);
    ASSERT_EQ(manager->recentRecordings().size(), 2u);
    EXPECT_EQ(manager->objectAtIndexedSubscript(0)->uuid().toString(QUuid::WithoutBraces), order[0]);
    EXPECT_EQ(manager->objectAtIndexedSubscript(1)->uuid().toString(QUuid::WithoutBraces), order[1]);
    const auto list = showList(2);
    const auto original = manager->objectAtIndexedSubscript(1);
    const auto editor = openFromRow(list, 1);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->recentRecording(), original);

    QAction *undoItem = actionNamed(*delegate, QStringLiteral("editorUndo"));
    ASSERT_TRUE(undoItem);
    QMenu *editMenu = menuHolding(*delegate, undoItem);
    ASSERT_TRUE(editMenu);
    Q_EMIT editMenu->aboutToShow();
    EXPECT_FALSE(undoItem->isEnabled()) << "a reopened project has no history";
    EXPECT_NEAR(editor->userInterfaceState()->playheadPosition().seconds(), 5.0, 1e-3);

    const QImage before(handOver.picturePath());
    ASSERT_FALSE(before.isNull());
    const long expected = frameNumber(greyPicture(before));
    long shown = -1;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const QImage now = sceneMoviePicture(editor);
            shown = now.isNull() ? -1 : frameNumber(greyPicture(now));
            return shown == expected && now.size() == before.size();
        },
        10000))
        << "the scene shows frame " << shown << " where it showed " << expected;

    // The same project as it was left, and written again it reads back so.
    const QString leftAs = QString::fromUtf8(fileBytes(handOver.projectPath()));
    EXPECT_EQ(projectSummary(editor->project()), leftAs);
    plat::ErrorPtr error;
    ASSERT_TRUE(original->save(&error)) << describe(error);
    const auto reread = RecentRecording::loadProjectWithUUID(original->uuid().toString(QUuid::WithoutBraces), &error);
    ASSERT_TRUE(reread) << describe(error);
    bool loaded = false;
    reread->loadEditingProjectAndResolveAssets(
        [&](bool, const plat::ErrorPtr &, const QVariantMap &) { loaded = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return loaded; }, 20000));
    EXPECT_EQ(projectSummary(reread->editingProject()), leftAs);
}

} // namespace editor_e2e
