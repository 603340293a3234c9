// Per-output timing records of the capture sessions.
#include "QLXAVFoundation/Source/Capture Impl/QLXSessionData.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using plat::MediaTime;

namespace {

plat::SampleBufferPtr sessionDataVideo(int width, int height, const MediaTime &pts)
{
    auto pixels = plat::PixelBuffer::create(width, height, plat::kPixelFormat32BGRA);
    return plat::SampleBuffer::createForImageBuffer(pixels, {MediaTime::make(1, 30), pts, {}});
}

plat::SampleBufferPtr sessionDataAudio(const MediaTime &pts)
{
    auto format = plat::FormatDescription::audioDescription(48000, 1,
                                                            plat::FormatDescription::AudioSampleFormat::Float32);
    return plat::SampleBuffer::createForAudio(QByteArray(4 * 480, '\0'), 480, format,
                                              {MediaTime::make(480, 48000), pts, {}});
}

class SessionDataTestDelegate final : public QLXSessionDataDelegate
{
public:
    bool qlxSessionActiveOutputWithSessionName(const QString &, const QVariantMap &) override
    {
        ++asked;
        return allowRemoval.load();
    }
    void qlxSessionDataVideoSizeChanged(const QString &name, QSizeF oldSize, QSizeF newSize) override
    {
        changes.push_back({name, oldSize, newSize});
    }
    struct Change
    {
        QString name;
        QSizeF oldSize;
        QSizeF newSize;
    };
    std::vector<Change> changes;
    std::atomic<int> asked {0};
    std::atomic<bool> allowRemoval {false};
};

} // namespace

TEST(QLXAVSessionData, FirstAndLaterBuffersSizesAndHostTimeAttachment)
{
    auto data = QLXSessionData::create();
    auto delegate = std::make_shared<SessionDataTestDelegate>();
    data->setDelegate(delegate);
    const MediaTime now = QLXCMTimeUtils::hostTimeAsCMTime();
    EXPECT_TRUE(data->recordActiveOutputTimestamp(now, sessionDataVideo(64, 48, MediaTime::make(10, 1)), "screen"));
    EXPECT_EQ(data->sampleCountForOutput("screen"), 0);
    EXPECT_EQ(data->videoSizeForTrackNamed("screen"), QSizeF(0, 0)) << "the first buffer stores no size";
    EXPECT_FALSE(data->recordActiveOutputTimestamp(now, sessionDataVideo(64, 48, MediaTime::make(11, 1)), "screen"));
    EXPECT_FALSE(data->recordActiveOutputTimestamp(now, sessionDataVideo(64, 48, MediaTime::make(12, 1)), "screen"));
    auto bigger = sessionDataVideo(128, 96, MediaTime::make(13, 1));
    bigger->setAttachment(kCMBufferAttachment_HostTime, qint64(5000000000));
    EXPECT_FALSE(data->recordActiveOutputTimestamp(now, bigger, "screen"));
    EXPECT_EQ(data->sampleCountForOutput("screen"), 3);
    ASSERT_EQ(delegate->changes.size(), 2u);
    EXPECT_EQ(delegate->changes[0].oldSize, QSizeF(0, 0));
    EXPECT_EQ(delegate->changes[0].newSize, QSizeF(64, 48));
    EXPECT_EQ(delegate->changes[1].newSize, QSizeF(128, 96));
    EXPECT_EQ(data->hostTimeOfLastFrame("screen"), MediaTime::make(5, 1)) << "the attachment wins";
    EXPECT_EQ(data->hostTimeOfFirstFrame("screen"), now);
    EXPECT_EQ(data->presentationTimeOfFirstFrameFor("screen"), MediaTime::make(10, 1));
    EXPECT_EQ(data->presentationTimeToHostTimeForOutput(MediaTime::make(12, 1), "screen"), now + MediaTime::make(2, 1));
    EXPECT_FALSE(data->presentationTimeToHostTimeForOutput(MediaTime::make(12, 1), "camera").isValid());

    data->recordActiveOutputTimestamp(now, sessionDataAudio(MediaTime::make(1, 1)), "microphoneAudio");
    data->recordActiveOutputTimestamp(now, sessionDataAudio(MediaTime::make(2, 1)), "microphoneAudio");
    EXPECT_EQ(data->videoSizeForTrackNamed("microphoneAudio"), QSizeF(0, 0));
    EXPECT_EQ(delegate->changes.size(), 2u);
    EXPECT_FALSE(data->debugDescription().isEmpty());
    data->cleanUp();
}

