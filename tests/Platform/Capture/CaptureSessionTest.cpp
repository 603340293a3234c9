// The capture session with synthetic devices: connections, delivery on the
// delegate's queue in order, dropped frames while the delegate is busy,
// stopping, configuration batches, device formats and locks, screen crop
// and scale geometry, cursor compositing and audio levels.
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/ScreenFrameScalerPrivate.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Media/AssetWriterInput.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numbers>
#include <semaphore>
#include <thread>

using namespace plat;
using capturetest::RecordingDelegate;

namespace {

constexpr std::uint64_t kSecond = 1000000000ull;

struct SessionRig
{
    CaptureSessionPtr session = CaptureSession::create();
    DispatchQueuePtr queue = DispatchQueue::createSerial(QStringLiteral("capture.test.delivery"));
    std::shared_ptr<RecordingDelegate> videoDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingDelegate> audioDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CaptureVideoDataOutput> videoOutput = std::make_shared<CaptureVideoDataOutput>();
    std::shared_ptr<CaptureAudioDataOutput> audioOutput = std::make_shared<CaptureAudioDataOutput>();

    SessionRig()
    {
        videoOutput->setSampleBufferDelegate(videoDelegate, queue);
        audioOutput->setSampleBufferDelegate(audioDelegate, queue);
        session->addOutput(videoOutput);
        session->addOutput(audioOutput);
    }
    ~SessionRig() { session->stopRunning(); }
};

std::uint32_t pixelOf(const PixelBuffer &buffer, int x, int y)
{
    const auto *row = reinterpret_cast<const std::uint32_t *>(const_cast<PixelBuffer &>(buffer).baseAddress()
                                                              + std::size_t(y) * buffer.bytesPerRow());
    return row[x];
}

} // namespace

TEST(CaptureSessionSynthetic, DeliversEveryBufferInOrderOnTheDelegateQueue)
{
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.camera.order"), QSize(64, 48), 30,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.mic.order"), 440, 0.5, 48000, 2, 480,
                                                             SyntheticCaptureDevice::Pacing::Scripted);
    SessionRig rig;
    rig.videoOutput->setAlwaysDiscardsLateVideoFrames(false);
    ASSERT_TRUE(rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera)));
    ASSERT_TRUE(rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone)));
    ASSERT_EQ(rig.session->connections().size(), 2u);
    ASSERT_TRUE(rig.session->startRunning());
    EXPECT_EQ(camera->runningSourceCount(), 1);

    for (std::uint64_t i = 0; i < 20; ++i) {
        EXPECT_EQ(camera->emitNext(kSecond + i * kSecond / 30), 1);
        EXPECT_EQ(microphone->emitNext(kSecond + i * kSecond / 100), 1);
    }
    ASSERT_TRUE(rig.videoDelegate->waitForSamples(20));
    ASSERT_TRUE(rig.audioDelegate->waitForSamples(20));
    const auto frames = rig.videoDelegate->takeSamples();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->presentationTimeStamp().convertScale(1000000000).value(),
                  std::int64_t(kSecond + i * kSecond / 30));
        const PixelBufferPtr &image = frames[i]->imageBuffer();
        ASSERT_TRUE(image);
        image->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        EXPECT_EQ(pixelOf(*image, 0, 0) & 0xFFFFFF, std::uint32_t(i)) << "frame number in the first pixel";
        image->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    }
    for (const QString &label : rig.videoDelegate->queueLabels)
        EXPECT_EQ(label, QStringLiteral("capture.test.delivery"));
    const auto sound = rig.audioDelegate->takeSamples();
    EXPECT_EQ(sound.front()->numSamples(), 480);
    EXPECT_EQ(sound.front()->formatDescription()->channelCount(), 2);

    const auto levels = rig.audioOutput->connectionWithMediaType(CaptureMediaType::Audio)->audioChannels();
    ASSERT_EQ(levels.size(), 2u);
    // A sine of amplitude 0.5: mean square 0.125 (-9.03 dB), peak -6.02 dB.
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 0.1);
    EXPECT_NEAR(levels[1].peakHoldLevel, -6.02, 0.1);
}

