#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetAlias.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/AssetManager/CacheOperationQueue.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"

#include "QLXShared/Source/Categories/FileManagerSizes.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <chrono>

const QString AssetManager::kSerializerLabel = QStringLiteral("com.qlx.v3.AssetManager.serial");
const QString AssetManager::kClassName = QStringLiteral("AssetManager");
const QString AssetManager::kAssetsDictionaryKey = QStringLiteral("assetsDictionary");
const QString AssetManager::kAssetsAsArrayKey = QStringLiteral("assetsAsArray");
const QString AssetManager::kResolutionInProgressKey = QStringLiteral("resolutionInProgress");
const QString AssetManager::kPasteboardAssetReference = QStringLiteral("com.quillobrantex.AssetReference");

AssetCopyFeedback::~AssetCopyFeedback() = default;

namespace asset_manager_detail {

AssetManager::Clock hostClock()
{
    return AssetManager::Clock {[] { return plat::HostClock::now(); },
                                [](double seconds) { QThread::usleep(static_cast<unsigned long>(seconds * 1e6)); }};
}

} // namespace asset_manager_detail

using namespace asset_manager_detail;

std::shared_ptr<AssetManager> AssetManager::assetManager()
{
    auto manager = std::make_shared<AssetManager>();
    ObjectDeallocationManager::trackObject(manager);
    return manager;
}

std::shared_ptr<AssetManager> AssetManager::assetManagerUsingResolver(
    const std::shared_ptr<AssetManagerResolver> &resolver)
{
    auto manager = assetManager();
    manager->setResolver(resolver);
    return manager;
}

AssetManager::AssetManager()
    : m_serializer(Serializer::serializerWithQueueName(kSerializerLabel))
    , m_clock(hostClock())
    , m_mediaOpener(
          [](const QString &path, plat::ErrorPtr *error) { return plat::MediaAsset::assetWithPath(path, error); })
    , m_valueProbe(&AssetValueLoading::defaultProbe)
    , m_freeSpaceQuery([](const QString &path, plat::ErrorPtr *error) {
        return FileManagerNameForTempFile::freeSpaceOnVolumeWithPath(path, error);
    })
    , m_waveformOperationQueue(
          std::make_unique<CacheOperationQueue>(QStringLiteral("com.qlx.v3.AssetManager.waveforms")))
    , m_videoThumbnailOperationQueue(
          std::make_unique<CacheOperationQueue>(QStringLiteral("com.qlx.v3.AssetManager.thumbnails")))
{}

AssetManager::~AssetManager()
{
    m_videoThumbnailOperationQueue->cancelAllOperations();
    m_waveformOperationQueue->cancelAllOperations();
}

std::shared_ptr<AssetManagerResolver> AssetManager::resolver() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_resolver.lock();
}

void AssetManager::setResolver(const std::shared_ptr<AssetManagerResolver> &resolver)
{
    std::lock_guard lock(m_propertyMutex);
    m_resolver = resolver;
}

void AssetManager::setClock(Clock clock)
{
    std::lock_guard lock(m_propertyMutex);
    m_clock = std::move(clock);
}

AssetManager::Clock AssetManager::clock() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_clock;
}

void AssetManager::setMediaOpener(MediaOpener opener)
{
    std::lock_guard lock(m_propertyMutex);
    m_mediaOpener = std::move(opener);
}

void AssetManager::setValueProbe(AssetValueLoading::Probe probe)
{
    std::lock_guard lock(m_propertyMutex);
    m_valueProbe = std::move(probe);
}

void AssetManager::setErrorPresenter(ErrorPresenter presenter)
{
    std::lock_guard lock(m_propertyMutex);
    m_errorPresenter = std::move(presenter);
}

void AssetManager::setFreeSpaceQuery(FreeSpaceQuery query)
{
    std::lock_guard lock(m_propertyMutex);
    m_freeSpaceQuery = std::move(query);
}

void AssetManager::presentError(const plat::ErrorPtr &error) const
{
    ErrorPresenter presenter;
    {
        std::lock_guard lock(m_propertyMutex);
        presenter = m_errorPresenter;
    }
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync, "%@",
                 error ? error->localizedDescription() : QString());
    if (presenter)
        Serializer::asyncOnMain([presenter, error] { presenter(error); });
}

QVariant AssetManager::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kResolutionInProgressKey)
        return resolutionInProgress();
    if (key == kAssetsDictionaryKey || key == kAssetsAsArrayKey)
        return loadedAssetURLs();
    return plat::Observable::valueForKey(key, error);
}

// --- The cache ---------------------------------------------------------

