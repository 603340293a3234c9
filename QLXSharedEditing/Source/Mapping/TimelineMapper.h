#pragma once
// The arithmetic between the timeline view's pixels and project time for a
// visualised time range: pixel p of a view W pixels wide stands for
// range.start + range.duration x p / W. Times are clamped to the timeline's
// scrollable length: the project's duration plus half the visualised
// duration, or a frozen longer bound while an edit that shortens the project
// is under way.
//
// Threads: the view width and the frozen bound are atomic/guarded by a leaf
// lock; conversions read the project (its own locking) and the state.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSizeF>

#include <atomic>
#include <memory>
#include <mutex>

class Project;

class QLXSHAREDEDITING_EXPORT TimelineMapper
{
public:
    // A mapper of the project (held weakly).
    static std::shared_ptr<TimelineMapper> mapperWithProject(const std::shared_ptr<Project> &project);

    std::shared_ptr<Project> project() const;
    // Width of the timeline view in pixels (0 until the view lays out).
    int viewWidth() const { return m_viewWidth.load(); }
    void setViewWidth(int width) { m_viewWidth.store(width); }
    // The project's duration plus half the visualised duration (the share
    // of a view the timeline may show beyond the project's end);
    // the later of that and the frozen bound while one is set.
    plat::MediaTime maximumVirtualTimelineDuration() const;
    void setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();
    void resetMaximumVirtualTimelineDurationAnimationOverride();

    // range.start + range.duration x pixel / W; invalid without a view width
    // or with an invalid range.
    plat::MediaTime convertPixelPositionToProjectTimeWithNoClamping(int pixel, const plat::MediaTimeRange &range) const;
    // The pixel truncated, converted, then kept between zero and the maximum
    // virtual duration.
    plat::MediaTime convertPixelPositionToProjectTime(double pixel, const plat::MediaTimeRange &range) const;
    // The span of project time one thumbnail of that width covers at the
    // range's zoom (only the width is used).
    plat::MediaTime durationOfVideoThumbnail(const QSizeF &size, const plat::MediaTimeRange &range) const;

    // Lets go of the project.
    void cleanUp();

private:
    mutable std::mutex m_mutex; // leaf
    std::weak_ptr<Project> m_project; // guarded by m_mutex
    plat::MediaTime m_override = plat::MediaTime::invalid(); // guarded by m_mutex
    std::atomic<int> m_viewWidth {0};
};
