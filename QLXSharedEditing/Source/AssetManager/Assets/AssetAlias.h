#pragma once
// An asset restricted to some of another asset's tracks (one video track and
// chosen sound tracks of a recording, say) under a name of its own. It shares
// the file and the opened movie of the asset it refers to and answers track
// questions with its own tracks only. It is archived with an asset's keys
// only (archive class "AssetAlias", a subclass of "Asset") and decodes as a
// proxy like any asset.
//
// The file belongs to the whole recording: an alias moves it to the trash or
// removes it only when nothing but the alias holds the referenced asset, and
// refuses while the asset is in use elsewhere.
//
// Threads: fixed once made; no lock of its own (the base asset's mutex
// guards the inherited state).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

class QLXSHAREDEDITING_EXPORT AssetAlias : public Asset
{
public:
    // The alias, or null with *error when the name is missing ("Must specify
    // a name for the Asset alias") or there are no tracks ("Must specify > 0
    // videoTracks for an Asset alias").
    static std::shared_ptr<AssetAlias> aliasWithAsset(const AssetPtr &asset, const Tracks &videoTracks,
                                                      const Tracks &audioTracks, const QString &readableName,
                                                      plat::ErrorPtr *error = nullptr);
    // The same, holding the asset strongly (for an alias that is its only holder).
    static std::shared_ptr<AssetAlias> aliasWithAssetThatNeedsToBeRetained(const AssetPtr &asset,
                                                                           const Tracks &videoTracks,
                                                                           const Tracks &audioTracks,
                                                                           const QString &readableName,
                                                                           plat::ErrorPtr *error = nullptr);
    // One video track (or none) and no sound tracks.
    static std::shared_ptr<AssetAlias> aliasWithAsset(const AssetPtr &asset, const TrackPtr &videoTrack,
                                                      const QString &readableName, plat::ErrorPtr *error = nullptr);

    AssetAlias(const AssetPtr &asset, const Tracks &videoTracks, const Tracks &audioTracks,
               const QString &readableName);
    ~AssetAlias() override;

    // An alias of another asset with the tracks of the same names.
    std::shared_ptr<AssetAlias> createNewAliasWithThisAsset(const AssetPtr &asset,
                                                            plat::ErrorPtr *error = nullptr) const;

    // The referenced asset while it lives (or while the alias retains it).
    AssetPtr reference() const;
    const Tracks &restrictedVideoTracks() const { return m_restrictedVideoTracks; }
    const Tracks &restrictedAudioTracks() const { return m_restrictedAudioTracks; }
    QSet<QString> videoTrackNames() const;
    QSet<QString> audioTrackNames() const;
    bool isEqualToAlias(const AssetAlias *other) const;

    QString readableName() const override;
    Tracks tracks() const override;
    Tracks videoTracks() const override;
    Tracks audioTracks() const override;
    QSet<QString> trackNames() const override;
    bool isEqualToAsset(const Asset *other) const override;
    std::size_t hash() const override;
    bool moveToTrashWithHandler(
        const std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)> &handler) override;
    bool removeFromDisk(plat::ErrorPtr *error = nullptr) override;

private:
    // The referenced asset when nothing but this alias holds it; null (and
    // *error) otherwise.
    AssetPtr referenceFreeToChange(plat::ErrorPtr *error) const;

    Tracks m_restrictedVideoTracks;
    Tracks m_restrictedAudioTracks;
    QString m_customReadableName;
    std::weak_ptr<Asset> m_reference;
    AssetPtr m_retainedReference;
};

using AssetAliasPtr = std::shared_ptr<AssetAlias>;
