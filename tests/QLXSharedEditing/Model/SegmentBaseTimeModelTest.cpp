#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <gtest/gtest.h>

#include <vector>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime timeModelSec(double s) { return MediaTime::makeWithSeconds(s, 600); }
MediaTimeRange timeModelRange(double start, double duration)
{
    return MediaTimeRange(timeModelSec(start), timeModelSec(duration));
}

// A segment with a finite source range, as media segments have.
class MediaLikeSegment : public BasicSegment
{
public:
    MediaTimeRange source = timeModelRange(0, 10);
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
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(1, 2));
    Announcements seen(*segment);
    EXPECT_TRUE(segment->setTargetTimeRange(timeModelRange(1, 2)));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"will targetTimeRange", "did targetTimeRange"}));
}

TEST(BasicSegmentTimeModel, StartChangeNestsInsideTheRangePair)
{
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(1, 2));
    Announcements seen(*segment);
    EXPECT_TRUE(segment->setTargetDuration(timeModelSec(5)));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"will targetTimeRange", "did targetTimeRange"}));
    seen.events.clear();
    EXPECT_TRUE(segment->moveSegmentTargetTo(timeModelSec(3)));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"will targetTimeRange", "will targetTimeRangeStart",
                                                      "did targetTimeRangeStart", "did targetTimeRange"}));
    EXPECT_EQ(segment->targetTimeRange(), timeModelRange(3, 5));
}

TEST(BasicSegmentTimeModel, InvalidRangesAndDurationsAreRefused)
{
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(1, 2));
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
             return segment->setTargetTimeRange(MediaTimeRange(timeModelSec(0), MediaTime::make(-1, 600)), e);
         },
         0},
        {"invalid start",
         [&](plat::ErrorPtr *e) {
             return segment->setTargetTimeRange(MediaTimeRange(MediaTime::invalid(), timeModelSec(1)), e);
         },
         0},
        {"zero duration", [&](plat::ErrorPtr *e) { return segment->setTargetDuration(timeModelSec(0), e); }, 5},
        {"start at the end", [&](plat::ErrorPtr *e) { return segment->setTargetStart(timeModelSec(3), e); }, 0},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        EXPECT_FALSE(c.call(&error)) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), c.code) << c.what;
        EXPECT_EQ(segment->targetTimeRange(), timeModelRange(1, 2)) << c.what;
    }
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(segment->setTargetTimeRange(timeModelRange(1, 0))) << "a zero duration is a valid range";
}

TEST(BasicSegmentTimeModel, StartOneUnitBeforeTheEndKeepsTheEnd)
{
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(1, 2));
    EXPECT_TRUE(segment->setTargetStart(MediaTime::make(1799, 600)));
    EXPECT_EQ(segment->targetTimeRangeEnd(), timeModelSec(3));
    EXPECT_EQ(segment->duration(), MediaTime::make(1, 600));
}

TEST(BasicSegmentTimeModel, MovesAndTheirEdges)
{
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(1, 2));
    Announcements seen(*segment);
    EXPECT_TRUE(segment->moveTargetOffsetBy(MediaTime::zero(), true));
    EXPECT_TRUE(seen.events.empty()) << "a zero move announces nothing";
    EXPECT_TRUE(segment->moveTargetOffsetBy(timeModelSec(3), false));
    EXPECT_EQ(segment->start(), timeModelSec(-2)) << "the base stores a negative start";
    EXPECT_TRUE(segment->moveTargetOffsetBy(timeModelSec(4), true));
    EXPECT_EQ(segment->targetTimeRange(), timeModelRange(2, 2));
}

TEST(BasicSegmentTimeModel, DurationForProperties)
{
    EXPECT_FLOAT_EQ(BasicSegment::segmentWithTimeRange(timeModelRange(0, 4))->durationInSecondsForProperties(), 4.0f);
    EXPECT_FLOAT_EQ(BasicSegment::segmentWithTimeRange(timeModelRange(0, 40))->durationInSecondsForProperties(), 15.0f);
}

TEST(BasicSegmentTimeModel, ConversionsOfASegmentWithoutMedia)
{
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(10, 5));
    EXPECT_EQ(segment->convertTimeFromSourceToTarget(timeModelSec(2)), timeModelSec(12));
    EXPECT_TRUE(segment->convertDurationFromSourceToTarget(MediaTime::positiveInfinity()).isPositiveInfinity());
    EXPECT_TRUE(segment->convertDurationFromSourceToTarget(MediaTime::negativeInfinity()).isNegativeInfinity());
}

