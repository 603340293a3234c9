// The processed microphone sound on its way from the graph's render cycle to
// the writer: a test thread stands in for the render thread and drives the
// graphic equaliser's render notification (the node's tap, as the graph
// calls it after each render), while the microphone graph's tap queue hands
// the blocks to the recording controller's encoding tap and on to a feeder
// standing in for the writer. The render-thread side is measured with the
// allocation counter (malloc and friends of this whole program are counted
// on the thread that asks for it).
#include "Presets/Preset.h"
#include "Recording/AudioPlaythroughController.h"
#include "Recording/PlaythroughTapTimeline.h"
#include "Recording/RecordingController.h"

#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Audio/Nodes/QLXAudioEffectNode.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Media/SampleBuffer.h"

#include "benchmarks/AudioGraphAllocationCounter.h"
#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A namespace of its own: the area's tests are compiled together.
namespace microphoneencodingtap {

std::shared_ptr<AudioDevice> pulseDevice(const QString &name)
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(name));
}

// What reaches the writer; a feeder that is held keeps the tap's queue in
// its first call until it is let go.
class HeldFeeder : public BufferSyphonFeeder
{
public:
    bool feedSampleBufferToWriter(const QString &trackName, const plat::SampleBufferPtr &buffer) override
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
        tracks.push_back(trackName);
        fed.push_back(buffer);
        changed.notify_all();
        return true;
    }
    void countLostBuffers(const QString &cause, const QString &trackName, quint64 count) override
    {
        std::lock_guard lock(mutex);
        lost[{cause, trackName}] += count;
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return fed.size();
    }
    bool waitFor(const std::function<bool()> &condition, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, condition);
    }
    void letGo()
    {
        std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool entered = false;
    std::vector<QString> tracks;
    std::vector<plat::SampleBufferPtr> fed;
    std::map<std::pair<QString, QString>, quint64> lost;
};

// Frame n of channel c carries a value no other frame of the test carries.
float frameValue(std::uint64_t n, quint32 channel) { return float(n) * (channel == 0 ? 1.0f : -1.0f) + 0.5f; }

class MicrophoneEncodingTap : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        const auto speakers = pulseDevice(QStringLiteral("speakers"));
        VK_REQUIRE(speakers, "the test services' \"speakers\" sink");
        plat::ErrorPtr error;
        // Built, never started: the test thread is the only render thread.
        graph = AudioPlaythroughController::playthroughWithPreviewDevice(speakers, &error);
        ASSERT_TRUE(graph) << error;
        const auto format = graph->encodingFormat();
        ASSERT_TRUE(format);
        ASSERT_EQ(format->channels(), 2u);
        rate = format->rate();
        ASSERT_GT(rate, 0);

        auto preset = Preset::initWithName(QStringLiteral("Encoding tap"));
        preset->setRecordAudioInputDevice(true);
        controller->setRecordingPreset(preset);
        controller->setEncodingFeeder(feeder);
        controller->setFormatForEncoder(QLXAudioStreamBasicDescription::nonInterleavedPCM(2, rate));
        controller->setFirstMicrophoneSyphonTime(first);
        ASSERT_TRUE(graph->setEncodingTap(controller->audioBufferEncodingTap()));
        renderTap = graph->graphicEQ()->renderCallback();
        ASSERT_TRUE(renderTap);
        storage.allocate(plat::AudioStreamFormat::canonical(rate, 2), 4096);
    }
    void TearDown() override
    {
        feeder->letGo();
        if (graph)
            graph->setEncodingTap(nullptr);
    }

    // One finished render of `frames` frames, numbered from `firstFrame`, as
    // the graph reports it to the equaliser's tap (render thread).
    void render(std::uint64_t firstFrame, quint32 frames)
    {
        plat::AudioPlaneList &planes = storage.prepare(frames);
        for (quint32 c = 0; c < 2; ++c) {
            auto *samples = static_cast<float *>(planes[c].data);
            for (quint32 i = 0; i < frames; ++i)
                samples[i] = frameValue(firstFrame + i, c);
        }
        plat::UnitRenderFlags flags = plat::kUnitRenderPostRender;
        const plat::UnitRenderTime time {double(firstFrame), 0};
        renderTap(graph->graphicEQ().get(), &flags, time, 0, frames, &planes);
    }

    // The frames fed so far, channel by channel, checking each block's time
    // against the frames before it.
    void expectFedFrames(std::uint64_t frames, std::size_t blocks)
    {
        ASSERT_EQ(feeder->fed.size(), blocks);
        std::uint64_t n = 0;
        for (std::size_t b = 0; b < feeder->fed.size(); ++b) {
            const plat::SampleBufferPtr &buffer = feeder->fed[b];
            ASSERT_EQ(feeder->tracks[b], kTrackNameMicrophone);
            ASSERT_EQ(buffer->presentationTimeStamp(),
                      first + plat::MediaTime::make(std::int64_t(n), std::int32_t(rate)))
                << "block " << b;
            const auto count = std::uint64_t(buffer->numSamples());
            const QByteArray &bytes = buffer->audioData();
            ASSERT_EQ(std::size_t(bytes.size()), count * 2 * sizeof(float)) << "block " << b;
            // Non-interleaved: the first channel's frames, then the second's.
            const auto *samples = reinterpret_cast<const float *>(bytes.constData());
            for (quint32 c = 0; c < 2; ++c)
                for (std::uint64_t i = 0; i < count; ++i) {
                    const float expected = frameValue(n + i, c);
                    ASSERT_EQ(std::memcmp(&samples[c * count + i], &expected, sizeof(float)), 0)
                        << "block " << b << " channel " << c << " frame " << i;
                }
            n += count;
        }
        EXPECT_EQ(n, frames);
    }

    std::shared_ptr<AudioPlaythroughController> graph;
    double rate = 0; // the graph's encoding rate
    const std::shared_ptr<RecordingController> controller = RecordingController::create(false);
    const std::shared_ptr<HeldFeeder> feeder = std::make_shared<HeldFeeder>();
    const plat::MediaTime first = plat::MediaTime::make(987654321, 1000000);
    QLXAudioEngineNode::AudioTap renderTap;
    plat::AudioPlaneStorage storage;
};

