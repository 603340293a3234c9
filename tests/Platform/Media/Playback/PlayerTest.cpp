// Players of compositions over movies whose frames show their own number:
// each item time gets exactly its frame (25, 29.97, 30 and 60 fps; two
// segments, a trimmed source, double speed), seeks within their tolerances
// keep the decoded pictures, play forwards and backwards, preroll with one
// completion, the end of play, observers, the outputs' pixel formats; and the
// display link.
#include "Platform/Media/DisplayLink.h"
#include "Platform/Media/ThreadSchedAttributes.h"
#include "Platform/Media/Playback/PlaybackClockPrivate.h"
#include "Platform/Media/Playback/Player.h"
#include "Platform/Media/Playback/PlayerItem.h"
#include "Platform/Media/Playback/PlayerItemVideoOutput.h"
#include "Platform/Media/Playback/VideoFeedPrivate.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <ostream>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace plat;

namespace {

MediaTime seconds(double s) { return MediaTime::makeWithSeconds(s, 600000); }

std::shared_ptr<Composition> oneSegment(const numberedclip::Clip &clip, const MediaTimeRange &source,
                                        const MediaTime &at = MediaTime::zero())
{
    auto composition = std::make_shared<Composition>();
    auto &track = composition->addMutableTrack(MediaAssetTrack::MediaType::Video);
    ErrorPtr error;
    EXPECT_TRUE(track.insertTimeRange(source, *clip.asset, *clip.video, at, &error))
        << (error ? error->localizedDescription().toStdString() : "");
    return composition;
}

// Seeks exactly and answers the number of the picture the output shows then.
int frameAt(Player &player, PlayerItemVideoOutput &output, double time)
{
    std::atomic<int> finished {-1};
    player.seekToTime(seconds(time), [&](bool done) { finished = done ? 1 : 0; });
    if (!vktest::waitUntil([&] { return finished.load() >= 0; }, 20000) || finished != 1)
        return -2;
    MediaTime shown;
    auto pixels = output.copyPixelBufferForItemTime(seconds(time), &shown);
    return numberedclip::frameNumber(pixels);
}

struct PlayerFixture
{
    PlayerItemPtr item;
    PlayerItemVideoOutputPtr output;
    PlayerPtr player;

    explicit PlayerFixture(CompositionPtr composition)
    {
        item = PlayerItem::playerItemWithComposition(std::move(composition));
        output = PlayerItemVideoOutput::outputWithPixelBufferAttributes({});
        item->addOutput(output);
        player = Player::playerWithPlayerItem(item);
    }
};

struct RateCase
{
    const char *rate;
    double fps;
};

class PlayerFrameRates : public ::testing::TestWithParam<RateCase>
{};

} // namespace

