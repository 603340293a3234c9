#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

// The project model's group and redraw queue are joined here once they are
// part of the library; until then a segment behaves as one outside any group.
namespace SegmentGroupLink {

plat::MediaTimeRange durationOfSegmentsAsRange(const std::shared_ptr<GroupSegment> &)
{
    return plat::MediaTimeRange::zero();
}

void sendDurationChanged(const std::shared_ptr<GroupSegment> &, const plat::MediaTimeRange &) {}

void zOrderChanged(const std::shared_ptr<GroupSegment> &, const std::shared_ptr<BasicSegment> &)
{
    queueRedraw(kRedrawZOrderModified, __func__, __LINE__);
}

bool verifyZOrder(const std::shared_ptr<GroupSegment> &, const std::shared_ptr<BasicSegment> &, int,
                  const std::set<std::shared_ptr<BasicSegment>> &, plat::ErrorPtr *)
{
    return true;
}

plat::MediaTimeRange convertTimeRangeToRealtime(const std::shared_ptr<GroupSegment> &,
                                                const plat::MediaTimeRange &range)
{
    return range;
}

void queueRedraw(quint64, const char *, int) {}

} // namespace SegmentGroupLink
