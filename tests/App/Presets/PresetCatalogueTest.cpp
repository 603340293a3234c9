// The built-in presets, the list controller, the capabilities' tables and
// applications, and the project of a finished recording.
#include "PresetTestSupport.h"

#include "Models/SharingManager.h"
#include "Presets/BuiltInPresetFarm.h"
#include "Presets/CapabilitiesController.h"
#include "Presets/PresetManager.h"
#include "Presets/PresetsArrayController.h"
#include "tests/support/VkTest.h"

#include "Platform/Desktop/Opener.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

QStringList catalogueNames(const std::vector<PresetPtr> &presets)
{
    QStringList names;
    for (const auto &preset : presets)
        names << preset->name();
    return names;
}

} // namespace

TEST(BuiltInPresets, OrderSharingPresetsAndTheirValues)
{
    VK_REQUIRE_DISPLAY();
    const QStringList video {"Full size", "1080p", "720p", "4K", "Screencast", "Timelapse"};
    struct Case
    {
        QStringList services;
        QStringList sharing;
    };
    const Case cases[] = {
        {{"YouTube", "Facebook", "Mail"}, {"Share to YouTube", "Share to Facebook", "Send via Email"}},
        {{"YouTube", "Mail"}, {"Share to YouTube", "Send via Email"}},
        {{"YouTube"}, {"Share to YouTube"}},
    };
    for (const Case &c : cases) {
        BuiltInPresetFarm::setSharingServiceTitlesForTesting(c.services);
        EXPECT_EQ(catalogueNames(BuiltInPresetFarm::builtInPresets()), video + c.sharing);
    }
    BuiltInPresetFarm::setSharingServiceTitlesForTesting(QStringList {"YouTube", "Facebook", "Mail"});
    const auto first = BuiltInPresetFarm::builtInPresets();
    const auto second = BuiltInPresetFarm::builtInPresets();
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], second[i]);
        EXPECT_FALSE(first[i]->active());
        EXPECT_EQ(first[i]->outputVideoSize(), second[i]->outputVideoSize());
    }
    const auto timelapse = BuiltInPresetFarm::timelapsePreset();
    EXPECT_DOUBLE_EQ(timelapse->videoCaptureFrameDuration().seconds(), 1.0);
    EXPECT_DOUBLE_EQ(timelapse->outputVideoFrameRate(), 30.0);
    const auto screencast = BuiltInPresetFarm::screencastPreset();
    EXPECT_TRUE(screencast->recordCamera());
    EXPECT_TRUE(screencast->applyCompressor());
    EXPECT_EQ(screencast->startRecordingTimerType(), 1u);
    EXPECT_EQ(screencast->startRecordingDuration(), 15);
    EXPECT_EQ(screencast->animateMouseClicksAnimationIdentifier(), kMouseAnimationCircleFilled);
    EXPECT_EQ(screencast->visualiseKeyPressesType(), 1u);
    const auto mail = BuiltInPresetFarm::sendViaEmailPreset();
    EXPECT_EQ(mail->postRecordingAction(), 3u);
    EXPECT_EQ(mail->nsSharingServiceNameToShareTo(), QStringLiteral("Mail"));
    EXPECT_FLOAT_EQ(mail->storedOutputVideoQuality(), 25.0f);
    EXPECT_EQ(mail->outputVideoSizeInPixels(), QSizeF(960, 540));
    EXPECT_EQ(BuiltInPresetFarm::fourKPreset()->outputVideoSizeInPixels(), QSizeF(3840, 2160));
    BuiltInPresetFarm::setSharingServiceTitlesForTesting(std::nullopt);
}

