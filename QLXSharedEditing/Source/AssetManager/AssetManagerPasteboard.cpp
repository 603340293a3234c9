// Asset references on the clipboard: what travels is the file's location
// and, for an alias, its name and track references, never the file.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetAlias.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

namespace asset_manager_pasteboard_detail {

const QString kTypeKey = QStringLiteral("type");
const QString kURLKey = QStringLiteral("url");
const QString kReadableNameKey = QStringLiteral("readableName");
const QString kReferencesKey = QStringLiteral("references");
// The clipboard type of file locations.
const QString kFileURLType = QStringLiteral("text/uri-list");

enum ReferenceType { kPlainAsset = 0, kAliasAsset = 1 };

} // namespace asset_manager_pasteboard_detail

using namespace asset_manager_pasteboard_detail;

QByteArray AssetManager::assetReferenceFrom(const Asset &asset)
{
    QVariantMap reference;
    reference.insert(kTypeKey, int(kPlainAsset));
    reference.insert(kURLKey, QUrl::fromLocalFile(asset.URL()).toString());
    return plat::KeyedArchiver::archivedDataWithRootValue(reference);
}

QByteArray AssetManager::assetReferenceForAlias(const Asset &asset, const Asset::Tracks &tracks,
                                                const QString &readableName)
{
    QVariantMap reference;
    reference.insert(kTypeKey, int(kAliasAsset));
    reference.insert(kURLKey, QUrl::fromLocalFile(asset.URL()).toString());
    reference.insert(kReadableNameKey, readableName);
    reference.insert(kReferencesKey, Asset::createTrackReferencesFrom(tracks));
    return plat::KeyedArchiver::archivedDataWithRootValue(reference);
}

AssetPtr AssetManager::hydrateAssetReference(const QVariantMap &reference, plat::ErrorPtr *error)
{
    if (reference.isEmpty() || !reference.contains(kTypeKey))
        return nullptr;
    const QString text = reference.value(kURLKey).toString();
    if (text.isEmpty()) {
        ErrorDomain::setError(error, "Cannot hydrate %@, the URL is nil", QStringList(reference.keys()).join(", "));
        return nullptr;
    }
    // Only local files: a reference must never make the editor open a
    // network location.
    const QUrl url(text);
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        ErrorDomain::setError(error, "Cannot hydrate %@, only local files can be pasted", text);
        return nullptr;
    }
    const QString path = url.toLocalFile();
    plat::ErrorPtr openError;
    const plat::MediaAssetPtr avasset = plat::MediaAsset::assetWithPath(path, &openError);
    if (!avasset) {
        ErrorDomain::setErrorCausedBy(error, openError, "Cannot create a new AVURLAsset with URL %@", path);
        return nullptr;
    }
    const AssetPtr asset = Asset::assetWithAVAsset(avasset);
    if (!asset) {
        ErrorDomain::setError(error, "Cannot create a new asset with URL %@", path);
        return nullptr;
    }
    if (reference.value(kTypeKey).toInt() != kAliasAsset)
        return asset;
    Asset::Tracks videoTracks;
    Asset::Tracks audioTracks;
    const QVariantList references = reference.value(kReferencesKey).toList();
    if (!asset->resolveReferencesToTracks(videoTracks, audioTracks,
                                          reference.contains(kReferencesKey) ? &references : nullptr))
        return asset;
    plat::ErrorPtr aliasError;
    const AssetAliasPtr alias = AssetAlias::aliasWithAssetThatNeedsToBeRetained(
        asset, videoTracks, audioTracks, reference.value(kReadableNameKey).toString(), &aliasError);
    // References that name no track of the file leave the plain asset.
    return alias ? AssetPtr(alias) : asset;
}

QStringList AssetManager::writableTypesForPasteboard() { return {kPasteboardAssetReference}; }

QStringList AssetManager::readableTypesForPasteboard() { return {kPasteboardAssetReference, kFileURLType}; }

QByteArray AssetManager::pasteboardPropertyListForType(const Asset &asset, const QString &type)
{
    if (type != kPasteboardAssetReference)
        return {};
    if (const auto *alias = dynamic_cast<const AssetAlias *>(&asset)) {
        const AssetPtr reference = alias->reference();
        if (!reference)
            return {};
        return assetReferenceForAlias(*reference, alias->tracks(), alias->readableName());
    }
    return assetReferenceFrom(asset);
}

AssetPtr AssetManager::assetWithPasteboardPropertyList(const QByteArray &data, const QString &type)
{
    plat::ErrorPtr error;
    AssetPtr asset;
    if (type == kPasteboardAssetReference) {
        const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses({}, data, &error);
        if (root.typeId() != QMetaType::QVariantMap)
            return nullptr;
        asset = hydrateAssetReference(root.toMap(), &error);
    } else if (type == kFileURLType) {
        const QList<QByteArray> lines = data.split('\n');
        const QUrl url(QString::fromUtf8(lines.value(0)).trimmed());
        QVariantMap reference;
        reference.insert(kTypeKey, int(kPlainAsset));
        reference.insert(kURLKey, url.toString());
        asset = hydrateAssetReference(reference, &error);
    } else {
        return nullptr;
    }
    if (error)
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Error hydrating asset object for property list %@, of type %@. Error: %@",
               QString::number(data.size()) + QStringLiteral(" bytes"), type, error->localizedDescription());
    return asset;
}

std::unique_ptr<QMimeData> AssetManager::mimeDataForAssets(const std::vector<AssetPtr> &assets)
{
    QVariantList references;
    for (const AssetPtr &asset : assets) {
        if (asset)
            references.append(pasteboardPropertyListForType(*asset, kPasteboardAssetReference));
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(kPasteboardAssetReference, plat::KeyedArchiver::archivedDataWithRootValue(references));
    return data;
}

std::vector<AssetPtr> AssetManager::assetsFromMimeData(const QMimeData &data)
{
    std::vector<AssetPtr> assets;
    if (data.hasFormat(kPasteboardAssetReference)) {
        plat::ErrorPtr error;
        const QVariantList references =
            plat::KeyedUnarchiver::unarchivedObjectOfClasses({}, data.data(kPasteboardAssetReference), &error).toList();
        for (const QVariant &reference : references) {
            if (AssetPtr asset = assetWithPasteboardPropertyList(reference.toByteArray(), kPasteboardAssetReference))
                assets.push_back(std::move(asset));
        }
        return assets;
    }
    // Locations of local files only: anything else is not opened.
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        if (AssetPtr asset = assetWithPasteboardPropertyList(url.toEncoded(), kFileURLType))
            assets.push_back(std::move(asset));
    }
    return assets;
}
