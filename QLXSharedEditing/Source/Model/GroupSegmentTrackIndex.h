#pragma once
// Where a group's members lie on each track, so the overlap test looks only
// at the members near the tested range instead of walking every member.
// Members that never take part in the overlap rule are not held.
//
// Threads: owned by its group and used under the model lock only.
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

class BasicSegment;

class GroupSegmentTrackIndex
{
public:
    void clear();
    // Reads the member's track and target range now.
    void insert(BasicSegment *segment);
    void erase(const BasicSegment *segment);
    // Reads the member's track and target range again; a member that stays
    // on its track only moves within it.
    void update(BasicSegment *segment) { update(segment, false); }
    // update() for a member the index holds; nothing for any other.
    void updateIfHeld(BasicSegment *segment) { update(segment, true); }
    // The target range the member had when it was last inserted or updated.
    std::optional<plat::MediaTimeRange> indexedRange(const BasicSegment *segment) const
    {
        auto found = m_locations.find(segment);
        if (found == m_locations.end())
            return std::nullopt;
        return found->second.range;
    }
    // How many members the index holds.
    std::size_t size() const { return m_locations.size(); }
    // The union of the zero range and the held members' ranges, as its two
    // ends and the number of those ending at its end (the zero range
    // counting as one when that end is zero); false when a held member has
    // no numeric range or a track no numeric longest duration (the caller
    // then walks its members).
    bool contentEnds(plat::MediaTime &start, plat::MediaTime &end, std::size_t &endHolders) const;
    // Whether the member is held on that track with that range.
    bool holdsAt(const BasicSegment *segment, int zOrder, const plat::MediaTimeRange &range) const
    {
        auto found = m_locations.find(segment);
        return found != m_locations.end() && found->second.zOrder == zOrder && found->second.range == range;
    }
    // Calls visit(member) for every member of the track that may meet the
    // range (a superset: the caller applies the exact rule); visit answers
    // false to stop.
    template <class Visit> void forEachCandidate(int zOrder, const plat::MediaTimeRange &range, Visit visit) const
    {
        auto track = m_tracks.find(zOrder);
        if (track == m_tracks.end())
            return;
        for (BasicSegment *member : track->second.invalid) {
            if (!visit(member))
                return;
        }
        const auto &byStart = track->second.byStart;
        auto first = byStart.begin();
        auto last = byStart.end();
        if (range.isValid() && range.start().isNumeric() && range.end().isNumeric()) {
            // No member of this track lasts longer than maxDuration, so one
            // that meets the range starts after range start - maxDuration.
            if (track->second.maxDuration.isNumeric())
                first = byStart.lower_bound(Start {range.start() - track->second.maxDuration});
            last = byStart.upper_bound(Start {range.end()});
        }
        for (auto it = first; it != last; ++it) {
            if (!visit(it->second))
                return;
        }
    }

private:
    void update(BasicSegment *segment, bool onlyIfHeld);
    // A member's start as the key of its track's map. A member that moves
    // without passing a neighbour keeps its node and only its key changes
    // (the map's order stays as it was), hence mutable.
    struct Start
    {
        mutable plat::MediaTime time;
        friend bool operator<(const Start &a, const Start &b) { return a.time < b.time; }
    };
    using ByStart = std::multimap<Start, BasicSegment *>;
    struct Track
    {
        ByStart byStart;
        // Grows as members come; a rebuild (clear) brings it back down.
        plat::MediaTime maxDuration = plat::MediaTime::zero();
        std::vector<BasicSegment *> invalid;
    };
    struct Location
    {
        int zOrder;
        bool valid;
        plat::MediaTimeRange range;
        ByStart::iterator node; // in its track's byStart, when valid
    };
    std::unordered_map<int, Track> m_tracks;
    std::unordered_map<const BasicSegment *, Location> m_locations;
};
