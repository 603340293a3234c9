#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"

std::shared_ptr<TimelineMapper> TimelineMapper::mapperWithProject(const std::shared_ptr<Project> &project)
{
    auto mapper = std::make_shared<TimelineMapper>();
    mapper->m_project = project;
    return mapper;
}

std::shared_ptr<Project> TimelineMapper::project() const
{
    std::lock_guard lock(m_mutex);
    return m_project.lock();
}

plat::MediaTime TimelineMapper::maximumVirtualTimelineDuration() const
{
    plat::MediaTime frozen;
    {
        std::lock_guard lock(m_mutex);
        frozen = m_override;
    }
    const auto owner = project();
    plat::MediaTime maximum = owner ? owner->durationOfSegments() : plat::MediaTime::zero();
    if (!maximum.isNumeric())
        maximum = plat::MediaTime::zero();
    const auto state = owner ? owner->uiState() : nullptr;
    const plat::MediaTimeRange shown = state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
    if (shown.isValid())
        maximum = maximum + shown.duration().multiplyByRatio(1, 2);
    if (frozen.isNumeric() && frozen > maximum)
        return frozen;
    return maximum;
}

void TimelineMapper::setMaximumVirtualTimelineDurationAnimationOverrideToCurrent()
{
    const plat::MediaTime current = maximumVirtualTimelineDuration();
    std::lock_guard lock(m_mutex);
    m_override = current;
}

void TimelineMapper::resetMaximumVirtualTimelineDurationAnimationOverride()
{
    std::lock_guard lock(m_mutex);
    m_override = plat::MediaTime::invalid();
}

plat::MediaTime TimelineMapper::convertPixelPositionToProjectTimeWithNoClamping(int pixel,
                                                                                const plat::MediaTimeRange &range) const
{
    const int width = viewWidth();
    if (width <= 0 || !range.isValid())
        return plat::MediaTime::invalid();
    // The pixel as a time p/W on the view's 1 s range, mapped onto the range.
    return range.start() + range.duration().multiplyByRatio(pixel, width);
}

plat::MediaTime TimelineMapper::convertPixelPositionToProjectTime(double pixel, const plat::MediaTimeRange &range) const
{
    const plat::MediaTime time = convertPixelPositionToProjectTimeWithNoClamping(static_cast<int>(pixel), range);
    if (!time.isNumeric())
        return time;
    if (time < plat::MediaTime::zero())
        return plat::MediaTime::zero();
    const plat::MediaTime maximum = maximumVirtualTimelineDuration();
    return time > maximum ? maximum : time;
}

plat::MediaTime TimelineMapper::durationOfVideoThumbnail(const QSizeF &size, const plat::MediaTimeRange &range) const
{
    const plat::MediaTime end = convertPixelPositionToProjectTime(size.width(), range);
    const plat::MediaTime start = convertPixelPositionToProjectTime(0, range);
    if (!end.isNumeric() || !start.isNumeric())
        return plat::MediaTime::invalid();
    return end - start;
}

void TimelineMapper::cleanUp()
{
    std::lock_guard lock(m_mutex);
    m_project.reset();
}
