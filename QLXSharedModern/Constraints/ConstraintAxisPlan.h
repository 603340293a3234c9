#pragma once
// Internal to the constraint layout: how the active constraints of one
// container place its children along one axis, as the columns (or rows) of
// a grid and the insets of each view inside its cell.
//
//   track 0 | gap | track 1 | gap | …
//
// Views joined by an edge-to-edge gap follow each other in tracks; views
// aligned with each other share a track; a view tied only to the container
// (no gap to another view) spans every track, and a view pinned to the far
// edge with nothing after it spans to the last track. Gaps between tracks
// become spacers: "==" fixed, ">=" at least the constant and growing, "<="
// at most the constant; where several meet at one grid line the strongest
// wins (fixed over at-least over at-most, then the largest constant).
//
// Each view's own insets from the container's edges are spacers around it
// inside its cell, so unrelated views in the same track keep their own
// insets. A side with neither an inset nor a neighbouring view grows
// freely, so a view pinned on one side only is pushed to it and a centred
// view sits in the middle (moved by its offset through a fixed spacer of
// twice the offset on one side).
//
// Threads: plain data; made and used on the main thread during one layout.
#include "QLXSharedModern/Constraints/LayoutAttribute.h"

#include <vector>

class QWidget;

struct ConstraintAxisRelation
{
    enum class Kind {
        Gap, // `first` ends, then `second` starts `constant` later (relation on the distance)
        Lead, // `first` starts `constant` after the container's start
        Trail, // `first` ends `constant` before the container's end
        Center, // `first`'s centre is `constant` past the container's centre
        SameTrack, // `first` and `second` are aligned
        EqualSize, // `first` and `second` have the same size
    };
    Kind kind = Kind::Gap;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
    double constant = 0;
    LayoutRelation relation = LayoutRelation::Equal;
};

class ConstraintAxisPlan
{
public:
    enum class SlotKind { Track, Spacer };
    enum class SpacerPolicy { Fixed, AtLeast, AtMost };

    struct Slot
    {
        SlotKind kind = SlotKind::Spacer;
        double size = 0; // spacers
        SpacerPolicy policy = SpacerPolicy::Fixed;
        int stretch = 0;
    };

    struct Placement
    {
        QWidget *view = nullptr;
        int firstSlot = 0;
        int lastSlot = 0;
        Slot lead; // before the view, inside its cell
        Slot trail; // after the view, inside its cell
        double centreOffset = 0; // a fixed spacer of twice this before (> 0) or after (< 0) the view
    };

    // views: every child the container's constraints mention, in order.
    ConstraintAxisPlan(const std::vector<QWidget *> &views, const std::vector<ConstraintAxisRelation> &relations);

    const std::vector<Slot> &slotList() const { return m_slots; }
    const std::vector<Placement> &placements() const { return m_placements; }
    // Whether the gaps between the views form a cycle (that part is then stacked in order).
    bool hadCycle() const { return m_hadCycle; }

private:
    struct SpacerRule
    {
        bool hasEqual = false;
        double equal = 0;
        bool hasAtLeast = false;
        double atLeast = 0;
        bool hasAtMost = false;
        double atMost = 0;
        void add(LayoutRelation relation, double constant);
        bool isEmpty() const { return !hasEqual && !hasAtLeast && !hasAtMost; }
        Slot toSlot(bool freeWhenEmpty) const;
    };

    int groupOf(int viewIndex);
    int indexOf(QWidget *view) const;
    void assignTracks(const std::vector<ConstraintAxisRelation> &relations);
    void buildSlots(const std::vector<ConstraintAxisRelation> &relations);
    void setInsets(Placement &placement, int viewIndex, const std::vector<ConstraintAxisRelation> &relations,
                   bool hasPredecessor, bool hasSuccessor) const;
    void placeViews(const std::vector<ConstraintAxisRelation> &relations);

    std::vector<QWidget *> m_views;
    std::vector<int> m_parent; // union-find over views
    std::vector<int> m_trackOfView;
    int m_trackCount = 0;
    std::vector<int> m_slotOfTrack;
    std::vector<Slot> m_slots;
    std::vector<Placement> m_placements;
    bool m_hadCycle = false;
};
