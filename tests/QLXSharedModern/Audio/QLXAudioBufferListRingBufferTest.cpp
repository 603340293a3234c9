#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXEngineDriftControl.h"
#include "QLXSharedModern/PID/PIDController.h"

#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/MediaTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Planes owned by the fixture: one vector of floats per channel.
struct QueueTestPlanes
{
    std::vector<std::vector<float>> samples;
    plat::AudioPlaneList list;

    QueueTestPlanes(quint32 channels, quint32 frames, float firstValue = 0.0f)
        : samples(channels, std::vector<float>(frames))
        , list(channels)
    {
        for (quint32 c = 0; c < channels; ++c) {
            for (quint32 f = 0; f < frames; ++f)
                samples[c][f] = firstValue + float(f) + 100000.0f * float(c);
            list[c] = {1, frames * 4, samples[c].data()};
        }
    }
    void setFrames(quint32 frames)
    {
        for (quint32 c = 0; c < list.count(); ++c)
            list[c].byteSize = frames * 4;
    }
    void fill(float value)
    {
        for (auto &plane : samples)
            std::fill(plane.begin(), plane.end(), value);
    }
};

} // namespace

TEST(AudioInputQueueCreation, RefusesNonPCMAndInterleavedFormats)
{
    plat::ErrorPtr error;
    QLXAudioStreamBasicDescription interleaved(2, 48000);
    interleaved.setCanonical(2, true);
    EXPECT_FALSE(QLXAudioBufferListRingBuffer::nonInterleavedBufferFor(interleaved, 8192, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith("Cannot create an ABL for interleaved audio."));

    plat::AudioStreamFormat alac;
    alac.formatID = plat::kAudioFormatAppleLossless;
    error.reset();
    EXPECT_FALSE(
        QLXAudioBufferListRingBuffer::nonInterleavedBufferFor(QLXAudioStreamBasicDescription(alac), 8192, &error));
    EXPECT_EQ(error->localizedDescription(), "Cannot create an ABL for a non PCM format");

    auto queue = QLXAudioBufferListRingBuffer::nonInterleavedBufferFor(QLXAudioStreamBasicDescription(2, 48000), 8192);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->numberOfChannels(), 2);
    EXPECT_EQ(queue->dequeueLatencyInFrames(), 512u);
    EXPECT_DOUBLE_EQ(queue->format().rate(), 0.0);
    EXPECT_FALSE(queue->format().isInterleaved());
}

TEST(AudioInputQueueEnqueue, WrongChannelCountIsRefusedAndStoresNothing)
{
    QLXAudioBufferListRingBuffer queue(2, 8192);
    QueueTestPlanes mono(1, 512);
    plat::ErrorPtr error;
    EXPECT_FALSE(queue.enqueueAudioBufferList(&mono.list, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              "Can't store an ABL with 1 channels in a queue configured with 2 channels");
    EXPECT_FALSE(queue.hasBuffers());
    EXPECT_EQ(queue.firstEnqueueTimestamp(), -1);
    EXPECT_FALSE(queue.enqueueAudioBufferList(nullptr, 0, &error));
    EXPECT_EQ(error->localizedDescription(), "Must specify non-nil ABL to enqueue");

    QueueTestPlanes out(1, 512);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 0, &error), 0u);
    EXPECT_EQ(error->localizedDescription(),
              "Can't dequeue into an ABL with 1 channels with a queue configured with 2 channels");
}

