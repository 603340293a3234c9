// Recent recordings against real movies made by ffmpeg: the archive read back,
// thumbnails, a moved or deleted movie, older archives, the project load, the
// list across a restart, an unreadable list file and a failed save, and
// re-encodes into a decodable movie that leave the original intact.
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

QString supportFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Vortiq Kelvane");
}

QString makeMovie(const QString &folder, const QString &name, const QString &size, double seconds = 2.0)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    const QString length = QString::number(seconds);
    ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i",
                                   QStringLiteral("testsrc=size=%1:rate=30:duration=%2").arg(size, length), "-f",
                                   "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(length), "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
    return path;
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The first video stream of the movie as ffprobe reports it.
QJsonObject probeVideo(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height,nb_read_frames", "-count_frames", "-of", "json", path});
    probe.waitForFinished(60000);
    const auto streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

PresetPtr testPreset()
{
    auto preset = Preset::initWithName("Recent test");
    preset->setOutputVideoSize(kExportPreset640x480);
    return preset;
}

RecentRecordingPtr recordingWithThumbnail(const QString &moviePath)
{
    auto recording = RecentRecording::projectWithPreset(testPreset(), moviePath, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(vktest::waitUntil([&] { return !recording->thumbnailImage().isNull(); }, 20000));
    return recording;
}

class RecentRecordingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        RecentRecordingsManager::resetSharedManagerForTesting();
        QDir(supportFolder()).removeRecursively();
        m_movies = QDir(QDir::tempPath()).filePath(QStringLiteral("recent-%1").arg(QCoreApplication::applicationPid()));
        QDir(m_movies).removeRecursively();
        RecentRecording::setAlertRunnerForTesting(nullptr);
        Project::setErrorPresenter([this](const plat::ErrorPtr &error) {
            m_presented << (error ? error->localizedDescription() : QString());
        });
    }
    void TearDown() override
    {
        RecentRecording::setEncoderMaker(nullptr);
        RecentRecording::setAlertRunnerForTesting(nullptr);
        Project::setErrorPresenter(nullptr);
        RecentRecordingsManager::resetSharedManagerForTesting();
        QDir(m_movies).removeRecursively();
    }
    std::shared_ptr<RecentRecordingsManager> restartedManager()
    {
        RecentRecordingsManager::resetSharedManagerForTesting();
        auto manager = RecentRecordingsManager::sharedManager();
        EXPECT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 20000));
        return manager;
    }
    static QStringList listFileUUIDs()
    {
        QStringList uuids;
        const QVariant root = plat::KeyedUnarchiver::unarchiveObjectWithFile(
            RecentRecordingsManager::recentRecordingsFile(), {});
        for (const QVariant &entry : root.toList())
            uuids << entry.toString();
        return uuids;
    }
    static QString uuidText(const RecentRecordingPtr &recording)
    {
        return recording->uuid().toString(QUuid::WithoutBraces).toUpper();
    }

    QString m_movies;
    QStringList m_presented;
};

// --- The recording ---------------------------------------------------------

TEST_F(RecentRecordingsFixture, ARecordingArchivesItselfAndReadsBack)
{
    const QString movie = makeMovie(m_movies, "talk.mov", "320x240");
    const QDateTime recorded = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    auto recording = RecentRecording::projectWithPreset(testPreset(), movie, recorded);
    ASSERT_TRUE(vktest::waitUntil([&] { return !recording->thumbnailImage().isNull(); }, 20000));
    EXPECT_EQ(recording->videoCodecToUseWhenEncoding(), QStringLiteral("avc1"));

    const QString archive = RecentRecording::archivePathForUUID(recording->uuid());
    ASSERT_TRUE(QFileInfo::exists(archive)) << "the thumbnail saves the recording";
    auto read = RecentRecording::loadProjectWithUUID(uuidText(recording));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uuid(), recording->uuid());
    EXPECT_EQ(read->name(), QStringLiteral("talk"));
    EXPECT_EQ(read->recordedTime(), recorded);
    EXPECT_NEAR(read->duration().seconds(), 2.0, 0.1);
    EXPECT_EQ(read->thumbnailImage().size(), QSize(32, 24));
    EXPECT_TRUE(read->summary().endsWith(QStringLiteral("(2s)"))) << read->summary().toStdString();
    ASSERT_TRUE(read->preset());
    EXPECT_EQ(read->preset()->name(), QStringLiteral("Recent test"));
    EXPECT_TRUE(read->videoCodecToUseWhenEncoding().isEmpty()) << "the codec is not archived";
    EXPECT_FALSE(read->isEditingProjectAvailable());
    EXPECT_TRUE(read->canBeUsed());

    // plistutil prints our archive, with the keys as spelt.
    QProcess plist;
    plist.start("plistutil", {"-i", archive});
    ASSERT_TRUE(plist.waitForFinished(20000));
    const QByteArray xml = plist.readAllStandardOutput();
    for (const char *key : {"self.uuid", "self.presetData", "self.movieFile", "self.recordedTime", "self.lastGoodName",
                            "self.thumbnailImage", "self.duration"})
        EXPECT_TRUE(xml.contains(key)) << key;
    EXPECT_TRUE(xml.contains("RecentRecording"));
}