TEST(PresetsList, TheControllerMirrorsTheManagerAndIgnoresAnEmptySelection)
{
    VK_REQUIRE_DISPLAY();
    PresetManager manager;
    for (const char *name : {"A", "B", "C"})
        manager.addPreset(Preset::initWithName(QString::fromLatin1(name)));
    const auto controller = PresetsArrayController::controllerForManager(&manager);
    int selections = 0;
    auto token = controller->observe(QStringLiteral("selection"), plat::ObservingOption::New,
                                     [&](const plat::KeyValueChange &) { ++selections; });
    EXPECT_TRUE(controller->setSelectionIndexes({1}));
    EXPECT_EQ(controller->selection()->name(), QStringLiteral("B"));
    EXPECT_EQ(controller->selectionIndexes(), QList<qsizetype> {1});
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(controller->setSelectionIndexes({}));
    EXPECT_EQ(controller->selection()->name(), QStringLiteral("B"));
    EXPECT_EQ(catalogueNames(controller->arrangedObjects()), (QStringList {"A", "B", "C"}));
    manager.setDelegate(nullptr);
}

TEST(PresetCapabilities, TablesRatesAndAnimations)
{
    VK_REQUIRE_DISPLAY();
    Capabilities &c = Capabilities::sharedCapabilities();
    const PresetPtr p = Preset::initWithName(QStringLiteral("Caps"));
    p->setOutputContainerIsMPEG4(true);
    QStringList codecs;
    for (const auto &row : c.videoCodecsForPreset(*p))
        codecs << row.value(QStringLiteral("codec")).toString();
    EXPECT_FALSE(codecs.contains(plat::kVideoCodecProRes422));
    EXPECT_FALSE(codecs.contains(plat::kVideoCodecProRes4444));
    EXPECT_EQ(codecs.first(), QStringLiteral("automatic"));
    ASSERT_EQ(c.outputAudioFormatsForPreset(*p).size(), 1u);
    EXPECT_EQ(c.outputAudioFormatsForPreset(*p).front()->formatID(), plat::kAudioFormatIDMPEG4AAC);
    p->setOutputContainerIsQuicktime(true);
    EXPECT_EQ(c.videoCodecsForPreset(*p).size(), c.videoCodecs().size());
    const auto all = c.videoCodecs();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].value(QStringLiteral("codec")) == plat::kVideoCodecHEVC) {
            EXPECT_EQ(i, 1);
        }
    }
    EXPECT_EQ(c.outputAudioFormatsForPreset(*p).size(), 4u);
    EXPECT_EQ(c.captureFrameRates().size(), 16);
    EXPECT_EQ(c.outputFrameRates().size(), 17);
    EXPECT_EQ(c.outputFrameRates().first().value(QStringLiteral("value")).toInt(), -2);
    EXPECT_EQ(c.outputVideoSizes().size(), 11);

    // AAC bit rates from the channel minimum up; other formats offer 0.
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC));
    p->setOutputAudioChannelLayout(QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo));
    const QList<qint64> stereo = c.outputAudioBitRatesForPreset(*p);
    ASSERT_FALSE(stereo.isEmpty());
    EXPECT_GE(stereo.first(), 128000);
    p->setOutputAudioChannelLayout(QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::channelLayoutTag(121, 6)));
    for (qint64 rate : c.outputAudioBitRatesForPreset(*p))
        EXPECT_GE(rate, 192000);
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM));
    EXPECT_EQ(c.outputAudioBitRatesForPreset(*p), QList<qint64> {0});
    EXPECT_EQ(c.outputAudioSampleRatesForFormat(*QLXAudioFormat::formatWithID(plat::kAudioFormatIDAppleLossless)),
              (QList<qint64> {48000, 96000}));
    EXPECT_EQ(c.outputAudioSampleRatesForFormat(*QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM)),
              (QList<qint64> {44100, 48000, 96000}));
    EXPECT_EQ(Capabilities::verifyMouseClickAnimationIdentifier(QString()), kMouseAnimationCircleOutline);
    EXPECT_EQ(Capabilities::verifyMouseClickAnimationIdentifier(QStringLiteral("../../etc/x")),
              kMouseAnimationCircleOutline);
    EXPECT_EQ(Capabilities::verifyMouseClickAnimationIdentifier(kMouseAnimationCircleFilled),
              kMouseAnimationCircleFilled);
    EXPECT_FALSE(c.canSelectScreen()); // one screen
    EXPECT_TRUE(c.iosDevices().empty() || c.canSelectIOSDevice());
}

