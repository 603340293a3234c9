// The first segments of a recording made with ffmpeg: a movie with the
// tracks "screen", "camera", "microphoneAudio" and "applicationAudio", one
// with the screen and microphone only, and an iOS device's movie.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace assetfixtures;

namespace {

struct RecordingFixture
{
    QTemporaryDir folder;
    std::shared_ptr<ProjectResolver> resolver = std::make_shared<ProjectResolver>(folder.path());
    std::shared_ptr<AssetManager> manager = AssetManager::assetManagerUsingResolver(resolver);
    ProjectPtr project = Project::project();
    RecordingFixture() { project->setAssetManager(manager); }
    QString path(const char *name) const { return QDir(resolver->assetsFolder()).filePath(QString::fromLatin1(name)); }
    QString screenOnlyRecording()
    {
        const QString file = path("screen-only.mov");
        runFFmpeg({"-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=64x48:rate=30",
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=sample_rate=48000",
                   "-map",
                   "0:v",
                   "-map",
                   "1:a",
                   "-t",
                   "2",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-pix_fmt",
                   "yuv420p",
                   "-c:a",
                   "aac",
                   "-metadata:s:v:0",
                   "handler_name=screen",
                   "-metadata:s:a:0",
                   "handler_name=microphoneAudio",
                   file});
        return file;
    }
};

std::vector<int> tracksOf(const GroupSegmentPtr &group)
{
    std::vector<int> tracks;
    for (const auto &segment : group->segments())
        tracks.push_back(segment->zOrder());
    return tracks;
}

} // namespace

TEST(GroupSegmentRecordingTest, ScreenCameraAndDeviceLandOnTheirTracks)
{
    RecordingFixture f;
    const QString recording = makeRecording(f.path("recording.mov"));
    const QString device = makeRecording(f.path("device.mov"));
    plat::ErrorPtr error;
    ASSERT_TRUE(f.project->addSegmentsForRecording(recording, device, 1, &error))
        << (error ? error->description().toStdString() : "");
    const auto segments = f.project->segments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(tracksOf(f.project), (std::vector<int> {0, 1, 2}));
    auto screen = std::dynamic_pointer_cast<MultipleTrackSegment>(segments[0]);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isRepresentingTrackWithName(QStringLiteral("screen")));
    EXPECT_TRUE(screen->isRepresentingTrackWithName(QStringLiteral("microphoneAudio")));
    EXPECT_EQ(segments[1]->name(), QStringLiteral("camera"));
    EXPECT_EQ(f.project->sizeOfLargestAsset()->sizeInPoints(), QSizeF(64, 48));
}