TEST_F(RecentRecordingsFixture, ThumbnailsFitThirtyTwoPointsKeepingTheAspect)
{
    const struct
    {
        const char *size;
        QSize thumbnail;
    } cases[] = {{"108x192", QSize(18, 32)}, {"64x64", QSize(32, 32)}, {"320x180", QSize(32, 18)}};
    for (const auto &c : cases) {
        const auto recording = recordingWithThumbnail(
            makeMovie(m_movies, QStringLiteral("t%1.mp4").arg(c.size), c.size, 1.0));
        EXPECT_EQ(recording->thumbnailImage().size(), c.thumbnail) << c.size;
    }
}

// A recording read from its archive keeps the stored thumbnail as it was
// written until it is first shown; saving it back changes nothing on disk,
// whether the picture was shown meanwhile (here or on another thread) or
// not, and a new picture replaces the stored one.
TEST_F(RecentRecordingsFixture, ARecordingSavedUnchangedWritesTheSameBytesAndShowsTheStoredThumbnail)
{
    const auto made = recordingWithThumbnail(makeMovie(m_movies, "same.mov", "320x180", 1.0));
    const QString archive = RecentRecording::archivePathForUUID(made->uuid());
    ASSERT_TRUE(vktest::waitUntil([&] { return QFileInfo::exists(archive); }, 20000));
    const QByteArray stored = digestOf(archive);
    const QImage picture = made->thumbnailImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(32, 18));

    const auto shows = [&](const RecentRecordingPtr &read) {
        EXPECT_EQ(read->thumbnailImage().convertToFormat(QImage::Format_ARGB32), picture);
        EXPECT_EQ(read->thumbnail().convertToFormat(QImage::Format_ARGB32), picture);
    };
    const struct
    {
        const char *name;
        std::function<void(const RecentRecordingPtr &)> use;
    } cases[] = {
        {"never shown", [](const RecentRecordingPtr &) {}},
        {"shown first", shows},
        {"shown on another thread",
         [&](const RecentRecordingPtr &read) {
             std::thread reader([&] { shows(read); });
             reader.join();
         }},
    };
    for (const auto &c : cases) {
        const auto read = RecentRecording::loadProjectWithUUID(uuidText(made));
        ASSERT_TRUE(read) << c.name;
        c.use(read);
        ASSERT_TRUE(read->save()) << c.name;
        EXPECT_EQ(digestOf(archive), stored) << c.name << ": the same bytes";
        shows(RecentRecording::loadProjectWithUUID(uuidText(made)));
    }

    // A new picture is what the next read shows.
    const auto read = RecentRecording::loadProjectWithUUID(uuidText(made));
    ASSERT_TRUE(read);
    QImage red(32, 18, QImage::Format_ARGB32);
    red.fill(Qt::red);
    read->setThumbnailImage(red);
    ASSERT_TRUE(read->save());
    EXPECT_NE(digestOf(archive), stored);
    const auto again = RecentRecording::loadProjectWithUUID(uuidText(made));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->thumbnailImage().convertToFormat(QImage::Format_ARGB32), red);
}