TEST(PresetCapabilities, ApplicationsAreDesktopEntriesAndOpenOnlyTheChosenOne)
{
    VK_REQUIRE_DISPLAY();
    // A desktop entry that opens movies, in the user's applications folder.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("applications"));
    QDir().mkpath(folder);
    const QString entry = QDir(folder).filePath(QStringLiteral("org.example.ClipViewer.desktop"));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Clip Viewer\nExec=/bin/true %f\n"
               "MimeType=video/mp4;video/quicktime;\n");
    file.close();
    const QVariantMap app = Capabilities::appForBundleIdentifier(QStringLiteral("org.example.ClipViewer"));
    EXPECT_EQ(app.value(QStringLiteral("name")).toString(), QStringLiteral("Clip Viewer"));
    EXPECT_EQ(app.value(QStringLiteral("location")).toString(), entry);
    EXPECT_EQ(app.value(QStringLiteral("identifier")).toString(), QStringLiteral("org.example.ClipViewer"));
    EXPECT_TRUE(Capabilities::appForBundleIdentifier(QStringLiteral("org.example.Missing")).isEmpty());

    auto recording = std::make_shared<plat::RecordingOpener>();
    plat::Opener::setShared(recording);
    Capabilities &c = Capabilities::sharedCapabilities();
    EXPECT_FALSE(c.openFileWithApp(QString(), app));
    EXPECT_FALSE(c.openFileWithApp(QStringLiteral("/tmp/movie.mov"), {{QStringLiteral("name"), QStringLiteral("x")}}));
    QTemporaryDir movies;
    const QString movie = presettest::makeFile(movies.path(), QStringLiteral("movie.mov"));
    EXPECT_TRUE(c.openFileWithApp(movie, app));
    const auto requests = recording->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().application, entry);
    plat::Opener::setShared(nullptr);
}

