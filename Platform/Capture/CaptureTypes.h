#pragma once
// Values shared by the capture layer: media types of devices, inputs and
// connections, the error domain and codes of its failures, and the time
// base of captured samples (host clock nanoseconds).
//
// Constants and plain values; any thread.
#include "PlatformCaptureExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <cstdint>

namespace plat {

enum class CaptureMediaType { Video, Audio, Muxed };

// "vide", "soun", "muxx": the names used in descriptions and logs.
PLAT_CAPTURE_EXPORT QString captureMediaTypeName(CaptureMediaType type);

// Errors of the capture layer.
PLAT_CAPTURE_EXPORT extern const QString kCaptureErrorDomain; // "plat.capture"
namespace CaptureErrorCode {
inline constexpr qint64 kDeviceNotAvailable = 4801; // the device went away or cannot be opened
inline constexpr qint64 kDeviceLockedByOther = 4802; // configuration lock held by another owner
inline constexpr qint64 kNoScreen = 4803; // no screen of the display identifier
inline constexpr qint64 kScreenGrabFailed = 4804; // X server connection or shared memory failed
inline constexpr qint64 kCannotAddInput = 4805; // session refuses the input
inline constexpr qint64 kCannotAddOutput = 4806; // session refuses the output
inline constexpr qint64 kAudioDeviceFailed = 4807; // the audio hardware layer refused the device
inline constexpr qint64 kFormatNotSupported = 4808; // device format not among the device's formats
inline constexpr qint64 kRecordingFailed = 4809; // a movie-file output could not record
} // namespace CaptureErrorCode

// A host-clock instant (CLOCK_MONOTONIC nanoseconds) as a media time.
inline MediaTime captureHostTime(std::uint64_t hostTicks)
{
    return MediaTime::make(static_cast<std::int64_t>(hostTicks), 1000000000);
}

} // namespace plat
