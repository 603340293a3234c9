// Resolution, the per-track caches, copying into the project, the trash with
// undo, new pictures and clipboard references of the asset manager.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetAlias.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/AssetManager/CacheOperationQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace assetfixtures;

namespace {

struct Fixture : ProjectFolder
{
    QString outside(const QString &name) const
    {
        QDir(folder.path()).mkpath(QStringLiteral("elsewhere"));
        return folder.filePath(QStringLiteral("elsewhere/") + name);
    }
};

// A segment that holds an asset, as resolution sees it.
class User : public AssetUser
{
public:
    explicit User(AssetPtr asset)
        : m_asset(std::move(asset))
    {}
    bool replaceAssetReference(const AssetPtr &asset, plat::ErrorPtr * = nullptr) override
    {
        m_asset = asset;
        ++replacements;
        return true;
    }
    bool resolveAssetReferences(plat::ErrorPtr * = nullptr) override { return true; }
    AssetPtr asset() const override { return m_asset; }
    void setAsset(const AssetPtr &asset) override { m_asset = asset; }
    void assetResolverCouldNotResolve(const AssetPtr &, const plat::ErrorPtr &) override { ++couldNotResolve; }
    int replacements = 0;
    int couldNotResolve = 0;

private:
    AssetPtr m_asset;
};

// The proxy an archived asset of that name comes back as.
AssetPtr proxyNamed(const QString &relativePath)
{
    auto decoded = std::make_shared<Asset>();
    decoded->setRelativePath(relativePath);
    return std::make_shared<AssetProxy>(decoded);
}

struct Result
{
    std::mutex mutex;
    bool done = false;
    bool success = false;
    plat::ErrorPtr error;
    QMap<QString, QString> map;
};

AssetManager::CopyHandler recordInto(const std::shared_ptr<Result> &result)
{
    return [result](const std::shared_ptr<QMap<QString, QString>> &map, bool success, const plat::ErrorPtr &error) {
        std::lock_guard lock(result->mutex);
        result->success = success;
        result->error = error;
        if (map)
            result->map = *map;
        result->done = true;
    };
}

bool waitFor(const std::shared_ptr<Result> &result)
{
    return vktest::waitUntil(
        [&] {
            std::lock_guard lock(result->mutex);
            return result->done;
        },
        60000);
}

class Feedback : public AssetCopyFeedback
{
public:
    void assetManagerCopyingBegin(const std::shared_ptr<Progress> &progress, int, quint64 total) override
    {
        std::lock_guard lock(mutex);
        begun = true;
        totalBytes = total;
        units = progress->totalUnitCount.load();
    }
    void assetManagerCopyingProgress(const QString &source, float fraction) override
    {
        std::lock_guard lock(mutex);
        fractions[source].append(fraction);
    }
    std::mutex mutex;
    bool begun = false;
    quint64 totalBytes = 0;
    qint64 units = 0;
    QMap<QString, QList<float>> fractions;
};

// Counts the redraws that carry its flags.
class RedrawCounter : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override
    {
        if (reason && (reason->redrawFlags() & kRedrawThumbnailsThrownAway))
            ++thrownAway;
    }
    std::atomic<int> thrownAway {0};
};

} // namespace

