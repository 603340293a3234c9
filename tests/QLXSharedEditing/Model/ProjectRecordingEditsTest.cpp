// Edits of a project whose screen recording is a real movie: the screen
// recording is a screencast segment (a kind of multiple-track segment), and
// every edit that copies segments (undo snapshots, split, cut, paste, range
// copies, the line-up of recordings) must copy it with its media.
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime secondsTime(int value) { return MediaTime::make(value, 1); }
MediaTime halfSeconds(int halves) { return MediaTime::make(halves, 2); }

class ProjectRecordingEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GroupSegment::setModelScheduler(clock);
        movie = assetfixtures::makeRecording(folder.filePath(QStringLiteral("recording.mov")));
        auto recorder = std::make_shared<MetadataRecorder>();
        recorder->clearRecording();
        recorder->storeScreenEvent(0.0, QRectF(0, 0, 1920, 1080), 1.0, 1.0, QRectF(100, 200, 640, 480), false);
        asset = ScreencastAsset::assetWithAVAsset(plat::MediaAsset::assetWithPath(movie), recorder);
        ASSERT_TRUE(asset);
        project = Project::project();
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
        screen = std::dynamic_pointer_cast<ScreencastSegment>(MultipleTrackSegment::segmentWithAssetTrackNames(
            asset, {QStringLiteral("screen"), QStringLiteral("applicationAudio")}));
        ASSERT_TRUE(screen);
        microphone = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("microphoneAudio"));
        microphone->setZOrderWithoutNotification(1);
        ASSERT_TRUE(project->addSegment(screen));
        ASSERT_TRUE(project->addSegment(microphone));
    }
    void TearDown() override { GroupSegment::setModelScheduler(nullptr); }

    // The screencast segments showing the screen track, by start (the
    // microphone segment is a screencast segment too: its asset is one).
    std::vector<std::shared_ptr<ScreencastSegment>> screencasts() const
    {
        std::vector<std::shared_ptr<ScreencastSegment>> found;
        for (const auto &segment : project->segments())
            if (auto screencast = std::dynamic_pointer_cast<ScreencastSegment>(segment);
                screencast && screencast->isRepresentingTrackWithName(QStringLiteral("screen")))
                found.push_back(screencast);
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return a->targetTimeRange().start() < b->targetTimeRange().start();
        });
        return found;
    }

    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
    QTemporaryDir folder;
    QString movie;
    std::shared_ptr<Asset> asset;
    ProjectPtr project;
    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::shared_ptr<ScreencastSegment> screen;
    std::shared_ptr<MultipleTrackSegment> microphone;
};

} // namespace

TEST_F(ProjectRecordingEditsTest, CopiesOfRecordingsKeepKindMediaAndTracks)
{
    screen->setOpacity(0.5f);
    for (const auto &original : std::vector<std::shared_ptr<MultipleTrackSegment>> {screen, microphone}) {
        const auto copy = std::dynamic_pointer_cast<MultipleTrackSegment>(original->copySegment());
        ASSERT_TRUE(copy) << original->name().toStdString();
        EXPECT_EQ(copy->segmentClassName(), original->segmentClassName());
        EXPECT_EQ(copy->uid(), original->uid());
        EXPECT_EQ(copy->asset(), asset);
        EXPECT_EQ(copy->targetTimeRange(), original->targetTimeRange());
        EXPECT_EQ(copy->sourceTimeRange(), original->sourceTimeRange());
        EXPECT_EQ(copy->trackNames(), original->trackNames());
        EXPECT_EQ(copy->videoTrackReference(), original->videoTrackReference());
        EXPECT_EQ(copy->audioTrackReferences(), original->audioTrackReferences());
        EXPECT_EQ(copy->name(), original->name());
        EXPECT_FLOAT_EQ(copy->opacity(), original->opacity());
    }
    const auto snapshot = project->prepareUndoState();
    EXPECT_TRUE(snapshot.complete);
    EXPECT_EQ(snapshot.projectSegments.size(), 2u);
}

TEST_F(ProjectRecordingEditsTest, SplitAndItsUndoKeepTheRecording)
{
    const MediaTimeRange whole = screen->targetTimeRange();
    undo->beginUndoGrouping();
    const auto rights = project->splitSegments({screen}, secondsTime(1), MediaTime::zero(),
                                               QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut), true);
    undo->endUndoGrouping();
    ASSERT_TRUE(rights);
    ASSERT_EQ(rights->size(), 1u);
    auto parts = screencasts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->targetTimeRange(), MediaTimeRange::makeFromTimeToTime(MediaTime::zero(), secondsTime(1)));
    EXPECT_EQ(parts[1]->targetTimeRange(), MediaTimeRange::makeFromTimeToTime(secondsTime(1), whole.end()));
    EXPECT_EQ(parts[1]->asset(), asset);
    EXPECT_EQ(parts[1]->sourceTimeRange().start(), secondsTime(1));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Split"));

    undo->undo();
    parts = screencasts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->uid(), screen->uid());
    EXPECT_EQ(parts[0]->targetTimeRange(), whole);
    undo->redo();
    EXPECT_EQ(screencasts().size(), 2u);
}