TEST(PresetProjects, AFinishedRecordingBecomesAProjectOfOneMainSegment)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("take.mov"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                  "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                  movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    const PresetPtr preset = Preset::initWithName(QStringLiteral("Half"));
    preset->setSelectedVideoCaptureFrameRate(30);
    preset->setSelectedOutputVideoFrameRate(-2);
    preset->setSelectedArea(QRectF(0, 0, 1920, 1080));
    preset->setOutputVideoSize(QStringLiteral("half"));
    const auto project = Project::project();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        plat::ErrorPtr error;
        ASSERT_TRUE(
            Preset::setupOriginalProject(project, preset, BookmarkablePath::bookmarkablePathFromString(movie), &error))
            << (error ? error->localizedDescription().toStdString() : "");
        const auto segments = project->lookupSegmentsWithName(kKelvaneSegmentMainProjectSegment);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(project->segments().size(), 1u);
        EXPECT_NEAR(segments.front()->targetTimeRange().duration().seconds(), 2.0, 0.05);
        EXPECT_EQ(project->encodingFrameDuration().value(), 1000);
        EXPECT_EQ(project->encodingFrameDuration().timescale(), 30000);
        ASSERT_TRUE(project->projectCanvasSize());
        EXPECT_EQ(project->projectCanvasSize()->sizeInPoints(), QSizeF(960, 540));
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(Preset::setupOriginalProject(
        project, preset, BookmarkablePath::bookmarkablePathFromString(folder.filePath(QStringLiteral("gone.mov"))),
        &error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(project->segments().empty());
}

TEST(PresetProjects, APresetForAMovieTheApplicationDidNotRecord)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("Demo clip.mov"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=10:duration=1", "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    struct Outcome
    {
        std::atomic<int> calls {0};
        bool ok = false;
        PresetPtr preset;
        plat::ErrorPtr error;
    };
    const auto run = [](const QString &path, Outcome &outcome) {
        Preset::createFakePresetFor(path, [&outcome](bool ok, PresetPtr preset, plat::ErrorPtr error) {
            outcome.ok = ok;
            outcome.preset = std::move(preset);
            outcome.error = std::move(error);
            ++outcome.calls;
        });
        return vktest::waitUntil([&outcome] { return outcome.calls.load() > 0; });
    };
    Outcome made;
    ASSERT_TRUE(run(movie, made));
    ASSERT_TRUE(made.ok);
    EXPECT_EQ(made.preset->name(), QStringLiteral("Preset for Demo clip"));
    EXPECT_FALSE(made.preset->captureFromDisplay());
    EXPECT_EQ(made.preset->lastKnownIOSDeviceScreenSize(), QSizeF(352, 288));
    EXPECT_EQ(made.preset->outputVideoSizeInPixels(), QSizeF(352, 288));
    Outcome none;
    ASSERT_TRUE(run(QString(), none));
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.error);
    Outcome broken;
    ASSERT_TRUE(run(presettest::makeFile(folder.path(), QStringLiteral("not a movie.mov")), broken));
    EXPECT_FALSE(broken.ok); // a failed read is a failure, not a 0 x 0 preset
    EXPECT_TRUE(broken.error);
    vktest::spinEventLoop(50);
    EXPECT_EQ(made.calls.load() + none.calls.load() + broken.calls.load(), 3);
}

TEST(PresetCapabilities, DeviceListChangesAnnouncedOnAnotherThreadReachObserversOnTheMainThread)
{
    VK_REQUIRE_DISPLAY();
    Capabilities &c = Capabilities::sharedCapabilities();
    vktest::spinEventLoop(20); // the first announcements
    std::vector<std::thread::id> seen;
    auto token = c.observe(QStringLiteral("canSelectCamera"), plat::ObservingOption::New,
                           [&](const plat::KeyValueChange &) { seen.push_back(std::this_thread::get_id()); });
    // The system object offers no value for its lists: nothing may try to
    // read one (each try warns that the key is missing).
    static std::mutex warningsMutex;
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) {
            const std::lock_guard lock(warningsMutex);
            warnings.append(text);
        });
    std::thread announcer([] {
        QLXAVSystem &system = QLXAVSystem::sharedQLXAVSystem();
        system.willChange(QStringLiteral("availableInputVideoDevices"));
        system.didChange(QStringLiteral("availableInputVideoDevices"));
    });
    announcer.join();
    qInstallMessageHandler(previous);
    {
        const std::lock_guard lock(warningsMutex);
        EXPECT_TRUE(warnings.filter(QStringLiteral("has no key")).isEmpty()) << warnings.join(u'\n').toStdString();
    }
    EXPECT_TRUE(seen.empty()); // nothing on the announcing thread
    ASSERT_TRUE(vktest::waitUntil([&] { return !seen.empty(); }, 5000));
    for (const auto &id : seen)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(PresetCapabilities, SoundsComeFromTheSoundThemesSorted)
{
    VK_REQUIRE_DISPLAY();
    // Made before the capabilities first look (each case runs in a process of its own).
    const QString themes = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("sounds/preset-test/stereo"));
    for (const char *name : {"zz-last.oga", "0-first-chime.wav", "notes.txt"})
        presettest::makeFile(themes, QString::fromLatin1(name));
    const QStringList sounds = Capabilities::sharedCapabilities().soundEffects();
    ASSERT_FALSE(sounds.isEmpty()) << "the sound themes were read before this case made its files";
    EXPECT_TRUE(sounds.contains(QStringLiteral("zz-last")));
    EXPECT_TRUE(sounds.contains(QStringLiteral("0-first-chime")));
    EXPECT_FALSE(sounds.contains(QStringLiteral("notes")));
    QStringList sorted = sounds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sounds, sorted);
    EXPECT_TRUE(Capabilities::sharedCapabilities()
                    .pathForSoundEffect(QStringLiteral("zz-last"))
                    .endsWith(QLatin1String("zz-last.oga")));
    EXPECT_EQ(Preset::initWithName(QStringLiteral("Hint"))->stopRecordingHintSound(), sounds.first());
}

