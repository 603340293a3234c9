// Screencast segments over a recording made with ffmpeg and its recorded
// input: settings, the key-press link through the group, the cursor source.
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace assetfixtures;
using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

struct Recording
{
    QTemporaryDir folder;
    QString movie = makeRecording(folder.filePath(QStringLiteral("recording.mov")));
    plat::MediaAssetPtr media = plat::MediaAsset::assetWithPath(movie);
    std::shared_ptr<MetadataRecorder> recorder = makeRecorder();
    std::shared_ptr<ScreencastAsset> asset = ScreencastAsset::assetWithAVAsset(media, recorder);

    static std::shared_ptr<MetadataRecorder> makeRecorder()
    {
        auto recorder = std::make_shared<MetadataRecorder>();
        recorder->clearRecording();
        recorder->storeScreenEvent(0.0, QRectF(0, 0, 1920, 1080), 1.0, 1.0, QRectF(100, 200, 640, 480), false);
        return recorder;
    }
    std::shared_ptr<ScreencastSegment> screenSegment() const
    {
        return std::dynamic_pointer_cast<ScreencastSegment>(MultipleTrackSegment::segmentWithAssetTrackNames(
            asset, {QStringLiteral("screen"), QStringLiteral("applicationAudio")}));
    }
};

QString raisedName(const std::function<void()> &make)
{
    try {
        make();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QStringLiteral("(nothing raised)");
}

} // namespace

TEST(ScreencastSegmentTest, SettingsSizeAndTheCursorSource)
{
    Recording r;
    const auto segment = r.screenSegment();
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->hasScreenVideoTrack());
    EXPECT_FALSE(segment->canBeFlipped());
    EXPECT_EQ(segment->keyToUseToGetDefaults(), QStringLiteral("mouse"));
    EXPECT_TRUE(segment->pointerVisible());
    EXPECT_FALSE(segment->mouseClicksEnabled());
    EXPECT_FALSE(segment->keypressesEnabled());
    EXPECT_EQ(segment->mouseAnimationStyle(), 1);
    EXPECT_FLOAT_EQ(segment->mouseAnimationDuration(), 1.25f);
    EXPECT_FLOAT_EQ(segment->mouseAnimationScale(), 100.0f);
    EXPECT_TRUE(segment->mouseAnimationColor().isValid());
    EXPECT_EQ(segment->size()->sizeInPoints(), QSizeF(640, 480));

    // No cursor samples: the pointer cannot be hidden.
    EXPECT_FALSE(segment->supportsShowHideMouseCursor());
    segment->setPointerVisible(false);
    EXPECT_TRUE(segment->pointerVisible());
    EXPECT_TRUE(segment->cursorVisible());

    EXPECT_FALSE(segment->currentAbsoluteCursorTimeFromLastVideoFrame().isValid());
    EXPECT_EQ(segment->cursorManager(), r.asset->mouseCursorManager());
    // The centre of the recorded area is the segment's origin.
    const QPointF centre = segment->convertPointFromGlobalToScreencastCoords(QPointF(420, 440), 1.0);
    EXPECT_NEAR(centre.x(), 0.0, 1e-6);
    EXPECT_NEAR(centre.y(), 0.0, 1e-6);

    // Old archives lack the click-animation settings: they get the defaults.
    segment->setObjectProperty(QStringLiteral("mouseAnimationStyle"), QVariant());
    segment->setObjectProperty(QStringLiteral("mouseAnimationScale"), QVariant());
    segment->setMouseAnimationDuration(3.0f);
    segment->upgradeObjectPropertiesAfterInitWithCoder();
    EXPECT_EQ(segment->mouseAnimationStyle(), 1);
    EXPECT_FLOAT_EQ(segment->mouseAnimationScale(), 100.0f);
    EXPECT_FLOAT_EQ(segment->mouseAnimationDuration(), 3.0f);

    // The conversion keeps the new segment's own entries around a full copy.
    const QVariantMap own = segment->propertiesDifference(*BasicSegment::segment());
    EXPECT_TRUE(own.contains(QStringLiteral("pointerVisible")));
    EXPECT_FALSE(own.contains(QStringLiteral("opacity")));
    segment->setObjectProperty(QStringLiteral("pointerVisible"), QVariant());
    segment->reapplyPreviouslyExistingProperties(own);
    EXPECT_TRUE(segment->hasProperty(QStringLiteral("pointerVisible")));

    // Misuse and conversion.
    EXPECT_EQ(raisedName([&] {
                  auto wrong = std::make_shared<ScreencastSegment>();
                  wrong->initWithAsset(Asset::assetWithAVAsset(r.media),
                                       MediaTimeRange(MediaTime::zero(), MediaTime::make(1, 1)),
                                       MediaTimeRange(MediaTime::zero(), MediaTime::make(1, 1)));
              }),
              QStringLiteral("BadAssetType"));
    const auto plainSegment = MultipleTrackSegment::segmentWithAssetTrackName(Asset::assetWithAVAsset(r.media),
                                                                              QStringLiteral("screen"));
    EXPECT_FALSE(std::dynamic_pointer_cast<ScreencastSegment>(plainSegment));
    plat::ErrorPtr error;
    EXPECT_FALSE(ScreencastSegment::segmentWithSameTracksAsMTS(plainSegment, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("The MTS is not using a ScreencastAsset for")));
    EXPECT_EQ(ScreencastSegment::segmentWithSameTracksAsMTS(segment)->videoAVAssetTrack(),
              segment->videoAVAssetTrack());
}