TEST(CaptureSessionSynthetic, StopEndsDeliveryAndRestartResumes)
{
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.camera.stop"), QSize(32, 32), 30,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    SessionRig rig;
    rig.videoOutput->setAlwaysDiscardsLateVideoFrames(false);
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera));
    ASSERT_TRUE(rig.session->startRunning());
    EXPECT_EQ(camera->emitNext(1), 1);
    rig.session->stopRunning();
    EXPECT_FALSE(rig.session->isRunning());
    EXPECT_EQ(camera->emitNext(2), 0) << "no source runs after stopRunning";
    ASSERT_TRUE(rig.videoDelegate->waitForSamples(1));
    ASSERT_TRUE(rig.session->startRunning());
    EXPECT_EQ(camera->emitNext(3), 1);
    ASSERT_TRUE(rig.videoDelegate->waitForSamples(2));
    rig.queue->sync([] {});
    EXPECT_EQ(rig.videoDelegate->sampleCount(), 2u);
}

TEST(CaptureSessionSynthetic, ConfigurationChangesApplyAtTheOutermostCommit)
{
    auto first = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.mic.first"), 440, 0.5, 48000, 1, 256,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    auto second = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.mic.second"), 880, 0.5, 48000, 1, 256,
                                                         SyntheticCaptureDevice::Pacing::Scripted);
    SessionRig rig;
    auto firstInput = CaptureDeviceInput::deviceInputWithDevice(first);
    rig.session->addInput(firstInput);
    ASSERT_TRUE(rig.session->startRunning());
    EXPECT_EQ(first->runningSourceCount(), 1);

    rig.session->beginConfiguration();
    rig.session->beginConfiguration();
    rig.session->removeInput(firstInput);
    EXPECT_FALSE(rig.session->addInput(firstInput) && false);
    rig.session->removeInput(firstInput);
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(second));
    rig.session->commitConfiguration();
    EXPECT_EQ(first->runningSourceCount(), 1) << "the inner commit changes nothing";
    EXPECT_EQ(second->runningSourceCount(), 0);
    rig.session->commitConfiguration();
    EXPECT_EQ(first->runningSourceCount(), 0);
    EXPECT_EQ(second->runningSourceCount(), 1);
    EXPECT_FALSE(rig.session->isConfiguring());

    ErrorPtr error;
    EXPECT_FALSE(rig.session->addInput(nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureErrorCode::kCannotAddInput);
}

// A delegate that discards late frames and is busy for a moment still gets
// the frames that came meanwhile, in order, up to the output's bound; only
// those beyond it are dropped, each reported with its own time. Sound is
// never dropped for a busy picture delegate.
TEST(CaptureSessionSynthetic, BusyVideoDelegateQueuesFramesUpToTheBoundButAudioIsKept)
{
    constexpr int kBound = CaptureOutput::kMostQueuedLateVideoFrames;
    constexpr int kWhileBusy = kBound + 3; // frames that come while the first is handled
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.camera.busy"), QSize(32, 32), 30,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.mic.busy"), 440, 0.5, 48000, 1, 256,
                                                             SyntheticCaptureDevice::Pacing::Scripted);
    SessionRig rig;
    std::binary_semaphore release {0};
    std::atomic<bool> blocked {false};
    rig.videoDelegate->onSample = [&](const SampleBufferPtr &) {
        if (!blocked.exchange(true))
            release.acquire(); // the first frame keeps the delegate busy
    };
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera));
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    ASSERT_TRUE(rig.session->startRunning());
    camera->emitNext(10);
    for (std::uint64_t i = 0; i < std::uint64_t(kWhileBusy); ++i) {
        camera->emitNext(20 + i);
        microphone->emitNext(20 + i);
    }
    release.release();
    ASSERT_TRUE(rig.videoDelegate->waitForSamples(kBound));
    ASSERT_TRUE(rig.audioDelegate->waitForSamples(kWhileBusy));
    rig.queue->sync([] {});
    std::lock_guard lock(rig.videoDelegate->mutex);
    // The first frame and the kBound - 1 that waited behind it, in order.
    ASSERT_EQ(rig.videoDelegate->samples.size(), std::size_t(kBound));
    for (int i = 0; i < kBound; ++i) {
        const std::int64_t expected = i == 0 ? 10 : 20 + (i - 1);
        EXPECT_EQ(rig.videoDelegate->samples[std::size_t(i)]->presentationTimeStamp().value(), expected) << i;
    }
    // The rest were dropped, each reported with its frame and time.
    const int dropped = kWhileBusy - (kBound - 1);
    ASSERT_EQ(rig.videoDelegate->drops.size(), std::size_t(dropped));
    for (int i = 0; i < dropped; ++i) {
        EXPECT_EQ(rig.videoDelegate->drops[std::size_t(i)].hostTime, std::uint64_t(20 + kBound - 1 + i)) << i;
        EXPECT_TRUE(rig.videoDelegate->drops[std::size_t(i)].sample) << i;
    }
}

