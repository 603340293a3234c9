#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace assetfixtures;

namespace {

using ManagerFixture = ProjectFolder;

// A clock that moves only when the wait sleeps.
struct FakeClock
{
    std::shared_ptr<std::atomic<plat::HostClock::Ticks>> ticks = std::make_shared<std::atomic<plat::HostClock::Ticks>>(
        0);
    AssetManager::Clock clock() const
    {
        auto t = ticks;
        // Each poll moves the clock and gives the loading thread a moment.
        return {[t] { return t->load(); },
                [t](double seconds) {
                    t->fetch_add(plat::HostClock::fromSeconds(seconds));
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }};
    }
};

} // namespace

TEST(AssetManagerTest, LoadsEachFileOnceAndFindsItByPathTrackAndName)
{
    ManagerFixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    int changes = 0;
    const auto token = f.manager->observe(AssetManager::kAssetsDictionaryKey, {},
                                          [&](const plat::KeyValueChange &) { ++changes; });

    plat::ErrorPtr error;
    const AssetPtr first = f.manager->loadAndWaitForAsset(movie, &error);
    ASSERT_TRUE(first) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(f.manager->loadAndWaitForAsset(movie), first);
    EXPECT_EQ(f.manager->loadNewAssetWithURL(movie), first);
    EXPECT_EQ(f.manager->loadedAssetURLs(), QStringList {movie});
    EXPECT_EQ(changes, 1);

    EXPECT_EQ(f.manager->lookupLoadedAssetHavingTrackWithName(QStringLiteral("camera")), first);
    EXPECT_FALSE(f.manager->lookupLoadedAssetHavingTrackWithName(QStringLiteral("nothing")));
    EXPECT_EQ(f.manager->lookupAssetForAVTrack(first->audioTracks()[1]), first);
    // A relative name is not a cache key, but loading maps it through the resolver.
    EXPECT_FALSE(f.manager->lookupAssetForURL(QStringLiteral("clip.mov")));
    EXPECT_EQ(f.manager->loadAndWaitForAsset(QStringLiteral("clip.mov")), first);

    // A picture counts as loaded at once.
    const QString picture = makePicture(f.inAssets(QStringLiteral("still.png")));
    const AssetPtr still = f.manager->loadAndWaitForAsset(picture, &error);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->isStillImageOnly());

    // Missing files, without a resolver to map them.
    const auto bare = AssetManager::assetManager();
    error.reset();
    EXPECT_FALSE(bare->loadAndWaitForAsset(f.folder.filePath(QStringLiteral("gone.mov")), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("doesn't exist")));
    EXPECT_THROW(bare->loadAndWaitForAsset(QString()), plat::Exception);
    EXPECT_THROW(bare->loadNewAssetWithURL(QString()), plat::Exception);

    // Unloading a path without an entry announces nothing.
    changes = 0;
    f.manager->unloadAssetAndExpireFromCache(f.folder.filePath(QStringLiteral("other.mov")));
    f.manager->unloadAssetAndExpireFromCache(QString());
    EXPECT_EQ(changes, 0);
    f.manager->expireAssetFromCache(first);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(f.manager->doesAssetExistForURL(movie));

    EXPECT_TRUE(AssetManager::isThisAssetUsable(first->avasset()));
    EXPECT_FALSE(AssetManager::isThisAssetUsable(nullptr));
}