TEST(PresetCapabilities, TheFileManagerAndTheDefaultHandlerLeadTheApplications)
{
    VK_REQUIRE_DISPLAY();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    ASSERT_FALSE(xdgMime.isEmpty()) << "xdg-mime (xdg-utils) is missing";
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("applications"));
    QDir().mkpath(folder);
    const auto entry = [&](const char *id, const char *name, const char *types) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(id) + QStringLiteral(".desktop")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + name
                   + "\nExec=/bin/true %f\nMimeType=" + types + "\n");
    };
    entry("org.example.Aardvark", "Aardvark Player", "video/mp4;");
    entry("org.example.Files", "Files", "inode/directory;");
    entry("org.example.Zebra", "Zebra Player", "video/quicktime;video/mp4;");
    for (const auto &[id, type] : {std::pair {"org.example.Files.desktop", "inode/directory"},
                                   std::pair {"org.example.Zebra.desktop", "video/quicktime"}}) {
        QProcess process;
        process.start(xdgMime, {QStringLiteral("default"), QString::fromLatin1(id), QString::fromLatin1(type)});
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    // Made now (each case runs in a process of its own).
    Capabilities &c = Capabilities::sharedCapabilities();
    const auto apps = c.videoEditingApps();
    QStringList ids;
    for (const auto &app : apps)
        ids << app.value(QStringLiteral("identifier")).toString();
    ASSERT_GE(ids.size(), 3);
    EXPECT_EQ(ids.mid(0, 2), (QStringList {"org.example.Files", "org.example.Zebra"}));
    EXPECT_TRUE(ids.contains(QStringLiteral("org.example.Aardvark")));
    EXPECT_EQ(c.defaultVideoViewerApp().value(QStringLiteral("identifier")).toString(),
              QStringLiteral("org.example.Zebra"));
    auto recording = std::make_shared<plat::RecordingOpener>();
    plat::Opener::setShared(recording);
    QTemporaryDir movies;
    const QString movie = presettest::makeFile(movies.path(), QStringLiteral("movie.mov"));
    EXPECT_TRUE(c.openFileWithApp(movie, apps.first()));
    ASSERT_EQ(recording->requests().size(), 1u);
    EXPECT_EQ(recording->requests().front().kind, plat::RecordingOpener::Kind::Reveal);
    plat::Opener::setShared(nullptr);
}

TEST(PresetCapabilities, SharingServicesAndTheDesktopSettingsPages)
{
    VK_REQUIRE_DISPLAY();
    Capabilities &c = Capabilities::sharedCapabilities();
    QStringList titles;
    for (const plat::SharingServicePtr &service : c.videoSharingServices())
        titles << service->title();
    EXPECT_EQ(titles, SharingManager::sharedManager()->videoSharingServiceTitles());
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles.mid(titles.size() - 3), (QStringList {"YouTube", "Animated GIF", "Animated PNG"}));
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) << "xdg-utils is missing";
    const plat::SharingServicePtr mail = c.defaultVideoSharingService();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->name(), plat::kSharingServiceNameComposeEmail);
    EXPECT_EQ(mail->title(), c.defaultVideoSharingServiceTitle());
    EXPECT_TRUE(titles.contains(mail->title()));

    // The settings pages: the desktop's settings programs found on the path
    // (stand-ins that write down their arguments), started without a shell.
    QTemporaryDir bin;
    const QString argsFile = QDir(bin.path()).filePath(QStringLiteral("args"));
    const auto install = [&](const char *program) {
        const QString path = QDir(bin.path()).filePath(QString::fromLatin1(program));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '") + argsFile.toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto ranWith = [&]() -> QStringList {
        if (!vktest::waitUntil([&] { return QFileInfo(argsFile).size() > 0; }, 10000))
            return {};
        QFile file(argsFile);
        file.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.remove();
        if (!lines.isEmpty())
            lines.first() = QFileInfo(lines.first()).fileName();
        return lines;
    };
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    EXPECT_FALSE(Capabilities::openInternetAccounts());
    EXPECT_FALSE(Capabilities::openShareMenuExtensions());
    install("systemsettings");
    EXPECT_TRUE(Capabilities::openInternetAccounts());
    EXPECT_EQ(ranWith(), (QStringList {"systemsettings", "kcm_kaccounts"}));
    EXPECT_FALSE(Capabilities::openShareMenuExtensions()); // no sharing page there
    install("gnome-control-center");
    EXPECT_TRUE(Capabilities::openInternetAccounts());
    EXPECT_EQ(ranWith(), (QStringList {"gnome-control-center", "online-accounts"}));
    EXPECT_TRUE(Capabilities::openShareMenuExtensions());
    EXPECT_EQ(ranWith(), (QStringList {"gnome-control-center", "sharing"}));
    qputenv("PATH", path);
}

