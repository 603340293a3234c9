#pragma once
// What a camera offers, read from its controls: every pixel format the
// capture code can decode (YUYV, UYVY, NV12 and Motion-JPEG), every frame
// size of it, and the frame rates of each size, as capture device formats.
// Stepwise and continuous size ranges are offered as the common sizes that
// fit them plus their largest size; discrete frame intervals become one
// range each, stepwise and continuous intervals one range.
//
// Stateless; any thread.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureDeviceFormat.h"
#include "Platform/Foundation/FourCharCode.h"

#include <cstdint>
#include <vector>

namespace plat {

class V4L2DeviceIOPrivate;

// Pixel format codes of camera formats: 4:2:2 Y0 Cb Y1 Cr, and Motion-JPEG.
inline constexpr std::uint32_t kCameraFormatYUYV = fourCharCode("yuvs");
inline constexpr std::uint32_t kCameraFormatMotionJPEG = fourCharCode("dmb1");

struct V4L2FormatEntryPrivate
{
    std::uint32_t driverPixelFormat = 0; // V4L2_PIX_FMT_...
    CaptureDeviceFormat format;
};

// The format code of a driver pixel format, 0 for one the camera code cannot
// decode; and back (0 for an unknown code).
PLAT_CAPTURE_EXPORT std::uint32_t cameraFormatForDriverPixelFormat(std::uint32_t driverPixelFormat);
PLAT_CAPTURE_EXPORT std::uint32_t driverPixelFormatForCameraFormat(std::uint32_t cameraFormat);

// Every decodable format of the device, in the driver's order (formats, then
// sizes as enumerated). An empty list when the device answers none.
PLAT_CAPTURE_EXPORT std::vector<V4L2FormatEntryPrivate> enumerateV4L2Formats(V4L2DeviceIOPrivate &device);

} // namespace plat
