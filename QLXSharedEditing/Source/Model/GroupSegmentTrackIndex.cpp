#include "QLXSharedEditing/Source/Model/GroupSegmentTrackIndex.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

template <class Entries> void sortByStart(Entries &entries)
{
    // Stable: members starting together keep the order they had.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
}

template <class List, class Item> void addOnce(List &list, Item item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

std::size_t GroupSegmentTrackIndex::Locations::home(const BasicSegment *segment) const
{
    // Fibonacci hashing of the address (its low bits are alignment).
    return std::size_t(((std::uintptr_t(segment) >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
}

GroupSegmentTrackIndex::Location *GroupSegmentTrackIndex::Locations::find(const BasicSegment *segment)
{
    if (m_slots.empty())
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = home(segment);; at = (at + 1) & mask) {
        Slot &slot = m_slots[at];
        if (slot.segment == segment)
            return &slot.where;
        if (!slot.segment)
            return nullptr;
    }
}

void GroupSegmentTrackIndex::Locations::prefetch(const BasicSegment *segment) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[home(segment)]);
}

void GroupSegmentTrackIndex::Locations::reserve(std::size_t count)
{
    std::size_t size = 16;
    unsigned bits = 4;
    while (size < 2 * count) {
        size *= 2;
        ++bits;
    }
    if (size <= m_slots.size())
        return;
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    m_bits = bits;
    m_count = 0;
    for (const Slot &slot : old) {
        if (slot.segment)
            insert(slot.segment, slot.where);
    }
}

GroupSegmentTrackIndex::Location *GroupSegmentTrackIndex::Locations::insert(const BasicSegment *segment,
                                                                            const Location &where)
{
    if (2 * (m_count + 1) > m_slots.size())
        reserve(std::max(m_count + 1, m_slots.size()));
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = home(segment);; at = (at + 1) & mask) {
        Slot &slot = m_slots[at];
        if (slot.segment == segment)
            return nullptr;
        if (!slot.segment) {
            slot.segment = segment;
            slot.where = where;
            ++m_count;
            return &slot.where;
        }
    }
}

void GroupSegmentTrackIndex::Locations::erase(const BasicSegment *segment)
{
    if (m_slots.empty())
        return;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = home(segment);
    while (m_slots[hole].segment != segment) {
        if (!m_slots[hole].segment)
            return;
        hole = (hole + 1) & mask;
    }
    // The members after it in its run move back into the hole when that
    // lies between their home and their slot, so that no look-up stops at
    // an empty slot before reaching them.
    for (std::size_t at = (hole + 1) & mask; m_slots[at].segment; at = (at + 1) & mask) {
        const std::size_t wanted = home(m_slots[at].segment);
        if (((at - wanted) & mask) >= ((at - hole) & mask)) {
            m_slots[hole] = m_slots[at];
            hole = at;
        }
    }
    m_slots[hole] = Slot {};
    --m_count;
}

void GroupSegmentTrackIndex::Locations::clear()
{
    m_slots.clear();
    m_bits = 0;
    m_count = 0;
}

GroupSegmentTrackIndex::ByStart::const_iterator GroupSegmentTrackIndex::lowerBound(const ByStart &byStart,
                                                                                   const plat::MediaTime &start)
{
    return std::lower_bound(byStart.begin(), byStart.end(), start,
                            [](const Entry &entry, const plat::MediaTime &time) { return entry.start < time; });
}

GroupSegmentTrackIndex::ByStart::const_iterator GroupSegmentTrackIndex::upperBound(const ByStart &byStart,
                                                                                   const plat::MediaTime &start)
{
    return std::upper_bound(byStart.begin(), byStart.end(), start,
                            [](const plat::MediaTime &time, const Entry &entry) { return time < entry.start; });
}

std::size_t GroupSegmentTrackIndex::positionOf(const Track &track, const Location &where, const BasicSegment *segment)
{
    const ByStart &byStart = track.byStart;
    for (const std::size_t near : {track.lastFound + 1, track.lastFound}) {
        if (near < byStart.size() && byStart[near].segment == segment)
            return track.lastFound = near;
    }
    const plat::MediaTime &start = where.range.start();
    for (auto it = lowerBound(byStart, start); it != byStart.end() && !(start < it->start); ++it) {
        if (it->segment == segment)
            return track.lastFound = std::size_t(it - byStart.begin());
    }
    // Not where its indexed start puts it (never expected): found by a walk,
    // so that the index stays whole.
    const auto found = std::find_if(byStart.begin(), byStart.end(),
                                    [segment](const Entry &entry) { return entry.segment == segment; });
    return std::size_t(found - byStart.begin());
}

