// The application's asset resolver over real movies made by ffmpeg: files
// resolve while they exist, cache folders are laid out under the caches
// folder and made on first request, and every name that comes from an
// archive is checked before a folder is made from it.
#include "Recording/KelvaneAssetResolver.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class KelvaneResolverFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_caches = m_folder.filePath(QStringLiteral("caches/Vortiq Kelvane"));
        m_resolver = std::make_shared<KelvaneAssetResolver>();
        m_resolver->setCachesFolderProvider([this] { return m_caches; });
        m_asset = movieAsset(QStringLiteral("clip.mov"), {"handler_name=screen"});
    }

    // A 1 s movie: a video track and two sound tracks; the metadata names
    // the tracks as given.
    std::shared_ptr<Asset> movieAsset(const QString &name, const QStringList &trackMetadata)
    {
        const QString path = m_folder.filePath(name);
        QStringList arguments {"-f",   "lavfi",   "-i",      "testsrc=size=64x48:rate=10",
                               "-f",   "lavfi",   "-i",      "sine=sample_rate=48000",
                               "-map", "0:v",     "-map",    "1:a",
                               "-map", "1:a",     "-t",      "1",
                               "-c:v", "libx264", "-preset", "ultrafast",
                               "-c:a", "aac"};
        const QStringList streams {"v:0", "a:0", "a:1"};
        for (qsizetype i = 0; i < trackMetadata.size(); ++i)
            arguments << QStringLiteral("-metadata:s:") + streams[i] << trackMetadata[i];
        arguments << path;
        ffmpegcommand::runOrFail(arguments);
        plat::ErrorPtr error;
        const plat::MediaAssetPtr movie = plat::MediaAsset::assetWithPath(path, &error);
        EXPECT_TRUE(movie) << (error ? error->description().toStdString() : std::string());
        auto asset = movie ? Asset::assetWithAVAsset(movie) : nullptr;
        if (asset)
            asset->setRelativePath(name);
        return asset;
    }

    // Every folder below the temporary folder, for "nothing was made" checks.
    QStringList allFolders() const
    {
        QStringList folders;
        QDirIterator it(m_folder.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        folders.sort();
        return folders;
    }

    QTemporaryDir m_folder;
    QString m_caches;
    std::shared_ptr<KelvaneAssetResolver> m_resolver;
    std::shared_ptr<Asset> m_asset;
};

TEST_F(KelvaneResolverFixture, AMovieResolvesWhileItsFileExists)
{
    ASSERT_TRUE(m_asset);
    plat::ErrorPtr error;
    EXPECT_EQ(m_resolver->resolveRelativePath(*m_asset, &error), m_asset->URL());
    ASSERT_TRUE(QFile::remove(m_asset->URL()));
    EXPECT_TRUE(m_resolver->resolveRelativePath(*m_asset, &error).isNull());
    EXPECT_EQ(error, nullptr) << "a missing file is no error";
    EXPECT_TRUE(m_resolver->resolveRelativeURLToAbsoluteURL(QStringLiteral("x")).isNull());
    EXPECT_TRUE(m_resolver->absolutePathToOriginatingDocument().isNull());
    EXPECT_TRUE(m_resolver->absolutePathToAssetsFolder().isNull());
    EXPECT_EQ(KelvaneAssetResolver::sharedResolver(), KelvaneAssetResolver::sharedResolver());
}

TEST_F(KelvaneResolverFixture, CacheFoldersAreLaidOutAndMadeOnFirstRequest)
{
    ASSERT_TRUE(m_asset);
    const QString key = m_asset->veryFastToComputeAndAlmostUniqueString();
    const auto tracks = m_asset->tracks();
    ASSERT_EQ(tracks.size(), 3u);
    const QString waveforms = m_resolver->waveformPersistenceFolderForAsset(*m_asset, tracks[2]);
    EXPECT_EQ(waveforms, m_caches + QStringLiteral("/waveforms/") + key + QStringLiteral("/clip.mov/track-2"));
    EXPECT_TRUE(QFileInfo(waveforms).isDir());
    EXPECT_EQ(m_resolver->videoThumbnailPersistenceFolderForAsset(*m_asset, tracks[0]),
              m_caches + QStringLiteral("/video/") + key + QStringLiteral("/clip.mov/screen"));
    EXPECT_EQ(m_resolver->videoThumbnailPersistenceFolderForAsset(*m_asset),
              m_caches + QStringLiteral("/video/") + key + QStringLiteral("/clip.mov"));
    EXPECT_EQ(m_resolver->waveformPersistenceFolderForAsset(*m_asset),
              m_caches + QStringLiteral("/waveforms/") + key + QStringLiteral("/clip.mov"));

    // Many threads at once get the same folder.
    std::vector<QString> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back(
            [&, i] { answers[i] = m_resolver->waveformPersistenceFolderForAsset(*m_asset, tracks[1]); });
    for (auto &thread : threads)
        thread.join();
    for (const QString &answer : answers)
        EXPECT_EQ(answer, m_caches + QStringLiteral("/waveforms/") + key + QStringLiteral("/clip.mov/track-1"));
}

TEST_F(KelvaneResolverFixture, RefusesForeignTracksAndMissingCaches)
{
    ASSERT_TRUE(m_asset);
    const auto other = movieAsset(QStringLiteral("other.mov"), {});
    ASSERT_TRUE(other);
    plat::ErrorPtr error;
    EXPECT_TRUE(m_resolver->waveformPersistenceFolderForAsset(*m_asset, other->tracks()[1], &error).isNull());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("the index -1 isn't valid for this track")))
        << error->localizedDescription().toStdString();

    m_resolver->setCachesFolderProvider([] { return QString(); });
    error.reset();
    EXPECT_TRUE(m_resolver->videoThumbnailPersistenceFolderForAsset(*m_asset, &error).isNull());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to access caches directory."));
}

// Archived names that would climb out of the caches folder, or name it
// strangely, are refused before anything is made.
TEST_F(KelvaneResolverFixture, ArchivedNamesMustBePlainFolderNames)
{
    ASSERT_TRUE(m_asset);
    const QStringList before = allFolders();
    for (const QString &relative :
         {QStringLiteral("../../../escape"), QStringLiteral("/tmp/absolute.mov"), QStringLiteral("a//b.mov"),
          QStringLiteral("."), QStringLiteral("sub/../../x"), QString()}) {
        SCOPED_TRACE(relative.toStdString());
        m_asset->setRelativePath(relative);
        plat::ErrorPtr error;
        EXPECT_TRUE(m_resolver->waveformPersistenceFolderForAsset(*m_asset, &error).isNull());
        EXPECT_NE(error, nullptr);
    }
    EXPECT_EQ(allFolders(), before) << "no folder was made";

    // A track whose metadata name climbs out.
    const auto evil = movieAsset(QStringLiteral("evil.mov"),
                                 {"handler_name=screen", "handler_name=../../../../evil", "handler_name=ok"});
    ASSERT_TRUE(evil);
    plat::ErrorPtr error;
    EXPECT_TRUE(m_resolver->waveformPersistenceFolderForAsset(*evil, evil->tracks()[1], &error).isNull());
    EXPECT_NE(error, nullptr);
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("evil"))));
    // A nested relative path of plain names is fine.
    m_asset->setRelativePath(QStringLiteral("day one/clip.mov"));
    EXPECT_TRUE(
        m_resolver->videoThumbnailPersistenceFolderForAsset(*m_asset).endsWith(QStringLiteral("/day one/clip.mov")));
}

} // namespace