// The default movie handler is read from the desktop's lists in xdg-mime's
// order, without starting a program.
TEST(PresetCapabilities, TheDefaultMovieHandlerComesFromTheDesktopsListsInOrder)
{
    VK_REQUIRE_DISPLAY();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString apps = QDir(data).filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    QDir().mkpath(config);
    for (const char *id : {"org.example.Cached", "org.example.Listed", "org.example.Common", "org.example.Mine"}) {
        QFile file(QDir(apps).filePath(QString::fromLatin1(id) + QStringLiteral(".desktop")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + id
                   + "\nExec=/bin/true %f\nMimeType=video/quicktime;\n");
    }
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const auto viewer = [] {
        QVariantMap app;
        Capabilities::scanVideoEditingApps(&app);
        return app.value(QStringLiteral("identifier")).toString();
    };
    qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
    // Each step adds a list that comes before the ones already there.
    write(QDir(apps).filePath(QStringLiteral("mimeinfo.cache")),
          "[MIME Cache]\nvideo/mp4=org.example.Listed.desktop;\nvideo/quicktime=org.example.Cached.desktop;"
          "org.example.Listed.desktop;\n");
    EXPECT_EQ(viewer(), QStringLiteral("org.example.Cached"));
    write(QDir(apps).filePath(QStringLiteral("mimeapps.list")),
          "[Added Associations]\nvideo/quicktime=org.example.Mine.desktop;\n"
          "[Default Applications]\nvideo/quicktime=org.example.Listed.desktop;org.example.Cached.desktop;\n");
    EXPECT_EQ(viewer(), QStringLiteral("org.example.Listed"));
    write(QDir(config).filePath(QStringLiteral("mimeapps.list")),
          "[Default Applications]\nvideo/mp4=org.example.Mine.desktop\nvideo/quicktime=org.example.Common.desktop\n");
    EXPECT_EQ(viewer(), QStringLiteral("org.example.Common"));
    write(QDir(config).filePath(QStringLiteral("test-mimeapps.list")),
          "# the desktop's own list\n[Default Applications]\nvideo/quicktime = org.example.Mine.desktop;\n");
    EXPECT_EQ(viewer(), QStringLiteral("org.example.Mine"));
    qunsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(viewer(), QStringLiteral("org.example.Common"));
}

TEST(PresetCapabilities, TheControllerOffersTheSharedCapabilitiesToBindings)
{
    VK_REQUIRE_DISPLAY();
    CapabilitiesController controller;
    ASSERT_EQ(controller.selectedObjects().size(), 1u);
    EXPECT_EQ(controller.selectedObjects().front().get(), &Capabilities::sharedCapabilities());
    Capabilities &c = Capabilities::sharedCapabilities();
    EXPECT_EQ(controller.value(QStringLiteral("canSelectCamera")).toBool(), c.canSelectCamera());
    EXPECT_EQ(controller.value(QStringLiteral("canSelectScreen")).toBool(), c.canSelectScreen());
    // A device announcement reaches an observer of a flag through its list.
    int calls = 0;
    const plat::ObservationToken token = controller.observeSelection(QStringLiteral("canSelectCamera"),
                                                                     [&calls] { ++calls; });
    c.willChange(QStringLiteral("cameras"));
    c.didChange(QStringLiteral("cameras"));
    EXPECT_GE(calls, 1);
}