void GroupSegmentTrackIndex::noteDuration(Track &track, const plat::MediaTimeRange &range)
{
    if (!range.duration().isNumeric() || range.duration() > track.maxDuration)
        track.maxDuration = range.duration();
}

void GroupSegmentTrackIndex::clear()
{
    m_tracks.clear();
    m_locations.clear();
    m_others.clear();
}

void GroupSegmentTrackIndex::rebuild(const std::vector<std::shared_ptr<BasicSegment>> &members)
{
    clear();
    m_locations.reserve(members.size());
    for (const auto &member : members) {
        BasicSegment *segment = member.get();
        if (!segment)
            continue;
        if (segment->isIgnoredForZOrderOverlap()) {
            m_others.push_back(segment);
            continue;
        }
        const int z = segment->zOrder();
        const plat::MediaTimeRange range = segment->targetTimeRange();
        const bool ordered = isOrdered(range);
        if (!m_locations.insert(segment, Location {z, ordered, range}))
            continue;
        Track &track = m_tracks[z];
        if (!ordered) {
            track.invalid.push_back(segment);
            continue;
        }
        track.byStart.push_back(Entry {range.start(), segment});
        noteDuration(track, range);
    }
    for (auto &[zOrder, track] : m_tracks)
        sortByStart(track.byStart);
}

void GroupSegmentTrackIndex::insert(BasicSegment *segment, std::vector<Track *> *unsorted)
{
    if (!segment || m_locations.find(segment))
        return;
    if (segment->isIgnoredForZOrderOverlap()) {
        addOnce(m_others, segment);
        return;
    }
    const int z = segment->zOrder();
    const plat::MediaTimeRange range = segment->targetTimeRange();
    Track &track = m_tracks[z];
    if (!isOrdered(range)) {
        track.invalid.push_back(segment);
        m_locations.insert(segment, Location {z, false, range});
        return;
    }
    if (!unsorted) {
        // After the members starting at the same time, as they came.
        track.byStart.insert(upperBound(track.byStart, range.start()), Entry {range.start(), segment});
    } else {
        if (!track.byStart.empty() && range.start() < track.byStart.back().start)
            addOnce(*unsorted, &track);
        track.byStart.push_back(Entry {range.start(), segment});
    }
    noteDuration(track, range);
    m_locations.insert(segment, Location {z, true, range});
}

void GroupSegmentTrackIndex::update(BasicSegment *segment, bool onlyIfHeld)
{
    Location *located = m_locations.find(segment);
    if (onlyIfHeld && !located)
        return;
    const plat::MediaTimeRange range = segment->targetTimeRange();
    const bool inPlace = located && located->valid && located->zOrder == segment->zOrder() && isOrdered(range)
                         && !segment->isIgnoredForZOrderOverlap();
    if (!inPlace) {
        erase(segment);
        insert(segment);
        return;
    }
    Location &where = *located;
    if (where.range == range)
        return;
    Track &track = m_tracks[where.zOrder];
    const plat::MediaTime &start = range.start();
    ByStart &byStart = track.byStart;
    const std::size_t position = start != where.range.start() ? positionOf(track, where, segment) : byStart.size();
    if (position < byStart.size()) {
        const auto at = byStart.begin() + std::ptrdiff_t(position);
        if (at != byStart.begin() && start < std::prev(at)->start) {
            // Before its previous neighbour: the entries from its new place
            // up to its old one move on by one.
            const auto to = byStart.begin() + (upperBound(byStart, start) - byStart.cbegin());
            std::rotate(to, at, std::next(at));
            to->start = start;
        } else if (std::next(at) != byStart.end() && std::next(at)->start < start) {
            const auto to = std::lower_bound(
                std::next(at), byStart.end(), start,
                [](const Entry &entry, const plat::MediaTime &time) { return entry.start < time; });
            std::rotate(at, std::next(at), to);
            std::prev(to)->start = start;
        } else {
            // Still between its neighbours (all members of a track moving by
            // one offset): only its start changes.
            at->start = start;
        }
    }
    noteDuration(track, range);
    where.range = range;
}

