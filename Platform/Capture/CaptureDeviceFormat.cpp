#include "Platform/Capture/CaptureDeviceFormat.h"

#include "Platform/Media/PixelBuffer.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
constexpr std::int32_t kFrameRateRangeTimescale = 1000000;

MediaTime captureDurationOfRate(double frameRate)
{
    if (!(frameRate > 0) || !std::isfinite(frameRate))
        return MediaTime::invalid();
    return MediaTime::make(std::llround(kFrameRateRangeTimescale / frameRate), kFrameRateRangeTimescale);
}
} // namespace

MediaTime CaptureFrameRateRange::minFrameDuration() const { return captureDurationOfRate(maxFrameRate); }

MediaTime CaptureFrameRateRange::maxFrameDuration() const { return captureDurationOfRate(minFrameRate); }

bool CaptureFrameRateRange::contains(double frameRate) const
{
    // Rates are compared with a small tolerance: 29.97 and 30000/1001 are one rate.
    return frameRate >= minFrameRate - 1e-3 && frameRate <= maxFrameRate + 1e-3;
}

double CaptureDeviceFormat::maxFrameRate() const
{
    double best = 0;
    for (const CaptureFrameRateRange &range : frameRateRanges)
        best = std::max(best, range.maxFrameRate);
    return best;
}

QString CaptureDeviceFormat::description() const
{
    if (mediaType == CaptureMediaType::Audio)
        return QStringLiteral("<soun lpcm %1 Hz %2 ch>").arg(sampleRate).arg(channelCount);
    double low = 0;
    if (!frameRateRanges.empty()) {
        low = frameRateRanges.front().minFrameRate;
        for (const CaptureFrameRateRange &range : frameRateRanges)
            low = std::min(low, range.minFrameRate);
    }
    return QStringLiteral("<%1 %2x%3 %4 %5-%6 fps>")
        .arg(captureMediaTypeName(mediaType))
        .arg(dimensions.width())
        .arg(dimensions.height())
        .arg(PixelBuffer::pixelFormatName(mediaSubType))
        .arg(low)
        .arg(maxFrameRate());
}

} // namespace plat