TEST_P(PlayerFrameRates, EveryItemTimeGetsItsOwnFrame)
{
    const RateCase rc = GetParam();
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", rc.rate, 2.0);
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    ASSERT_EQ(f.player->status(), Player::Status::ReadyToPlay);
    for (int n : {0, 1, 7, 24, 13, 40, int(rc.fps * 1.9)}) {
        // Just after the frame starts and just before the next one does.
        EXPECT_EQ(frameAt(*f.player, *f.output, (n + 0.1) / rc.fps), n) << "frame " << n << " at " << rc.rate;
        EXPECT_EQ(frameAt(*f.player, *f.output, (n + 0.9) / rc.fps), n) << "frame " << n << " at " << rc.rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayerFrameRates,
                         ::testing::Values(RateCase {"25", 25.0}, RateCase {"30000/1001", 30000.0 / 1001.0},
                                           RateCase {"30", 30.0}, RateCase {"60", 60.0}),
                         [](const auto &info) { return std::to_string(int(std::lround(info.param.fps * 100))); });

TEST(PlayerOutputFormats, EachItemMakesTheFormatAllItsOutputsAskForWithItsColourRange)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 2.0);
    ASSERT_TRUE(clip.video);
    const QVariantMap yuv {{PlayerItemVideoOutput::kPixelFormatTypeKey, quint32(kPixelFormat422YpCbCr8)}};
    const QVariantMap rgb {{PlayerItemVideoOutput::kPixelFormatTypeKey, quint32(kPixelFormat32BGRA)}};
    struct Case
    {
        const char *name;
        std::vector<QVariantMap> outputs;
        std::uint32_t made;
        // The picture's value of the frame number's dark and light blocks.
        int dark, light;
    };
    const Case cases[] = {
        {"no format named", {{}}, kPixelFormat422YpCbCr8, 16, 235},
        {"'2vuy'", {yuv}, kPixelFormat422YpCbCr8, 16, 235},
        {"'BGRA' (full-range RGB)", {rgb}, kPixelFormat32BGRA, 0, 255},
        {"'BGRA' beside '2vuy'", {rgb, yuv}, kPixelFormat422YpCbCr8, 16, 235},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto item = PlayerItem::playerItemWithComposition(oneSegment(clip, clip.video->timeRange()));
        std::vector<PlayerItemVideoOutputPtr> outputs;
        for (const QVariantMap &attributes : c.outputs) {
            outputs.push_back(PlayerItemVideoOutput::outputWithPixelBufferAttributes(attributes));
            ASSERT_TRUE(outputs.back());
            item->addOutput(outputs.back());
        }
        auto player = Player::playerWithPlayerItem(item);
        for (int n : {0, 21, 40}) {
            ASSERT_EQ(frameAt(*player, *outputs.front(), (n + 0.5) / 30), n);
            for (const auto &output : outputs) {
                const PixelBufferPtr pixels = output->copyPixelBufferForItemTime(seconds((n + 0.5) / 30));
                ASSERT_TRUE(pixels);
                EXPECT_EQ(pixels->pixelFormatType(), c.made);
                EXPECT_EQ(numberedclip::frameNumber(pixels), n);
                // Block 0 shows bit 0: light in odd frames.
                const int x = pixels->width() / 20;
                const int y = int(pixels->height()) / 2;
                ASSERT_TRUE(pixels->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly));
                const std::uint8_t *row = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(y);
                const std::vector<int> values = c.made == kPixelFormat32BGRA
                                                    ? std::vector<int> {row[4 * x], row[4 * x + 1], row[4 * x + 2]}
                                                    : std::vector<int> {row[2 * x + 1]};
                pixels->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
                const int expected = n % 2 ? c.light : c.dark;
                for (int value : values)
                    EXPECT_NEAR(value, expected, 3) << "frame " << n;
            }
        }
    }
    // Only '2vuy' and 'BGRA' are made.
    EXPECT_FALSE(PlayerItemVideoOutput::outputWithPixelBufferAttributes(
        {{PlayerItemVideoOutput::kPixelFormatTypeKey, quint32(kPixelFormat420YpCbCr8Planar)}}));
}

TEST(PlayerSoundClock, ASoundsTimeHandedOutNeverGoesBackUntilAnotherSoundDrivesIt)
{
    // Readings (sound, time) in order, and what each hands out.
    struct Reading
    {
        std::uint64_t tag;
        std::int64_t ns, handedOut;
    };
    const Reading readings[] = {
        {1, 1'000'000, 1'000'000}, {1, 2'000'000, 2'000'000},
        {1, 1'998'700, 2'000'000}, // a later device estimate: held
        {1, 1'999'900, 2'000'000}, {1, 2'000'100, 2'000'100}, // passed again: follows
        {2, 500'000, 500'000}, // a seek back restarts the sound: follows at once
        {2, 400'000, 500'000},     {3, 9'000'000, 9'000'000},
    };
    plat::playback::ForwardOnlyTime time;
    for (const Reading &r : readings)
        EXPECT_EQ(time.pass(r.tag, r.ns), r.handedOut) << "sound " << r.tag << " at " << r.ns;
}

