#include "Platform/Capture/V4L2FormatsPrivate.h"

#include "Platform/Capture/V4L2DeviceIOPrivate.h"
#include "Platform/Media/PixelBuffer.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Sizes offered from a stepwise or continuous range, when they fit it.
constexpr QSize kCommonSizes[] = {{160, 120},   {320, 240},   {352, 288},   {640, 360},  {640, 480},
                                  {800, 600},   {960, 540},   {1024, 768},  {1280, 720}, {1280, 960},
                                  {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

// A loop bound for enumerations, so a driver answering forever cannot hang
// discovery.
constexpr std::uint32_t kMaxEnumeration = 256;

bool fitsStep(std::uint32_t value, std::uint32_t min, std::uint32_t max, std::uint32_t step)
{
    return value >= min && value <= max && (step <= 1 || (value - min) % step == 0);
}

double rateOf(const v4l2_fract &interval)
{
    return interval.numerator == 0 ? 0 : double(interval.denominator) / double(interval.numerator);
}

std::vector<QSize> frameSizes(V4L2DeviceIOPrivate &device, std::uint32_t pixelFormat)
{
    std::vector<QSize> sizes;
    for (std::uint32_t index = 0; index < kMaxEnumeration; ++index) {
        v4l2_frmsizeenum size {};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (device.control(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(int(size.discrete.width), int(size.discrete.height));
            continue;
        }
        const v4l2_frmsize_stepwise &range = size.stepwise;
        const std::uint32_t widthStep = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : range.step_width;
        const std::uint32_t heightStep = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS ? 1 : range.step_height;
        for (const QSize &common : kCommonSizes) {
            if (fitsStep(std::uint32_t(common.width()), range.min_width, range.max_width, widthStep)
                && fitsStep(std::uint32_t(common.height()), range.min_height, range.max_height, heightStep))
                sizes.push_back(common);
        }
        const QSize largest(int(range.max_width), int(range.max_height));
        if (!largest.isEmpty() && std::find(sizes.begin(), sizes.end(), largest) == sizes.end())
            sizes.push_back(largest);
        break; // a range is the only answer
    }
    std::erase_if(sizes, [](const QSize &size) {
        return size.width() <= 0 || size.height() <= 0 || size.width() > PixelBuffer::kMaxDimension
               || size.height() > PixelBuffer::kMaxDimension;
    });
    return sizes;
}

std::vector<CaptureFrameRateRange> frameRates(V4L2DeviceIOPrivate &device, std::uint32_t pixelFormat, QSize size)
{
    std::vector<CaptureFrameRateRange> ranges;
    for (std::uint32_t index = 0; index < kMaxEnumeration; ++index) {
        v4l2_frmivalenum interval {};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = std::uint32_t(size.width());
        interval.height = std::uint32_t(size.height());
        if (device.control(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
            break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const double rate = rateOf(interval.discrete);
            if (rate > 0)
                ranges.push_back({rate, rate});
            continue;
        }
        // The longest interval is the lowest rate.
        const double lowest = rateOf(interval.stepwise.max);
        const double highest = rateOf(interval.stepwise.min);
        if (highest > 0)
            ranges.push_back({lowest > 0 ? lowest : highest, highest});
        break;
    }
    if (ranges.empty()) {
        // A driver that does not tell its rates streams at its own pace;
        // 30 frames per second is what such cameras deliver.
        ranges.push_back({30, 30});
    }
    std::sort(ranges.begin(), ranges.end(), [](const CaptureFrameRateRange &a, const CaptureFrameRateRange &b) {
        return a.maxFrameRate > b.maxFrameRate;
    });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

} // namespace

std::uint32_t cameraFormatForDriverPixelFormat(std::uint32_t driverPixelFormat)
{
    switch (driverPixelFormat) {
    case V4L2_PIX_FMT_YUYV: return kCameraFormatYUYV;
    case V4L2_PIX_FMT_UYVY: return kPixelFormat422YpCbCr8;
    case V4L2_PIX_FMT_NV12: return kPixelFormat420YpCbCr8BiPlanarVideoRange;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return kCameraFormatMotionJPEG;
    default: return 0;
    }
}

std::uint32_t driverPixelFormatForCameraFormat(std::uint32_t cameraFormat)
{
    switch (cameraFormat) {
    case kCameraFormatYUYV: return V4L2_PIX_FMT_YUYV;
    case kPixelFormat422YpCbCr8: return V4L2_PIX_FMT_UYVY;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange: return V4L2_PIX_FMT_NV12;
    case kCameraFormatMotionJPEG: return V4L2_PIX_FMT_MJPEG;
    default: return 0;
    }
}

std::vector<V4L2FormatEntryPrivate> enumerateV4L2Formats(V4L2DeviceIOPrivate &device)
{
    std::vector<V4L2FormatEntryPrivate> entries;
    std::vector<std::uint32_t> seen;
    for (std::uint32_t index = 0; index < kMaxEnumeration; ++index) {
        v4l2_fmtdesc description {};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (device.control(VIDIOC_ENUM_FMT, &description) != 0)
            break;
        // Emulated formats are conversions in a user-space library we do
        // not use; a format listed twice is offered once.
        if (description.flags & V4L2_FMT_FLAG_EMULATED)
            continue;
        const std::uint32_t cameraFormat = cameraFormatForDriverPixelFormat(description.pixelformat);
        if (cameraFormat == 0 || std::find(seen.begin(), seen.end(), cameraFormat) != seen.end())
            continue;
        seen.push_back(cameraFormat);
        for (const QSize &size : frameSizes(device, description.pixelformat)) {
            CaptureDeviceFormat format;
            format.mediaType = CaptureMediaType::Video;
            format.mediaSubType = cameraFormat;
            format.dimensions = size;
            format.frameRateRanges = frameRates(device, description.pixelformat, size);
            entries.push_back({description.pixelformat, std::move(format)});
        }
    }
    return entries;
}

} // namespace plat
