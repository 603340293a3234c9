#include "QLXSharedEditing/Source/Encoding/SegmentEncodingRenderTracker.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include <vector>

std::shared_ptr<SegmentEncodingRenderTracker> SegmentEncodingRenderTracker::trackerWithProject(
    const std::shared_ptr<Project> &project)
{
    return std::make_shared<SegmentEncodingRenderTracker>(project);
}

SegmentEncodingRenderTracker::SegmentEncodingRenderTracker(const std::shared_ptr<Project> &project)
    : m_project(project)
{
    if (!project)
        return;
    project->iterateAllSegments([this](const std::shared_ptr<BasicSegment> &segment) {
        if (segment)
            m_tracking[segment.get()] = Entry {segment, kRenderStateWaiting};
        return true;
    });
}

void SegmentEncodingRenderTracker::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

SegmentEncodingRenderTracker::Handler SegmentEncodingRenderTracker::handler() const
{
    std::lock_guard lock(m_mutex);
    return m_handler;
}

void SegmentEncodingRenderTracker::trackSegment(const std::shared_ptr<BasicSegment> &segment, int state)
{
    if (!segment)
        return;
    Handler toCall;
    {
        std::lock_guard lock(m_mutex);
        Entry &entry = m_tracking[segment.get()];
        if (entry.segment && entry.state == state)
            return;
        entry.segment = segment;
        entry.state = state;
        if (state == kRenderStateFinished)
            toCall = m_handler;
    }
    if (toCall)
        toCall(segment, kRenderStateFinished);
}

int SegmentEncodingRenderTracker::stateFor(const std::shared_ptr<BasicSegment> &segment) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_tracking.find(segment.get());
    return found == m_tracking.end() ? kRenderStateUntracked : found->second.state;
}

int SegmentEncodingRenderTracker::numberOfTrackedSegments() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_tracking.size());
}

void SegmentEncodingRenderTracker::trackTime(const plat::MediaTime &time)
{
    if (!time.isValid())
        return;
    std::vector<std::shared_ptr<BasicSegment>> segments;
    {
        std::lock_guard lock(m_mutex);
        segments.reserve(m_tracking.size());
        for (const auto &entry : m_tracking)
            segments.push_back(entry.second.segment);
    }
    for (const auto &segment : segments) {
        const plat::MediaTimeRange range = segment->targetTimeRange();
        if (range.containsTime(time))
            trackSegment(segment, kRenderStateRendering);
        if (time > range.end())
            trackSegment(segment, kRenderStateFinished);
    }
}
