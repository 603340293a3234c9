// The segment video player over movies whose frames show their own number
// (25, 29.97, 30 and 60 fps): while encoding, each output time at 30 frames
// per second gets exactly the frame showing at its source time (a trimmed
// source, double speed, the players of two and of four overlapping segments
// at once); requests outside the segment answer false without an error;
// interactive scrubs seek once per new source time and hand the frames a
// display link pulls to the targets.
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/OSG/Preroll/PrerollGroup.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Media/AssetReader.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

using plat::MediaTime;
using plat::MediaTimeRange;

#if defined(VK_THREAD_SANITIZER_BUILD)
// The logging (our log engine and its spdlog sinks) is not instrumented in
// that build, while the inline mutex functions it calls may resolve to this
// program's instrumented copies: the sanitizer then sees one side of the
// sink's own lock and not the other. The dispatch runtime is not
// instrumented either: its pool wakes an idle worker through a condition
// variable on that worker's stack, waited on where the sanitizer does not
// see it (the pool is covered by the runtime's own sanitizer build). Every
// other report stops the run.
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions()
{
    return "race:spdlog::sinks::base_sink\n"
           "race:plat::DispatchThreadPoolPrivate::submit\n";
}
#endif

namespace {

MediaTime outSeconds(double s) { return MediaTime::makeWithSeconds(s, 600000); }

struct FrameTarget : AVFPlayerNotifications
{
    std::mutex mutex;
    std::vector<std::pair<double, int>> frames; // source time, frame number
    std::set<std::uint32_t> pixelFormats; // of every picture delivered
    bool playerSeekCompletedFrameAvailable(const MediaTime &sourceTime, const plat::SampleBufferPtr &sample) override
    {
        std::lock_guard lock(mutex);
        frames.emplace_back(sourceTime.seconds(), numberedclip::frameNumber(sample->imageBuffer()));
        pixelFormats.insert(sample->imageBuffer()->pixelFormatType());
        return true;
    }
    int last()
    {
        std::lock_guard lock(mutex);
        return frames.empty() ? -100 : frames.back().second;
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

struct PlayerSetup
{
    assetfixtures::ProjectFolder project;
    AssetPtr asset;
    std::shared_ptr<AssetSegment> segment;
    AVOutputPlayerPtr player;
    std::shared_ptr<FrameTarget> target = std::make_shared<FrameTarget>();
    plat::DisplayLink *link = nullptr;

    PlayerSetup(const QString &rate, const MediaTimeRange &source, const MediaTimeRange &target_)
    {
        const QString path = project.inAssets(QStringLiteral("clip.mp4"));
        QTemporaryDir scratch;
        const auto clip = numberedclip::make(scratch, "clip.mp4", rate, 4.0);
        if (!clip.video || !QFile::copy(clip.path, path))
            return;
        asset = project.manager->loadAndWaitForAsset(path);
        if (!asset || !asset->avasset())
            return;
        segment = AssetSegment::segmentWithAsset(asset, source, target_);
        plat::MediaAssetTrackPtr video;
        for (const auto &track : asset->avasset()->tracks())
            if (track->isVideo())
                video = track;
        player = AVOutputPlayer::outputPlayerForSegment(
            segment, video, nullptr, [this](plat::DisplayLink::Callback callback) {
                auto made = plat::DisplayLink::createManual(60, std::move(callback));
                link = made.get();
                return made;
            });
        player->addNotificationTarget(target);
    }
};

struct EncodeCase
{
    const char *rate;
    double fps;
    double speed; // source seconds per target second
};

class AVOutputPlayerEncoding : public ::testing::TestWithParam<EncodeCase>
{};

} // namespace

TEST_P(AVOutputPlayerEncoding, EachOutputTimeGetsTheFrameShowingAtItsSourceTime)
{
    const EncodeCase ec = GetParam();
    // Source 1.0-2.5 s played over 1.5 s / speed from 0.
    const MediaTimeRange source = MediaTimeRange::make(outSeconds(1.0), outSeconds(1.5));
    PlayerSetup s(ec.rate, source, MediaTimeRange::make(MediaTime::zero(), outSeconds(1.5 / ec.speed)));
    ASSERT_TRUE(s.player);
    const MediaTime frame = MediaTime::make(1, 30);
    plat::ErrorPtr error;
    ASSERT_TRUE(s.player->prepareForEncoding(frame, MediaTime::zero(), &error))
        << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_TRUE(s.player->prepareForEncoding(frame, MediaTime::zero(), &error))
        << "a second preparation keeps the reader";
    const int outputs = int(std::floor(1.5 / ec.speed * 30 + 1e-9));
    for (int k = 0; k < outputs; ++k) {
        const MediaTime t = MediaTime::make(k, 30);
        ASSERT_TRUE(s.player->syncForwardToTime(t, &error))
            << k << ": " << (error ? error->localizedDescription().toStdString() : "");
        const double sourceTime = 1.0 + double(k) / 30.0 * ec.speed;
        const int expected = int(std::floor(sourceTime * ec.fps + 1e-6));
        ASSERT_EQ(s.target->last(), expected) << "output frame " << k << " at " << ec.rate << " fps";
    }
    // Past the segment: false, no error, nothing delivered.
    const std::size_t delivered = s.target->count();
    plat::ErrorPtr none;
    EXPECT_FALSE(s.player->syncForwardToTime(outSeconds(1.5 / ec.speed + 0.1), &none));
    EXPECT_FALSE(none);
    EXPECT_EQ(s.target->count(), delivered);
    // Pictures for drawing as they are, without a conversion on the GPU.
    EXPECT_EQ(s.target->pixelFormats, std::set<std::uint32_t> {plat::kPixelFormat32BGRA});
    s.player->finishedEncoding(false);
    EXPECT_FALSE(s.player->isEncoding());
}

INSTANTIATE_TEST_SUITE_P(Rates, AVOutputPlayerEncoding,
                         ::testing::Values(EncodeCase {"25", 25.0, 1.0}, EncodeCase {"30000/1001", 30000.0 / 1001, 1.0},
                                           EncodeCase {"30", 30.0, 1.0}, EncodeCase {"60", 60.0, 1.0},
                                           EncodeCase {"30", 30.0, 2.0}),
                         [](const auto &info) {
                             return std::to_string(int(std::lround(info.param.fps * 100))) + "x"
                                    + std::to_string(int(info.param.speed));
                         });

TEST(AVOutputPlayerEncodingFailures, AMissingFileFailsThePreparationWithAnError)
{
    PlayerSetup s("30", MediaTimeRange::make(MediaTime::zero(), outSeconds(1)),
                  MediaTimeRange::make(MediaTime::zero(), outSeconds(1)));
    ASSERT_TRUE(s.player);
    ASSERT_TRUE(QFile::remove(s.asset->avasset()->path()));
    plat::ErrorPtr error;
    EXPECT_FALSE(s.player->prepareForEncoding(MediaTime::make(1, 30), MediaTime::zero(), &error));
    EXPECT_TRUE(error);
}

TEST(AVOutputPlayerEncodingFailures, AReaderFailingMidWayEndsTheEncodeWithItsError)
{
    // The movie is cut at 2 s: each frame before the loss is still exactly
    // its own; once the reader fails there and fails again after one
    // restart, every request answers false with the error, without waiting
    // (before, the restarts crept on frame by frame to the end and every
    // later request answered true, holding frame 57).
    PlayerSetup s("30", MediaTimeRange::make(MediaTime::zero(), outSeconds(4)),
                  MediaTimeRange::make(MediaTime::zero(), outSeconds(4)));
    ASSERT_TRUE(s.player);
    // The same packets with the index at the front, so the reader opens the
    // damaged file and fails only where the pictures are gone.
    const QString path = s.asset->avasset()->path();
    const QString indexed = path + QStringLiteral(".indexed.mp4");
    ASSERT_TRUE(ffmpegcommand::runOrFail({"-i", path, "-c", "copy", "-movflags", "+faststart", indexed}));
    // Cut two bytes into the first picture of 2 s or later: reading it fails
    // (a cut exactly between two pictures would read as an early end).
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                            "packet=pts_time,pos", "-of", "csv=p=0", indexed});
    ASSERT_TRUE(probe.waitForFinished(30000)) << "ffprobe did not run";
    qint64 cut = -1;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2 && fields[0].toDouble() >= 2.0 - 1e-6)
            cut = cut < 0 ? fields[1].toLongLong() : std::min(cut, fields[1].toLongLong());
    }
    ASSERT_GT(cut, 0);
    QFile file(indexed);
    ASSERT_TRUE(file.resize(cut + 2));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(indexed, path));
    plat::ErrorPtr error;
    ASSERT_TRUE(s.player->prepareForEncoding(MediaTime::make(1, 30), MediaTime::zero(), &error))
        << (error ? error->localizedDescription().toStdString() : "");
    const auto started = std::chrono::steady_clock::now();
    int failedAt = -1;
    for (int k = 0; k < 120; ++k) {
        plat::ErrorPtr failure;
        const bool ok = s.player->syncForwardToTime(MediaTime::make(k, 30), &failure);
        if (failedAt < 0 && ok) {
            // Its own frame, never the last one held (frames 58 and 59 are
            // stored before the cut but decode only after the lost picture).
            ASSERT_EQ(s.target->last(), k) << "output frame " << k;
            continue;
        }
        EXPECT_FALSE(ok) << "frame " << k << " after the failure at " << failedAt;
        ASSERT_TRUE(failure) << "frame " << k << ": false without an error";
        EXPECT_TRUE(failure->code() == plat::AssetReader::kCannotRead
                    || failure->code() == plat::AssetReader::kCannotDecode)
            << failure->localizedDescription().toStdString();
        if (failedAt < 0)
            failedAt = k;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("the first lost frame: %d of 120; all 120 requests took %.2f s\n", failedAt, seconds);
    // The error ends the encode once the read-ahead (two buffers of 4.5
    // frames) meets the cut, so frames from about 50 on may answer it.
    EXPECT_GE(failedAt, 20) << "the frames before the loss play";
    EXPECT_LE(failedAt, 58) << "the loss is found";
    EXPECT_LT(seconds, 30.0) << "a failed reader must not leave the requests waiting";
    s.player->finishedEncoding(false);
}

