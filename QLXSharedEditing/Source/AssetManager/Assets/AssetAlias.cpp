#include "QLXSharedEditing/Source/AssetManager/Assets/AssetAlias.h"

#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

namespace asset_alias_detail {

// Archived with an asset's keys; decodes as an asset (and so as a proxy).
[[maybe_unused]] const bool kAssetAliasArchiveClassRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<AssetAlias>(
        QStringLiteral("AssetAlias"), Asset::kArchiveClassName, [] { return std::make_shared<Asset>(); });

QSet<QString> aliasTrackNames(const Asset::Tracks &tracks)
{
    QSet<QString> names;
    for (const Asset::TrackPtr &track : tracks) {
        const QString name = MediaAssetTrackAdditions::qlxMetadataTrackName(*track);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

} // namespace asset_alias_detail

using namespace asset_alias_detail;

std::shared_ptr<AssetAlias> AssetAlias::aliasWithAsset(const AssetPtr &asset, const Tracks &videoTracks,
                                                       const Tracks &audioTracks, const QString &readableName,
                                                       plat::ErrorPtr *error)
{
    if (readableName.isEmpty()) {
        ErrorDomain::setError(error, "Must specify a name for the Asset alias");
        return nullptr;
    }
    if (videoTracks.size() + audioTracks.size() == 0) {
        ErrorDomain::setError(error, "Must specify > 0 videoTracks for an Asset alias");
        return nullptr;
    }
    if (!asset) {
        ErrorDomain::setError(error, "No asset for the alias %@", readableName);
        return nullptr;
    }
    return std::make_shared<AssetAlias>(asset, videoTracks, audioTracks, readableName);
}

std::shared_ptr<AssetAlias> AssetAlias::aliasWithAssetThatNeedsToBeRetained(const AssetPtr &asset,
                                                                            const Tracks &videoTracks,
                                                                            const Tracks &audioTracks,
                                                                            const QString &readableName,
                                                                            plat::ErrorPtr *error)
{
    auto alias = aliasWithAsset(asset, videoTracks, audioTracks, readableName, error);
    if (alias)
        alias->m_retainedReference = asset;
    return alias;
}

std::shared_ptr<AssetAlias> AssetAlias::aliasWithAsset(const AssetPtr &asset, const TrackPtr &videoTrack,
                                                       const QString &readableName, plat::ErrorPtr *error)
{
    return aliasWithAsset(asset, videoTrack ? Tracks {videoTrack} : Tracks {}, Tracks {}, readableName, error);
}

AssetAlias::AssetAlias(const AssetPtr &asset, const Tracks &videoTracks, const Tracks &audioTracks,
                       const QString &readableName)
    : Asset(asset->avasset())
    , m_restrictedVideoTracks(videoTracks)
    , m_restrictedAudioTracks(audioTracks)
    , m_customReadableName(readableName)
    , m_reference(asset)
{
    setRelativePath(asset->relativePath());
}

AssetAlias::~AssetAlias() = default;

std::shared_ptr<AssetAlias> AssetAlias::createNewAliasWithThisAsset(const AssetPtr &asset, plat::ErrorPtr *error) const
{
    if (!asset) {
        ErrorDomain::setError(error, "No asset for the alias %@", m_customReadableName);
        return nullptr;
    }
    const Tracks video = asset->videoTracksMatchingNames(videoTrackNames().values());
    const QSet<QString> audioNames = audioTrackNames();
    const Tracks audio = audioNames.isEmpty() ? Tracks {} : asset->audioTracksMatchingNames(audioNames.values());
    return aliasWithAsset(asset, video, audio, readableName(), error);
}

AssetPtr AssetAlias::reference() const
{
    if (AssetPtr live = m_reference.lock())
        return live;
    return m_retainedReference;
}

QSet<QString> AssetAlias::videoTrackNames() const { return aliasTrackNames(m_restrictedVideoTracks); }

QSet<QString> AssetAlias::audioTrackNames() const { return aliasTrackNames(m_restrictedAudioTracks); }

bool AssetAlias::isEqualToAlias(const AssetAlias *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return m_restrictedVideoTracks == other->m_restrictedVideoTracks
           && m_restrictedAudioTracks == other->m_restrictedAudioTracks
           && m_customReadableName == other->m_customReadableName;
}

QString AssetAlias::readableName() const { return m_customReadableName; }

Asset::Tracks AssetAlias::tracks() const
{
    Tracks all = m_restrictedVideoTracks;
    all.insert(all.end(), m_restrictedAudioTracks.begin(), m_restrictedAudioTracks.end());
    return all;
}

Asset::Tracks AssetAlias::videoTracks() const { return m_restrictedVideoTracks; }

Asset::Tracks AssetAlias::audioTracks() const { return m_restrictedAudioTracks; }

QSet<QString> AssetAlias::trackNames() const { return videoTrackNames() | audioTrackNames(); }

bool AssetAlias::isEqualToAsset(const Asset *other) const
{
    return isEqualToAlias(dynamic_cast<const AssetAlias *>(other));
}

std::size_t AssetAlias::hash() const
{
    const auto hashOfTracks = [](const Tracks &tracks) {
        std::uint64_t value = 1;
        for (const TrackPtr &track : tracks)
            value = value * 31 + std::hash<const void *>()(track.get());
        return value;
    };
    return static_cast<std::size_t>(hashOfTracks(m_restrictedVideoTracks) * 961
                                    + hashOfTracks(m_restrictedAudioTracks) * 31 + qHash(m_customReadableName));
}

AssetPtr AssetAlias::referenceFreeToChange(plat::ErrorPtr *error) const
{
    AssetPtr asset = reference();
    if (!asset) {
        ErrorDomain::setError(error, "The alias %@ refers to no asset any more", m_customReadableName);
        return nullptr;
    }
    // Held here (the local) and, when retained, by the alias: anything more is
    // another user of the whole file.
    const long ownHolds = 1 + (m_retainedReference ? 1 : 0);
    if (asset.use_count() > ownHolds) {
        ErrorDomain::setError(error, "The file %@ is used by the whole recording; the alias %@ cannot remove it",
                              asset->URL(), m_customReadableName);
        return nullptr;
    }
    return asset;
}

bool AssetAlias::moveToTrashWithHandler(
    const std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)> &handler)
{
    plat::ErrorPtr error;
    const AssetPtr asset = referenceFreeToChange(&error);
    if (!asset) {
        if (handler)
            handler(false, {}, error);
        return false;
    }
    return asset->moveToTrashWithHandler(handler);
}

bool AssetAlias::removeFromDisk(plat::ErrorPtr *error)
{
    const AssetPtr asset = referenceFreeToChange(error);
    return asset && asset->removeFromDisk(error);
}
