#include "QLXAVFoundation/Source/Capture Impl/CameraFormatSelection.h"

#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Media/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CameraFormatSelection {

namespace {

const QString kCameraFormatErrorDomain = QStringLiteral("v3AppErrorDomain");
constexpr double kWidescreenAspect = 16.0 / 9.0;
constexpr double kAspectTolerance = 0.001;

bool cameraFormatIs422(const plat::CaptureDeviceFormat &format)
{
    return format.mediaSubType == plat::kPixelFormat422YpCbCr8 || format.mediaSubType == plat::fourCharCode("yuvs");
}

QString cameraSizeText(QSizeF size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }

} // namespace

std::vector<plat::CaptureDeviceFormat> sortVideoDescriptors(std::vector<plat::CaptureDeviceFormat> formats)
{
    const auto rank = [](const plat::CaptureDeviceFormat &format) {
        if (format.mediaType != plat::CaptureMediaType::Video)
            return 2;
        return cameraFormatIs422(format) ? 0 : 1;
    };
    std::stable_sort(formats.begin(), formats.end(), [&](const auto &a, const auto &b) { return rank(a) < rank(b); });
    return formats;
}

QSizeF getConstrainedCameraOutputSizeForDevice(const plat::CaptureDevicePtr &device, QSizeF maxDimensions)
{
    if (!device)
        return QSizeF(0, 0);
    const std::vector<plat::CaptureDeviceFormat> formats = sortVideoDescriptors(device->formats());
    QSizeF bestSize(0, 0);
    double bestAspect = 0;
    qint64 bestArea = 0;
    for (int pass = 1; pass <= 2 && bestAspect == 0; ++pass) {
        for (const plat::CaptureDeviceFormat &format : formats) {
            if (format.mediaType != plat::CaptureMediaType::Video)
                continue;
            const int width = format.dimensions.width();
            const int height = format.dimensions.height();
            if (!maxDimensions.isEmpty() && (width > maxDimensions.width() || height > maxDimensions.height())) {
                QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                             "Skipping size %@ for %@, because it has a greater dimension than %@",
                             cameraSizeText(QSizeF(width, height)), device->description(),
                             cameraSizeText(maxDimensions));
                continue;
            }
            if (height <= 0)
                continue;
            const double aspect = double(width) / double(height);
            if (pass == 1 && aspect < kWidescreenAspect)
                continue;
            const auto area = qint64(double(width) * double(height));
            if (area > bestArea) {
                bestArea = area;
                bestAspect = aspect;
                bestSize = QSizeF(width, height);
            }
        }
    }
    return bestSize;
}

std::optional<plat::CaptureDeviceFormat> getFormatClosestToSize(QSizeF size, const plat::CaptureDevicePtr &device)
{
    if (!device)
        return std::nullopt;
    if (size.height() == 0) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot call %s. outputSizeInPixels.height is zero. This is invalid.",
               "getFormatClosestToSize");
        return std::nullopt;
    }
    const double targetArea = size.width() * size.height();
    const double targetAspect = size.width() / size.height();
    std::optional<plat::CaptureDeviceFormat> closest;
    double smallest = std::numeric_limits<double>::max();
    for (const plat::CaptureDeviceFormat &format : sortVideoDescriptors(device->formats())) {
        if (format.mediaType != plat::CaptureMediaType::Video || format.dimensions.height() <= 0)
            continue;
        const float aspect = float(format.dimensions.width()) / float(format.dimensions.height());
        if (std::fabs(double(aspect) - targetAspect) > kAspectTolerance)
            continue;
        const double difference = std::fabs(targetArea
                                            - double(qint32(format.dimensions.width() * format.dimensions.height())));
        if (difference < smallest) {
            smallest = difference;
            closest = format;
        }
    }
    return closest;
}

bool performAutomaticCameraReduction(AbstractCaptureImpl &capture, const plat::CaptureDevicePtr &device,
                                     plat::ErrorPtr *error)
{
    if (!device) {
        if (error)
            *error = ErrorQLXAdditions::errorWithDomain(kCameraFormatErrorDomain, "Camera device must be non-nil");
        return false;
    }
    const QSizeF full = getConstrainedCameraOutputSizeForDevice(device, QSizeF(0, 0));
    QSizeF aim = getConstrainedCameraOutputSizeForDevice(device, kReductionCeiling);
    if (aim.isEmpty()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "No frame smaller than 720p for %@. Using %@. Might have performance issues?", device->description(),
               cameraSizeText(full));
        aim = full;
    }
    const plat::CaptureDeviceFormat current = device->activeFormat();
    std::optional<plat::CaptureDeviceFormat> chosen = getFormatClosestToSize(aim * 0.5, device);
    if (!chosen)
        chosen = getFormatClosestToSize(kReductionCeiling, device);
    if (!chosen) {
        if (error)
            *error = ErrorQLXAdditions::errorWithDomain(
                kCameraFormatErrorDomain,
                "Could not find a format for the camera that would work. Tried all and specific 1280x720p");
        return false;
    }
    if (*chosen == current)
        return true;
    if (!capture.setDeviceFormat(*chosen, kReductionWantedFrameRate, device, error))
        return false;
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Set the device format to %@ (was %@)",
                 chosen->description(), current.description());
    return true;
}

int deriveColourTypeForCameraFrame(const plat::SampleBufferPtr &sample)
{
    if (!sample || !sample->formatDescription() || !sample->formatDescription()->isVideo())
        return kColourTypeUnknown;
    const QVariant matrix = sample->formatDescription()->extensions().value(plat::kPixelBufferYCbCrMatrixKey);
    if (!matrix.isValid())
        return kColourTypeUnknown;
    const QString text = matrix.toString();
    if (text == QStringLiteral("ITU_R_601_4"))
        return kColourTypeITU601;
    if (text == QStringLiteral("SMPTE_240M_1995"))
        return kColourTypeSMPTE240M;
    if (text == QStringLiteral("ITU_R_709_2"))
        return kColourTypeITU709;
    return kColourTypeOther;
}

void makeVideoDataOutput(const std::shared_ptr<plat::CaptureVideoDataOutput> &output, std::uint32_t pixelFormat)
{
    if (!output)
        return;
    // The output refuses a format it does not offer; the new settings then
    // hold no format, which leaves the output's default.
    if (!output->setPixelFormat(pixelFormat))
        output->setPixelFormat(plat::kPixelFormat32BGRA);
}

void setiOSCaptureFrameDuration(AbstractCaptureImpl &capture, double framesPerSecond)
{
    const double rate = std::isnan(framesPerSecond) ? 1.0 : std::clamp(framesPerSecond, 1.0, 60.0);
    const plat::CaptureDevicePtr device = capture.iosInputDevice();
    if (!device)
        return;
    plat::ErrorPtr error;
    if (!device->lockForConfiguration(&error)) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Cannot lock %@ to set its frame rate: %@", device->description(),
                     error ? error->description() : QString());
        return;
    }
    for (const plat::CaptureFrameRateRange &range : device->activeFormat().frameRateRanges) {
        if (range.minFrameRate <= rate && rate <= range.maxFrameRate) {
            if (!device->setActiveVideoMinFrameDuration(plat::MediaTime::make(1, std::int32_t(rate)), &error))
                QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                             "Cannot set the frame rate of %@ to %d: %@", device->description(), int(rate),
                             error ? error->description() : QString());
            break;
        }
    }
    device->unlockForConfiguration();
}

} // namespace CameraFormatSelection
