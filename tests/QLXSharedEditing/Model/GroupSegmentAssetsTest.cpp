// Groups over real media (movies and sounds made with ffmpeg): binding added
// segments to the manager's assets, the assets a group uses, its frame rate
// and the volume steps.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

using namespace assetfixtures;

namespace {

struct MediaGroupFixture
{
    QTemporaryDir folder;
    std::shared_ptr<ProjectResolver> resolver = std::make_shared<ProjectResolver>(folder.path());
    std::shared_ptr<AssetManager> manager = AssetManager::assetManagerUsingResolver(resolver);
    AssetPtr movie;
    AssetPtr sound;
    GroupSegmentPtr group = std::make_shared<GroupSegment>();
    MediaGroupFixture()
    {
        movie = manager->loadAndWaitForAsset(makeRecording(QDir(resolver->assetsFolder()).filePath("clip.mov")));
        sound = manager->loadAndWaitForAsset(makeSound(QDir(resolver->assetsFolder()).filePath("voice.m4a")));
        group->setAssetManager(manager);
    }
};

} // namespace

TEST(GroupSegmentAssetsTest, AddedSegmentsUseTheManagersAssets)
{
    MediaGroupFixture f;
    ASSERT_TRUE(f.movie && f.sound);
    EXPECT_DOUBLE_EQ(f.group->fps(), 30.0); // no media yet

    // An equal asset object of its own is replaced by the manager's.
    const AssetPtr twin = Asset::assetWithAVAsset(f.movie->avasset());
    auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(twin);
    ASSERT_TRUE(f.group->addSegment(segment));
    EXPECT_EQ(segment->asset(), f.movie);
    EXPECT_EQ(f.group->activeAssetsInGroup(), (std::vector<AssetPtr> {f.movie}));
    EXPECT_EQ(f.group->unusedAssets(), (std::vector<AssetPtr> {f.sound}));
    EXPECT_GT(f.group->fps(), 0.0);
    EXPECT_EQ(f.group->durationUsingAssets(), segment->greatestPossibleEndTime());

    // A nested group holding media gets the manager handed down.
    auto nested = GroupSegment::groupWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::make(100, 1), plat::MediaTime::make(10, 1)));
    ASSERT_TRUE(nested->addSegment(AssetSegment::segmentWithAsset<AudioVisualSegment>(f.sound)));
    ASSERT_TRUE(f.group->addSegment(nested));
    f.group->setAssetManager(f.manager);
    EXPECT_EQ(nested->assetManagerWithNoExceptions(), f.manager);

    // An asset the manager does not hold is refused, and the segment stays free.
    QTemporaryDir elsewhere;
    auto strangerManager = AssetManager::assetManagerUsingResolver(std::make_shared<ProjectResolver>(elsewhere.path()));
    const AssetPtr stranger = strangerManager->loadAndWaitForAsset(
        makeSound(QDir(elsewhere.path()).filePath("other.m4a")));
    ASSERT_TRUE(stranger);
    auto refused = AssetSegment::segmentWithAsset<AudioVisualSegment>(stranger);
    plat::ErrorPtr error;
    EXPECT_FALSE(f.group->addSegment(refused, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(refused->owningGroup());
}

TEST(GroupSegmentAssetsTest, VolumeStepsStayInRangeAndUndo)
{
    MediaGroupFixture f;
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    f.group->setUndoManager(undo);
    auto loud = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie);
    auto quiet = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.sound);
    ASSERT_TRUE(f.group->addSegment(loud));
    ASSERT_TRUE(f.group->addSegment(quiet));
    loud->setVolume(4.95f);
    quiet->setVolume(0.05f);
    undo->beginUndoGrouping();
    f.group->raiseVolume({loud});
    undo->endUndoGrouping();
    EXPECT_FLOAT_EQ(loud->volume(), 5.0f);
    undo->beginUndoGrouping();
    f.group->lowerVolume({quiet});
    undo->endUndoGrouping();
    EXPECT_FLOAT_EQ(quiet->volume(), 0.0f);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Lower Volume"));
    undo->undo();
    EXPECT_FLOAT_EQ(quiet->volume(), 0.05f);
    undo->undo();
    EXPECT_FLOAT_EQ(loud->volume(), 4.95f);
    undo->redo();
    EXPECT_FLOAT_EQ(loud->volume(), 5.0f);
}

