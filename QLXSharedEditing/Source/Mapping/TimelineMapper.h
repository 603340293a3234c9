#pragma once
// The arithmetic between the timeline's zoom level, the durations it can show
// and the pixels of the timeline view.
//
// Pixels are times of a pixel-time scale: a view W pixels wide is the range
// from 0 lasting 1 s at timescale W, so pixel p is p/W s. Conversions map
// between that range and a visualised time range (range.start +
// range.duration x p / W). The visible duration falls linearly from twice
// the project (zoom level 0) to W / ratio frames at the project's encoding
// rate (zoom level 1), ratio being the user default "maximumUIZoom" (pixels
// per frame at the highest zoom). Times are clamped to the timeline's
// scrollable length: the project's duration plus half the visualised
// duration, or a frozen longer bound while an edit that shortens the project
// is under way.
//
// Observable keys: "viewWidth", "projectFitsInsideViewWidth" (announced with
// the project and the view width), "maximumZoomPixelToFramesRatio" and
// "visibleDurationAtMaximumZoom" (announced on the main thread when the
// user default changes).
//
// Threads: the view width is atomic, the project and the frozen bound are
// guarded by a leaf lock; conversions read the project (its own locking) and
// the state. Used on the main thread; the offline encoder reads the
// scrollable length from its queue.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <atomic>
#include <memory>
#include <mutex>

class Project;
class UserInterfaceState;

class QLXSHAREDEDITING_EXPORT TimelineMapper : public plat::Observable,
                                               public std::enable_shared_from_this<TimelineMapper>
{
public:
    static const QString kMaximumUIZoom; // "maximumUIZoom"
    static const QString kInvalidViewWidthException; // "InvalidViewWidth"
    static const QString kInvalidProjectException; // "InvalidProject"
    static const QString kViewWidthKey; // "viewWidth"
    static const QString kProjectFitsInsideViewWidthKey; // "projectFitsInsideViewWidth"
    static const QString kMaximumZoomPixelToFramesRatioKey; // "maximumZoomPixelToFramesRatio"
    static const QString kVisibleDurationAtMaximumZoomKey; // "visibleDurationAtMaximumZoom"

    // Registers the default "maximumUIZoom" = 10 and starts following it.
    TimelineMapper();
    ~TimelineMapper() override;

    // A mapper of the project (held weakly), observing the project's state
    // when the project has one already.
    static std::shared_ptr<TimelineMapper> mapperWithProject(const std::shared_ptr<Project> &project);

    std::shared_ptr<Project> project() const;
    void setProject(const std::shared_ptr<Project> &project);
    // Width of the timeline view in pixels (0 until the view lays out).
    int viewWidth() const { return m_viewWidth.load(); }
    void setViewWidth(int width);

    float precisionMultiplier() const { return 1000.0f; }
    float percentOfTimelineToShowEmpty() const { return 0.5f; }

    // --- Durations ----------------------------------------------------------------
    // Pixels per frame at the highest zoom: the user default, 10 when it is
    // missing, zero or negative.
    float maximumZoomPixelToFramesRatio() const;
    // W / ratio frames at the project's encoding rate (timescale 0, an
    // invalid time, without a project).
    plat::MediaTime visibleDurationAtMaximumZoom() const;
    // Twice the project (the later of that and the frozen bound).
    plat::MediaTime visibleDurationAtMinimumZoom() const;
    // The project's duration plus half the visualised duration (the later
    // of that and the frozen bound); without a visualised range yet, the
    // project's duration.
    plat::MediaTime maximumVirtualTimelineDuration() const;
    // The duration shown at the state's zoom level; raises "InvalidViewWidth"
    // or "InvalidProject" for a non-zero level when the mapper cannot compute.
    plat::MediaTime visibleDurationForCurrentZoomLevel() const;
    // The latest start of the visualised range.
    plat::MediaTime maximumOffsetTime() const;
    plat::MediaTimeRange viewRange() const;
    // The project is no longer than the visible duration (false while the
    // mapper cannot compute a non-zero zoom level).
    bool projectFitsInsideViewWidth() const;
    bool isInValidState() const;
    float uiZoomLevelLinear() const;
    float uiZoomLevelAdjusted() const { return uiZoomLevelLinear(); }
    // Raises "InvalidViewWidth" without a view width, "InvalidProject"
    // without a project.
    void validateObjectState() const;

    void setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();
    void resetMaximumVirtualTimelineDurationAnimationOverride();
    plat::MediaTime maximumVirtualTimelineDurationAnimationOverride() const;

    // --- Conversions ----------------------------------------------------------------
    // range.start + range.duration x pixel / W; invalid without a view width
    // or with an invalid range.
    plat::MediaTime convertPixelPositionToProjectTimeWithNoClamping(int pixel, const plat::MediaTimeRange &range) const;
    // The pixel truncated, converted, then kept between zero and the maximum
    // virtual duration.
    plat::MediaTime convertPixelPositionToProjectTime(double pixel, const plat::MediaTimeRange &range) const;
    // round((time - range.start) x W / range.duration), halves away from
    // zero; not limited to the view. 0 when either is invalid.
    double convertTimeToPixelLocation(const plat::MediaTime &time, const plat::MediaTimeRange &range) const;
    // x from the start's pixel to the end's (0.25 wide when they meet), y 0,
    // height 0 (or the given height).
    QRectF convertSegmentInProjectTimeToPixelTime(const plat::MediaTimeRange &segmentRange,
                                                  const plat::MediaTimeRange &range) const;
    QRectF convertSegmentToPixels(const plat::MediaTimeRange &segmentRange, float height,
                                  const plat::MediaTimeRange &range) const;
    // The span of project time one thumbnail of that width covers at the
    // range's zoom (only the width is used).
    plat::MediaTime durationOfVideoThumbnail(const QSizeF &size, const plat::MediaTimeRange &range) const;
    // The span of project time a pixel distance covers.
    plat::MediaTime convertPixelsToProjectTime(double pixels, const plat::MediaTimeRange &range) const;
    // 0..1: the range's start over the scrollable length left beside it.
    double scrollerValueForVisualizationRange(const plat::MediaTimeRange &range) const;
    // time x factor; a product that had to be rounded is logged.
    static plat::MediaTime multiplyTime(const plat::MediaTime &time, double factor);

    // Stops observing the project's state and lets go of the project.
    void cleanUp();

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    void announceZoomDefaultChanged();

    mutable std::mutex m_mutex; // leaf
    std::weak_ptr<Project> m_project; // guarded by m_mutex
    plat::MediaTime m_override = plat::MediaTime::invalid(); // guarded by m_mutex
    std::atomic<int> m_viewWidth {0};
    std::weak_ptr<UserInterfaceState> m_observedState; // guarded by m_mutex
    plat::ObservationToken m_zoomDefaultToken;
};
