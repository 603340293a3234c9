// Cameras through a recorded video device (no camera exists here or in CI):
// format, size and rate parsing, the stream's control sequence and buffer
// cycle, capture times on the host clock, YUYV, NV12 and Motion-JPEG frames
// converted to the session's pixel format, a camera pulled out while it
// streams, and discovery on a machine without video nodes.
#include "Platform/Capture/CameraFrameDecoderPrivate.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Capture/V4L2CameraDevice.h"
#include "Platform/Capture/V4L2FormatsPrivate.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"
#include "tests/Platform/Capture/RecordedCameraSupport.h"
#include "tests/support/VkTest.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <linux/videodev2.h>

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <tuple>

using namespace plat;
using capturetest::RecordingDelegate;
using namespace recordedcamera;

namespace {

std::vector<std::uint8_t> nv12Frame(int width, int height)
{
    std::vector<std::uint8_t> frame(std::size_t(width) * std::size_t(height) * 3 / 2);
    std::uint8_t *chroma = frame.data() + std::size_t(width) * std::size_t(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int *c = colourAt(x);
            std::uint8_t luma, cb, cr;
            yuv601(c[0], c[1], c[2], &luma, &cb, &cr);
            frame[std::size_t(y) * std::size_t(width) + std::size_t(x)] = luma;
            if (y % 2 == 0 && x % 2 == 0) {
                chroma[std::size_t(y / 2) * std::size_t(width) + std::size_t(x)] = cb;
                chroma[std::size_t(y / 2) * std::size_t(width) + std::size_t(x) + 1] = cr;
            }
        }
    }
    return frame;
}

// The columns as a Motion-JPEG frame, encoded by libavcodec at high quality
// (4:2:2 full range, as cameras send it).
std::vector<std::uint8_t> jpegFrame(int width, int height)
{
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *context = avcodec_alloc_context3(encoder);
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ422P;
    context->time_base = {1, 30};
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 2;
    context->qmin = context->qmax = 2;
    EXPECT_EQ(avcodec_open2(context, encoder, nullptr), 0);
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUVJ422P;
    frame->quality = FF_QP2LAMBDA * 2;
    av_frame_get_buffer(frame, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int *c = colourAt(x);
            const double r = c[0], g = c[1], b = c[2];
            frame->data[0][y * frame->linesize[0] + x] = std::uint8_t(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
            if (x % 2 == 0) {
                frame->data[1][y * frame->linesize[1] + x / 2] = std::uint8_t(
                    std::clamp(std::lround(128 - 0.168736 * r - 0.331264 * g + 0.5 * b), 0L, 255L));
                frame->data[2][y * frame->linesize[2] + x / 2] = std::uint8_t(
                    std::clamp(std::lround(128 + 0.5 * r - 0.418688 * g - 0.081312 * b), 0L, 255L));
            }
        }
    }
    AVPacket *packet = av_packet_alloc();
    EXPECT_EQ(avcodec_send_frame(context, frame), 0);
    EXPECT_EQ(avcodec_receive_packet(context, packet), 0);
    std::vector<std::uint8_t> bytes(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return bytes;
}

// The largest difference of a BGRA picture from the columns, away from the
// columns' edges (where chroma subsampling and scaling blend neighbours).
int largestColumnError(PixelBuffer &buffer)
{
    buffer.lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    int worst = 0;
    for (int y = 0; y < buffer.height(); ++y) {
        const std::uint8_t *row = buffer.baseAddress() + std::size_t(y) * buffer.bytesPerRow();
        for (int x = 0; x < buffer.width(); ++x) {
            if (x % 16 < 2 || x % 16 > 13)
                continue;
            const int *c = colourAt(x);
            worst = std::max(
                {worst, std::abs(row[x * 4 + 2] - c[0]), std::abs(row[x * 4 + 1] - c[1]), std::abs(row[x * 4] - c[2])});
        }
    }
    buffer.unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    return worst;
}

// The first pixel's red, green and blue of a BGRA buffer.
std::array<int, 3> firstPixel(PixelBuffer &buffer)
{
    buffer.lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *p = buffer.baseAddress();
    const std::array<int, 3> rgb {p[2], p[1], p[0]};
    buffer.unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    return rgb;
}

struct CameraSessionRig
{
    CaptureSessionPtr session = CaptureSession::create();
    DispatchQueuePtr queue = DispatchQueue::createSerial(QStringLiteral("camera.test.delivery"));
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CaptureVideoDataOutput> output = std::make_shared<CaptureVideoDataOutput>();

    CameraSessionRig()
    {
        output->setSampleBufferDelegate(delegate, queue);
        output->setAlwaysDiscardsLateVideoFrames(false);
        session->addOutput(output);
    }
    ~CameraSessionRig() { session->stopRunning(); }
};

} // namespace

