#pragma once
// One place where a dragged transition could land on its track: a between
// position across the cut of a from- and a to-segment, an out position at
// the end of a from-segment, or an in position at the start of a
// to-segment. It answers the range the transition would take there, the
// transition a drop there would replace, whether the group accepts a
// transition there, and how far it is from the dragged transition. The drop
// search of SegmentDraggingMapping (computeSnapTimeForTransition) lists the
// candidates and keeps the nearest valid one.
//
// Equality: the uids of the from-segments and of the to-segments are equal
// (an absent side equals an absent side, so every solution equals itself).
//
// Threads: made and asked inside one step of the drag (the main thread); it
// reads the model and locks nothing of its own.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>

#include <cstddef>
#include <memory>

class BasicSegment;
class Project;
class TransitionSegment;

class QLXSHAREDEDITING_EXPORT TransitionSegmentDraggingSolution
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    TransitionSegmentDraggingSolution(std::shared_ptr<TransitionSegment> transition, SegmentPtr from, SegmentPtr to);
    static std::shared_ptr<TransitionSegmentDraggingSolution> solutionForTransitionSegment(
        const std::shared_ptr<TransitionSegment> &transition, const SegmentPtr &from, const SegmentPtr &to);

    const std::shared_ptr<TransitionSegment> &transitionSegment() const { return m_transitionSegment; }
    const SegmentPtr &fromSegment() const { return m_fromSegment; }
    const SegmentPtr &toSegment() const { return m_toSegment; }
    bool isBetween() const { return m_fromSegment && m_toSegment; }
    bool isOut() const { return m_fromSegment && !m_toSegment; }
    bool isIn() const { return !m_fromSegment && m_toSegment; }

    // The transition's project; without one the to-segment's, then the
    // from-segment's.
    std::shared_ptr<Project> project() const;
    // The transition already at this place, which a drop here replaces:
    // between, the one the two segments share; otherwise the from-segment's
    // contained out-transition, else the to-segment's contained
    // in-transition; null when there is none.
    std::shared_ptr<TransitionSegment> existingTransition() const;
    // The range the transition would take here: the existing transition's;
    // else the dragged transition's duration cut to the longest the group
    // allows (ripple trimming allowed), straddling the cut (between), ending
    // with the from-segment (out) or starting with the to-segment (in).
    // Invalid without segments.
    plat::MediaTimeRange targetTimeRange() const;
    // Whether a transition may be placed here: no fade of another transition
    // blocks a between position, no between transition of another blocks an
    // out or in position, and the group accepts the segments with this
    // duration. *error (may be null) tells why not. Logged in the track
    // snapping area.
    bool isValid(plat::ErrorPtr *error = nullptr) const;
    // Distance to the dragged transition moved by the delta: minus the
    // overlap when they overlap for a while, else the gap between their
    // nearer edges (zero when touching); invalid when this place has no range.
    plat::MediaTime distanceToTransitionSegmentWithDelta(const plat::MediaTime &delta) const;

    // "<from> to <to>", "Out from <from>", "In to <to>"; empty for neither.
    QString description() const;
    std::size_t hash() const;
    bool operator==(const TransitionSegmentDraggingSolution &other) const;

private:
    std::shared_ptr<TransitionSegment> m_transitionSegment;
    SegmentPtr m_fromSegment;
    SegmentPtr m_toSegment;
};