TEST_F(RecentRecordingsFixture, AMovedMovieIsFoundAgainAndADeletedOneKeepsItsLastName)
{
    const QString movie = makeMovie(m_movies, "first.mov", "160x120");
    const auto recording = recordingWithThumbnail(movie);
    const QString uuid = uuidText(recording);

    QDir().mkpath(QDir(m_movies).filePath("moved"));
    const QString moved = QDir(m_movies).filePath("moved/renamed.mov");
    ASSERT_TRUE(QFile::rename(movie, moved));
    auto read = RecentRecording::loadProjectWithUUID(uuid);
    ASSERT_TRUE(read);
    read->updateMovieFilePath();
    EXPECT_TRUE(read->canBeUsed());
    EXPECT_EQ(read->movieFile()->path(), moved);
    EXPECT_EQ(read->name(), QStringLiteral("renamed"));
    ASSERT_TRUE(read->save());

    ASSERT_TRUE(QFile::remove(moved));
    read = RecentRecording::loadProjectWithUUID(uuid);
    ASSERT_TRUE(read);
    read->updateMovieFilePath();
    EXPECT_FALSE(read->canBeUsed());
    EXPECT_FALSE(read->canBeEdited());
    EXPECT_FALSE(read->canBeEncoded());
    EXPECT_EQ(read->name(), QStringLiteral("renamed")) << "the last good name stands in";
    EXPECT_TRUE(read->thumbnail().isNull());
    EXPECT_FALSE(read->thumbnailImage().isNull()) << "the picture is still held";
    ASSERT_TRUE(read->save());
    EXPECT_EQ(RecentRecording::loadProjectWithUUID(uuid)->lastGoodName(), QStringLiteral("renamed"));
}

// An archive of the older form, as the previous version wrote it: the class
// "KelvaneProject" and the preset stored whole.
class OlderRecordingArchive : public plat::Coding
{
public:
    QString uuid;
    PresetPtr preset;
    QByteArray projectData;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        coder.encodeString(uuid, RecentRecording::kUUIDKey);
        coder.encodeObject(preset, RecentRecording::kPresetKey);
        coder.encodeString("old name", RecentRecording::kLastGoodNameKey);
        coder.encodeData(projectData, RecentRecording::kEditingProjectDataKey);
    }
    bool initWithCoder(plat::KeyedUnarchiver &) override { return true; }
};

TEST_F(RecentRecordingsFixture, AnOlderArchiveOpensAndIsRewrittenInTheCurrentFormKeepingItsProject)
{
    ASSERT_TRUE(plat::ArchiveClassRegistry::shared().registerClass<OlderRecordingArchive>("KelvaneProjecX"));
    auto old = std::make_shared<OlderRecordingArchive>();
    old->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    old->preset = testPreset();
    old->projectData = plat::KeyedArchiver::archivedDataWithRootObject(Project::project());
    QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(old);
    ASSERT_TRUE(data.contains("KelvaneProjecX"));
    data.replace("KelvaneProjecX", "KelvaneProject");
    const QString path = RecentRecording::archivePathForUUID(QUuid::fromString(old->uuid));
    ASSERT_TRUE(plat::KeyedArchiver::writeArchiveData(data, path));

    auto read = RecentRecording::loadProjectWithUUID(old->uuid);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->preset());
    EXPECT_EQ(read->preset()->name(), QStringLiteral("Recent test"));
    EXPECT_FALSE(read->presetData().isEmpty());
    const QByteArray rewritten = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(rewritten.contains("self.presetData")) << "rewritten at once";
    EXPECT_FALSE(rewritten.contains("KelvaneProject"));
    auto again = RecentRecording::loadProjectWithUUID(old->uuid);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->editingProjectData(), old->projectData);
}

TEST_F(RecentRecordingsFixture, ProjectLoadBuildsFromTheMovieOrReportsUnreadableDataOnceAndKeepsIt)
{
    const auto recording = recordingWithThumbnail(makeMovie(m_movies, "edit.mov", "160x120"));
    int calls = 0;
    bool ok = false;
    recording->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &, const QVariantMap &) {
        ++calls;
        ok = success;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return calls > 0; }, 20000));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(recording->editingProject());
    EXPECT_TRUE(recording->editingProject()->lookupSegmentWithName(kKelvaneSegmentMainProjectSegment));
    EXPECT_TRUE(recording->editingProject()->undoManager());
    ASSERT_TRUE(recording->save());
    EXPECT_FALSE(RecentRecording::loadProjectWithUUID(uuidText(recording))->editingProjectData().isEmpty());

    auto damaged = RecentRecording::loadProjectWithUUID(uuidText(recording));
    damaged->setEditingProjectData("not an archive");
    calls = 0;
    plat::ErrorPtr reported;
    damaged->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &e, const QVariantMap &) {
        ++calls;
        ok = success;
        reported = e;
    });
    vktest::spinEventLoop(200);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(damaged->editingProject());
    EXPECT_EQ(damaged->editingProjectData(), QByteArray("not an archive"));
}