TEST(CaptureCameraFormats, ParsesFormatsSizesAndRatesOfTheDriver)
{
    auto script = std::make_shared<CameraScript>();
    script->formats = {formatDescription(V4L2_PIX_FMT_YUYV), formatDescription(V4L2_PIX_FMT_H264),
                       formatDescription(V4L2_PIX_FMT_MJPEG),
                       formatDescription(V4L2_PIX_FMT_NV12, V4L2_FMT_FLAG_EMULATED)};
    script->sizes[V4L2_PIX_FMT_YUYV] = {discreteSize(640, 480), discreteSize(1280, 720)};
    script->intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {discreteInterval(1, 15), discreteInterval(1, 30),
                                                        discreteInterval(1, 30)};
    script->intervals[{V4L2_PIX_FMT_YUYV, 1280, 720}] = {discreteInterval(1001, 10000)};
    v4l2_frmsizeenum stepwise {};
    stepwise.type = V4L2_FRMSIZE_TYPE_STEPWISE;
    stepwise.stepwise = {320, 1280, 16, 240, 720, 8};
    script->sizes[V4L2_PIX_FMT_MJPEG] = {stepwise};
    v4l2_frmivalenum continuous {};
    continuous.type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
    continuous.stepwise = {{1, 60}, {1, 5}, {1, 1}};
    for (auto [w, h] : {std::pair {320u, 240u}, {352u, 288u}, {640u, 360u}, {640u, 480u}, {800u, 600u}, {1280u, 720u}})
        script->intervals[{V4L2_PIX_FMT_MJPEG, w, h}] = {continuous};

    ErrorPtr error;
    auto camera = makeCamera(script, &error);
    ASSERT_TRUE(camera) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(camera->localizedName(), QStringLiteral("Recorded Camera"));
    EXPECT_EQ(camera->uniqueID(), QStringLiteral("usb-Recorded_Camera_0001-video-index0"));
    EXPECT_EQ(camera->modelID(), QStringLiteral("recorded"));
    EXPECT_EQ(camera->mediaType(), CaptureMediaType::Video);

    const std::vector<CaptureDeviceFormat> formats = camera->formats();
    // H.264 cannot be decoded and the emulated NV12 is not the driver's own.
    ASSERT_EQ(formats.size(), 2u + 6u);
    EXPECT_EQ(formats[0].mediaSubType, kCameraFormatYUYV);
    EXPECT_EQ(formats[0].dimensions, QSize(640, 480));
    ASSERT_EQ(formats[0].frameRateRanges.size(), 2u); // the repeated 30 fps once, highest first
    EXPECT_DOUBLE_EQ(formats[0].frameRateRanges[0].maxFrameRate, 30);
    EXPECT_DOUBLE_EQ(formats[0].frameRateRanges[1].minFrameRate, 15);
    EXPECT_EQ(formats[1].dimensions, QSize(1280, 720));
    EXPECT_NEAR(formats[1].frameRateRanges.at(0).maxFrameRate, 9.99, 0.001);

    std::vector<QSize> jpegSizes;
    for (std::size_t i = 2; i < formats.size(); ++i) {
        EXPECT_EQ(formats[i].mediaSubType, kCameraFormatMotionJPEG);
        ASSERT_EQ(formats[i].frameRateRanges.size(), 1u);
        EXPECT_DOUBLE_EQ(formats[i].frameRateRanges[0].minFrameRate, 5);
        EXPECT_DOUBLE_EQ(formats[i].frameRateRanges[0].maxFrameRate, 60);
        jpegSizes.push_back(formats[i].dimensions);
    }
    // The common sizes on the 16 x 8 grid within the range (960 x 540 is off
    // it, 1024 x 768 too tall), the largest among them.
    EXPECT_EQ(jpegSizes,
              (std::vector<QSize> {{320, 240}, {352, 288}, {640, 360}, {640, 480}, {800, 600}, {1280, 720}}));
    EXPECT_EQ(camera->driverPixelFormat(formats[3]), V4L2_PIX_FMT_MJPEG);

    // The active format is the first; its rate the highest of the first range.
    EXPECT_EQ(camera->activeFormat(), formats[0]);
    EXPECT_NEAR(camera->activeVideoMinFrameDuration().seconds(), 1.0 / 30, 1e-6);
}

