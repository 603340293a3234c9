#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

#include <gtest/gtest.h>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {
MediaTime splitSec(double s) { return MediaTime::makeWithSeconds(s, 600); }
MediaTimeRange splitRange(double start, double duration) { return MediaTimeRange(splitSec(start), splitSec(duration)); }

// A kind whose range setters refuse durations shorter than a limit, to see
// a split whose left piece cannot take its range.
class Stubborn : public BasicSegment
{
public:
    bool setTargetDuration(const MediaTime &duration, plat::ErrorPtr *error = nullptr) override
    {
        if (duration.compare(splitSec(3)) < 0) {
            plat::fail(error, plat::Error::make(QStringLiteral("test"), 1, QStringLiteral("too short")));
            return false;
        }
        return BasicSegment::setTargetDuration(duration, error);
    }
};
[[maybe_unused]] const bool kStubbornRegistered = plat::registerArchiveClassWhenLoaded<Stubborn>(
    QStringLiteral("SegmentBaseSplitTestStubborn"), QStringLiteral("BasicSegment"));
} // namespace

TEST(BasicSegmentSplit, EdgesOfTheSegment)
{
    const auto segment = BasicSegment::segmentWithTimeRange(splitRange(10, 10));
    EXPECT_EQ(segment->splitAtTargetTime(splitSec(10), splitSec(2)), nullptr);
    EXPECT_EQ(segment->targetTimeRange(), splitRange(12, 10)) << "a split at the start only moves";
    EXPECT_EQ(segment->splitAtTargetTime(splitSec(22), splitSec(0)), nullptr);
    EXPECT_EQ(segment->splitAtTargetTime(splitSec(25), splitSec(0)), nullptr);
    EXPECT_EQ(segment->splitAtTargetTime(MediaTime::invalid(), splitSec(0)), nullptr);
    EXPECT_EQ(segment->splitAtTargetTime(splitSec(-1), splitSec(0)), nullptr);
    segment->setLocked(true);
    EXPECT_EQ(segment->splitAtTargetTime(splitSec(15), splitSec(0)), nullptr);
    EXPECT_EQ(segment->targetTimeRange(), splitRange(12, 10));
}

TEST(BasicSegmentSplit, PiecesWithSpacingAndDividedFades)
{
    struct Case
    {
        double at, spacing;
        MediaTimeRange right;
    };
    for (const Case &c : {Case {14, 0, splitRange(14, 6)}, Case {14, 1, splitRange(15, 6)}}) {
        const auto segment = BasicSegment::segmentWithTimeRange(splitRange(10, 10));
        segment->setZOrderWithNoValidation(2);
        const auto right = segment->splitAtTargetTime(splitSec(c.at), splitSec(c.spacing));
        ASSERT_TRUE(right);
        EXPECT_EQ(segment->targetTimeRange(), splitRange(10, 4));
        EXPECT_EQ(right->targetTimeRange(), c.right);
        EXPECT_NE(right->uid(), segment->uid());
        EXPECT_EQ(right->zOrder(), 2);
        EXPECT_FALSE(right->selected());
    }

    const auto segment = BasicSegment::segmentWithTimeRange(splitRange(10, 10));
    segment->opacityEffect()->ramp()->setRamp(2, 0.0, 1.0, 2, 1.0, 0.0);
    const auto right = segment->splitAtTargetTime(splitSec(11), splitSec(0));
    ASSERT_TRUE(right);
    const auto leftRamp = segment->opacityEffect()->ramp();
    const auto rightRamp = right->opacityEffect()->ramp();
    EXPECT_DOUBLE_EQ(leftRamp->inDuration(), 1);
    EXPECT_DOUBLE_EQ(leftRamp->outDuration(), 0);
    EXPECT_NEAR(leftRamp->inEndDoubleValue(), rightRamp->inStartDoubleValue(), 1e-9) << "the pieces meet";
    EXPECT_GT(leftRamp->inEndDoubleValue(), 0);
    EXPECT_LT(leftRamp->inEndDoubleValue(), 1);
    EXPECT_DOUBLE_EQ(rightRamp->inDuration(), 1);
    EXPECT_DOUBLE_EQ(rightRamp->outDuration(), 2);
}

TEST(BasicSegmentSplit, AFailedLeftPieceChangesNothing)
{
    const auto segment = BasicSegment::segmentWithTimeRange<Stubborn>(splitRange(10, 10));
    segment->setOpacity(0.5f);
    plat::ErrorPtr error;
    EXPECT_EQ(segment->splitAtTargetTime(splitSec(11), splitSec(0), &error), nullptr);
    EXPECT_TRUE(error);
    EXPECT_EQ(segment->targetTimeRange(), splitRange(10, 10));
    EXPECT_FLOAT_EQ(segment->opacity(), 0.5f);
}

TEST(BasicSegmentSplit, TinyOverlapIsCutAtOnce)
{
    struct Case
    {
        const char *what;
        MediaTime nextStart;
        bool fixed;
    };
    // The right piece ends at 20 s; the next segment on its track starts just before.
    for (const Case &c :
         {Case {"1 ms", MediaTime::make(19999, 1000), true}, Case {"3 ms", MediaTime::make(19997, 1000), false}}) {
        const auto group = GroupSegment::groupWithTimeRange(splitRange(0, 60));
        const auto segment = BasicSegment::segmentWithTimeRange(splitRange(10, 10));
        ASSERT_TRUE(group->addSegment(segment));
        const auto next = BasicSegment::segmentWithTimeRange(MediaTimeRange(c.nextStart, splitSec(5)));
        ASSERT_TRUE(group->addSegment(next));
        ASSERT_TRUE(next->setZOrder(segment->zOrder() + 1));
        const auto right = BasicSegment::segmentWithTimeRange(splitRange(14, 6));
        segment->setTargetDuration(splitSec(4));
        next->setZOrderWithNoValidation(segment->zOrder());
        segment->verifyAndFixOverlaps(*segment, *right);
        if (c.fixed)
            EXPECT_EQ(right->targetTimeRangeEnd(), c.nextStart) << c.what;
        else
            EXPECT_EQ(right->targetTimeRangeEnd(), splitSec(20)) << c.what;
    }
}

TEST(BasicSegmentSplit, RangeCopiesAndClamps)
{
    const auto segment = BasicSegment::segmentWithTimeRange(splitRange(10, 10));
    plat::ErrorPtr error;
    EXPECT_EQ(segment->createDeepCopyWithRange(splitRange(30, 2), &error), nullptr);
    EXPECT_FALSE(error);
    const auto part = segment->createDeepCopyWithRange(splitRange(12, 3));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->targetTimeRange(), splitRange(12, 3));
    EXPECT_NE(part->uid(), segment->uid());
    EXPECT_TRUE(segment->clampTargetTimeRangeTo(splitRange(0, 60)));
    EXPECT_EQ(segment->targetTimeRange(), splitRange(10, 10));
}
