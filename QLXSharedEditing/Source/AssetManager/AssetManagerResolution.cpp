// Resolution: the references of a decoded or pasted project become loaded
// assets of this manager, handed to the segments that use them.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <unordered_map>

namespace asset_manager_resolution_detail {

bool isProxy(const AssetPtr &asset) { return std::dynamic_pointer_cast<AssetProxy>(asset) != nullptr; }

} // namespace asset_manager_resolution_detail

using namespace asset_manager_resolution_detail;

bool AssetManager::resolveAssetForSegment(AssetUser &user, QString *relativeURLOut, plat::ErrorPtr *error)
{
    const AssetPtr asset = user.asset();
    QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync, "Resolving for: %@",
                 asset ? asset->description() : QStringLiteral("(no asset)"));
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    const QString relativeURL = currentResolver && asset ? currentResolver->resolveRelativePath(*asset, error)
                                                         : QString();
    if (relativeURLOut)
        *relativeURLOut = relativeURL;
    if (relativeURL.isEmpty()) {
        user.assetResolverCouldNotResolve(asset, error ? *error : nullptr);
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagWarning, kQLXLogAsync,
                     "Relative URL is nil - might get an unexpected result here");
        return false;
    }
    plat::ErrorPtr loadError;
    const AssetPtr loaded = loadAndWaitForAsset(relativeURL, &loadError);
    if (!loaded) {
        ErrorDomain::setErrorCausedBy(error, loadError, "Could not resolve the asset with URL %@", relativeURL);
        return false;
    }
    QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync, "Resolved %@ -> %@",
                 asset ? asset->relativePath() : QString(), loaded->URL());
    return user.replaceAssetReference(loaded, error);
}

bool AssetManager::resolveAssetUserSegment(AssetUser *user, QString *relativeURLOut, plat::ErrorPtr *error)
{
    return user ? resolveAssetForSegment(*user, relativeURLOut, error) : true;
}

void AssetManager::expireNonProxyAssetURL(AssetUser *user)
{
    const AssetPtr asset = user ? user->asset() : nullptr;
    if (!asset || isProxy(asset))
        return;
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Expiring existing asset %@, reverting to a proxy",
                 asset->description());
    expireAssetFromCache(asset);
}

bool AssetManager::resolveAssetsForSegments(const std::vector<AssetUser *> &users, bool expire, plat::ErrorPtr *error)
{
    if (expire) {
        for (AssetUser *user : users)
            expireNonProxyAssetURL(user);
    }
    // Users of one asset object share its resolution: its file is looked up
    // and loaded once, however many segments of a long project play it.
    std::unordered_map<const Asset *, AssetPtr> resolved;
    bool allResolved = true;
    for (AssetUser *user : users) {
        if (!user)
            continue;
        const AssetPtr asset = user->asset();
        if (const auto found = asset ? resolved.find(asset.get()) : resolved.end(); found != resolved.end()) {
            if (!user->replaceAssetReference(found->second, error))
                allResolved = false;
            continue;
        }
        if (!resolveAssetUserSegment(user, nullptr, error)) {
            allResolved = false;
            continue;
        }
        if (asset)
            resolved.emplace(asset.get(), user->asset());
    }
    return allResolved;
}

