#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailBlockPersistence.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailGenerator.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailImageBlock.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtCore/QSaveFile>

std::shared_ptr<VideoThumbnailBlockPersistence> VideoThumbnailBlockPersistence::iteratorForTrack(
    const TrackPtr &track, const std::shared_ptr<Asset> &asset, const std::shared_ptr<AssetManagerResolver> &resolver,
    const plat::MediaTimeRange &range, int visualTrackHeight)
{
    return std::make_shared<VideoThumbnailBlockPersistence>(track, asset, resolver, range, visualTrackHeight);
}

VideoThumbnailBlockPersistence::VideoThumbnailBlockPersistence(const TrackPtr &track,
                                                               const std::shared_ptr<Asset> &asset,
                                                               const std::shared_ptr<AssetManagerResolver> &resolver,
                                                               const plat::MediaTimeRange &range, int visualTrackHeight)
    : AbstractBlockPersistence(track, asset, resolver, range)
    , m_visualTrackHeight(visualTrackHeight)
{}

VideoThumbnailBlockPersistence::~VideoThumbnailBlockPersistence() = default;

bool VideoThumbnailBlockPersistence::persistBlock(const ThumbnailImageBlockPtr &block, const QString &path,
                                                  plat::ErrorPtr *error)
{
    if (const auto thumbnail = std::dynamic_pointer_cast<VideoThumbnailImageBlock>(block)) {
        QSaveFile png(path + QStringLiteral(".png"));
        const QImage image = thumbnail->image();
        if (image.isNull() || !png.open(QIODevice::WriteOnly) || !image.save(&png, "PNG") || !png.commit()) {
            ErrorDomain::setError(error, "Unable to write the png file %@ to disk", path);
            return false;
        }
    }
    return AbstractBlockPersistence::persistBlock(block, path, error);
}

bool VideoThumbnailBlockPersistence::isImageBlockValid(const ThumbnailImageBlockPtr &block) const
{
    return std::dynamic_pointer_cast<VideoThumbnailImageBlock>(block) != nullptr;
}

QStringList VideoThumbnailBlockPersistence::blockArchiveClasses() const
{
    return {VideoThumbnailImageBlock::kArchiveClassName};
}

bool VideoThumbnailBlockPersistence::generateBlocksCallingForEach(const PerBlockCallback &callback,
                                                                  plat::ErrorPtr *error)
{
    const auto ownAsset = asset();
    const auto ownTrack = track();
    std::unique_ptr<VideoThumbnailGenerator> generator = VideoThumbnailGenerator::videoThumbnailerForAsset(
        ownAsset, ownTrack, m_visualTrackHeight);
    if (!generator) {
        ErrorDomain::setError(error, "Unable to create generator for %@/%@",
                              ownAsset ? ownAsset->description() : QString(),
                              ownTrack ? QString::number(ownTrack->trackID()) : QString());
        return false;
    }
    return generator->iterateAllThumbnails([&callback](VideoThumbnailGenerator &,
                                                       const VideoThumbnailImageBlockPtr &block,
                                                       bool) { return callback(block); },
                                           error);
}