void GroupSegmentTrackIndex::updateHeld(const std::vector<BasicSegment *> &changed)
{
    if (changed.size() == 1) {
        update(changed.front(), true);
        return;
    }
    // First every member is found where the index had it (the tracks as
    // they were), then the new starts are written, then each track that may
    // have lost its order is sorted once. A member that moves between its
    // neighbours, as every member a ripple shifts does, costs no more than
    // finding it.
    struct Shift
    {
        Track *track;
        std::size_t position;
        plat::MediaTime start;
    };
    std::vector<Shift> shifts;
    shifts.reserve(changed.size());
    std::vector<std::pair<Track *, std::size_t>> leaving; // entries of members changing track or order rule
    std::vector<BasicSegment *> arriving;
    // The slots of the members a few places on are fetched meanwhile.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i + kAhead < changed.size())
            m_locations.prefetch(changed[i + kAhead]);
        BasicSegment *segment = changed[i];
        Location *located = m_locations.find(segment);
        if (!located)
            continue;
        Location &where = *located;
        const plat::MediaTimeRange range = segment->targetTimeRange();
        if (where.valid && where.zOrder == segment->zOrder() && isOrdered(range)
            && !segment->isIgnoredForZOrderOverlap()) {
            if (where.range == range)
                continue; // unchanged, or listed before
            Track &track = m_tracks[where.zOrder];
            if (range.start() != where.range.start()) {
                const std::size_t position = positionOf(track, where, segment);
                if (position < track.byStart.size())
                    shifts.push_back(Shift {&track, position, range.start()});
            }
            noteDuration(track, range);
            where.range = range;
            continue;
        }
        Track &track = m_tracks[where.zOrder];
        if (!where.valid) {
            std::erase(track.invalid, segment);
        } else if (const std::size_t position = positionOf(track, where, segment); position < track.byStart.size()) {
            leaving.emplace_back(&track, position);
        }
        m_locations.erase(segment);
        arriving.push_back(segment);
    }

    std::vector<Track *> unsorted;
    for (const Shift &shift : shifts)
        shift.track->byStart[shift.position].start = shift.start;
    for (const auto &[track, position] : leaving)
        track->byStart[position].segment = nullptr;
    // Pairs of neighbours that no shift touched kept their order, so a track
    // is in order when every shifted entry is with its neighbours (entries
    // leaving still hold their old starts there).
    for (const Shift &shift : shifts) {
        const ByStart &byStart = shift.track->byStart;
        const std::size_t at = shift.position;
        if ((at > 0 && byStart[at].start < byStart[at - 1].start)
            || (at + 1 < byStart.size() && byStart[at + 1].start < byStart[at].start))
            addOnce(unsorted, shift.track);
    }
    std::vector<Track *> compacted;
    for (const auto &[track, position] : leaving)
        addOnce(compacted, track);
    for (Track *track : compacted)
        std::erase_if(track->byStart, [](const Entry &entry) { return !entry.segment; });
    for (BasicSegment *segment : arriving)
        insert(segment, &unsorted);
    for (Track *track : unsorted)
        sortByStart(track->byStart);
}

bool GroupSegmentTrackIndex::contentEnds(plat::MediaTime &start, plat::MediaTime &end, std::size_t &endHolders) const
{
    start = plat::MediaTime::zero();
    end = plat::MediaTime::zero();
    std::size_t holders = 0; // members ending at `end`
    for (const auto &[zOrder, track] : m_tracks) {
        if (!track.invalid.empty() || !track.maxDuration.isNumeric())
            return false;
        if (track.byStart.empty())
            continue;
        if (track.byStart.front().start < start)
            start = track.byStart.front().start;
        // Only a member starting within the longest duration of the latest
        // end found can end there or later.
        for (auto it = track.byStart.rbegin(); it != track.byStart.rend(); ++it) {
            if (it->start + track.maxDuration < end)
                break;
            const Location *where = m_locations.find(it->segment);
            if (!where)
                return false;
            const plat::MediaTime memberEnd = where->range.end();
            if (!memberEnd.isNumeric())
                return false;
            if (memberEnd > end) {
                end = memberEnd;
                holders = 1;
            } else if (memberEnd == end) {
                ++holders;
            }
        }
    }
    endHolders = end == plat::MediaTime::zero() ? holders + 1 : holders;
    return true;
}

void GroupSegmentTrackIndex::erase(const BasicSegment *segment)
{
    const Location *located = m_locations.find(segment);
    if (!located) {
        std::erase(m_others, segment);
        return;
    }
    Track &track = m_tracks[located->zOrder];
    if (!located->valid) {
        std::erase(track.invalid, segment);
    } else if (const std::size_t position = positionOf(track, *located, segment); position < track.byStart.size()) {
        track.byStart.erase(track.byStart.begin() + std::ptrdiff_t(position));
    }
    m_locations.erase(segment);
}
