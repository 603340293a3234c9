// Recording a split, cut or ripple as a command of old ranges and members
// added and removed.
#include "QLXSharedEditing/Source/Model/RangeEdit.h"

#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <algorithm>
#include <iterator>
#include <typeindex>

namespace {

// Kinds whose split changes the piece that stays only in its ranges (the
// target range, and for media the source range): the segment base, shapes,
// gaps, gestures, pan/zoom, movie and sound segments, recordings of several
// tracks and screen recordings without a key-press caption.
bool splitChangesOnlyRanges(const BasicSegment &segment)
{
    static const std::type_index kinds[] = {
        typeid(BasicSegment),   typeid(ShapeSegment),         typeid(GapSegment),
        typeid(GestureSegment), typeid(PanZoomSegment),       typeid(AudioVisualSegment),
        typeid(AssetSegment),   typeid(MultipleTrackSegment), typeid(ScreencastSegment)};
    const std::type_index type(typeid(segment));
    if (std::find(std::begin(kinds), std::end(kinds), type) == std::end(kinds))
        return false;
    // The caption of a screen recording names it by uid, which the right
    // piece's copy of the settings carries too.
    if (type == typeid(ScreencastSegment)) {
        const auto &screen = static_cast<const ScreencastSegment &>(segment);
        return !screen.keypressSegment() && screen.keypressUID().isEmpty();
    }
    return true;
}

// Whether the segment was not in the set (it is now).
bool insertNew(QSet<const BasicSegment *> &set, const BasicSegment *segment)
{
    const qsizetype before = set.size();
    set.insert(segment);
    return set.size() != before;
}

} // namespace

void RangeEdit::noteRangeChange(const BasicSegment &member)
{
    if (m_addedHere.contains(&member) || !insertNew(m_noted, &member))
        return;
    m_ranges.push_back({member.uid(), member.targetTimeRange(), member.sourceTimeRange(), member.weak_from_this()});
}

void RangeEdit::noteRangeChange(const BasicSegment &member, const QString &uid, const plat::MediaTimeRange &target)
{
    // A batch reads the source range after the move, which leaves it as it was.
    if (m_addedHere.contains(&member) || !insertNew(m_noted, &member))
        return;
    m_ranges.push_back({uid, target, member.sourceTimeRange(), member.weak_from_this()});
}

void RangeEdit::reserveRangeChanges(std::size_t members)
{
    m_noted.reserve(m_noted.size() + members);
    m_ranges.reserve(m_ranges.size() + members);
}

void RangeEdit::noteAdded(const SegmentPtr &segment)
{
    if (!segment || !insertNew(m_addedHere, segment.get()))
        return;
    m_added.push_back(segment);
}

void RangeEdit::noteRemoved(const SegmentPtr &segment, std::size_t position, bool selected)
{
    if (!segment)
        return;
    if (m_addedHere.remove(segment.get())) {
        m_added.erase(std::remove(m_added.begin(), m_added.end(), segment), m_added.end());
        return;
    }
    if (!insertNew(m_removedHere, segment.get()))
        return;
    m_removed.push_back({segment, position, selected});
}

bool RangeEdit::canSplitWithoutSnapshot(const SegmentList &members)
{
    return std::all_of(members.begin(), members.end(),
                       [](const SegmentPtr &member) { return member && splitChangesOnlyRanges(*member); });
}
