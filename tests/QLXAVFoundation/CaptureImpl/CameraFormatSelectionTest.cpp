// Camera formats: sorting, the constrained size, the closest format, the
// automatic reduction and the colour type of frames.
#include "QLXAVFoundation/Source/Capture Impl/CameraFormatSelection.h"

#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"

#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace plat;
using namespace CameraFormatSelection;

namespace {

CaptureDeviceFormat cameraFormat(int width, int height, std::uint32_t subType = kPixelFormat422YpCbCr8)
{
    return CaptureDeviceFormat {CaptureMediaType::Video,
                                subType,
                                QSize(width, height),
                                0,
                                0,
                                {CaptureFrameRateRange {1, 15}, CaptureFrameRateRange {1, 30}}};
}

class FormatTestCapture final : public AbstractCaptureImpl
{
public:
    static std::shared_ptr<FormatTestCapture> make()
    {
        return std::shared_ptr<FormatTestCapture>(new FormatTestCapture);
    }

private:
    FormatTestCapture() = default;
};

// A muxed (picture and sound) device such as a connected iOS device; never
// started here.
class FormatTestMuxedDevice final : public CaptureDevice
{
public:
    explicit FormatTestMuxedDevice(std::vector<CaptureDeviceFormat> formats)
        : CaptureDevice(QStringLiteral("formats.ios"), QStringLiteral("Test Phone"), QStringLiteral("Phone"),
                        CaptureMediaType::Muxed, std::move(formats))
    {}
    std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *) const override { return nullptr; }
};

} // namespace

TEST(QLXAVCameraFormats, WidescreenReductionPicksTheClosestFormatOfTheSameAspect)
{
    auto camera = SyntheticCaptureDevice::patternCameraWithFormats(
        QStringLiteral("formats.wide"), {cameraFormat(640, 480), cameraFormat(1920, 1080), cameraFormat(1280, 720)});
    EXPECT_EQ(getConstrainedCameraOutputSizeForDevice(camera, QSizeF(0, 0)), QSizeF(1920, 1080));
    EXPECT_EQ(getConstrainedCameraOutputSizeForDevice(camera, QSizeF(1280, 720)), QSizeF(1280, 720));
    auto capture = FormatTestCapture::make();
    ASSERT_TRUE(performAutomaticCameraReduction(*capture, camera));
    EXPECT_EQ(camera->activeFormat().dimensions, QSize(1280, 720));
    EXPECT_EQ(capture->lockCountForDevice(camera->uniqueID()), 1) << "stays locked while it records";
    EXPECT_EQ(camera->activeVideoMinFrameDuration(), MediaTime::make(33333, 1000000))
        << "the first range reaching 20 fps";
    ASSERT_TRUE(performAutomaticCameraReduction(*capture, camera));
    EXPECT_EQ(capture->lockCountForDevice(camera->uniqueID()), 1) << "already chosen: not locked again";
    capture->decrementDeviceLockedForConfiguration(camera, true);
    capture->cleanUp();
}