// A sound written in chunks of 50 ms, each heard 13.3 ms after the audio
// callback that wrote it (a short server buffer), anchors the clock at each
// callback, capped at the end of the chunk. A display link reads at each
// refresh the time of the refresh to come, one period on. Capped at the end
// of the sound rendered by the reading, a refresh falling just after it
// stood a few milliseconds short, and when a frame started in between, the
// next refresh stepped over a frame: every third frame of a 60 fps movie.
// Read ahead, each refresh gets the sound heard then, one frame on; the cap
// still holds at the reading's own time (the sound stands when it runs dry).
TEST(PlayerSoundClock, ARefreshToComeReadsPastTheSoundRenderedSoFar)
{
    using plat::playback::ClockAnchor;
    using plat::playback::extrapolate;
    constexpr std::int64_t chunkNs = 50'000'000, latencyNs = 13'333'333, frameNs = 1'000'000'000 / 60;
    constexpr std::int64_t itemOffsetNs = 15'000'000; // of the chunks' item times from the frames'
    constexpr HostClock::Ticks start = 1'000'000'000;
    // The anchor of the last callback by host time `now`.
    auto anchorBy = [&](HostClock::Ticks now) {
        const std::int64_t j = std::int64_t(now - start) / chunkNs;
        ClockAnchor anchor;
        anchor.host = start + HostClock::Ticks(j * chunkNs + latencyNs);
        anchor.itemNs = j * chunkNs + itemOffsetNs;
        anchor.rate = 1.0;
        anchor.tag = 1;
        anchor.capNs = (j + 1) * chunkNs + itemOffsetNs;
        return anchor;
    };
    for (const std::int64_t phase : {std::int64_t(0), std::int64_t(5'000'000), std::int64_t(15'000'000)}) {
        SCOPED_TRACE(phase);
        int lastFrame = -1, skipped = 0;
        for (int k = 0; k < 300; ++k) {
            const HostClock::Ticks now = start + HostClock::Ticks(phase + k * frameNs);
            const HostClock::Ticks refresh = now + HostClock::Ticks(frameNs);
            const std::int64_t shown = extrapolate(anchorBy(now), refresh, now);
            ASSERT_EQ(shown, std::int64_t(refresh - start) - latencyNs + itemOffsetNs) << "refresh " << k;
            const int frame = int(shown / frameNs);
            skipped += lastFrame >= 0 ? std::max(0, frame - lastFrame - 1) : 0;
            lastFrame = frame;
        }
        EXPECT_EQ(skipped, 0);
    }
    // A sound that ran dry: 10 ms past the end of what was rendered.
    ClockAnchor dry = anchorBy(start);
    const HostClock::Ticks end = dry.host + HostClock::Ticks(dry.capNs - dry.itemNs);
    EXPECT_EQ(extrapolate(dry, end + 10'000'000), dry.capNs) << "read then, it stands at the end";
    EXPECT_EQ(extrapolate(dry, end + 26'000'000, end + 10'000'000), dry.capNs + 16'000'000)
        << "a refresh to come is the end plus the time until it";
    EXPECT_EQ(extrapolate(dry, end - 5'000'000, end - 20'000'000), dry.capNs - 5'000'000) << "before the end, as heard";
}

TEST(PlayerSegments, TwoSegmentsATrimmedSourceAndDoubleSpeed)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 4.0);
    ASSERT_TRUE(clip.video);
    auto composition = std::make_shared<Composition>();
    auto &track = composition->addMutableTrack(MediaAssetTrack::MediaType::Video);
    ErrorPtr error;
    // 0-1 s: source 2-3 s (frames 60-89); 1-2 s: source 0-1 s played at twice
    // the speed over 0.5 s... then 1.5-2.5 s: source 1-2 s.
    ASSERT_TRUE(track.insertTimeRange(MediaTimeRange::make(seconds(2), seconds(1)), *clip.asset, *clip.video,
                                      MediaTime::zero(), &error));
    ASSERT_TRUE(track.insertTimeRange(MediaTimeRange::make(seconds(0), seconds(1)), *clip.asset, *clip.video,
                                      seconds(1), &error));
    ASSERT_TRUE(track.scaleTimeRange(MediaTimeRange::make(seconds(1), seconds(1)), seconds(0.5), &error));
    ASSERT_TRUE(track.insertTimeRange(MediaTimeRange::make(seconds(1), seconds(1)), *clip.asset, *clip.video,
                                      seconds(1.5), &error));
    PlayerFixture f(composition);
    struct Expect
    {
        double time;
        int frame;
    } cases[] = {{0.01, 60}, {0.5, 75}, {0.99, 89}, {1.01, 0}, {1.25, 15}, {1.49, 29}, {1.51, 30}, {2.2, 51}};
    for (const Expect &e : cases)
        EXPECT_EQ(frameAt(*f.player, *f.output, e.time), e.frame) << "at " << e.time;
}

namespace {

struct FlushCounter : PlayerItemVideoOutputPullDelegate
{
    std::atomic<int> flushed {0};
    std::atomic<int> willChange {0};
    void outputSequenceWasFlushed(PlayerItemVideoOutput &) override { ++flushed; }
    void outputMediaDataWillChange(PlayerItemVideoOutput &) override { ++willChange; }
};

} // namespace

