// The preview layer of a capture session: joined without a connection,
// connected to one video input by hand, showing the newest frame of that
// input beside the session's data output, nothing while disabled, and its
// connection leaving with its input or its session.
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/CaptureVideoPreviewLayer.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

std::shared_ptr<SyntheticCaptureDevice> scriptedCamera(const QString &id)
{
    return SyntheticCaptureDevice::patternCamera(id, QSize(64, 48), 30, SyntheticCaptureDevice::Pacing::Scripted);
}

// The frame number the pattern camera writes into its first pixel.
std::uint64_t frameNumberOf(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    return std::uint64_t(qBlue(first)) | std::uint64_t(qGreen(first)) << 8 | std::uint64_t(qRed(first)) << 16;
}

} // namespace

TEST(CaptureVideoPreviewLayer, ShowsTheNewestFrameOfItsInputBesideTheDataOutput)
{
    auto camera = scriptedCamera(QStringLiteral("test.preview.camera"));
    auto session = CaptureSession::create();
    auto input = CaptureDeviceInput::deviceInputWithDevice(camera);
    ASSERT_TRUE(session->addInput(input));
    auto delegate = std::make_shared<capturetest::RecordingDelegate>();
    auto output = std::make_shared<CaptureVideoDataOutput>();
    output->setAlwaysDiscardsLateVideoFrames(false);
    output->setSampleBufferDelegate(delegate, DispatchQueue::createSerial(QStringLiteral("preview.test.delivery")));
    ASSERT_TRUE(session->addOutput(output));

    auto layer = CaptureVideoPreviewLayer::layerWithSessionWithNoConnection(session);
    EXPECT_EQ(layer->session(), session);
    EXPECT_FALSE(layer->connection());
    EXPECT_EQ(layer->contentsGravity(), QStringLiteral("resizeAspect"));
    const CaptureConnectionPtr connection = CaptureVideoPreviewLayer::connectionWithInput(input, layer);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(session->addConnection(connection));
    EXPECT_FALSE(session->addConnection(connection)); // once only
    EXPECT_EQ(layer->connection(), connection);
    EXPECT_EQ(session->connections().size(), 2u);

    ASSERT_TRUE(session->startRunning());
    for (std::uint64_t frame = 0; frame < 3; ++frame)
        EXPECT_EQ(camera->emitNext(1000 + frame), 1);
    ASSERT_TRUE(delegate->waitForSamples(3));
    ASSERT_TRUE(vktest::waitUntil([&] { return layer->currentFrame() && frameNumberOf(layer->contents()) == 2; }));
    EXPECT_EQ(layer->contents().size(), QSize(64, 48));
    // A bar of the pattern: frame 2 is shifted by 8 pixels, bars 16 wide.
    EXPECT_EQ(layer->contents().pixel(30, 20), qRgb(0, 255, 0)); // bar 2: green
    EXPECT_EQ(layer->currentFrame()->presentationTimeStamp(), captureHostTime(1002));

    // Disabled: the layer keeps what it showed.
    connection->setEnabled(false);
    camera->emitNext(1003);
    ASSERT_TRUE(delegate->waitForSamples(4));
    vktest::spinEventLoop(50);
    EXPECT_EQ(frameNumberOf(layer->contents()), 2u);
    session->stopRunning();
}

TEST(CaptureVideoPreviewLayer, TheConnectionLeavesWithItsInputOrItsSession)
{
    auto camera = scriptedCamera(QStringLiteral("test.preview.leaving"));
    auto session = CaptureSession::create();
    auto input = CaptureDeviceInput::deviceInputWithDevice(camera);
    session->addInput(input);
    auto layer = CaptureVideoPreviewLayer::layerWithSessionWithNoConnection(session);

    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.preview.mic"), 440, 0.5);
    EXPECT_FALSE(
        CaptureVideoPreviewLayer::connectionWithInput(CaptureDeviceInput::deviceInputWithDevice(microphone), layer));
    // An input of another session cannot be connected here.
    auto stranger = CaptureDeviceInput::deviceInputWithDevice(scriptedCamera(QStringLiteral("test.preview.other")));
    EXPECT_FALSE(session->addConnection(CaptureVideoPreviewLayer::connectionWithInput(stranger, layer)));

    ASSERT_TRUE(session->addConnection(CaptureVideoPreviewLayer::connectionWithInput(input, layer)));
    session->removeInput(input);
    EXPECT_FALSE(layer->connection());
    EXPECT_TRUE(session->connections().empty());

    session->addInput(input);
    ASSERT_TRUE(session->addConnection(CaptureVideoPreviewLayer::connectionWithInput(input, layer)));
    auto other = CaptureSession::create();
    layer->setSessionWithNoConnection(other);
    EXPECT_EQ(layer->session(), other);
    EXPECT_TRUE(session->connections().empty());
    EXPECT_FALSE(layer->connection());
}