TEST(GroupSegmentRecordingTest, MissingTracksAndMoviesAreHandled)
{
    RecordingFixture f;
    ASSERT_TRUE(f.project->addSegmentsForRecording(f.screenOnlyRecording(), QString(), 1));
    EXPECT_EQ(tracksOf(f.project), (std::vector<int> {0}));

    RecordingFixture none;
    plat::ErrorPtr error;
    EXPECT_FALSE(none.project->addSegmentsForRecording(QStringLiteral("/nowhere/recording.mov"), QString(), 0, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Could not load a screencast or ios movie.")));
    EXPECT_TRUE(none.project->addSegmentsForRecording(QString(), QStringLiteral("/nowhere/device.mov"), 0));
    EXPECT_EQ(none.project->numSegments(), 0u);
    EXPECT_EQ(none.project->sizeOfLargestAsset()->sizeInPoints(), QSizeF(0, 0));
    EXPECT_DOUBLE_EQ(none.project->sizeOfLargestAsset()->backingScale(), 1.0);

    const auto picture = f.manager->loadAndWaitForAsset(makePicture(f.path("still.png")));
    ASSERT_TRUE(picture);
    auto still = f.project->addAssetBasedOnWhatItIs(picture, plat::MediaTime::make(3, 1));
    ASSERT_TRUE(std::dynamic_pointer_cast<PictureSegment>(still));
    EXPECT_EQ(still->targetTimeRange(),
              plat::MediaTimeRange(plat::MediaTime::make(3, 1), plat::MediaTime::make(4000, 1000)));
}

TEST(GroupSegmentRecordingTest, CameraAndLargestSegments)
{
    RecordingFixture f;
    ASSERT_TRUE(f.project->addSegmentsForRecording(makeRecording(f.path("recording.mov")), QString(), 1));
    const auto camera = f.project->firstCameraSegment();
    ASSERT_TRUE(camera);
    EXPECT_EQ(f.project->cameraSegments().size(), 1u);
    EXPECT_FALSE(f.project->selectionContainsCameraSegment());
    camera->select();
    EXPECT_TRUE(f.project->selectionContainsCameraSegment());
    EXPECT_TRUE(f.project->selectionContainsSegmentsNamed({QStringLiteral("camera")}));
    EXPECT_FALSE(f.project->selectionContainsSegmentsNamed({QStringLiteral("nobody")}));

    // Sizes 100x10, 20x60, then 70x70: the reference grows to 100x60 and the
    // last does not beat it.
    auto group = std::make_shared<GroupSegment>();
    group->setAssetManager(f.manager);
    const auto movie = f.manager->loadAndWaitForAsset(f.path("recording.mov"));
    std::vector<std::shared_ptr<BasicSegment>> made;
    const QSizeF sizes[] = {{100, 10}, {20, 60}, {70, 70}};
    int z = 0;
    for (const QSizeF &size : sizes) {
        auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(movie);
        segment->setSize(ZephroSize::sizeWithPoints(size, 1.0));
        segment->setZOrderWithoutNotification(z++);
        ASSERT_TRUE(group->addSegment(segment));
        made.push_back(segment);
    }
    EXPECT_EQ(group->largestVideoSegment(), made[1]);
}

TEST(GroupSegmentRecordingTest, ProjectResolvesItsAssetsAndCallsBackOnce)
{
    RecordingFixture f;
    ASSERT_TRUE(f.project->addSegmentsForRecording(makeRecording(f.path("recording.mov")), QString(), 1));
    int calls = 0;
    bool succeeded = false;
    ASSERT_TRUE(
        f.project->resolveAssetsWithCompletionHandler([&](bool success, const plat::ErrorPtr &, const QVariantMap &) {
            ++calls;
            succeeded = success;
        }));
    for (int i = 0; i < 1000 && calls == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(f.project->resolutionInProgress());
    EXPECT_FALSE(f.project->location().isEmpty());
    EXPECT_TRUE(f.project->formattedSize().endsWith(QStringLiteral("b")));
}

TEST(GroupSegmentRecordingTest, FreezeFrameHoldsThePictureAndUndoes)
{
    RecordingFixture f;
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    f.project->setUndoManager(undo);
    const auto movie = f.manager->loadAndWaitForAsset(makeRecording(f.path("recording.mov")));
    ASSERT_TRUE(movie);
    auto segment = f.project->addSegmentFromAsset(movie, plat::MediaTime::zero(), 0);
    ASSERT_TRUE(segment);
    const plat::MediaTimeRange freeze(plat::MediaTime::make(1, 1), plat::MediaTime::make(1, 2));
    plat::ErrorPtr error;
    undo->beginUndoGrouping();
    const auto frozen = f.project->freezeFrameAcross({segment}, freeze, true, &error);
    undo->endUndoGrouping();
    ASSERT_TRUE(frozen) << (error ? error->description().toStdString() : "");
    ASSERT_EQ(frozen->size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<PictureSegment>((*frozen)[0]));
    EXPECT_EQ((*frozen)[0]->targetTimeRange(), freeze);
    EXPECT_EQ((*frozen)[0]->zOrder(), 0);
    EXPECT_EQ(segment->targetTimeRange().end(), plat::MediaTime::make(1, 1));
    ASSERT_EQ(f.project->numSegments(), 3u);
    for (const auto &member : f.project->segments())
        EXPECT_TRUE(f.project->verifySegment(member, member->zOrder(), {}));
    EXPECT_TRUE((*frozen)[0]->selected());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Freeze Frame"));

    undo->undo();
    EXPECT_EQ(f.project->numSegments(), 1u);
    EXPECT_EQ(segment->targetTimeRange().end(), movie->durationAsTimeRange().end());
    undo->redo();
    EXPECT_EQ(f.project->numSegments(), 3u);
}

namespace {

// An undo manager that drops a step left without actions, as the editor's
// does, and remembers whether the last one closed was such.
class DropsEmptySteps : public plat::UndoManager
{
public:
    bool lastStepWasEmpty = false;

protected:
    void didCloseOutermostUndoGroup(bool isEmpty) override
    {
        lastStepWasEmpty = isEmpty;
        if (isEmpty)
            discardTopUndoGroup();
    }
};

} // namespace

// A freeze frame across a movie and a sound holds the movie's picture and
// cuts and moves the sound without one. One that fails once it has changed
// the project (here: no asset manager to keep the still) puts the project
// back and leaves no undo step behind.
TEST(GroupSegmentRecordingTest, AFreezeFrameSkipsSoundAndOneThatFailsLeavesNoUndoStep)
{
    RecordingFixture f;
    const auto movie = f.manager->loadAndWaitForAsset(makeRecording(f.path("recording.mov")));
    const auto sound = f.manager->loadAndWaitForAsset(makeSound(f.path("voice.m4a")));
    ASSERT_TRUE(movie && sound);
    const plat::MediaTimeRange freeze(plat::MediaTime::make(1, 1), plat::MediaTime::make(1, 2));
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "with an asset manager" : "without one");
        ProjectPtr project = Project::project();
        if (withManager)
            project->setAssetManager(f.manager);
        auto undo = std::make_shared<DropsEmptySteps>();
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
        auto picture = AssetSegment::segmentWithAsset<AudioVisualSegment>(movie);
        auto voice = AssetSegment::segmentWithAsset<AudioVisualSegment>(sound);
        voice->setZOrderWithoutNotification(1);
        ASSERT_TRUE(project->addSegment(picture));
        ASSERT_TRUE(project->addSegment(voice));
        auto layout = [&] {
            std::vector<std::string> places;
            for (const auto &member : project->segments())
                places.push_back(member->segmentClassName().toStdString() + " "
                                 + member->targetTimeRange().description().toStdString());
            std::sort(places.begin(), places.end());
            return places;
        };
        const auto before = layout();
        plat::ErrorPtr error;
        undo->beginUndoGrouping();
        const auto frozen = project->freezeFrameAcross(project->segments(), freeze, true, &error);
        undo->endUndoGrouping();
        if (withManager) {
            ASSERT_TRUE(frozen) << (error ? error->description().toStdString() : "");
            ASSERT_EQ(frozen->size(), 1u);
            EXPECT_EQ((*frozen)[0]->zOrder(), 0);
            EXPECT_EQ(voice->targetTimeRange().end(), freeze.start());
            EXPECT_FALSE(undo->lastStepWasEmpty);
            EXPECT_TRUE(undo->canUndo());
            continue;
        }
        EXPECT_FALSE(frozen);
        EXPECT_TRUE(error);
        EXPECT_EQ(layout(), before);
        EXPECT_TRUE(undo->lastStepWasEmpty);
        EXPECT_FALSE(undo->canUndo());
        EXPECT_FALSE(undo->canRedo());
    }
}

// With the movie offline, neither the undo nor the redo of a freeze frame
// changes the project or either stack, and each tells the user; with the
// movie back both go through.
TEST(GroupSegmentRecordingTest, AFreezeFrameUndoOrRedoWithTheMovieOfflineChangesNothing)
{
    RecordingFixture f;
    std::vector<plat::ErrorPtr> presented;
    Project::setErrorPresenter([&](const plat::ErrorPtr &error) { presented.push_back(error); });
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    f.project->setUndoManager(undo);
    const auto movie = f.manager->loadAndWaitForAsset(makeRecording(f.path("recording.mov")));
    ASSERT_TRUE(movie);
    ASSERT_TRUE(f.project->addSegmentFromAsset(movie, plat::MediaTime::zero(), 0));
    const plat::MediaTimeRange freeze(plat::MediaTime::make(1, 1), plat::MediaTime::make(1, 2));
    auto layout = [&] {
        std::vector<std::string> places;
        for (const auto &member : f.project->segments())
            places.push_back(member->segmentClassName().toStdString() + " "
                             + member->targetTimeRange().description().toStdString());
        std::sort(places.begin(), places.end());
        return places;
    };
    const auto whole = layout();
    plat::ErrorPtr error;
    undo->beginUndoGrouping();
    ASSERT_TRUE(f.project->freezeFrameAcross(f.project->segments(), freeze, true, &error));
    undo->endUndoGrouping();
    const auto frozen = layout();
    ASSERT_EQ(frozen.size(), 3u);

    const QString moviePath = movie->URL();
    auto takeOffline = [&] {
        ASSERT_TRUE(QFile::rename(moviePath, moviePath + QStringLiteral(".away")));
        f.manager->unloadAssetAndExpireFromCache(moviePath);
    };
    auto bringBack = [&] { ASSERT_TRUE(QFile::rename(moviePath + QStringLiteral(".away"), moviePath)); };

    takeOffline();
    undo->undo();
    EXPECT_EQ(layout(), frozen);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(presented.size(), 1u);
    bringBack();
    undo->undo();
    EXPECT_EQ(layout(), whole);
    ASSERT_TRUE(undo->canRedo());

    takeOffline();
    presented.clear();
    undo->redo();
    EXPECT_EQ(layout(), whole);
    EXPECT_TRUE(undo->canRedo());
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(presented.size(), 1u);
    bringBack();
    undo->redo();
    EXPECT_EQ(layout(), frozen);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    Project::setErrorPresenter(nullptr);
}

TEST(GroupSegmentRecordingTest, MediaSplitsIntoOneSegmentPerTrack)
{
    RecordingFixture f;
    const auto movie = f.manager->loadAndWaitForAsset(makeRecording(f.path("recording.mov")));
    ASSERT_TRUE(movie);
    auto whole = std::dynamic_pointer_cast<AudioVisualSegment>(
        f.project->addSegmentFromAsset(movie, plat::MediaTime::zero(), 0));
    ASSERT_TRUE(whole);
    const std::size_t tracks = whole->allAVAssetTracks().size();
    ASSERT_GT(tracks, 1u);
    EXPECT_FALSE(f.project->areSelectedSegmentsSplittableIntoTracks()); // nothing selected
    whole->select();
    ASSERT_TRUE(f.project->areSelectedSegmentsSplittableIntoTracks());
    ASSERT_TRUE(f.project->splitSelectedSegmentsIntoIndependentTracks());
    const auto parts = f.project->segments();
    ASSERT_EQ(parts.size(), tracks);
    std::set<int> used;
    for (const auto &part : parts) {
        EXPECT_EQ(part->targetTimeRange(), whole->targetTimeRange());
        used.insert(part->zOrder());
        EXPECT_TRUE(f.project->verifySegment(part, part->zOrder(), {}));
    }
    EXPECT_EQ(used.size(), tracks);
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);
}

TEST(GroupSegmentRecordingTest, NewThumbnailsMarkTheSegmentsShowingTheTrack)
{
    RecordingFixture f;
    const auto movie = f.manager->loadAndWaitForAsset(makeRecording(f.path("recording.mov")));
    ASSERT_TRUE(movie);
    auto shown = std::dynamic_pointer_cast<AudioVisualSegment>(
        f.project->addSegmentFromAsset(movie, plat::MediaTime::zero(), 0));
    ASSERT_TRUE(shown);
    const auto tracks = shown->videoAVAssetTracks();
    ASSERT_FALSE(tracks.empty());
    f.project->thumbnailsUpdatedForAVTrack(tracks.front(), plat::MediaTimeRange::invalid(), true);
    EXPECT_EQ(shown->visualChange().value(kVisualChangeReason).toUInt(), 1u);
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);
}
