#pragma once
// The timeline's view state of one project: where the playhead is and which
// stretch of project time the timeline shows, with the project's timeline
// mapper and its scroll-to-selection manager. The project makes it with itself (stateWithProject) or decodes it
// from its archive under "kUIState" and then binds it (setProjectFromCoderInit);
// a decoded visualised range waits until the project's assets are resolved
// (migrateUnarchivedPropertiesAfterProjectResolution). It is also the time
// context of the segments' animation proxies (the playhead in seconds).
//
// Observable keys: "playheadPosition", "timeRangeBeingVisualized".
// Threads: the values are guarded by a leaf lock; announcements run after
// it is released.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyAnimationTime.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTimeRange.h"

#include <memory>
#include <mutex>

class Project;
class ScrollToSelectionManager;
class TimelineMapper;

class QLXSHAREDEDITING_EXPORT UserInterfaceState : public plat::Observable,
                                                   public plat::Coding,
                                                   public PropertyAnimationTime
{
public:
    static const QString kClassName; // "UserInterfaceState"
    static const QString kStateErrorException; // "StateError"
    static const QString kPlayheadPositionKey; // "playheadPosition"
    static const QString kTimeRangeBeingVisualizedKey; // "timeRangeBeingVisualized"

    // As decoding makes it: no project, no mapper (bind with setProjectFromCoderInit).
    UserInterfaceState();
    ~UserInterfaceState() override;

    // A state bound to the project with its mapper; a null project raises
    // "StateError".
    static std::shared_ptr<UserInterfaceState> stateWithProject(const std::shared_ptr<Project> &project);
    // Binds a decoded state to its project and makes its mapper; a null
    // project raises "StateError".
    void setProjectFromCoderInit(const std::shared_ptr<Project> &project);
    std::shared_ptr<Project> project() const;
    std::shared_ptr<TimelineMapper> timelineMapper() const;
    // The project's scroll-to-selection manager, made whenever the project
    // is set; null after cleanUp.
    std::shared_ptr<ScrollToSelectionManager> scrollingManager() const;
    // Stops the mapper and lets go of it, the scroll manager and the project.
    void cleanUp();

    // --- Playhead ---------------------------------------------------------------------
    // Zero until moved (0 s at timescale 30).
    plat::MediaTime playheadPosition() const;
    // Moves the playhead to the time kept between zero and the mapper's
    // maximum virtual duration; true when it moved (announces the key).
    bool setPlayheadPosition(const plat::MediaTime &time);
    // The playhead in seconds (the animation proxies' time).
    double currentAnimationTime() const override;

    // --- Visualised range -------------------------------------------------------------
    plat::MediaTimeRange timeRangeBeingVisualized() const;
    // An invalid range is logged and ignored.
    void setTimeRangeBeingVisualized(const plat::MediaTimeRange &range);
    // The model has no animation of its own: the same as the plain setter.
    void setTimeRangeBeingVisualizedAnimated(const plat::MediaTimeRange &range);
    // After a change of the project: observers of the visualised range
    // recompute the timeline's extent.
    void projectChangedRecomputeTimeline();
    // Shows a decoded range once the project's assets are resolved, then
    // announces the playhead.
    void migrateUnarchivedPropertiesAfterProjectResolution();

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    void bindProject(const std::shared_ptr<Project> &project);

    mutable std::mutex m_mutex; // leaf
    std::weak_ptr<Project> m_project; // guarded by m_mutex
    std::shared_ptr<TimelineMapper> m_mapper; // guarded by m_mutex
    std::shared_ptr<ScrollToSelectionManager> m_scrollingManager; // guarded by m_mutex
    plat::MediaTime m_playheadPosition; // guarded by m_mutex
    plat::MediaTimeRange m_timeRangeBeingVisualized = plat::MediaTimeRange::invalid(); // guarded by m_mutex
    plat::MediaTimeRange m_rangeToVisualizeWhenProjectIsSet = plat::MediaTimeRange::invalid(); // guarded by m_mutex
    double m_zoomLevel = 0.0; // guarded by m_mutex; kept for the archive
    bool m_haveSetDefaultVisualizationRange = false; // guarded by m_mutex
};