// --- The list --------------------------------------------------------------

TEST_F(RecentRecordingsFixture, TheListSurvivesARestartInOrderWithoutUnreadableRecordings)
{
    auto manager = restartedManager();
    EXPECT_FALSE(manager->isLoadingRecordings()) << "no list file: nothing to load";
    EXPECT_EQ(manager->numberOfRecentRecordings(), 0);
    EXPECT_FALSE(manager->firstRecording());
    EXPECT_FALSE(manager->objectAtIndexedSubscript(3));

    const QString movie = makeMovie(m_movies, "many.mov", "160x120", 1.0);
    std::vector<RecentRecordingPtr> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(recordingWithThumbnail(movie));
        manager->addRecentRecording(made.back());
    }
    ASSERT_EQ(listFileUUIDs().size(), 5);
    ASSERT_TRUE(QFile::remove(RecentRecording::archivePathForUUID(made[2]->uuid())));

    manager = restartedManager();
    ASSERT_EQ(manager->numberOfRecentRecordings(), 4);
    const QStringList expected {uuidText(made[4]), uuidText(made[3]), uuidText(made[1]), uuidText(made[0])};
    QStringList order;
    manager->synchronizedEnumerateRecordingsUsingBlock(
        [&](const RecentRecordingPtr &r, qsizetype, bool *) { order << uuidText(r); });
    EXPECT_EQ(order, expected);
    EXPECT_EQ(listFileUUIDs().size(), 5) << "loading writes nothing";
    manager->saveRecentRecordings();
    EXPECT_EQ(listFileUUIDs(), expected);
}

TEST_F(RecentRecordingsFixture, ARecordingAddedWhileLoadingStaysFirstAndNothingIsWrittenMeanwhile)
{
    const QString movie = makeMovie(m_movies, "load.mov", "160x120", 1.0);
    auto manager = restartedManager();
    const auto older = recordingWithThumbnail(movie);
    manager->addRecentRecording(older);

    RecentRecordingsManager::resetSharedManagerForTesting();
    manager = RecentRecordingsManager::sharedManager();
    ASSERT_TRUE(manager->isLoadingRecordings());
    const auto newer = RecentRecording::projectWithPreset(testPreset(), movie, QDateTime::currentDateTimeUtc());
    manager->addRecentRecording(newer); // the merge waits for the main loop
    EXPECT_EQ(listFileUUIDs(), QStringList {uuidText(older)}) << "no save during the load";
    ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 20000));
    ASSERT_EQ(manager->numberOfRecentRecordings(), 2);
    EXPECT_EQ(manager->firstRecording(), newer);
    EXPECT_EQ(uuidText((*manager).objectAtIndexedSubscript(1)), uuidText(older));
    ASSERT_TRUE(vktest::waitUntil([&] { return !newer->thumbnailImage().isNull(); }, 20000));
    manager->saveRecentRecordings();
    EXPECT_EQ(listFileUUIDs(), (QStringList {uuidText(newer), uuidText(older)}));
}

