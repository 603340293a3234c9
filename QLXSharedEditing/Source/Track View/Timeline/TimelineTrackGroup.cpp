#include "QLXSharedEditing/Source/Track View/Timeline/TimelineTrackGroup.h"

#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"

#include <mutex>

namespace {
std::mutex g_groupFactoryMutex; // leaf
TimelineTrackGroup::Factory &groupFactory()
{
    static TimelineTrackGroup::Factory factory;
    return factory;
}
} // namespace

TimelineTrackGroup::~TimelineTrackGroup() = default;

void TimelineTrackGroup::startedDragEventVia(const QMouseEvent *) {}

void TimelineTrackGroup::stoppedDragEventVia(const QMouseEvent *) {}

TimelineTrackGroup::Factory TimelineTrackGroup::defaultFactory()
{
    {
        std::lock_guard lock(g_groupFactoryMutex);
        if (groupFactory())
            return groupFactory();
    }
    return TrackGroupingController::factory();
}

void TimelineTrackGroup::setDefaultFactory(Factory factory)
{
    std::lock_guard lock(g_groupFactoryMutex);
    groupFactory() = std::move(factory);
}
