#pragma once
// A still picture on the timeline, taken from a picture asset (an image or
// PDF file); also what a freeze frame of a movie becomes (the frame saved as
// a new picture asset "Freeze"). A picture has no time of its own: its source
// range is unbounded and its time edits move only the target range.
//
// Threads: the picture and its thumbnail are guarded by m_imageMutex (a leaf
// lock); the segment is edited by the thread that owns the model.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/AssetSegment.h"

#include <QtGui/QImage>

class AssetManager;
class AudioVisualSegment;

class QLXSHAREDEDITING_EXPORT PictureSegment : public AssetSegment
{
public:
    static const QString kClassName; // "PictureSegment"
    static const QString kCgImageKey; // "cgImage"

    // Null with *error for an asset that is not a picture.
    static std::shared_ptr<PictureSegment> pictureSegmentFromPictureAsset(const std::shared_ptr<Asset> &asset,
                                                                          const plat::MediaTimeRange &targetRange,
                                                                          plat::ErrorPtr *error = nullptr);
    // The movie segment's frame at the target time, saved by the asset manager
    // of the segment's group as a new picture asset "Freeze", over the range;
    // null with *error (and no file) when there is no frame or no manager.
    static std::shared_ptr<PictureSegment> pictureSegmentFromAudioVisualSegment(const AudioVisualSegment &segment,
                                                                                const plat::MediaTime &imageTargetTime,
                                                                                const plat::MediaTimeRange &targetRange,
                                                                                plat::ErrorPtr *error = nullptr);

    PictureSegment();
    ~PictureSegment() override;

    // The picture, loaded from the asset on first use.
    QImage cgImage();
    void setCgImage(const QImage &image);
    void loadCGImageFromAsset();
    // The small picture of an already loaded image.
    QImage thumbnailImage();

    plat::MediaTimeRange sourceTimeRange() const override;
    plat::MediaTimeRange validSourceTimeRangeOfSegment() const override;
    bool setTargetStart(const plat::MediaTime &start, plat::ErrorPtr *error = nullptr) override;
    bool setTargetDuration(const plat::MediaTime &duration, plat::ErrorPtr *error = nullptr) override;
    bool setTargetRange(const plat::MediaTimeRange &target, const plat::MediaTimeRange &source,
                        plat::ErrorPtr *error = nullptr) override;
    bool resolveAssetReferences(plat::ErrorPtr *error = nullptr) override;
    bool replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error = nullptr) override;
    QSizeF naturalSize() const override;
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;
    QStringList observablePropertiesIndicatingNeedsRedraw() const override;
    // "cgImage" answers the picture already loaded (a null image before the
    // first load): reading it never loads the asset.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool hasVisualRepresentation() const override { return true; }
    bool canBeFlipped() const override { return true; }

private:
    mutable std::mutex m_imageMutex; // leaf
    QImage m_cgImage;
    QImage m_transientThumbImage;
};

using PictureSegmentPtr = std::shared_ptr<PictureSegment>;
