#pragma once
// The time range a video composition covers: the union of the empty range
// at time zero with the time ranges of its instructions, taken in
// instruction order (a composition without instructions covers the empty
// range at zero). Compositions hand in their instructions' ranges.
//
// Threads: stateless; may be called from any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QList>

namespace VideoCompositionAdditions {

QLXSHAREDMODERN_EXPORT plat::MediaTimeRange timeRange(const QList<plat::MediaTimeRange> &instructionTimeRanges);

} // namespace VideoCompositionAdditions
