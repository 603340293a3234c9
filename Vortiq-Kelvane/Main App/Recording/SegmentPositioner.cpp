#include "Recording/SegmentPositioner.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<SegmentPositioner> SegmentPositioner::segmentPositionerFromScreenSize(const ZephroSize &oldSize,
                                                                                      const ZephroSize &newSize)
{
    return std::make_shared<SegmentPositioner>(oldSize.sizeInPoints(), newSize.sizeInPoints());
}

SegmentPositioner::SegmentPositioner(QSizeF oldScreenSize, QSizeF newScreenSize)
    : m_oldScreenSize(oldScreenSize)
    , m_gnuScreenSize(newScreenSize)
    , m_xMultiplier(newScreenSize.width() / oldScreenSize.width())
    , m_zMultiplier(newScreenSize.height() / oldScreenSize.height())
{
    m_scaleMultiplier = std::isnan(m_xMultiplier) ? m_zMultiplier : std::min(m_xMultiplier, m_zMultiplier);
}

void SegmentPositioner::positionSegment(BasicSegment &segment) const
{
    const std::shared_ptr<QLXVector3> scale = segment.scale();
    const std::shared_ptr<QLXVector3> translation = segment.translation();
    const std::shared_ptr<ZephroSize> before = segment.scaledSize();
    if (!scale || !translation || !before)
        return;
    const QSizeF s0 = before->sizeInPoints();

    auto newScale = scale->copy();
    newScale->setX(scale->x() * m_scaleMultiplier);
    newScale->setZ(scale->z() * m_scaleMultiplier);
    segment.setScale(newScale);
    const std::shared_ptr<ZephroSize> after = segment.scaledSize();
    const QSizeF s1 = after ? after->sizeInPoints() : s0;

    const double tx = translation->x();
    const double tz = translation->z();
    double x = tx * m_xMultiplier;
    double z = tz * m_zMultiplier;
    // Keep the centre's share of the free space along the axis that grew
    // relatively more; a segment as large as the old screen along that axis
    // has no free space there and gets no correction.
    if (m_zMultiplier > m_xMultiplier && m_oldScreenSize.height() != s0.height())
        z += tz / (m_oldScreenSize.height() - s0.height()) * s1.height() * (m_zMultiplier - m_xMultiplier)
             / m_xMultiplier;
    else if (m_xMultiplier > m_zMultiplier && m_oldScreenSize.width() != s0.width())
        x += tx / (m_oldScreenSize.width() - s0.width()) * s1.width() * (m_xMultiplier - m_zMultiplier) / m_zMultiplier;
    segment.setTranslation(QLXVector3::vectorWithX(x, translation->y(), z));
}
