#pragma once
// One format a capture device can deliver: media type, pixel format or
// sample format, frame size and the frame-rate ranges it supports.
//
// Value type; any thread.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace plat {

struct PLAT_CAPTURE_EXPORT CaptureFrameRateRange
{
    double minFrameRate = 0;
    double maxFrameRate = 0;
    // 1 / maxFrameRate and 1 / minFrameRate as media times (timescale 1000000).
    MediaTime minFrameDuration() const;
    MediaTime maxFrameDuration() const;
    bool contains(double frameRate) const;
    friend bool operator==(const CaptureFrameRateRange &, const CaptureFrameRateRange &) = default;
};

struct PLAT_CAPTURE_EXPORT CaptureDeviceFormat
{
    CaptureMediaType mediaType = CaptureMediaType::Video;
    std::uint32_t mediaSubType = 0; // pixel format code, or 'lpcm'
    QSize dimensions; // video only
    double sampleRate = 0; // audio only
    int channelCount = 0; // audio only
    std::vector<CaptureFrameRateRange> frameRateRanges;

    // The highest frame rate of all ranges (0 without ranges).
    double maxFrameRate() const;
    // "<vide 1280x720 BGRA 1-30 fps>", "<soun lpcm 48000 Hz 2 ch>"
    QString description() const;
    friend bool operator==(const CaptureDeviceFormat &, const CaptureDeviceFormat &) = default;
};

} // namespace plat
