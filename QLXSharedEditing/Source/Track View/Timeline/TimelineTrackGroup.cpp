#include "QLXSharedEditing/Source/Track View/Timeline/TimelineTrackGroup.h"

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

TimelineTrackGroup::Factory TimelineTrackGroup::defaultFactory()
{
    std::lock_guard lock(g_groupFactoryMutex);
    return groupFactory();
}

void TimelineTrackGroup::setDefaultFactory(Factory factory)
{
    std::lock_guard lock(g_groupFactoryMutex);
    groupFactory() = std::move(factory);
}
