#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"

#include <cmath>
#include <limits>

namespace MediaAssetTrackAdditions {

bool isAudioTrack(const plat::MediaAssetTrack &track) { return track.isAudio(); }

bool isVideoTrack(const plat::MediaAssetTrack &track) { return track.isVideo(); }

QString qlxMetadataTrackName(const plat::MediaAssetTrack &track)
{
    for (const auto &[key, value] : track.metadataItems()) {
        if (value.isEmpty())
            continue;
        if (key == plat::MediaAssetTrack::kHandlerNameKey && !plat::MediaAssetTrack::isDefaultHandlerName(value))
            return value;
        if (key == plat::MediaAssetTrack::kTitleKey)
            return value;
    }
    return QString();
}

plat::MediaTime frameDurationAccordingToNaturalFPS(const plat::MediaAssetTrack &track)
{
    const double frameSeconds = 1.0 / track.nominalFrameRate();
    return plat::MediaTime::makeWithSeconds(frameSeconds, track.naturalTimeScale());
}

std::int64_t audioRateInHz(const plat::MediaAssetTrack &track)
{
    const QList<plat::FormatDescriptionPtr> descriptions = track.formatDescriptions();
    if (descriptions.isEmpty() || !descriptions.first()->isAudio())
        return 0;
    const double rate = descriptions.first()->sampleRate();
    if (!std::isfinite(rate) || rate >= double(std::numeric_limits<std::int64_t>::max()))
        return 0;
    return std::int64_t(rate);
}

} // namespace MediaAssetTrackAdditions