bool AssetManager::resolveAssetsForSegmentWalk(const QString &groupDescription, const SegmentWalk &walk,
                                               const ResolutionHandler &handler)
{
    bool allResolved = true;
    QVariantMap unresolved;
    QStringList unresolvedOrder;
    // No redraw per resolved segment: one coalesced redraw follows.
    const RedrawQueuePtr redrawQueue = RedrawQueue::defaultRedrawQueue();
    redrawQueue->incrementCoalesceCount(
        plat::format("%s:%d (%s) - %@", __FILE__, __LINE__, __func__, QStringLiteral("Resolve assets")));
    assetResolutionInProgress();
    m_serializer->serialize([&] {
        walk([&](const QString &, AssetUser *user) { expireNonProxyAssetURL(user); });
        m_assetsResolvedThisRound.store(0);
        walk([&](const QString &uid, AssetUser *user) {
            QString relativeURL;
            plat::ErrorPtr segmentError;
            if (resolveAssetUserSegment(user, &relativeURL, &segmentError)) {
                m_assetsResolvedThisRound.fetch_add(1);
                return;
            }
            const QString key = relativeURL.isEmpty() ? uid : relativeURL;
            if (!unresolved.contains(key))
                unresolvedOrder.append(key);
            unresolved.insert(key, segmentError ? QVariant::fromValue(segmentError) : QVariant());
            allResolved = false;
        });
    });
    redrawQueue->decrementCoalesceCount(
        plat::format("%s:%d (%s) - %@", __FILE__, __LINE__, __func__, QStringLiteral("Finished resolving assets")));
    assetResolutionComplete();

    if (handler) {
        plat::ErrorPtr error;
        if (!unresolved.isEmpty()) {
            QString reason;
            for (const QString &key : unresolvedOrder) {
                reason += plat::format("Could not resolve item: %@\r\n", key);
                const plat::ErrorPtr itemError = unresolved.value(key).value<plat::ErrorPtr>();
                if (itemError)
                    reason += plat::format("  - Reason: %@\r\n\r\n", ErrorDomain::stringForErrorRecursive(itemError));
            }
            ErrorDomain::setErrorWithFailureReason(&error, reason, "Error resolving segments for group %@.",
                                                   groupDescription);
        }
        Serializer::asyncOnMain([handler, allResolved, error, unresolved] { handler(allResolved, error, unresolved); });
    }
    willChange(kAssetsDictionaryKey);
    didChange(kAssetsDictionaryKey);
    return allResolved;
}

bool AssetManager::resolveAssetsForGroup(GroupSegment &group, const ResolutionHandler &handler)
{
    const SegmentWalk walk = [&group](const SegmentVisitor &visit) {
        group.iterateSegmentsRecursively([&](const std::shared_ptr<GroupSegment> &, const GroupSegment::SegmentPtr &s) {
            if (s)
                visit(s->uid(), dynamic_cast<AssetUser *>(s.get()));
            return true;
        });
    };
    return resolveAssetsForSegmentWalk(group.description(), walk, handler);
}

void AssetManager::assetResolutionInProgress()
{
    willChange(kResolutionInProgressKey);
    const int count = m_assetResolutionCount.fetch_add(1) + 1;
    m_assetResolutionStartedAt.store(plat::HostClock::now());
    if (count == 1)
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync, "Asset resolution started");
    else
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "Asset resolution continues (incremented to: %d)", count);
    didChange(kResolutionInProgressKey);
}

void AssetManager::assetResolutionComplete()
{
    int current = m_assetResolutionCount.load();
    do {
        if (current <= 0)
            return;
    } while (!m_assetResolutionCount.compare_exchange_weak(current, current - 1));
    willChange(kResolutionInProgressKey);
    const int count = current - 1;
    const double seconds = plat::HostClock::toSeconds(plat::HostClock::now() - m_assetResolutionStartedAt.load());
    if (count > 0)
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "Asset resolution still in progress (reduced to: %d)", count);
    else
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "Asset resolution in finished. %d items took %2.4fs second(s)", m_assetsResolvedThisRound.load(),
                     seconds);
    didChange(kResolutionInProgressKey);
}

