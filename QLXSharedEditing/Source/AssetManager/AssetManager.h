#pragma once
// The per-project keeper of media assets. It loads a media file into an Asset
// (or a ScreencastAsset when the file has a recorded-input side file), keeps
// every loaded asset in a cache keyed by the path it was loaded from, waits
// for the file's values, and answers lookups by path, by track name and by
// track. On top of that cache it resolves the assets of decoded projects,
// hands out one thumbnail cache per video track and one waveform cache per
// audio track, copies files into the project, moves them to the trash with
// undo, writes new pictures, and makes and reads asset references for the
// clipboard.
//
// Locations are absolute file paths. A load that fails or times out leaves
// nothing in the cache.
//
// Observable keys: "assetsDictionary" and "assetsAsArray" (announced after
// every change of the cache, on the thread that changed it, often the
// serializer's queue) and "resolutionInProgress" (on the resolving thread).
//
// Threads and locks: the serializer "com.qlx.v3.AssetManager.serial" owns the
// asset cache and makes the thumbnail and waveform caches; serialize() is
// re-entrant, so the manager's operations call each other from inside it. A
// group resolution runs on it and holds it while each file is waited for
// (other threads' queries wait meanwhile). The two maps of made caches and the
// pending requests for caches are guarded by m_cacheMapMutex (a leaf lock), so
// that drawing can read them without waiting for the serializer. The
// resolution count is atomic; the resolver and the delegates are guarded by
// m_propertyMutex (a leaf lock). Values load on the background global queue;
// cache operations run on two single-worker queues. Lock order: serializer
// queue, then the caches' own queues, then leaf mutexes.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/AssetManager/AssetValueLoading.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCacheDelegate.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCacheDelegate.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class AssetAlias;
class AssetManagerResolver;
class QMimeData;
class GroupSegment;
class CacheOperationQueue;
class MetadataRecorder;
class ScreencastAsset;
class Serializer;
class VideoThumbnailCache;
class WaveformCache;

namespace plat {
class UndoManager;
}

// Told how a copy into the project goes (on the copying thread).
class QLXSHAREDEDITING_EXPORT AssetCopyFeedback
{
public:
    virtual ~AssetCopyFeedback();
    struct Progress
    {
        QString kind; // "Copying Assets..."
        std::atomic<qint64> totalUnitCount {0};
        std::atomic<qint64> completedUnitCount {0};
        std::atomic<bool> cancelled {false};
    };
    virtual void assetManagerCopyingBegin(const std::shared_ptr<Progress> &progress, int expectedMode,
                                          quint64 totalSizeInBytes) = 0;
    virtual void assetManagerCopyingProgress(const QString &sourcePath, float progressOfThisURLFromZeroToOne) = 0;
};