// Undo snapshots share one copy of an unchanged movie segment; any change
// of what the segment plays (volume, source range, asset) makes the next
// snapshot copy it again, and a restore gives every one of them back.
TEST(GroupSegmentAssetsTest, SnapshotsShareUnchangedMovieSegmentsAndRestoreTheirMedia)
{
    MediaGroupFixture f;
    ASSERT_TRUE(f.movie && f.sound);
    auto picture = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie);
    ASSERT_TRUE(f.group->addSegment(picture));
    const plat::MediaTimeRange whole = picture->sourceTimeRange();
    const float volume = picture->volume();
    ASSERT_NE(volume, 0.25f);
    const auto copyIn = [](const GroupSegment::UndoSnapshot &snapshot) {
        return snapshot.records.size() == 1 ? snapshot.records.front().state.get() : nullptr;
    };
    const GroupSegment::UndoSnapshot first = f.group->prepareUndoState();
    ASSERT_TRUE(copyIn(first));
    EXPECT_EQ(copyIn(f.group->prepareUndoState()), copyIn(first));

    const std::vector<std::pair<const char *, std::function<void()>>> changes {
        {"volume", [&] { picture->setVolume(0.25f); }},
        {"source range",
         [&] {
             ASSERT_TRUE(picture->setTargetRange(
                 plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(1, 2)),
                 plat::MediaTimeRange(plat::MediaTime::make(1, 2), plat::MediaTime::make(1, 2))));
         }},
        {"asset", [&] { picture->setAsset(Asset::assetWithAVAsset(f.movie->avasset())); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        const GroupSegment::UndoSnapshot before = f.group->prepareUndoState();
        change();
        const GroupSegment::UndoSnapshot after = f.group->prepareUndoState();
        EXPECT_NE(copyIn(after), copyIn(before));
        EXPECT_EQ(copyIn(f.group->prepareUndoState()), copyIn(after));
    }
    ASSERT_TRUE(f.group->performUndoUsingPreviousState(first));
    const auto back = std::dynamic_pointer_cast<AudioVisualSegment>(f.group->findSegmentWithUID(picture->uid()));
    ASSERT_TRUE(back);
    EXPECT_FLOAT_EQ(back->volume(), volume);
    EXPECT_EQ(back->sourceTimeRange(), whole);
    EXPECT_EQ(back->targetTimeRange(), whole);
    EXPECT_EQ(back->asset(), f.movie);
}

// A split of a movie segment undone plays the media it played before: the
// left piece gets its whole source range back, and the redo the half.
TEST(GroupSegmentAssetsTest, AnUndoneSplitGivesBackTheSourceRange)
{
    MediaGroupFixture f;
    ASSERT_TRUE(f.movie);
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    f.group->setUndoManager(undo);
    auto picture = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie);
    ASSERT_TRUE(f.group->addSegment(picture));
    const plat::MediaTimeRange whole = picture->sourceTimeRange();
    const plat::MediaTime half = plat::MediaTime::make(1, 2);
    undo->beginUndoGrouping();
    ASSERT_TRUE(
        f.group->splitAllAtTime(half, plat::MediaTime::zero(), QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut)));
    undo->endUndoGrouping();
    ASSERT_EQ(f.group->numSegments(), 2u);
    ASSERT_EQ(picture->sourceTimeRange(), plat::MediaTimeRange::makeFromTimeToTime(whole.start(), half));

    undo->undo();
    ASSERT_EQ(f.group->numSegments(), 1u);
    const auto left = std::dynamic_pointer_cast<AssetSegment>(f.group->segments().front());
    EXPECT_EQ(left->targetTimeRange(), whole);
    EXPECT_EQ(left->sourceTimeRange(), whole);

    undo->redo();
    ASSERT_EQ(f.group->numSegments(), 2u);
    const auto redone = std::dynamic_pointer_cast<AssetSegment>(f.group->findSegmentWithUID(picture->uid()));
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->sourceTimeRange(), plat::MediaTimeRange::makeFromTimeToTime(whole.start(), half));
}

// A restore that brings a segment back makes a new object with its uid: an
// earlier volume step acts on that object.
TEST(GroupSegmentAssetsTest, VolumeStepsFindTheirSegmentByUidAfterARestore)
{
    MediaGroupFixture f;
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    f.group->setUndoManager(undo);
    auto loud = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie);
    ASSERT_TRUE(f.group->addSegment(loud));
    loud->setVolume(1.0f);
    undo->beginUndoGrouping();
    f.group->raiseVolume({loud});
    undo->endUndoGrouping();
    ASSERT_FLOAT_EQ(loud->volume(), 1.1f);

    const GroupSegment::UndoSnapshot withLoud = f.group->prepareUndoState();
    f.group->removeSegment(loud);
    ASSERT_TRUE(f.group->performUndoUsingPreviousState(withLoud));
    const auto back = std::dynamic_pointer_cast<AudioVisualSegment>(f.group->findSegmentWithUID(loud->uid()));
    ASSERT_TRUE(back);
    ASSERT_NE(back, loud);
    undo->undo();
    EXPECT_FLOAT_EQ(back->volume(), 1.0f);
    undo->redo();
    EXPECT_FLOAT_EQ(back->volume(), 1.1f);
}

