#include "QLXSharedEditing/Source/Model/StillImageReferenceSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

using plat::MediaTime;
using plat::MediaTimeRange;

const QString kSegmentStillImageTime = QStringLiteral("stillImageTime");
const QString kSegmentThatIsSource = QStringLiteral("segmentThatIsSourceOfStillFrame");
const QString StillImageReferenceSegment::kClassName = QStringLiteral("StillImageReferenceSegment");

namespace still_image_reference_segment_detail {

[[maybe_unused]] const bool kStillImageReferenceSegmentRegistered = [] {
    BasicSegment::registerSegmentType(QStringLiteral("StillImageReferenceSegment"));
    // Its bag holds the source segment.
    BasicSegment::registerBagValueClass(QStringLiteral("BasicSegment"));
    return plat::ArchiveClassRegistry::shared().registerClass<StillImageReferenceSegment>(
        QStringLiteral("StillImageReferenceSegment"), QStringLiteral("BasicSegment"));
}();

} // namespace still_image_reference_segment_detail

std::shared_ptr<StillImageReferenceSegment> StillImageReferenceSegment::stillImageFromAssetSegment(
    const std::shared_ptr<BasicSegment> &source, const MediaTime &freezingTime, const MediaTimeRange &range,
    plat::ErrorPtr *error)
{
    const MediaTimeRange valid = source ? source->validTargetTimeRangeOfSegment()
                                        : MediaTimeRange(MediaTime::zero(), MediaTime::zero());
    if (!freezingTime.isValid() || freezingTime.compare(valid.start()) < 0 || freezingTime.compare(valid.end()) > 0) {
        ErrorDomain::setError(error,
                              "Cannot create still image frame at time %@. It's not within the target time range: %@",
                              StringCMTimeAdditions::niceStringForCMTime(freezingTime),
                              StringCMTimeAdditions::niceStringForCMTimeRange(valid));
        return nullptr;
    }
    auto still = BasicSegment::segmentWithTimeRange<StillImageReferenceSegment>(range);
    // The source's settings pass over whole; the range is the freeze's own.
    still->deepCopyWritablePropertiesFromSegment(*source);
    if (!still->setTargetTimeRange(range, error))
        return nullptr;
    still->setSegmentThatIsSourceOfStillFrame(source);
    still->setStillImageTime(source->convertTimeFromTargetToSource(freezingTime));
    still->setZOrderWithNoValidation(source->zOrder());
    return still;
}

QImage StillImageReferenceSegment::cgImage()
{
    {
        std::lock_guard lock(m_imageMutex);
        if (!m_cgImage.isNull())
            return m_cgImage;
    }
    tryToCreateCGImageFromAssetReference();
    std::lock_guard lock(m_imageMutex);
    return m_cgImage;
}

void StillImageReferenceSegment::setCgImage(const QImage &image)
{
    std::lock_guard lock(m_imageMutex);
    m_cgImage = image;
}

bool StillImageReferenceSegment::tryToCreateCGImageFromAssetReference()
{
    const auto source = segmentThatIsSourceOfStillFrame();
    const MediaTime time = stillImageTime();
    if (!time.isValid()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Cannot create still image from %@. No still image time has been defined",
               source ? source->description() : QStringLiteral("(null)"));
        return false;
    }
    const auto movie = std::dynamic_pointer_cast<AudioVisualSegment>(source);
    if (!movie)
        return false;
    const plat::MediaAssetTrackPtr track = movie->videoTrackForStillImageFrame();
    const std::shared_ptr<Asset> asset = movie->asset();
    plat::ErrorPtr error;
    const plat::CompositionPtr composition = track && asset ? ZephroGeometryUtils::avCompositionForSingleTrack(
                                                 asset->avasset(), track, movie->sourceTimeRange(), &error)
                                                            : nullptr;
    if (!composition) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Cannot create still image from %@ at source time %@, could not create a single track composition of %@",
               movie->description(), StringCMTimeAdditions::niceStringForCMTime(time),
               track ? QString::number(track->trackID()) : QStringLiteral("(no track)"));
        return false;
    }
    const QImage frame = Asset::imageFromPixelBuffer(composition->copyImageAtTime(time, &error));
    if (frame.isNull())
        return false;
    setCgImage(frame);
    return true;
}

MediaTime StillImageReferenceSegment::stillImageTime() const { return getTimeProperty(kSegmentStillImageTime); }

void StillImageReferenceSegment::setStillImageTime(const MediaTime &time) { setProperty(kSegmentStillImageTime, time); }

std::shared_ptr<BasicSegment> StillImageReferenceSegment::segmentThatIsSourceOfStillFrame() const
{
    return plat::objectFromVariant<BasicSegment>(getObjectProperty(kSegmentThatIsSource));
}

void StillImageReferenceSegment::setSegmentThatIsSourceOfStillFrame(const std::shared_ptr<BasicSegment> &segment)
{
    setObjectProperty(kSegmentThatIsSource, plat::variantFromObject(segment));
}

QSizeF StillImageReferenceSegment::getCGImageSize()
{
    const QImage image = cgImage();
    return QSizeF(image.size());
}

QSizeF StillImageReferenceSegment::naturalSize() const
{
    const QSizeF size = const_cast<StillImageReferenceSegment *>(this)->getCGImageSize();
    return size.isEmpty() ? BasicSegment::naturalSize() : size;
}

std::shared_ptr<ZephroSize> StillImageReferenceSegment::defaultSizeForSegment()
{
    const QSizeF size = getCGImageSize();
    return size.isEmpty() ? BasicSegment::defaultSizeForSegment() : ZephroSize::sizeWithPixels(size, 1.0);
}
