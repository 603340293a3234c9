#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockGenerator.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCacheDelegate.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// A 48 kHz stereo tone whose loudness steps up every second: 0.2, 0.4, 0.6.
QString makeTonePattern(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("tone.mov"));
    ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                              "aevalsrc=exprs=(0.2+0.2*floor(t))*sin(2*PI*1000*t)|(0.1+0.1*floor(t))*sin(2*PI*500*t)"
                              ":s=48000:d=2.5",
                              "-t", "2.5", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le",
                              "-metadata:s:a:0", "handler_name=microphoneAudio", path});
    return path;
}

class WaveformCacheTestEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("cache"))));
        m_moviePath = makeTonePattern(m_folder);
        plat::ErrorPtr error;
        const plat::MediaAssetPtr movie = plat::MediaAsset::assetWithPath(m_moviePath, &error);
        ASSERT_TRUE(movie);
        m_asset = Asset::assetWithAVAsset(movie);
        ASSERT_EQ(m_asset->audioTracks().size(), 1u);
        m_track = m_asset->audioTracks().front();
        m_resolver = std::make_shared<FolderBasedAssetResolver>();
        m_resolver->setUID(QStringLiteral("project-1"), m_folder.filePath(QStringLiteral("project")));
    }

    QTemporaryDir m_folder;
    QString m_moviePath;
    AssetPtr m_asset;
    plat::MediaAssetTrackPtr m_track;
    std::shared_ptr<FolderBasedAssetResolver> m_resolver;
};

struct GeneratedBlock
{
    WaveformImageBlockPtr block;
    bool last = false;
};

std::vector<GeneratedBlock> generateAll(const AssetPtr &asset, const plat::MediaAssetTrackPtr &track,
                                        int framesPerBuffer)
{
    plat::ErrorPtr error;
    auto generator = WaveformBlockGenerator::readerWithAsset(asset, track, &error);
    EXPECT_TRUE(generator) << (error ? error->description().toStdString() : "");
    std::vector<GeneratedBlock> blocks;
    if (!generator)
        return blocks;
    generator->setFramesPerBuffer(framesPerBuffer);
    generator->createImageBlocks([&](WaveformBlockGenerator &, const WaveformImageBlockPtr &block, bool last) {
        blocks.push_back({block, last});
        return true;
    });
    return blocks;
}

TEST_F(WaveformCacheTestEnvironment, BlocksDoNotDependOnTheBufferSize)
{
    const auto small = generateAll(m_asset, m_track, 1024);
    const auto large = generateAll(m_asset, m_track, 8192);
    // 120,000 frames: 2,400 peaks of 50 frames in blocks of 1000, 1000 and 400,
    // the last one handed over with the final call.
    ASSERT_EQ(small.size(), 3u);
    ASSERT_EQ(large.size(), 3u);
    const std::size_t widths[] = {1000, 1000, 400};
    plat::MediaTime expectedStart = plat::MediaTime::zero();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(small[i].block);
        EXPECT_EQ(small[i].last, i == 2);
        EXPECT_TRUE(small[i].block->isComplete());
        EXPECT_EQ(small[i].block->widthInPixels(), widths[i]);
        EXPECT_EQ(small[i].block->range().start(), expectedStart);
        EXPECT_EQ(small[i].block->range().duration(),
                  plat::MediaTime::make(static_cast<std::int64_t>(widths[i]) * 50, 48000));
        expectedStart = small[i].block->range().end();
        EXPECT_TRUE(small[i].block->isEqualToBlock(*large[i].block));
    }
    EXPECT_EQ(expectedStart, plat::MediaTime::make(120000, 48000));
    // The louder channel sets each peak: 0.2, 0.4 and 0.6 of full scale by second.
    const auto peakAt = [&](double seconds) {
        const std::size_t pixel = static_cast<std::size_t>(seconds * 48000 / 50);
        return small[pixel / 1000].block->samples()[pixel % 1000];
    };
    EXPECT_NEAR(peakAt(0.5), 0.2 * 32767, 400);
    EXPECT_NEAR(peakAt(1.5), 0.4 * 32767, 400);
    EXPECT_NEAR(peakAt(2.2), 0.6 * 32767, 400);
}

