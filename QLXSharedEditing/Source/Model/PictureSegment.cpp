#include "QLXSharedEditing/Source/Model/PictureSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/UI/ImageQLXZephro.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"

using plat::MediaTime;
using plat::MediaTimeRange;

const QString PictureSegment::kClassName = QStringLiteral("PictureSegment");
const QString PictureSegment::kCgImageKey = QStringLiteral("cgImage");

namespace picture_segment_detail {

[[maybe_unused]] const bool kPictureSegmentRegistered = [] {
    BasicSegment::registerSegmentType(QStringLiteral("PictureSegment"));
    return plat::ArchiveClassRegistry::shared().registerClass<PictureSegment>(QStringLiteral("PictureSegment"),
                                                                              QStringLiteral("AssetSegment"));
}();

} // namespace picture_segment_detail

std::shared_ptr<PictureSegment> PictureSegment::pictureSegmentFromPictureAsset(const std::shared_ptr<Asset> &asset,
                                                                               const MediaTimeRange &targetRange,
                                                                               plat::ErrorPtr *error)
{
    if (!asset || !asset->isStillImageOnly()) {
        ErrorDomain::setError(error, "Asset %@ doesn't refer to an image. Can't create segment",
                              asset ? asset->description() : QStringLiteral("(null)"));
        return nullptr;
    }
    // One frame of source, however long the picture stays on the timeline.
    return AssetSegment::segmentWithAsset<PictureSegment>(
        asset, MediaTimeRange(MediaTime::zero(), MediaTime::make(1, 30)), targetRange);
}

std::shared_ptr<PictureSegment> PictureSegment::pictureSegmentFromAudioVisualSegment(const AudioVisualSegment &segment,
                                                                                     const MediaTime &imageTargetTime,
                                                                                     const MediaTimeRange &targetRange,
                                                                                     plat::ErrorPtr *error)
{
    plat::ErrorPtr frameError;
    const QImage frame = segment.createCGImageRefFromAVSegmentForTargetTime(imageTargetTime, &frameError);
    if (frame.isNull()) {
        ErrorDomain::setErrorCausedBy(error, frameError, "Cannot create image from %@, for time %@",
                                      segment.description(),
                                      StringCMTimeAdditions::niceStringForCMTime(imageTargetTime));
        return nullptr;
    }
    const auto group = segment.owningGroup();
    const std::shared_ptr<AssetManager> manager = group ? group->assetManagerWithNoExceptions() : nullptr;
    if (!manager) {
        ErrorDomain::setError(error, "Cannot save the frame of %@, its group has no asset manager",
                              segment.description());
        return nullptr;
    }
    const AssetPtr picture = manager->createNewAssetFromImage(frame, QStringLiteral("Freeze"), error);
    if (!picture)
        return nullptr;
    return pictureSegmentFromPictureAsset(picture, targetRange, error);
}

PictureSegment::PictureSegment() = default;
PictureSegment::~PictureSegment() = default;

QImage PictureSegment::cgImage()
{
    {
        std::lock_guard lock(m_imageMutex);
        if (!m_cgImage.isNull())
            return m_cgImage;
    }
    loadCGImageFromAsset();
    std::lock_guard lock(m_imageMutex);
    return m_cgImage;
}

QVariant PictureSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kCgImageKey) {
        std::lock_guard lock(m_imageMutex);
        return QVariant::fromValue(m_cgImage);
    }
    return AssetSegment::valueForKey(key, error);
}

void PictureSegment::setCgImage(const QImage &image)
{
    {
        std::lock_guard lock(m_imageMutex);
        if (image.cacheKey() == m_cgImage.cacheKey())
            return;
    }
    const plat::ChangeScope change(*this, kCgImageKey);
    {
        std::lock_guard lock(m_imageMutex);
        m_cgImage = image;
    }
}

void PictureSegment::loadCGImageFromAsset()
{
    const std::shared_ptr<Asset> current = asset();
    if (!current || std::dynamic_pointer_cast<AssetProxy>(current))
        return;
    if (!current->isStillImageOnly())
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot load image for asset %@, this asset is not an image file.",
               current->description());
    // Image readers know no PDF: a document shows its first page.
    const QImage image = Asset::doesURLRepresentPDF(current->URL()) ? current->copyPDFImageForAsset()
                                                                    : current->copyImageForAsset();
    if (!image.isNull())
        setCgImage(image);
}

QImage PictureSegment::thumbnailImage()
{
    std::lock_guard lock(m_imageMutex);
    if (m_transientThumbImage.isNull() && !m_cgImage.isNull())
        m_transientThumbImage = ImageQLXZephro::drawImageIntoSmallerThumb(m_cgImage);
    return m_transientThumbImage;
}

MediaTimeRange PictureSegment::sourceTimeRange() const
{
    return MediaTimeRange(MediaTime::negativeInfinity(), MediaTime::positiveInfinity());
}

MediaTimeRange PictureSegment::validSourceTimeRangeOfSegment() const
{
    return MediaTimeRange(MediaTime::zero(), MediaTime::positiveInfinity());
}

bool PictureSegment::setTargetStart(const MediaTime &start, plat::ErrorPtr *error)
{
    return setTargetTimeRange(MediaTimeRange::makeFromTimeToTime(start, targetTimeRangeEnd()), error);
}

bool PictureSegment::setTargetDuration(const MediaTime &duration, plat::ErrorPtr *error)
{
    return setTargetTimeRange(MediaTimeRange(start(), duration), error);
}

bool PictureSegment::setTargetRange(const MediaTimeRange &target, const MediaTimeRange &, plat::ErrorPtr *error)
{
    return setTargetTimeRange(target, error);
}

bool PictureSegment::resolveAssetReferences(plat::ErrorPtr *error)
{
    if (!AssetSegment::resolveAssetReferences(error))
        return false;
    if (!cgImage().isNull())
        return true;
    const std::shared_ptr<Asset> current = asset();
    ErrorDomain::setError(error, "Cannot load image for asset %@, this asset is not an image file.",
                          current ? current->description() : QStringLiteral("(null)"));
    return false;
}

bool PictureSegment::replaceAssetReference(const std::shared_ptr<Asset> &asset, plat::ErrorPtr *error)
{
    if (!AssetSegment::replaceAssetReference(asset, error))
        return false;
    loadCGImageFromAsset();
    return true;
}

QStringList PictureSegment::observablePropertiesIndicatingNeedsRedraw() const
{
    return AssetSegment::observablePropertiesIndicatingNeedsRedraw() << kCgImageKey;
}

QSizeF PictureSegment::naturalSize() const
{
    const QImage image = const_cast<PictureSegment *>(this)->cgImage();
    return image.isNull() ? AssetSegment::naturalSize() : QSizeF(image.size());
}

std::shared_ptr<ZephroSize> PictureSegment::defaultSizeForSegment()
{
    const QImage image = cgImage();
    return image.isNull() ? AssetSegment::defaultSizeForSegment()
                          : ZephroSize::sizeWithPixels(QSizeF(image.size()), 1.0);
}