TEST(PlayerSeeking, WithinTheTolerancesTheDecodedPicturesStayANewerSeekDropsAnOlder)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 3.0);
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    auto counter = std::make_shared<FlushCounter>();
    f.output->setDelegate(counter, DispatchQueue::main());
    ASSERT_EQ(frameAt(*f.player, *f.output, 1.0), 30);
    vktest::spinEventLoop(50);
    const int flushedBefore = counter->flushed.load();
    // The queue holds the next pictures: a seek a frame on, with a frame of
    // tolerance, completes at once without flushing.
    std::atomic<int> done {-1};
    f.player->seekToTime(seconds(1.0 + 1.0 / 30), seconds(1.0 / 30), seconds(1.0 / 30),
                         [&](bool finished) { done = finished; });
    ASSERT_TRUE(vktest::waitUntil([&] { return done.load() >= 0; }, 5000));
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(counter->flushed.load(), flushedBefore);
    EXPECT_EQ(numberedclip::frameNumber(f.output->copyPixelBufferForItemTime(seconds(1.0 + 1.5 / 30))), 31);

    // Two far seeks in a row: the first hears false, the second true.
    std::atomic<int> first {-1}, second {-1};
    f.player->seekToTime(seconds(0.2), [&](bool finished) { first = finished; });
    f.player->seekToTime(seconds(2.5), [&](bool finished) { second = finished; });
    ASSERT_TRUE(vktest::waitUntil([&] { return first.load() >= 0 && second.load() >= 0; }, 20000));
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 1);
    EXPECT_EQ(numberedclip::frameNumber(f.output->copyPixelBufferForItemTime(seconds(2.5))), 75);
    vktest::spinEventLoop(50);
    EXPECT_GE(counter->flushed.load(), flushedBefore + 2);
}

// Large pictures are read ahead within a memory bound: prerolled, 4K '2vuy'
// pictures (15.8 MiB each) of a 60 fps movie fill at most 192 MiB of the
// queue.
TEST(PlayerReadAheadBound, LargePicturesStayWithinTheQueuesMemory)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "large.mp4", "60", 0.4, 0, QStringLiteral("pcm_s16le"),
                                         QStringLiteral("3840x2160"));
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    ASSERT_EQ(frameAt(*f.player, *f.output, 0.1 + 0.5 / 60), 6); // 18 pictures to come
    std::atomic<int> prerolled {-1};
    f.player->prerollAtRate(1.0f, [&](bool finished) { prerolled = finished ? 1 : 0; });
    ASSERT_TRUE(vktest::waitUntil([&] { return prerolled.load() >= 0; }, 15000));
    ASSERT_EQ(prerolled.load(), 1);
    vktest::spinEventLoop(500);
    const std::size_t queued = f.item->videoFeed().queuedTimes().size();
    const std::size_t pictureBytes = std::size_t(3840 / 2) * 4 * 2160;
    EXPECT_LE(queued * pictureBytes, std::size_t(192) << 20) << queued << " pictures queued";
    EXPECT_GE(queued, 8u);
}

TEST(PlayerPlaying, ForwardsToTheEndTimeAndBackwards)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 2.0);
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    f.item->setForwardPlaybackEndTime(seconds(0.6));
    std::atomic<int> ends {0};
    auto token = NotificationCenter::defaultCenter().addObserver(PlayerItem::kDidPlayToEndTimeNotification,
                                                                 NotificationObject(f.item), nullptr,
                                                                 [&](const Notification &) { ++ends; });
    std::vector<double> observed;
    auto observer = f.player->addPeriodicTimeObserver(seconds(0.05),
                                                      [&](const MediaTime &t) { observed.push_back(t.seconds()); });
    ASSERT_EQ(frameAt(*f.player, *f.output, 0.0), 0);
    f.player->play();
    // Pull like a display link: each due picture's number follows the time.
    std::vector<int> shown;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const MediaTime t = f.output->itemTimeForHostTime(HostClock::now());
            if (f.output->hasNewPixelBufferForItemTime(t)) {
                MediaTime at;
                const int n = numberedclip::frameNumber(f.output->copyPixelBufferForItemTime(t, &at));
                EXPECT_EQ(n, int(std::floor(at.seconds() * 30 + 1e-6)));
                shown.push_back(n);
            }
            return ends.load() > 0;
        },
        10000));
    EXPECT_EQ(f.player->rate(), 0.0f);
    EXPECT_NEAR(f.player->currentTime().seconds(), 0.6, 1e-6);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.back(), 16);
    EXPECT_GE(observed.size(), 5u) << "the observer follows play every 50 ms";
    EXPECT_TRUE(std::is_sorted(observed.begin(), observed.end()));
    vktest::spinEventLoop(100);
    EXPECT_EQ(ends.load(), 1);

    // Backwards at real time from 1.5 s: the pictures count down.
    ASSERT_EQ(frameAt(*f.player, *f.output, 1.5), 45);
    f.player->setRate(-1.0f);
    shown.clear();
    vktest::waitUntil(
        [&] {
            const MediaTime t = f.output->itemTimeForHostTime(HostClock::now());
            if (f.output->hasNewPixelBufferForItemTime(t))
                shown.push_back(numberedclip::frameNumber(f.output->copyPixelBufferForItemTime(t)));
            return f.player->currentTime().seconds() < 1.0;
        },
        10000);
    f.player->pause();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend()));
    EXPECT_LE(shown.back(), 31);
    NotificationCenter::removeObserver(token);
}