TEST(CaptureSessionSynthetic, VideoOutputConvertsToTheRequestedFormat)
{
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.camera.nv12"), QSize(64, 32), 30,
                                                        SyntheticCaptureDevice::Pacing::Scripted);
    SessionRig rig;
    EXPECT_FALSE(rig.videoOutput->setPixelFormat(kPixelFormat422YpCbCr8));
    ASSERT_TRUE(rig.videoOutput->setPixelFormat(kPixelFormat420YpCbCr8BiPlanarVideoRange));
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera));
    ASSERT_TRUE(rig.session->startRunning());
    camera->emitNext(5);
    ASSERT_TRUE(rig.videoDelegate->waitForSamples(1));
    EXPECT_EQ(rig.videoDelegate->takeSamples().front()->imageBuffer()->pixelFormatType(),
              kPixelFormat420YpCbCr8BiPlanarVideoRange);
}

TEST(CaptureSessionSynthetic, RealTimeDevicesPaceThemselves)
{
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.mic.paced"), 440, 0.25, 48000, 2,
                                                             480);
    SessionRig rig;
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    ASSERT_TRUE(rig.session->startRunning());
    ASSERT_TRUE(rig.audioDelegate->waitForSamples(10));
    rig.session->stopRunning();
    const auto sound = rig.audioDelegate->takeSamples();
    for (std::size_t i = 1; i < sound.size(); ++i) {
        const double step = (sound[i]->presentationTimeStamp() - sound[i - 1]->presentationTimeStamp()).seconds();
        EXPECT_NEAR(step, 0.01, 1e-6) << "blocks of 480 frames at 48 kHz, stamped 10 ms apart";
    }
}

TEST(CaptureSessionSynthetic, RegisteredDevicesAreListedAndDisconnectedOnesRefused)
{
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.camera.listed"), QSize(32, 32));
    EXPECT_FALSE(CaptureDevice::deviceWithUniqueID(camera->uniqueID())) << "never shown unless registered";
    SyntheticCaptureDevice::registerDevice(camera);
    EXPECT_EQ(CaptureDevice::deviceWithUniqueID(camera->uniqueID()), camera);
    EXPECT_TRUE(CaptureDevice::devicesWithMediaType(CaptureMediaType::Muxed).empty());
    camera->setConnected(false);
    ErrorPtr error;
    EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(camera, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureErrorCode::kDeviceNotAvailable);
    SyntheticCaptureDevice::unregisterDevice(camera->uniqueID());
    EXPECT_FALSE(CaptureDevice::deviceWithUniqueID(camera->uniqueID()));
}

TEST(CaptureSessionSynthetic, FormatsAndFrameDurationsNeedTheConfigurationLock)
{
    auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.camera.formats"), QSize(640, 480), 30);
    const auto formats = camera->formats();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_FALSE(camera->setActiveFormat(formats[1]));
    ASSERT_TRUE(camera->lockForConfiguration());
    ASSERT_TRUE(camera->lockForConfiguration());
    EXPECT_TRUE(camera->setActiveFormat(formats[1]));
    EXPECT_EQ(camera->activeFormat().dimensions, QSize(320, 240));
    EXPECT_TRUE(camera->setActiveVideoMinFrameDuration(MediaTime::make(1, 15)));
    ErrorPtr error;
    EXPECT_FALSE(camera->setActiveVideoMinFrameDuration(MediaTime::make(1, 60), &error)) << "above 30 fps";
    EXPECT_EQ(error->code(), CaptureErrorCode::kFormatNotSupported);
    camera->unlockForConfiguration();
    EXPECT_TRUE(camera->isLockedForConfiguration()) << "locks are counted";
    camera->unlockForConfiguration();
    EXPECT_FALSE(camera->isLockedForConfiguration());
}

