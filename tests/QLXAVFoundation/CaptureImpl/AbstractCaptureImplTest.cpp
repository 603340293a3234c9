// The capture object's base with synthetic screens and devices.
#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"

#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <future>

using namespace plat;

namespace {

class TestCapture final : public AbstractCaptureImpl
{
public:
    static std::shared_ptr<TestCapture> make()
    {
        auto capture = std::shared_ptr<TestCapture>(new TestCapture);
        capture->setupStandardSessions();
        return capture;
    }
    QUrl urlForDiskSpaceChecks() const override { return watched; }
    bool recordingPaused() const override { return paused; }

    QUrl watched;
    bool paused = false;
    VolumeSpace volume;

protected:
    bool volumeSpaceForPath(const QString &, VolumeSpace *space, ErrorPtr *) const override
    {
        *space = volume;
        return true;
    }
    QString volumeNameForURL(const QUrl &, ErrorPtr *) const override { return QStringLiteral("Test Volume"); }

private:
    TestCapture() = default;
};

struct HandlerResult
{
    bool success = false;
    bool changed = false;
    ErrorPtr error;
};

// Calls op with a handler and waits for it.
HandlerResult captureBaseOutcome(const std::function<void(QLXAVInputOutcomeHandler)> &op)
{
    auto promise = std::make_shared<std::promise<HandlerResult>>();
    op([promise](bool success, bool changed, ErrorPtr error) { promise->set_value({success, changed, error}); });
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return {false, false, Error::make(QStringLiteral("test"), 1, QStringLiteral("time-out"))};
    return future.get();
}

class CaptureBaseDelegate final : public QLXAVCaptureDelegate
{
public:
    void qlxAVCaptureLowDiskSpaceNotification(AbstractCaptureImpl &, const QString &volume, const QUrl &,
                                              quint64 remaining) override
    {
        lowSpace.push_back({volume, remaining});
    }
    void qlxAVCaptureDroppedFrame(AbstractCaptureImpl &, const QString &sessionName) override
    {
        std::lock_guard lock(mutex);
        droppedSessions.push_back(sessionName);
    }
    std::vector<std::pair<QString, quint64>> lowSpace;
    std::mutex mutex;
    std::vector<QString> droppedSessions;
};

} // namespace

TEST(QLXAVCaptureBase, WriterOutputMaskAndSessionsByTrackName)
{
    auto capture = TestCapture::make();
    capture->setWriterOutputMask(26);
    EXPECT_TRUE(capture->shouldCreateOutputFor(24));
    capture->setWriterOutputMask(18);
    EXPECT_FALSE(capture->shouldCreateOutputFor(24));
    capture->setWriterOutputMask(2);
    capture->addToWriterOutputMask(2);
    EXPECT_EQ(capture->writerOutputSetupMask(), 2)
        << "adding a set bit keeps the mask (no carry into the camera's bit)";
    capture->addToWriterOutputMask(16);
    EXPECT_EQ(capture->writerOutputSetupMask(), 18);

    EXPECT_EQ(capture->sessionForTrackName(QStringLiteral("screen"))->name(), QStringLiteral("screen/sf"));
    EXPECT_EQ(capture->sessionForTrackName(QStringLiteral("microphoneAudio"))->name(), QStringLiteral("camera/mic"));
    EXPECT_EQ(capture->sessionForTrackName(QStringLiteral("iOSAudio"))->name(), QStringLiteral("ios"));
    EXPECT_FALSE(capture->sessionForTrackName(QStringLiteral("other")));
    EXPECT_TRUE(capture->screenSession()->alwaysDiscardsLateVideoFrames());
    capture->cleanUp();
    EXPECT_FALSE(capture->screenSession());
}