// Until the end check has run on the main queue, a player that reached its
// forward end time reads that time, not a time past it: observers, pictures
// and the time the end check stops at then never go back.
TEST(PlayerPlaying, TheTimeWaitsAtTheForwardEndTimeUntilTheEndCheckRuns)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 2.0);
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    f.item->setForwardPlaybackEndTime(seconds(0.3));
    ASSERT_EQ(frameAt(*f.player, *f.output, 0.0), 0);
    f.player->play();
    // The main queue does not run meanwhile: no end check stops the player.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_NE(f.player->rate(), 0.0f);
    EXPECT_NEAR(f.player->currentTime().seconds(), 0.3, 1e-6);
    EXPECT_NEAR(f.output->itemTimeForHostTime(HostClock::now()).seconds(), 0.3, 1e-6);
    vktest::spinEventLoop(100);
    EXPECT_EQ(f.player->rate(), 0.0f);
    EXPECT_NEAR(f.player->currentTime().seconds(), 0.3, 1e-6);
    // Seeks may still go past the end time.
    ASSERT_EQ(frameAt(*f.player, *f.output, 1.0), 30);
}

// A player that follows a clock takes the clock's time while it plays,
// mapped from the clock's range onto its own (a segment's target and source
// ranges; also at double speed), so that it stands while the clock stands;
// paused, it keeps its own time. The clock here is a second player, paused or
// played by the test.
TEST(PlayerFollowingAClock, PlayingItTakesTheClocksMappedTimeAndStandsWhileTheClockStands)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 6.0);
    ASSERT_TRUE(clip.video);
    struct Case
    {
        const char *name;
        double clockStart, clockLength, itemStart, itemLength;
        double clockAt; // where the clock is sent
        double expected; // the follower's time then
    };
    const Case cases[] = {
        {"same ranges", 0, 5, 0, 5, 2.0, 2.0},
        {"segment at 1 s showing source from 0.5 s", 1, 4, 0.5, 4, 2.0, 1.5},
        {"double speed", 1, 2, 0, 4, 2.0, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayerFixture clock(oneSegment(clip, clip.video->timeRange()));
        PlayerFixture follower(oneSegment(clip, clip.video->timeRange()));
        ASSERT_EQ(frameAt(*clock.player, *clock.output, c.clockAt), int(std::lround(c.clockAt * 30)));
        ASSERT_EQ(frameAt(*follower.player, *follower.output, 0.2), 6);
        ASSERT_TRUE(follower.player->followClock(clock.player,
                                                 MediaTimeRange::make(seconds(c.clockStart), seconds(c.clockLength)),
                                                 MediaTimeRange::make(seconds(c.itemStart), seconds(c.itemLength))));
        EXPECT_EQ(follower.player->followedClock(), clock.player);
        EXPECT_NEAR(follower.player->currentTime().seconds(), 0.2, 1e-6) << "paused, it keeps its own time";

        // Playing while the clock stands: it stands at the clock's time.
        follower.player->play();
        EXPECT_NEAR(follower.player->currentTime().seconds(), c.expected, 1e-6);
        vktest::spinEventLoop(150);
        EXPECT_NEAR(follower.player->currentTime().seconds(), c.expected, 1e-6) << "the clock stands, so does it";

        // The clock plays: at any host time the two agree through the mapping.
        clock.player->play();
        vktest::spinEventLoop(200);
        const HostClock::Ticks at = HostClock::now();
        const double clockTime = clock.player->itemTimeForHostTime(at).seconds();
        const double scale = c.itemLength / c.clockLength;
        EXPECT_GT(clockTime, c.clockAt + 0.1);
        EXPECT_NEAR(follower.player->itemTimeForHostTime(at).seconds(),
                    c.itemStart + (clockTime - c.clockStart) * scale, 1e-6);

        // Paused, it stays where the clock had taken it, and it keeps its own
        // time from then on even while the clock goes on.
        follower.player->pause();
        EXPECT_EQ(follower.player->followedClock(), clock.player);
        const double stoppedAt = follower.player->currentTime().seconds();
        EXPECT_GT(stoppedAt, c.expected);
        vktest::spinEventLoop(100);
        EXPECT_NEAR(follower.player->currentTime().seconds(), stoppedAt, 1e-6);
        clock.player->pause();

        // Left while playing: it goes on from the time reached, on its own.
        follower.player->play();
        const double before = follower.player->currentTime().seconds();
        ASSERT_TRUE(follower.player->followClock(nullptr, {}, {}));
        EXPECT_EQ(follower.player->followedClock(), nullptr);
        EXPECT_NEAR(follower.player->currentTime().seconds(), before, 0.05);
        vktest::spinEventLoop(150);
        EXPECT_GT(follower.player->currentTime().seconds(), before + 0.1) << "its own host clock drives it";
        follower.player->pause();
    }
}