// Records what a cache tells its delegate; may cancel at the first block.
class RecordingWaveformDelegate : public WaveformCacheDelegate
{
public:
    void waveformCacheBlockAvailable(WaveformCache &cache, const WaveformImageBlockPtr &block) override
    {
        std::lock_guard lock(mutex);
        blocks.push_back(block);
        if (cancelAtFirstBlock)
            cache.cancel();
    }
    void waveformCacheCompleted(WaveformCache &, bool withError, const plat::ErrorPtr &error) override
    {
        std::lock_guard lock(mutex);
        completions.push_back({withError, error});
    }

    std::mutex mutex;
    bool cancelAtFirstBlock = false;
    std::vector<WaveformImageBlockPtr> blocks;
    std::vector<std::pair<bool, plat::ErrorPtr>> completions;
};

struct CacheRun
{
    WaveformCachePtr cache;
    std::shared_ptr<RecordingWaveformDelegate> delegate;
};

CacheRun runCache(const std::shared_ptr<AssetManagerResolver> &resolver, const AssetPtr &asset,
                  const plat::MediaAssetTrackPtr &track, bool cancelAtFirstBlock = false)
{
    CacheRun run {WaveformCache::cacheWithResolver(resolver, asset, track),
                  std::make_shared<RecordingWaveformDelegate>()};
    run.delegate->cancelAtFirstBlock = cancelAtFirstBlock;
    run.cache->setWaveformDelegate(run.delegate);
    run.cache->main();
    return run;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(WaveformCacheTestEnvironment, RebuildsThenReadsAndRepairsDamage)
{
    const CacheRun first = runCache(m_resolver, m_asset, m_track);
    ASSERT_EQ(first.delegate->completions.size(), 1u);
    EXPECT_FALSE(first.delegate->completions.front().first);
    const auto original = first.cache->copyOfBlocks();
    ASSERT_EQ(original.size(), 3u);
    EXPECT_EQ(first.cache->entryCount(), 3);
    const QString folder = first.cache->uniqueKey();
    ASSERT_FALSE(folder.isEmpty());
    QStringList names;
    for (const auto &block : original)
        names.append(block->filename());
    EXPECT_EQ(folderEntries(folder), (QStringList {names[0], names[1], names[2], QStringLiteral("index")}));

    const auto damages = std::vector<std::pair<const char *, std::function<void()>>> {
        {"intact", [] {}},
        {"garbage index",
         [&] {
             QFile index(folder + QStringLiteral("/index"));
             ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
             index.write("not an archive");
         }},
        {"index of the wrong type",
         [&] {
             QVariantMap notAList {{QStringLiteral("a"), 1}};
             ASSERT_TRUE(plat::KeyedArchiver::archiveRootValue(notAList, folder + QStringLiteral("/index")));
         }},
        {"index naming a file outside",
         [&] {
             ASSERT_TRUE(plat::KeyedArchiver::archiveRootValue(QVariantList {names[0], QStringLiteral("../x")},
                                                               folder + QStringLiteral("/index")));
         }},
        {"missing second block", [&] { ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + names[1])); }},
        {"truncated second block", [&] { ASSERT_TRUE(QFile::resize(folder + QLatin1Char('/') + names[1], 20)); }},
    };
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        damage();
        const CacheRun run = runCache(m_resolver, m_asset, m_track);
        ASSERT_EQ(run.delegate->completions.size(), 1u);
        EXPECT_FALSE(run.delegate->completions.front().first);
        // The list ends with each block once, however many were read first.
        const auto blocks = run.cache->copyOfBlocks();
        ASSERT_EQ(blocks.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(blocks[i]->isEqualToBlock(*original[i]));
        EXPECT_EQ(folderEntries(folder), (QStringList {names[0], names[1], names[2], QStringLiteral("index")}));
        // What overlaps a range: touching at an end is no overlap.
        const plat::MediaTimeRange firstRange = original[0]->range();
        EXPECT_EQ(run.cache->blocksForSourceRange(firstRange).size(), 1u);
        EXPECT_EQ(
            run.cache->blocksForSourceRange(plat::MediaTimeRange(firstRange.end(), plat::MediaTime::make(1, 48000)))
                .front(),
            blocks[1]);
    }
}