TEST(AudioInputQueueDequeue, PrimesUntilLatencyPlusWantedThenLeavesLatencyAsBacklog)
{
    QLXAudioBufferListRingBuffer queue(2, 8192);
    QueueTestPlanes out(2, 512, 7.0f);
    // Empty: silence, 0, no error.
    plat::ErrorPtr error;
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 0, &error), 0u);
    EXPECT_FALSE(error);
    EXPECT_EQ(out.samples[0][10], 0.0f);

    QueueTestPlanes in(2, 512, 1.0f);
    ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 0));
    out.fill(7.0f);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 100), 0u) << "512 stored < 512 wanted + 512 latency";
    EXPECT_EQ(out.samples[1][3], 0.0f);
    EXPECT_EQ(queue.firstDequeueTimestamp(), -1);

    QueueTestPlanes more(2, 512, 513.0f);
    ASSERT_TRUE(queue.enqueueAudioBufferList(&more.list, 512));
    EXPECT_EQ(queue.size(), 1024u);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 100), 512u);
    EXPECT_EQ(queue.firstDequeueTimestamp(), 100);
    EXPECT_EQ(queue.enqueueToDequeueDelta(), -100);
    EXPECT_EQ(queue.size(), 512u);
    // Fetched from queue time 0: the first buffer's frames.
    EXPECT_EQ(out.samples[0][0], 1.0f);
    EXPECT_EQ(out.samples[0][511], 512.0f);
    EXPECT_EQ(out.samples[1][5], 100006.0f);

    // Flowing: the next reader time maps to the next stored frames.
    out.setFrames(256);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 256, 612), 256u);
    EXPECT_EQ(out.samples[0][0], 513.0f);
    EXPECT_EQ(queue.size(), 256u);
    // Caught up with the writer: silence and 0, never the list's old samples.
    out.setFrames(512);
    out.fill(5.0f);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 256, 868), 256u);
    out.fill(5.0f);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 256, 1124), 0u);
    EXPECT_EQ(out.samples[0][0], 0.0f);
    out.setFrames(256);
    // Nothing wanted touches nothing.
    out.fill(9.0f);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 0, 1380), 0u);
    EXPECT_EQ(out.samples[0][0], 9.0f);
}

// The writer is short of a fetch by a known count: the fetch hands out the
// stored frames, then silence up to the frames wanted, and says how many
// were stored. Neither the list's old samples nor a shrunken list may reach
// the reader (whoever reads the list's whole length would replay old sound).
TEST(AudioInputQueueDequeue, AShortFetchEndsInSilenceNotTheListsOldSamples)
{
    constexpr quint32 kWanted = 512;
    constexpr quint32 kShortBy = 212;
    // Planes that hold the frames wanted, and planes that hold more.
    for (const quint32 planeFrames : {kWanted, 2 * kWanted}) {
        SCOPED_TRACE(planeFrames);
        QLXAudioBufferListRingBuffer queue(2, 8192);
        QueueTestPlanes in(2, 1024);
        const auto store = [&](qint64 time, quint32 frames) {
            for (quint32 c = 0; c < 2; ++c) {
                for (quint32 f = 0; f < frames; ++f)
                    in.samples[c][f] = float(time + f + 1) + 100000.0f * float(c); // its time + 1
            }
            in.setFrames(frames);
            return queue.enqueueAudioBufferList(&in.list, time);
        };
        QueueTestPlanes out(2, planeFrames);
        ASSERT_TRUE(store(0, 1024));
        ASSERT_EQ(queue.dequeueIntoABL(&out.list, kWanted, 0), kWanted);
        ASSERT_EQ(queue.dequeueIntoABL(&out.list, kWanted, kWanted), kWanted);
        ASSERT_TRUE(store(1024, kWanted - kShortBy));

        out.fill(7.0f);
        out.setFrames(planeFrames);
        EXPECT_EQ(queue.dequeueIntoABL(&out.list, kWanted, 2 * kWanted), kWanted - kShortBy);
        for (quint32 c = 0; c < 2; ++c) {
            EXPECT_EQ(out.list[c].byteSize, kWanted * 4) << c;
            EXPECT_EQ(out.samples[c][0], 1025.0f + 100000.0f * float(c));
            EXPECT_EQ(out.samples[c][kWanted - kShortBy - 1], float(1024 + kWanted - kShortBy) + 100000.0f * float(c))
                << "the last stored frame";
            const auto tail = std::count(out.samples[c].begin() + (kWanted - kShortBy),
                                         out.samples[c].begin() + kWanted, 0.0f);
            EXPECT_EQ(tail, std::ptrdiff_t(kShortBy)) << "channel " << c << ": the missing frames are silence";
            if (planeFrames > kWanted) {
                EXPECT_EQ(out.samples[c][kWanted], 7.0f) << "nothing beyond the frames wanted is touched";
            }
        }
    }
}