TEST(QLXAVCaptureBase, DeviceLocksAreCountedAndReleasedCompletely)
{
    auto capture = TestCapture::make();
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("base.camera"), QSize(640, 480), 30);
    ASSERT_TRUE(capture->incrementDeviceLockedForConfiguration(camera));
    ASSERT_TRUE(capture->incrementDeviceLockedForConfiguration(camera));
    EXPECT_EQ(capture->lockCountForDevice(camera->uniqueID()), 2);
    capture->decrementDeviceLockedForConfiguration(camera, true);
    EXPECT_FALSE(camera->isLockedForConfiguration());
    EXPECT_EQ(capture->lockCountForDevice(camera->uniqueID()), 0);
    capture->decrementDeviceLockedForConfiguration(camera);
    EXPECT_FALSE(camera->isLockedForConfiguration());

    // A format choice keeps the device locked, at the lowest range reaching the rate.
    const CaptureDeviceFormat half = camera->formats()[1];
    ASSERT_TRUE(capture->setDeviceFormat(half, 15, camera));
    EXPECT_EQ(camera->activeFormat(), half);
    EXPECT_EQ(camera->activeVideoMinFrameDuration(), half.frameRateRanges.front().minFrameDuration());
    EXPECT_EQ(capture->lockCountForDevice(camera->uniqueID()), 1);
    capture->decrementDeviceLockedForConfiguration(camera, true);

    camera->setConnected(false);
    ErrorPtr error;
    EXPECT_FALSE(capture->incrementDeviceLockedForConfiguration(camera, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(capture->lockCountForDevice(camera->uniqueID()), 0);
    capture->cleanUp();
}

TEST(QLXAVCaptureBase, ScreenConfigurationOnASyntheticDisplay)
{
    SyntheticScreen screen;
    screen.displayID = 0xBA5E0002u;
    screen.pixelSize = QSize(2880, 1800);
    screen.backingScaleFactor = 2.0;
    screen.pacing = SyntheticCaptureDevice::Pacing::Scripted;
    SyntheticScreen::registerScreen(screen);
    auto capture = TestCapture::make();

    HandlerResult result = captureBaseOutcome(
        [&](auto handler) { capture->setDisplayID(screen.displayID, MediaTime::make(1, 30), QRectF(), handler); });
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.changed);
    ASSERT_TRUE(capture->screenInput());
    EXPECT_EQ(capture->screenCropRect(), QRectF(0, 0, 1440, 900)) << "an empty crop is the whole display in points";
    EXPECT_EQ(capture->screenInput()->scaleFactor(), 0.5) << "pictures the display's size in points";
    EXPECT_TRUE(capture->screenSession()->hasInputs());

    result = captureBaseOutcome(
        [&](auto handler) { capture->setDisplayID(screen.displayID, MediaTime::make(1, 30), QRectF(), handler); });
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.changed) << "nothing to do";

    capture->setRecordInRetinaResolution(true);
    result = captureBaseOutcome([&](auto handler) { capture->setDisplayID(screen.displayID, handler); });
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(capture->screenInput()->scaleFactor(), 1.0);

    // The delivered frames flow through the frame processor and the counter.
    std::atomic<int> processed {0};
    std::promise<qint32> firstFrame;
    std::atomic<bool> seen {false};
    capture->setFrameProcessorBlock([&](AbstractCaptureImpl &, const SampleBufferPtr &) { ++processed; });
    capture->setEveryFrameEventCallback([&](qint32 frame, CaptureOutput &) {
        if (!seen.exchange(true))
            firstFrame.set_value(frame);
    });
    capture->start();
    EXPECT_TRUE(capture->running());
    EXPECT_EQ(SyntheticScreen::emitNext(screen.displayID, 1000), 1);
    auto frameFuture = firstFrame.get_future();
    ASSERT_EQ(frameFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(frameFuture.get(), 1);
    capture->screenSession()->queue()->serialize([] {});
    EXPECT_EQ(processed.load(), 1);

    capture->stop();
    EXPECT_FALSE(capture->screenSession()->hasInputs()) << "stopping empties the sessions";
    result = captureBaseOutcome([&](auto handler) { capture->setDisplayID(0, handler); });
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(capture->screenInput());
    EXPECT_EQ(capture->screenCropRect(), QRectF());

    result = captureBaseOutcome([&](auto handler) { capture->setDisplayID(0xDEAD0003u, handler); });
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->localizedDescription(),
              QStringLiteral("Unable to set screen. Could not create new input."));
    capture->cleanUp();
    SyntheticScreen::unregisterScreen(screen.displayID);
}