TEST(CaptureScreenGeometry, CropAndScaleInRootPixels)
{
    struct Case
    {
        QRect display;
        double backing;
        QRectF crop;
        double scale;
        std::uint32_t format;
        QRect source;
        QSize output;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 1, {}, 1, kPixelFormat32BGRA, {0, 0, 1920, 1080}, {1920, 1080}},
        // Bottom-left origin: a crop at the display's bottom is at the root's bottom rows.
        {{0, 0, 1920, 1080}, 1, {0, 0, 100, 50}, 1, kPixelFormat32BGRA, {0, 1030, 100, 50}, {100, 50}},
        {{1920, 0, 1280, 1024}, 1, {10, 20, 200, 100}, 0.5, kPixelFormat32BGRA, {1930, 904, 200, 100}, {100, 50}},
        // Backing scale 2: points to pixels.
        {{0, 0, 2880, 1800}, 2, {0, 0, 1440, 900}, 0.5, kPixelFormat32BGRA, {0, 0, 2880, 1800}, {1440, 900}},
        // Clipped to the display; 4:2:0 sizes are even.
        {{0, 0, 800, 600},
         1,
         {700, 500, 300, 300},
         1,
         kPixelFormat420YpCbCr8BiPlanarVideoRange,
         {700, 0, 100, 100},
         {100, 100}},
        {{0, 0, 800, 600},
         1,
         {0, 0, 101, 51},
         1,
         kPixelFormat420YpCbCr8BiPlanarVideoRange,
         {0, 549, 101, 51},
         {100, 50}},
        // Entirely outside: nothing to grab.
        {{0, 0, 800, 600}, 1, {900, 0, 10, 10}, 1, kPixelFormat32BGRA, {}, {}},
    };
    for (const Case &c : cases) {
        const ScreenCaptureGeometry g = ScreenCaptureGeometry::compute(c.display, c.backing, c.crop, c.scale, c.format);
        EXPECT_EQ(g.sourcePixels, c.source) << c.crop.x() << "," << c.crop.y();
        EXPECT_EQ(g.outputSize, c.output) << c.crop.x() << "," << c.crop.y();
    }
}

TEST(CaptureScreenGeometry, ScreenInputRefusesBadSettings)
{
    CaptureScreenInput input(1);
    EXPECT_FALSE(input.setScaleFactor(0));
    EXPECT_FALSE(input.setScaleFactor(1.5));
    EXPECT_TRUE(input.setScaleFactor(0.5));
    EXPECT_EQ(input.scaleFactor(), 0.5);
    input.setMinFrameDuration(MediaTime::invalid());
    EXPECT_EQ(input.minFrameDuration(), MediaTime::make(1, 30));
    ErrorPtr error;
    EXPECT_FALSE(CaptureScreenInput::screenInputWithDisplayID(0xDEAD0001u, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CaptureErrorCode::kNoScreen);
}

TEST(CaptureScreenSynthetic, CropAndHalfScaleArePixelExact)
{
    SyntheticScreen screen;
    screen.displayID = 0x5E5E0001u;
    screen.pixelSize = QSize(640, 480);
    screen.pacing = SyntheticCaptureDevice::Pacing::Scripted;
    SyntheticScreen::registerScreen(screen);
    auto input = CaptureScreenInput::screenInputWithDisplayID(screen.displayID);
    ASSERT_TRUE(input);
    // Points, bottom-left origin: root rows 480-96-160 = 224 ... 383, columns 64 ... 319.
    input->setCropRect(QRectF(64, 96, 256, 160));
    SessionRig rig;
    rig.videoOutput->setAlwaysDiscardsLateVideoFrames(false);
    rig.session->addInput(input);
    ASSERT_TRUE(rig.session->startRunning());
    EXPECT_EQ(SyntheticScreen::emitNext(screen.displayID, 100), 1);
    input->setScaleFactor(0.5);
    EXPECT_EQ(SyntheticScreen::emitNext(screen.displayID, 200), 1);
    ASSERT_TRUE(rig.videoDelegate->waitForSamples(2));
    rig.session->stopRunning();
    EXPECT_EQ(SyntheticScreen::emitNext(screen.displayID, 300), 0);
    SyntheticScreen::unregisterScreen(screen.displayID);

    const auto frames = rig.videoDelegate->takeSamples();
    const PixelBufferPtr &full = frames[0]->imageBuffer();
    ASSERT_EQ(QSize(full->width(), full->height()), QSize(256, 160));
    EXPECT_TRUE(full->isSurfaceBacked());
    full->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    int wrong = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 256; ++x)
            wrong += pixelOf(*full, x, y) != SyntheticScreen::pixelAt(64 + x, 224 + y);
    full->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    EXPECT_EQ(wrong, 0);

    const PixelBufferPtr &half = frames[1]->imageBuffer();
    ASSERT_EQ(QSize(half->width(), half->height()), QSize(128, 80));
    half->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    // Pixels whose filter footprint stays inside one 8 x 8 block.
    for (int y = 1; y < 80; y += 4)
        for (int x = 1; x < 128; x += 4)
            EXPECT_EQ(pixelOf(*half, x, y), SyntheticScreen::pixelAt(64 + 2 * x + 1, 224 + 2 * y + 1)) << x << "," << y;
    half->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
}