TEST(BasicSegmentTimeModel, ConversionsOfAMediaSegment)
{
    const auto segment = BasicSegment::segmentWithTimeRange<MediaLikeSegment>(timeModelRange(20, 5));
    EXPECT_EQ(segment->convertTimeFromSourceToTarget(timeModelSec(4)), timeModelSec(22));
    EXPECT_EQ(segment->convertDurationFromSourceToTarget(timeModelSec(4)), timeModelSec(2));
    EXPECT_EQ(segment->convertTimeFromTargetToSource(timeModelSec(21)), timeModelSec(2));
    EXPECT_EQ(segment->convertTimeRangeFromSourceToTarget(timeModelRange(2, 4)), timeModelRange(21, 2));
    EXPECT_EQ(segment->convertTimeRangeFromTargetToSource(timeModelRange(21, 2)), timeModelRange(2, 4));
}

TEST(BasicSegmentTimeModel, ClampingATime)
{
    EXPECT_EQ(BasicSegment::clampTime(timeModelSec(12), timeModelRange(0, 10)), timeModelSec(10));
    EXPECT_EQ(BasicSegment::clampTime(timeModelSec(-1), timeModelRange(0, 10)), timeModelSec(0));
    EXPECT_EQ(
        BasicSegment::clampTime(timeModelSec(-99), MediaTimeRange(MediaTime::negativeInfinity(), timeModelSec(1))),
        timeModelSec(-99));
    EXPECT_EQ(
        BasicSegment::clampTime(timeModelSec(1e6), MediaTimeRange(timeModelSec(1), MediaTime::positiveInfinity())),
        timeModelSec(1e6));
    const auto segment = BasicSegment::segment();
    EXPECT_EQ(segment->constrainSourceTimeToSegment(timeModelSec(-3)), timeModelSec(0));
}

TEST(BasicSegmentTimeModel, SourceTimeChecks)
{
    const auto segment = BasicSegment::segment();
    plat::ErrorPtr error;
    EXPECT_TRUE(segment->checkTimeIsValidWithinAllowableSourceTimeRange(timeModelSec(3), &error));
    EXPECT_FALSE(segment->checkTimeIsValidWithinAllowableSourceTimeRange(timeModelSec(-3), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot set source time to")));
    const auto timed = BasicSegment::segmentWithTimeRange(timeModelRange(1, 2));
    EXPECT_TRUE(timed->checkTimeIsValidWithinTargetTimeRange(timeModelSec(1)));
    EXPECT_FALSE(timed->checkTimeIsValidWithinTargetTimeRange(timeModelSec(3))) << "the end is outside";
}

TEST(BasicSegmentTimeModel, RangesWithAndWithoutTransitions)
{
    const auto segment = BasicSegment::segmentWithTimeRange(timeModelRange(10, 10));
    EXPECT_EQ(segment->targetTimeRangeIncludingTransitions(), timeModelRange(10, 10));
    EXPECT_EQ(segment->targetTimeRangeWithNoTransitions(), timeModelRange(10, 10));
    const auto in = BasicSegment::segmentWithTimeRange(timeModelRange(9, 2));
    segment->setInTransition(in);
    EXPECT_TRUE(segment->hasAnyTransitions());
    EXPECT_EQ(segment->targetTimeRangeIncludingTransitions(), timeModelRange(9, 11));
    EXPECT_EQ(segment->targetTimeRangeWithNoTransitions(), timeModelRange(11, 9));
    const auto out = BasicSegment::segmentWithTimeRange(timeModelRange(19, 2));
    segment->setOutTransition(out);
    EXPECT_EQ(segment->targetTimeRangeIncludingTransitions(), timeModelRange(9, 12));
    EXPECT_EQ(segment->targetTimeRangeWithNoTransitions(), timeModelRange(11, 8));

    const auto media = BasicSegment::segmentWithTimeRange<MediaLikeSegment>(timeModelRange(10, 10));
    media->setInTransition(in);
    media->setOutTransition(out);
    EXPECT_EQ(media->sourceTimeRangeIncludingTransitions(), timeModelRange(-1, 12));
}
