// Preview layers attached to the capture object's sessions: connected to the
// camera session's video input on the main queue, showing its frames; a
// second attach to the same session, and one to a session without video,
// change nothing.
#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"

#include "Platform/Capture/CaptureVideoPreviewLayer.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <future>

using namespace plat;

namespace {

class PreviewCapture final : public AbstractCaptureImpl
{
public:
    static std::shared_ptr<PreviewCapture> make()
    {
        auto capture = std::shared_ptr<PreviewCapture>(new PreviewCapture);
        capture->setupStandardSessions();
        return capture;
    }

private:
    PreviewCapture() = default;
};

bool replaceDevice(AbstractCaptureImpl &capture, const QString &track, const CaptureDevicePtr &device)
{
    auto promise = std::make_shared<std::promise<bool>>();
    capture.replaceNamedDevice(track, device, [promise](bool success, bool, ErrorPtr) { promise->set_value(success); });
    auto future = promise->get_future();
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready && future.get();
}

} // namespace

TEST(AbstractCapturePreviewLayers, AttachesToTheSessionsVideoInputOnce)
{
    auto capture = PreviewCapture::make();
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("base.preview.camera"), QSize(32, 16), 30,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    capture->start();
    ASSERT_TRUE(replaceDevice(*capture, QStringLiteral("camera"), camera));
    const CaptureSessionPtr cameraSession = capture->cameraSession()->session();

    auto layer = CaptureVideoPreviewLayer::layer();
    capture->attachPreviewLayerToCurrentCameraSession(layer);
    ASSERT_TRUE(vktest::waitUntil([&] { return layer->connection() != nullptr; }));
    EXPECT_EQ(layer->session(), cameraSession);
    const CaptureConnectionPtr connection = layer->connection();
    EXPECT_EQ(connection->input()->mediaType(), CaptureMediaType::Video);

    camera->emitNext(5000);
    ASSERT_TRUE(vktest::waitUntil([&] { return layer->currentFrame() != nullptr; }));
    EXPECT_EQ(layer->contents().size(), QSize(32, 16));

    // Already there: ignored, the connection stays the same one.
    capture->attachPreviewLayerToCurrentCameraSession(layer);
    vktest::spinEventLoop(50);
    capture->sessionQueue()->serialize([] {});
    EXPECT_EQ(layer->connection(), connection);

    // The screen session has no video input yet: nothing to connect to, so
    // the layer stays where it is.
    capture->attachPreviewLayerToCurrentScreenSession(layer);
    vktest::spinEventLoop(50);
    capture->sessionQueue()->serialize([] {});
    EXPECT_EQ(layer->session(), cameraSession);
    EXPECT_EQ(layer->connection(), connection);
    capture->attachPreviewLayerToCurrentCameraSession(nullptr); // nothing happens
    capture->stop();
    capture->cleanUp();
}
