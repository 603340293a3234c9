// A camera of the kernel's video layer (a recorded one: no camera exists
// here) behind the capture object: the automatic reduction picks its format
// and rate and the running stream starts over in them; a camera pulled out
// is reported as gone by the capture object.
#include "QLXAVFoundation/Source/Capture Impl/CameraFormatSelection.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"

#include "tests/Platform/Capture/RecordedCameraSupport.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <future>

using namespace recordedcamera;

namespace {

bool putCamera(AbstractCaptureImpl &capture, const plat::CaptureDevicePtr &device)
{
    auto promise = std::make_shared<std::promise<bool>>();
    capture.replaceNamedDevice(QStringLiteral("camera"), device,
                               [promise](bool success, bool, plat::ErrorPtr) { promise->set_value(success); });
    auto future = promise->get_future();
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready && future.get();
}

std::shared_ptr<CameraScript> threeSizeScript()
{
    auto script = std::make_shared<CameraScript>();
    script->formats = {formatDescription(V4L2_PIX_FMT_YUYV)};
    for (auto [w, h] : {std::pair {1280u, 720u}, {640u, 360u}, {320u, 180u}}) {
        script->sizes[V4L2_PIX_FMT_YUYV].push_back(discreteSize(w, h));
        script->intervals[{V4L2_PIX_FMT_YUYV, w, h}] = {discreteInterval(1, 30), discreteInterval(1, 20)};
    }
    return script;
}

} // namespace

TEST(QLXAVCaptureCamera, AutomaticReductionRestreamsTheCameraInTheChosenFormatAndRate)
{
    auto script = threeSizeScript();
    auto camera = makeCamera(script);
    ASSERT_TRUE(camera);
    auto capture = QLXAVCaptureImpl::create();
    capture->start();
    ASSERT_TRUE(putCamera(*capture, camera));
    ASSERT_TRUE(vktest::waitUntil([&] { return script->count(VIDIOC_STREAMON) == 1; }));
    {
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->lastFormat.fmt.pix.width, 1280u);
        EXPECT_EQ(script->lastRate.denominator, 30u);
    }

    // About half the largest widescreen size, at 20 frames per second.
    plat::ErrorPtr error;
    ASSERT_TRUE(CameraFormatSelection::performAutomaticCameraReduction(*capture, camera, &error));
    EXPECT_EQ(camera->activeFormat().dimensions, QSize(640, 360));
    ASSERT_TRUE(vktest::waitUntil([&] { return script->count(VIDIOC_STREAMON) == 2; }));
    {
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->lastFormat.fmt.pix.width, 640u);
        EXPECT_EQ(script->lastFormat.fmt.pix.height, 360u);
        EXPECT_EQ(script->lastRate.numerator, 1u);
        EXPECT_EQ(script->lastRate.denominator, 20u);
    }
    capture->decrementDeviceLockedForConfiguration(camera, true);
    capture->stop();
    capture->cleanUp();
}

TEST(QLXAVCaptureCamera, ACameraPulledOutIsReportedGone)
{
    auto script = threeSizeScript();
    {
        std::lock_guard lock(script->mutex);
        script->frames.push_back(yuyvFrame(1280, 720, 1280 * 2 + 64));
        script->times.push_back({1, 0});
        script->unplugAfterFrames = true;
    }
    auto camera = makeCamera(script);
    ASSERT_TRUE(camera);
    auto capture = QLXAVCaptureImpl::create();
    std::mutex mutex;
    std::vector<std::pair<QString, bool>> events;
    capture->setFrameEventCallback([&](const QString &name, bool gone, const plat::SampleBufferPtr &) {
        std::lock_guard lock(mutex);
        events.emplace_back(name, gone);
    });
    capture->start();
    ASSERT_TRUE(putCamera(*capture, camera));
    ASSERT_TRUE(vktest::waitUntil([&] { return !camera->isConnected(); }));

    // The session data's check of a silent output asks the capture object,
    // which finds the camera gone and tells the application.
    EXPECT_TRUE(capture->qlxSessionActiveOutputWithSessionName(QStringLiteral("camera"), {}));
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), std::make_pair(QStringLiteral("camera"), true));
    }
    EXPECT_TRUE(std::none_of(plat::CaptureDevice::devices().begin(), plat::CaptureDevice::devices().end(),
                             [&](const plat::CaptureDevicePtr &device) { return device == camera; }));
    capture->stop();
    capture->cleanUp();
}
