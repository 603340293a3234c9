#include "QLXSharedEditing/Source/Model/AssetSegment.h"

#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <typeindex>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString kSourceTimeRangeKey = QStringLiteral("kSourceTimeRangeKey");
const QString kAssetObjectKey = QStringLiteral("kAssetKey");
const QString kSegmentAssetKey = QStringLiteral("asset");

const QString AssetSegment::kClassName = QStringLiteral("AssetSegment");
const QString AssetSegment::kAssetSegmentException = QStringLiteral("AssetSegment");
const QString AssetSegment::kBadSegmentCopyException = QStringLiteral("BadSegmentCopy");

namespace asset_segment_detail {

[[maybe_unused]] const bool kAssetSegmentRegistered =
    // Literal names: the constants of other files may not be made yet while
    // the library's statics run.
    plat::ArchiveClassRegistry::shared().registerClass<AssetSegment>(QStringLiteral("AssetSegment"),
                                                                     QStringLiteral("BasicSegment"));

QString rangeText(const MediaTimeRange &range)
{
    return plat::format("s:%@,d:%@", StringCMTimeAdditions::niceStringForCMTime(range.start(), 5),
                        StringCMTimeAdditions::niceStringForCMTime(range.duration(), 5));
}

// The range with its start and end moved into `within`.
MediaTimeRange clampRangeToRange(const MediaTimeRange &range, const MediaTimeRange &within)
{
    const MediaTime start = within.clampTime(range.start());
    const MediaTime end = within.clampTime(range.end());
    if (!start.isValid() || !end.isValid())
        return range;
    return MediaTimeRange::makeFromTimeToTime(start, end);
}

} // namespace asset_segment_detail

using namespace asset_segment_detail;

AssetSegment::AssetSegment() = default;
AssetSegment::~AssetSegment() = default;

MediaTimeRange AssetSegment::assetRangeOf(const std::shared_ptr<Asset> &asset)
{
    return asset ? asset->timeRangeForAsset() : MediaTimeRange(MediaTime::zero(), MediaTime::zero());
}

void AssetSegment::initWithAsset(const std::shared_ptr<Asset> &asset, const MediaTimeRange &source,
                                 const MediaTimeRange &target)
{
    if (!asset)
        plat::Exception::raise(kAssetSegmentException, "Asset cannot be nil");
    if (!source.isValid())
        plat::Exception::raise(kAssetSegmentException, "Invalid source timeMap");
    if (!target.isValid())
        plat::Exception::raise(kAssetSegmentException, "Invalid target timeMap");
    {
        std::lock_guard lock(m_assetMutex);
        m_asset = asset;
        m_sourceTimeRange = source;
    }
    noteContentChanged();
    const MediaTimeRange valid = validSourceTimeRangeOfSegment();
    if (!valid.containsTimeRange(source))
        plat::Exception::raise(kAssetSegmentException,
                               plat::format("Specified source time range (%@) does not fit within the given asset's "
                                            "time range (%@)",
                                            rangeText(source), rangeText(valid)));
    if (!checkTimeIsNotLessThanOrEqualZero(source.duration()))
        plat::Exception::raise(kAssetSegmentException, "Source duration cannot be <= 0");
    if (!checkTimeIsNotLessThanOrEqualZero(target.duration()))
        plat::Exception::raise(kAssetSegmentException, "Target duration cannot be <= 0");
    // Names the segment, sets the target range (refused: "BadTTR") and
    // applies the new-segment values.
    initWithTimeRange(target);
}

std::shared_ptr<Asset> AssetSegment::asset() const
{
    std::lock_guard lock(m_assetMutex);
    return m_asset;
}

void AssetSegment::setAsset(const std::shared_ptr<Asset> &asset)
{
    const plat::ChangeScope change(*this, kSegmentAssetKey);
    {
        std::lock_guard lock(m_assetMutex);
        m_asset = asset;
    }
    noteContentChanged();
}

bool AssetSegment::replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error)
{
    {
        std::lock_guard lock(m_assetMutex);
        if (asset == m_asset)
            return true;
        m_asset = asset;
    }
    noteContentChanged();
    if (!resolveAssetReferences(error))
        return false;
    upgradeObjectProperties();
    plat::ChangeScope::announce(*this, kSegmentAssetKey);
    return true;
}