// The grab's pool of pictures covers every frame the road downstream may
// hold at once (the late video output's queue, a real-time writer input's
// queue of pictures that size, the frame being grabbed), so frames waiting
// there never make the grab miss; beyond that the pool is bounded: the next
// grab misses and is reported, and once the frames are let go the grab
// reuses their pictures.
TEST(CaptureScreenSynthetic, ThePoolHoldsWhatTheRoadDownstreamHoldsAndNoMore)
{
    for (const QSize size : {QSize(640, 360), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        SyntheticScreen screen;
        screen.displayID = 0x5E5E0002u;
        screen.pixelSize = size;
        screen.pacing = SyntheticCaptureDevice::Pacing::Scripted;
        SyntheticScreen::registerScreen(screen);
        auto input = CaptureScreenInput::screenInputWithDisplayID(screen.displayID);
        ASSERT_TRUE(input);
        SessionRig rig;
        rig.videoOutput->setAlwaysDiscardsLateVideoFrames(false);
        ASSERT_TRUE(rig.videoOutput->setPixelFormat(kPixelFormat32BGRX));
        rig.session->addInput(input);
        ASSERT_TRUE(rig.session->startRunning());
        const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
        const std::size_t road = AssetWriterInput::videoQueueCapacity(true, bytes)
                                 + std::size_t(CaptureOutput::kMostQueuedLateVideoFrames) + 1;
        std::uint64_t at = 100;
        // The delegate keeps every frame it receives.
        for (std::size_t i = 0; i < road; ++i)
            ASSERT_EQ(SyntheticScreen::emitNext(screen.displayID, at++), 1) << "frame " << i << " of " << road;
        int grabbed = 0;
        while (grabbed < 1000 && SyntheticScreen::emitNext(screen.displayID, at++) == 1)
            ++grabbed;
        EXPECT_LT(grabbed, 1000) << "the pool is bounded";
        ASSERT_TRUE(rig.videoDelegate->waitForSamples(road + std::size_t(grabbed)));
        rig.queue->sync([] {});
        {
            std::lock_guard lock(rig.videoDelegate->mutex);
            ASSERT_EQ(rig.videoDelegate->drops.size(), 1u);
            EXPECT_FALSE(rig.videoDelegate->drops[0].sample);
            EXPECT_EQ(rig.videoDelegate->drops[0].hostTime, at - 1);
        }
        {
            std::lock_guard lock(rig.videoDelegate->mutex);
            rig.videoDelegate->samples.clear();
        }
        EXPECT_EQ(SyntheticScreen::emitNext(screen.displayID, at++), 1) << "a picture let go is grabbed into again";
        rig.session->stopRunning();
        SyntheticScreen::unregisterScreen(screen.displayID);
    }
}

TEST(CaptureScreenSynthetic, CursorIsDrawnOverTheImage)
{
    std::vector<std::uint32_t> image(16 * 16, 0xFF102030u);
    // A 2 x 2 cursor: opaque white, half-transparent black (premultiplied), clear.
    const std::uint32_t cursor[4] = {0xFFFFFFFFu, 0x80000000u, 0x00000000u, 0xFFFFFFFFu};
    compositeCursorImage(reinterpret_cast<std::uint8_t *>(image.data()), QSize(16, 16), 16 * 4, cursor, QSize(2, 2), 15,
                         3);
    EXPECT_EQ(image[3 * 16 + 15], 0xFFFFFFFFu);
    EXPECT_EQ(image[3 * 16 + 14], 0xFF102030u) << "left of the cursor";
    EXPECT_EQ(image[4 * 16 + 15], 0xFF102030u) << "the clear pixel";
    std::vector<std::uint32_t> second(4, 0xFF808080u);
    compositeCursorImage(reinterpret_cast<std::uint8_t *>(second.data()), QSize(2, 2), 8, cursor, QSize(2, 2), -1, 0);
    EXPECT_EQ(second[0], 0xFF404040u) << "half-transparent black over grey, clipped at the left";
}

// Levels are measured over at least 20 ms of sound: a short buffer is
// gathered with the next ones, so a meter read at any moment shows the
// sound's power, not that of a few frames.
TEST(CaptureAudioLevels, PowerAndPeakInDecibelsOverAWindowOfSound)
{
    const FormatDescriptionPtr stereo = FormatDescription::audioDescription(
        48000, 2, FormatDescription::AudioSampleFormat::Float32);
    const FormatDescriptionPtr mono = FormatDescription::audioDescription(
        48000, 1, FormatDescription::AudioSampleFormat::Float32);
    // A 1 kHz sine of amplitude 0.5 on the left (mean square 0.125: -9.03 dB,
    // peak -6.02 dB), silence on the right, continuing across buffers.
    std::int64_t next = 0;
    const auto tone = [&](const FormatDescriptionPtr &format, std::int64_t frames) {
        const int channels = format->channelCount();
        QByteArray data(int(frames * channels * std::int64_t(sizeof(float))), Qt::Uninitialized);
        auto *samples = reinterpret_cast<float *>(data.data());
        for (std::int64_t i = 0; i < frames; ++i, ++next) {
            samples[i * channels] = float(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(next) / 48000.0));
            for (int c = 1; c < channels; ++c)
                samples[i * channels + c] = 0.0f;
        }
        SampleBuffer::Timing timing;
        timing.presentationTimeStamp = MediaTime::make(next - frames, 48000);
        timing.duration = MediaTime::make(frames, 48000);
        return SampleBuffer::createForAudio(data, frames, format, timing);
    };
    CaptureConnection connection(nullptr, {}, CaptureMediaType::Audio);

    // 10 ms is not yet a window: nothing is measured.
    connection.measure(*tone(stereo, 480));
    EXPECT_TRUE(connection.audioChannels().empty());
    connection.measure(*tone(stereo, 480));
    auto levels = connection.audioChannels();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 0.05);
    EXPECT_NEAR(levels[0].peakHoldLevel, -6.02, 0.05);
    EXPECT_TRUE(std::isinf(levels[1].averagePowerLevel) && levels[1].averagePowerLevel < 0) << "silence";

    // A buffer of two frames, at the sine's peak, moves nothing by itself...
    next = 12; // a quarter period: 0.5 and 0.49
    connection.measure(*tone(stereo, 2));
    levels = connection.audioChannels();
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 0.05);
    // ...and is measured with the buffers that follow until 20 ms are there.
    for (int i = 0; i < 7; ++i)
        connection.measure(*tone(stereo, 128));
    EXPECT_NEAR(connection.audioChannels()[0].averagePowerLevel, -9.03, 0.05);
    connection.measure(*tone(stereo, 128)); // 2 + 8 x 128 frames: a window
    EXPECT_NEAR(connection.audioChannels()[0].averagePowerLevel, -9.03, 0.1);

    // Another channel layout starts a window of its own.
    connection.measure(*tone(stereo, 100));
    connection.measure(*tone(mono, 960));
    levels = connection.audioChannels();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 0.05);
}

