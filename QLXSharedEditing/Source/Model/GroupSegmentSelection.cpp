// Selection commands of a group: the flag lives on each segment; the group
// reads it back and announces one folded "selectedSegments" change.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"

#include "Platform/Foundation/PropertyTable.h"

#include <algorithm>
#include <set>

void GroupSegment::selectSegments(const SegmentList &segments)
{
    for (const SegmentPtr &segment : segments) {
        if (segment && segment->selectable())
            segment->select();
    }
}

void GroupSegment::selectAndScrollToSegments(const SegmentList &segments)
{
    const auto owner = project();
    const auto state = owner ? owner->uiState() : nullptr;
    const auto scrolling = state ? state->scrollingManager() : nullptr;
    if (scrolling)
        scrolling->addSegmentsToThoseConsideredAsScrollDestinations(segments);
    for (const SegmentPtr &segment : segments) {
        if (segment)
            segment->select();
    }
    if (scrolling)
        scrolling->selectionStateChangedFor(segments);
}

void GroupSegment::unselectSegments(const SegmentList &segments)
{
    for (const SegmentPtr &segment : segments) {
        if (segment)
            segment->unselect();
    }
}

void GroupSegment::selectAllSegments()
{
    for (const SegmentPtr &segment : segments())
        segment->select();
}

void GroupSegment::selectAllHavingSameTypeAsCurrentlySelected()
{
    const SegmentList selected = selectedSegments();
    for (const SegmentPtr &candidate : segments()) {
        if (candidate->selected())
            continue;
        const bool sameKind = std::any_of(selected.begin(), selected.end(), [&](const SegmentPtr &chosen) {
            return candidate->isSameKindOfSegmentAs(*chosen);
        });
        if (sameKind)
            candidate->select();
    }
}

void GroupSegment::deselectAllHavingSameTypesAsCurrentlySelected()
{
    const SegmentList selected = selectedSegments();
    for (const SegmentPtr &candidate : selected) {
        const bool sameKind = std::any_of(selected.begin(), selected.end(), [&](const SegmentPtr &chosen) {
            return candidate->isSameKindOfSegmentAs(*chosen);
        });
        if (sameKind)
            candidate->unselect();
    }
}

void GroupSegment::selectAllInTracksOfCurrentlySelected()
{
    std::set<int> tracks;
    for (const SegmentPtr &segment : selectedSegments())
        tracks.insert(segment->zOrder());
    for (const SegmentPtr &segment : segments()) {
        if (!segment->selected() && tracks.count(segment->zOrder()))
            segment->select();
    }
}

const plat::PropertyTable *GroupSegment::propertyTable() const
{
    static const plat::PropertyTable table = [base = BasicSegment::propertyTable()] {
        plat::PropertyTable t(base);
        t.add<GroupSegment>(QStringLiteral("selectedSegments"), [](const GroupSegment &g) {
             QVariantList list;
             for (const SegmentPtr &segment : g.selectedSegments())
                 list << QVariant::fromValue(plat::ObservablePtr(segment));
             return QVariant(list);
         }).add<GroupSegment>(QStringLiteral("effectsChanged"), [](const GroupSegment &) { return QVariant(); });
        return t;
    }();
    return &table;
}
