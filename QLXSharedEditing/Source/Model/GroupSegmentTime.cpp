// Time ranges of segment sets and the conversion of times between nested
// groups: a nested group's timeline starts at its target start in its
// parent; times pass between groups by adding or subtracting those starts,
// never by scaling.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

namespace {

// A chain of owning groups longer than this can only be a damaged model
// (a cycle); conversions stop there instead of looping.
constexpr int kMaximumNesting = 4096;

template <class RangeOf> plat::MediaTimeRange unionOf(const GroupSegment::SegmentList &segments, RangeOf rangeOf)
{
    plat::MediaTimeRange result = plat::MediaTimeRange::invalid();
    for (const auto &segment : segments) {
        if (!segment)
            continue;
        const plat::MediaTimeRange range = rangeOf(*segment);
        result = result.isValid() ? result.unionWith(range) : range;
    }
    return result;
}

} // namespace

plat::MediaTimeRange GroupSegment::targetTimeRangeOfSegments(const SegmentList &segments)
{
    return unionOf(segments, [](const BasicSegment &s) { return s.targetTimeRange(); });
}

plat::MediaTimeRange GroupSegment::sourceTimeRangeOfSegments(const SegmentList &segments)
{
    return unionOf(segments, [](const BasicSegment &s) { return s.sourceTimeRange(); });
}

plat::MediaTimeRange GroupSegment::validTargetTimeRangeOfSegments(const SegmentList &segments)
{
    return unionOf(segments, [](const BasicSegment &s) { return s.validTargetTimeRangeOfSegment(); });
}

plat::MediaTimeRange GroupSegment::validSourceTimeRangeOfSegments(const SegmentList &segments)
{
    return unionOf(segments, [](const BasicSegment &s) { return s.validSourceTimeRangeOfSegment(); });
}

plat::MediaTime GroupSegment::minimumTargetTimeRangeStart(const SegmentList &segments)
{
    plat::MediaTime result = plat::MediaTime::invalid();
    for (const auto &segment : segments) {
        if (!segment)
            continue;
        const plat::MediaTime start = segment->targetTimeRange().start();
        result = result.isValid() ? std::min(result, start) : start;
    }
    return result;
}

// An empty group keeps the base's unbounded ranges, so it can still be
// placed and moved before it has members.
plat::MediaTimeRange GroupSegment::validTargetTimeRangeOfSegment() const
{
    const SegmentList members = segments();
    return members.empty() ? BasicSegment::validTargetTimeRangeOfSegment() : validTargetTimeRangeOfSegments(members);
}

plat::MediaTimeRange GroupSegment::validSourceTimeRangeOfSegment() const
{
    const SegmentList members = segments();
    return members.empty() ? BasicSegment::validSourceTimeRangeOfSegment() : validSourceTimeRangeOfSegments(members);
}

std::vector<std::shared_ptr<GroupSegment>> GroupSegment::parentChain() const
{
    std::vector<std::shared_ptr<GroupSegment>> chain;
    auto current = std::const_pointer_cast<GroupSegment>(sharedGroup());
    for (int depth = 0; current && depth < kMaximumNesting; ++depth) {
        chain.insert(chain.begin(), current);
        current = current->owningGroup();
    }
    return chain;
}

std::shared_ptr<GroupSegment> GroupSegment::findSharedAncestorForGroup(const std::shared_ptr<GroupSegment> &other) const
{
    if (!other)
        return nullptr;
    const auto theirs = other->parentChain();
    for (const auto &group : parentChain()) {
        if (std::find(theirs.begin(), theirs.end(), group) != theirs.end())
            return group;
    }
    return nullptr;
}

plat::MediaTime GroupSegment::convertTime(const plat::MediaTime &time,
                                          const std::shared_ptr<const GroupSegment> &childGroup, bool topDown) const
{
    if (childGroup.get() == this)
        return time;
    if (!childGroup)
        throw plat::Exception(QStringLiteral("NoChild"),
                              QStringLiteral("Must specify a child group when converting a time"));
    // The chain from the child up to this group: each step adds (bottom-up)
    // or subtracts (top-down) the start of the group it leaves.
    std::vector<std::shared_ptr<const GroupSegment>> steps;
    std::shared_ptr<const GroupSegment> current = childGroup;
    while (current.get() != this) {
        if (!current || steps.size() >= std::size_t(kMaximumNesting))
            throw plat::Exception(QStringLiteral("NoChild"),
                                  QStringLiteral("Must specify a child group when converting a time"));
        steps.push_back(current);
        current = current->owningGroup();
    }
    plat::MediaTime result = time;
    for (const auto &step : steps) {
        const plat::MediaTime start = step->targetTimeRange().start();
        result = topDown ? result - start : result + start;
    }
    return result;
}

plat::MediaTime GroupSegment::convertTimeFromGroup(const plat::MediaTime &time,
                                                   const std::shared_ptr<const GroupSegment> &group) const
{
    if (!group)
        throw plat::Exception(QStringLiteral("NoGroup"),
                              QStringLiteral("Cannot convert a time range from a nil group. Please specify a group."));
    const auto shared = findSharedAncestorForGroup(std::const_pointer_cast<GroupSegment>(group));
    if (!shared)
        plat::Exception::raise(QStringLiteral("NoAncestor"), "The group %@ does not share any common ancestor with %@",
                               group->description(), description());
    const plat::MediaTime onShared = shared->convertTime(time, group, false);
    return shared->convertTime(onShared, sharedGroup(), true);
}

plat::MediaTimeRange GroupSegment::convertTimeRangeFromGroup(const plat::MediaTimeRange &range,
                                                             const std::shared_ptr<const GroupSegment> &group) const
{
    return plat::MediaTimeRange(convertTimeFromGroup(range.start(), group), range.duration());
}

plat::MediaTime GroupSegment::convertTimeToRealtime(const plat::MediaTime &time) const
{
    const auto chain = parentChain();
    if (chain.empty() || chain.front().get() == this)
        return time;
    return chain.front()->convertTimeFromGroup(time, sharedGroup());
}

plat::MediaTimeRange GroupSegment::convertTimeRangeToRealtime(const plat::MediaTimeRange &range) const
{
    return plat::MediaTimeRange(convertTimeToRealtime(range.start()), range.duration());
}