TEST(AssetManagerResolutionTest, ProxiesBecomeTheManagersAssetsAndFailuresAreListed)
{
    Fixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    User first(proxyNamed(QStringLiteral("clip.mov")));
    User second(proxyNamed(QStringLiteral("clip.mov")));
    User missing(proxyNamed(QStringLiteral("gone.mov")));
    std::vector<std::pair<QString, AssetUser *>> segments {
        {"uid-1", &first}, {"uid-shape", nullptr}, {"uid-2", &second}, {"uid-missing", &missing}};
    bool heldRedraws = true;
    const AssetManager::SegmentWalk walk = [&](const AssetManager::SegmentVisitor &visit) {
        heldRedraws = heldRedraws && RedrawQueue::defaultRedrawQueue()->isCoalescing();
        for (const auto &[uid, user] : segments)
            visit(uid, user);
    };
    QList<bool> progressSeen;
    const auto token = f.manager->observe(
        AssetManager::kResolutionInProgressKey, {},
        [&](const plat::KeyValueChange &) { progressSeen.append(f.manager->resolutionInProgress()); });

    bool handled = false;
    bool handlerAllResolved = true;
    plat::ErrorPtr handlerError;
    QVariantMap handlerItems;
    const bool allResolved = f.manager->resolveAssetsForSegmentWalk(
        QStringLiteral("group"), walk, [&](bool all, const plat::ErrorPtr &error, const QVariantMap &items) {
            handled = true;
            handlerAllResolved = all;
            handlerError = error;
            handlerItems = items;
        });
    EXPECT_FALSE(allResolved);
    EXPECT_FALSE(handled); // only queued for the main queue
    ASSERT_TRUE(vktest::waitUntil([&] { return handled; }));
    EXPECT_FALSE(handlerAllResolved);
    EXPECT_EQ(f.manager->assetsResolvedThisRound(), 3);
    ASSERT_TRUE(first.asset());
    EXPECT_EQ(first.asset(), second.asset());
    EXPECT_EQ(first.asset(), f.manager->lookupAssetForURL(movie));
    EXPECT_TRUE(std::dynamic_pointer_cast<AssetProxy>(missing.asset()));
    EXPECT_EQ(missing.couldNotResolve, 1);
    ASSERT_EQ(handlerItems.keys(), QStringList {"uid-missing"});
    EXPECT_FALSE(handlerItems.value("uid-missing").isValid());
    ASSERT_TRUE(handlerError);
    EXPECT_TRUE(handlerError->localizedFailureReason().contains(QStringLiteral("Could not resolve item: uid-missing")));
    EXPECT_EQ(progressSeen, (QList<bool> {true, false}));
    EXPECT_TRUE(heldRedraws);
    EXPECT_FALSE(RedrawQueue::defaultRedrawQueue()->isCoalescing());
    EXPECT_FALSE(f.manager->resolutionInProgress());

    // Resolving again expires the loaded asset first: a fresh object.
    const AssetPtr before = first.asset();
    EXPECT_TRUE(f.manager->resolveAssetsForSegments({&first}));
    EXPECT_NE(first.asset(), before);
    // Without expiry the cached one is reused.
    const AssetPtr cached = first.asset();
    EXPECT_TRUE(f.manager->resolveAssetsForSegments({&first, nullptr}, false));
    EXPECT_EQ(first.asset(), cached);

    // Overlapping resolutions keep the flag up until the last ends; extra ends do nothing.
    f.manager->assetResolutionInProgress();
    f.manager->assetResolutionInProgress();
    f.manager->assetResolutionComplete();
    EXPECT_TRUE(f.manager->resolutionInProgress());
    f.manager->assetResolutionComplete();
    f.manager->assetResolutionComplete();
    EXPECT_EQ(f.manager->assetResolutionCount(), 0);
}

TEST(AssetManagerResolutionTest, RecordingSearchAndTheOtherFilesOfTheAssetsFolder)
{
    Fixture f;
    // An unrelated picture sorts before the recording in the project folder.
    makePicture(f.folder.filePath(QStringLiteral("a-cover.png")));
    const QString movie = makeRecording(f.folder.filePath(QStringLiteral("recording.mov")));
    const AssetPtr found = f.manager->tryToFindAndLoadOriginalScreenCastAsset();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->URL(), movie);

    makeSound(f.inAssets(QStringLiteral("sound.wav")));
    makePicture(f.inAssets(QStringLiteral("pic.png")));
    QFile::copy(f.inAssets(QStringLiteral("pic.png")), f.inAssets(QStringLiteral("noextension")));
    QFile::copy(f.inAssets(QStringLiteral("pic.png")), f.inAssets(QStringLiteral("other.metadata")));
    f.manager->loadAndWaitForAsset(f.inAssets(QStringLiteral("pic.png")));
    bool called = false;
    bool allLoaded = false;
    QMap<QString, plat::ErrorPtr> failures;
    f.manager->loadOtherAssetsFromAssetsFolderCallHandlerAsycOnMain(
        true, [&](bool all, const QVariantMap &, const QMap<QString, plat::ErrorPtr> &failed, const plat::ErrorPtr &) {
            called = true;
            allLoaded = all;
            failures = failed;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return called; }, 30000));
    EXPECT_TRUE(allLoaded);
    EXPECT_TRUE(failures.isEmpty()) << failures.keys().join(", ").toStdString() << ": "
                                    << (failures.isEmpty() || !failures.first()
                                            ? std::string()
                                            : failures.first()->localizedDescription().toStdString());
    EXPECT_TRUE(f.manager->doesAssetExistForURL(f.inAssets(QStringLiteral("sound.wav"))));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(f.inAssets(QStringLiteral("noextension"))));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(f.inAssets(QStringLiteral("other.metadata"))));
    EXPECT_THROW(f.manager->loadOtherAssetsFromAssetsFolderCallHandlerAsycOnMain(false, {}), plat::Exception);
}