TEST(CaptureCameraFormats, RefusesNodesThatAreNotCamerasOrOfferNothing)
{
    auto metadata = yuyvScript(640, 480);
    metadata->caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    ErrorPtr error;
    EXPECT_FALSE(makeCamera(metadata, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureErrorCode::kDeviceNotAvailable);

    auto h264Only = std::make_shared<CameraScript>();
    h264Only->formats = {formatDescription(V4L2_PIX_FMT_H264)};
    h264Only->sizes[V4L2_PIX_FMT_H264] = {discreteSize(1920, 1080)};
    error.reset();
    EXPECT_FALSE(makeCamera(h264Only, &error));
    EXPECT_TRUE(error);

    // A driver that names no rates streams at its own pace.
    auto noRates = yuyvScript(320, 240);
    noRates->intervals.clear();
    auto camera = makeCamera(noRates);
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->formats().at(0).frameRateRanges.size(), 1u);
    EXPECT_DOUBLE_EQ(camera->formats()[0].frameRateRanges[0].maxFrameRate, 30);
}

TEST(CaptureCameraDiscovery, AMachineWithoutVideoNodesHasNoCameras)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_TRUE(V4L2CameraDevice::camerasInDirectory(empty.path()).empty());
    // A plain file named like a node is not a device; by-id links to it are
    // not followed into a camera either.
    QFile fake(empty.filePath(QStringLiteral("video0")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.close();
    QDir(empty.path()).mkpath(QStringLiteral("v4l/by-id"));
    QFile::link(fake.fileName(), empty.filePath(QStringLiteral("v4l/by-id/usb-Fake-video-index0")));
    EXPECT_TRUE(V4L2CameraDevice::camerasInDirectory(empty.path()).empty());
    EXPECT_TRUE(V4L2CameraDevice::camerasInDirectory(empty.filePath(QStringLiteral("missing"))).empty());

    // A character device that is no video device: opened for real, it does
    // not answer the capability query and is left out.
    QTemporaryDir nodes;
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), nodes.filePath(QStringLiteral("video3"))));
    EXPECT_TRUE(V4L2CameraDevice::camerasInDirectory(nodes.path()).empty());
    ErrorPtr error;
    EXPECT_FALSE(V4L2CameraDevice::makeWithOpener(
        QStringLiteral("null"), [](ErrorPtr *e) { return openV4L2DeviceNode(QStringLiteral("/dev/null"), e); },
        &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("does not answer")));
    error.reset();
    EXPECT_FALSE(openV4L2DeviceNode(nodes.filePath(QStringLiteral("video9")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureErrorCode::kDeviceNotAvailable);

    if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has video nodes";
    EXPECT_TRUE(V4L2CameraDevice::cameras().empty());
    EXPECT_TRUE(CaptureDevice::devicesWithMediaType(CaptureMediaType::Video).empty());
    EXPECT_FALSE(CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Video));
}