namespace {

// One of several segments that overlap in the project: its clip's rate, the
// source range it plays and where it starts in the project.
struct OverlappingSegment
{
    const char *rate;
    double fps;
    double sourceStart;
    double targetStart;
    double speed; // source seconds per target second
};

void PrintTo(const OverlappingSegment &o, std::ostream *os)
{
    *os << o.rate << " fps, source from " << o.sourceStart << " s at " << o.targetStart << " s, speed " << o.speed;
}

class AVOutputPlayerEncodingThreads : public ::testing::TestWithParam<std::vector<OverlappingSegment>>
{};

} // namespace

// Every segment's player is driven to each output time at once from the
// global queue, as the scene positions its players for an encode, while a
// thread of its own ticks the players' display links, which read ahead as
// the screen's refresh does: each one hands over exactly the frame showing
// at its own source time (or nothing while its segment has not begun).
TEST_P(AVOutputPlayerEncodingThreads, OverlappingSegmentsSyncConcurrentlyOnTheGlobalQueue)
{
    constexpr double kSeconds = 1.5;
    std::vector<std::unique_ptr<PlayerSetup>> setups;
    for (const OverlappingSegment &o : GetParam()) {
        const double target = kSeconds - o.targetStart;
        setups.push_back(std::make_unique<PlayerSetup>(
            o.rate, MediaTimeRange::make(outSeconds(o.sourceStart), outSeconds(target * o.speed)),
            MediaTimeRange::make(outSeconds(o.targetStart), outSeconds(target))));
        ASSERT_TRUE(setups.back()->player);
    }
    const MediaTime frame = MediaTime::make(1, 30);
    for (const auto &s : setups) {
        plat::ErrorPtr error;
        ASSERT_TRUE(s->player->prepareForEncoding(frame, s->segment->targetTimeRange().start(), &error))
            << (error ? error->localizedDescription().toStdString() : "");
    }
    std::vector<plat::DisplayLink *> links;
    for (const auto &s : setups)
        if (s->link)
            links.push_back(s->link);
    ASSERT_EQ(links.size(), setups.size()) << "every player has its display link";
    std::atomic<bool> stop {false};
    std::thread ticker([&] {
        while (!stop.load()) {
            for (plat::DisplayLink *link : links)
                link->tick(plat::HostClock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    struct JoinAtExit
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~JoinAtExit()
        {
            stop = true;
            thread.join();
        }
    } joinAtExit {stop, ticker};
    for (int k = 0; k < int(kSeconds * 30); ++k) {
        const MediaTime t = MediaTime::make(k, 30);
        auto group = plat::DispatchGroup::create();
        std::atomic<int> failures {0};
        for (std::size_t i = 0; i < setups.size(); ++i) {
            const OverlappingSegment &o = GetParam()[i];
            if (k / 30.0 < o.targetStart - 1e-9)
                continue; // not begun: the scene leaves its player alone
            AVOutputPlayer *player = setups[i]->player.get();
            group->async(plat::DispatchQueue::global(), [player, t, &failures] {
                if (!player->syncForwardToTime(t))
                    ++failures;
            });
        }
        ASSERT_TRUE(group->wait(std::chrono::seconds(20))) << "synchronisation " << k << " never ended";
        ASSERT_EQ(failures.load(), 0) << "output frame " << k;
        for (std::size_t i = 0; i < setups.size(); ++i) {
            const OverlappingSegment &o = GetParam()[i];
            if (k / 30.0 < o.targetStart - 1e-9) {
                EXPECT_EQ(setups[i]->target->count(), 0u) << "segment " << i << " at output frame " << k;
                continue;
            }
            const double sourceTime = o.sourceStart + (k / 30.0 - o.targetStart) * o.speed;
            ASSERT_EQ(setups[i]->target->last(), int(std::floor(sourceTime * o.fps + 1e-6)))
                << "segment " << i << " at output frame " << k;
        }
    }
    stop = true;
    for (const auto &s : setups)
        s->player->finishedEncoding(false);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, AVOutputPlayerEncodingThreads,
    ::testing::Values(std::vector<OverlappingSegment> {{"30", 30.0, 0.5, 0.0, 1.0}, {"25", 25.0, 2.0, 0.0, 1.0}},
                      std::vector<OverlappingSegment> {{"30", 30.0, 0.5, 0.0, 1.0},
                                                       {"25", 25.0, 2.0, 0.0, 1.0},
                                                       {"30000/1001", 30000.0 / 1001, 1.0, 0.5, 1.0},
                                                       {"60", 60.0, 0.2, 0.25, 2.0}}),
    [](const auto &info) { return std::to_string(info.param.size()) + "Segments"; });

TEST(AVOutputPlayerInteractive, ScrubsSeekOncePerSourceTimeAndTheLinkHandsOverFrames)
{
    PlayerSetup s("30", MediaTimeRange::make(outSeconds(1.0), outSeconds(2.0)),
                  MediaTimeRange::make(outSeconds(0.5), outSeconds(1.0)));
    ASSERT_TRUE(s.player);
    // Double speed: playhead target start + 0.25 s is source 1.5 s.
    EXPECT_NEAR(s.player->mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(outSeconds(0.75)).seconds(), 1.5,
                1e-6);
    // The first scrub builds the media player on the main queue and scrubs again by itself.
    EXPECT_TRUE(s.player->scrubToTime(outSeconds(0.75)));
    EXPECT_EQ(s.target->count(), 0u);
    EXPECT_FALSE(s.player->hasMediaPlayer());
    ASSERT_TRUE(vktest::waitUntil([&] { return s.player->seekCount() == 1; }, 10000));
    // The display link pulls the picture once the output announces it.
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            s.link->tick(plat::HostClock::now());
            return s.target->count() > 0;
        },
        10000));
    EXPECT_EQ(s.target->last(), 45);
    // The same source time again: the cache answers, no seek.
    s.player->scrubToTime(outSeconds(0.75));
    EXPECT_EQ(s.player->seekCount(), 1);
    EXPECT_EQ(s.target->last(), 45);
    // After the rate is set to 0 the same time seeks again (once the cache
    // no longer holds its frame).
    s.player->owningItemHiddenFromRenderer();
    ASSERT_TRUE(vktest::waitUntil([&] { return s.player->bufferCache()->count() == 0; }, 5000));
    s.player->setPlaybackRate(0);
    s.player->scrubToTime(outSeconds(0.75));
    EXPECT_EQ(s.player->seekCount(), 2);
    // Pooling: a new binding counts, targets go.
    const auto previous = s.player->replaceExistingSegmentWith(s.segment);
    EXPECT_EQ(previous, s.segment);
    EXPECT_EQ(s.player->recycleCount(), 1);
    s.player->playerBeingReturnedToPool();
    EXPECT_TRUE(s.player->notificationTargets().empty());
    s.player->freeResourcesAfterItemRemovedFromOSGGraph();
}