TEST(AssetManagerCachesTest, OneCachePerTrackRunOneAtATimeAndThrownAway)
{
    Fixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    const AssetPtr asset = f.manager->loadAndWaitForAsset(movie);
    ASSERT_TRUE(asset);
    const auto video = asset->videoTracks()[0];

    EXPECT_FALSE(f.manager->videoThumbnailCacheForTrack(video, 40));
    const auto thumbnails = f.manager->videoThumbnailCacheForTrack(video, 40);
    ASSERT_TRUE(thumbnails);
    EXPECT_EQ(f.manager->videoThumbnailCacheForTrack(video, 80), thumbnails);

    // One audio track asks; both audio tracks get caches.
    const auto waveform = f.manager->waveformCacheForTrack(asset->audioTracks()[0]);
    ASSERT_TRUE(waveform);
    const auto other = f.manager->waveformCacheForTrack(asset->audioTracks()[1]);
    ASSERT_TRUE(other);
    EXPECT_NE(other, waveform);

    f.manager->videoThumbnailOperationQueue().waitUntilAllOperationsAreFinished();
    f.manager->waveformOperationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_GT(thumbnails->count(), 0);
    EXPECT_GT(waveform->entryCount(), 0);
    const QString thumbnailFolder = thumbnails->uniqueKey();
    EXPECT_TRUE(QFileInfo(thumbnailFolder).isDir());

    const auto counter = std::make_shared<RedrawCounter>();
    RedrawQueue::defaultRedrawQueue()->registerObserver(counter, kRedrawThumbnailsThrownAway, 1);
    f.manager->throwAwayAllThumbnailCaches();
    EXPECT_TRUE(vktest::waitUntil([&] { return counter->thrownAway.load() == 1; }));
    RedrawQueue::defaultRedrawQueue()->deregisterObserver(counter.get());
    EXPECT_FALSE(QFileInfo::exists(thumbnailFolder));
    EXPECT_EQ(thumbnails->count(), 0);
    // The next request starts over.
    EXPECT_FALSE(f.manager->videoThumbnailCacheForTrack(video, 40));
    EXPECT_NE(f.manager->videoThumbnailCacheForTrack(video, 40), thumbnails);

    // A track of no loaded asset gets nothing, every time.
    const AssetPtr stranger = Asset::assetWithAVAsset(plat::MediaAsset::assetWithPath(movie));
    EXPECT_FALSE(f.manager->videoThumbnailCacheForTrack(stranger->videoTracks()[0], 40));
    EXPECT_FALSE(f.manager->videoThumbnailCacheForTrack(stranger->videoTracks()[0], 40));

    // Waveforms need a resolver.
    f.manager->setResolver(nullptr);
    EXPECT_THROW(f.manager->generateWaveformCacheFor(asset), plat::Exception);
}

TEST(AssetManagerCachesTest, OperationsWithTheSameKeyAreCancelled)
{
    CacheOperationQueue queue(QStringLiteral("test.cache.operations"));
    std::atomic<bool> release {false};
    std::atomic<int> ran {0};
    std::atomic<int> cancelled {0};
    auto add = [&](const QString &key, bool block) {
        queue.addOperation({key, nullptr,
                            [&, block] {
                                ++ran;
                                while (block && !release.load())
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            },
                            [&] { ++cancelled; }});
    };
    add("a", true);
    add("b", false);
    add("a", false);
    ASSERT_TRUE(vktest::waitUntil([&] { return ran.load() == 1; }));
    queue.cancelOperationsWithKey("a");
    EXPECT_EQ(cancelled.load(), 2); // the running one is told, the waiting one dropped
    release = true;
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 2);
}

