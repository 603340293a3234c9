#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

const QString PanZoomSegment::kClassName = QStringLiteral("PanZoomSegment");

namespace pan_zoom_segment_detail {

[[maybe_unused]] const bool kPanZoomSegmentRegistered =
    plat::ArchiveClassRegistry::shared().registerClass<PanZoomSegment>(QStringLiteral("PanZoomSegment"),
                                                                       QStringLiteral("BasicSegment"));

} // namespace pan_zoom_segment_detail