class QLXSHAREDEDITING_EXPORT AssetManager : public plat::Observable,
                                             public WaveformCacheDelegate,
                                             public VideoThumbnailCacheDelegate,
                                             public std::enable_shared_from_this<AssetManager>
{
public:
    static const QString kSerializerLabel; // "com.qlx.v3.AssetManager.serial"
    static const QString kClassName; // "AssetManager": the domain of copy refusals
    static const QString kAssetsDictionaryKey; // "assetsDictionary"
    static const QString kAssetsAsArrayKey; // "assetsAsArray"
    static const QString kResolutionInProgressKey; // "resolutionInProgress"
    static const QString kPasteboardAssetReference; // "com.quillobrantex.AssetReference"
    // How long loadAndWaitForAsset waits, and how often it looks.
    static constexpr double kLoadTimeLimitSeconds = 10.0;
    static constexpr double kLoadPollSeconds = 1.0 / 60.0;

    // The host clock and the sleep of the loading wait (tests pass their own).
    struct Clock
    {
        std::function<plat::HostClock::Ticks()> now;
        std::function<void(double seconds)> sleep;
    };
    // Opens a file as a movie (tests pass slow or failing ones).
    using MediaOpener = std::function<plat::MediaAssetPtr(const QString &path, plat::ErrorPtr *error)>;
    // Shows an error to the user (the application sets it; on the main thread).
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;
    using CopyHandler = std::function<void(const std::shared_ptr<QMap<QString, QString>> &result, bool success,
                                           const plat::ErrorPtr &error)>;
    using CheckHandler =
        std::function<void(bool allReadable, const QMap<QString, plat::ErrorPtr> &missing,
                           const QMap<QString, plat::ErrorPtr> &unreadable, const plat::ErrorPtr &error)>;
    using ResolutionHandler =
        std::function<void(bool allResolved, const plat::ErrorPtr &error, const QVariantMap &unresolvedItems)>;
    using OtherAssetsHandler =
        std::function<void(bool allLoaded, const QVariantMap &unused, const QMap<QString, plat::ErrorPtr> &failures,
                           const plat::ErrorPtr &error)>;
    // Calls `visit` for every segment of a group and its nested groups, in
    // order: the segment's uid and, when it holds an asset, its AssetUser.
    using SegmentVisitor = std::function<void(const QString &uid, AssetUser *user)>;
    using SegmentWalk = std::function<void(const SegmentVisitor &visit)>;

    static std::shared_ptr<AssetManager> assetManager();
    static std::shared_ptr<AssetManager> assetManagerUsingResolver(
        const std::shared_ptr<AssetManagerResolver> &resolver);
    AssetManager();
    ~AssetManager() override;

    std::shared_ptr<AssetManagerResolver> resolver() const;
    void setResolver(const std::shared_ptr<AssetManagerResolver> &resolver);
    void setClock(Clock clock);
    void setMediaOpener(MediaOpener opener);
    void setValueProbe(AssetValueLoading::Probe probe);
    void setErrorPresenter(ErrorPresenter presenter);
    const std::shared_ptr<Serializer> &serializer() const { return m_serializer; }

    // --- The cache -------------------------------------------------------
    AssetPtr lookupAssetForURL(const QString &path) const;
    bool doesAssetExistForURL(const QString &path) const { return lookupAssetForURL(path) != nullptr; }
    QStringList loadedAssetURLs() const;
    std::vector<AssetPtr> assetsAsArray() const;
    std::vector<AssetPtr> allAssetObjectsCopy() const;
    AssetPtr lookupLoadedAssetHavingTrackWithName(const QString &trackName) const;
    AssetPtr lookupAssetForAVTrack(const plat::MediaAssetTrackPtr &track) const;
    static plat::MediaAssetTrackPtr findTrack(const plat::MediaAssetTrackPtr &track, const Asset *fromAsset,
                                              const Asset *withinAsset);
    // This manager's object for an asset from elsewhere (an alias comes back
    // as a new alias over the manager's asset); null with *error when the
    // manager has none for its file.
    AssetPtr getThisAMsAssetFor(const AssetPtr &asset, plat::ErrorPtr *error = nullptr) const;
    static QString urlForAsset(const Asset &asset) { return asset.URL(); }

    // --- Loading ---------------------------------------------------------
    // A path whose file does not exist goes through the resolver's mapping.
    QString resolveURL(const QString &path) const;
    // A ScreencastAsset when the movie has a readable side file, else an Asset.
    AssetPtr createAssetInstance(const plat::MediaAssetPtr &avasset, plat::ErrorPtr *error = nullptr) const;
    // The cached asset, or a newly opened and cached one whose values start
    // loading; does not wait. An empty path raises "InvalidURL".
    AssetPtr loadNewAssetWithURL(const QString &path, plat::ErrorPtr *error = nullptr);
    // The asset once its values are ready; waits at most about 10 s. An
    // empty path raises "AssetManager".
    AssetPtr loadAndWaitForAsset(const QString &path, plat::ErrorPtr *error = nullptr);
    AssetPtr loadExternalAssetWithURLIntoManager(const QString &path, plat::ErrorPtr *error = nullptr)
    {
        return loadAndWaitForAsset(path, error);
    }
    AssetPtr loadExternalAssetIntoManager(const AssetPtr &asset, plat::ErrorPtr *error = nullptr);
    bool isAssetLoaded(const QString &path, plat::ErrorPtr *error = nullptr) const;
    static bool isThisAssetUsable(const plat::MediaAssetPtr &avasset, plat::ErrorPtr *error = nullptr);

    // --- Unloading -------------------------------------------------------
    void unloadAssetAndExpireFromCache(const QString &path);
    void expireAssetFromCache(const AssetPtr &asset);
    void fireChangesToAssetsProperties();

    // --- Project folders -------------------------------------------------
    QString baseProjectFolder() const;
    float sizeInMB() const;

    // --- Resolution ------------------------------------------------------
    // Resolves every segment the walk visits (on the serializer, blocking the
    // caller); the handler runs afterwards on the main queue.
    bool resolveAssetsForSegmentWalk(const QString &groupDescription, const SegmentWalk &walk,
                                     const ResolutionHandler &handler);
    // The same over every segment of the group and its nested groups. The
    // default redraw queue holds its deliveries meanwhile.
    bool resolveAssetsForGroup(GroupSegment &group, const ResolutionHandler &handler);
    bool resolveAssetsForSegments(const std::vector<AssetUser *> &users, bool expire, plat::ErrorPtr *error = nullptr);
    bool resolveAssetsForSegments(const std::vector<AssetUser *> &users, plat::ErrorPtr *error = nullptr)
    {
        return resolveAssetsForSegments(users, true, error);
    }
    // A null user (a segment that holds no asset) resolves at once.
    bool resolveAssetUserSegment(AssetUser *user, QString *relativeURLOut, plat::ErrorPtr *error = nullptr);
    bool resolveAssetForSegment(AssetUser &user, QString *relativeURLOut, plat::ErrorPtr *error = nullptr);
    void expireNonProxyAssetURL(AssetUser *user);
    void assetResolutionInProgress();
    void assetResolutionComplete();
    bool resolutionInProgress() const { return m_assetResolutionCount.load() > 0; }
    int assetResolutionCount() const { return m_assetResolutionCount.load(); }
    int assetsResolvedThisRound() const { return m_assetsResolvedThisRound.load(); }
    AssetPtr tryToFindAndLoadOriginalScreenCastAsset(plat::ErrorPtr *error = nullptr);
    // Loads every file of the assets folder not loaded yet, in the
    // background; a null handler raises "NoHandler".
    void loadOtherAssetsFromAssetsFolderCallHandlerAsycOnMain(bool callOnMain, const OtherAssetsHandler &handler);
    std::shared_ptr<ScreencastAsset> convertAssetIntoScreencastAsset(const AssetPtr &asset,
                                                                     const std::shared_ptr<MetadataRecorder> &metadata,
                                                                     plat::ErrorPtr *error = nullptr);

    // --- Thumbnail and waveform caches -----------------------------------
    // The track's latest cache; without one, a new one is made and started on
    // the manager's queue (waiting for it): the waveform call answers the new
    // cache, the thumbnail call null.
    std::shared_ptr<VideoThumbnailCache> videoThumbnailCacheForTrack(const plat::MediaAssetTrackPtr &track,
                                                                     int visualTrackHeight);
    std::shared_ptr<WaveformCache> waveformCacheForTrack(const plat::MediaAssetTrackPtr &track);
    // The same for drawing, which must never wait for the manager (a group
    // resolution may hold its queue for seconds): the track's latest cache,
    // or null while there is none, in which case one is requested on the
    // manager's queue without waiting (once while a request is pending). Any
    // thread.
    std::shared_ptr<VideoThumbnailCache> videoThumbnailCacheForTrackWithoutWaiting(
        const plat::MediaAssetTrackPtr &track, int visualTrackHeight);
    std::shared_ptr<WaveformCache> waveformCacheForTrackWithoutWaiting(const plat::MediaAssetTrackPtr &track);
    void generateThumbnailOrWaveformCacheFor(const plat::MediaAssetTrackPtr &track, int visualTrackHeight);
    void generateWaveformCacheFor(const AssetPtr &asset);
    void generateThumbnailCacheFor(const AssetPtr &asset, const plat::MediaAssetTrackPtr &track, int visualTrackHeight);
    void cancelWaveformOperationsWith(const QString &key);
    void cancelVideoThumbOperationsWith(const QString &key);
    void throwAwayAllThumbnailCaches();
    std::shared_ptr<VideoThumbnailCacheDelegate> thumbnailCacheDelegate() const;
    void setThumbnailCacheDelegate(const std::weak_ptr<VideoThumbnailCacheDelegate> &delegate);
    std::shared_ptr<WaveformCacheDelegate> waveformCacheDelegate() const;
    void setWaveformCacheDelegate(const std::weak_ptr<WaveformCacheDelegate> &delegate);
    CacheOperationQueue &videoThumbnailOperationQueue() { return *m_videoThumbnailOperationQueue; }
    CacheOperationQueue &waveformOperationQueue() { return *m_waveformOperationQueue; }

    void videoThumbnailCacheBlockAvailable(VideoThumbnailCache &cache,
                                           const VideoThumbnailImageBlockPtr &block) override;
    void videoThumbnailCacheCompleted(VideoThumbnailCache &cache, bool withError, const plat::ErrorPtr &error) override;
    void waveformCacheBlockAvailable(WaveformCache &cache, const WaveformImageBlockPtr &block) override;
    void waveformCacheCompleted(WaveformCache &cache, bool withError, const plat::ErrorPtr &error) override;

    // --- Copying, trash, new pictures ------------------------------------
    // Returns at once; the check, the copy and the handler run on the
    // default-priority global queue.
    void copyAssetsIntoProject(const QStringList &paths, const std::shared_ptr<AssetCopyFeedback> &feedback,
                               const CopyHandler &handler);
    static void canURLBeLoadedByZephro(const QStringList &paths, const CheckHandler &handler);
    void performAssetCopy(const QStringList &paths, const std::shared_ptr<AssetCopyFeedback> &feedback,
                          const CopyHandler &handler);
    QMap<QString, QString> findIdenticalObjects(const QStringList &paths, QStringList *urlsWeDontHave);
    static QStringList addMetadataFilesToURLs(const QStringList &paths);
    bool verifyThatWeCanCopyAssetsIntoBaseFolder(const QStringList &paths, const CopyHandler &handler);
    void tidyUpAfterBadCopy(const QStringList &failedCopies, const QMap<QString, plat::ErrorPtr> &copyErrors,
                            const CopyHandler &handler);
    static QStringList filterOutMetadataURLS(const QStringList &paths);
    static bool urlRepresentsMetadata(const QString &path);
    // The free space of a folder's volume (tests pass their own).
    using FreeSpaceQuery = std::function<quint64(const QString &path, plat::ErrorPtr *error)>;
    void setFreeSpaceQuery(FreeSpaceQuery query);

    void unloadAssets(const std::vector<AssetPtr> &assets, bool moveFilesToTrash, plat::UndoManager *undoManager);
    void undoUnloadOfAssets(const QStringList &paths, plat::UndoManager *undoManager);
    void undoTrashAndUnloadOfAssets(const QVariantList &trashRecords, plat::UndoManager *undoManager);
    void unloadAssetURLs(const QStringList &paths, bool deleteEachAsRemoved);
    AssetPtr createNewAssetFromImage(const QImage &image, const QString &assetNameOnDisk,
                                     plat::ErrorPtr *error = nullptr);

    // --- Clipboard references --------------------------------------------
    static QByteArray assetReferenceFrom(const Asset &asset);
    static QByteArray assetReferenceForAlias(const Asset &asset, const Asset::Tracks &tracks,
                                             const QString &readableName);
    static AssetPtr hydrateAssetReference(const QVariantMap &reference, plat::ErrorPtr *error = nullptr);
    // The types an asset offers and reads.
    static QStringList writableTypesForPasteboard();
    static QStringList readableTypesForPasteboard();
    // The reference data an asset (or an alias) puts on the clipboard for the
    // type; empty for other types.
    static QByteArray pasteboardPropertyListForType(const Asset &asset, const QString &type);
    // The asset of clipboard data: a reference, or a local file (the
    // "text/uri-list" type); null for anything else.
    static AssetPtr assetWithPasteboardPropertyList(const QByteArray &data, const QString &type);
    // Clipboard contents (QClipboard, drag and drop) of assets: one reference
    // each, in order, under the reference type; and the assets read back from
    // references or local file locations.
    static std::unique_ptr<QMimeData> mimeDataForAssets(const std::vector<AssetPtr> &assets);
    static std::vector<AssetPtr> assetsFromMimeData(const QMimeData &data);

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;

private:
    struct Entry
    {
        AssetPtr asset;
        AssetValueLoadingPtr loading;
    };
    Entry entryForURL(const QString &path) const;
    // The cache's entry for the path, loading it first when there is none:
    // the asset together with the loading that was started for it, taken at
    // once (a load that fails leaves the cache as soon as it fails).
    Entry loadNewEntryWithURL(const QString &path, plat::ErrorPtr *error);
    void storeEntry(const QString &path, Entry entry);
    void removeEntry(const QString &path);
    // Takes a load that failed out of the cache, unless the path has another entry by now.
    void expireFailedLoading(const QString &path, const AssetValueLoadingPtr &loading);
    static bool isEntryLoaded(const QString &path, const Entry &entry, plat::ErrorPtr *error);
    void presentError(const plat::ErrorPtr &error) const;
    Clock clock() const;

    std::shared_ptr<Serializer> m_serializer;
    std::map<QString, Entry> m_assetsDictionary; // on m_serializer
    std::atomic<int> m_assetResolutionCount {0};
    std::atomic<int> m_assetsResolvedThisRound {0};
    std::atomic<plat::HostClock::Ticks> m_assetResolutionStartedAt {0};

    mutable std::mutex m_propertyMutex; // leaf
    std::weak_ptr<AssetManagerResolver> m_resolver;
    std::weak_ptr<WaveformCacheDelegate> m_waveformCacheDelegate;
    std::weak_ptr<VideoThumbnailCacheDelegate> m_thumbnailCacheDelegate;
    Clock m_clock;
    MediaOpener m_mediaOpener;
    AssetValueLoading::Probe m_valueProbe;
    ErrorPresenter m_errorPresenter;
    FreeSpaceQuery m_freeSpaceQuery;

    // Queues the making of the track's cache on m_serializer unless a request
    // for the track is pending.
    void requestCacheWithoutWaiting(const plat::MediaAssetTrackPtr &track, int visualTrackHeight);

    mutable std::mutex m_cacheMapMutex; // leaf: the two maps and the pending requests
    // Track -> latest cache; weak keys. Written on m_serializer.
    std::vector<std::pair<std::weak_ptr<const plat::MediaAssetTrack>, std::shared_ptr<VideoThumbnailCache>>>
        m_latestThumbnailCacheMap;
    std::vector<std::pair<std::weak_ptr<const plat::MediaAssetTrack>, std::shared_ptr<WaveformCache>>>
        m_latestWaveformCacheMap;
    // Tracks whose cache was requested without waiting and not made yet.
    std::vector<std::weak_ptr<const plat::MediaAssetTrack>> m_pendingCacheRequests;
    std::unique_ptr<CacheOperationQueue> m_waveformOperationQueue;
    std::unique_ptr<CacheOperationQueue> m_videoThumbnailOperationQueue;
};

using AssetManagerPtr = std::shared_ptr<AssetManager>;