TEST(AVOutputPlayerInteractive, TheDisplayLinkKeepsTheFirstFrameItWasAskedToCache)
{
    // With verbose logging on, as a user may choose it: the pull logs the
    // frame it keeps.
    struct VerboseLogging
    {
        const qint32 level = applicationLogLevel.load();
        const bool enabled = qlx_loggingEnabled.load();
        VerboseLogging()
        {
            applicationLogLevel = level | kQLXLogFlagVerbose;
            qlx_loggingEnabled = true;
        }
        ~VerboseLogging()
        {
            applicationLogLevel = level;
            qlx_loggingEnabled = enabled;
        }
    } verbose;
    auto s = std::make_unique<PlayerSetup>("30", MediaTimeRange::make(outSeconds(1.0), outSeconds(2.0)),
                                           MediaTimeRange::make(outSeconds(0.5), outSeconds(1.0)));
    ASSERT_TRUE(s->player);
    // A scrub builds the media player on the main queue.
    s->player->scrubToTime(outSeconds(0.5));
    ASSERT_TRUE(vktest::waitUntil([&] { return s->player->hasMediaPlayer(); }, 10000));
    s->player->cacheFirstFrame(outSeconds(0.5));
    // The link ticks on a thread of its own, as a real display link does, so
    // a pull that locks itself out shows as a time-out here.
    const AVOutputPlayerPtr player = s->player;
    plat::DisplayLink *link = s->link;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([player, link, done] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!player->cachedFrame() && std::chrono::steady_clock::now() < until) {
            link->tick(plat::HostClock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        *done = true;
    }).detach();
    if (!vktest::waitUntil([&] { return done->load(); }, 20000)) {
        // The ticking thread is stuck inside the player: leave both alone.
        (void)s.release();
        FAIL() << "the display link's pull never returned";
    }
    const plat::SampleBufferPtr cached = player->cachedFrame();
    ASSERT_TRUE(cached);
    // Playhead 0.5 s is the segment's start, source 1.0 s: frame 30.
    EXPECT_EQ(numberedclip::frameNumber(cached->imageBuffer()), 30);
}