// A capture callback that comes late lets the reader overtake the writer; a
// reader that stalls falls behind by more than the ring holds. Either way the
// reader primes again and then hands out the stored frames, never silence
// counted as frames.
TEST(AudioInputQueueDequeue, AReaderThatOvertakesOrFallsBehindTheWriterPrimesAgain)
{
    QLXAudioBufferListRingBuffer queue(1, 8192);
    QueueTestPlanes in(1, 1024);
    QueueTestPlanes out(1, 512);
    const auto store = [&](qint64 time) {
        for (quint32 f = 0; f < 1024; ++f)
            in.samples[0][f] = float(time + f + 1); // every frame holds its time + 1
        return queue.enqueueAudioBufferList(&in.list, time);
    };
    ASSERT_TRUE(store(0));
    ASSERT_EQ(queue.dequeueIntoABL(&out.list, 512, 0), 512u);
    ASSERT_EQ(queue.dequeueIntoABL(&out.list, 512, 512), 512u);
    EXPECT_EQ(out.samples[0][511], 1024.0f);
    // Which stored sound the newest fetch handed out ends where.
    EXPECT_EQ(queue.lastDeliveredEnd(), 1024);

    // The writer is late: the reader runs past its newest frame.
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 1024), 0u);
    EXPECT_EQ(queue.firstDequeueTimestamp(), -1);
    EXPECT_EQ(queue.lastDeliveredEnd(), -1) << "silence carries no stored sound";
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 1536), 0u);
    ASSERT_TRUE(store(1024));
    EXPECT_EQ(queue.lostBehindFrames(), 0u) << "a reader ahead of the writer loses no sound";
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 2048), 512u);
    EXPECT_EQ(out.samples[0][0], 1025.0f);
    EXPECT_EQ(out.samples[0][511], 1536.0f);
    EXPECT_EQ(queue.lastDeliveredEnd(), 1536);

    // The reader stalls while the writer fills the ring more than once over:
    // the sound in between is skipped, and the fetch says where it resumed.
    for (qint64 time = 2048; time < 2048 + 10 * 1024; time += 1024)
        ASSERT_TRUE(store(time));
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 2560), 0u);
    EXPECT_EQ(queue.firstDequeueTimestamp(), -1);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 3072), 512u);
    EXPECT_EQ(out.samples[0][0], float(12288 - 1024 + 1));
    EXPECT_EQ(queue.lastDeliveredEnd(), 12288 - 1024 + 512);
    // The skipped sound is counted as lost: from the last frame handed out
    // to where the reader resumed.
    EXPECT_EQ(queue.lostBehindFrames(), quint64(12288 - 1024 - 1536));
    EXPECT_EQ(queue.lostBehindSkips(), 1u);
}

// Every captured frame is either handed out, counted lost or still held,
// whatever the reader's stalls: a reader that stops while the writer goes on
// (as when the output stops asking for sound) loses what the ring could not
// hold, and the count says exactly how much; a gap in the skipped stretch
// (nothing was captured there) is no loss.
TEST(AudioInputQueueDequeue, ReaderStallsLoseOnlyWhatTheyCount)
{
    struct Row
    {
        const char *name;
        qint64 stallFrames; // stored while the reader waits
        qint64 gapAt; // a gap of 2000 frames this far into the stall (-1: none)
        quint64 skips;
    };
    const Row rows[] = {
        {"within the ring", 4096, -1, 0},
        {"one and a half rings", 12288, -1, 1},
        {"four rings", 32768, -1, 1},
        {"four rings with a gap", 32768, 10240, 1},
        {"a gap just before the resumption", 16384, 15360, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QLXAudioBufferListRingBuffer queue(1, 8192);
        QueueTestPlanes in(1, 256);
        QueueTestPlanes out(1, 256);
        qint64 storeTime = 0;
        quint64 stored = 0;
        quint64 delivered = 0;
        qint64 readTime = 0;
        std::vector<float> handedOut;
        const auto storeBlock = [&] {
            for (quint32 f = 0; f < 256; ++f)
                in.samples[0][f] = float(storeTime + f + 1);
            ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, storeTime));
            storeTime += 256;
            stored += 256;
        };
        const auto fetchBlock = [&] {
            const quint32 got = queue.dequeueIntoABL(&out.list, 256, readTime);
            readTime += 256;
            delivered += got;
            for (quint32 f = 0; f < got; ++f)
                handedOut.push_back(out.samples[0][f]);
        };
        for (int i = 0; i < 40; ++i) {
            storeBlock();
            fetchBlock();
        }
        for (qint64 stalled = 0; stalled < row.stallFrames; stalled += 256) {
            if (row.gapAt >= 0 && stalled == row.gapAt)
                storeTime += 2000;
            storeBlock();
        }
        for (int i = 0; i < 40; ++i) {
            storeBlock();
            fetchBlock();
        }
        EXPECT_EQ(queue.lostBehindSkips(), row.skips);
        EXPECT_EQ(stored, delivered + queue.lostBehindFrames() + queue.size());
        EXPECT_TRUE(std::is_sorted(handedOut.begin(), handedOut.end())) << "handed out in order, none twice";
        EXPECT_EQ(std::adjacent_find(handedOut.begin(), handedOut.end()), handedOut.end());
    }
}

