#pragma once
// A freeze frame that keeps no file of its own: it remembers the movie
// segment and the source time of the frozen frame (both in the bag, so both
// are archived) and draws the frame again from the movie when first asked.
//
// Threads: the frame is guarded by m_imageMutex (a leaf lock); the segment is
// edited by the thread that owns the model.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <QtGui/QImage>

QLXSHAREDEDITING_EXPORT extern const QString kSegmentStillImageTime; // "stillImageTime"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentThatIsSource; // "segmentThatIsSourceOfStillFrame"

class QLXSHAREDEDITING_EXPORT StillImageReferenceSegment : public BasicSegment
{
public:
    static const QString kClassName; // "StillImageReferenceSegment"

    // A freeze of the source at a target time inside its valid target range
    // (both bounds included), over `range`; null with *error otherwise.
    static std::shared_ptr<StillImageReferenceSegment> stillImageFromAssetSegment(
        const std::shared_ptr<BasicSegment> &source, const plat::MediaTime &freezingTime,
        const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr);

    QImage cgImage();
    void setCgImage(const QImage &image);
    // Draws the frame from the source movie segment; false without a valid
    // time, a movie source or a frame.
    bool tryToCreateCGImageFromAssetReference();
    plat::MediaTime stillImageTime() const;
    void setStillImageTime(const plat::MediaTime &time);
    std::shared_ptr<BasicSegment> segmentThatIsSourceOfStillFrame() const;
    void setSegmentThatIsSourceOfStillFrame(const std::shared_ptr<BasicSegment> &segment);
    QSizeF getCGImageSize();

    QSizeF naturalSize() const override;
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;

private:
    mutable std::mutex m_imageMutex; // leaf
    QImage m_cgImage;
};