// Cycles of many sizes up to the graph's largest, driven from a thread of
// their own at the pace the tap's queue keeps up with: every frame reaches
// the writer unchanged, in order, each block at the time of the frames
// before it, and the render thread allocates nothing (so it neither builds
// sample buffers nor logs there).
TEST_F(MicrophoneEncodingTap, EveryRenderedFrameReachesTheWriterUnchangedAndTheRenderThreadAllocatesNothing)
{
    constexpr std::array<quint32, 9> kCycleFrames {512, 480, 1024, 128, 4096, 333, 1, 2048, 941};
    constexpr int kCycles = 1800;
    std::uint64_t frames = 0;
    std::int64_t renderAllocations = -1;
    std::thread renderThread([&] {
        allocationcounter::Scope scope;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            // A render thread far ahead of the writer would fill the ring;
            // this one waits for the queue (waiting allocates nothing).
            while (std::uint64_t(cycle) - feeder->count() >= AudioPlaythroughController::kEncodingTapBlocks / 2)
                std::this_thread::yield();
            const quint32 size = kCycleFrames[std::size_t(cycle) % kCycleFrames.size()];
            render(frames, size);
            frames += size;
        }
        renderAllocations = scope.allocations();
    });
    renderThread.join();
    ASSERT_TRUE(feeder->waitFor([&] { return feeder->fed.size() == std::size_t(kCycles); }))
        << feeder->count() << " of " << kCycles << " blocks fed";

    EXPECT_EQ(renderAllocations, 0);
    EXPECT_EQ(graph->droppedEncodingBlocks(), 0u);
    std::lock_guard lock(feeder->mutex);
    expectFedFrames(frames, std::size_t(kCycles));
}

// The counter sees what the render thread would do if it ran the
// controller's tap itself: building a sample buffer per cycle allocates.
TEST_F(MicrophoneEncodingTap, TheControllersTapItselfAllocatesSoItRunsOffTheRenderThread)
{
    const auto tap = controller->audioBufferEncodingTap();
    plat::AudioPlaneList &planes = storage.prepare(512);
    std::int64_t allocations = -1;
    std::thread renderThread([&] {
        allocationcounter::Scope scope;
        plat::UnitRenderFlags flags = plat::kUnitRenderPostRender;
        tap(nullptr, &flags, plat::UnitRenderTime {}, 0, 512, &planes);
        allocations = scope.allocations();
    });
    renderThread.join();
    EXPECT_GT(allocations, 0);
    EXPECT_EQ(feeder->count(), 1u);
}

