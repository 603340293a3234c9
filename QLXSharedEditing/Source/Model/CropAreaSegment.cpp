#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"

const QString SetCropAreaSegment::kClassName = QStringLiteral("SetCropAreaSegment");

namespace crop_area_segment_detail {

[[maybe_unused]] const bool kSetCropAreaSegmentRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<SetCropAreaSegment>(QStringLiteral("SetCropAreaSegment"),
                                                                           QStringLiteral("BasicSegment"));

} // namespace crop_area_segment_detail

QSizeF SetCropAreaSegment::naturalSize() const { return getSizeProperty(kSegmentNaturalSize); }

void SetCropAreaSegment::setNaturalSize(const QSizeF &size)
{
    const plat::ChangeScope change(*this, kSegmentNaturalSize);
    setProperty(kSegmentNaturalSize, size);
}

std::shared_ptr<ZephroRect> SetCropAreaSegment::realtimeRect() const
{
    std::lock_guard lock(m_rectMutex);
    return m_realtimeRect;
}

void SetCropAreaSegment::setRealtimeRect(const std::shared_ptr<ZephroRect> &rect)
{
    // Announced (outside the lock) so that the crop context's size list follows.
    const plat::ChangeScope change(*this, QStringLiteral("realtimeRect"));
    std::lock_guard lock(m_rectMutex);
    m_realtimeRect = rect;
}

QVariantMap SetCropAreaSegment::projectIndependentDefaults()
{
    QVariantMap defaults = BasicSegment::projectIndependentDefaults();
    defaults.insert(kSegmentOpacityKey, 0.0f);
    return defaults;
}
