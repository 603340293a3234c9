#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <gtest/gtest.h>

#include <vector>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime sec(double s) { return MediaTime::makeWithSeconds(s, 600); }
MediaTimeRange range(double start, double duration) { return MediaTimeRange(sec(start), sec(duration)); }

// A segment with a finite source range, as media segments have.
class MediaLikeSegment : public BasicSegment
{
public:
    MediaTimeRange source = range(0, 10);
    MediaTimeRange sourceTimeRange() const override { return source; }
};

// Records will/did announcements of the time keys, in order.
struct Announcements
{
    std::vector<std::string> events;
    std::vector<plat::ObservationToken> tokens;

    explicit Announcements(BasicSegment &segment)
    {
        for (const QString &key : {kSegmentTargetTimeRange, kSegmentTargetTimeRangeStartOnly}) {
            tokens.push_back(
                segment.observe(key, plat::ObservingOption::Prior, [this, key](const plat::KeyValueChange &c) {
                    events.push_back((c.isPrior ? "will " : "did ") + key.toStdString());
                }));
        }
    }
};

} // namespace

TEST(BasicSegmentTimeModel, StoringTheSameRangeStillAnnouncesThePair)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(1, 2));
    Announcements seen(*segment);
    EXPECT_TRUE(segment->setTargetTimeRange(range(1, 2)));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"will targetTimeRange", "did targetTimeRange"}));
}

TEST(BasicSegmentTimeModel, StartChangeNestsInsideTheRangePair)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(1, 2));
    Announcements seen(*segment);
    EXPECT_TRUE(segment->setTargetDuration(sec(5)));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"will targetTimeRange", "did targetTimeRange"}));
    seen.events.clear();
    EXPECT_TRUE(segment->moveSegmentTargetTo(sec(3)));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"will targetTimeRange", "will targetTimeRangeStart",
                                                      "did targetTimeRangeStart", "did targetTimeRange"}));
    EXPECT_EQ(segment->targetTimeRange(), range(3, 5));
}

TEST(BasicSegmentTimeModel, InvalidRangesAndDurationsAreRefused)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(1, 2));
    Announcements seen(*segment);
    struct Case
    {
        const char *what;
        std::function<bool(plat::ErrorPtr *)> call;
        qint64 code;
    };
    const std::vector<Case> cases = {
        {"negative duration",
         [&](plat::ErrorPtr *e) {
             return segment->setTargetTimeRange(MediaTimeRange(sec(0), MediaTime::make(-1, 600)), e);
         },
         0},
        {"invalid start",
         [&](plat::ErrorPtr *e) {
             return segment->setTargetTimeRange(MediaTimeRange(MediaTime::invalid(), sec(1)), e);
         },
         0},
        {"zero duration", [&](plat::ErrorPtr *e) { return segment->setTargetDuration(sec(0), e); }, 5},
        {"start at the end", [&](plat::ErrorPtr *e) { return segment->setTargetStart(sec(3), e); }, 0},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        EXPECT_FALSE(c.call(&error)) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), c.code) << c.what;
        EXPECT_EQ(segment->targetTimeRange(), range(1, 2)) << c.what;
    }
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(segment->setTargetTimeRange(range(1, 0))) << "a zero duration is a valid range";
}

TEST(BasicSegmentTimeModel, StartOneUnitBeforeTheEndKeepsTheEnd)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(1, 2));
    EXPECT_TRUE(segment->setTargetStart(MediaTime::make(1799, 600)));
    EXPECT_EQ(segment->targetTimeRangeEnd(), sec(3));
    EXPECT_EQ(segment->duration(), MediaTime::make(1, 600));
}

TEST(BasicSegmentTimeModel, MovesAndTheirEdges)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(1, 2));
    Announcements seen(*segment);
    EXPECT_TRUE(segment->moveTargetOffsetBy(MediaTime::zero(), true));
    EXPECT_TRUE(seen.events.empty()) << "a zero move announces nothing";
    EXPECT_TRUE(segment->moveTargetOffsetBy(sec(3), false));
    EXPECT_EQ(segment->start(), sec(-2)) << "the base stores a negative start";
    EXPECT_TRUE(segment->moveTargetOffsetBy(sec(4), true));
    EXPECT_EQ(segment->targetTimeRange(), range(2, 2));
}