TEST(CaptureCameraDecoder, ConvertsRawAndMotionJPEGFramesToTheRequestedFormat)
{
    constexpr int kWidth = 96, kHeight = 32;
    struct Case
    {
        const char *name;
        std::uint32_t format;
        std::vector<std::uint8_t> frame;
        int bytesPerLine;
        int tolerance;
    };
    const Case cases[] = {
        {"yuyv", kCameraFormatYUYV, yuyvFrame(kWidth, kHeight, kWidth * 2 + 32), kWidth * 2 + 32, 3},
        {"nv12", kPixelFormat420YpCbCr8BiPlanarVideoRange, nv12Frame(kWidth, kHeight), 0, 3},
        {"mjpeg", kCameraFormatMotionJPEG, jpegFrame(kWidth, kHeight), 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CameraFrameDecoderPrivate decoder(c.format, QSize(kWidth, kHeight), c.bytesPerLine);
        auto bgra = PixelBuffer::create(kWidth, kHeight, kPixelFormat32BGRA);
        ErrorPtr error;
        ASSERT_TRUE(decoder.decode(c.frame.data(), c.frame.size(), *bgra, &error))
            << error->localizedDescription().toStdString();
        EXPECT_LE(largestColumnError(*bgra), c.tolerance);
        // BGRX (what the capture object's outputs ask for): the same colours.
        auto bgrx = PixelBuffer::create(kWidth, kHeight, kPixelFormat32BGRX);
        ASSERT_TRUE(decoder.decode(c.frame.data(), c.frame.size(), *bgrx, &error))
            << error->localizedDescription().toStdString();
        EXPECT_LE(largestColumnError(*bgrx), c.tolerance);

        // 4:2:0 output keeps the camera's Rec. 601 and says so; back to RGB it
        // still shows the columns.
        auto nv12 = PixelBuffer::create(kWidth, kHeight, kPixelFormat420YpCbCr8BiPlanarVideoRange);
        ASSERT_TRUE(decoder.decode(c.frame.data(), c.frame.size(), *nv12));
        EXPECT_EQ(nv12->attachment(kPixelBufferYCbCrMatrixKey).toString(), QStringLiteral("ITU_R_601_4"));
        nv12->lockBaseAddress();
        std::uint8_t whiteLuma = nv12->baseAddressOfPlane(0)[4];
        std::uint8_t blackLuma = nv12->baseAddressOfPlane(0)[20];
        nv12->unlockBaseAddress();
        EXPECT_NEAR(whiteLuma, 235, 3);
        EXPECT_NEAR(blackLuma, 16, 3);

        // Half size: the decoder scales as well.
        auto half = PixelBuffer::create(kWidth / 2, kHeight / 2, kPixelFormat32BGRA);
        ASSERT_TRUE(decoder.decode(c.frame.data(), c.frame.size(), *half));
        const std::array<int, 3> white = firstPixel(*half);
        EXPECT_GE(white[0], 245);
        EXPECT_GE(white[2], 245);
    }
}

TEST(CaptureCameraDecoder, ShortAndCorruptFramesFailWithoutHarmingTheNext)
{
    constexpr int kWidth = 64, kHeight = 16;
    auto bgra = PixelBuffer::create(kWidth, kHeight, kPixelFormat32BGRA);

    CameraFrameDecoderPrivate raw(kCameraFormatYUYV, QSize(kWidth, kHeight), 0);
    const std::vector<std::uint8_t> yuyv = yuyvFrame(kWidth, kHeight, kWidth * 2);
    ErrorPtr error;
    EXPECT_FALSE(raw.decode(yuyv.data(), yuyv.size() - 1, *bgra, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("short frame")));
    EXPECT_TRUE(raw.decode(yuyv.data(), yuyv.size(), *bgra));

    CameraFrameDecoderPrivate jpeg(kCameraFormatMotionJPEG, QSize(kWidth, kHeight), 0);
    std::vector<std::uint8_t> garbage(4000, 0x5A);
    error.reset();
    EXPECT_FALSE(jpeg.decode(garbage.data(), garbage.size(), *bgra, &error));
    EXPECT_TRUE(error);
    const std::vector<std::uint8_t> good = jpegFrame(kWidth, kHeight);
    ASSERT_TRUE(jpeg.decode(good.data(), good.size(), *bgra));
    EXPECT_LE(largestColumnError(*bgra), 8);
}

TEST(CaptureCameraStream, StreamsMappedBuffersStampedOnTheHostClock)
{
    constexpr std::uint32_t kWidth = 64, kHeight = 32;
    auto script = yuyvScript(kWidth, kHeight);
    for (int i = 0; i < 6; ++i) {
        script->frames.push_back(yuyvFrame(int(kWidth), int(kHeight), int(kWidth) * 2 + 64));
        script->times.push_back({100 + i, 250000});
    }
    auto camera = makeCamera(script);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->lockForConfiguration());
    ASSERT_TRUE(camera->setActiveVideoMinFrameDuration(MediaTime::make(1, 15)));
    camera->unlockForConfiguration();

    CameraSessionRig rig;
    rig.output->setPixelFormat(kPixelFormat420YpCbCr8BiPlanarVideoRange);
    ASSERT_TRUE(rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera)));
    ErrorPtr error;
    ASSERT_TRUE(rig.session->startRunning(&error)) << error->localizedDescription().toStdString();
    ASSERT_TRUE(rig.delegate->waitForSamples(6));
    rig.session->stopRunning();

    // Format and rate asked of the driver; every buffer mapped, queued and
    // given back; all of it undone at the stop.
    {
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->lastFormat.fmt.pix.pixelformat, V4L2_PIX_FMT_YUYV);
        EXPECT_EQ(script->lastFormat.fmt.pix.width, kWidth);
        EXPECT_EQ(script->lastRate.numerator, 1u);
        EXPECT_EQ(script->lastRate.denominator, 15u);
        EXPECT_EQ(script->mapped, 0);
        EXPECT_TRUE(script->queued.empty());
        EXPECT_EQ(script->requeued, 6);
    }
    EXPECT_EQ(script->count(VIDIOC_STREAMON), 1);
    EXPECT_EQ(script->count(VIDIOC_STREAMOFF), 1);
    EXPECT_EQ(script->count(VIDIOC_QUERYBUF), 3);
    EXPECT_EQ(script->count(VIDIOC_REQBUFS), 2); // three buffers, then none
    EXPECT_EQ(script->count(VIDIOC_QBUF), 3 + 6);

    const std::vector<SampleBufferPtr> samples = rig.delegate->takeSamples();
    ASSERT_EQ(samples.size(), 6u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint64_t expected = (100 + i) * 1000000000ull + 250000000ull;
        EXPECT_EQ(samples[i]->presentationTimeStamp(), captureHostTime(expected));
        EXPECT_EQ(samples[i]->duration(), MediaTime::make(1, 15));
        const PixelBufferPtr pixels = samples[i]->imageBuffer();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->pixelFormatType(), kPixelFormat420YpCbCr8BiPlanarVideoRange);
        EXPECT_EQ(pixels->width(), int(kWidth));
        EXPECT_TRUE(pixels->isSurfaceBacked());
    }
    auto bgra = samples[0]->imageBuffer()->copyConverted(kPixelFormat32BGRA);
    ASSERT_TRUE(bgra);
    EXPECT_GE(firstPixel(*bgra)[1], 245);
}