TEST_F(ProjectRecordingEditsTest, CutRangeCopiesAndPasteOfTheRecording)
{
    const MediaTimeRange whole = screen->targetTimeRange();
    const auto copies = project->copyWithRange(MediaTimeRange::makeFromTimeToTime(halfSeconds(1), secondsTime(1)));
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 2u);
    for (const auto &copy : *copies) {
        EXPECT_TRUE(std::dynamic_pointer_cast<MultipleTrackSegment>(copy));
        EXPECT_EQ(copy->targetTimeRange().duration(), halfSeconds(1));
    }

    plat::ErrorPtr error;
    const auto removed = project->cutWithRange(MediaTimeRange::makeFromTimeToTime(halfSeconds(1), secondsTime(1)), true,
                                               &error);
    ASSERT_TRUE(removed) << (error ? error->description().toStdString() : "");
    auto parts = screencasts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->targetTimeRange().end(), halfSeconds(1));
    EXPECT_EQ(parts[1]->targetTimeRange().start(), halfSeconds(1));
    EXPECT_EQ(parts[1]->targetTimeRange().end(), whole.end() - halfSeconds(1));
    EXPECT_EQ(parts[1]->sourceTimeRange().start(), secondsTime(1));

    const auto pasted = project->pasteSegments(*copies, secondsTime(5), &error);
    ASSERT_TRUE(pasted) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(screencasts().size(), 3u);
    EXPECT_EQ(screencasts().back()->asset(), asset);
}

TEST_F(ProjectRecordingEditsTest, LineUpCutsRecordingsToTheirCommonSpan)
{
    ASSERT_TRUE(screen->setTargetTimeRange(MediaTimeRange(halfSeconds(1), screen->targetTimeRange().duration())));
    project->lineupToScreencastSegmentBeginningsAndEndings();
    const auto parts = screencasts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->targetTimeRange().start(), MediaTime::zero());
    const auto microphones = project->segments();
    for (const auto &segment : microphones)
        EXPECT_LE(segment->targetTimeRange().end(), parts[0]->targetTimeRange().end());
}

// Every kind of segment copies, made as decoding makes it (no new-segment
// initialiser has run) or over the recording's movie.
TEST_F(ProjectRecordingEditsTest, EveryKindOfSegmentCopies)
{
    const char *const kinds[] = {"BasicSegment",
                                 "AssetSegment",
                                 "AudioVisualSegment",
                                 "MultipleTrackSegment",
                                 "ScreencastSegment",
                                 "ShapeSegment",
                                 "TextSegment",
                                 "GestureSegment",
                                 "KeypressSegment",
                                 "GenericKeypressSegment",
                                 "PictureSegment",
                                 "StillImageReferenceSegment",
                                 "GapSegment",
                                 "PanZoomSegment",
                                 "SetCropAreaSegment",
                                 "GroupSegment",
                                 "Project"};
    for (const char *kind : kinds) {
        const auto info = plat::ArchiveClassRegistry::shared().classInfo(QString::fromLatin1(kind));
        ASSERT_TRUE(info && info->factory) << kind;
        const auto source = BasicSegment::asBasicSegment(info->factory());
        ASSERT_TRUE(source) << kind;
        source->setUid(QStringLiteral("KIND-") + QString::fromLatin1(kind));
        ASSERT_TRUE(source->setTargetTimeRange(MediaTimeRange(secondsTime(2), secondsTime(3)))) << kind;
        std::shared_ptr<BasicSegment> copy;
        EXPECT_NO_THROW(copy = source->copySegment()) << kind;
        ASSERT_TRUE(copy) << kind;
        EXPECT_EQ(copy->segmentClassName(), QString::fromLatin1(kind));
        EXPECT_EQ(copy->uid(), source->uid()) << kind;
        EXPECT_EQ(copy->targetTimeRange(), source->targetTimeRange()) << kind;
    }
}

// Recordings are coloured by their tracks: sound first, then the camera.
TEST_F(ProjectRecordingEditsTest, RecordingsTakeTheColourOfTheirTracks)
{
    EXPECT_EQ(screen->color(), SegmentColor::audioSegment());
    EXPECT_EQ(microphone->color(), SegmentColor::audioSegment());
    const auto camera = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("camera"));
    EXPECT_EQ(camera->color(), SegmentColor::metadataSegment());
    const auto silentScreen = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("screen"));
    EXPECT_EQ(silentScreen->color(), SegmentColor::blackTrack());
}

// The screen recording's cursor shows the recording time under the playhead.
TEST_F(ProjectRecordingEditsTest, CursorFollowsThePlayhead)
{
    EXPECT_DOUBLE_EQ(screen->currentCursorTimeInSeconds(), 0.0);
    ASSERT_TRUE(screen->setTargetTimeRange(MediaTimeRange(halfSeconds(1), screen->targetTimeRange().duration())));
    const auto state = project->uiState();
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->setPlayheadPosition(secondsTime(1)));
    EXPECT_DOUBLE_EQ(screen->currentCursorTimeInSeconds(), 0.5);
}
