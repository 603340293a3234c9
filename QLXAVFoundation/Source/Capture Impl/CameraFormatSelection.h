#pragma once
// Choosing a camera's format: the formats sorted with 4:2:2 YCbCr first,
// the largest (widescreen first) size within a limit, the format closest in
// area to a size of the same aspect, the automatic reduction to about half
// the largest widescreen size (at most 1280 x 720) at 20 frames per second,
// and the colour type of camera frames from their colour matrix; the pixel
// format of a video data output, and the frame rate of the iOS device.
//
// Stateless apart from the capture object's device locks (its own lock);
// any thread.
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSizeF>

#include <optional>
#include <vector>

class AbstractCaptureImpl;

namespace CameraFormatSelection {

// Colour types of camera frames.
inline constexpr int kColourTypeUnknown = 0;
inline constexpr int kColourTypeOther = 1;
inline constexpr int kColourTypeITU601 = 2;
inline constexpr int kColourTypeSMPTE240M = 3;
inline constexpr int kColourTypeITU709 = 4;

inline constexpr double kReductionWantedFrameRate = 20.0;
inline const QSizeF kReductionCeiling(1280, 720);

QLXAVFOUNDATION_EXPORT std::vector<plat::CaptureDeviceFormat> sortVideoDescriptors(
    std::vector<plat::CaptureDeviceFormat> formats);
// The zero size means no maximum; the zero size is answered when nothing fits.
QLXAVFOUNDATION_EXPORT QSizeF getConstrainedCameraOutputSizeForDevice(const plat::CaptureDevicePtr &device,
                                                                      QSizeF maxDimensions);
QLXAVFOUNDATION_EXPORT std::optional<plat::CaptureDeviceFormat> getFormatClosestToSize(
    QSizeF size, const plat::CaptureDevicePtr &device);
QLXAVFOUNDATION_EXPORT bool performAutomaticCameraReduction(AbstractCaptureImpl &capture,
                                                            const plat::CaptureDevicePtr &device,
                                                            plat::ErrorPtr *error = nullptr);
QLXAVFOUNDATION_EXPORT int deriveColourTypeForCameraFrame(const plat::SampleBufferPtr &sample);

// Replaces the output's settings by those of texture-ready frames in
// `pixelFormat` when the output offers that format, else in its default
// format (BGRA). Frames are always texture-ready here (GLPixelBufferUpload
// takes every format the output delivers).
QLXAVFOUNDATION_EXPORT void makeVideoDataOutput(const std::shared_ptr<plat::CaptureVideoDataOutput> &output,
                                                std::uint32_t pixelFormat);
// The iOS device's minimum frame duration for `framesPerSecond` (clamped
// to 1 ... 60; not a number gives 1): 1 / the whole frames per second, set
// when a range of the active format holds the rate. Nothing happens without
// an iOS device or when it cannot be locked for configuration.
QLXAVFOUNDATION_EXPORT void setiOSCaptureFrameDuration(AbstractCaptureImpl &capture, double framesPerSecond);

} // namespace CameraFormatSelection