TEST(QLXAVCaptureBase, NamedDevicesAndDroppedFrames)
{
    auto capture = TestCapture::make();
    auto delegate = std::make_shared<CaptureBaseDelegate>();
    capture->setCaptureDelegate(delegate);
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("base.camera.drop"), QSize(64, 64), 30,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    HandlerResult result = captureBaseOutcome(
        [&](auto handler) { capture->replaceNamedDevice(QStringLiteral("screen"), camera, handler); });
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(capture->screenSession()->hasInputs());
    result = captureBaseOutcome(
        [&](auto handler) { capture->replaceNamedDevice(QStringLiteral("nonsense"), camera, handler); });
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error->localizedDescription().contains(QStringLiteral("nonsense")));

    capture->start();
    result = captureBaseOutcome(
        [&](auto handler) { capture->replaceNamedDevice(QStringLiteral("camera"), camera, handler); });
    EXPECT_TRUE(result.success && result.changed);
    EXPECT_TRUE(capture->haveCameraToRecord());
    EXPECT_EQ(capture->videoDeviceForSession(QStringLiteral("camera")), camera);
    EXPECT_FALSE(capture->haveMicrophoneToRecord());
    EXPECT_FALSE(capture->haveiOSDeviceToRecord());

    // A delegate queue busy for longer than the output lets frames wait
    // makes the camera's output drop frames: the report names the camera's
    // session.
    capture->cameraSession()->queue()->async([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    for (int frame = 1; frame <= plat::CaptureOutput::kMostQueuedLateVideoFrames + 1; ++frame)
        camera->emitNext(frame);
    capture->cameraSession()->queue()->serialize([] {});
    {
        std::lock_guard lock(delegate->mutex);
        ASSERT_FALSE(delegate->droppedSessions.empty());
        EXPECT_EQ(delegate->droppedSessions.front(), QStringLiteral("camera/mic"));
    }
    result = captureBaseOutcome(
        [&](auto handler) { capture->replaceNamedDevice(QStringLiteral("camera"), nullptr, handler); });
    EXPECT_TRUE(result.success && result.changed);
    EXPECT_FALSE(capture->haveCameraToRecord());
    capture->cleanUp();
}

TEST(QLXAVCaptureBase, LowDiskSpaceIsReportedOncePerRecording)
{
    EXPECT_EQ(AbstractCaptureImpl::minimumFreeSpaceForVolume(500000000000ull), 5000000000ull);
    EXPECT_EQ(AbstractCaptureImpl::minimumFreeSpaceForVolume(50000000000ull), 1073741824ull);

    auto capture = TestCapture::make();
    auto delegate = std::make_shared<CaptureBaseDelegate>();
    capture->setCaptureDelegate(delegate);
    EXPECT_TRUE(capture->checkForLowDiskSpaceAndNotify()) << "nothing watched";
    capture->watched = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("movie.mov")));
    capture->volume = {500000000000ull, 4000000000ull};
    capture->startLowDiskSpaceChecks();
    ASSERT_TRUE(capture->diskSpaceCheck());
    capture->paused = true;
    EXPECT_TRUE(capture->checkForLowDiskSpaceAndNotify());
    EXPECT_TRUE(delegate->lowSpace.empty()) << "no checks while paused";
    capture->paused = false;
    EXPECT_TRUE(capture->checkForLowDiskSpaceAndNotify());
    EXPECT_EQ(capture->minimumSpaceOnVolume(), 5000000000ull);
    ASSERT_EQ(delegate->lowSpace.size(), 1u);
    EXPECT_EQ(delegate->lowSpace[0].first, QStringLiteral("Test Volume"));
    EXPECT_EQ(delegate->lowSpace[0].second, 4000000000ull);
    EXPECT_TRUE(capture->checkForLowDiskSpaceAndNotify());
    EXPECT_EQ(delegate->lowSpace.size(), 1u) << "told once";

    capture->setStopRecordingWhenLowOnSpaceThreshold(2ull << 30);
    capture->startLowDiskSpaceChecks();
    EXPECT_TRUE(capture->checkForLowDiskSpaceAndNotify());
    EXPECT_EQ(capture->minimumSpaceOnVolume(), 2ull << 30);
    EXPECT_EQ(delegate->lowSpace.size(), 1u) << "4 GB free is above a 2 GiB limit";
    capture->cleanUp();
}