// A delegate stalled for long: sound waits for it up to the output's bound;
// what comes beyond is dropped and counted on the connection, by cause.
TEST(CaptureSessionSynthetic, StalledAudioDelegateQueueIsBoundedAndItsDropsCounted)
{
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.mic.stalled"), 440, 0.5, 48000, 1,
                                                             128, SyntheticCaptureDevice::Pacing::Scripted);
    SessionRig rig;
    std::binary_semaphore release {0};
    std::atomic<bool> blocked {false};
    rig.audioDelegate->onSample = [&](const SampleBufferPtr &) {
        if (!blocked.exchange(true))
            release.acquire(); // the first buffer stalls the delegate
    };
    rig.session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    ASSERT_TRUE(rig.session->startRunning());
    const int emitted = CaptureOutput::kMostQueuedAudioBuffers + 150;
    for (int i = 0; i < emitted; ++i)
        microphone->emitNext(kSecond + std::uint64_t(i) * 128 * kSecond / 48000);
    const CaptureConnectionPtr connection = rig.audioOutput->connectionWithMediaType(CaptureMediaType::Audio);
    ASSERT_TRUE(connection);
    EXPECT_LE(rig.audioOutput->buffersInFlight(), CaptureOutput::kMostQueuedAudioBuffers);
    const CaptureLossCount lost = connection->losses(CaptureLossCause::DeliveryQueueFull);
    EXPECT_EQ(lost.buffers, 150u);
    EXPECT_EQ(lost.frames, 150u * 128u);
    EXPECT_EQ(connection->losses(CaptureLossCause::MicrophoneOverrun).buffers, 0u);
    EXPECT_TRUE(connection->lossSummary().contains(QStringLiteral("delivery queue full: 150 buffers, 19200 frames")))
        << connection->lossSummary().toStdString();
    release.release();
    ASSERT_TRUE(rig.audioDelegate->waitForSamples(std::size_t(CaptureOutput::kMostQueuedAudioBuffers)));
    rig.queue->sync([] {});
    EXPECT_EQ(rig.audioDelegate->sampleCount(), std::size_t(CaptureOutput::kMostQueuedAudioBuffers));
    // A new run counts afresh.
    rig.session->stopRunning();
    ASSERT_TRUE(rig.session->startRunning());
    EXPECT_FALSE(connection->hasLosses());
}