bool AssetSegment::resolveAssetReferences(plat::ErrorPtr *) { return true; }

void AssetSegment::upgradeObjectProperties() {}

void AssetSegment::deriveSourceColorSpaceProfile() {}

std::shared_ptr<AssetSegment> AssetSegment::asAssetSegment(const std::shared_ptr<plat::Coding> &object)
{
    return std::dynamic_pointer_cast<AssetSegment>(object);
}

MediaTimeRange AssetSegment::sourceTimeRange() const
{
    std::lock_guard lock(m_assetMutex);
    return m_sourceTimeRange;
}

void AssetSegment::setSourceTimeRange(const MediaTimeRange &range)
{
    {
        std::lock_guard lock(m_assetMutex);
        if (m_sourceTimeRange == range)
            return;
        m_sourceTimeRange = range;
    }
    noteContentChanged();
}

bool AssetSegment::withSourceRange(const MediaTimeRange &source, const std::function<bool()> &change)
{
    const MediaTimeRange previous = sourceTimeRange();
    setSourceTimeRange(source);
    if (change())
        return true;
    setSourceTimeRange(previous);
    return false;
}

MediaTimeRange AssetSegment::validSourceTimeRangeOfSegment() const { return assetRangeOf(asset()); }

MediaTimeRange AssetSegment::validTargetTimeRangeOfSegment() const
{
    return MediaTimeRange(start(), mapTimeFromSourceToTarget(assetRangeOf(asset()).duration()));
}

bool AssetSegment::setTargetStart(const MediaTime &start, plat::ErrorPtr *error)
{
    const MediaTime sourceEnd = sourceTimeRange().end();
    const MediaTime sourceStart = convertTimeFromTargetToSource(start);
    if (!checkTimeIsValidWithinAllowableSourceTimeRange(sourceStart, error))
        return false;
    const MediaTimeRange source = MediaTimeRange::makeFromTimeToTime(sourceStart, sourceEnd);
    // The target range under the current mapping: with a linear mapping, from
    // the new start to the unchanged end.
    const MediaTimeRange target = convertTimeRangeFromSourceToTarget(source);
    return withSourceRange(source, [&] { return setTargetTimeRange(target, error); });
}

bool AssetSegment::setTargetDuration(const MediaTime &duration, plat::ErrorPtr *error)
{
    if (!duration.isValid() || duration.compare(MediaTime::zero()) <= 0) {
        ErrorDomain::setError(error, kErrorInvalidTime);
        return false;
    }
    const MediaTime sourceDuration = mapTimeFromTargetToSource(duration);
    const MediaTimeRange source = clampRangeToRange(MediaTimeRange(sourceTimeRange().start(), sourceDuration),
                                                    validSourceTimeRangeOfSegment());
    const MediaTimeRange target(start(), convertDurationFromSourceToTarget(source.duration()));
    return withSourceRange(source, [&] { return setTargetTimeRange(target, error); });
}

bool AssetSegment::setTargetRange(const MediaTimeRange &target, const MediaTimeRange &source, plat::ErrorPtr *error)
{
    if (!checkTimeIsValidWithinAllowableSourceTimeRange(source.start(), error))
        return false;
    // The whole source range must lie inside the asset; its end may be the
    // asset's end.
    const MediaTimeRange valid = validSourceTimeRangeOfSegment();
    if (!source.isValid() || source.duration().compare(MediaTime::zero()) <= 0 || !valid.containsTimeRange(source)) {
        ErrorDomain::setError(error, "Cannot set source range to %@, it is not within the valid range of %@",
                              rangeText(source), rangeText(valid));
        return false;
    }
    return withSourceRange(source, [&] { return setTargetTimeRange(target, error); });
}

bool AssetSegment::isSegmentDoingSourceTargetMapping() const
{
    return sourceTimeRange().duration().compare(targetTimeRange().duration()) != 0;
}

MediaTime AssetSegment::mapTimeFromSourceToTarget(const MediaTime &duration) const
{
    return MediaTimeRange::mapDuration(duration, sourceTimeRange(), targetTimeRange());
}

MediaTime AssetSegment::mapTimeFromTargetToSource(const MediaTime &duration) const
{
    return MediaTimeRange::mapDuration(duration, targetTimeRange(), sourceTimeRange());
}

