#pragma once
// Movies, sounds and pictures made for the asset tests with the ffmpeg
// command, and a resolver over a temporary project folder.
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace assetfixtures {

// Runs ffmpeg with the arguments; fails the test when it fails.
void runFFmpeg(const QStringList &arguments);
// 2 s 64x48: a video track named "screen", a 32x24 video track named
// "camera", a mono track named "microphoneAudio" and a stereo track named
// "applicationAudio"; the container follows the extension (mov or mp4).
QString makeRecording(const QString &path);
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

} // namespace assetfixtures