// A source whose stores leave gaps (sound it lost, or its clock stepping
// to follow its stamps), far more of them than the ring holds, while the
// reader fetches at the pace the sound arrives: the reader skips each gap
// when it reaches it, so every stored frame is handed out once and in order,
// the backlog stays near the latency, and the newest fetch says where its
// sound ends. Read through as silence, the gaps piled up behind the reader
// until it fell a whole ring behind and lost the real sound the ring held.
TEST(AudioInputQueueDequeue, GapsBetweenStoresAreSkippedNotReadThrough)
{
    QLXAudioBufferListRingBuffer queue(1, 8192);
    QueueTestPlanes in(1, 256);
    QueueTestPlanes out(1, 256);
    std::vector<float> stored;
    std::vector<float> delivered;
    qint64 storeTime = 0;
    quint64 gapFrames = 0;
    quint64 largestBacklog = 0;
    for (qint64 step = 0; step < 60; ++step) {
        if (step % 4 == 3) {
            storeTime += 3000; // a gap of 62.5 ms at 48 kHz
            gapFrames += 3000;
        }
        for (quint32 f = 0; f < 256; ++f) {
            in.samples[0][f] = float(storeTime + f + 1); // every frame holds its time + 1
            stored.push_back(in.samples[0][f]);
        }
        ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, storeTime));
        storeTime += 256;
        const quint32 got = queue.dequeueIntoABL(&out.list, 256, step * 256);
        for (quint32 f = 0; f < 256; ++f)
            if (out.samples[0][f] != 0.0f)
                delivered.push_back(out.samples[0][f]);
        if (got > 0 && out.samples[0][got - 1] != 0.0f) {
            EXPECT_EQ(queue.lastDeliveredEnd(), qint64(out.samples[0][got - 1])) << "step " << step;
        }
        largestBacklog = std::max(largestBacklog, queue.size());
    }
    ASSERT_GT(delivered.size(), stored.size() - 1024) << "at most the latency and a fetch are still held";
    for (std::size_t i = 0; i < delivered.size(); ++i)
        ASSERT_EQ(delivered[i], stored[i]) << "frame " << i << " of " << delivered.size();
    EXPECT_LE(largestBacklog, 512u + 256u + 3000u) << "gaps pile up behind the reader";
    // A gap ahead is no backlog for the drift control: the average stays
    // near the latency.
    EXPECT_LE(queue.averageNumFramesInBuffer(), 512.0 + 256.0 + 256.0);
    EXPECT_GE(queue.skippedGapFrames(), gapFrames - 3000);
}