AssetManager::Entry AssetManager::entryForURL(const QString &path) const
{
    Entry entry;
    m_serializer->serialize([&] {
        const auto it = m_assetsDictionary.find(path);
        if (it != m_assetsDictionary.end())
            entry = it->second;
    });
    return entry;
}

void AssetManager::storeEntry(const QString &path, Entry entry)
{
    m_serializer->serialize([&] {
        m_assetsDictionary[path] = std::move(entry);
        fireChangesToAssetsProperties();
    });
}

void AssetManager::removeEntry(const QString &path)
{
    m_serializer->serialize([&] {
        if (m_assetsDictionary.erase(path) > 0)
            fireChangesToAssetsProperties();
    });
}

AssetPtr AssetManager::lookupAssetForURL(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    return entryForURL(path).asset;
}

QStringList AssetManager::loadedAssetURLs() const
{
    QStringList urls;
    m_serializer->serialize([&] {
        for (const auto &[path, entry] : m_assetsDictionary)
            urls.append(path);
    });
    return urls;
}

std::vector<AssetPtr> AssetManager::assetsAsArray() const
{
    std::vector<AssetPtr> assets;
    for (const QString &path : loadedAssetURLs()) {
        // An entry removed meanwhile is skipped.
        if (AssetPtr asset = lookupAssetForURL(path))
            assets.push_back(std::move(asset));
    }
    return assets;
}

std::vector<AssetPtr> AssetManager::allAssetObjectsCopy() const
{
    std::vector<AssetPtr> assets;
    m_serializer->serialize([&] {
        for (const auto &[path, entry] : m_assetsDictionary)
            assets.push_back(entry.asset);
    });
    return assets;
}

AssetPtr AssetManager::lookupLoadedAssetHavingTrackWithName(const QString &trackName) const
{
    AssetPtr found;
    m_serializer->serialize([&] {
        for (const auto &[path, entry] : m_assetsDictionary) {
            if (entry.asset && entry.asset->trackWithQLXTrackName(trackName)) {
                found = entry.asset;
                return;
            }
        }
    });
    return found;
}

AssetPtr AssetManager::lookupAssetForAVTrack(const plat::MediaAssetTrackPtr &track) const
{
    if (!track)
        return nullptr;
    AssetPtr found;
    m_serializer->serialize([&] {
        for (const AssetPtr &asset : allAssetObjectsCopy()) {
            if (asset && asset->managesTrack(track)) {
                found = asset;
                return;
            }
        }
    });
    return found;
}

plat::MediaAssetTrackPtr AssetManager::findTrack(const plat::MediaAssetTrackPtr &track, const Asset *fromAsset,
                                                 const Asset *withinAsset)
{
    return withinAsset ? withinAsset->findTrackEquivalentTo(track, fromAsset) : nullptr;
}

AssetPtr AssetManager::getThisAMsAssetFor(const AssetPtr &asset, plat::ErrorPtr *error) const
{
    if (!asset)
        return nullptr;
    for (const AssetPtr &own : assetsAsArray()) {
        if (own->isEqual(asset.get()))
            return own;
    }
    const AssetPtr found = lookupAssetForURL(asset->URL());
    if (!found) {
        ErrorDomain::setError(error, "No asset exists in the Manager with URL %@", asset->URL());
        return nullptr;
    }
    if (const auto alias = std::dynamic_pointer_cast<AssetAlias>(asset))
        return alias->createNewAliasWithThisAsset(found, error);
    return found;
}

// --- Loading -----------------------------------------------------------

QString AssetManager::resolveURL(const QString &path) const
{
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    if (!currentResolver || path.isEmpty() || QFileInfo::exists(path))
        return path;
    return currentResolver->resolveRelativeURLToAbsoluteURL(path);
}

AssetPtr AssetManager::createAssetInstance(const plat::MediaAssetPtr &avasset, plat::ErrorPtr *error) const
{
    if (!avasset)
        return nullptr;
    if (ScreencastAsset::metadataExistsForAVURLAsset(avasset)) {
        const std::shared_ptr<MetadataRecorder> metadata = ScreencastAsset::loadAndVerifyMetadataFrom(avasset);
        if (!metadata) {
            ErrorDomain::setError(
                error, "There was an associated metadata object at %@, but got nil when trying to load it in",
                avasset->path());
            return nullptr;
        }
        return ScreencastAsset::assetWithAVAsset(avasset, metadata);
    }
    return Asset::assetWithAVAsset(avasset);
}

AssetPtr AssetManager::loadNewAssetWithURL(const QString &path, plat::ErrorPtr *error)
{
    if (AssetPtr cached = lookupAssetForURL(path))
        return cached;
    return loadNewEntryWithURL(path, error).asset;
}

