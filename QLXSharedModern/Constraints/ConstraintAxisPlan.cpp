#include "QLXSharedModern/Constraints/ConstraintAxisPlan.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

using Kind = ConstraintAxisRelation::Kind;

void ConstraintAxisPlan::SpacerRule::add(LayoutRelation relation, double constant)
{
    switch (relation) {
    case LayoutRelation::Equal:
        equal = hasEqual ? std::max(equal, constant) : constant;
        hasEqual = true;
        break;
    case LayoutRelation::GreaterThanOrEqual:
        atLeast = hasAtLeast ? std::max(atLeast, constant) : constant;
        hasAtLeast = true;
        break;
    case LayoutRelation::LessThanOrEqual:
        atMost = hasAtMost ? std::min(atMost, constant) : constant;
        hasAtMost = true;
        break;
    }
}

ConstraintAxisPlan::Slot ConstraintAxisPlan::SpacerRule::toSlot(bool freeWhenEmpty) const
{
    Slot slot;
    if (hasEqual) {
        slot.size = equal;
        slot.policy = SpacerPolicy::Fixed;
    } else if (hasAtLeast) {
        slot.size = atLeast;
        slot.policy = SpacerPolicy::AtLeast;
    } else if (hasAtMost) {
        slot.size = atMost;
        slot.policy = SpacerPolicy::AtMost;
    } else {
        slot.size = 0;
        slot.policy = freeWhenEmpty ? SpacerPolicy::AtLeast : SpacerPolicy::Fixed;
    }
    slot.size = std::max(0.0, slot.size);
    return slot;
}

ConstraintAxisPlan::ConstraintAxisPlan(const std::vector<QWidget *> &views,
                                       const std::vector<ConstraintAxisRelation> &relations)
    : m_views(views)
{
    m_parent.resize(m_views.size());
    for (size_t i = 0; i < m_parent.size(); ++i)
        m_parent[i] = int(i);
    if (m_views.empty())
        return;
    assignTracks(relations);
    buildSlots(relations);
    placeViews(relations);
}

int ConstraintAxisPlan::indexOf(QWidget *view) const
{
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    return found == m_views.end() ? -1 : int(found - m_views.begin());
}

int ConstraintAxisPlan::groupOf(int viewIndex)
{
    while (m_parent[size_t(viewIndex)] != viewIndex) {
        m_parent[size_t(viewIndex)] = m_parent[size_t(m_parent[size_t(viewIndex)])];
        viewIndex = m_parent[size_t(viewIndex)];
    }
    return viewIndex;
}

