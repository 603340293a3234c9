#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailImageBlock.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <QtCore/QBuffer>

const QString VideoThumbnailImageBlock::kArchiveClassName = QStringLiteral("VideoThumbnailImageBlock");
const QString VideoThumbnailImageBlock::kFrameTimeKey = QStringLiteral("frameTime");
const QString VideoThumbnailImageBlock::kImageKey = QStringLiteral("image");

namespace video_thumbnail_block_detail {

[[maybe_unused]] const bool kVideoThumbnailBlockRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<VideoThumbnailImageBlock>(
        VideoThumbnailImageBlock::kArchiveClassName);

} // namespace video_thumbnail_block_detail

std::shared_ptr<VideoThumbnailImageBlock> VideoThumbnailImageBlock::imageBlockWithImage(
    const QImage &image, const plat::MediaTime &requestTime)
{
    auto block = std::make_shared<VideoThumbnailImageBlock>();
    block->m_image = image;
    block->m_frameTime = requestTime;
    return block;
}

VideoThumbnailImageBlock::VideoThumbnailImageBlock() = default;
VideoThumbnailImageBlock::~VideoThumbnailImageBlock() = default;

QImage VideoThumbnailImageBlock::image() const
{
    std::lock_guard lock(m_mutex);
    return m_image;
}

QString VideoThumbnailImageBlock::filename() const { return plat::format("%2.4f.thumb", m_frameTime.seconds()); }

QString VideoThumbnailImageBlock::description() const
{
    return plat::format("Video Thumbnail for %@", StringCMTimeAdditions::stringForCMTime(m_frameTime));
}

void VideoThumbnailImageBlock::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    plat::encodeMediaTime(coder, m_frameTime, kFrameTimeKey);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image().save(&buffer, "PNG"))
        coder.failWithError(plat::Error::make(plat::kPlatformErrorDomain, 0,
                                              QStringLiteral("A thumbnail without a picture cannot be archived")));
    coder.encodeData(png, kImageKey);
}

bool VideoThumbnailImageBlock::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const QByteArray png = coder.decodeData(kImageKey);
    const plat::MediaTime frameTime = plat::decodeMediaTime(coder, kFrameTimeKey);
    QImage decoded;
    if (!frameTime.isNumeric() || !decoded.loadFromData(png, "PNG"))
        return false;
    std::lock_guard lock(m_mutex);
    m_image = decoded;
    m_frameTime = frameTime;
    return true;
}