TEST(CaptureCameraStream, ACameraPulledOutStopsDeliveringAndIsDisconnected)
{
    auto script = yuyvScript(32, 16);
    script->rateControl = false; // a driver without rate control still streams
    for (int i = 0; i < 2; ++i) {
        script->frames.push_back(yuyvFrame(32, 16, 32 * 2 + 64));
        script->times.push_back({10 + i, 0});
    }
    script->unplugAfterFrames = true;
    auto camera = makeCamera(script);
    ASSERT_TRUE(camera);

    CameraSessionRig rig;
    QVariantMap lostInfo;
    ObservationToken lostToken = NotificationCenter::defaultCenter().addObserver(
        kCaptureSessionDeviceWasLostNotification, rig.session, DispatchQueue::main(),
        [&lostInfo](const Notification &notice) { lostInfo = notice.userInfo(); });
    ASSERT_TRUE(rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera)));
    ASSERT_TRUE(rig.session->startRunning());
    ASSERT_TRUE(rig.delegate->waitForSamples(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (camera->isConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(camera->isConnected());
    ASSERT_TRUE(vktest::waitUntil([&] { return !lostInfo.isEmpty(); }, 5000)) << "the session announces the loss";
    EXPECT_EQ(lostInfo.value(kCaptureSessionLostDeviceUniqueIDKey).toString(), camera->uniqueID());
    EXPECT_EQ(lostInfo.value(kCaptureSessionLostMediaTypeKey).toString(), QStringLiteral("vide"));
    // Without rate control the frames last the device's chosen duration.
    EXPECT_NEAR(rig.delegate->takeSamples().at(0)->duration().seconds(), 1.0 / 30, 1e-5);

    const auto stopStarted = std::chrono::steady_clock::now();
    rig.session->stopRunning();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, std::chrono::seconds(2));
    EXPECT_EQ(rig.delegate->sampleCount(), 2u);

    ErrorPtr error;
    EXPECT_FALSE(camera->lockForConfiguration(&error));
    EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(camera));
    EXPECT_FALSE(camera->makeSource(&error));
    EXPECT_EQ(error->code(), CaptureErrorCode::kDeviceNotAvailable);
}