// Tracks are the longest chain of gaps leading to each group of aligned views.
void ConstraintAxisPlan::assignTracks(const std::vector<ConstraintAxisRelation> &relations)
{
    for (const ConstraintAxisRelation &relation : relations) {
        if (relation.kind != Kind::SameTrack)
            continue;
        const int a = indexOf(relation.first);
        const int b = indexOf(relation.second);
        if (a >= 0 && b >= 0)
            m_parent[size_t(groupOf(a))] = groupOf(b);
    }
    std::map<int, std::set<int>> successors;
    std::map<int, int> incoming;
    std::vector<int> groups;
    for (size_t i = 0; i < m_views.size(); ++i) {
        const int group = groupOf(int(i));
        if (std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    for (const ConstraintAxisRelation &relation : relations) {
        if (relation.kind != Kind::Gap)
            continue;
        const int a = indexOf(relation.first);
        const int b = indexOf(relation.second);
        if (a < 0 || b < 0 || groupOf(a) == groupOf(b))
            continue;
        if (successors[groupOf(a)].insert(groupOf(b)).second)
            ++incoming[groupOf(b)];
    }
    std::map<int, int> trackOfGroup;
    std::deque<int> ready;
    for (int group : groups) {
        if (incoming[group] == 0) {
            ready.push_back(group);
            trackOfGroup[group] = 0;
        }
    }
    size_t placed = 0;
    while (!ready.empty()) {
        const int group = ready.front();
        ready.pop_front();
        ++placed;
        for (int next : successors[group]) {
            trackOfGroup[next] = std::max(trackOfGroup[next], trackOfGroup[group] + 1);
            if (--incoming[next] == 0)
                ready.push_back(next);
        }
    }
    if (placed < groups.size()) {
        // A cycle of gaps cannot be honoured: stack the rest in order after the others.
        m_hadCycle = true;
        int next = 0;
        for (const auto &entry : trackOfGroup)
            next = std::max(next, entry.second + 1);
        for (int group : groups) {
            if (incoming[group] > 0)
                trackOfGroup[group] = next++;
        }
    }
    m_trackOfView.resize(m_views.size());
    for (size_t i = 0; i < m_views.size(); ++i) {
        m_trackOfView[i] = trackOfGroup[groupOf(int(i))];
        m_trackCount = std::max(m_trackCount, m_trackOfView[i] + 1);
    }
}

void ConstraintAxisPlan::buildSlots(const std::vector<ConstraintAxisRelation> &relations)
{
    std::vector<SpacerRule> gaps(size_t(std::max(0, m_trackCount - 1)));
    std::set<int> equalSizeTracks;
    for (const ConstraintAxisRelation &relation : relations) {
        const int a = indexOf(relation.first);
        const int b = indexOf(relation.second);
        if (a < 0 || b < 0)
            continue;
        if (relation.kind == Kind::Gap && m_trackOfView[size_t(b)] == m_trackOfView[size_t(a)] + 1) {
            gaps[size_t(m_trackOfView[size_t(a)])].add(relation.relation, relation.constant);
        } else if (relation.kind == Kind::EqualSize && m_trackOfView[size_t(a)] != m_trackOfView[size_t(b)]) {
            equalSizeTracks.insert(m_trackOfView[size_t(a)]);
            equalSizeTracks.insert(m_trackOfView[size_t(b)]);
        }
    }
    for (int track = 0; track < m_trackCount; ++track) {
        if (track > 0)
            m_slots.push_back(gaps[size_t(track - 1)].toSlot(false));
        m_slotOfTrack.push_back(int(m_slots.size()));
        m_slots.push_back(Slot {SlotKind::Track, 0, SpacerPolicy::Fixed, equalSizeTracks.count(track) ? 1 : 0});
    }
}

void ConstraintAxisPlan::setInsets(Placement &placement, int viewIndex,
                                   const std::vector<ConstraintAxisRelation> &relations, bool hasPredecessor,
                                   bool hasSuccessor) const
{
    SpacerRule lead;
    SpacerRule trail;
    bool centred = false;
    for (const ConstraintAxisRelation &relation : relations) {
        if (indexOf(relation.first) != viewIndex)
            continue;
        if (relation.kind == Kind::Lead) {
            lead.add(relation.relation, relation.constant);
        } else if (relation.kind == Kind::Trail) {
            trail.add(relation.relation, relation.constant);
        } else if (relation.kind == Kind::Center && !centred) {
            centred = true;
            placement.centreOffset = relation.constant;
        }
    }
    // A side next to another view touches the gap; a side tied to nothing grows.
    placement.lead = lead.toSlot(!hasPredecessor);
    placement.trail = trail.toSlot(!hasSuccessor);
    if (centred) {
        for (Slot *side : {&placement.lead, &placement.trail}) {
            if (side->policy != SpacerPolicy::Fixed) {
                side->policy = SpacerPolicy::AtLeast;
                side->stretch = 1;
            }
        }
    }
}

void ConstraintAxisPlan::placeViews(const std::vector<ConstraintAxisRelation> &relations)
{
    std::set<int> hasSuccessor;
    std::set<int> hasPredecessor;
    std::set<int> pinnedToEnd;
    for (const ConstraintAxisRelation &relation : relations) {
        const int a = indexOf(relation.first);
        const int b = indexOf(relation.second);
        if (relation.kind == Kind::Gap && a >= 0 && b >= 0) {
            hasSuccessor.insert(a);
            hasPredecessor.insert(b);
        } else if (relation.kind == Kind::Trail && a >= 0) {
            pinnedToEnd.insert(a);
        }
    }
    for (size_t i = 0; i < m_views.size(); ++i) {
        const int index = int(i);
        const bool before = hasPredecessor.count(index) > 0;
        const bool after = hasSuccessor.count(index) > 0;
        int firstTrack = m_trackOfView[i];
        int lastTrack = firstTrack;
        if (!before && !after) {
            // Tied only to the container (or aligned with a view): the whole axis is its cell.
            firstTrack = 0;
            lastTrack = m_trackCount - 1;
        } else if (pinnedToEnd.count(index) && !after) {
            lastTrack = m_trackCount - 1;
        }
        Placement placement {m_views[i], m_slotOfTrack[size_t(firstTrack)], m_slotOfTrack[size_t(lastTrack)], {}, {},
                             0};
        setInsets(placement, index, relations, before, after);
        m_placements.push_back(placement);
    }
}
