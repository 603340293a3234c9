#pragma once
// One thumbnail of a video track: a picture (sized in points as in pixels)
// and the time that was asked for it. Archived with the picture as PNG bytes.
//
// Threads: the picture is guarded by the block's m_mutex (a leaf lock); the
// time never changes once the block is made or decoded.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/ThumbnailImageBlock.h"

#include "Platform/Media/MediaTime.h"

#include <QtGui/QImage>

#include <mutex>

class QLXSHAREDEDITING_EXPORT VideoThumbnailImageBlock : public ThumbnailImageBlock
{
public:
    static const QString kArchiveClassName; // "VideoThumbnailImageBlock"
    static const QString kFrameTimeKey; // "frameTime"
    static const QString kImageKey; // "image"

    static std::shared_ptr<VideoThumbnailImageBlock> imageBlockWithImage(const QImage &image,
                                                                         const plat::MediaTime &requestTime);
    VideoThumbnailImageBlock();
    ~VideoThumbnailImageBlock() override;

    QImage image() const;
    plat::MediaTime frameTime() const { return m_frameTime; }

    // "<seconds with four decimals>.thumb".
    QString filename() const override;
    QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_mutex;
    QImage m_image;
    plat::MediaTime m_frameTime = plat::MediaTime::invalid();
};

using VideoThumbnailImageBlockPtr = std::shared_ptr<VideoThumbnailImageBlock>;