// A capture thread held up hands on more than the ring holds at once: the
// block is taken and its newest frames are kept at their own times (the
// older ones would be overwritten at once), instead of the whole block
// being refused and lost.
TEST(AudioInputQueueEnqueue, ABlockLongerThanTheRingKeepsItsNewestFrames)
{
    QLXAudioBufferListRingBuffer queue(1, 8192);
    QueueTestPlanes late(1, 10000, 1.0f); // frame t holds t + 1
    QueueTestPlanes out(1, 512);
    ASSERT_TRUE(queue.enqueueAudioBufferList(&late.list, 0));
    EXPECT_EQ(queue.lastEnqueueTimestamp(), 10000);
    EXPECT_EQ(queue.size(), 8192u);
    ASSERT_EQ(queue.dequeueIntoABL(&out.list, 512, 0), 512u);
    EXPECT_EQ(out.samples[0][0], float(10000 - 512 - 512 + 1)) << "the latency and a fetch before the newest";
    EXPECT_EQ(out.samples[0][511], float(10000 - 512));
    EXPECT_EQ(queue.lastDeliveredEnd(), 10000 - 512);
    EXPECT_EQ(queue.leftOutFrames(), quint64(10000 - 8192)) << "the frames left out are counted";
    EXPECT_EQ(queue.lostBehindFrames(), 0u) << "and not once more as a skip";
}

TEST(AudioInputQueueEnqueue, TimeGoingBackwardsResetsAndPrimesAgain)
{
    QLXAudioBufferListRingBuffer queue(1, 8192);
    QueueTestPlanes in(1, 1024, 1.0f);
    QueueTestPlanes out(1, 512);
    ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 1000));
    ASSERT_EQ(queue.dequeueIntoABL(&out.list, 512, 0), 512u);
    EXPECT_EQ(queue.firstDequeueTimestamp(), 0);

    ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 500));
    EXPECT_EQ(queue.firstEnqueueTimestamp(), 500);
    EXPECT_EQ(queue.firstDequeueTimestamp(), -1);
    EXPECT_EQ(queue.lastEnqueueTimestamp(), 1524);
    EXPECT_EQ(queue.size(), 1024u);
    EXPECT_EQ(queue.dequeueIntoABL(&out.list, 512, 4000), 512u);
    EXPECT_EQ(queue.firstDequeueTimestamp(), 4000);
    EXPECT_EQ(out.samples[0][0], 1.0f);
}

TEST(AudioInputQueueEnqueue, SampleBufferStoresItsPlanesAtItsPresentationTime)
{
    QLXAudioBufferListRingBuffer queue(2, 8192);
    const int frames = 1024;
    QByteArray data(frames * 2 * 4, Qt::Uninitialized);
    auto *samples = reinterpret_cast<float *>(data.data());
    for (int f = 0; f < frames; ++f) {
        samples[f] = float(f);
        samples[frames + f] = -float(f);
    }
    auto description = plat::FormatDescription::audioDescription(
        48000, 2, plat::FormatDescription::AudioSampleFormat::Float32, false);
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::make(48000 * 3, 48000);
    auto buffer = plat::SampleBuffer::createForAudio(data, frames, description, timing);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(queue.enqueueSampleBuffer(buffer));
    EXPECT_EQ(queue.firstEnqueueTimestamp(), 48000 * 3);
    EXPECT_EQ(queue.lastEnqueueTimestamp(), 48000 * 3 + frames);

    QueueTestPlanes out(2, 512);
    ASSERT_EQ(queue.dequeueIntoABL(&out.list, 512, 0), 512u);
    EXPECT_EQ(out.samples[0][10], 10.0f);
    EXPECT_EQ(out.samples[1][10], -10.0f);

    auto interleaved = plat::FormatDescription::audioDescription(
        48000, 2, plat::FormatDescription::AudioSampleFormat::Float32, true);
    auto wrong = plat::SampleBuffer::createForAudio(data, frames, interleaved, timing);
    plat::ErrorPtr error;
    EXPECT_FALSE(queue.enqueueSampleBuffer(wrong, &error));
    EXPECT_TRUE(error);
}

