#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"

namespace asset_proxy_detail {

// A proxy is archived with its asset's fields under a class of its own that
// derives from "Asset", and decodes as an asset (which becomes a proxy again).
[[maybe_unused]] const bool kAssetProxyArchiveClassRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<AssetProxy>(
        QStringLiteral("AssetProxy"), Asset::kArchiveClassName, [] { return std::make_shared<Asset>(); });

} // namespace asset_proxy_detail

AssetProxy::AssetProxy(std::shared_ptr<Asset> asset)
    : m_asset(std::move(asset))
{}

AssetProxy::~AssetProxy() = default;

bool AssetProxy::isSelectorAllowed(const QString &name)
{
    static const QStringList allowedMethodNames {QStringLiteral("relativePath"), QStringLiteral("md5Hash"),
                                                 QStringLiteral("URL")};
    return allowedMethodNames.contains(name);
}

void AssetProxy::refuse(const char *name) const
{
    plat::Exception::raise(QStringLiteral("AssetProxy"),
                           "You called method %s on an AssetProxy - your project isn't resovled correctly", name);
}

QString AssetProxy::relativePath() const { return m_asset ? m_asset->relativePath() : QString(); }
std::optional<QString> AssetProxy::md5Hash() { return m_asset ? m_asset->md5Hash() : std::nullopt; }
QString AssetProxy::URL() const { return m_asset ? m_asset->URL() : QString(); }
QString AssetProxy::description() const { return QStringLiteral("AssetProxy"); }

void AssetProxy::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    if (m_asset)
        m_asset->encodeWithCoder(coder);
}

bool AssetProxy::initWithCoder(plat::KeyedUnarchiver &) { return false; }
plat::CodingPtr AssetProxy::awakeAfterDecoding(plat::KeyedUnarchiver &) { return nullptr; }

bool AssetProxy::containsAudio() const { refuse("containsAudio"); }
bool AssetProxy::isStillImageOnly() const { refuse("isStillImageOnly"); }
bool AssetProxy::isAudioOnly() const { refuse("isAudioOnly"); }
void AssetProxy::setRelativePath(const QString &) { refuse("setRelativePath:"); }
plat::MediaAssetPtr AssetProxy::avasset() const { refuse("avasset"); }
QStringList AssetProxy::urlsForAsset() const { refuse("urlsForAsset"); }
QString AssetProxy::readableName() const { refuse("readableName"); }
void AssetProxy::regenerateHash() { refuse("regenerateHash"); }
bool AssetProxy::isIdenticalToAssetAt(const QString &) { refuse("isIdenticalToAssetAt:"); }
bool AssetProxy::isEqualToAsset(const Asset *) const { refuse("isEqualToAsset:"); }
std::size_t AssetProxy::hash() const { refuse("hash"); }
QString AssetProxy::veryFastToComputeAndAlmostUniqueString() const { refuse("veryFastToComputeAndAlmostUniqueString"); }
Asset::Tracks AssetProxy::tracks() const { refuse("tracks"); }
Asset::Tracks AssetProxy::audioTracks() const { refuse("audioTracks"); }
Asset::Tracks AssetProxy::videoTracks() const { refuse("videoTracks"); }
QSet<QString> AssetProxy::trackNames() const { refuse("trackNames"); }
Asset::TrackPtr AssetProxy::trackWithQLXTrackName(const QString &) const { refuse("trackWithQLXTrackName:"); }
bool AssetProxy::managesTrack(const TrackPtr &) const { refuse("managesTrack:"); }
int AssetProxy::indexOfTrack(const TrackPtr &) const { refuse("indexOfTrack:"); }
Asset::Tracks AssetProxy::videoTracksMatchingNames(const QStringList &) const { refuse("videoTracksMatchingNames:"); }
Asset::Tracks AssetProxy::audioTracksMatchingNames(const QStringList &) const { refuse("audioTracksMatchingNames:"); }
Asset::TrackPtr AssetProxy::trackToUseForVideoThumbnail() const { refuse("trackToUseForVideoThumbnail"); }
Asset::TrackPtr AssetProxy::resolveAssetTrackReference(const QVariantMap &) const
{
    refuse("resolveAssetTrackReference:");
}
bool AssetProxy::resolveReferencesToTracks(Tracks &, Tracks &, const QVariantList *, plat::ErrorPtr *) const
{
    refuse("resolveReferencesToTracks:audioTracks:references:error:");
}
double AssetProxy::fps() { refuse("fps"); }
plat::MediaTime AssetProxy::assetDuration() const { refuse("assetDuration"); }
plat::MediaTimeRange AssetProxy::durationAsTimeRange() const { refuse("durationAsTimeRange"); }
plat::MediaTimeRange AssetProxy::timeRangeForAsset() const { refuse("timeRangeForAsset"); }
plat::MediaTimeRange AssetProxy::timeRangeForTrack(const TrackPtr &) const { refuse("timeRangeForTrack:"); }
plat::MediaTimeRange AssetProxy::timeRangeForTracks(const Tracks &) const { refuse("timeRangeForTracks:"); }
plat::MediaTimeRange AssetProxy::timeRangeForTrackName(const QString &) const { refuse("timeRangeForTrackName:"); }
QImage AssetProxy::copyCGImageRefFromAVSegmentForTargetTime(const plat::MediaTime &, const TrackPtr &,
                                                            plat::ErrorPtr *) const
{
    refuse("copyCGImageRefFromAVSegmentForTargetTime:appropriateTrack:error:");
}
QImage AssetProxy::copyImageForAsset() const { refuse("copyImageForAsset"); }
QImage AssetProxy::copyPDFImageForAsset(plat::ErrorPtr *) const { refuse("copyPDFImageForAsset"); }
bool AssetProxy::moveToTrashWithHandler(
    const std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)> &)
{
    refuse("moveToTrashWithHandler:");
}
bool AssetProxy::removeFromDisk(plat::ErrorPtr *) { refuse("removeFromDisk:"); }