TEST(PlayerFollowingAClock, ItselfAFollowerOrEmptyRangesAreRefused)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "30", 1.0);
    ASSERT_TRUE(clip.video);
    PlayerFixture a(oneSegment(clip, clip.video->timeRange()));
    PlayerFixture b(oneSegment(clip, clip.video->timeRange()));
    const MediaTimeRange whole = MediaTimeRange::make(MediaTime::zero(), seconds(1));
    const MediaTimeRange empty = MediaTimeRange::make(MediaTime::zero(), MediaTime::zero());
    EXPECT_FALSE(a.player->followClock(a.player, whole, whole)) << "itself";
    EXPECT_FALSE(a.player->followClock(b.player, empty, whole));
    EXPECT_FALSE(a.player->followClock(b.player, whole, MediaTimeRange::invalid()));
    EXPECT_EQ(a.player->followedClock(), nullptr);
    ASSERT_TRUE(a.player->followClock(b.player, whole, whole));
    EXPECT_FALSE(b.player->followClock(a.player, whole, whole)) << "a clock that follows: no chains, no circles";
    EXPECT_EQ(b.player->followedClock(), nullptr);
    // A followed clock lives while it is followed; its follower's end drops it.
    std::weak_ptr<Player> weakClock = b.player;
    b = PlayerFixture(nullptr);
    EXPECT_FALSE(weakClock.expired());
    a.player.reset();
    EXPECT_TRUE(weakClock.expired());
}

TEST(PlayerPreroll, OneCompletionEach)
{
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", "25", 1.0);
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    std::vector<int> calls;
    f.player->prerollAtRate(1.0f, [&](bool finished) { calls.push_back(finished ? 1 : 0); });
    ASSERT_TRUE(vktest::waitUntil([&] { return !calls.empty(); }, 10000));
    vktest::spinEventLoop(50);
    EXPECT_EQ(calls, std::vector<int>({1}));

    // Replaced, then cancelled: each hears false once; playing refuses.
    calls.clear();
    f.player->seekToTime(seconds(0.5));
    f.player->prerollAtRate(1.0f, [&](bool finished) { calls.push_back(10 + finished); });
    f.player->prerollAtRate(1.0f, [&](bool finished) { calls.push_back(20 + finished); });
    f.player->cancelPendingPrerolls();
    f.player->play();
    f.player->prerollAtRate(1.0f, [&](bool finished) { calls.push_back(30 + finished); });
    vktest::spinEventLoop(300);
    f.player->pause();
    vktest::spinEventLoop(50);
    EXPECT_EQ(calls, std::vector<int>({10, 20, 30}));
}

namespace {

struct PrerollCase
{
    const char *name;
    double fps;
    double clipSeconds;
    double at;
    float rate;
    bool pausedMeanwhile = false; // pause() called while the preroll runs
};

void PrintTo(const PrerollCase &pc, std::ostream *out) { *out << pc.name; }

class PlayerPrerollFill : public ::testing::TestWithParam<PrerollCase>
{};

} // namespace

