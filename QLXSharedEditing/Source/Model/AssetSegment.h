#pragma once
// The segment whose content comes from a media file of the project (an
// Asset): the reference to the asset and the source range, the stretch of the
// asset (in the asset's own time) that the segment plays over its target
// range. It keeps the source range inside the asset, maps durations between
// source and target, archives both, and answers asset resolution (AssetUser)
// by taking the loaded asset in place of the decoded proxy.
//
// A refused time edit changes nothing: the previous source range comes back
// when the target range is not taken.
//
// TrackSegment is the older kind that stood for one named track of a movie;
// archives that hold one decode into a multiple-track segment over the same
// asset and track.
//
// Threads: the asset and the source range are guarded by m_assetMutex (a
// leaf lock), so render and thumbnail threads read whole values; edits run
// where the project model runs them.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <mutex>

class Asset;

QLXSHAREDEDITING_EXPORT extern const QString kSourceTimeRangeKey; // "kSourceTimeRangeKey"
QLXSHAREDEDITING_EXPORT extern const QString kAssetObjectKey; // "kAssetKey"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentAssetKey; // "asset"

class QLXSHAREDEDITING_EXPORT AssetSegment : public BasicSegment, public AssetUser
{
public:
    static const QString kClassName; // "AssetSegment"
    static const QString kAssetSegmentException; // "AssetSegment"
    static const QString kBadSegmentCopyException; // "BadSegmentCopy"

    // A new T over the asset playing `source` over `target`; throws as
    // initWithAsset(). deriveSourceColorSpaceProfile() runs afterwards.
    template <class T = AssetSegment>
    static std::shared_ptr<T> segmentWithAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &source,
                                               const plat::MediaTimeRange &target)
    {
        auto segment = std::make_shared<T>();
        segment->initWithAsset(asset, source, target);
        segment->deriveSourceColorSpaceProfile();
        return segment;
    }
    // The whole asset on both sides.
    template <class T = AssetSegment> static std::shared_ptr<T> segmentWithAsset(const std::shared_ptr<Asset> &asset)
    {
        const plat::MediaTimeRange whole = assetRangeOf(asset);
        return segmentWithAsset<T>(asset, whole, whole);
    }

    AssetSegment();
    ~AssetSegment() override;

    // The object when it is an asset segment (any kind), else null.
    static std::shared_ptr<AssetSegment> asAssetSegment(const std::shared_ptr<plat::Coding> &object);

    // The designated initialiser. Throws plat::Exception "AssetSegment" for a
    // null asset, an invalid range, a source range outside the asset or an
    // empty duration, and "BadTTR" when the target range is refused.
    virtual void initWithAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &source,
                               const plat::MediaTimeRange &target);

    // --- AssetUser ------------------------------------------------------------
    std::shared_ptr<Asset> asset() const override;
    void setAsset(const std::shared_ptr<Asset> &asset) override;
    // Takes the loaded asset; the same object changes nothing. A failed
    // re-reading of the tracks answers false and keeps the new asset.
    bool replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error = nullptr) override;
    bool resolveAssetReferences(plat::ErrorPtr *error = nullptr) override;

    // Hooks for the kinds: bring stored properties up to date with the
    // asset; derive the colour space of the media.
    virtual void upgradeObjectProperties();
    virtual void deriveSourceColorSpaceProfile();

    // --- Time model --------------------------------------------------------------
    plat::MediaTimeRange sourceTimeRange() const override;
    void setSourceTimeRange(const plat::MediaTimeRange &range);
    plat::MediaTimeRange validSourceTimeRangeOfSegment() const override;
    plat::MediaTimeRange validTargetTimeRangeOfSegment() const override;
    // Trims the start, keeping the end in source and target time.
    bool setTargetStart(const plat::MediaTime &start, plat::ErrorPtr *error = nullptr) override;
    // Changes the end, keeping the start; the source end stops at the asset's end.
    bool setTargetDuration(const plat::MediaTime &duration, plat::ErrorPtr *error = nullptr) override;
    // Both ranges; the source range must lie inside the asset (its whole
    // duration included).
    bool setTargetRange(const plat::MediaTimeRange &target, const plat::MediaTimeRange &source,
                        plat::ErrorPtr *error = nullptr) override;
    bool isSegmentDoingSourceTargetMapping() const;
    // Durations scaled between the source and the target range.
    plat::MediaTime mapTimeFromSourceToTarget(const plat::MediaTime &duration) const;
    plat::MediaTime mapTimeFromTargetToSource(const plat::MediaTime &duration) const;
    // The end the segment would have playing the whole asset from its start.
    plat::MediaTime greatestPossibleEndTime() const;

    bool containsVideo() const override;
    bool containsAudio() const override;
    QString keyToUseToGetDefaults() const override;
    QVariantMap projectIndependentDefaults() override;
    QString longDescription() const;

    // Takes the asset object (shared) and the source range of another asset
    // segment; a segment of another kind raises "BadSegmentCopy".
    void copyAssetPropertiesFrom(const BasicSegment &other);
    // A full copy sharing the asset object, with the same source range.
    std::shared_ptr<BasicSegment> copySegment() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

    // The asset's range from zero over its duration; all zero without one.
    static plat::MediaTimeRange assetRangeOf(const std::shared_ptr<Asset> &asset);

protected:
    // Stores the source range, runs `change`, and puts the previous source
    // range back when `change` refuses.
    bool withSourceRange(const plat::MediaTimeRange &source, const std::function<bool()> &change);

private:
    mutable std::mutex m_assetMutex; // leaf
    std::shared_ptr<Asset> m_asset;
    plat::MediaTimeRange m_sourceTimeRange;
};

using AssetSegmentPtr = std::shared_ptr<AssetSegment>;
