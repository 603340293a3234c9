#pragma once
// What an archived asset becomes when a project is decoded: until the asset
// manager has found the file and made a live asset for it, only the decoded
// asset's relative path, partial digest and location may be asked for; every
// other asset operation raises "AssetProxy" ("You called method %s on an
// AssetProxy - your project isn't resovled correctly"). Encoding passes to
// the decoded asset (archive class "AssetProxy", a subclass of "Asset" that
// decodes as an asset and so as a proxy again), so a project saved before
// resolution keeps its references.
//
// Threads: the wrapped asset is fixed at creation; the forwarded calls are as
// thread-safe as the asset's own.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

class QLXSHAREDEDITING_EXPORT AssetProxy : public Asset
{
public:
    explicit AssetProxy(std::shared_ptr<Asset> asset);
    ~AssetProxy() override;

    const std::shared_ptr<Asset> &asset() const { return m_asset; }
    // Whether the operation of this name may be asked of a proxy.
    static bool isSelectorAllowed(const QString &name);

    // Allowed: answered by the decoded asset.
    QString relativePath() const override;
    std::optional<QString> md5Hash() override;
    QString URL() const override;
    QString description() const override;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &coder) override;

    // Refused.
    bool containsAudio() const override;
    bool isStillImageOnly() const override;
    bool isAudioOnly() const override;
    void setRelativePath(const QString &relativePath) override;
    plat::MediaAssetPtr avasset() const override;
    QStringList urlsForAsset() const override;
    QString readableName() const override;
    void regenerateHash() override;
    bool isIdenticalToAssetAt(const QString &path) override;
    bool isEqualToAsset(const Asset *other) const override;
    std::size_t hash() const override;
    QString veryFastToComputeAndAlmostUniqueString() const override;
    Tracks tracks() const override;
    Tracks audioTracks() const override;
    Tracks videoTracks() const override;
    QSet<QString> trackNames() const override;
    TrackPtr trackWithQLXTrackName(const QString &name) const override;
    bool managesTrack(const TrackPtr &track) const override;
    int indexOfTrack(const TrackPtr &track) const override;
    Tracks videoTracksMatchingNames(const QStringList &names) const override;
    Tracks audioTracksMatchingNames(const QStringList &names) const override;
    TrackPtr trackToUseForVideoThumbnail() const override;
    TrackPtr resolveAssetTrackReference(const QVariantMap &reference) const override;
    bool resolveReferencesToTracks(Tracks &videoTracks, Tracks &audioTracks, const QVariantList *references,
                                   plat::ErrorPtr *error = nullptr) const override;
    double fps() override;
    plat::MediaTime assetDuration() const override;
    plat::MediaTimeRange durationAsTimeRange() const override;
    plat::MediaTimeRange timeRangeForAsset() const override;
    plat::MediaTimeRange timeRangeForTrack(const TrackPtr &track) const override;
    plat::MediaTimeRange timeRangeForTracks(const Tracks &tracks) const override;
    plat::MediaTimeRange timeRangeForTrackName(const QString &name) const override;
    QImage copyCGImageRefFromAVSegmentForTargetTime(const plat::MediaTime &time, const TrackPtr &track,
                                                    plat::ErrorPtr *error = nullptr) const override;
    QImage copyImageForAsset() const override;
    QImage copyPDFImageForAsset(plat::ErrorPtr *error = nullptr) const override;
    bool moveToTrashWithHandler(
        const std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)> &handler) override;
    bool removeFromDisk(plat::ErrorPtr *error = nullptr) override;

private:
    [[noreturn]] void refuse(const char *name) const;

    std::shared_ptr<Asset> m_asset;
};
