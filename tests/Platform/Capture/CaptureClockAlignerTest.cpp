// The microphone's clock kept on the host clock, on a simulated card: an
// hour of sound from a card whose crystal runs 300 ppm fast or slow, with
// latency jitter on its stamps; a click recorded when a picture flashed
// must land within one frame of the flash. Holes in the card's sound leave
// gaps of their length.
#include "Platform/Capture/AudioClockAlignerPrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace plat;

namespace {

constexpr double kAlignerRate = 48000.0;
constexpr double kAlignerFrameSeconds = 1.0 / 60.0; // one picture at 60 fps

struct AlignedClick
{
    double flashSeconds = 0; // host time of the flash (and of the click's capture)
    double heardSeconds = -1; // host time the aligned sound puts the click at
};

// Runs `seconds` of host time through an aligner from a card whose clock is
// `ppm` off the host clock; the card records a click at each flash time.
// Answers where each click ended up.
std::vector<AlignedClick> alignSimulatedCard(double ppm, double seconds, const std::vector<double> &flashes,
                                             std::int64_t *correction, double holeAt = -1, double holeSeconds = 0)
{
    AudioClockAlignerPrivate aligner(kAlignerRate, 1);
    const double cardRate = kAlignerRate * (1.0 + ppm * 1e-6); // card frames per host second
    const std::uint64_t blockFrames = 480;
    const auto totalFrames = std::uint64_t(seconds * cardRate);
    std::vector<AlignedClick> clicks;
    std::vector<std::uint64_t> clickFrames;
    for (double flash : flashes) {
        clicks.push_back({flash, -1});
        clickFrames.push_back(std::uint64_t(std::llround(flash * cardRate)));
    }
    const std::uint64_t hostStart = 1000 * HostClock::kTicksPerSecond;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002); // the latency figure wobbles by 2 ms
    std::vector<float> block(blockFrames);
    QByteArray aligned;
    std::size_t nextClick = 0;
    bool holeDone = holeAt < 0;
    for (std::uint64_t first = 0; first < totalFrames; first += blockFrames) {
        const double capturedSeconds = double(first) / cardRate;
        if (!holeDone && capturedSeconds >= holeAt) {
            // The card's sound of holeSeconds never arrives.
            holeDone = true;
            first += std::uint64_t(holeSeconds * cardRate);
            continue;
        }
        std::fill(block.begin(), block.end(), 0.0f);
        for (std::size_t c = nextClick; c < clickFrames.size(); ++c)
            if (clickFrames[c] >= first && clickFrames[c] < first + blockFrames)
                block[clickFrames[c] - first] = 1.0f;
        const auto stamp = std::uint64_t(double(hostStart)
                                         + (capturedSeconds + jitter(random)) * double(HostClock::kTicksPerSecond));
        const std::uint64_t at = aligner.align(block.data(), blockFrames, stamp, &aligned);
        const auto *samples = reinterpret_cast<const float *>(aligned.constData());
        const auto count = std::size_t(aligned.size()) / sizeof(float);
        for (std::size_t i = 0; i < count; ++i) {
            if (samples[i] < 0.5f)
                continue;
            if (nextClick < clicks.size())
                clicks[nextClick++].heardSeconds = (double(at) - double(hostStart)) / double(HostClock::kTicksPerSecond)
                                                   + double(i) / kAlignerRate;
        }
    }
    *correction = aligner.correctedFrames();
    return clicks;
}

} // namespace

// 300 ppm is 1.08 s an hour: counted at the nominal rate, the last click
// would be heard more than a second away from its flash.
TEST(CaptureClockAligner, ClicksStayWithinOneFrameOfTheirFlashesForAnHour)
{
    struct Case
    {
        double ppm;
        int correctionSign;
    };
    for (const Case &card : {Case {300.0, 1}, Case {-300.0, -1}}) {
        SCOPED_TRACE(card.ppm);
        std::vector<double> flashes;
        for (double t = 10.0; t < 3600.0; t += 300.0)
            flashes.push_back(t);
        flashes.push_back(3599.5);
        std::int64_t correction = 0;
        const std::vector<AlignedClick> clicks = alignSimulatedCard(card.ppm, 3600.0, flashes, &correction);
        for (const AlignedClick &click : clicks) {
            ASSERT_GE(click.heardSeconds, 0) << "the click at " << click.flashSeconds << " s was lost";
            EXPECT_NEAR(click.heardSeconds, click.flashSeconds, kAlignerFrameSeconds)
                << "flash at " << click.flashSeconds << " s";
        }
        // About 300 ppm of an hour of frames were dropped (fast) or repeated
        // (slow), and never more than the bound allows.
        const double expected = 300e-6 * 3600.0 * kAlignerRate;
        EXPECT_EQ(correction > 0 ? 1 : -1, card.correctionSign);
        EXPECT_NEAR(std::abs(double(correction)), expected, expected * 0.02);
        EXPECT_LE(std::abs(double(correction)), AudioClockAlignerPrivate::kMostCorrection * 3600.0 * kAlignerRate);
    }
}

