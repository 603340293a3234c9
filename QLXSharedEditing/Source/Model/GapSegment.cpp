#include "QLXSharedEditing/Source/Model/GapSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

const QString GapSegment::kClassName = QStringLiteral("GapSegment");

namespace gap_segment_detail {

[[maybe_unused]] const bool kGapSegmentRegistered = plat::ArchiveClassRegistry::shared().registerClass<GapSegment>(
    QStringLiteral("GapSegment"), QStringLiteral("BasicSegment"));

} // namespace gap_segment_detail