TEST_F(RecentRecordingsFixture, AnUnreadableListIsKeptAsideAndAFailedSaveLosesNothing)
{
    QDir().mkpath(supportFolder());
    const QString list = RecentRecordingsManager::recentRecordingsFile();
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bplist00 damaged");
    }
    auto manager = restartedManager();
    EXPECT_EQ(manager->numberOfRecentRecordings(), 0);
    const QString aside = list + QStringLiteral(".unreadable");
    ASSERT_TRUE(QFileInfo::exists(aside));
    const auto recording = recordingWithThumbnail(makeMovie(m_movies, "save.mov", "160x120", 1.0));
    manager->addRecentRecording(recording);
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("bplist00 damaged")) << "never written over";

    // The list file cannot be replaced: the save fails, the old file and the
    // list in memory stay.
    ASSERT_TRUE(QFile::remove(list));
    ASSERT_TRUE(QDir().mkpath(QDir(list).filePath("blocker")));
    manager->addRecentRecording(recordingWithThumbnail(makeMovie(m_movies, "save2.mov", "160x120", 1.0)));
    plat::ErrorPtr error;
    EXPECT_FALSE(manager->saveRecentRecordings(&error));
    EXPECT_TRUE(error);
    EXPECT_EQ(manager->numberOfRecentRecordings(), 2);
    ASSERT_TRUE(QDir(list).removeRecursively());
    EXPECT_TRUE(manager->saveRecentRecordings(nullptr));
    EXPECT_EQ(restartedManager()->numberOfRecentRecordings(), 2);
}

TEST_F(RecentRecordingsFixture, ImportingTheSameMovieTwiceIsRefused)
{
    const QString movie = makeMovie(m_movies, "import.mov", "160x120", 1.0);
    auto manager = restartedManager();
    EXPECT_TRUE(manager->addNewFromURLIfNotAlreadyExist(QUrl::fromLocalFile(movie)));
    ASSERT_TRUE(vktest::waitUntil([&] { return manager->numberOfRecentRecordings() == 1; }, 20000));
    EXPECT_EQ(manager->firstRecording()->name(), QStringLiteral("import"));
    EXPECT_FALSE(manager->addNewFromURLIfNotAlreadyExist(QUrl::fromLocalFile(movie)));
    vktest::spinEventLoop(300);
    EXPECT_EQ(manager->numberOfRecentRecordings(), 1);
}

// --- Re-encoding ------------------------------------------------------------

// Stands in for the scene renderer: ffmpeg scales the source movie to the
// format's size and codec on a worker thread, reporting as the renderer does.
class FFmpegRenderStandIn : public RecentRecordingEncoder
{
public:
    FFmpegRenderStandIn(QString source, bool fail)
        : m_source(std::move(source))
        , m_fail(fail)
    {}
    ~FFmpegRenderStandIn() override
    {
        if (m_worker.joinable())
            m_worker.join();
    }
    void setPassthroughAudioFromURL(const QUrl &url) override { passthrough = url; }
    void encodeSceneTo(const QUrl &destination, const std::shared_ptr<ExportOption> &format,
                       ProgressHandler handler) override
    {
        codec = format->avfCodec();
        const QSize size = format->size().toSize();
        m_worker = std::thread([this, destination, size, handler] {
            handler(false, false, nullptr, 0.505);
            QStringList args {
                "-i",   m_source,  "-vf",      QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()),
                "-c:v", "libx264", "-pix_fmt", "yuv420p"};
            args += passthrough.isEmpty() ? QStringList {"-an"} : QStringList {"-c:a", "copy"};
            if (m_fail)
                args = QStringList {"-i", "/nonexistent/input.mov"};
            const bool ok = ffmpegcommand::run(args << destination.toLocalFile());
            plat::ErrorPtr error;
            if (!ok)
                error = plat::Error::make("test", 1, QStringLiteral("The render failed."));
            handler(true, ok, error, 1.0);
        });
    }
    void cancelEncodingAndPublishing(CancelHandler handler) override
    {
        plat::DispatchQueue::main()->async([handler] { handler(false, 0.0); });
    }
    QUrl passthrough;
    QString codec;

private:
    QString m_source;
    bool m_fail;
    std::thread m_worker;
};

