#pragma once
// Where a group's members lie on each track, so the overlap test and the
// members meeting a time range look only at the members near the tested
// range instead of walking every member. Members that never take part in
// the overlap rule are not held on a track: they are listed apart, as they
// came.
//
// Each track is one vector of (start, member) sorted by start. A single
// move shifts the member's entry to its new place; the changes of a mass
// edit are read back in one pass (updateHeld()), which puts each track it
// touched back in order once instead of moving entry after entry.
//
// Threads: owned by its group and used under the model lock only.
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class BasicSegment;

class GroupSegmentTrackIndex
{
public:
    void clear();
    // Holds exactly the members of the list that take part in the overlap
    // rule, read now; each track is sorted once.
    void rebuild(const std::vector<std::shared_ptr<BasicSegment>> &members);
    // Reads the member's track and target range now.
    void insert(BasicSegment *segment) { insert(segment, nullptr); }
    void erase(const BasicSegment *segment);
    // Reads the member's track and target range again; a member that stays
    // on its track only moves within it.
    void update(BasicSegment *segment) { update(segment, false); }
    // update() for a member the index holds; nothing for any other.
    void updateIfHeld(BasicSegment *segment) { update(segment, true); }
    // updateIfHeld() for every member of the list (one listed more than once
    // is read once), each track touched put back in order once at the end.
    // A member the index does not hold is not read: it may be gone.
    void updateHeld(const std::vector<BasicSegment *> &changed);
    // The target range the member had when it was last inserted or updated.
    std::optional<plat::MediaTimeRange> indexedRange(const BasicSegment *segment) const
    {
        const Location *found = m_locations.find(segment);
        if (!found)
            return std::nullopt;
        return found->range;
    }
    // How many members the index holds on its tracks.
    std::size_t size() const { return m_locations.size(); }
    // The members left out of the tracks (they take no part in the overlap
    // rule), as often as the rebuilt list held them.
    const std::vector<BasicSegment *> &others() const { return m_others; }
    // The union of the zero range and the held members' ranges, as its two
    // ends and the number of those ending at its end (the zero range
    // counting as one when that end is zero); false when a held member has
    // no numeric range or a track no numeric longest duration (the caller
    // then walks its members).
    bool contentEnds(plat::MediaTime &start, plat::MediaTime &end, std::size_t &endHolders) const;
    // Whether the member is held on that track with that range.
    bool holdsAt(const BasicSegment *segment, int zOrder, const plat::MediaTimeRange &range) const
    {
        const Location *found = m_locations.find(segment);
        return found && found->zOrder == zOrder && found->range == range;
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
        const ByStart &byStart = track->second.byStart;
        auto first = byStart.begin();
        auto last = byStart.end();
        if (range.isValid() && range.start().isNumeric() && range.end().isNumeric()) {
            // No member of this track lasts longer than maxDuration, so one
            // that meets the range starts after range start - maxDuration.
            if (track->second.maxDuration.isNumeric())
                first = lowerBound(byStart, range.start() - track->second.maxDuration);
            last = upperBound(byStart, range.end());
        }
        for (auto it = first; it < last; ++it) {
            if (!visit(it->segment))
                return;
        }
    }

    // forEachCandidate() on every track, then each of others(); visit
    // answers false to stop.
    template <class Visit> void forEachCandidateOnAnyTrack(const plat::MediaTimeRange &range, Visit visit) const
    {
        bool going = true;
        const auto visitWhileGoing = [&](BasicSegment *member) { return going = visit(member); };
        for (const auto &[zOrder, track] : m_tracks) {
            forEachCandidate(zOrder, range, visitWhileGoing);
            if (!going)
                return;
        }
        for (BasicSegment *member : m_others) {
            if (!visit(member))
                return;
        }
    }

private:
    void update(BasicSegment *segment, bool onlyIfHeld);
    struct Track;
    // With `unsorted`, the member's entry goes at the end of its track,
    // which is listed there when that breaks its order.
    void insert(BasicSegment *segment, std::vector<Track *> *unsorted);
    struct Entry
    {
        plat::MediaTime start;
        BasicSegment *segment;
    };
    using ByStart = std::vector<Entry>;
    static ByStart::const_iterator lowerBound(const ByStart &byStart, const plat::MediaTime &start);
    static ByStart::const_iterator upperBound(const ByStart &byStart, const plat::MediaTime &start);
    struct Track
    {
        ByStart byStart;
        // Grows as members come; a rebuild (clear) brings it back down.
        plat::MediaTime maxDuration = plat::MediaTime::zero();
        std::vector<BasicSegment *> invalid;
        // Where a member was last found in byStart: a mass edit reaches a
        // track's members mostly one after the other.
        mutable std::size_t lastFound = 0;
    };
    struct Location
    {
        int zOrder = 0;
        bool valid = false; // in its track's byStart (else in its invalid list)
        plat::MediaTimeRange range;
    };
    // Each held member's location, by member: open addressing with linear
    // probing in a table at most half full, so that a look-up reads one
    // slot, and a mass edit can fetch the slots of the members it reaches
    // next while it reads one.
    class Locations
    {
    public:
        Location *find(const BasicSegment *segment);
        const Location *find(const BasicSegment *segment) const { return const_cast<Locations *>(this)->find(segment); }
        // Null when the member is held already.
        Location *insert(const BasicSegment *segment, const Location &where);
        void erase(const BasicSegment *segment);
        void clear();
        void reserve(std::size_t count);
        std::size_t size() const { return m_count; }
        void prefetch(const BasicSegment *segment) const;

    private:
        struct Slot
        {
            const BasicSegment *segment = nullptr;
            Location where;
        };
        std::size_t home(const BasicSegment *segment) const;
        std::vector<Slot> m_slots; // a power of two of them, or none
        unsigned m_bits = 0; // log2 of m_slots.size()
        std::size_t m_count = 0;
    };
    // Where the member's entry is in its track's byStart, found by its
    // indexed start.
    static std::size_t positionOf(const Track &track, const Location &where, const BasicSegment *segment);
    static void noteDuration(Track &track, const plat::MediaTimeRange &range);
    // Whether the member goes into its track's byStart (else its invalid list).
    static bool isOrdered(const plat::MediaTimeRange &range) { return range.isValid() && range.start().isNumeric(); }
    std::unordered_map<int, Track> m_tracks;
    Locations m_locations;
    std::vector<BasicSegment *> m_others;
};