TEST(ScreencastSegmentTest, KeyPressSegmentIsMadeOnceHiddenAndRelinkedByUid)
{
    Recording r;
    const auto segment = r.screenSegment();
    auto group = std::make_shared<GroupSegment>();
    ASSERT_TRUE(group->addSegment(segment));

    segment->setKeypressesEnabled(true);
    const auto keypress = segment->keypressSegment();
    ASSERT_TRUE(keypress);
    EXPECT_TRUE(keypress->visible());
    EXPECT_EQ(keypress->shadowedSegment(), segment);
    EXPECT_EQ(segment->keypressUID(), keypress->uid());
    EXPECT_TRUE(group->findSegmentWithUID(keypress->uid()));
    segment->setKeypressesEnabled(false);
    EXPECT_FALSE(keypress->visible());
    EXPECT_EQ(segment->keypressSegment(), keypress);
    segment->setKeypressesEnabled(true);
    EXPECT_EQ(segment->keypressSegment(), keypress);
    EXPECT_TRUE(keypress->visible());
    std::size_t keypressSegments = 0;
    for (const auto &member : group->segments())
        keypressSegments += std::dynamic_pointer_cast<KeypressSegment>(member) ? 1 : 0;
    EXPECT_EQ(keypressSegments, 1u);

    // A segment that comes back (decoded, pasted) finds its key-press segment by uid.
    const auto returning = r.screenSegment();
    returning->setKeypressUID(keypress->uid());
    returning->setMouseClicksEnabled(true);
    ASSERT_TRUE(group->addSegmentWithZOrder(returning, 10));
    EXPECT_EQ(returning->keypressSegment(), keypress);
    const auto stranger = r.screenSegment();
    stranger->setKeypressUID(QStringLiteral("NO-SUCH-SEGMENT"));
    ASSERT_TRUE(group->addSegmentWithZOrder(stranger, 20));
    EXPECT_FALSE(stranger->keypressSegment());

    // Over the camera track only the flag is stored.
    const auto camera = std::dynamic_pointer_cast<ScreencastSegment>(
        MultipleTrackSegment::segmentWithAssetTrackName(r.asset, QStringLiteral("camera")));
    ASSERT_TRUE(camera);
    ASSERT_TRUE(group->addSegmentWithZOrder(camera, 30));
    camera->setKeypressesEnabled(true);
    EXPECT_TRUE(camera->keypressesEnabled());
    EXPECT_FALSE(camera->keypressSegment());

    // Removing the screencast takes its caption along.
    const auto leaving = segment->segmentsToBeRemovedUponRemoval();
    EXPECT_NE(std::find(leaving.begin(), leaving.end(), keypress), leaving.end());
    EXPECT_FALSE(segment->keypressSegment());
    EXPECT_FALSE(keypress->shadowedSegment());
    EXPECT_EQ(segment->keypressUID(), keypress->uid());

    // A pasted copy that shows key presses finds its caption again.
    const auto pasted = std::dynamic_pointer_cast<ScreencastSegment>(returning->copySegment());
    ASSERT_TRUE(pasted);
    EXPECT_FALSE(pasted->keypressSegment());
    EXPECT_EQ(pasted->keypressUID(), keypress->uid());
}

TEST(ScreencastSegmentTest, SplitGivesTheRightPartItsOwnCaptionOrChangesNothing)
{
    Recording r;
    const auto segment = r.screenSegment();
    auto group = std::make_shared<GroupSegment>();
    ASSERT_TRUE(group->addSegment(segment));
    segment->setKeypressesEnabled(true);
    const auto keypress = segment->keypressSegment();
    ASSERT_TRUE(keypress);

    plat::ErrorPtr error;
    const auto right = std::dynamic_pointer_cast<ScreencastSegment>(
        segment->splitAtTargetTime(MediaTime::make(1, 1), MediaTime::zero(), &error));
    ASSERT_TRUE(right) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(segment->targetTimeRange().end().compare(MediaTime::make(1, 1)), 0);
    EXPECT_EQ(right->start().compare(MediaTime::make(1, 1)), 0);
    ASSERT_TRUE(right->keypressSegment());
    EXPECT_NE(right->keypressSegment(), keypress);
    EXPECT_EQ(right->keypressSegment()->shadowedSegment(), right);
    EXPECT_EQ(right->keypressUID(), right->keypressSegment()->uid());
    EXPECT_EQ(segment->keypressSegment(), keypress);

    // A caption that cannot be added (the segment is in no group): the split
    // is undone and reported, the segment keeps its whole range.
    const auto lonely = r.screenSegment();
    lonely->linkToKeypressSegment(KeypressSegment::keypressSegmentShadowing(lonely));
    const MediaTimeRange target = lonely->targetTimeRange();
    const MediaTimeRange source = lonely->sourceTimeRange();
    error.reset();
    EXPECT_FALSE(lonely->splitAtTargetTime(MediaTime::make(1, 1), MediaTime::zero(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(lonely->targetTimeRange(), target);
    EXPECT_EQ(lonely->sourceTimeRange(), source);
}