TEST(AudioInputQueueLatency, FromDeviceFiguresAndClampedMultiplier)
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    struct Case
    {
        double stored;
        quint32 latency;
    };
    const Case cases[] = {{1.1, 1126}, {5.0, 5120}, {0.5, 1126}, {20.0, 10240}};
    for (const Case &c : cases) {
        defaults.setDouble(c.stored, kqlxAudioRingLatency);
        QLXAudioBufferListRingBuffer queue(2, 8192);
        QueueTestPlanes in(2, 4096);
        ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 0));
        queue.computeDequeueLatency(0, 512, 0, 512);
        EXPECT_EQ(queue.dequeueLatencyInFrames(), c.latency) << c.stored;
        EXPECT_EQ(queue.firstEnqueueTimestamp(), -1) << "a new latency resets the timestamps";
    }
    defaults.removeObjectForKey(kqlxAudioRingLatency);
    EXPECT_DOUBLE_EQ(QLXAudioBufferListRingBuffer::latencyMultiplier(), 1.1);

    QLXAudioBufferListRingBuffer queue(1, 8192);
    queue.computeDequeueLatency(0, 512, 0, 512);
    QueueTestPlanes in(1, 256);
    ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 0));
    queue.computeDequeueLatency(0, 512, 0, 512);
    EXPECT_EQ(queue.firstEnqueueTimestamp(), 0) << "an unchanged latency keeps the timestamps";
    queue.computeDequeueLatencyBaseOnInDevice(nullptr, nullptr);
    EXPECT_EQ(queue.dequeueLatencyInFrames(), 1126u);
}

TEST(AudioDriftControl, PrimingRateThenClampedControllerOutput)
{
    QLXAudioBufferListRingBuffer queue(1, 8192);
    auto controller = QLXEngineDriftControl::makeController();
    EXPECT_DOUBLE_EQ(QLXEngineDriftControl::adjustedRate(queue, *controller), 0.999);

    QueueTestPlanes in(1, 512);
    QueueTestPlanes out(1, 64);
    ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 0));
    ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, 512));
    qint64 readerTime = 0;
    int fetched = 0;
    qint64 storeTime = 1024;
    while (fetched < 100) {
        EXPECT_DOUBLE_EQ(QLXEngineDriftControl::adjustedRate(queue, *controller), 0.999);
        ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, storeTime));
        storeTime += 512;
        for (int i = 0; i < 8; ++i, ++fetched, readerTime += 64)
            ASSERT_EQ(queue.dequeueIntoABL(&out.list, 64, readerTime), 64u);
    }
    QLXEngineDriftControl::adjustedRate(queue, *controller);
    EXPECT_DOUBLE_EQ(controller->setPoint(), 512.0);
    EXPECT_GT(controller->processValue(), 0.0);

    EXPECT_DOUBLE_EQ(QLXEngineDriftControl::rateForOutput(-50.0), 1.001);
    EXPECT_DOUBLE_EQ(QLXEngineDriftControl::rateForOutput(50.0), 0.999);
    EXPECT_DOUBLE_EQ(QLXEngineDriftControl::rateForOutput(3.0), 0.9997);
}

TEST(AudioDriftControl, IntegralCannotWindUpBeyondTheRateRange)
{
    auto controller = QLXEngineDriftControl::makeController();
    // Ten minutes of a backlog 3000 frames above target (a stalled output).
    for (int tick = 0; tick < 60000; ++tick)
        controller->runPID(1126.0, 4126.0, 0.01);
    EXPECT_DOUBLE_EQ(controller->integral(), -2000.0);
    // Once the backlog is back on target the proportional part is 0 and the
    // integral alone must not pin the rate far beyond the clamp.
    controller->runPID(1126.0, 1126.0, 0.01);
    EXPECT_LE(std::fabs(controller->output()), 10.0 + 1e-9);
}

