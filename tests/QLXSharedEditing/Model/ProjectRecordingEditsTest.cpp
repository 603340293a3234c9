// Edits of a project whose screen recording is a real movie: the screen
// recording is a screencast segment (a kind of multiple-track segment), and
// every edit that copies segments (undo snapshots, split, cut, paste, range
// copies, the line-up of recordings) must copy it with its media.
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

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
    EXPECT_EQ(snapshot.records.size(), 2u);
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

TEST_F(ProjectRecordingEditsTest, AutoFixGivesSizelessRecordingsTheCropAreaAndSavesTheirInput)
{
    // A recording whose recorded area came out empty: a damaged project.
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->clearRecording();
    recorder->storeScreenEvent(0.0, QRectF(0, 0, 1920, 1080), 2.0, 1.0, QRectF(), true);
    const auto media = plat::MediaAsset::assetWithPath(movie);
    auto damagedAsset = ScreencastAsset::assetWithAVAsset(media, recorder);
    auto damaged = std::dynamic_pointer_cast<ScreencastSegment>(
        MultipleTrackSegment::segmentWithAssetTrackNames(damagedAsset, {QStringLiteral("screen")}));
    ASSERT_TRUE(damaged);
    damaged->setZOrderWithoutNotification(2);
    ASSERT_TRUE(project->addSegment(damaged));
    ASSERT_TRUE(damaged->size()->isEmpty());
    project->setRecordedScreenAndReinitializeCanvasSizeTo(ZephroRect::rectWithPoints(QRectF(0, 0, 800, 600), 2.0, 1.0));
    project->resetCropArea(false);

    QStringList asked;
    int choice = 1;
    Project::setQuestionPresenter([&](const QString &title, const QString &message, const QStringList &buttons,
                                      const Project::QuestionAnswer &answer) {
        asked << title << message << buttons;
        answer(choice);
    });
    // "No" leaves the project as it is.
    project->autoFix();
    EXPECT_EQ(asked, (QStringList {QStringLiteral("Would you like to auto correct?"),
                                   QStringLiteral("There are some segment with zero sizes. This indicates a corrupted "
                                                  "project. Should I set these to a default size?"),
                                   QStringLiteral("Yes - I've taken a backup"), QStringLiteral("No")}));
    EXPECT_TRUE(damaged->size()->isEmpty());
    EXPECT_FALSE(ScreencastAsset::metadataExistsForAVURLAsset(media));

    choice = 0;
    project->autoFix();
    Project::setQuestionPresenter(nullptr);
    EXPECT_EQ(damaged->size()->sizeInPoints(), QSizeF(800, 600));
    const auto event = damaged->firstMetadataScreenEvent();
    ASSERT_TRUE(event && event->cropRect());
    EXPECT_EQ(event->screenFrame(), QRectF(0, 0, 800, 600));
    EXPECT_DOUBLE_EQ(event->cropRect()->backingScale(), 2.0);
    EXPECT_TRUE(event->useRetina());
    // The healthy recording keeps its own area.
    EXPECT_EQ(screen->firstMetadataScreenEvent()->cropRect()->rectInPoints(), QRectF(100, 200, 640, 480));
    // The repaired input was written beside the movie.
    const auto saved = ScreencastAsset::loadAndVerifyMetadataFrom(media);
    ASSERT_TRUE(saved && saved->firstScreenEvent());
    EXPECT_EQ(saved->firstScreenEvent()->cropRect()->rectInPoints(), QRectF(0, 0, 800, 600));
    // Nothing is left to repair (the microphone's recording shows no
    // picture, so it has no size to lose): no question.
    asked.clear();
    Project::setQuestionPresenter([&](const QString &title, const QString &, const QStringList &,
                                      const Project::QuestionAnswer &) { asked << title; });
    project->autoFix();
    Project::setQuestionPresenter(nullptr);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ProjectRecordingEditsTest, CameraSizesAndDefaultPlacementFromTheRecording)
{
    auto camera = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("camera"));
    ASSERT_TRUE(camera);
    // The camera sits inside a nested group: the crop sizes find it there.
    auto nested = GroupSegment::groupWithTimeRange(MediaTimeRange::zero());
    ASSERT_TRUE(nested->addSegment(camera));
    nested->setZOrderWithoutNotification(3);
    ASSERT_TRUE(project->addSegment(nested));

    auto sizes = project->standardCropSizes();
    const std::size_t standard = sizes.size();
    project->addOtherVideoSizesToCropSizeArray(sizes);
    ASSERT_EQ(sizes.size(), standard + 1);
    EXPECT_EQ(sizes.back()->sizeInPoints(), QSizeF(32, 24));
    EXPECT_TRUE(sizes.back()->labelIncludingPostfix().contains(QStringLiteral("(camera)")));
    // A size already listed is not listed twice.
    project->addOtherVideoSizesToCropSizeArray(sizes);
    EXPECT_EQ(sizes.size(), standard + 1);
    // The crop tool offers it.
    const auto offered = ZephroGeometryUtils::cropAndCanvasSizes(*project, nullptr);
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                            [](const auto &size) { return size->sizeInPoints() == QSizeF(32, 24); }));

    // The recording's camera goes to the top-right corner of its recorded
    // area at a quarter of its width: 32 points wide in 640 gives 5.
    auto display = std::make_shared<plat::Screen>();
    display->frame = QRectF(0, 0, 1440, 900);
    auto recording = CompletedRecording::recordingInfoUsingScreen(display, false);
    recording->setSelectedRectOnScreen(QRectF(200, 100, 640, 480));
    auto recorded = GroupSegment::groupWithTimeRange(MediaTimeRange::zero());
    auto recordedCamera = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("camera"));
    ASSERT_TRUE(recorded->addSegment(recordedCamera));
    recording->setGroup(recorded);
    project->setCameraToDefaultPositionAndScaleInfo(*recording);
    EXPECT_DOUBLE_EQ(recordedCamera->uniformScale(), 5.0);
    EXPECT_EQ(recordedCamera->borderRadius(), 1);
    ASSERT_TRUE(recordedCamera->translation());
    EXPECT_DOUBLE_EQ(recordedCamera->translation()->x(), 220.0);
    EXPECT_DOUBLE_EQ(recordedCamera->translation()->z(), 160.0);
    // A recording without a group changes nothing.
    recording->setGroup(nullptr);
    project->setCameraToDefaultPositionAndScaleInfo(*recording);
}
