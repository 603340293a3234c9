#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

TrackMarkerPtr marker(const MediaTime &time, bool enabled = true, bool locked = false)
{
    auto made = TrackMarker::trackMarkerAtTime(time);
    made->setEnabled(enabled);
    made->setLocked(locked);
    return made;
}

} // namespace

TEST(TrackMarkerTest, EqualityComparesTimesFieldByFieldAndTheFlagsButNotSelection)
{
    const auto oneSecond = marker(MediaTime::make(30, 30));
    struct Case
    {
        const char *what;
        TrackMarkerPtr other;
        bool equal;
    };
    auto selected = marker(MediaTime::make(30, 30));
    selected->setSelected(true);
    const Case cases[] = {
        {"same time and flags", marker(MediaTime::make(30, 30)), true},
        {"selected", selected, true},
        {"same second at another time scale", marker(MediaTime::make(600, 600)), false},
        {"disabled", marker(MediaTime::make(30, 30), false), false},
        {"locked", marker(MediaTime::make(30, 30), true, true), false},
        {"later", marker(MediaTime::make(31, 30)), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(oneSecond->isEqual(*c.other), c.equal) << c.what;
        EXPECT_EQ(c.other->isEqual(*oneSecond), c.equal) << c.what;
        EXPECT_EQ(oneSecond->hash() == c.other->hash(), c.equal) << c.what;
    }
    // A segment marker at the same time is another kind of marker.
    SegmentMarker sameTime(MediaTime::make(30, 30));
    EXPECT_TRUE(oneSecond->isEqualToMarker(sameTime));
    EXPECT_FALSE(oneSecond->isEqual(sameTime));
    EXPECT_EQ(oneSecond->description(), QStringLiteral("<TrackMarker: t=1.000, Enabled>"));
    EXPECT_EQ(marker(MediaTime::make(3, 2), false)->description(), QStringLiteral("<TrackMarker: t=1.500, Disabled>"));
    EXPECT_EQ(oneSecond->timeAsValue().value<MediaTime>(), MediaTime::make(30, 30));
}

TEST(TrackMarkerTest, ArchiveKeepsTimeAndFlagsAndForgetsSelection)
{
    auto original = marker(MediaTime::make(45, 30), false, true);
    original->setSelected(true);
    SegmentMarker segmentOriginal(MediaTime::make(7, 1));
    segmentOriginal.setLocked(true);
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(original, &error);
    ASSERT_FALSE(data.isEmpty());
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<TrackMarker>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(decoded->isEqual(*original));
    EXPECT_FALSE(decoded->enabled());
    EXPECT_TRUE(decoded->locked());
    EXPECT_FALSE(decoded->selected());

    // A segment marker comes back as one, under the track marker's allow-list.
    const QByteArray segmentData = plat::KeyedArchiver::archivedDataWithRootObject(
        std::make_shared<SegmentMarker>(MediaTime::make(7, 1)), &error);
    const auto decodedSegmentMarker = plat::KeyedUnarchiver::unarchivedObjectOfClass<TrackMarker>(segmentData, &error);
    ASSERT_TRUE(std::dynamic_pointer_cast<SegmentMarker>(decodedSegmentMarker));
    EXPECT_EQ(decodedSegmentMarker->time(), MediaTime::make(7, 1));
}

TEST(TrackMarkerTest, SegmentMarkerFollowsItsSegment)
{
    // A segment without media counts its source time from its start.
    auto segment = BasicSegment::segmentWithTimeRange(MediaTimeRange(MediaTime::make(10, 1), MediaTime::make(10, 1)));
    const auto made = SegmentMarker::segmentMarkerForTargetTime(MediaTime::make(12, 1), segment);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->time(), MediaTime::make(2, 1));
    segment->setTargetTimeRange(MediaTimeRange(MediaTime::make(30, 1), MediaTime::make(10, 1)));
    EXPECT_EQ(made->sourceTimeToProjectTime(), MediaTime::make(32, 1));

    plat::ErrorPtr error;
    EXPECT_FALSE(SegmentMarker::segmentMarkerForTargetTime(MediaTime::make(1, 1), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot construct a segment marker without a segment!"));
    // Without its segment a marker stands at time zero.
    segment.reset();
    EXPECT_EQ(made->sourceTimeToProjectTime(), MediaTime::zero());
}