// Slow and failing value loads against the injected clock: a failure comes
// back with its error, a wait past 10 s times out, and neither leaves an
// entry; an asset that is ready when the limit passes is answered.
TEST(AssetManagerTest, WaitsForValuesWithAFailureOrATimeOutAndDropsWhatFailed)
{
    struct Case
    {
        const char *name;
        // Seconds of the fake clock after which the probe answers; < 0 never.
        double readyAfter;
        bool fails;
        bool expectAsset;
        const char *expectedText;
    };
    const Case cases[] = {
        {"fails", 0.5, true, false, "cannot be read"},
        {"never", -1.0, false, false, "Timed out while waiting for it to be ready"},
        {"ready shortly before the limit", 9.5, false, true, ""},
        {"slow", 3.0, false, true, ""},
    };
    ManagerFixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mp4")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        f.manager->setClock(clock.clock());
        const auto ticks = clock.ticks;
        f.manager->setValueProbe([ticks, c](const Asset &asset, const QString &key, plat::ErrorPtr *error) {
            for (;;) {
                const double now = plat::HostClock::toSeconds(ticks->load());
                if (c.readyAfter >= 0 && now >= c.readyAfter)
                    break;
                if (now > 20.0)
                    return false;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (c.fails) {
                *error = plat::Error::make(QStringLiteral("test"), 1, asset.URL() + " " + key + " cannot be read");
                return false;
            }
            return true;
        });
        plat::ErrorPtr error;
        const AssetPtr asset = f.manager->loadAndWaitForAsset(movie, &error);
        EXPECT_EQ(bool(asset), c.expectAsset);
        if (c.expectAsset) {
            EXPECT_FALSE(error);
            EXPECT_TRUE(f.manager->doesAssetExistForURL(movie));
        } else {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->localizedDescription().contains(QString::fromUtf8(c.expectedText)))
                << error->localizedDescription().toStdString();
            EXPECT_FALSE(f.manager->doesAssetExistForURL(movie));
        }
        f.manager->unloadAssetAndExpireFromCache(movie);
        // Let the probe of this case finish before the next changes the clock.
        ticks->store(plat::HostClock::fromSeconds(30.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A load no one waits for that fails leaves the cache by itself; one that
// succeeds stays.
TEST(AssetManagerTest, AFailedLoadNoOneWaitsForLeavesTheCache)
{
    ManagerFixture f;
    const QString failing = makeRecording(f.inAssets(QStringLiteral("unreadable.mp4")));
    const QString fine = makeRecording(f.inAssets(QStringLiteral("fine.mp4")));
    f.manager->setValueProbe([](const Asset &asset, const QString &key, plat::ErrorPtr *error) {
        if (!asset.URL().endsWith(QStringLiteral("unreadable.mp4")))
            return AssetValueLoading::defaultProbe(asset, key, error);
        *error = plat::Error::make(QStringLiteral("test"), 1, QStringLiteral("cannot be read"));
        return false;
    });
    ASSERT_TRUE(f.manager->loadNewAssetWithURL(failing));
    ASSERT_TRUE(f.manager->loadNewAssetWithURL(fine));
    EXPECT_TRUE(vktest::waitUntil([&] { return !f.manager->doesAssetExistForURL(failing); }, 20000));
    EXPECT_TRUE(vktest::waitUntil([&] { return f.manager->isAssetLoaded(fine); }, 20000));
    EXPECT_TRUE(f.manager->doesAssetExistForURL(fine));

    // Waiting for it again gives the loader's error, not a vanished entry.
    plat::ErrorPtr error;
    EXPECT_FALSE(f.manager->loadAndWaitForAsset(failing, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("cannot be read")))
        << error->localizedDescription().toStdString();
}

TEST(AssetManagerTest, MoviesWithASideFileLoadAsScreencasts)
{
    ManagerFixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.take.mov")));
    const QString side = f.inAssets(QStringLiteral("clip.take.metadata"));
    EXPECT_EQ(ScreencastAsset::metadataURLForAssetURL(movie), side);
    EXPECT_FALSE(ScreencastAsset::metadataExistsForAssetURL(movie));

    // A folder named like the side file is no side file.
    ASSERT_TRUE(QDir().mkpath(side));
    EXPECT_FALSE(ScreencastAsset::metadataExistsForAssetURL(movie));
    ASSERT_TRUE(QDir(side).removeRecursively());

    // An unreadable side file fails the load.
    {
        QFile junk(side);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an archive");
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(f.manager->loadAndWaitForAsset(movie, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("There was an associated metadata object at")));
    EXPECT_FALSE(f.manager->doesAssetExistForURL(movie));

    // A recorder written by a converted asset comes back with the movie.
    QFile::remove(side);
    const AssetPtr plain = f.manager->loadAndWaitForAsset(movie);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::dynamic_pointer_cast<ScreencastAsset>(plain));
    auto recorder = std::make_shared<MetadataRecorder>();
    error.reset();
    const auto converted = f.manager->convertAssetIntoScreencastAsset(plain, recorder, &error);
    ASSERT_TRUE(converted) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(f.manager->lookupAssetForURL(movie), converted);
    EXPECT_TRUE(QFileInfo(side).isFile());
    EXPECT_EQ(converted->urlsForAsset(), (QStringList {movie, side}));
    EXPECT_TRUE(converted->mouseEventBoundingBox().isNull());

    auto fresh = AssetManager::assetManagerUsingResolver(f.resolver);
    const AssetPtr again = fresh->loadAndWaitForAsset(movie);
    const auto screencast = std::dynamic_pointer_cast<ScreencastAsset>(again);
    ASSERT_TRUE(screencast);
    EXPECT_TRUE(screencast->metadata());

    // Converting something the manager does not hold changes nothing.
    fresh->unloadAssetAndExpireFromCache(movie);
    error.reset();
    EXPECT_FALSE(fresh->convertAssetIntoScreencastAsset(plain, recorder, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Unable to find the existing asset")));
    EXPECT_TRUE(fresh->loadedAssetURLs().isEmpty());
}

// Loads, lookups and unloads from several threads at once: every thread
// finishes soon (a load whose entry is unloaded meanwhile fails at once
// instead of waiting out its limit) and a file is one asset at a time.
TEST(AssetManagerTest, ConcurrentLoadsLookupsAndUnloadsFinish)
{
    ManagerFixture f;
    const QString movie = makeRecording(f.inAssets(QStringLiteral("clip.mov")));
    const QString picture = makePicture(f.inAssets(QStringLiteral("still.png")));
    std::atomic<int> finished {0};
    std::atomic<int> loaded {0};
    std::atomic<int> unloadedMeanwhile {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                const QString path = (i + round) % 2 ? movie : picture;
                plat::ErrorPtr error;
                if (f.manager->loadAndWaitForAsset(path, &error))
                    ++loaded;
                else if (error && error->localizedDescription().contains(QStringLiteral("was unloaded while")))
                    ++unloadedMeanwhile;
                else
                    ADD_FAILURE() << (error ? error->localizedDescription().toStdString() : "no error");
                f.manager->lookupLoadedAssetHavingTrackWithName(QStringLiteral("screen"));
                f.manager->assetsAsArray();
                if (i == 0)
                    f.manager->unloadAssetAndExpireFromCache(path);
            }
            ++finished;
        });
    }
    // Well inside one load's 10 s limit: nobody waits for an asset that went.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (finished.load() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(finished.load(), 6) << "a thread is stuck";
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(loaded.load() + unloadedMeanwhile.load(), 30);
    // Whatever is cached is one object per file.
    EXPECT_LE(f.manager->loadedAssetURLs().size(), 2);
    if (const AssetPtr asset = f.manager->lookupAssetForURL(movie)) {
        EXPECT_EQ(f.manager->loadAndWaitForAsset(movie), asset);
    }
}