AssetPtr AssetManager::tryToFindAndLoadOriginalScreenCastAsset(plat::ErrorPtr *error)
{
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    if (!currentResolver)
        return nullptr;
    const QString folder = currentResolver->resolveRelativeURLToAbsoluteURL(QStringLiteral("."));
    if (folder.isEmpty())
        return nullptr;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    const QStringList trackNames {kTrackNameApplicationAudio, kTrackNameMicrophone, kTrackNameScreenInput,
                                  kTrackNameCamera};
    const auto hasRecordingTrack = [&](const AssetPtr &asset) {
        return std::any_of(trackNames.begin(), trackNames.end(),
                           [&](const QString &name) { return asset->trackWithQLXTrackName(name) != nullptr; });
    };
    for (const QString &name : names) {
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync, "Found %@", name);
        if (urlRepresentsMetadata(name))
            continue;
        const QString path = currentResolver->resolveRelativeURLToAbsoluteURL(name);
        if (path.isEmpty())
            continue;
        // Only the file that carries a recording track is the recording.
        const AssetPtr loaded = loadAndWaitForAsset(path, error);
        if (loaded && hasRecordingTrack(loaded))
            return loaded;
    }
    for (const QString &trackName : trackNames) {
        if (AssetPtr found = lookupLoadedAssetHavingTrackWithName(trackName))
            return found;
    }
    return nullptr;
}

void AssetManager::loadOtherAssetsFromAssetsFolderCallHandlerAsycOnMain(bool callOnMain,
                                                                        const OtherAssetsHandler &handler)
{
    if (!handler)
        plat::Exception::raise(QStringLiteral("NoHandler"), "A completion handler is required");
    const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background)->async([weakSelf, callOnMain, handler] {
        const std::shared_ptr<AssetManager> self = weakSelf.lock();
        if (!self)
            return;
        const std::shared_ptr<AssetManagerResolver> currentResolver = self->resolver();
        const QString folder = currentResolver ? currentResolver->absolutePathToAssetsFolder() : QString();
        const QStringList names = folder.isEmpty()
                                      ? QStringList()
                                      : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        bool allLoaded = true;
        plat::ErrorPtr error;
        QMap<QString, plat::ErrorPtr> failures;
        for (const QString &name : names) {
            const QString extension = QFileInfo(name).suffix();
            if (extension.isEmpty() || extension == ScreencastAsset::kMetadataExtension)
                continue;
            const QString path = QDir(folder).filePath(name);
            if (self->doesAssetExistForURL(path))
                continue;
            QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "- Resolving unused asset: %@", path);
            plat::ErrorPtr loadError;
            if (!self->loadNewAssetWithURL(path, &loadError)) {
                failures.insert(path, loadError);
                if (allLoaded)
                    ErrorDomain::setError(&error, "Unable to load all of the assets into the manager");
                allLoaded = false;
            }
        }
        self->fireChangesToAssetsProperties();
        if (callOnMain)
            Serializer::asyncOnMain([=] { handler(allLoaded, QVariantMap(), failures, error); });
        else
            handler(allLoaded, QVariantMap(), failures, error);
    });
}

std::shared_ptr<ScreencastAsset> AssetManager::convertAssetIntoScreencastAsset(
    const AssetPtr &asset, const std::shared_ptr<MetadataRecorder> &metadata, plat::ErrorPtr *error)
{
    const QString url = asset ? asset->URL() : QString();
    if (!lookupAssetForURL(url)) {
        ErrorDomain::setError(error, "Unable to find the existing asset using URL %@", url);
        return nullptr;
    }
    const plat::MediaAssetPtr avasset = asset->avasset();
    const std::shared_ptr<ScreencastAsset> screencast = avasset && metadata
                                                            ? ScreencastAsset::assetWithAVAsset(avasset, metadata)
                                                            : nullptr;
    if (!screencast) {
        ErrorDomain::setError(error, "Failed to create the ScreencastAsset from %@ and %@, nil was returned", url,
                              metadata ? QStringLiteral("the recorded input") : QStringLiteral("(null)"));
        return nullptr;
    }
    if (!screencast->saveScreencastMetadata(error))
        return nullptr;
    AssetValueLoading::Probe probe;
    {
        std::lock_guard lock(m_propertyMutex);
        probe = m_valueProbe;
    }
    auto loading = std::make_shared<AssetValueLoading>();
    m_serializer->serialize([&] {
        expireAssetFromCache(asset);
        storeEntry(screencast->URL(), Entry {screencast, loading});
    });
    loading->load(screencast, {AssetValueLoading::kDurationKey, AssetValueLoading::kNaturalSizeKey}, probe,
                  plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background));
    return screencast;
}