TEST(QLXAVSessionData, ZeroOffsetStaysFixedUntilCleared)
{
    auto data = QLXSessionData::create();
    const MediaTime early = MediaTime::make(100, 1);
    const MediaTime late = MediaTime::make(200, 1);
    data->recordActiveOutputTimestamp(early, sessionDataAudio(MediaTime::make(0, 1)), "microphoneAudio");
    data->recordActiveOutputTimestamp(late, sessionDataVideo(8, 8, MediaTime::make(0, 1)), "screen");
    EXPECT_EQ(data->zeroOffsetForFirstWrittenBufferTimeStamp("microphoneAudio"), early);
    EXPECT_EQ(data->zeroOffsetForFirstWrittenBufferTimeStamp("screen"), early);
    data->clearZeroOffsetForFirstWrittenBuffer();
    EXPECT_EQ(data->zeroOffsetForFirstWrittenBufferTimeStamp("screen"), late);

    EXPECT_FALSE(data->nextExpectedSampleTime("camera").isValid());
    data->recordNextExpectedSampleTime(MediaTime::make(3, 1), "camera");
    EXPECT_EQ(data->nextExpectedSampleTime("camera"), MediaTime::make(3, 1));
    data->silencePadding(MediaTime::make(1, 2), "microphoneAudio");
    data->silencePadding(MediaTime::make(1, 4), "microphoneAudio");
    EXPECT_EQ(data->activeOutputsCopy()
                  .value("microphoneAudio")
                  .value(kActiveOutputsCollectedTotalSilencePadding)
                  .value<MediaTime>(),
              MediaTime::make(3, 4));
    data->removeCollectedDataFor(QString());
    EXPECT_THROW(data->sampleCountForOutput(QString()), plat::Exception);
    data->cleanUp();
}

TEST(QLXAVSessionData, SilentOutputsGoOnlyWithTheDelegatesConsent)
{
    auto data = QLXSessionData::create();
    auto delegate = std::make_shared<SessionDataTestDelegate>();
    data->setDelegate(delegate);
    const MediaTime now = QLXCMTimeUtils::hostTimeAsCMTime();
    data->recordActiveOutputTimestamp(now, sessionDataAudio(MediaTime::make(0, 1)), "microphoneAudio");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_GE(delegate->asked.load(), 1) << "asked at every tick while silent";
    EXPECT_TRUE(data->activeOutputsCopy().contains("microphoneAudio"));
    delegate->allowRemoval = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data->activeOutputsCopy().contains("microphoneAudio") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(data->activeOutputsCopy().contains("microphoneAudio"));
    EXPECT_TRUE(data->recordActiveOutputTimestamp(QLXCMTimeUtils::hostTimeAsCMTime(),
                                                  sessionDataAudio(MediaTime::make(9, 1)), "microphoneAudio"))
        << "a returning output starts over";
    data->cleanUp();
}

TEST(QLXAVSessionData, AsynchronousRecordsKeepArrivalOrder)
{
    auto data = QLXSessionData::create();
    std::atomic<int> done {0};
    std::atomic<int> firsts {0};
    for (int i = 0; i < 200; ++i) {
        data->asyncRecordActiveOutputTimestamp(MediaTime::make(1000 + i, 1000),
                                               sessionDataAudio(MediaTime::make(i, 100)), "microphoneAudio",
                                               [&](bool first, QVariant) {
                                                   firsts += first ? 1 : 0;
                                                   ++done;
                                               });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done.load() < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(done.load(), 200);
    EXPECT_EQ(firsts.load(), 1);
    EXPECT_EQ(data->hostTimeOfLastFrame("microphoneAudio"), MediaTime::make(1199, 1000)) << "the last arrival is last";
    EXPECT_EQ(data->sampleCountForOutput("microphoneAudio"), 199);
    data->cleanUp();
}

// A stalled session-data queue does not gather records without limit: those
// beyond the bound are dropped and counted, the rest are kept in order.
TEST(QLXAVSessionData, RecordsWaitingOnAStalledQueueAreBoundedAndCounted)
{
    auto data = QLXSessionData::create();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    data->serializer()->async([released] { released.wait(); });
    constexpr int kOffered = QLXSessionData::kMaximumPendingRecords + 100;
    std::atomic<int> handled {0};
    // Stamped an hour ahead: the inactivity clean-up drops an output whose
    // last stamp is older than its interval, which a slow machine reaches
    // while it records these (the count then starts again).
    const MediaTime ahead = QLXCMTimeUtils::hostTimeAsCMTime() + MediaTime::make(3600, 1);
    for (int i = 0; i < kOffered; ++i)
        data->asyncRecordActiveOutputTimestamp(ahead, sessionDataAudio(MediaTime::make(i, 100)), "microphoneAudio",
                                               [&](bool, QVariant) { ++handled; });
    EXPECT_EQ(data->pendingRecordCount(), QLXSessionData::kMaximumPendingRecords);
    EXPECT_EQ(data->droppedRecordCount(), 100u);
    release.set_value();
    data->serializer()->serialize([] {});
    EXPECT_EQ(handled.load(), QLXSessionData::kMaximumPendingRecords);
    EXPECT_EQ(data->pendingRecordCount(), 0);
    // The first record opens the output; every later one counts.
    EXPECT_EQ(data->sampleCountForOutput("microphoneAudio"), QLXSessionData::kMaximumPendingRecords - 1);
    data->cleanUp();
}

// The zero offset can be the first written buffer's own capture time.
TEST(QLXAVSessionData, TheZeroOffsetTakesTheFirstWrittenBuffersOwnTime)
{
    auto data = QLXSessionData::create();
    const MediaTime arrival = MediaTime::make(5000000123, 1000000000);
    data->recordActiveOutputTimestamp(arrival, sessionDataAudio(MediaTime::make(1, 1)), "microphoneAudio");
    const MediaTime captured = MediaTime::make(4987654321, 1000000000);
    EXPECT_EQ(data->zeroOffsetForFirstWrittenBufferTimeStamp("microphoneAudio", captured), captured);
    EXPECT_EQ(data->zeroOffsetForFirstWrittenBufferTimeStamp("microphoneAudio", arrival), captured) << "set once";
    data->cleanUp();
}