TEST_F(WaveformCacheTestEnvironment, AFileWhereTheFolderBelongsIsReportedAndKept)
{
    const auto cache = WaveformCache::cacheWithResolver(m_resolver, m_asset, m_track);
    const QString folder = cache->uniqueKey();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();
    const CacheRun run = runCache(m_resolver, m_asset, m_track);
    ASSERT_EQ(run.delegate->completions.size(), 1u);
    EXPECT_TRUE(run.delegate->completions.front().first);
    ASSERT_TRUE(run.delegate->completions.front().second);
    EXPECT_TRUE(run.delegate->completions.front().second->localizedDescription().contains(
        QStringLiteral("the location is not a folder")));
    EXPECT_TRUE(run.delegate->blocks.empty());
    EXPECT_TRUE(QFileInfo(folder).isFile());
}

TEST_F(WaveformCacheTestEnvironment, CancellingDuringARebuildRemovesTheFolderAndReportsOnce)
{
    const CacheRun run = runCache(m_resolver, m_asset, m_track, true);
    EXPECT_EQ(run.delegate->blocks.size(), 1u);
    ASSERT_EQ(run.delegate->completions.size(), 1u);
    EXPECT_FALSE(run.delegate->completions.front().first);
    EXPECT_TRUE(run.cache->isCancelled());
    // The folder went with its partial content (asking for the key makes it anew, empty).
    EXPECT_TRUE(folderEntries(run.cache->uniqueKey()).isEmpty());
}

// A sound whose reading fails half way (its middle overwritten) leaves blocks
// of its first part at most, and never an index: the next run reads the
// sound again instead of taking the short waveform for the whole one.
TEST_F(WaveformCacheTestEnvironment, AReaderThatFailsHalfWayLeavesNoIndex)
{
    const QString path = m_folder.filePath(QStringLiteral("damaged.mkv"));
    ffmpegcommand::runOrFail(
        {"-f", "lavfi", "-i", "aevalsrc=exprs=0.3*sin(2*PI*1000*t):s=48000:d=6", "-c:a", "flac", path});
    plat::ErrorPtr error;
    const plat::MediaAssetPtr movie = plat::MediaAsset::assetWithPath(path, &error);
    ASSERT_TRUE(movie) << (error ? error->description().toStdString() : "");
    const AssetPtr asset = Asset::assetWithAVAsset(movie);
    ASSERT_EQ(asset->audioTracks().size(), 1u);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 middle = file.size() / 2;
        ASSERT_TRUE(file.seek(middle));
        file.write(QByteArray(int(file.size() - middle), char(0xAB)));
    }
    const CacheRun run = runCache(m_resolver, asset, asset->audioTracks().front());
    ASSERT_EQ(run.delegate->completions.size(), 1u);
    const QString folder = run.cache->uniqueKey();
    EXPECT_FALSE(folderEntries(folder).contains(QStringLiteral("index")))
        << folderEntries(folder).join(", ").toStdString();
    EXPECT_LT(run.delegate->blocks.size(), 6u) << "the blocks of the whole sound would be 6";
}

// Hands out a folder in which nothing can be written.
class UnwritableFolderResolver : public FolderBasedAssetResolver
{
public:
    QString waveformPersistenceFolderForAsset(const Asset &, const plat::MediaAssetTrackPtr &,
                                              plat::ErrorPtr *) override
    {
        return QStringLiteral("/proc/self/no-such-folder");
    }
};

TEST_F(WaveformCacheTestEnvironment, ABlockThatCannotBeStoredIsReportedOnce)
{
    const CacheRun run = runCache(std::make_shared<UnwritableFolderResolver>(), m_asset, m_track);
    ASSERT_EQ(run.delegate->completions.size(), 1u);
    EXPECT_TRUE(run.delegate->completions.front().first);
    ASSERT_TRUE(run.delegate->completions.front().second);
    EXPECT_TRUE(run.delegate->completions.front().second->localizedDescription().startsWith(
        QStringLiteral("Unable to write block")));
    EXPECT_TRUE(run.delegate->blocks.empty());
    EXPECT_EQ(run.cache->entryCount(), 0);
}

TEST(WaveformCacheCreationTest, MissingPartsAreProgrammingErrors)
{
    EXPECT_THROW(WaveformCache::cacheWithResolver(nullptr, nullptr, nullptr), plat::Exception);
}

} // namespace