TEST_F(RecentRecordingsFixture, AReencodeGivesADecodableMovieOfThePresetSizeAtTheTopOfTheList)
{
    const QString movie = makeMovie(m_movies, "talk.mov", "320x240");
    // A name already taken: the next number is used.
    {
        QFile taken(QDir(m_movies).filePath("talk-encoded.mov"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    const QByteArray original = digestOf(movie);
    std::shared_ptr<FFmpegRenderStandIn> standIn;
    RecentRecording::setEncoderMaker([&](const std::shared_ptr<Project> &project, const plat::ScreenPtr &,
                                         plat::ErrorPtr *) -> std::shared_ptr<RecentRecordingEncoder> {
        EXPECT_TRUE(project && project->lookupSegmentWithName(kKelvaneSegmentMainProjectSegment));
        standIn = std::make_shared<FFmpegRenderStandIn>(movie, false);
        return standIn;
    });
    auto manager = restartedManager();
    const auto recording = recordingWithThumbnail(movie);
    manager->addRecentRecording(recording);

    int started = 0;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(
        recording, [&](bool ok, const plat::ErrorPtr &) { started += ok ? 1 : 100; });
    ASSERT_TRUE(vktest::waitUntil([&] { return started != 0; }, 20000));
    ASSERT_EQ(started, 1);
    const auto copy = manager->firstRecording();
    ASSERT_NE(copy, recording);
    EXPECT_EQ(copy->sourceForEncoding(), recording);
    const QString destination = QDir(m_movies).filePath("talk-encoded-2.mov");
    EXPECT_EQ(copy->movieFile()->path(), destination);
    ASSERT_TRUE(vktest::waitUntil([&] { return !copy->isEncoding(); }, 60000));
    EXPECT_FALSE(copy->encodingError());
    EXPECT_EQ(standIn->codec, QStringLiteral("avc1")) << "a copy without a codec encodes H.264";
    EXPECT_EQ(standIn->passthrough, QUrl::fromLocalFile(movie)) << "unedited and unmerged: the movie's sound";

    const QJsonObject video = probeVideo(destination);
    EXPECT_EQ(video.value("codec_name").toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value("width").toInt(), 640);
    EXPECT_EQ(video.value("height").toInt(), 480);
    EXPECT_GE(video.value("nb_read_frames").toString().toInt(), 55);
    EXPECT_EQ(digestOf(movie), original);
    ASSERT_TRUE(vktest::waitUntil([&] { return !copy->thumbnailImage().isNull(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(RecentRecording::archivePathForUUID(copy->uuid())));
    EXPECT_EQ(listFileUUIDs().first(), uuidText(copy));
}

TEST_F(RecentRecordingsFixture, AnEditedProjectIsNotGivenTheMoviesOwnSound)
{
    const QString movie = makeMovie(m_movies, "cut.mov", "160x120");
    std::shared_ptr<FFmpegRenderStandIn> standIn;
    RecentRecording::setEncoderMaker([&](const std::shared_ptr<Project> &, const plat::ScreenPtr &,
                                         plat::ErrorPtr *) -> std::shared_ptr<RecentRecordingEncoder> {
        standIn = std::make_shared<FFmpegRenderStandIn>(movie, false);
        return standIn;
    });
    const auto recording = recordingWithThumbnail(movie);
    bool loaded = false;
    recording->loadEditingProjectAndResolveAssets(
        [&](bool ok, const plat::ErrorPtr &, const QVariantMap &) { loaded = ok; });
    ASSERT_TRUE(vktest::waitUntil([&] { return loaded; }, 20000));
    plat::ErrorPtr error;
    ASSERT_TRUE(recording->editingProject()->cutWithRange(
        plat::MediaTimeRange(plat::MediaTime::make(1, 2), plat::MediaTime::make(1, 2)), true, &error))
        << (error ? error->localizedDescription().toStdString() : std::string());
    const auto copy = recording->copyForEncoding();
    bool started = false;
    copy->kickOffEditedProjectEncoding([&](bool ok, const plat::ErrorPtr &) { started = ok; }, nullptr);
    ASSERT_TRUE(vktest::waitUntil([&] { return started && !copy->isEncoding(); }, 60000));
    ASSERT_TRUE(standIn);
    EXPECT_TRUE(standIn->passthrough.isEmpty()) << "a cut picture gets the project's own sound";
}

TEST_F(RecentRecordingsFixture, AFailedReencodeKeepsTheOriginalAndReportsOnce)
{
    const QString movie = makeMovie(m_movies, "keep.mov", "160x120");
    const QByteArray original = digestOf(movie);
    RecentRecording::setEncoderMaker([&](const std::shared_ptr<Project> &, const plat::ScreenPtr &, plat::ErrorPtr *) {
        return std::make_shared<FFmpegRenderStandIn>(movie, true);
    });
    const auto recording = recordingWithThumbnail(movie);
    const auto copy = recording->copyForEncoding();
    ASSERT_TRUE(copy);
    copy->setVideoCodecToUseWhenEncoding(QStringLiteral("apcn"));
    int started = 0;
    int finishedCalls = 0;
    plat::ErrorPtr finishedError;
    copy->kickOffEditedProjectEncoding([&](bool ok, const plat::ErrorPtr &) { started += ok ? 1 : 100; },
                                       [&](bool ok, const plat::ErrorPtr &e) {
                                           ++finishedCalls;
                                           EXPECT_FALSE(ok);
                                           finishedError = e;
                                       });
    ASSERT_TRUE(vktest::waitUntil([&] { return finishedCalls > 0; }, 60000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finishedCalls, 1);
    ASSERT_TRUE(finishedError);
    EXPECT_EQ(copy->summary(), finishedError->localizedDescription());
    EXPECT_FALSE(copy->isEncoding());
    EXPECT_EQ(digestOf(movie), original);
    EXPECT_TRUE(recording->canBeEncoded());
}

TEST_F(RecentRecordingsFixture, AReencodeThatCannotStartLeavesNothingBehind)
{
    const QString movie = makeMovie(m_movies, "nostart.mov", "160x120", 1.0);
    const auto recording = recordingWithThumbnail(movie);
    // No encoder: the reserved name goes again and both handlers hear it.
    auto copy = recording->copyForEncoding();
    int calls = 0;
    copy->kickOffEditedProjectEncoding([&](bool ok, const plat::ErrorPtr &e) { calls += (!ok && e) ? 1 : 100; },
                                       [&](bool ok, const plat::ErrorPtr &e) { calls += (!ok && e) ? 1 : 100; });
    ASSERT_TRUE(vktest::waitUntil([&] { return calls >= 2; }, 20000));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(QFileInfo::exists(QDir(m_movies).filePath("nostart-encoded.mov")));
    EXPECT_FALSE(copy->isEncoding());

    // A recording that is no copy has no source movie.
    plat::ErrorPtr error;
    recording->kickOffEditedProjectEncoding([&](bool, const plat::ErrorPtr &e) { error = e; }, nullptr);
    ASSERT_TRUE(vktest::waitUntil([&] { return error != nullptr; }, 20000));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("There is no movie for this recording. Cannot encode. "));

    // A missing movie is refused as missing, not as "already encoding".
    ASSERT_TRUE(QFile::remove(movie));
    plat::ErrorPtr refused;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(recording,
                                                                 [&](bool, const plat::ErrorPtr &e) { refused = e; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->localizedDescription(), QStringLiteral("There is no movie for this recording. Cannot encode. "));
}

TEST_F(RecentRecordingsFixture, DeletingAnEncodingRecordingAsksAndYesCancelsIt)
{
    const QString movie = makeMovie(m_movies, "del.mov", "160x120", 1.0);
    auto manager = restartedManager();
    const auto recording = recordingWithThumbnail(movie);
    const auto copy = recording->copyForEncoding();
    // A copy waiting for its project load counts as not encoding: start one
    // that never ends by giving it an encoder that never reports.
    class Silent : public RecentRecordingEncoder
    {
    public:
        void setPassthroughAudioFromURL(const QUrl &) override {}
        void encodeSceneTo(const QUrl &, const std::shared_ptr<ExportOption> &, ProgressHandler) override {}
        void cancelEncodingAndPublishing(CancelHandler handler) override { handler(false, 0.0); }
    };
    RecentRecording::setEncoderMaker([](const std::shared_ptr<Project> &, const plat::ScreenPtr &, plat::ErrorPtr *) {
        return std::make_shared<Silent>();
    });
    int finished = 0;
    copy->kickOffEditedProjectEncoding(nullptr, [&](bool, const plat::ErrorPtr &) { ++finished; });
    ASSERT_TRUE(vktest::waitUntil([&] { return copy->isEncoding() && copy->encoder(); }, 20000));
    manager->addRecentRecording(copy);
    ASSERT_TRUE(manager->recordingIsEncoding());

    QStringList asked;
    int answer = 1001; // "No"
    RecentRecording::setAlertRunnerForTesting([&](const QString &message, const QString &, const QStringList &) {
        asked << message;
        return answer;
    });
    manager->deleteRecentRecording(copy);
    EXPECT_EQ(asked, QStringList {"Stop encoding"});
    EXPECT_EQ(manager->numberOfRecentRecordings(), 1);
    EXPECT_TRUE(copy->isEncoding());

    answer = 1000; // "Yes"
    manager->deleteRecentRecording(copy);
    EXPECT_EQ(manager->numberOfRecentRecordings(), 0);
    EXPECT_FALSE(copy->isEncoding());
    EXPECT_FALSE(copy->encodingError());
    vktest::spinEventLoop(100);
    EXPECT_EQ(finished, 0) << "a cancellation never calls the finished handler";
    EXPECT_TRUE(QFileInfo::exists(movie)) << "deleting leaves the movie";
    EXPECT_TRUE(QFileInfo::exists(RecentRecording::archivePathForUUID(recording->uuid())));
}

TEST_F(RecentRecordingsFixture, ClearingAllAsksWhileEncodingAndClearingMissingKeepsUsableOnes)
{
    const QString kept = makeMovie(m_movies, "kept.mov", "160x120", 1.0);
    const QString gone = makeMovie(m_movies, "gone.mov", "160x120", 1.0);
    auto manager = restartedManager();
    const auto usable = recordingWithThumbnail(kept);
    const auto missing = recordingWithThumbnail(gone);
    manager->addRecentRecording(usable);
    manager->addRecentRecording(missing);
    ASSERT_TRUE(QFile::remove(gone));
    missing->updateMovieFilePath();
    manager->clearMissingRecentRecordings();
    ASSERT_EQ(manager->numberOfRecentRecordings(), 1);
    EXPECT_EQ(manager->firstRecording(), usable);
    EXPECT_EQ(listFileUUIDs(), QStringList {uuidText(usable)});

    class NeverEnding : public RecentRecordingEncoder
    {
    public:
        void setPassthroughAudioFromURL(const QUrl &) override {}
        void encodeSceneTo(const QUrl &, const std::shared_ptr<ExportOption> &, ProgressHandler) override {}
        void cancelEncodingAndPublishing(CancelHandler handler) override { handler(false, 0.0); }
    };
    RecentRecording::setEncoderMaker([](const std::shared_ptr<Project> &, const plat::ScreenPtr &, plat::ErrorPtr *) {
        return std::make_shared<NeverEnding>();
    });
    bool started = false;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(
        usable, [&](bool ok, const plat::ErrorPtr &) { started = ok; });
    ASSERT_TRUE(vktest::waitUntil([&] { return started; }, 20000));
    ASSERT_EQ(manager->numberOfRecentRecordings(), 2);
    const auto encoding = manager->firstRecording();
    plat::ErrorPtr refused;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(encoding,
                                                                 [&](bool, const plat::ErrorPtr &e) { refused = e; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->localizedDescription(), QStringLiteral("This recording is already encoding, cannot encode it."));

    QStringList buttons;
    int answer = 1000; // "No" comes first here
    RecentRecording::setAlertRunnerForTesting([&](const QString &, const QString &, const QStringList &b) {
        buttons = b;
        return answer;
    });
    manager->clearAllRecentRecordings();
    EXPECT_EQ(buttons, (QStringList {"No", "Yes"}));
    EXPECT_EQ(manager->numberOfRecentRecordings(), 2);
    EXPECT_TRUE(encoding->isEncoding());
    answer = 1001;
    manager->clearAllRecentRecordings();
    EXPECT_EQ(manager->numberOfRecentRecordings(), 0);
    EXPECT_FALSE(encoding->isEncoding());
    EXPECT_TRUE(listFileUUIDs().isEmpty());
}

TEST(ProgressTest, AChildCountsInItsParentUntilCancelled)
{
    auto parent = plat::Progress::progressWithTotalUnitCount(0);
    auto child = parent->addChildWithTotalUnitCount(100, 100);
    auto other = parent->addChildWithTotalUnitCount(100, 100);
    child->setCompletedUnitCount(static_cast<qint64>(0.505 * 100));
    EXPECT_EQ(child->completedUnitCount(), 50);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.25);
    child->cancel();
    EXPECT_EQ(parent->childCount(), 1u);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.0) << "only the other child is left";
    other->setCompletedUnitCount(100);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 1.0);
}

} // namespace