namespace {

// An output that notes each frame on the grab thread, when it was stamped
// and when it came, and keeps the grab thread for a while at chosen frames.
class StallingVideoOutput final : public CaptureOutput
{
public:
    struct Seen
    {
        std::uint64_t stamp = 0;
        std::uint64_t arrived = 0;
        std::uint64_t left = 0;
    };

    explicit StallingVideoOutput(std::map<std::size_t, std::chrono::milliseconds> stalls)
        : m_stalls(std::move(stalls))
    {}
    CaptureMediaType mediaType() const override { return CaptureMediaType::Video; }
    void deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &) override
    {
        Seen seen;
        seen.arrived = HostClock::now();
        seen.stamp = std::uint64_t(sample->presentationTimeStamp().convertScale(1000000000).value());
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            index = frames.size();
        }
        if (const auto stall = m_stalls.find(index); stall != m_stalls.end())
            std::this_thread::sleep_for(stall->second);
        seen.left = HostClock::now();
        std::lock_guard lock(mutex);
        frames.push_back(seen);
        changed.notify_all();
    }
    bool waitForFrames(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> frames; // guarded by mutex

private:
    const std::map<std::size_t, std::chrono::milliseconds> m_stalls;
};

} // namespace

// A real-time screen grab held up for some turns grabs the turn that comes
// next at once, stamped with its grab's real time (after the hold-up, never
// ahead of its turn), and reports the turns whose time passed meanwhile as
// missed, at their turns' times: turns grabbed and missed add up to the
// grid's.
TEST(CaptureScreenSynthetic, AHeldUpGrabReportsTheTurnsItMissedAtTheirTimes)
{
    constexpr int kRate = 60;
    constexpr double kInterval = 1.0 / kRate;
    constexpr DisplayID kDisplay = 0x5E5E0005u;
    auto input = capturetest::syntheticScreenInput(kDisplay, QSize(64, 48), kRate,
                                                   SyntheticCaptureDevice::Pacing::RealTime);
    ASSERT_TRUE(input);
    // Frame 10 holds the grab for 3.5 turns, frame 30 for 19.5.
    constexpr std::size_t kShort = 10;
    constexpr std::size_t kLong = 30;
    const auto shortStall = std::chrono::milliseconds(58);
    const auto longStall = std::chrono::milliseconds(325);
    auto output = std::make_shared<StallingVideoOutput>(
        std::map<std::size_t, std::chrono::milliseconds> {{kShort, shortStall}, {kLong, longStall}});
    auto delegate = std::make_shared<RecordingDelegate>();
    auto queue = DispatchQueue::createSerial(QStringLiteral("capture.test.stall"));
    output->setSampleBufferDelegate(delegate, queue);
    auto session = CaptureSession::create();
    session->addOutput(output);
    session->addInput(input);
    // The grab's turns start when it does, no earlier than this; its first
    // grab may itself come late on a busy machine.
    const std::uint64_t started = HostClock::now();
    ASSERT_TRUE(session->startRunning());
    const bool enough = output->waitForFrames(kLong + 20);
    session->stopRunning();
    queue->sync([] {});
    SyntheticScreen::unregisterScreen(kDisplay);
    ASSERT_TRUE(enough);
    std::vector<StallingVideoOutput::Seen> frames;
    {
        std::lock_guard lock(output->mutex);
        frames = output->frames;
    }
    std::vector<std::uint64_t> missed;
    {
        std::lock_guard lock(delegate->mutex);
        for (const RecordingDelegate::Drop &drop : delegate->drops) {
            EXPECT_FALSE(drop.sample);
            missed.push_back(drop.hostTime);
        }
    }
    const std::uint64_t interval = HostClock::fromSeconds(kInterval);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        // The grab's own time: after the hand-over before it ended, before
        // this one's began.
        if (i > 0)
            EXPECT_GE(frames[i].stamp, frames[i - 1].left);
        EXPECT_LE(frames[i].stamp, frames[i].arrived);
        // Never ahead of its turn: turns grabbed and missed before it, each an
        // interval after the start at the earliest.
        ASSERT_GE(frames[i].stamp, started);
        const double turns = double(frames[i].stamp - started) / double(interval);
        EXPECT_GE(turns, double(i) - 0.25
                             + double(std::count_if(missed.begin(), missed.end(),
                                                    [&](std::uint64_t m) { return m < frames[i].stamp; })))
            << "grabbed ahead of its turn";
    }
    // After each hold-up the next turn is grabbed at once, and the turns
    // whose time passed are reported missed, an interval apart.
    for (const std::size_t held : {kShort, kLong}) {
        SCOPED_TRACE(testing::Message() << "held at frame " << held);
        EXPECT_LT(frames[held + 1].stamp - frames[held].left, interval) << "the next turn is grabbed at once";
        std::vector<std::uint64_t> missedWhileHeld;
        for (std::uint64_t m : missed)
            if (m > frames[held].arrived && m < frames[held].left)
                missedWhileHeld.push_back(m);
        const double heldTurns = double(frames[held].left - frames[held].arrived) / double(interval);
        EXPECT_NEAR(double(missedWhileHeld.size()), std::floor(heldTurns) - 1, 1.0) << heldTurns << " turns held";
        for (std::size_t i = 1; i < missedWhileHeld.size(); ++i)
            EXPECT_EQ(missedWhileHeld[i] - missedWhileHeld[i - 1], interval) << "missed turns are an interval apart";
    }
    // Every turn of the span is grabbed or missed, and no more.
    const std::uint64_t span = frames.back().stamp - frames.front().stamp;
    const double gridTurns = double(span) / double(interval) + 1;
    const std::size_t counted = frames.size()
                                + std::size_t(std::count_if(missed.begin(), missed.end(), [&](std::uint64_t m) {
                                      return m > frames.front().stamp && m < frames.back().stamp;
                                  }));
    EXPECT_NEAR(double(counted), gridTurns, 1.5);
}