TEST(QLXAVCameraFormats, FourByThreeCamerasAndPreferred422)
{
    auto camera = SyntheticCaptureDevice::patternCameraWithFormats(
        QStringLiteral("formats.43"),
        {cameraFormat(1280, 960), cameraFormat(640, 480, kPixelFormat32BGRA), cameraFormat(640, 480)});
    EXPECT_EQ(getConstrainedCameraOutputSizeForDevice(camera, QSizeF(0, 0)), QSizeF(1280, 960));
    EXPECT_EQ(getConstrainedCameraOutputSizeForDevice(camera, QSizeF(1280, 720)), QSizeF(640, 480));
    const auto closest = getFormatClosestToSize(QSizeF(320, 240), camera);
    ASSERT_TRUE(closest);
    EXPECT_EQ(closest->dimensions, QSize(640, 480));
    EXPECT_EQ(closest->mediaSubType, kPixelFormat422YpCbCr8) << "4:2:2 before other formats of the same size";
    EXPECT_FALSE(getFormatClosestToSize(QSizeF(320, 0), camera));
    EXPECT_FALSE(getFormatClosestToSize(QSizeF(1600, 900), camera)) << "no 16:9 format";

    ErrorPtr error;
    auto capture = FormatTestCapture::make();
    EXPECT_FALSE(performAutomaticCameraReduction(*capture, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("v3AppErrorDomain"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Camera device must be non-nil"));
    capture->cleanUp();
}

TEST(QLXAVCameraFormats, ColourTypeFromTheFramesMatrix)
{
    EXPECT_EQ(deriveColourTypeForCameraFrame(nullptr), kColourTypeUnknown);
    auto pixels = PixelBuffer::create(16, 16, kPixelFormat32BGRA);
    EXPECT_EQ(deriveColourTypeForCameraFrame(SampleBuffer::createForImageBuffer(pixels, {})), kColourTypeUnknown);
    const std::pair<QString, int> cases[] = {{QStringLiteral("ITU_R_709_2"), kColourTypeITU709},
                                             {QStringLiteral("ITU_R_601_4"), kColourTypeITU601},
                                             {QStringLiteral("SMPTE_240M_1995"), kColourTypeSMPTE240M},
                                             {QStringLiteral("Something"), kColourTypeOther}};
    for (const auto &[matrix, type] : cases) {
        pixels->setAttachment(kPixelBufferYCbCrMatrixKey, matrix, PixelBuffer::AttachmentMode::ShouldPropagate);
        EXPECT_EQ(deriveColourTypeForCameraFrame(SampleBuffer::createForImageBuffer(pixels, {})), type)
            << matrix.toStdString();
    }
}

TEST(QLXAVCameraFormats, VideoDataOutputTakesOnlyFormatsItOffers)
{
    auto output = std::make_shared<CaptureVideoDataOutput>();
    makeVideoDataOutput(output, kPixelFormat420YpCbCr8BiPlanarVideoRange);
    EXPECT_EQ(output->pixelFormat(), kPixelFormat420YpCbCr8BiPlanarVideoRange);
    makeVideoDataOutput(output, kPixelFormat422YpCbCr8);
    EXPECT_EQ(output->pixelFormat(), kPixelFormat32BGRA) << "not offered: the new settings hold the default";
    makeVideoDataOutput(output, kPixelFormat32BGRX);
    EXPECT_EQ(output->pixelFormat(), kPixelFormat32BGRX);
    makeVideoDataOutput(nullptr, kPixelFormat32BGRA); // nothing to configure
}

TEST(QLXAVCameraFormats, IosFrameRateIsClampedAndSetWithinTheActiveRanges)
{
    auto capture = FormatTestCapture::make();
    setiOSCaptureFrameDuration(*capture, 30); // no iOS device: nothing happens
    ASSERT_FALSE(capture->iosInputDevice());
    capture->setupStandardSessions();
    setiOSCaptureFrameDuration(*capture, 30); // an iOS session without a device: nothing happens
    ASSERT_FALSE(capture->iosInputDevice());

    CaptureDeviceFormat format = cameraFormat(1280, 720);
    format.frameRateRanges = {CaptureFrameRateRange {1, 30}, CaptureFrameRateRange {50, 60}};
    auto phone = std::make_shared<FormatTestMuxedDevice>(std::vector<CaptureDeviceFormat> {format});
    ASSERT_TRUE(capture->iosSession()->replaceInputNamed(QStringLiteral("iOSVideo"), phone, {}));
    ASSERT_EQ(capture->iosInputDevice(), phone);
    const struct
    {
        double asked;
        MediaTime expected;
    } cases[] = {
        {24.7, MediaTime::make(1, 24)}, // whole frames per second
        {100, MediaTime::make(1, 60)}, // clamped to 60, in the second range
        {40, MediaTime::make(1, 60)}, // in no range: unchanged
        {std::nan(""), MediaTime::make(1, 1)}, {0.2, MediaTime::make(1, 1)},
    };
    for (const auto &c : cases) {
        setiOSCaptureFrameDuration(*capture, c.asked);
        EXPECT_EQ(phone->activeVideoMinFrameDuration(), c.expected) << c.asked;
        EXPECT_FALSE(phone->isLockedForConfiguration()) << c.asked;
    }
    capture->cleanUp();
}