// The input clock runs 500 ppm fast against the output clock: the engine
// must consume 500 ppm faster, which the rate trim reaches while the
// backlog settles at the latency. Simulated time; the controller is ticked
// every 10 ms of simulated time, as its timer would.
TEST(AudioDriftControl, FastInputClockConvergesWithinATenthPercent)
{
    constexpr double kRate = 48000.0;
    constexpr double kInputClock = 1.0005;
    constexpr quint32 kCycle = 512;
    QLXAudioBufferListRingBuffer queue(1, 8192);
    queue.computeDequeueLatency(0, 512, 0, 512);
    auto controller = QLXEngineDriftControl::makeController();
    QueueTestPlanes in(1, 2048);
    QueueTestPlanes out(1, 1024);

    double rate = 1.0;
    double inputFramesDue = 0;
    qint64 storeTime = 0;
    double readerFrames = 0;
    qint64 readerTime = 0;
    double nextTick = 0.01;
    double nextCapture = 0.0;
    double nextRender = 0.0;
    double consumedSince = 0, timeSince = 0;
    double backlogSum = 0;
    int backlogCount = 0;
    constexpr double kSeconds = 600.0;
    constexpr double kMeasureFrom = 300.0;
    for (double now = 0; now < kSeconds;) {
        now = std::min({nextTick, nextCapture, nextRender});
        if (now == nextCapture) {
            inputFramesDue += 0.01 * kRate * kInputClock;
            const quint32 frames = quint32(inputFramesDue);
            inputFramesDue -= frames;
            rate = QLXEngineDriftControl::adjustedRate(queue, *controller);
            in.setFrames(frames);
            ASSERT_TRUE(queue.enqueueAudioBufferList(&in.list, storeTime));
            storeTime += frames;
            nextCapture += 0.01;
        }
        if (now == nextRender) {
            // The varispeed pulls rate × cycle input frames for every cycle.
            readerFrames += rate * kCycle;
            const quint32 wanted = quint32(readerFrames);
            readerFrames -= wanted;
            out.setFrames(wanted);
            queue.dequeueIntoABL(&out.list, wanted, readerTime);
            readerTime += wanted;
            if (now >= kMeasureFrom) {
                consumedSince += wanted;
                backlogSum += double(queue.size());
                ++backlogCount;
            }
            nextRender += kCycle / kRate;
        }
        if (now == nextTick) {
            controller->runPID(controller->setPoint(), controller->processValue(), 0.01);
            nextTick += 0.01;
        }
        if (now >= kMeasureFrom)
            timeSince = now - kMeasureFrom;
    }
    const double consumedPerOutputFrame = consumedSince / (timeSince * kRate);
    const double backlog = backlogSum / backlogCount;
    std::printf("consumed/produced %.7f, backlog %.1f of %u\n", consumedPerOutputFrame / kInputClock, backlog,
                queue.dequeueLatencyInFrames());
    EXPECT_NEAR(consumedPerOutputFrame / kInputClock, 1.0, 0.0001);
    EXPECT_NEAR(backlog / double(queue.dequeueLatencyInFrames()), 1.0, 0.25) << backlog;
}

TEST(AudioInputQueueThreads, CaptureAndRenderThreadsKeepTheFramesInOrder)
{
    QLXAudioBufferListRingBuffer queue(2, 8192);
    std::atomic<bool> stop {false};
    std::atomic<int> disorder {0};
    std::atomic<qint64> delivered {0};
    std::thread capture([&] {
        QueueTestPlanes in(2, 480);
        qint64 time = 0;
        while (!stop) {
            for (quint32 f = 0; f < 480; ++f)
                in.samples[0][f] = in.samples[1][f] = float(time + f);
            queue.enqueueAudioBufferList(&in.list, time);
            time += 480;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread render([&] {
        QueueTestPlanes out(2, 512);
        qint64 readerTime = 0;
        while (!stop) {
            out.setFrames(512);
            const quint32 n = queue.dequeueIntoABL(&out.list, 512, readerTime);
            readerTime += 512;
            // Within one fetch the stored frames come out whole and in
            // order (a reader overtaking the writer re-primes, which may
            // repeat frames between fetches, never inside one).
            float last = -1;
            for (quint32 f = 0; f < n; ++f) {
                const float value = out.samples[0][f];
                if (out.samples[1][f] != value)
                    ++disorder;
                if (value != 0.0f) {
                    if (last >= 0 && value != last + 1)
                        ++disorder;
                    last = value;
                }
            }
            delivered += n;
            std::this_thread::sleep_for(std::chrono::microseconds(210));
        }
    });
    // A loaded machine delivers less (the reader re-primes after every
    // underrun); what matters is that what comes out is whole and in order.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (delivered < 50000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    capture.join();
    render.join();
    EXPECT_GE(delivered.load(), 50000);
    EXPECT_EQ(disorder.load(), 0);
}
