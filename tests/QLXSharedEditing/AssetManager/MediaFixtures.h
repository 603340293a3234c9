#pragma once
// Movies, sounds and pictures made for the asset tests with the ffmpeg
// command, and a resolver over a temporary project folder.
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <QtCore/QTemporaryDir>

#include <memory>

class Asset;
class AssetManager;

namespace assetfixtures {

// The opened movie (failing the test when it cannot be opened) and an asset
// over it.
plat::MediaAssetPtr movieAt(const QString &path);
std::shared_ptr<Asset> assetAt(const QString &path);
// A range in seconds (time scale 600).
plat::MediaTimeRange seconds(double start, double duration);

// Runs ffmpeg with the arguments; fails the test when it fails.
void runFFmpeg(const QStringList &arguments);
// The makers below run ffmpeg once a process for each kind of file and copy
// that file for later calls (ffmpegcommand::madeOnceOrFail).
// 2 s 64x48: a video track named "screen", a 32x24 video track named
// "camera", a mono track named "microphoneAudio" and a stereo track named
// "applicationAudio"; the container follows the extension (mov or mp4).
// `names` gives other track names in the same order (an empty name leaves
// the track unnamed).
QString makeRecording(const QString &path, const QStringList &names = {
                                               QStringLiteral("screen"), QStringLiteral("camera"),
                                               QStringLiteral("microphoneAudio"), QStringLiteral("applicationAudio")});
// A 64x48 PNG picture.
QString makePicture(const QString &path);
// One second of a 440 Hz tone.
QString makeSound(const QString &path);

// A resolver of a project folder with an "assets" subfolder: relative names
// map into the assets folder, "." to the project folder itself; cache
// folders under <project>/caches.
class ProjectResolver : public AssetManagerResolver
{
public:
    explicit ProjectResolver(const QString &projectFolder);
    QString assetsFolder() const;
    QString resolveRelativePath(const Asset &asset, plat::ErrorPtr *error = nullptr) override;
    QString resolveRelativeURLToAbsoluteURL(const QString &url) override;
    QString absolutePathToOriginatingDocument() override;
    QString absolutePathToAssetsFolder() override;
    QString waveformPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error = nullptr) override;
    QString videoThumbnailPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error = nullptr) override;
    QString waveformPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                              plat::ErrorPtr *error = nullptr) override;
    QString videoThumbnailPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                                    plat::ErrorPtr *error = nullptr) override;

private:
    QString cacheFolder(const QString &kind, const Asset &asset, const plat::MediaAssetTrackPtr &track);
    QString m_project;
};

// A temporary project folder with its resolver and asset manager.
struct ProjectFolder
{
    ProjectFolder();
    QString inAssets(const QString &name) const;

    QTemporaryDir folder;
    std::shared_ptr<ProjectResolver> resolver;
    std::shared_ptr<AssetManager> manager;
};

} // namespace assetfixtures
