#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ZephroSize> pixels(double w, double h) { return ZephroSize::sizeWithPixels(QSizeF(w, h), 1.0); }

std::shared_ptr<BasicSegment> archiveRoundTrip(const std::shared_ptr<BasicSegment> &segment)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(segment, &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : std::string());
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<BasicSegment>(data, &error);
    EXPECT_TRUE(decoded) << (error ? error->localizedDescription().toStdString() : std::string());
    return decoded;
}

void forbidEverything(QLXAVFRealtimeSamplerSegment &segment)
{
    segment.setAllowsTranslation(false);
    segment.setAllowsRotation(false);
    segment.setAllowsRescalling(false);
}

} // namespace

TEST(RealtimeSamplerSegment, IsNamedAfterItsTrackSizedAndSpansTheFirstSecond)
{
    const auto segment = QLXAVFRealtimeSamplerSegment::segmentWithTrackName(QStringLiteral("iOSVideo"),
                                                                            pixels(1280, 720));
    EXPECT_EQ(segment->name(), QStringLiteral("iOSVideo"));
    ASSERT_TRUE(segment->size());
    EXPECT_EQ(segment->size()->sizeInPixels(), QSizeF(1280, 720));
    EXPECT_EQ(segment->targetTimeRange().start(), plat::MediaTime::zero());
    EXPECT_EQ(segment->targetTimeRange().duration(), plat::MediaTime::make(1000, 1000));
    EXPECT_EQ(segment->targetTimeRange().duration().timescale(), 1000);
    EXPECT_TRUE(segment->allowsTranslation());
    EXPECT_TRUE(segment->allowsRotation());
    EXPECT_TRUE(segment->allowsRescalling());

    const auto screen = QLXAVFRealtimeSamplerSegment::segmentWithTrackName<RealtimeScreenSegment>(
        QStringLiteral("screen"), pixels(1920, 1080));
    EXPECT_EQ(screen->segmentClassName(), QStringLiteral("RealtimeScreenSegment"));
    EXPECT_EQ(segment->segmentClassName(), QStringLiteral("QLXAVFRealtimeSamplerSegment"));
    EXPECT_TRUE(BasicSegment::allSegmentTypes().contains(QStringLiteral("RealtimeScreenSegment")));
}

TEST(RealtimeSamplerSegment, RefusesAMissingTrackName)
{
    for (const QString &name : {QString(), QStringLiteral("")}) {
        try {
            QLXAVFRealtimeSamplerSegment::segmentWithTrackName(name, pixels(10, 10));
            ADD_FAILURE() << "a segment without a track name was made";
        } catch (const plat::Exception &exception) {
            EXPECT_EQ(exception.name(), QStringLiteral("BadTrackName"));
            EXPECT_EQ(exception.reason(), QStringLiteral("Must have a track name when creating a sample segment"));
        }
    }
}

TEST(RealtimeSamplerSegment, OnlyTheCameraCanBeFlipped)
{
    const struct
    {
        const char *track;
        bool flippable;
    } cases[] = {{"camera", true}, {"iOSVideo", false}, {"screen", false}, {"Camera", false}};
    for (const auto &c : cases) {
        const auto segment = QLXAVFRealtimeSamplerSegment::segmentWithTrackName(QString::fromLatin1(c.track),
                                                                                pixels(640, 480));
        EXPECT_EQ(segment->canBeFlipped(), c.flippable) << c.track;
    }
    // Renamed by its owner, the camera's segment is no longer the camera's.
    const auto renamed = QLXAVFRealtimeSamplerSegment::segmentWithTrackName(QStringLiteral("camera"), pixels(8, 8));
    renamed->setName(QStringLiteral("screen"));
    EXPECT_FALSE(renamed->canBeFlipped());
}

TEST(RealtimeSamplerSegment, ArchiveKeepsClassNameAndSizeButAllowsEverythingAgain)
{
    for (const bool screen : {false, true}) {
        const std::shared_ptr<QLXAVFRealtimeSamplerSegment> segment =
            screen ? QLXAVFRealtimeSamplerSegment::segmentWithTrackName<RealtimeScreenSegment>(QStringLiteral("screen"),
                                                                                               pixels(1440, 900))
                   : QLXAVFRealtimeSamplerSegment::segmentWithTrackName(QStringLiteral("camera"), pixels(640, 360));
        forbidEverything(*segment);
        const auto decoded = std::dynamic_pointer_cast<QLXAVFRealtimeSamplerSegment>(archiveRoundTrip(segment));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->segmentClassName(), segment->segmentClassName());
        EXPECT_EQ(decoded->uid(), segment->uid());
        EXPECT_EQ(decoded->name(), segment->name());
        ASSERT_TRUE(decoded->size());
        EXPECT_EQ(decoded->size()->sizeInPixels(), segment->size()->sizeInPixels());
        EXPECT_EQ(decoded->targetTimeRange(), segment->targetTimeRange());
        EXPECT_TRUE(decoded->allowsTranslation());
        EXPECT_TRUE(decoded->allowsRotation());
        EXPECT_TRUE(decoded->allowsRescalling());
        EXPECT_EQ(decoded->canBeFlipped(), !screen);
    }
}

TEST(RealtimeSamplerSegment, CopyKeepsClassStateAndPermissionsIndependently)
{
    const auto segment = QLXAVFRealtimeSamplerSegment::segmentWithTrackName<RealtimeScreenSegment>(
        QStringLiteral("screen"), pixels(1920, 1080));
    segment->setAllowsRotation(false);
    segment->setOpacity(0.5f);
    const auto copy = std::dynamic_pointer_cast<RealtimeScreenSegment>(segment->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), segment.get());
    EXPECT_EQ(copy->uid(), segment->uid());
    EXPECT_EQ(copy->name(), QStringLiteral("screen"));
    EXPECT_EQ(copy->size()->sizeInPixels(), QSizeF(1920, 1080));
    EXPECT_FLOAT_EQ(copy->opacity(), 0.5f);
    EXPECT_EQ(copy->targetTimeRange(), segment->targetTimeRange());
    EXPECT_TRUE(copy->allowsTranslation());
    EXPECT_FALSE(copy->allowsRotation());
    EXPECT_TRUE(copy->allowsRescalling());

    // The copy's size and permissions are its own.
    copy->setSize(pixels(800, 600));
    copy->setAllowsTranslation(false);
    EXPECT_EQ(segment->size()->sizeInPixels(), QSizeF(1920, 1080));
    EXPECT_TRUE(segment->allowsTranslation());
}