// Sound the card never delivered (a hole of 70 ms or 1 s) leaves a gap of
// its own length: the clicks after it keep their times.
TEST(CaptureClockAligner, AHoleLeavesAGapOfItsLength)
{
    for (double hole : {0.07, 1.0}) {
        SCOPED_TRACE(hole);
        std::int64_t correction = 0;
        const std::vector<AlignedClick> clicks = alignSimulatedCard(0.0, 20.0, {2.0, 8.0, 15.0, 19.5}, &correction, 5.0,
                                                                    hole);
        for (const AlignedClick &click : clicks)
            EXPECT_NEAR(click.heardSeconds, click.flashSeconds, 0.002) << "flash at " << click.flashSeconds << " s";
    }
}

// The count never runs behind by going back: buffer times only grow, by
// the length of the buffer before or more.
TEST(CaptureClockAligner, TimesNeverOverlap)
{
    AudioClockAlignerPrivate aligner(kAlignerRate, 2);
    std::vector<float> block(2 * 480, 0.25f);
    QByteArray out;
    std::uint64_t previousEnd = 0;
    std::uint64_t stamp = HostClock::kTicksPerSecond;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> wobble(-60, 60); // stamps that jump back and forth by up to 60 ms
    for (int i = 0; i < 2000; ++i) {
        stamp += 10 * HostClock::kTicksPerMillisecond;
        const std::uint64_t measured = stamp + std::uint64_t(std::int64_t(wobble(random)) * 1000000);
        const std::uint64_t at = aligner.align(block.data(), 480, measured, &out);
        ASSERT_EQ(out.size() % qsizetype(2 * sizeof(float)), 0);
        EXPECT_GE(at + 1, previousEnd) << "block " << i; // within rounding of a tick
        const auto frames = std::uint64_t(out.size()) / (2 * sizeof(float));
        previousEnd = at + std::uint64_t(double(frames) * 1e9 / kAlignerRate);
    }
}

// Where the stamps jump the track loses sound, and the aligner says how
// much: a jump ahead leaves a gap of its length, a step back drops what
// would overlap; the stamps' jitter and a card's drift count as neither.
TEST(CaptureClockAligner, JumpsOfTheStampsAreCountedAsLostSound)
{
    struct Case
    {
        const char *name;
        double jumpSeconds; // applied to every stamp from the tenth second on
        double jitterSeconds;
        double ppm;
        double gapSeconds;
        double steppedOutSeconds;
    };
    const Case cases[] = {
        {"hole of 70 ms", 0.070, 0.0, 0.0, 0.070, 0.0},         {"hole of a second", 1.0, 0.0, 0.0, 1.0, 0.0},
        {"step back of 60 ms", -0.060, 0.0, 0.0, 0.0, 0.060},   {"step back of 20 ms", -0.020, 0.0, 0.0, 0.0, 0.020},
        {"jitter and drift only", 0.0, 0.002, 300.0, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioClockAlignerPrivate aligner(kAlignerRate, 1);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> jitter(-c.jitterSeconds, c.jitterSeconds);
        const double cardRate = kAlignerRate * (1.0 + c.ppm * 1e-6);
        std::vector<float> block(480, 0.1f);
        QByteArray out;
        for (int i = 0; i < 2000; ++i) { // 20 s of 10 ms blocks
            double seconds = 1.0 + double(i) * 480.0 / cardRate + jitter(random);
            if (seconds >= 10.0)
                seconds += c.jumpSeconds;
            aligner.align(block.data(), 480, std::uint64_t(seconds * double(HostClock::kTicksPerSecond)), &out);
        }
        EXPECT_NEAR(double(aligner.gapFrames()) / kAlignerRate, c.gapSeconds, 0.002);
        // A step back is dropped at once down to the aligner's step bound;
        // what is left goes gradually (spread, no audible loss).
        const double steppedOut = double(aligner.steppedOutFrames()) / kAlignerRate;
        EXPECT_LE(steppedOut, c.steppedOutSeconds + 0.002);
        EXPECT_GE(steppedOut, c.steppedOutSeconds
                                  - double(AudioClockAlignerPrivate::kStepTicks) / double(HostClock::kTicksPerSecond)
                                  - 0.001);
    }
}
