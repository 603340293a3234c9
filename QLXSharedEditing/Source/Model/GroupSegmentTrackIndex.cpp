#include "QLXSharedEditing/Source/Model/GroupSegmentTrackIndex.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <algorithm>

void GroupSegmentTrackIndex::clear()
{
    m_tracks.clear();
    m_locations.clear();
}

void GroupSegmentTrackIndex::insert(BasicSegment *segment)
{
    if (!segment || segment->isIgnoredForZOrderOverlap() || m_locations.count(segment))
        return;
    const int z = segment->zOrder();
    const plat::MediaTimeRange range = segment->targetTimeRange();
    Track &track = m_tracks[z];
    if (!range.isValid() || !range.start().isNumeric()) {
        track.invalid.push_back(segment);
        m_locations[segment] = Location {z, false, range, {}};
        return;
    }
    const auto node = track.byStart.emplace(Start {range.start()}, segment);
    if (!range.duration().isNumeric() || range.duration() > track.maxDuration)
        track.maxDuration = range.duration();
    m_locations[segment] = Location {z, true, range, node};
}

void GroupSegmentTrackIndex::update(BasicSegment *segment, bool onlyIfHeld)
{
    auto located = m_locations.find(segment);
    if (onlyIfHeld && located == m_locations.end())
        return;
    const plat::MediaTimeRange range = segment->targetTimeRange();
    const bool inPlace = located != m_locations.end() && located->second.valid
                         && located->second.zOrder == segment->zOrder() && range.isValid() && range.start().isNumeric()
                         && !segment->isIgnoredForZOrderOverlap();
    if (!inPlace) {
        erase(segment);
        insert(segment);
        return;
    }
    Location &where = located->second;
    if (where.range == range)
        return;
    Track &track = m_tracks[where.zOrder];
    if (range.start() != where.range.start()) {
        const auto next = std::next(where.node);
        const bool afterPrevious = where.node == track.byStart.begin()
                                   || !(range.start() < std::prev(where.node)->first.time);
        const bool beforeNext = next == track.byStart.end() || !(next->first.time < range.start());
        if (afterPrevious && beforeNext) {
            // Still between its neighbours (all members of a track moving by
            // one offset): only the key changes.
            where.node->first.time = range.start();
        } else {
            // The node moves to its new place without being made again.
            auto node = track.byStart.extract(where.node);
            node.key().time = range.start();
            where.node = track.byStart.insert(next, std::move(node));
        }
    }
    if (!range.duration().isNumeric() || range.duration() > track.maxDuration)
        track.maxDuration = range.duration();
    where.range = range;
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
        if (track.byStart.begin()->first.time < start)
            start = track.byStart.begin()->first.time;
        // Only a member starting within the longest duration of the latest
        // end found can end there or later.
        for (auto it = track.byStart.end(); it != track.byStart.begin();) {
            --it;
            if (it->first.time + track.maxDuration < end)
                break;
            const plat::MediaTimeRange range = m_locations.at(it->second).range;
            const plat::MediaTime memberEnd = range.end();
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
    auto located = m_locations.find(segment);
    if (located == m_locations.end())
        return;
    Track &track = m_tracks[located->second.zOrder];
    if (!located->second.valid) {
        std::erase(track.invalid, segment);
    } else {
        track.byStart.erase(located->second.node);
    }
    m_locations.erase(located);
}
