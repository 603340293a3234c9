// Recording a split, cut or ripple as a command of old ranges and members
// added and removed.
#include "QLXSharedEditing/Source/Model/RangeEdit.h"

#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <algorithm>
#include <iterator>
#include <typeindex>

namespace {

// Kinds whose split changes the piece that stays only in its ranges (the
// target range, and for media the source range): the segment base, shapes,
// gaps, gestures, pan/zoom, movie and sound segments.
bool splitChangesOnlyRanges(const BasicSegment &segment)
{
    static const std::type_index kinds[] = {typeid(BasicSegment),   typeid(ShapeSegment),   typeid(GapSegment),
                                            typeid(GestureSegment), typeid(PanZoomSegment), typeid(AudioVisualSegment),
                                            typeid(AssetSegment)};
    const std::type_index type(typeid(segment));
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

} // namespace

void RangeEdit::noteRangeChange(const BasicSegment &member)
{
    if (m_addedHere.count(&member) || !m_noted.insert(&member).second)
        return;
    m_ranges.push_back({member.uid(), member.targetTimeRange(), member.sourceTimeRange(), member.weak_from_this()});
}

void RangeEdit::noteAdded(const SegmentPtr &segment)
{
    if (!segment)
        return;
    m_addedHere.insert(segment.get());
    m_added.push_back(segment);
}

void RangeEdit::noteRemoved(const SegmentPtr &segment, std::size_t position, bool selected)
{
    if (!segment)
        return;
    if (m_addedHere.erase(segment.get())) {
        m_added.erase(std::remove(m_added.begin(), m_added.end(), segment), m_added.end());
        return;
    }
    m_removed.push_back({segment, position, selected});
}

bool RangeEdit::canSplitWithoutSnapshot(const SegmentList &members)
{
    return std::all_of(members.begin(), members.end(), [](const SegmentPtr &member) {
        return member && splitChangesOnlyRanges(*member) && !member->inTransition() && !member->outTransition();
    });
}
