// The first segments of a recording made with ffmpeg: a movie with the
// tracks "screen", "camera", "microphoneAudio" and "applicationAudio", one
// with the screen and microphone only, and an iOS device's movie.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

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
        runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30", "-f", "lavfi", "-i", "sine=sample_rate=48000",
                   "-map", "0:v", "-map", "1:a", "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                   "yuv420p", "-c:a", "aac", "-metadata:s:v:0", "handler_name=screen", "-metadata:s:a:0",
                   "handler_name=microphoneAudio", file});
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