// Paused, a player's worker decodes eight pictures ahead; a preroll
// completes with a third of a second of pictures queued in the direction of
// play (or all there are up to an end of the movie), so that play does not
// begin with the worker one picture ahead of the clock; no more than 24 are
// queued then.
TEST_P(PlayerPrerollFill, CompletesWithAThirdOfASecondOfPicturesQueued)
{
    const PrerollCase pc = GetParam();
    QTemporaryDir folder;
    const auto clip = numberedclip::make(folder, "clip.mp4", QString::number(pc.fps), pc.clipSeconds);
    ASSERT_TRUE(clip.video);
    PlayerFixture f(oneSegment(clip, clip.video->timeRange()));
    const int shown = int(std::floor(pc.at * pc.fps + 1e-6));
    const double lastFrame = std::ceil(pc.clipSeconds * pc.fps - 1e-6) - 1;
    ASSERT_EQ(frameAt(*f.player, *f.output, pc.at), shown);
    // Paused after a seek, the worker keeps to eight pictures.
    const std::size_t ahead = std::min<std::size_t>(8, std::size_t(lastFrame - shown + 1));
    ASSERT_TRUE(vktest::waitUntil([&] { return f.item->videoFeed().queuedTimes().size() >= ahead; }, 15000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(f.item->videoFeed().queuedTimes().size(), ahead);

    std::atomic<int> prerolled {-1};
    std::vector<std::int64_t> times;
    f.player->prerollAtRate(pc.rate, [&](bool finished) {
        times = f.item->videoFeed().queuedTimes(); // as the completion finds it
        prerolled = finished ? 1 : 0;
    });
    if (pc.pausedMeanwhile)
        f.player->pause();
    ASSERT_TRUE(vktest::waitUntil([&] { return prerolled.load() >= 0; }, 15000));
    ASSERT_EQ(prerolled.load(), 1);
    ASSERT_FALSE(times.empty());
    const int direction = pc.rate < 0 ? -1 : 1;
    const double frame = 1.0 / pc.fps;
    // The pictures from the one showing on, each in turn.
    EXPECT_NEAR(double(times.front()) / 1e9, shown * frame, 1e-3);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(double(times[i] - times[i - 1]) / 1e9, direction * frame, 1e-3) << "picture " << i;
    const double reach = direction > 0 ? std::min(0.33, (lastFrame - shown) * frame) : std::min(0.33, shown * frame);
    EXPECT_GE(std::abs(double(times.back() - times.front())) / 1e9, reach - 1e-3) << times.size() << " pictures queued";
    // Given time, the worker queues no more than its bound.
    vktest::spinEventLoop(300);
    times = f.item->videoFeed().queuedTimes();
    EXPECT_LE(times.size(), 24u);
    EXPECT_LT(std::abs(double(times.back() - times.front())) / 1e9, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Directions, PlayerPrerollFill,
                         ::testing::Values(PrerollCase {"At25Forwards", 25, 2.0, 0.5, 1.0f},
                                           PrerollCase {"At30Forwards", 30, 2.0, 0.5, 1.0f},
                                           PrerollCase {"At30PausedMeanwhile", 30, 2.0, 0.5, 1.0f, true},
                                           PrerollCase {"At60Forwards", 60, 2.0, 0.5, 1.0f},
                                           PrerollCase {"At60Backwards", 60, 2.0, 1.2, -1.0f},
                                           PrerollCase {"NearTheEnd", 60, 0.5, 0.3, 1.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlayerItemStatus, ABrokenCompositionFails)
{
    auto item = PlayerItem::playerItemWithComposition(nullptr);
    EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
    ASSERT_TRUE(item->error());
    auto player = Player::playerWithPlayerItem(item);
    EXPECT_EQ(player->status(), Player::Status::Failed);
    std::atomic<int> done {-1};
    player->seekToTime(seconds(1), [&](bool finished) { done = finished; });
    ASSERT_TRUE(vktest::waitUntil([&] { return done.load() >= 0; }, 2000));
    EXPECT_EQ(done.load(), 0);
}

TEST(DisplayLink, ManualTicksOnlyWhileRunningAndStopNeverWaitsForTheCallback)
{
    std::atomic<int> calls {0};
    auto manual = DisplayLink::createManual(60, [&](HostClock::Ticks now, HostClock::Ticks out) {
        EXPECT_EQ(out - now, HostClock::fromSeconds(1.0 / 60));
        ++calls;
    });
    EXPECT_FALSE(manual->tick(1000));
    manual->start();
    EXPECT_TRUE(manual->tick(1000));
    EXPECT_TRUE(manual->tick(2000));
    manual->stop();
    EXPECT_FALSE(manual->tick(3000));
    EXPECT_EQ(calls.load(), 2);

    // A threaded link whose callback waits for the thread that stops it:
    // stop() returns, and no callback starts afterwards.
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<int> ticks {0};
    auto link = DisplayLink::createWithRefreshRate(60, [&](HostClock::Ticks, HostClock::Ticks) {
        ++ticks;
        std::lock_guard wait(gate);
    });
    link->start();
    ASSERT_TRUE(vktest::waitUntil([&] { return ticks.load() >= 1; }, 2000));
    link->stop();
    EXPECT_FALSE(link->isRunning());
    held.unlock();
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ticks.load(), after);

    // Running, its output times lie on the refresh grid (late callbacks skip
    // refreshes rather than drift).
    std::mutex stampsMutex;
    std::vector<HostClock::Ticks> stamps;
    auto paced = DisplayLink::createWithRefreshRate(60, [&](HostClock::Ticks, HostClock::Ticks out) {
        std::lock_guard lock(stampsMutex);
        stamps.push_back(out);
    });
    paced->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    paced->stop();
    std::lock_guard lock(stampsMutex);
    ASSERT_GE(stamps.size(), 5u);
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        ASSERT_GT(stamps[i], stamps[i - 1]);
        EXPECT_EQ((stamps[i] - stamps[0]) % paced->refreshPeriod(), 0u) << "callback " << i;
    }
    EXPECT_GE(DisplayLink::activeDisplaysRefreshRate(), 1.0);
}

namespace {

// What the scheduler holds for the calling thread.
struct ThreadScheduling
{
    int policy = -1; // with SCHED_RESET_ON_FORK when set
    int priority = -1;
    std::uint64_t fairSlice = 0; // 0: none asked, or the kernel keeps none
    unsigned long timerSlack = 0;
    std::string name;
};

ThreadScheduling schedulingOfThisThread()
{
    ThreadScheduling s;
    s.policy = sched_getscheduler(0);
    sched_param param {};
    if (sched_getparam(0, &param) == 0)
        s.priority = param.sched_priority;
    plat::ThreadSchedAttributes attributes {};
    if (syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof attributes), 0U) == 0)
        s.fairSlice = attributes.runtime;
    s.timerSlack = static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    s.name = name;
    return s;
}

} // namespace

// The link's thread must wake on its refresh also on a busy machine: it
// sleeps at real-time priority where this process may use it (as a plain
// thread asking for it tells), yet its callbacks run as a plain thread with
// a short fair slice, so no callback's work keeps a core from the others.
TEST(DisplayLink, ItsThreadWakesAheadOfPlainThreadsAndCallsBackAsOne)
{
    // Whether the process may use real-time priority, and whether the
    // kernel keeps a fair thread's slice, asked on a thread of our own.
    bool realTimeAllowed = false;
    std::uint64_t keptSlice = 0;
    std::thread([&] {
        sched_param param {};
        param.sched_priority = 1;
        realTimeAllowed = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
        plat::ThreadSchedAttributes attributes {};
        attributes.runtime = 2'000'000;
        param.sched_priority = 0;
        sched_setscheduler(0, SCHED_OTHER, &param);
        if (syscall(SYS_sched_setattr, 0, &attributes, 0U) == 0)
            keptSlice = schedulingOfThisThread().fairSlice;
    }).join();

    std::mutex mutex;
    std::vector<ThreadScheduling> seen;
    std::atomic<pid_t> linkThread {0};
    auto link = DisplayLink::createWithRefreshRate(60, [&](HostClock::Ticks, HostClock::Ticks) {
        const ThreadScheduling s = schedulingOfThisThread();
        linkThread = pid_t(syscall(SYS_gettid));
        std::lock_guard lock(mutex);
        seen.push_back(s);
    });
    link->start();
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return seen.size() >= 3;
        },
        5000));
    // Stopped, the thread goes to sleep once its callback returned.
    link->stop();
    const int sleeping = realTimeAllowed ? SCHED_FIFO | SCHED_RESET_ON_FORK : SCHED_OTHER;
    EXPECT_TRUE(vktest::waitUntil([&] { return sched_getscheduler(linkThread.load()) == sleeping; }, 2000))
        << "asleep at policy " << sched_getscheduler(linkThread.load()) << ", not " << sleeping;
    std::lock_guard lock(mutex);
    for (const ThreadScheduling &s : seen) {
        EXPECT_EQ(s.name, "plat.display");
        EXPECT_EQ(s.policy, SCHED_OTHER) << "a callback runs as a plain thread";
        EXPECT_EQ(s.fairSlice, keptSlice == 2'000'000 ? DisplayLink::kFairSliceNanoseconds : keptSlice);
        if (!realTimeAllowed)
            EXPECT_EQ(s.timerSlack, 1u) << "the least slack";
    }
    // The tests' own threads stay plain.
    EXPECT_EQ(schedulingOfThisThread().policy, SCHED_OTHER);
}
