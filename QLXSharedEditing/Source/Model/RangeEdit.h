#pragma once
// A split, a cut or a ripple of a group's members as an undo command: the
// ranges the members it changed had before (by uid), the members it added
// and those it removed. Giving it to GroupSegment::applyRangeEdit() puts the
// group back: the added members leave, the changed ones take their old
// ranges back in one mass edit, the removed ones return; what that answers
// is the command going the other way (the redo of an undo, and so on).
//
// Only edits whose changes are all ranges and membership can be commands:
// see canSplitWithoutSnapshot(). While a group records a command (see
// GroupSegment::EditRecording) every member it adds or removes on the
// recording thread is noted, so the transitions a split remakes and the
// companions that leave with a removed segment are in it too. A command is
// filled on one thread while the edit runs, then only read.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <memory>
#include <vector>

class BasicSegment;

class QLXSHAREDEDITING_EXPORT RangeEdit
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;

    // A member's ranges before the edit changed them (the source range only
    // counts for a member that plays media).
    struct OldRanges
    {
        QString uid;
        plat::MediaTimeRange target;
        plat::MediaTimeRange source;
        // The member as the edit found it: taken when it is still the
        // group's member with that uid (else the uid is looked up).
        std::weak_ptr<const BasicSegment> object;
    };

    // A member the edit removed, with its place in the member list when it
    // left (after the members removed before it) and its selection, both of
    // which the removal loses. Removals are listed in the order they were
    // made; putting them back in the reverse order, each at its place,
    // gives the list as it was.
    struct Removed
    {
        SegmentPtr segment;
        std::size_t position = 0;
        bool selected = false;
    };

    // Before the member's range changes: its first change in this edit is
    // noted (a member the edit added is not: it leaves whole).
    void noteRangeChange(const BasicSegment &member);
    // The same with the uid and target range the member had, as read by
    // the caller before it changed them.
    void noteRangeChange(const BasicSegment &member, const QString &uid, const plat::MediaTimeRange &target);
    // Room for the notes of up to `members` more range changes.
    void reserveRangeChanges(std::size_t members);
    // Each segment is noted once (a second note is ignored).
    void noteAdded(const SegmentPtr &segment);
    // Before the removal: a segment this edit added leaves the added list
    // instead.
    void noteRemoved(const SegmentPtr &segment, std::size_t position, bool selected);

    bool isEmpty() const { return m_ranges.empty() && m_added.empty() && m_removed.empty(); }
    const std::vector<OldRanges> &oldRanges() const { return m_ranges; }
    const SegmentList &added() const { return m_added; }
    const std::vector<Removed> &removed() const { return m_removed; }

    // Whether a split of these members can be undone by a command: each is
    // of a kind whose pieces differ only in their ranges (transitions the
    // split remakes are members added and removed). A screen recording
    // showing key presses is not: its caption follows it by a link the
    // pieces share.
    static bool canSplitWithoutSnapshot(const SegmentList &members);

    // The command going the other way, as GroupSegment::applyRangeEdit()
    // builds it.
    void setOldRanges(std::vector<OldRanges> ranges) { m_ranges = std::move(ranges); }
    void setAdded(SegmentList added) { m_added = std::move(added); }
    void setRemoved(std::vector<Removed> removed) { m_removed = std::move(removed); }

private:
    std::vector<OldRanges> m_ranges;
    SegmentList m_added;
    std::vector<Removed> m_removed;
    // While recording: the members noted and the segments added, by object
    // (sets that keep their entries in blocks: a ripple notes every member).
    QSet<const BasicSegment *> m_noted;
    QSet<const BasicSegment *> m_addedHere;
    QSet<const BasicSegment *> m_removedHere;
};

using RangeEditPtr = std::shared_ptr<RangeEdit>;
