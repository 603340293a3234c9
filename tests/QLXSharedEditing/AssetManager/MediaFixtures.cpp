#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace assetfixtures {

plat::MediaAssetPtr movieAt(const QString &path)
{
    plat::ErrorPtr error;
    plat::MediaAssetPtr movie = plat::MediaAsset::assetWithPath(path, &error);
    EXPECT_TRUE(movie) << (error ? error->description().toStdString() : "");
    return movie;
}

std::shared_ptr<Asset> assetAt(const QString &path)
{
    const plat::MediaAssetPtr movie = movieAt(path);
    return movie ? Asset::assetWithAVAsset(movie) : nullptr;
}

plat::MediaTimeRange seconds(double start, double duration)
{
    return plat::MediaTimeRange(plat::MediaTime::makeWithSeconds(start, 600),
                                plat::MediaTime::makeWithSeconds(duration, 600));
}

ProjectFolder::ProjectFolder()
    : resolver(std::make_shared<ProjectResolver>(folder.path()))
    , manager(AssetManager::assetManagerUsingResolver(resolver))
{}

QString ProjectFolder::inAssets(const QString &name) const { return QDir(resolver->assetsFolder()).filePath(name); }

void runFFmpeg(const QStringList &arguments) { ffmpegcommand::runOrFail(arguments); }

QString makeRecording(const QString &path, const QStringList &names)
{
    QStringList arguments {"-f",      "lavfi",     "-i",       "testsrc=size=64x48:rate=30",
                           "-f",      "lavfi",     "-i",       "testsrc=size=32x24:rate=30",
                           "-f",      "lavfi",     "-i",       "sine=sample_rate=48000",
                           "-f",      "lavfi",     "-i",       "sine=sample_rate=48000:frequency=880",
                           "-map",    "0:v",       "-map",     "1:v",
                           "-map",    "2:a",       "-map",     "3:a",
                           "-t",      "2",         "-c:v",     "libx264",
                           "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                           "-c:a",    "aac",       "-ac:a:1",  "2"};
    const QStringList streams {"v:0", "v:1", "a:0", "a:1"};
    for (qsizetype i = 0; i < streams.size() && i < names.size(); ++i) {
        if (!names[i].isEmpty())
            arguments << QStringLiteral("-metadata:s:") + streams[i] << QStringLiteral("handler_name=") + names[i];
    }
    ffmpegcommand::madeOnceOrFail(arguments << path);
    return path;
}

QString makePicture(const QString &path)
{
    ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", path});
    return path;
}

QString makeSound(const QString &path)
{
    ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "1", path});
    return path;
}

ProjectResolver::ProjectResolver(const QString &projectFolder)
    : m_project(projectFolder)
{
    QDir(m_project).mkpath(QStringLiteral("assets"));
}

QString ProjectResolver::assetsFolder() const { return QDir(m_project).filePath(QStringLiteral("assets")); }

QString ProjectResolver::resolveRelativePath(const Asset &asset, plat::ErrorPtr *)
{
    const QString inAssets = QDir(assetsFolder()).filePath(asset.relativePath());
    return QFileInfo::exists(inAssets) ? inAssets : QString();
}

QString ProjectResolver::resolveRelativeURLToAbsoluteURL(const QString &url)
{
    if (url.isNull())
        return assetsFolder();
    if (url == QLatin1String("."))
        return m_project;
    const QString name = QFileInfo(url).fileName();
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    const QString inProject = QDir(m_project).filePath(name);
    return QFileInfo::exists(inProject) ? inProject : QDir(assetsFolder()).filePath(name);
}

QString ProjectResolver::absolutePathToOriginatingDocument() { return m_project; }

QString ProjectResolver::absolutePathToAssetsFolder() { return assetsFolder(); }

QString ProjectResolver::cacheFolder(const QString &kind, const Asset &asset, const plat::MediaAssetTrackPtr &track)
{
    QString folder = QDir(m_project).filePath(QStringLiteral("caches/") + kind + QLatin1Char('/')
                                              + asset.veryFastToComputeAndAlmostUniqueString());
    if (track)
        folder += QStringLiteral("/track-") + QString::number(track->trackID());
    QDir().mkpath(folder);
    return folder;
}

QString ProjectResolver::waveformPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *)
{
    return cacheFolder(QStringLiteral("waveforms"), asset, nullptr);
}

QString ProjectResolver::videoThumbnailPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *)
{
    return cacheFolder(QStringLiteral("video"), asset, nullptr);
}

QString ProjectResolver::waveformPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                                           plat::ErrorPtr *)
{
    return cacheFolder(QStringLiteral("waveforms"), asset, track);
}

QString ProjectResolver::videoThumbnailPersistenceFolderForAsset(const Asset &asset,
                                                                 const plat::MediaAssetTrackPtr &track,
                                                                 plat::ErrorPtr *)
{
    return cacheFolder(QStringLiteral("video"), asset, track);
}

} // namespace assetfixtures
