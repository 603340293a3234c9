// Pictures, freeze frames, gaps, the pan/zoom segment and the crop-area
// segment, over a movie and a picture made with ffmpeg.
#include "QLXSharedEditing/Source/Model/PictureSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/StillImageReferenceSegment.h"

#include "tests/Platform/Media/PdfFixture.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedModern/Vector/PositionAndScale.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace assetfixtures;
using plat::MediaTime;
using plat::MediaTimeRange;

TEST(PictureSegmentTest, PicturesHaveNoTimeOfTheirOwnAndFreezeFramesBecomePictures)
{
    ProjectFolder p;
    const AssetPtr picture = p.manager->loadAndWaitForAsset(makePicture(p.inAssets(QStringLiteral("still.png"))));
    ASSERT_TRUE(picture);
    const auto segment = PictureSegment::pictureSegmentFromPictureAsset(picture, seconds(2, 10));
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->sourceTimeRange().start().isNegativeInfinity());
    EXPECT_TRUE(segment->sourceTimeRange().duration().isPositiveInfinity());
    ASSERT_TRUE(segment->setTargetDuration(MediaTime::makeWithSeconds(3, 600)));
    EXPECT_EQ(segment->targetTimeRange(), seconds(2, 3));
    ASSERT_TRUE(segment->setTargetRange(seconds(1, 4), seconds(100, 100)));
    EXPECT_EQ(segment->targetTimeRange(), seconds(1, 4));
    EXPECT_EQ(segment->naturalSize(), QSizeF(64, 48));
    EXPECT_EQ(segment->cgImage().size(), QSize(64, 48));
    EXPECT_EQ(segment->thumbnailImage().width(), 128);

    // A decoded picture loads its picture once resolved.
    auto decodedAsset = std::make_shared<Asset>();
    decodedAsset->setRelativePath(QStringLiteral("still.png"));
    const auto decoded = PictureSegment::pictureSegmentFromPictureAsset(picture, seconds(0, 1));
    decoded->setAsset(std::make_shared<AssetProxy>(decodedAsset));
    decoded->setCgImage(QImage());
    EXPECT_TRUE(decoded->cgImage().isNull());
    EXPECT_TRUE(p.manager->resolveAssetsForSegments({decoded.get()}));
    EXPECT_EQ(decoded->cgImage().size(), QSize(64, 48));

    plat::ErrorPtr error;
    const AssetPtr movie = p.manager->loadAndWaitForAsset(makeRecording(p.inAssets(QStringLiteral("clip.mov"))));
    ASSERT_TRUE(movie);
    EXPECT_FALSE(PictureSegment::pictureSegmentFromPictureAsset(movie, seconds(0, 1), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(
        error->localizedDescription().endsWith(QStringLiteral("doesn't refer to an image. Can't create segment")));

    // A freeze frame of the movie saves "Freeze.png" and shows it.
    const auto movieSegment = AssetSegment::segmentWithAsset<AudioVisualSegment>(movie);
    auto group = std::make_shared<GroupSegment>();
    group->setAssetManager(p.manager);
    ASSERT_TRUE(group->addSegment(movieSegment));
    error.reset();
    const auto frozen = PictureSegment::pictureSegmentFromAudioVisualSegment(
        *movieSegment, MediaTime::makeWithSeconds(1, 600), seconds(4, 2), &error);
    ASSERT_TRUE(frozen) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(frozen->asset()->URL(), p.inAssets(QStringLiteral("Freeze.png")));
    EXPECT_EQ(frozen->naturalSize(), QSizeF(64, 48));
    // No frame (a sound file): no segment, no file.
    const auto sound = AssetSegment::segmentWithAsset<AudioVisualSegment>(
        p.manager->loadAndWaitForAsset(makeSound(p.inAssets(QStringLiteral("tone.wav")))));
    error.reset();
    ASSERT_TRUE(group->addSegmentWithZOrder(sound, 1));
    EXPECT_FALSE(
        PictureSegment::pictureSegmentFromAudioVisualSegment(*sound, MediaTime::zero(), seconds(0, 1), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot create image from")));
    EXPECT_FALSE(QFileInfo::exists(p.inAssets(QStringLiteral("Freeze2.png"))));
}

TEST(StillImageReferenceSegmentTest, FreezesInsideTheSourceAndDrawsTheFrameAgain)
{
    ProjectFolder p;
    const AssetPtr movie = p.manager->loadAndWaitForAsset(makeRecording(p.inAssets(QStringLiteral("clip.mov"))));
    ASSERT_TRUE(movie);
    const auto source = AssetSegment::segmentWithAsset<AudioVisualSegment>(movie, seconds(0.5, 1), seconds(10, 1));
    source->setZOrderWithoutNotification(3);
    const MediaTime end = source->validTargetTimeRangeOfSegment().end();
    const auto atEnd = StillImageReferenceSegment::stillImageFromAssetSegment(source, end, seconds(20, 2));
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->zOrder(), 3);
    EXPECT_EQ(atEnd->targetTimeRange(), seconds(20, 2));
    EXPECT_EQ(atEnd->segmentThatIsSourceOfStillFrame(), source);
    plat::ErrorPtr error;
    EXPECT_FALSE(StillImageReferenceSegment::stillImageFromAssetSegment(source, end + MediaTime::make(1, 600),
                                                                        seconds(20, 2), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot create still image frame at time")));

    const auto inside = StillImageReferenceSegment::stillImageFromAssetSegment(
        source, MediaTime::makeWithSeconds(10.5, 600), seconds(20, 2));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->getCGImageSize(), QSizeF(64, 48));
    EXPECT_NEAR(inside->stillImageTime().seconds(), 1.0, 1e-6);

    // A shape is no movie: no frame.
    auto fromShape = BasicSegment::segmentWithTimeRange<StillImageReferenceSegment>(seconds(0, 1));
    fromShape->setSegmentThatIsSourceOfStillFrame(BasicSegment::segment());
    fromShape->setStillImageTime(MediaTime::zero());
    EXPECT_FALSE(fromShape->tryToCreateCGImageFromAssetReference());
    EXPECT_TRUE(fromShape->cgImage().isNull());
}

TEST(GapSegmentTest, SpecialSegmentsAnswerTheirFixedFlags)
{
    const auto gap = BasicSegment::segmentWithTimeRange<GapSegment>(seconds(0, 1));
    EXPECT_FALSE(gap->hasVisualRepresentation());
    EXPECT_TRUE(gap->isInvisibleInTrackView());
    EXPECT_TRUE(gap->isSpecial());

    const auto panZoom = BasicSegment::segmentWithTimeRange<PanZoomSegment>(seconds(0, 1));
    panZoom->setZOrderWithNoValidation(3);
    EXPECT_EQ(panZoom->zOrder(), 12500);
    EXPECT_TRUE(panZoom->isExtendedInFreezeFrame());

    const auto crop = BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(seconds(0, 1));
    EXPECT_FLOAT_EQ(crop->opacity(), 0.0f);
    crop->setNaturalSize(QSizeF(640, 480));
    EXPECT_EQ(crop->getSizeProperty(QStringLiteral("naturalSize")), QSizeF(640, 480));
    EXPECT_TRUE(crop->isNeverCutOrSplit());
    EXPECT_TRUE(crop->isIgnoredForZOrderOverlap());
    EXPECT_FALSE(crop->shouldRegisterUndoForVisualState());
    EXPECT_FALSE(crop->allowsRotation());
}

TEST(PictureSegmentTest, APdfDocumentShowsItsFirstPage)
{
    ProjectFolder p;
    const QString document = p.inAssets(QStringLiteral("slides.pdf"));
    ASSERT_TRUE(pdffixtures::writeQuartersPdf(document, QSizeF(200, 100)));
    const AssetPtr asset = p.manager->loadAndWaitForAsset(document);
    ASSERT_TRUE(asset);
    const auto segment = PictureSegment::pictureSegmentFromPictureAsset(asset, seconds(0, 3));
    ASSERT_TRUE(segment);
    const QImage picture = segment->cgImage();
    ASSERT_EQ(picture.size(), QSize(800, 400));
    pdffixtures::expectQuarters(picture);
}

TEST(PanZoomSegmentTest, CarriesAPanZoomEffectThroughArchivesAndCopies)
{
    const auto panZoom = BasicSegment::segmentWithTimeRange<PanZoomSegment>(seconds(0, 10));
    // A new segment holds the effect with its default values: zoom to 2x at
    // (0.1, 0.1) over the first second and back over the last.
    const auto effect = std::dynamic_pointer_cast<PanZoomEffect>(panZoom->effectHavingName(kEffectNamePanZoom));
    ASSERT_TRUE(effect);
    EXPECT_EQ(panZoom->panZoomEffect(), effect);
    EXPECT_EQ(effect->owner(), panZoom);
    const auto ramp = effect->positionAndScaleRamp();
    ASSERT_TRUE(ramp);
    ASSERT_TRUE(ramp->inEndPS());
    EXPECT_DOUBLE_EQ(ramp->inEndPS()->scale(), 2.0);
    EXPECT_EQ(ramp->inEndPS()->position(), QPointF(0.1, 0.1));
    EXPECT_TRUE(panZoom->effectPropertyNames().contains(QStringLiteral("panZoomEffect")));
    EXPECT_EQ(plat::objectFromVariant<PanZoomEffect>(panZoom->valueForKey(QStringLiteral("panZoomEffect"))), effect);

    // Setting another effect keeps the segment's object and takes its values.
    const auto other = PanZoomEffect::effectWithName(kEffectNamePanZoom, std::weak_ptr<BasicSegment>());
    other->setInDuration(MediaTime::make(2500, 1000));
    panZoom->setPanZoomEffect(other);
    EXPECT_EQ(panZoom->panZoomEffect(), effect);
    EXPECT_EQ(effect->inDuration(), MediaTime::make(2500, 1000));

    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(panZoom, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<PanZoomSegment>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    const auto decodedEffect = decoded->panZoomEffect();
    ASSERT_TRUE(decodedEffect && decodedEffect->positionAndScaleRamp());
    EXPECT_EQ(decodedEffect->inDuration(), MediaTime::make(2500, 1000));
    EXPECT_DOUBLE_EQ(decodedEffect->positionAndScaleRamp()->inEndPS()->scale(), 2.0);

    const auto copy = std::dynamic_pointer_cast<PanZoomSegment>(panZoom->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->panZoomEffect(), effect);
    EXPECT_EQ(copy->panZoomEffect()->owner(), copy);
    EXPECT_EQ(copy->panZoomEffect()->inDuration(), MediaTime::make(2500, 1000));
}
