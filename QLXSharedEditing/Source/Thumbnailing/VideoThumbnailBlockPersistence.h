#pragma once
// The thumbnail cache folder of one video track: blocks are
// VideoThumbnailImageBlock archives, each with a PNG copy of its picture
// beside it ("<block file>.png", written for people and other programs,
// never read here), made by VideoThumbnailGenerator.
//
// Threads: as AbstractBlockPersistence; during a rebuild the blocks are
// stored on the image generator's worker thread while the operation waits.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/AbstractBlockPersistence.h"

class QLXSHAREDEDITING_EXPORT VideoThumbnailBlockPersistence : public AbstractBlockPersistence
{
public:
    static std::shared_ptr<VideoThumbnailBlockPersistence> iteratorForTrack(
        const TrackPtr &track, const std::shared_ptr<Asset> &asset,
        const std::shared_ptr<AssetManagerResolver> &resolver, const plat::MediaTimeRange &range,
        int visualTrackHeight);
    VideoThumbnailBlockPersistence(const TrackPtr &track, const std::shared_ptr<Asset> &asset,
                                   const std::shared_ptr<AssetManagerResolver> &resolver,
                                   const plat::MediaTimeRange &range, int visualTrackHeight);
    ~VideoThumbnailBlockPersistence() override;

    int visualTrackHeight() const { return m_visualTrackHeight; }

    bool persistBlock(const ThumbnailImageBlockPtr &block, const QString &path, plat::ErrorPtr *error) override;
    bool isImageBlockValid(const ThumbnailImageBlockPtr &block) const override;
    bool generateBlocksCallingForEach(const PerBlockCallback &callback, plat::ErrorPtr *error) override;
    bool useWaveformFolder() const override { return false; }

protected:
    QStringList blockArchiveClasses() const override;

private:
    int m_visualTrackHeight = 0;
};