// A writer that stops taking sound: the render thread never waits for it;
// what the ring cannot hold is dropped and counted, what it holds reaches
// the writer once it goes on, the sound after the loss keeps its own time
// (the lost length is left as a gap, not closed up), and the loss is logged
// once, off the render thread.
TEST_F(MicrophoneEncodingTap, AFullRingDropsAndCountsWithoutBlockingTheRenderThread)
{
    FoundationLogCapture log(kQLXLogLevelVerbose, kQLXLogLevelVerbose, kLoggingAudio);
    constexpr quint32 kFrames = 256;
    feeder->held = true;
    render(0, kFrames);
    ASSERT_TRUE(feeder->waitFor([&] { return feeder->entered; })) << "the first block never reached the writer";

    // The first block's slot stays taken while the writer holds it.
    constexpr int kMore = 100;
    constexpr int kFit = int(AudioPlaythroughController::kEncodingTapBlocks) - 1;
    auto rendering = std::async(std::launch::async, [&] {
        allocationcounter::Scope scope;
        for (int b = 1; b <= kMore; ++b)
            render(std::uint64_t(b) * kFrames, kFrames);
        return scope.allocations();
    });
    ASSERT_EQ(rendering.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the render thread waited for the writer";
    EXPECT_EQ(rendering.get(), 0);
    EXPECT_EQ(graph->droppedEncodingBlocks(), std::uint64_t(kMore - kFit));

    feeder->letGo();
    ASSERT_TRUE(feeder->waitFor([&] { return feeder->fed.size() == std::size_t(kFit + 1); }));
    // Nothing after the ring's last block comes; the next block is placed
    // after every frame rendered before it, the lost ones included.
    const std::uint64_t resumedAt = std::uint64_t(kMore + 1) * kFrames;
    render(resumedAt, kFrames);
    ASSERT_TRUE(feeder->waitFor([&] { return feeder->fed.size() == std::size_t(kFit + 2); }));
    {
        std::lock_guard lock(feeder->mutex);
        EXPECT_EQ(feeder->fed.back()->presentationTimeStamp(),
                  first + plat::MediaTime::make(std::int64_t(resumedAt), std::int32_t(rate)))
            << "the sound after the loss moved earlier by the lost length";
        feeder->fed.pop_back();
        feeder->tracks.pop_back();
        expectFedFrames(std::uint64_t(kFit + 1) * kFrames, std::size_t(kFit + 1));
    }
    EXPECT_EQ(graph->droppedEncodingBlocks(), std::uint64_t(kMore - kFit));
    ASSERT_TRUE(graph->setEncodingTap(nullptr));
    EXPECT_EQ(log.count(QStringLiteral("processed microphone blocks dropped")), 1)
        << "one line for the one streak of losses";
    EXPECT_EQ(log.count(QStringLiteral("lost %1 blocks of processed microphone sound in all").arg(kMore - kFit)), 1)
        << "the total when the tap is removed";
}

// Captured sound the graph's input queue lost before the tap (its reader
// fell a whole queue behind and skipped to the newest sound; a block longer
// than the queue kept only its newest frames) is counted by cause for the
// microphone track with the recording's other losses, each loss once, with
// the next block the tap hands to the writer. A loss from before the tap's
// first block is no loss of the recording. The test thread stores into and
// fetches from the queue itself, as the capture and render threads would.
TEST_F(MicrophoneEncodingTap, SoundTheGraphsQueueLostIsCountedByCauseForTheMicrophoneTrack)
{
    controller->setAudioInputDevicePlaythroughController(graph);
    ASSERT_TRUE(graph->engine()->clearQueue(nullptr));
    const auto queue = graph->engine()->graphQueue();
    ASSERT_TRUE(queue);
    const auto format = plat::AudioStreamFormat::canonical(rate, quint32(queue->numberOfChannels()));
    plat::AudioPlaneStorage in;
    plat::AudioPlaneStorage out;
    ASSERT_TRUE(in.allocate(format, 10000));
    ASSERT_TRUE(out.allocate(format, 512));
    qint64 storeTime = 0;
    qint64 readTime = 0;
    const auto store = [&](quint32 frames) {
        ASSERT_TRUE(queue->enqueueAudioBufferList(&in.prepare(frames), storeTime));
        storeTime += frames;
    };
    // The reader flows, then waits while 40 blocks arrive (more than the
    // queue holds), then reads again: it falls behind, primes again and
    // the skip is counted.
    const auto flowThenStall = [&] {
        for (int i = 0; i < 3; ++i)
            store(512);
        for (int i = 0; i < 50; ++i) {
            store(512);
            queue->dequeueIntoABL(&out.prepare(512), 512, readTime);
            readTime += 512;
            if (i == 10)
                for (int j = 0; j < 40; ++j)
                    store(512);
        }
    };
    const auto lost = [&](const QString &cause) {
        std::lock_guard lock(feeder->mutex);
        const auto found = feeder->lost.find({cause, kTrackNameMicrophone});
        return found == feeder->lost.end() ? quint64(0) : found->second;
    };
    std::uint64_t frames = 0;
    const auto tapOneBlock = [&](std::size_t fedBefore) {
        render(frames, 256);
        frames += 256;
        ASSERT_TRUE(feeder->waitFor([&] { return feeder->fed.size() == fedBefore + 1; }));
    };

    flowThenStall();
    ASSERT_EQ(queue->lostBehindSkips(), 1u);
    tapOneBlock(0);
    EXPECT_EQ(lost(AudioPlaythroughController::kLossInputQueueBehind), 0u) << "lost before the tap's first block";

    flowThenStall();
    ASSERT_EQ(queue->lostBehindSkips(), 2u);
    tapOneBlock(1);
    EXPECT_EQ(lost(AudioPlaythroughController::kLossInputQueueBehind), 1u);
    EXPECT_EQ(lost(AudioPlaythroughController::kLossInputBlockTooLong), 0u);

    store(10000);
    ASSERT_EQ(queue->leftOutBlocks(), 1u);
    tapOneBlock(2);
    tapOneBlock(3);
    EXPECT_EQ(lost(AudioPlaythroughController::kLossInputQueueBehind), 1u) << "each loss counted once";
    EXPECT_EQ(lost(AudioPlaythroughController::kLossInputBlockTooLong), 1u);
    EXPECT_EQ(graph->engine()->inputLosses().behindSkips, 2u);
}

// A graph whose renders keep failing: each run of failures is logged when it
// starts and when rendering goes on, never once per failed cycle.
TEST_F(MicrophoneEncodingTap, RunsOfFailedRendersAreLoggedOncePerRun)
{
    FoundationLogCapture log(kQLXLogLevelVerbose, kQLXLogLevelVerbose, kLoggingAudio);
    constexpr quint32 kFrames = 480;
    std::uint64_t frames = 0;
    const auto fail = [&](int renders) {
        for (int i = 0; i < renders; ++i) {
            plat::UnitRenderFlags flags = plat::kUnitRenderPostRender | plat::kUnitRenderPostRenderError;
            renderTap(graph->graphicEQ().get(), &flags, plat::UnitRenderTime {double(frames), 0}, 0, 0, nullptr);
        }
    };
    std::thread renderThread([&] {
        fail(5);
        render(frames, kFrames);
        frames += kFrames;
        fail(3);
        render(frames, kFrames);
        frames += kFrames;
    });
    renderThread.join();
    ASSERT_TRUE(feeder->waitFor([&] { return feeder->fed.size() == 2; }));
    {
        std::lock_guard lock(feeder->mutex);
        expectFedFrames(frames, 2);
    }
    EXPECT_EQ(log.count(QStringLiteral("Got a post render error on AU")), 2);
    EXPECT_EQ(log.count(QStringLiteral("renders again after 5 failed renders")), 1);
    EXPECT_EQ(log.count(QStringLiteral("renders again after 3 failed renders")), 1);
}

// The blocks' places once captured sound has given the timeline its start:
// a block follows the one before it, a small wobble of the captured sound's
// time is followed a share at a time, a large one at once, and frames lost
// between two blocks stay a gap of their own length. Blocks the engine
// rendered from an empty input queue (the microphone's sound came late, as on
// a busy machine) take no place: the late sound after them goes on right
// after the sound before it, however often that happens, so the sound is
// never stretched; sound really skipped meanwhile still leaves its gap.
TEST(PlaythroughTapTimelineTest, EachBlockKeepsItsPlaceAfterLostFramesAndFollowsItsSound)
{
    constexpr double kRate = 48000;
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    constexpr double kEmpty = PlaythroughTapTimeline::kNoSound;
    constexpr double kBlock = 480 / kRate; // 10 ms
    struct Block
    {
        qint64 position;
        double soundSeconds;
        double expected;
    };
    struct Case
    {
        const char *name;
        std::vector<Block> blocks;
    };
    const std::vector<Case> cases {
        {"no captured sound yet", {{0, kNone, kNone}, {480, kNone, kNone}}},
        {"blocks in a row", {{0, 5.0, 5.0}, {480, kNone, 5.0 + kBlock}, {960, kNone, 5.0 + 2 * kBlock}}},
        {"a small wobble is followed a share at a time",
         {{0, 5.0, 5.0}, {480, 5.0 + kBlock + 0.01, 5.0 + kBlock + 0.01 * PlaythroughTapTimeline::kFollowShare}}},
        {"a large difference is taken at once", {{0, 5.0, 5.0}, {480, 7.0, 7.0}, {960, kNone, 7.0 + kBlock}}},
        {"lost blocks leave their length", {{0, 5.0, 5.0}, {480, kNone, 5.0 + kBlock}, {4800, kNone, 5.1}}},
        {"lost blocks then the sound's own time",
         {{0, 5.0, 5.0}, {4800, 5.1 + 0.001, 5.1 + 0.001 * PlaythroughTapTimeline::kFollowShare}}},
        {"frames lost before the first sound are not counted",
         {{0, kNone, kNone}, {4800, 5.0, 5.0}, {5280, kNone, 5.0 + kBlock}}},
        {"empty blocks before the first sound are timed like the others",
         {{0, kEmpty, kNone}, {480, 5.0, 5.0}, {960, kNone, 5.0 + kBlock}}},
        {"late sound goes on right after the sound before the empty blocks",
         {{0, 5.0, 5.0},
          {480, kEmpty, kEmpty},
          {960, kEmpty, kEmpty},
          {1440, 5.0 + kBlock, 5.0 + kBlock},
          {1920, kNone, 5.0 + 2 * kBlock}}},
        {"late sound after a long wait too",
         {{0, 5.0, 5.0},
          {480, kEmpty, kEmpty},
          {960, kEmpty, kEmpty},
          {1440, kEmpty, kEmpty},
          {1920, 5.0 + kBlock, 5.0 + kBlock}}},
        {"sound skipped while the queue was empty leaves its gap",
         {{0, 5.0, 5.0},
          {480, kEmpty, kEmpty},
          {960, 5.0 + kBlock + 0.05, 5.0 + kBlock + 0.05},
          {1440, kNone, 5.0 + 2 * kBlock + 0.05}}},
    };
    for (const Case &c : cases) {
        PlaythroughTapTimeline timeline;
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            const Block &block = c.blocks[b];
            const double at = timeline.place(480, kRate, block.soundSeconds, block.position);
            if (std::isnan(block.expected))
                EXPECT_TRUE(std::isnan(at)) << c.name << ", block " << b << ": " << at;
            else if (block.expected == kEmpty)
                EXPECT_EQ(at, kEmpty) << c.name << ", block " << b;
            else
                EXPECT_NEAR(at, block.expected, 1e-9) << c.name << ", block " << b;
        }
    }
}

// Sound that comes late again and again, each time after an empty block or
// two, stays where it was captured: the empty blocks add up to nothing.
TEST(PlaythroughTapTimelineTest, LateSoundTimeAfterTimeIsNotStretched)
{
    constexpr double kRate = 48000;
    constexpr quint32 kFrames = 480;
    PlaythroughTapTimeline timeline;
    qint64 position = 0;
    double sound = 5.0; // the captured time of the next sound
    double at = 0;
    for (int round = 0; round < 200; ++round) {
        at = timeline.place(kFrames, kRate, sound, position);
        position += kFrames;
        sound += kFrames / kRate;
        for (int empty = 0; empty < 1 + round % 2; ++empty) {
            EXPECT_EQ(timeline.place(kFrames, kRate, PlaythroughTapTimeline::kNoSound, position),
                      PlaythroughTapTimeline::kNoSound);
            position += kFrames;
        }
    }
    EXPECT_NEAR(at, sound - kFrames / kRate, 1e-9) << "two seconds of sound after 300 empty blocks";
}

} // namespace microphoneencodingtap