TEST(AssetManagerCopyTest, CopiesWithProgressSkipsWhatItHasAndNamesSideFilesLikeTheirMovie)
{
    Fixture f;
    // The project already holds clip.mov and clip.metadata of another take.
    makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    ASSERT_TRUE(f.manager->loadAndWaitForAsset(f.inAssets(QStringLiteral("clip.mov"))));
    const QString existingTake = f.outside(QStringLiteral("identical.mov"));
    ASSERT_TRUE(QFile::copy(f.inAssets(QStringLiteral("clip.mov")), existingTake));

    QTemporaryDir source;
    const QString newTake = makeRecording(source.filePath(QStringLiteral("clip.mov")));
    {
        // Different content from the project's clip.mov.
        QFile file(newTake);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(64, '\0'));
    }
    const QString side = source.filePath(QStringLiteral("clip.metadata"));
    ASSERT_TRUE(plat::KeyedArchiver::archiveRootObject(
        std::shared_ptr<const plat::Coding>(std::make_shared<MetadataRecorder>()), side));
    // clip.metadata is free in the project, clip.mov is not: both become clip2.
    const auto feedback = std::make_shared<Feedback>();
    const auto result = std::make_shared<Result>();
    f.manager->copyAssetsIntoProject({newTake, existingTake}, feedback, recordInto(result));
    ASSERT_TRUE(waitFor(result));
    ASSERT_TRUE(result->success) << (result->error ? result->error->localizedDescription().toStdString() : "");
    EXPECT_EQ(result->map.value(existingTake), f.inAssets(QStringLiteral("clip.mov")));
    EXPECT_EQ(result->map.value(newTake), f.inAssets(QStringLiteral("clip2.mov")));
    EXPECT_TRUE(QFileInfo(f.inAssets(QStringLiteral("clip2.metadata"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(f.inAssets(QStringLiteral("clip.metadata"))));
    EXPECT_FALSE(QFileInfo::exists(f.inAssets(QStringLiteral("identical.mov"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<ScreencastAsset>(
        f.manager->lookupAssetForURL(f.inAssets(QStringLiteral("clip2.mov")))));
    std::lock_guard lock(feedback->mutex);
    EXPECT_TRUE(feedback->begun);
    EXPECT_EQ(feedback->units, 2);
    EXPECT_EQ(feedback->totalBytes, quint64(QFileInfo(newTake).size() + QFileInfo(side).size()));
    ASSERT_FALSE(feedback->fractions.value(newTake).isEmpty());
    EXPECT_EQ(feedback->fractions.value(newTake).first(), 0.0f);
    EXPECT_EQ(feedback->fractions.value(newTake).last(), 1.0f);
}

TEST(AssetManagerCopyTest, RefusesMissingUnreadableAndTooLargeCopiesBeforeCopying)
{
    Fixture f;
    QTemporaryDir source;
    const QString text = source.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain text");
    }
    const QString gone = source.filePath(QStringLiteral("gone.mov"));
    struct Case
    {
        QStringList files;
        QStringList expected;
    };
    const Case cases[] = {
        {{gone}, {"The following items could not be found: gone.mov"}},
        {{text}, {"could not be read by Vortiq Kelvane: notes.txt"}},
        {{gone, text}, {"could not be found: gone.mov", ", The following items could not be read"}},
    };
    for (const Case &c : cases) {
        const auto result = std::make_shared<Result>();
        f.manager->copyAssetsIntoProject(c.files, nullptr, recordInto(result));
        ASSERT_TRUE(waitFor(result));
        EXPECT_FALSE(result->success);
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->domain(), AssetManager::kClassName);
        for (const QString &part : c.expected)
            EXPECT_TRUE(result->error->localizedDescription().contains(part))
                << result->error->localizedDescription().toStdString();
    }

    const QString movie = makeRecording(source.filePath(QStringLiteral("big.mov")));
    f.manager->setFreeSpaceQuery([](const QString &, plat::ErrorPtr *) { return quint64(2500000); });
    const auto feedback = std::make_shared<Feedback>();
    const auto result = std::make_shared<Result>();
    // Needs more than 2.5 MB: pad the movie.
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(3000000, '\0'));
    }
    f.manager->copyAssetsIntoProject({movie}, feedback, recordInto(result));
    ASSERT_TRUE(waitFor(result));
    EXPECT_FALSE(result->success);
    ASSERT_TRUE(result->error);
    EXPECT_TRUE(
        result->error->localizedDescription().contains(QStringLiteral("Requires 3.00Mb, but you have only 2.00")))
        << result->error->localizedDescription().toStdString();
    EXPECT_FALSE(feedback->begun);
    EXPECT_TRUE(QDir(f.resolver->assetsFolder()).isEmpty());
}

// One movie of two whose copy cannot be loaded fails the copy, and the
// project's folder is left as it was: the other copy goes too.
TEST(AssetManagerCopyTest, AFailedCopyOfSeveralFilesRemovesEveryFileItCopied)
{
    Fixture f;
    QTemporaryDir source;
    const QString good = makeRecording(source.filePath(QStringLiteral("good.mov")));
    const QString bad = makeRecording(source.filePath(QStringLiteral("bad.mov")));
    f.manager->setValueProbe([](const Asset &asset, const QString &key, plat::ErrorPtr *error) {
        if (!asset.URL().endsWith(QStringLiteral("bad.mov")))
            return AssetValueLoading::defaultProbe(asset, key, error);
        *error = plat::Error::make(QStringLiteral("test"), 1, QStringLiteral("this movie cannot be read"));
        return false;
    });
    const auto result = std::make_shared<Result>();
    f.manager->copyAssetsIntoProject({good, bad}, nullptr, recordInto(result));
    ASSERT_TRUE(waitFor(result));
    EXPECT_FALSE(result->success);
    ASSERT_TRUE(result->error);
    EXPECT_TRUE(result->error->localizedDescription().contains(QStringLiteral("bad.mov")))
        << result->error->localizedDescription().toStdString();
    EXPECT_TRUE(QDir(f.resolver->assetsFolder()).isEmpty())
        << QDir(f.resolver->assetsFolder()).entryList(QDir::Files).join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(f.manager->doesAssetExistForURL(f.inAssets(QStringLiteral("good.mov"))));
    EXPECT_TRUE(QFileInfo(good).isFile()) << "the originals stay";
}

TEST(AssetManagerTrashTest, TrashedAssetsComeBackWithUndoAndGoAgainWithRedo)
{
    Fixture f;
    QTemporaryDir home;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    const QString side = f.inAssets(QStringLiteral("clip.metadata"));
    ASSERT_TRUE(plat::KeyedArchiver::archiveRootObject(
        std::shared_ptr<const plat::Coding>(std::make_shared<MetadataRecorder>()), side));
    const AssetPtr asset = f.manager->loadAndWaitForAsset(movie);
    ASSERT_TRUE(std::dynamic_pointer_cast<ScreencastAsset>(asset));

    plat::UndoManager undo;
    undo.setGroupsByEvent(false);
    f.manager->unloadAssets({asset}, true, &undo);
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_FALSE(QFileInfo::exists(side));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(movie));
    ASSERT_TRUE(undo.canUndo());

    undo.undo();
    EXPECT_TRUE(QFileInfo::exists(movie));
    EXPECT_TRUE(QFileInfo::exists(side));
    EXPECT_TRUE(f.manager->doesAssetExistForURL(movie));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(side));
    ASSERT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(movie));
    undo.undo();
    EXPECT_TRUE(QFileInfo::exists(movie));

    // Without the trash the file stays and undo loads it again.
    const AssetPtr again = f.manager->lookupAssetForURL(movie);
    ASSERT_TRUE(again);
    f.manager->unloadAssets({again}, false, &undo);
    EXPECT_TRUE(QFileInfo::exists(movie));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(movie));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Move to Trash"));
    undo.undo();
    EXPECT_TRUE(f.manager->doesAssetExistForURL(movie));
    qputenv("XDG_DATA_HOME", oldDataHome);
}