TEST(BasicSegmentTimeModel, DurationForProperties)
{
    EXPECT_FLOAT_EQ(BasicSegment::segmentWithTimeRange(range(0, 4))->durationInSecondsForProperties(), 4.0f);
    EXPECT_FLOAT_EQ(BasicSegment::segmentWithTimeRange(range(0, 40))->durationInSecondsForProperties(), 15.0f);
}

TEST(BasicSegmentTimeModel, ConversionsOfASegmentWithoutMedia)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(10, 5));
    EXPECT_EQ(segment->convertTimeFromSourceToTarget(sec(2)), sec(12));
    EXPECT_TRUE(segment->convertDurationFromSourceToTarget(MediaTime::positiveInfinity()).isPositiveInfinity());
    EXPECT_TRUE(segment->convertDurationFromSourceToTarget(MediaTime::negativeInfinity()).isNegativeInfinity());
}

TEST(BasicSegmentTimeModel, ConversionsOfAMediaSegment)
{
    const auto segment = BasicSegment::segmentWithTimeRange<MediaLikeSegment>(range(20, 5));
    EXPECT_EQ(segment->convertTimeFromSourceToTarget(sec(4)), sec(22));
    EXPECT_EQ(segment->convertDurationFromSourceToTarget(sec(4)), sec(2));
    EXPECT_EQ(segment->convertTimeFromTargetToSource(sec(21)), sec(2));
    EXPECT_EQ(segment->convertTimeRangeFromSourceToTarget(range(2, 4)), range(21, 2));
    EXPECT_EQ(segment->convertTimeRangeFromTargetToSource(range(21, 2)), range(2, 4));
}

TEST(BasicSegmentTimeModel, ClampingATime)
{
    EXPECT_EQ(BasicSegment::clampTime(sec(12), range(0, 10)), sec(10));
    EXPECT_EQ(BasicSegment::clampTime(sec(-1), range(0, 10)), sec(0));
    EXPECT_EQ(BasicSegment::clampTime(sec(-99), MediaTimeRange(MediaTime::negativeInfinity(), sec(1))), sec(-99));
    EXPECT_EQ(BasicSegment::clampTime(sec(1e6), MediaTimeRange(sec(1), MediaTime::positiveInfinity())), sec(1e6));
    const auto segment = BasicSegment::segment();
    EXPECT_EQ(segment->constrainSourceTimeToSegment(sec(-3)), sec(0));
}

TEST(BasicSegmentTimeModel, SourceTimeChecks)
{
    const auto segment = BasicSegment::segment();
    plat::ErrorPtr error;
    EXPECT_TRUE(segment->checkTimeIsValidWithinAllowableSourceTimeRange(sec(3), &error));
    EXPECT_FALSE(segment->checkTimeIsValidWithinAllowableSourceTimeRange(sec(-3), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot set source time to")));
    const auto timed = BasicSegment::segmentWithTimeRange(range(1, 2));
    EXPECT_TRUE(timed->checkTimeIsValidWithinTargetTimeRange(sec(1)));
    EXPECT_FALSE(timed->checkTimeIsValidWithinTargetTimeRange(sec(3))) << "the end is outside";
}

TEST(BasicSegmentTimeModel, RangesWithAndWithoutTransitions)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(10, 10));
    EXPECT_EQ(segment->targetTimeRangeIncludingTransitions(), range(10, 10));
    EXPECT_EQ(segment->targetTimeRangeWithNoTransitions(), range(10, 10));
    const auto in = BasicSegment::segmentWithTimeRange(range(9, 2));
    segment->setInTransition(in);
    EXPECT_TRUE(segment->hasAnyTransitions());
    EXPECT_EQ(segment->targetTimeRangeIncludingTransitions(), range(9, 11));
    EXPECT_EQ(segment->targetTimeRangeWithNoTransitions(), range(11, 9));
    const auto out = BasicSegment::segmentWithTimeRange(range(19, 2));
    segment->setOutTransition(out);
    EXPECT_EQ(segment->targetTimeRangeIncludingTransitions(), range(9, 12));
    EXPECT_EQ(segment->targetTimeRangeWithNoTransitions(), range(11, 8));

    const auto media = BasicSegment::segmentWithTimeRange<MediaLikeSegment>(range(10, 10));
    media->setInTransition(in);
    media->setOutTransition(out);
    EXPECT_EQ(media->sourceTimeRangeIncludingTransitions(), range(-1, 12));
}
