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
        m_locations[segment] = Location {z, false, plat::MediaTime::invalid(), range, {}};
        return;
    }
    const auto node = track.byStart.emplace(Start {range.start()}, segment);
    if (!range.duration().isNumeric() || range.duration() > track.maxDuration)
        track.maxDuration = range.duration();
    m_locations[segment] = Location {z, true, range.start(), range, node};
}

void GroupSegmentTrackIndex::update(BasicSegment *segment)
{
    auto located = m_locations.find(segment);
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
    if (range.start() != where.start) {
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
    where.start = range.start();
    where.range = range;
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
