// Frame placement of the frame time organiser: time scales, quantised and
// relaxed placement, the first frame, preroll and capture-time adjustment.
#include "QLXShared/Source/Utils/HostTime.h"
#include "QLXShared/Source/Video/FrameTimeOrganizer.h"
#include "QLXShared/Source/Video/FrameTimeOrganizerFrame.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class TestFrame : public FrameTimeOrganizerFrame
{
public:
    TestFrame(std::int64_t stamp, std::uint64_t capture = 0)
        : m_stamp(stamp)
        , m_capture(capture)
    {}
    std::int64_t timeStamp() const override { return m_stamp; }
    std::uint64_t captureTime() const override { return m_capture; }

private:
    std::int64_t m_stamp;
    std::uint64_t m_capture;
};

// Host ticks (nanoseconds) of a movie time at a time scale, from an arbitrary
// non-zero origin; rounded so that converting back (toward zero) gives the
// movie time again.
constexpr std::int64_t kOrigin = 5'000'000'000;
std::int64_t ticksAt(std::int64_t movieUnits, std::int64_t timeScale)
{
    const std::int64_t nanoseconds = movieUnits * 1'000'000'000;
    std::int64_t ticks = nanoseconds / timeScale;
    if (nanoseconds % timeScale > 0)
        ++ticks;
    return kOrigin + ticks;
}

struct Placement
{
    bool kept;
    std::int64_t start;
    std::uint32_t steps;
};

Placement receive(FrameTimeOrganizer &organizer, std::int64_t movieUnits, QString *reason = nullptr)
{
    const TestFrame frame(ticksAt(movieUnits, std::int64_t(organizer.timeScale())));
    const bool kept = organizer.receiveFrame(&frame, reason);
    return {kept, organizer.nextFrameTime(), organizer.numberOfFrameDurationSteps()};
}

} // namespace

struct RateCase
{
    float fps;
    std::uint64_t scale;
    std::uint64_t duration;
};

TEST(FrameTimeOrganizer, TimeScaleAndFrameDurationFollowTheRate)
{
    ASSERT_GT(qlx_useconds(), 0u);
    const RateCase cases[] = {
        {25, 2500, 100},       {30, 3000, 100}, {60, 6000, 100}, {23.976f, 23976, 1000},
        {29.97f, 30000, 1001}, {24, 2400, 100}, {1, 100, 100},
    };
    for (const RateCase &c : cases) {
        const FrameTimeOrganizer organizer(c.fps);
        EXPECT_EQ(organizer.timeScale(), c.scale) << c.fps;
        EXPECT_EQ(organizer.frameDuration(), c.duration) << c.fps;
        EXPECT_EQ(organizer.qa1447frameDuration(), c.duration) << c.fps;
        EXPECT_EQ(organizer.timeToCaptureTimeAvgDifferenceInMovieTimeScale()->windowSize(), int(5 * c.fps)) << c.fps;
    }
}

TEST(FrameTimeOrganizer, RatesBelowAFewFramesAreRefused)
{
    try {
        FrameTimeOrganizer organizer(0.5f);
        FAIL() << "a window of two frames was accepted";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("MovingAvg"));
    }
}

TEST(FrameTimeOrganizer, QuantisedFramesSnapToTheGrid)
{
    FrameTimeOrganizer organizer(30);
    const std::int64_t times[] = {0, 140, 160, 170};
    const Placement expected[] = {{true, 0, 1}, {true, 100, 1}, {true, 200, 1}, {false, 200, 0}};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        const Placement got = receive(organizer, times[i]);
        EXPECT_EQ(got.kept, expected[i].kept) << times[i];
        if (got.kept) {
            EXPECT_EQ(got.start, expected[i].start) << times[i];
            EXPECT_EQ(got.steps, expected[i].steps) << times[i];
        }
    }
    EXPECT_EQ(organizer.previousNextFrameTime(), 200);
}

TEST(FrameTimeOrganizer, ALateFrameFillsEveryMissedSlot)
{
    FrameTimeOrganizer organizer(30);
    ASSERT_TRUE(receive(organizer, 0).kept);
    const Placement late = receive(organizer, 350); // snaps to 400
    EXPECT_TRUE(late.kept);
    EXPECT_EQ(late.start, 100);
    EXPECT_EQ(late.steps, 4u);
    EXPECT_TRUE(organizer.nextFrameTimeMoved());
    EXPECT_EQ(organizer.frameDurationTakingIntoAccountSteps(), 400u);
}

TEST(FrameTimeOrganizer, ThresholdIsClampedToAFrame)
{
    FrameTimeOrganizer organizer(30);
    const std::pair<float, float> cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}};
    for (const auto &[given, stored] : cases) {
        organizer.setQuantizingThreshold(given);
        EXPECT_EQ(organizer.quantizingThreshold(), stored) << given;
    }
}

TEST(FrameTimeOrganizer, QuantisingRoundsTowardZero)
{
    const FrameTimeOrganizer organizer(30);
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},     {99, 0}, {100, 100},
                                                           {250, 200}, {-1, 0}, {-150, -100}};
    for (const auto &[t, q] : cases)
        EXPECT_EQ(organizer.quantizeTime(t), q) << t;
    EXPECT_FLOAT_EQ(organizer.timeInSeconds(4500), 1.5f);
}