TEST(CaptureCameraStream, StopEndsAWaitForAFrameAtOnce)
{
    auto script = yuyvScript(32, 16); // no frames ever come
    script->waitsOnlyForAWake = true; // only the stop's wake ends the wait
    auto camera = makeCamera(script);
    ASSERT_TRUE(camera);
    CameraSessionRig rig;
    ASSERT_TRUE(rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera)));
    ASSERT_TRUE(rig.session->startRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Stopping on a thread of its own: a stop that did not wake the wait
    // would hang, and the test says so instead of hanging with it.
    std::promise<void> stopped;
    std::thread stopper([&] {
        rig.session->stopRunning();
        stopped.set_value();
    });
    const bool stopEnded = stopped.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!stopEnded) {
        // Let the stuck stop go so the test can end.
        std::lock_guard lock(script->mutex);
        script->waitsOnlyForAWake = false;
        script->woken = true;
        script->changed.notify_all();
    }
    stopper.join();
    ASSERT_TRUE(stopEnded) << "the stop did not end the wait for a frame";
    EXPECT_TRUE(camera->isConnected());
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->mapped, 0);
}

TEST(CaptureCameraStream, AFormatChosenWhileStreamingStartsTheStreamOver)
{
    auto script = std::make_shared<CameraScript>();
    script->formats = {formatDescription(V4L2_PIX_FMT_YUYV)};
    script->sizes[V4L2_PIX_FMT_YUYV] = {discreteSize(64, 32), discreteSize(32, 16)};
    script->intervals[{V4L2_PIX_FMT_YUYV, 64, 32}] = {discreteInterval(1, 30)};
    script->intervals[{V4L2_PIX_FMT_YUYV, 32, 16}] = {discreteInterval(1, 30)};
    auto camera = makeCamera(script);
    ASSERT_TRUE(camera);
    {
        std::lock_guard lock(script->mutex);
        script->frames.push_back(yuyvFrame(64, 32, 64 * 2 + 64));
        script->times.push_back({1, 0});
    }

    CameraSessionRig rig;
    ASSERT_TRUE(rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera)));
    ASSERT_TRUE(rig.session->startRunning());
    ASSERT_TRUE(rig.delegate->waitForSamples(1));
    EXPECT_EQ(rig.delegate->takeSamples()[0]->imageBuffer()->width(), 64);

    ASSERT_TRUE(camera->lockForConfiguration());
    ASSERT_TRUE(camera->setActiveFormat(camera->formats().at(1)));
    camera->unlockForConfiguration();
    {
        std::lock_guard lock(script->mutex);
        script->frames.push_back(yuyvFrame(32, 16, 32 * 2 + 64));
        script->times.push_back({2, 0});
        script->changed.notify_all();
    }
    ASSERT_TRUE(rig.delegate->waitForSamples(2));
    rig.session->stopRunning();
    const std::vector<SampleBufferPtr> samples = rig.delegate->takeSamples();
    EXPECT_EQ(samples.at(1)->imageBuffer()->width(), 32);
    EXPECT_EQ(samples.at(1)->imageBuffer()->height(), 16);
    EXPECT_EQ(script->count(VIDIOC_S_FMT), 2);
    EXPECT_EQ(script->count(VIDIOC_STREAMON), 2);
    EXPECT_EQ(script->count(VIDIOC_STREAMOFF), 2);
    EXPECT_EQ(script->count(VIDIOC_REQBUFS), 4); // buffers, none, buffers, none
    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->mapped, 0);
}