TEST(AVOutputPlayerCreation, RefusesANullSegmentAndASoundTrack)
{
    PlayerSetup s("30", MediaTimeRange::make(MediaTime::zero(), outSeconds(1)),
                  MediaTimeRange::make(MediaTime::zero(), outSeconds(1)));
    ASSERT_TRUE(s.player);
    auto raised = [](const std::function<void()> &make) {
        try {
            make();
        } catch (const plat::Exception &exception) {
            return exception.name();
        }
        return QStringLiteral("(nothing)");
    };
    EXPECT_EQ(raised([&] { AVOutputPlayer::outputPlayerForSegment(nullptr, s.player->assetTrack()); }),
              QStringLiteral("Need BasicSegment"));
    EXPECT_EQ(raised([&] { AVOutputPlayer::outputPlayerForSegment(s.segment, nullptr); }),
              QStringLiteral("NotVideoTrack"));
    EXPECT_TRUE(s.player->trackDescription().isEmpty());
    EXPECT_EQ(s.player->trackDimensions(), QSizeF(160, 32));
}

TEST(AVOutputPlayerInteractive, APrerollGroupPrerollsTheMediaPlayer)
{
    PlayerSetup s("30", MediaTimeRange::make(MediaTime::zero(), outSeconds(2.0)),
                  MediaTimeRange::make(MediaTime::zero(), outSeconds(2.0)));
    ASSERT_TRUE(s.player);
    s.player->scrubToTime(outSeconds(0.5));
    ASSERT_TRUE(vktest::waitUntil([&] { return s.player->hasMediaPlayer(); }, 10000));
    auto group = PrerollGroup::create();
    s.player->addToPrerollGroup(group, outSeconds(1.0));
    std::atomic<int> answer {-1};
    // The wait blocks its own thread; completions arrive through the main queue.
    std::thread waiter([&] { answer = group->waitForPrerolls(10.0f) ? 1 : 0; });
    const bool answered = vktest::waitUntil([&] { return answer.load() >= 0; }, 15000);
    waiter.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(group->numberOfPrerollsFinished(), 1);
}