TEST(AssetManagerTrashTest, NewPicturesTakeFreeNames)
{
    Fixture f;
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const AssetPtr first = f.manager->createNewAssetFromImage(image, QString());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->URL(), f.inAssets(QStringLiteral("Pic.png")));
    const AssetPtr second = f.manager->createNewAssetFromImage(image, QString());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->URL(), f.inAssets(QStringLiteral("Pic2.png")));
    EXPECT_TRUE(second->isStillImageOnly());

    plat::ErrorPtr error;
    EXPECT_FALSE(f.manager->createNewAssetFromImage(QImage(), QString(), &error));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot write a nil image"));
    error.reset();
    EXPECT_FALSE(AssetManager::assetManager()->createNewAssetFromImage(image, QString(), &error));
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Cannot create a new image in the project, this AssetManager has no resolver"));
}

TEST(AssetManagerPasteboardTest, ReferencesReadBackAsFreshAssetsOfLocalFilesOnly)
{
    Fixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    const AssetPtr asset = f.manager->loadAndWaitForAsset(movie);
    ASSERT_TRUE(asset);
    const QString type = AssetManager::kPasteboardAssetReference;
    EXPECT_EQ(AssetManager::writableTypesForPasteboard(), QStringList {type});

    const AssetPtr pasted = AssetManager::assetWithPasteboardPropertyList(
        AssetManager::pasteboardPropertyListForType(*asset, type), type);
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted, asset);
    EXPECT_EQ(pasted->URL(), movie);
    EXPECT_FALSE(std::dynamic_pointer_cast<AssetAlias>(pasted));

    const AssetAliasPtr alias = AssetAlias::aliasWithAsset(asset, {asset->videoTracks()[1]}, {asset->audioTracks()[0]},
                                                           QStringLiteral("Camera"));
    ASSERT_TRUE(alias);
    const auto pastedAlias = std::dynamic_pointer_cast<AssetAlias>(
        AssetManager::assetWithPasteboardPropertyList(AssetManager::pasteboardPropertyListForType(*alias, type), type));
    ASSERT_TRUE(pastedAlias);
    EXPECT_EQ(pastedAlias->readableName(), QStringLiteral("Camera"));
    EXPECT_EQ(pastedAlias->trackNames(), (QSet<QString> {"camera", "microphoneAudio"}));

    // References whose tracks are not in the file give the plain asset.
    QVariantMap missingTrack;
    missingTrack.insert(QStringLiteral("trackID"), 99);
    QVariantMap reference;
    reference.insert(QStringLiteral("type"), 1);
    reference.insert(QStringLiteral("url"), QUrl::fromLocalFile(movie).toString());
    reference.insert(QStringLiteral("readableName"), QStringLiteral("x"));
    reference.insert(QStringLiteral("references"), QVariantList {missingTrack});
    const AssetPtr plain = AssetManager::hydrateAssetReference(reference);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::dynamic_pointer_cast<AssetAlias>(plain));

    // Only local files; other types and damaged data read as nothing.
    plat::ErrorPtr error;
    reference.insert("url", QStringLiteral("http://example.invalid/clip.mov"));
    EXPECT_FALSE(AssetManager::hydrateAssetReference(reference, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(AssetManager::assetWithPasteboardPropertyList("http://example.invalid/clip.mov\n",
                                                               QStringLiteral("text/uri-list")));
    EXPECT_TRUE(AssetManager::assetWithPasteboardPropertyList(QUrl::fromLocalFile(movie).toEncoded() + "\r\n",
                                                              QStringLiteral("text/uri-list")));
    EXPECT_FALSE(AssetManager::assetWithPasteboardPropertyList("garbage", type));
    EXPECT_FALSE(AssetManager::assetWithPasteboardPropertyList(QByteArray(), QStringLiteral("public.tiff")));
    EXPECT_FALSE(AssetManager::hydrateAssetReference({}));

    // Clipboard contents: several references in order; dropped locations
    // only when they are local files.
    const auto mime = AssetManager::mimeDataForAssets({asset, alias});
    const std::vector<AssetPtr> back = AssetManager::assetsFromMimeData(*mime);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(std::dynamic_pointer_cast<AssetAlias>(back[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<AssetAlias>(back[1]));
    QMimeData dropped;
    dropped.setUrls({QUrl(QStringLiteral("https://example.invalid/clip.mov")), QUrl::fromLocalFile(movie)});
    const std::vector<AssetPtr> local = AssetManager::assetsFromMimeData(dropped);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local.front()->URL(), movie);
}

// The last owner of a queue may let go of it from inside its running
// operation (a cache callback holding the manager): nothing waits for itself.
TEST(AssetManagerCachesTest, AQueueLetGoFromItsOwnOperationDoesNotWaitForItself)
{
    auto queue = std::make_shared<CacheOperationQueue>(QStringLiteral("test.cache.self"));
    std::atomic<bool> done {false};
    std::weak_ptr<CacheOperationQueue> weak = queue;
    auto holder = std::make_shared<std::shared_ptr<CacheOperationQueue>>(queue);
    queue.reset();
    (*holder)->addOperation({QStringLiteral("k"),
                             nullptr,
                             [holder, &done] {
                                 holder->reset(); // the last reference goes on the operation's thread
                                 done = true;
                             },
                             {}});
    ASSERT_TRUE(vktest::waitUntil([&] { return done.load(); }, 5000));
    EXPECT_TRUE(vktest::waitUntil([&] { return weak.expired(); }, 5000));
}

// A file that cannot go to the trash (here: it is gone, so it cannot be
// reached again) leaves its asset in the project; the failure is shown to the
// user and no undo step trashes anything.
TEST(AssetManagerTrashTest, AnAssetWhoseFileCannotBeTrashedStays)
{
    Fixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    const AssetPtr asset = f.manager->loadAndWaitForAsset(movie);
    ASSERT_TRUE(asset);
    ASSERT_TRUE(QFile::remove(movie));
    std::atomic<int> presented {0};
    f.manager->setErrorPresenter([&](const plat::ErrorPtr &) { ++presented; });
    plat::UndoManager undo;
    undo.setGroupsByEvent(false);
    f.manager->unloadAssets({asset}, true, &undo);
    EXPECT_TRUE(f.manager->doesAssetExistForURL(movie));
    EXPECT_TRUE(vktest::waitUntil([&] { return presented.load() == 1; }));
}

// The media fixtures encode a kind of file once a process and copy it for
// later calls: each call still gets a file of its own, with the bytes ffmpeg
// made, so a case that changes or truncates its movie changes no other
// case's; other track names or another container are another file.
TEST(MediaFixturesMadeOnce, EachCallGetsAFileOfItsOwnWithTheBytesFFmpegMade)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray made = bytesOf(makeRecording(folder.filePath(QStringLiteral("first.mov"))));
    ASSERT_FALSE(made.isEmpty());
    const QString second = makeRecording(folder.filePath(QStringLiteral("second.mov")));
    EXPECT_EQ(bytesOf(second), made);
    QFile changed(second);
    ASSERT_TRUE(changed.resize(16));
    const QString third = makeRecording(folder.filePath(QStringLiteral("third.mov")));
    EXPECT_EQ(bytesOf(third), made) << "a changed copy reached a later call";
    EXPECT_EQ(bytesOf(folder.filePath(QStringLiteral("first.mov"))), made);
    const plat::MediaAssetPtr movie = movieAt(third);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->tracks().size(), 4u);

    const QByteArray unnamed = bytesOf(makeRecording(folder.filePath(QStringLiteral("unnamed.mov")), {}));
    EXPECT_FALSE(unnamed.isEmpty());
    EXPECT_NE(unnamed, made);
    const QString mp4 = makeRecording(folder.filePath(QStringLiteral("fourth.mp4")));
    EXPECT_NE(bytesOf(mp4), made);
    EXPECT_TRUE(movieAt(mp4));
}