// An undo that needs a movie gone offline changes nothing and keeps its step;
// with the movie back it goes through.
TEST(GroupSegmentAssetsTest, AnUndoWithOneMovieOfflineKeepsItsStepAndTheGroup)
{
    MediaGroupFixture f;
    ASSERT_TRUE(f.movie && f.sound);
    std::vector<plat::ErrorPtr> presented;
    Project::setErrorPresenter([&](const plat::ErrorPtr &error) { presented.push_back(error); });
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    f.group->setUndoManager(undo);
    auto picture = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie);
    auto voice = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.sound);
    ASSERT_TRUE(f.group->addSegment(picture));
    ASSERT_TRUE(f.group->addSegment(voice));
    undo->beginUndoGrouping();
    const auto rights = f.group->splitAllAtTime(plat::MediaTime::make(1, 2), plat::MediaTime::zero(),
                                                QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut));
    undo->endUndoGrouping();
    ASSERT_TRUE(rights);
    ASSERT_EQ(f.group->numSegments(), 4u);
    auto layout = [&] {
        std::vector<std::string> places;
        for (const auto &member : f.group->segments())
            places.push_back(member->uid().toStdString() + member->targetTimeRange().description().toStdString());
        std::sort(places.begin(), places.end());
        return places;
    };
    const auto split = layout();

    const QString moviePath = f.movie->URL();
    ASSERT_TRUE(QFile::rename(moviePath, moviePath + QStringLiteral(".away")));
    f.manager->unloadAssetAndExpireFromCache(moviePath);
    undo->undo();
    EXPECT_EQ(layout(), split);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    EXPECT_FALSE(presented.empty());

    ASSERT_TRUE(QFile::rename(moviePath + QStringLiteral(".away"), moviePath));
    undo->undo();
    EXPECT_EQ(f.group->numSegments(), 2u);
    EXPECT_TRUE(undo->canRedo());
    Project::setErrorPresenter(nullptr);
}

TEST(GroupSegmentAssetsTest, ProjectCountsTheUsesOfEachAsset)
{
    MediaGroupFixture f;
    auto project = Project::project();
    project->setAssetManager(f.manager);
    ASSERT_TRUE(project->addSegment(AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie)));
    auto second = AssetSegment::segmentWithAsset<AudioVisualSegment>(f.movie);
    second->setZOrderWithoutNotification(1);
    ASSERT_TRUE(project->addSegment(second));
    const auto counts = project->assetUsageCount();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].first, f.movie->avasset());
    EXPECT_EQ(counts[0].second, 2);
    EXPECT_EQ(counts[1].first, f.sound->avasset());
    EXPECT_EQ(counts[1].second, 0);
}

TEST(GroupSegmentAssetsTest, MediaSegmentsMadeFromAssets)
{
    MediaGroupFixture f;
    auto made = f.group->addSegmentFromAsset(f.movie, plat::MediaTime::make(3, 1), 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<AudioVisualSegment>(made));
    EXPECT_EQ(made->targetTimeRange().start(), plat::MediaTime::make(3, 1));
    EXPECT_EQ(made->owningGroup(), f.group);

    plat::ErrorPtr error;
    EXPECT_FALSE(f.group->addSegmentFromAssetWithRanges(
        f.sound, f.sound->timeRangeForAsset(),
        plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(-1, 1)), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 8);
    EXPECT_EQ(f.group->numSegments(), 1u);

    error.reset();
    EXPECT_FALSE(f.group->addPictureSegmentFromAsset(
        f.sound, plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(2, 1)), &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(f.group->numSegments(), 1u);
}

TEST(GroupSegmentAssetsTest, SilenceAssetIsSharedOrReportedMissing)
{
    // Installed builds ship the silent movie; a tree without it reports the
    // broken installation instead of crashing.
    std::shared_ptr<Asset> first;
    std::shared_ptr<Asset> second;
    plat::ErrorPtr firstError;
    std::thread other([&] { second = GroupSegment::silenceAsset(); });
    first = GroupSegment::silenceAsset(&firstError);
    other.join();
    if (first) {
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, GroupSegment::silenceAsset());
    } else {
        ASSERT_TRUE(firstError);
        EXPECT_TRUE(firstError->localizedDescription().startsWith(QStringLiteral("No 'silence' asset can be found.")));
    }
}