AssetManager::Entry AssetManager::loadNewEntryWithURL(const QString &path, plat::ErrorPtr *error)
{
    if (path.isEmpty())
        plat::Exception::raise(QStringLiteral("InvalidURL"), "Cannot load a movie for a nil URL");
    if (!QFileInfo(path).isFile()) {
        ErrorDomain::setError(error, "The file %@ doesn't exist", path);
        return {};
    }
    MediaOpener opener;
    AssetValueLoading::Probe probe;
    {
        std::lock_guard lock(m_propertyMutex);
        opener = m_mediaOpener;
        probe = m_valueProbe;
    }
    Entry result;
    m_serializer->serialize([&] {
        // Another thread may have loaded it meanwhile.
        if (Entry cached = entryForURL(path); cached.asset) {
            result = cached;
            return;
        }
        const plat::MediaAssetPtr avasset = opener(path, error);
        const AssetPtr asset = createAssetInstance(avasset, error);
        if (!avasset || !asset)
            return;
        auto loading = std::make_shared<AssetValueLoading>();
        storeEntry(path, Entry {asset, loading});
        // A load that fails leaves the cache, also when no one waits for it.
        const std::weak_ptr<AssetManager> weakManager = weak_from_this();
        const std::weak_ptr<AssetValueLoading> weakLoading = loading;
        loading->load(asset, {AssetValueLoading::kDurationKey, AssetValueLoading::kNaturalSizeKey}, probe,
                      plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background),
                      [weakManager, weakLoading, path](bool allLoaded) {
                          const auto manager = weakManager.lock();
                          const auto failed = weakLoading.lock();
                          if (!allLoaded && manager && failed)
                              manager->expireFailedLoading(path, failed);
                      });
        result = Entry {asset, loading};
    });
    return result;
}

AssetPtr AssetManager::loadAndWaitForAsset(const QString &path, plat::ErrorPtr *error)
{
    if (path.isEmpty())
        plat::Exception::raise(kClassName, "url cannot be nil");
    const QString resolved = resolveURL(path);
    if (resolved.isEmpty()) {
        ErrorDomain::setError(error, "The URL \"%@\" self.resovledURL'd to nil, can't find the asset", path);
        return nullptr;
    }
    if (AssetPtr cached = lookupAssetForURL(resolved))
        return cached;

    plat::ErrorPtr loadError;
    const Entry entered = loadNewEntryWithURL(resolved, &loadError);
    const AssetPtr started = entered.asset;
    if (!started) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to load asset for URL %@, error: %@", resolved,
               loadError ? loadError->localizedDescription() : QStringLiteral("<no error ptr>"));
        if (error)
            *error = loadError;
        return nullptr;
    }

    const AssetValueLoadingPtr loading = entered.loading;
    const Clock waitClock = clock();
    const plat::HostClock::Ticks start = waitClock.now();
    const auto elapsedSeconds = [&] { return plat::HostClock::toSeconds(waitClock.now() - start); };
    AssetPtr result;
    plat::ErrorPtr waitError;
    bool failed = false;
    for (;;) {
        waitClock.sleep(kLoadPollSeconds);
        // The loading started is watched, not the cache: a failed load
        // leaves the cache at once, and its error is what the caller gets.
        plat::ErrorPtr statusError;
        if (isEntryLoaded(resolved, {started, loading}, &statusError)) {
            const AssetPtr asset = lookupAssetForURL(resolved);
            const plat::MediaTimeRange range = asset ? asset->timeRangeForAsset() : plat::MediaTimeRange::invalid();
            if (!asset) {
                ErrorDomain::setError(&waitError, "The asset at %@ was unloaded while it was being loaded", resolved);
                failed = true;
            } else if (range.isValid()) {
                result = asset;
            } else {
                ErrorDomain::setError(&waitError, "Asset at URL %@ exists, but it has an invalid time range of %@",
                                      resolved, StringCMTimeAdditions::niceStringForCMTimeRange(range, 4));
                failed = true;
            }
            break;
        }
        if (statusError) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "There was an error while loading %@, %@", resolved,
                   statusError->localizedDescription());
            waitError = statusError;
            failed = true;
            break;
        }
        // Unloaded by another thread meanwhile: nothing is coming any more.
        if (!doesAssetExistForURL(resolved)) {
            ErrorDomain::setError(&waitError, "The asset at %@ was unloaded while it was being loaded", resolved);
            failed = true;
            break;
        }
        if (elapsedSeconds() >= kLoadTimeLimitSeconds)
            break;
    }
    // A ready asset wins over the clock; anything else past the limit timed out.
    if (!result && !failed && elapsedSeconds() >= kLoadTimeLimitSeconds) {
        ErrorDomain::setError(&waitError, "Unable to load asset %@. Timed out while waiting for it to be ready",
                              resolved);
    }
    if (!result) {
        // Nothing that failed or timed out stays in the cache.
        unloadAssetAndExpireFromCache(resolved);
        if (error)
            *error = waitError;
    }
    return result;
}

