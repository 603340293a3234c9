#include "QLXSharedModern/Categories/VideoCompositionAdditions.h"

namespace VideoCompositionAdditions {

plat::MediaTimeRange timeRange(const QList<plat::MediaTimeRange> &instructionTimeRanges)
{
    plat::MediaTimeRange covered = plat::MediaTimeRange::zero();
    for (const plat::MediaTimeRange &range : instructionTimeRanges)
        covered = covered.unionWith(range);
    return covered;
}

} // namespace VideoCompositionAdditions
