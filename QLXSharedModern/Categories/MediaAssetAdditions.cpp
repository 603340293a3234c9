#include "QLXSharedModern/Categories/MediaAssetAdditions.h"

#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MediaAssetAdditions {

plat::MediaTimeRange durationAsTimeRange(const plat::MediaAsset &asset)
{
    return plat::MediaTimeRange(plat::MediaTime::zero(), asset.duration());
}

std::uint64_t uniqueAssetID(const plat::MediaAsset &asset)
{
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(&asset));
}

QSet<QString> qlxMetadataTrackNames(const plat::MediaAsset &asset) { return getTrackNamesForTracks(asset.tracks()); }

plat::MediaAssetTrackPtr trackWithQLXTrackName(const plat::MediaAsset &asset, const QString &name)
{
    if (name.isNull())
        return nullptr;
    for (const plat::MediaAssetTrackPtr &track : asset.tracks()) {
        if (MediaAssetTrackAdditions::qlxMetadataTrackName(*track) == name)
            return track;
    }
    return nullptr;
}

QSet<QString> getTrackNamesForTracks(const std::vector<plat::MediaAssetTrackPtr> &tracks)
{
    QSet<QString> names;
    for (const plat::MediaAssetTrackPtr &track : tracks) {
        const QString name = track ? MediaAssetTrackAdditions::qlxMetadataTrackName(*track) : QString();
        if (!name.isNull())
            names.insert(name);
    }
    return names;
}

double maxfps(const plat::MediaAsset &asset)
{
    double highest = 0;
    for (const plat::MediaAssetTrackPtr &track : asset.tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video))
        highest = std::max(highest, track->nominalFrameRate());
    return highest;
}

plat::MediaTime frameDurationAccordingToQTRules(double framesPerSecond)
{
    const double b = 100.0 * framesPerSecond;
    // No frame rate gives no frame duration (rather than a zero one).
    if (!std::isfinite(b) || b < 1.0 || b > double(std::numeric_limits<std::int32_t>::max()))
        return plat::MediaTime::invalid();
    const double whole = std::trunc(b);
    if (b == 2397.6 || whole == 2397 || whole == 2398)
        return plat::MediaTime::make(1000, 23976);
    if (whole == 2997 || b == 2997.0)
        return plat::MediaTime::make(1001, 30000);
    const auto timescale = std::int32_t(whole);
    const auto value = std::int64_t(std::trunc(double(timescale) / framesPerSecond));
    return plat::MediaTime::make(value, timescale);
}

plat::MediaTime frameDurationAccordingToQTRules(const plat::MediaAsset &asset)
{
    return frameDurationAccordingToQTRules(maxfps(asset));
}

std::int32_t minimumNaturalTimeScale(const plat::MediaAsset &asset)
{
    std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
    for (const plat::MediaAssetTrackPtr &track : asset.tracks())
        smallest = std::min(smallest, track->naturalTimeScale());
    return smallest;
}

QSizeF largestNaturalSize(const plat::MediaAsset &asset)
{
    QSizeF largest(0, 0);
    double largestArea = 0;
    for (const plat::MediaAssetTrackPtr &track : asset.tracks()) {
        const QSizeF size = track->naturalSize();
        const double area = size.width() * size.height();
        if (size.width() > 0 && size.height() > 0 && area > largestArea) {
            largest = size;
            largestArea = area;
        }
    }
    return largest;
}

} // namespace MediaAssetAdditions

QVariantMap NSDictionaryFromCMTimeRange(const plat::MediaTimeRange &range) { return range.toDictionary(); }