TEST(FrameTimeOrganizer, PrerollRefusesEveryFrameAndLeavesTheOriginUnset)
{
    FrameTimeOrganizer organizer(30);
    organizer.setPrerolling(true);
    EXPECT_FALSE(receive(organizer, 1000).kept);
    EXPECT_FALSE(receive(organizer, 2000).kept);
    organizer.setPrerolling(false);
    // The first frame after the preroll is the origin: it starts at 0.
    const Placement first = receive(organizer, 3000);
    EXPECT_TRUE(first.kept);
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(receive(organizer, 3100).start, 100);
}

TEST(FrameTimeOrganizer, NoFrameIsNamedInTheReason)
{
    FrameTimeOrganizer organizer(30);
    QString reason;
    EXPECT_FALSE(organizer.receiveFrame(nullptr, &reason));
    EXPECT_EQ(reason, QStringLiteral("Frame is nil"));
}

struct RelaxedCase
{
    std::int64_t time;
    bool kept;
    std::int64_t start;
    std::uint64_t duration;
    const char *reason;
};

TEST(FrameTimeOrganizer, RelaxedPlacementFollowsArrivalTimes)
{
    FrameTimeOrganizer organizer(30);
    organizer.setQuantizingEnabled(false);
    const RelaxedCase cases[] = {
        {0, true, 0, 100, ""},
        {50, false, 0, 0, "Frame landed between previous frame and it's duration"},
        {0, false, 0, 0, "Frame landed before the previous frames start time"},
        {170, true, 100, 70, ""}, // starts where the previous one ended, lasts until this arrival
    };
    for (const RelaxedCase &c : cases) {
        QString reason;
        const Placement got = receive(organizer, c.time, &reason);
        EXPECT_EQ(got.kept, c.kept) << c.time;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.time;
        if (c.kept) {
            EXPECT_EQ(got.start, c.start) << c.time;
            EXPECT_EQ(organizer.frameDuration(), c.duration) << c.time;
        }
    }
    organizer.setDurationsAreImportant(false);
    EXPECT_EQ(receive(organizer, 190).start, 190);
}

TEST(FrameTimeOrganizer, ARecordingStartBeforeTheFirstFrameLengthensIt)
{
    FrameTimeOrganizer organizer(30);
    organizer.setVideoRecordingStartedAt(std::uint64_t(ticksAt(-250, 3000)));
    const Placement first = receive(organizer, 0); // 250 after the start: snaps to 300, four steps
    EXPECT_TRUE(first.kept);
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.steps, 4u);

    FrameTimeOrganizer relaxed(30);
    relaxed.setQuantizingEnabled(false);
    relaxed.setVideoRecordingStartedAt(std::uint64_t(ticksAt(-250, 3000)));
    EXPECT_TRUE(receive(relaxed, 0).kept);
    EXPECT_EQ(relaxed.nextFrameTime(), 0);
    EXPECT_EQ(relaxed.frameDuration(), 350u);

    // A start after the first frame is ignored: the frame is the origin.
    FrameTimeOrganizer later(30);
    later.setVideoRecordingStartedAt(std::uint64_t(ticksAt(500, 3000)));
    const Placement atOrigin = receive(later, 0);
    EXPECT_EQ(atOrigin.start, 0);
    EXPECT_EQ(atOrigin.steps, 1u);
}

TEST(FrameTimeOrganizer, CaptureTimesAreAveragedAndMayShiftFrames)
{
    FrameTimeOrganizer organizer(30);
    organizer.setAdjustForCaptureTimeEnabled(true);
    // Each frame was captured 10 ms (30 units) before it arrived.
    const TestFrame first(ticksAt(0, 3000), std::uint64_t(ticksAt(-30, 3000)));
    EXPECT_EQ(organizer.differenceBetweenCaptureAndTimestamp(first), 30);
    EXPECT_EQ(organizer.differenceBetweenCaptureAndTimestamp(TestFrame(ticksAt(0, 3000))), 0);
    ASSERT_TRUE(organizer.receiveFrame(&first));
    const TestFrame second(ticksAt(60, 3000), std::uint64_t(ticksAt(30, 3000)));
    ASSERT_TRUE(organizer.receiveFrame(&second));
    // 60 + 30 + 50 snaps to 100.
    EXPECT_EQ(organizer.nextFrameTime(), 100);
    EXPECT_DOUBLE_EQ(organizer.timeToCaptureTimeAvgDifferenceInMovieTimeScale()->average(), 30.0);

    FrameTimeOrganizer byCapture(30);
    byCapture.setUseCaptureTimeOnly(true);
    ASSERT_TRUE(byCapture.receiveFrame(&first));
    const TestFrame third(ticksAt(150, 3000), std::uint64_t(ticksAt(70, 3000)));
    ASSERT_TRUE(byCapture.receiveFrame(&third));
    EXPECT_EQ(byCapture.nextFrameTime(), 100); // 70 - (-30) = 100 after the origin, snapping to 100
}