AssetPtr AssetManager::loadExternalAssetIntoManager(const AssetPtr &asset, plat::ErrorPtr *error)
{
    const QString url = asset ? asset->URL() : QString();
    if (url.isEmpty()) {
        ErrorDomain::setError(error, "Cannot load asset %@ into the manager, it doesn't have a URL",
                              asset ? asset->description() : QStringLiteral("(null)"));
        return nullptr;
    }
    return loadAndWaitForAsset(url, error);
}

void AssetManager::expireFailedLoading(const QString &path, const AssetValueLoadingPtr &loading)
{
    // Pictures have no such values to load: they count as loaded anyway.
    if (!Asset::doesURLRepresentAVFPlayableMedia(path))
        return;
    m_serializer->serialize([&] {
        const auto it = m_assetsDictionary.find(path);
        if (it == m_assetsDictionary.end() || it->second.loading != loading)
            return; // unloaded, or loaded again, meanwhile
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync,
                     "The asset with URL %@ could not be loaded: it leaves the cache", path);
        removeEntry(path);
    });
}

bool AssetManager::isAssetLoaded(const QString &path, plat::ErrorPtr *error) const
{
    return isEntryLoaded(path, entryForURL(path), error);
}

bool AssetManager::isEntryLoaded(const QString &path, const Entry &entry, plat::ErrorPtr *error)
{
    if (!entry.asset)
        return false;
    if (!Asset::doesURLRepresentAVFPlayableMedia(path))
        return true;
    if (!entry.loading)
        return true;
    plat::ErrorPtr statusError;
    const auto duration = entry.loading->statusOfValueForKey(AssetValueLoading::kDurationKey, &statusError);
    if (statusError) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting duration status of %@ - %@", path,
               statusError->localizedDescription());
        if (error)
            *error = statusError;
        return false;
    }
    const auto size = entry.loading->statusOfValueForKey(AssetValueLoading::kNaturalSizeKey, &statusError);
    if (statusError) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting status of %@ - %@", path,
               statusError->localizedDescription());
        if (error)
            *error = statusError;
        return false;
    }
    return duration == AssetValueLoading::Status::Loaded && size == AssetValueLoading::Status::Loaded;
}

bool AssetManager::isThisAssetUsable(const plat::MediaAssetPtr &avasset, plat::ErrorPtr *)
{
    // An opened movie has read its duration and tracks; there is nothing to
    // wait for, only to judge.
    if (!avasset) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Did not get expected properties for %@. durationStatus: %d, %tracksStatus = %d",
               QStringLiteral("(null)"), 0, 0);
        return false;
    }
    const plat::MediaTime duration = avasset->duration();
    const std::size_t trackCount = avasset->tracks().size();
    if (trackCount > 0 && duration.isValid() && duration != plat::MediaTime::zero())
        return true;
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unusable asset %@. assetDuration: %@, numTracks: %d", avasset->path(),
           StringCMTimeAdditions::stringForCMTime(duration), static_cast<int>(trackCount));
    return false;
}

// --- Unloading ---------------------------------------------------------

void AssetManager::unloadAssetAndExpireFromCache(const QString &path)
{
    if (path.isEmpty())
        return;
    m_serializer->serialize([&] {
        if (m_assetsDictionary.find(path) == m_assetsDictionary.end())
            return;
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagInfo, kQLXLogAsync, "Unloading asset with URL %@ from cache",
                     path);
        removeEntry(path);
    });
}

void AssetManager::expireAssetFromCache(const AssetPtr &asset)
{
    if (asset)
        unloadAssetAndExpireFromCache(asset->URL());
}

void AssetManager::fireChangesToAssetsProperties()
{
    willChange(kAssetsDictionaryKey);
    didChange(kAssetsDictionaryKey);
    willChange(kAssetsAsArrayKey);
    didChange(kAssetsAsArrayKey);
}

// --- Project folders ---------------------------------------------------

QString AssetManager::baseProjectFolder() const
{
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    return currentResolver ? currentResolver->absolutePathToOriginatingDocument() : QString();
}

float AssetManager::sizeInMB() const
{
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    const QString folder = currentResolver ? currentResolver->resolveRelativeURLToAbsoluteURL(QString()) : QString();
    return folder.isEmpty() ? 0.0f : FileManagerNameForTempFile::sizeOfFolderInMb(folder);
}
