#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockPersistence.h"

#include "Platform/Foundation/Exception.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ResolverTestEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cacheHome = m_folder.filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome));
        // A named screen track, an unnamed sound track and one named to climb out.
        m_moviePath = m_folder.filePath(QStringLiteral("clip.mp4"));
        ffmpegcommand::runOrFail({"-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc=size=64x48:rate=10",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=sample_rate=48000",
                                  "-map",
                                  "0:v",
                                  "-map",
                                  "1:a",
                                  "-map",
                                  "1:a",
                                  "-t",
                                  "2",
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "ultrafast",
                                  "-c:a",
                                  "aac",
                                  "-metadata:s:v:0",
                                  "handler_name=screen",
                                  "-metadata:s:a:1",
                                  "handler_name=../../../../evil",
                                  m_moviePath});
        plat::ErrorPtr error;
        const plat::MediaAssetPtr movie = plat::MediaAsset::assetWithPath(m_moviePath, &error);
        ASSERT_TRUE(movie);
        m_asset = Asset::assetWithAVAsset(movie);
        m_resolver = std::make_shared<FolderBasedAssetResolver>();
    }

    QString root() const { return m_cacheHome + QStringLiteral("/Vortiq Kelvane/AssetCaches-1"); }

    QTemporaryDir m_folder;
    QString m_cacheHome;
    QString m_moviePath;
    AssetPtr m_asset;
    std::shared_ptr<FolderBasedAssetResolver> m_resolver;
};

TEST_F(ResolverTestEnvironment, CacheFolderLayout)
{
    const QString key = m_asset->veryFastToComputeAndAlmostUniqueString();
    m_asset->setRelativePath(QStringLiteral("sub/clip.mp4"));
    const auto tracks = m_asset->tracks();
    EXPECT_EQ(m_resolver->videoThumbnailPersistenceFolderForAsset(*m_asset, tracks[0]),
              root() + QStringLiteral("/<unknown>/video/") + key + QStringLiteral("/sub/clip.mp4/screen"));
    m_resolver->setUID(QStringLiteral("P1"), m_folder.filePath(QStringLiteral("project")));
    const QString waveforms = m_resolver->waveformPersistenceFolderForAsset(*m_asset, tracks[1]);
    EXPECT_EQ(waveforms, root() + QStringLiteral("/P1/waveforms/") + key + QStringLiteral("/sub/clip.mp4/track-1"));
    EXPECT_TRUE(QFileInfo(waveforms).isDir());
    EXPECT_EQ(m_resolver->waveformPersistenceFolderForAsset(*m_asset),
              root() + QStringLiteral("/P1/waveforms/") + key + QStringLiteral("/sub/clip.mp4"));
    EXPECT_EQ(m_resolver->absolutePathToAssetsFolder(), m_folder.filePath(QStringLiteral("project/assets")));
    // A nameless track of another asset has no place.
    const plat::MediaAssetPtr other = plat::MediaAsset::assetWithPath(m_moviePath);
    EXPECT_THROW(m_resolver->waveformPersistenceFolderForAsset(*m_asset, other->tracks()[1]), plat::Exception);
}

TEST_F(ResolverTestEnvironment, HostileNamesNeverLeaveTheCacheRoot)
{
    // A sentinel beside the cache root and one in the user's cache home.
    const QString sentinel = m_cacheHome + QStringLiteral("/sentinel");
    QDir().mkpath(m_cacheHome);
    QFile file(sentinel);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    const auto tracks = m_asset->tracks();
    const struct
    {
        const char *uid;
        const char *relativePath;
        int track;
    } cases[] = {
        {"P", "../../../..", -1}, {"P", "/etc", -1},      {"P", "a/./b", -1},      {"P", "a//b", -1}, {"P", "", -1},
        {"P", "clip.mp4", 2},     {"..", "clip.mp4", -1}, {"a/b", "clip.mp4", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.uid) + " " + c.relativePath + " " + std::to_string(c.track));
        m_resolver->setUid(QString::fromLatin1(c.uid));
        m_asset->setRelativePath(QString::fromLatin1(c.relativePath));
        const plat::MediaAssetTrackPtr track = c.track >= 0 ? tracks[static_cast<std::size_t>(c.track)] : nullptr;
        plat::ErrorPtr error;
        EXPECT_TRUE(m_resolver->waveformPersistenceFolderForAsset(*m_asset, track, &error).isEmpty());
        EXPECT_TRUE(error);
        // Clearing the cache of such an asset removes nothing.
        const plat::MediaAssetTrackPtr cachedTrack = track ? track : tracks[1];
        WaveformBlockPersistence persistence(cachedTrack, m_asset, m_resolver, m_asset->timeRangeForTrack(cachedTrack));
        EXPECT_FALSE(persistence.deleteDiskCache(nullptr));
    }
    EXPECT_TRUE(QFileInfo(sentinel).isFile());
    EXPECT_TRUE(QFileInfo(m_moviePath).isFile());
}

TEST_F(ResolverTestEnvironment, RelativeLocationsStayInsideTheAssetsFolder)
{
    m_resolver->setUID(QStringLiteral("P"), QStringLiteral("/A/B"));
    const struct
    {
        QString url;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("/A/B/assets/")},
        {QStringLiteral("/p/assets/x/clip.mov"), QStringLiteral("/A/B/assets/x/clip.mov")},
        {QStringLiteral("/p/assets/x/assets/clip.mov"), QStringLiteral("/A/B/assets/x/assets/clip.mov")},
        {QStringLiteral("/p/q/clip.mov"), QStringLiteral("/A/B/assets/clip.mov")},
        {QStringLiteral("clip.mov"), QStringLiteral("/A/B/assets/clip.mov")},
        {QStringLiteral("/p/assets/../../etc/passwd"), QString()},
        {QStringLiteral("/p/assets/.."), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(m_resolver->resolveRelativeURLToAbsoluteURL(c.url), c.expected);
    }
    EXPECT_EQ(m_resolver->resolveRelativePath(*m_asset), QStringLiteral("clip.mp4"));
    EXPECT_EQ(m_resolver->absolutePathToOriginatingDocument(), QStringLiteral("/A/B"));
}

} // namespace
