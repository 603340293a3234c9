// A group holding a screen recording and its key-press display (the display
// lays out text, so this runs in the GUI program).
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

TEST(GroupSegmentScreencastTest, RemovingARecordingTakesItsKeyPressDisplayAlong)
{
    QTemporaryDir folder;
    const QString movie = assetfixtures::makeRecording(folder.filePath(QStringLiteral("recording.mov")));
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->clearRecording();
    recorder->storeScreenEvent(0.0, QRectF(0, 0, 1920, 1080), 1.0, 1.0, QRectF(100, 200, 640, 480), false);
    auto asset = ScreencastAsset::assetWithAVAsset(plat::MediaAsset::assetWithPath(movie), recorder);
    auto segment = std::dynamic_pointer_cast<ScreencastSegment>(MultipleTrackSegment::segmentWithAssetTrackNames(
        asset, {QStringLiteral("screen"), QStringLiteral("applicationAudio")}));
    ASSERT_TRUE(segment);
    auto group = std::make_shared<GroupSegment>();
    ASSERT_TRUE(group->addSegment(segment));
    segment->setKeypressesEnabled(true);
    auto keypress = segment->keypressSegment();
    ASSERT_TRUE(keypress);
    ASSERT_EQ(group->numSegments(), 2u);

    const auto removed = group->removeSegment(segment);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], segment);
    EXPECT_EQ(removed[1], keypress);
    EXPECT_EQ(group->numSegments(), 0u);
    EXPECT_FALSE(keypress->owningGroup());
}

TEST(GroupSegmentScreencastTest, PromotionMakesScreencastSegmentsKeepingTheirSettings)
{
    QTemporaryDir folder;
    auto resolver = std::make_shared<assetfixtures::ProjectResolver>(folder.path());
    auto manager = AssetManager::assetManagerUsingResolver(resolver);
    const auto movie = manager->loadAndWaitForAsset(
        assetfixtures::makeRecording(QDir(resolver->assetsFolder()).filePath(QStringLiteral("recording.mov"))));
    ASSERT_TRUE(movie);
    auto group = std::make_shared<GroupSegment>();
    group->setAssetManager(manager);
    auto screen = group->addMultiTrackSegmentFromAsset(movie, plat::MediaTime::zero(), QStringLiteral("screen"),
                                                       {QStringLiteral("microphoneAudio")});
    ASSERT_TRUE(screen);
    ASSERT_FALSE(std::dynamic_pointer_cast<ScreencastSegment>(screen));
    screen->setName(QStringLiteral("mainSegment"));
    screen->setOpacity(0.5f);
    const QString uid = screen->uid();

    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->clearRecording();
    recorder->storeScreenEvent(0.0, QRectF(0, 0, 1920, 1080), 1.0, 1.0, QRectF(100, 200, 640, 480), false);
    GroupSegment::SegmentList updated;
    plat::ErrorPtr error;
    ASSERT_TRUE(group->promoteMultipleTrackSegmentsToScreencastSegments(recorder, updated, &error))
        << (error ? error->description().toStdString() : "") << " updated: " << updated.size()
        << " members: " << group->numSegments();
    ASSERT_EQ(group->numSegments(), 1u);
    auto promoted = std::dynamic_pointer_cast<ScreencastSegment>(group->segments().front());
    ASSERT_TRUE(promoted);
    EXPECT_EQ(promoted->uid(), uid);
    EXPECT_EQ(promoted->name(), QStringLiteral("mainSegment"));
    EXPECT_FLOAT_EQ(promoted->opacity(), 0.5f);

    // An asset no segment uses: converted by the manager, yet reported.
    GroupSegment::SegmentList none;
    const auto unused = manager->loadAndWaitForAsset(
        assetfixtures::makeRecording(QDir(resolver->assetsFolder()).filePath(QStringLiteral("unused.mov"))));
    error.reset();
    EXPECT_FALSE(group->convertAssetIntoScreencastAsset(unused, recorder, none, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("we dind't replace")));
}