MediaTime AssetSegment::greatestPossibleEndTime() const
{
    const MediaTimeRange assetRange = assetRangeOf(asset());
    const MediaTimeRange target = targetTimeRange();
    if (!target.isValid())
        return assetRange.end();
    const MediaTime whole = isSegmentDoingSourceTargetMapping() ? mapTimeFromSourceToTarget(assetRange.duration())
                                                                : assetRange.duration();
    return target.start() + whole;
}

bool AssetSegment::containsVideo() const
{
    const std::shared_ptr<Asset> current = asset();
    const plat::MediaAssetPtr movie = current ? current->avasset() : nullptr;
    return movie && !movie->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video).empty();
}

bool AssetSegment::containsAudio() const
{
    const std::shared_ptr<Asset> current = asset();
    const plat::MediaAssetPtr movie = current ? current->avasset() : nullptr;
    return movie && movie->hasTrackWithMediaType(plat::MediaAssetTrack::MediaType::Audio);
}

QString AssetSegment::keyToUseToGetDefaults() const { return QStringLiteral("media"); }

QVariantMap AssetSegment::projectIndependentDefaults()
{
    QVariantMap defaults = BasicSegment::projectIndependentDefaults();
    for (const QString &key : {kSegmentCornerRadiusKey, kSegmentBorderWidthKey, kSegmentBorderColorKey,
                               kSegmentShadowColorKey, kSegmentShadowRadiusKey})
        defaults.insert(key, getDefaultSettingForKey(key));
    return defaults;
}

QString AssetSegment::longDescription() const
{
    const MediaTimeRange source = sourceTimeRange();
    const auto drag = dragState();
    const MediaTimeRange snapped = drag ? drag->snappedTargetTimeRange() : targetTimeRange();
    return plat::format("%@ - %@(%@, z:%d, sz:%d): Source(start: %.2fs dur: %.2fs) -> Target(start: %.2fs dur: "
                        "%.2fs)",
                        uid(), segmentClassName(), name(), zOrder(), drag ? drag->snappedZOrder() : zOrder(),
                        source.start().seconds(), source.duration().seconds(), snapped.start().seconds(),
                        snapped.duration().seconds());
}

void AssetSegment::copyAssetPropertiesFrom(const BasicSegment &other)
{
    const auto *assetSegment = dynamic_cast<const AssetSegment *>(&other);
    if (!assetSegment)
        plat::Exception::raise(kBadSegmentCopyException,
                               plat::format("Trying to copy segment %@ to segment %@. Other segment isn't of type "
                                            "AssetSegment.",
                                            other.description(), description()));
    const std::shared_ptr<Asset> otherAsset = assetSegment->asset();
    const MediaTimeRange otherSource = assetSegment->sourceTimeRange();
    {
        std::lock_guard lock(m_assetMutex);
        m_asset = otherAsset;
        m_sourceTimeRange = otherSource;
    }
    noteContentChanged();
}

std::shared_ptr<BasicSegment> AssetSegment::copySegment() const
{
    // Movie and sound segments copy from the source's values alone: a new
    // segment's defaults (read from the stored settings) would all be
    // replaced. Kinds built on them keep the full copy.
    const std::type_index type(typeid(*this));
    const bool ownStateOnly = type == typeid(AssetSegment) || type == typeid(AudioVisualSegment);
    const auto copy = ownStateOnly ? copySegmentOfBaseState() : BasicSegment::copySegment();
    if (const auto assetCopy = std::dynamic_pointer_cast<AssetSegment>(copy))
        assetCopy->copyAssetPropertiesFrom(*this);
    return copy;
}

void AssetSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    BasicSegment::encodeWithCoder(coder);
    plat::encodeMediaTimeRange(coder, sourceTimeRange(), kSourceTimeRangeKey);
    coder.encodeObject(asset(), kAssetObjectKey);
}

bool AssetSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!BasicSegment::initWithCoder(coder))
        return false;
    const MediaTimeRange source = plat::decodeMediaTimeRange(coder, kSourceTimeRangeKey);
    const std::shared_ptr<Asset> decoded = coder.decodeObjectOfClass<Asset>(kAssetObjectKey);
    {
        std::lock_guard lock(m_assetMutex);
        m_sourceTimeRange = source;
        m_asset = decoded;
    }
    noteContentChanged();
    return true;
}
