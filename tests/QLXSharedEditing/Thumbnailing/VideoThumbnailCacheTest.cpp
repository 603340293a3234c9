#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCacheDelegate.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailGenerator.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class RecordingThumbnailDelegate : public VideoThumbnailCacheDelegate
{
public:
    void videoThumbnailCacheBlockAvailable(VideoThumbnailCache &cache,
                                           const VideoThumbnailImageBlockPtr &block) override
    {
        std::lock_guard lock(mutex);
        blocks.push_back(block);
        if (cancelAtFirstBlock)
            cache.cancel();
    }
    void videoThumbnailCacheCompleted(VideoThumbnailCache &, bool withError, const plat::ErrorPtr &error) override
    {
        std::lock_guard lock(mutex);
        completions.push_back({withError, error});
    }

    std::mutex mutex;
    bool cancelAtFirstBlock = false;
    std::vector<VideoThumbnailImageBlockPtr> blocks;
    std::vector<std::pair<bool, plat::ErrorPtr>> completions;
};

class VideoThumbnailTestEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("cache"))));
        // 4 s, 64x48, one grey level per second (60 x the second).
        const QString path = m_folder.filePath(QStringLiteral("steps.mov"));
        ASSERT_TRUE(ffmpegcommand::runOrFail(
            {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=10:d=4,format=gray,geq=lum=60*floor(T)", "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-metadata:s:v:0", "handler_name=screen", path}));
        m_asset = Asset::assetWithAVAsset(plat::MediaAsset::assetWithPath(path));
        m_track = m_asset->videoTracks().front();
        m_resolver = std::make_shared<FolderBasedAssetResolver>();
        m_resolver->setUID(QStringLiteral("project"), m_folder.filePath(QStringLiteral("project")));
    }

    std::pair<VideoThumbnailCachePtr, std::shared_ptr<RecordingThumbnailDelegate>> run(bool cancelAtFirstBlock = false)
    {
        auto cache = VideoThumbnailCache::cacheWithResolver(m_resolver, m_asset, m_track, 12);
        auto delegate = std::make_shared<RecordingThumbnailDelegate>();
        delegate->cancelAtFirstBlock = cancelAtFirstBlock;
        cache->setThumbnailDelegate(delegate);
        cache->main();
        return {cache, delegate};
    }

    QTemporaryDir m_folder;
    AssetPtr m_asset;
    plat::MediaAssetTrackPtr m_track;
    std::shared_ptr<FolderBasedAssetResolver> m_resolver;
};

int centreGrey(const QImage &image) { return qGreen(image.pixel(image.width() / 2, image.height() / 2)); }

TEST_F(VideoThumbnailTestEnvironment, OnePerSecondStoredAndReadBack)
{
    const auto [cache, delegate] = run();
    ASSERT_EQ(delegate->completions.size(), 1u);
    EXPECT_FALSE(delegate->completions.front().first);
    const auto blocks = cache->copyOfBlocks();
    // 0 ... 4 s: the end of the range falls on a whole second.
    ASSERT_EQ(blocks.size(), 5u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i]->frameTime(), plat::MediaTime::make(static_cast<std::int64_t>(i), 1));
        // Twice the track height in pixels, aspect kept.
        EXPECT_EQ(blocks[i]->image().size(), QSize(32, 24));
        EXPECT_NEAR(centreGrey(blocks[i]->image()), 60 * std::min<int>(3, static_cast<int>(i)), 8);
    }
    EXPECT_EQ(cache->actualThumbnailSize(), QSizeF(16, 12));
    EXPECT_EQ(cache->thumbnailSize(), QSizeF(32, 24));
    QStringList expected {QStringLiteral("index")};
    for (const auto &block : blocks)
        expected << block->filename() << block->filename() + QStringLiteral(".png");
    expected.sort();
    const QString folder = cache->uniqueKey();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

    // A second cache reads the folder; a damaged block makes it rebuild, once each.
    ASSERT_TRUE(QFile::resize(folder + QLatin1Char('/') + blocks[2]->filename(), 10));
    const auto [again, againDelegate] = run();
    EXPECT_EQ(againDelegate->completions.size(), 1u);
    const auto reread = again->copyOfBlocks();
    ASSERT_EQ(reread.size(), 5u);
    for (std::size_t i = 0; i < reread.size(); ++i)
        EXPECT_EQ(reread[i]->frameTime(), blocks[i]->frameTime());
    EXPECT_EQ(centreGrey(reread[1]->image()), centreGrey(blocks[1]->image()));

    again->clear();
    EXPECT_EQ(again->count(), 0);
    EXPECT_EQ(again->actualThumbnailSize(), QSizeF(0, 0));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(VideoThumbnailTestEnvironment, SlotsAndBlockLookup)
{
    const auto [cache, delegate] = run();
    ASSERT_EQ(cache->count(), 5);
    const auto seconds = [](double s) { return plat::MediaTime::makeWithSeconds(s, 600); };
    const auto mapperOf = [&](double d) {
        return [=](const QSizeF &, const plat::MediaTimeRange &) { return seconds(d); };
    };
    const struct
    {
        double start, duration, slot;
        std::vector<double> expected;
    } cases[] = {{10.5, 4, 2, {10, 12, 14}}, {10, 4, 2, {10, 12}}, {0.2, 0.1, 1, {0}}};
    for (const auto &c : cases) {
        const auto times = cache->frameTimesForSourceRange(plat::MediaTimeRange(seconds(c.start), seconds(c.duration)),
                                                           plat::MediaTimeRange::zero(), 12, mapperOf(c.slot));
        ASSERT_TRUE(times);
        std::vector<double> got;
        for (const auto &time : *times)
            got.push_back(time.seconds());
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_FALSE(cache->frameTimesForSourceRange(plat::MediaTimeRange(seconds(0), seconds(1)),
                                                 plat::MediaTimeRange::zero(), 12, mapperOf(0)));
    const struct
    {
        double time;
        int expectedSecond; // -1: none
    } lookups[] = {{1.5, 1}, {0, 0}, {4.7, 4}, {5.2, -1}, {-1, -1}};
    for (const auto &lookup : lookups) {
        SCOPED_TRACE(lookup.time);
        const auto block = cache->blockForTime(seconds(lookup.time), seconds(1));
        if (lookup.expectedSecond < 0) {
            EXPECT_FALSE(block);
        } else {
            ASSERT_TRUE(block);
            EXPECT_EQ(block->frameTime().seconds(), lookup.expectedSecond);
        }
    }
}

TEST_F(VideoThumbnailTestEnvironment, CancelStopsGenerationAndReportsOnce)
{
    const auto [cache, delegate] = run(true);
    EXPECT_EQ(delegate->blocks.size(), 1u);
    ASSERT_EQ(delegate->completions.size(), 1u);
    // Nothing of a cancelled rebuild is listed: the next load rebuilds.
    EXPECT_FALSE(QFile::exists(cache->uniqueKey() + QStringLiteral("/index")));
    // A sound track gets no thumbnailer.
    EXPECT_FALSE(VideoThumbnailGenerator::videoThumbnailerForAsset(m_asset, nullptr, 12));
    EXPECT_EQ(VideoThumbnailGenerator::requestTimesForRange(
                  plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(9.5, 600)))
                  .size(),
              10u);
}

} // namespace
