#pragma once
// The timeline's view state of one project: where the playhead is (and a
// time shown instead while a trim or drag is tracked), how far the timeline
// is zoomed, which stretch of project time it shows, the editing mode,
// whether playback runs and whether colour correction is on; with the
// project's timeline mapper and its scroll-to-selection manager. The project
// makes it with itself (stateWithProject) or decodes it from its archive
// under "kUIState" and then binds it (setProjectFromCoderInit); a decoded
// visualised range waits until the project's assets are resolved
// (migrateUnarchivedPropertiesAfterProjectResolution). Only the playhead,
// the zoom level, the visualised range and whether the default range was
// applied are archived. It is also the time context of the segments'
// animation proxies (the playhead in seconds).
//
// Every setter announces its key, with old and new values, each time it is
// called. Besides: "playheadPosition" also when the override changes and
// after an accepted move; "timeRangeBeingVisualized" whenever "uiZoomLevel"
// is; "uiZoomLevel" around a zoom step and when a new range has another
// duration; "useColourCorrection" on the main thread when its user default
// changes. The two notifications are posted on the main thread.
//
// Editing modes (uiMode): 0 select and scrub, 1 shape creation, 2 new
// segment by a click, 5 split, 7 menus disabled, 8 ripple-delete range,
// 10 export range.
//
// Threads: used on the main thread, except the playhead, which the offline
// encoder moves from its queue. The values are guarded by a leaf lock; the
// mapper, announcements, notifications and redraws run after it is
// released (the mapper reads this state).
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyAnimationTime.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointF>

#include <memory>
#include <mutex>
#include <vector>

class BasicSegment;
class Project;
class ScrollToSelectionManager;
class TimelineMapper;

namespace plat {
class ChangeScopes;
}

// Observed keys and notification names of the timeline state.
QLXSHAREDEDITING_EXPORT extern const QString kUseColourCorrection; // "useColourCorrection"
QLXSHAREDEDITING_EXPORT extern const QString kPositionChangedViaMouseDown; // "playheadPositionMouseDown"
QLXSHAREDEDITING_EXPORT extern const QString kPositionChangedViaMouseUp; // "playheadPositionMouseUp"
QLXSHAREDEDITING_EXPORT extern const QString kCurrentMediaSelectionCopy; // "currentMediaSelectionCopy"
QLXSHAREDEDITING_EXPORT extern const QString kRepaintRequired; // "requiresRepaint"
QLXSHAREDEDITING_EXPORT extern const QString kTimeRangeBeingVisualized; // "timeRangeBeingVisualized"
QLXSHAREDEDITING_EXPORT extern const QString kTimeRangeBeingVisualizedAnimated; // "timeRangeBeingVisualizedAnimated"
// "visualizedTimeRangeChangedNotification"
QLXSHAREDEDITING_EXPORT extern const QString kTimeRangeBeingVisualizedChangedNotification;
QLXSHAREDEDITING_EXPORT extern const QString kEnableColorCorrection; // user default "kEnableColorCorrection"
QLXSHAREDEDITING_EXPORT extern const QString kUIZoomChanged; // "zoomLevelChanged"

class QLXSHAREDEDITING_EXPORT UserInterfaceState : public plat::Observable,
                                                   public plat::Coding,
                                                   public PropertyAnimationTime,
                                                   public std::enable_shared_from_this<UserInterfaceState>
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;

    static const QString kClassName; // "UserInterfaceState"
    static const QString kStateErrorException; // "StateError"
    static const QString kPlayheadPositionKey; // "playheadPosition"
    static const QString kTimeRangeBeingVisualizedKey; // "timeRangeBeingVisualized"
    static const QString kPlayheadOverrideTimeKey; // "playheadOverrideTime"
    static const QString kIsPlayingKey; // "isPlaying"
    static const QString kUiZoomLevelKey; // "uiZoomLevel"
    static const QString kUiModeKey; // "uiMode"
    static const QString kViewWidthKey; // "viewWidth"
    static const QString kHaveSetDefaultVisualizationRangeKey; // "haveSetDefaultVisualizationRange"

    // As decoding makes it: no project, no mapper (bind with
    // setProjectFromCoderInit). Registers the default
    // "kEnableColorCorrection" = YES and follows it.
    UserInterfaceState();
    ~UserInterfaceState() override;

    // A state bound to the project with its mapper; a null project raises
    // "StateError".
    static std::shared_ptr<UserInterfaceState> stateWithProject(const std::shared_ptr<Project> &project);
    // Binds a decoded state to its project and makes its mapper; a null
    // project raises "StateError".
    void setProjectFromCoderInit(const std::shared_ptr<Project> &project);
    std::shared_ptr<Project> project() const;
    // Sets the project (weakly) and makes its scroll-to-selection manager
    // (none for a null project); makes no mapper.
    void setProject(const std::shared_ptr<Project> &project);
    std::shared_ptr<TimelineMapper> timelineMapper() const;
    // The project's scroll-to-selection manager, made whenever the project
    // is set; null after cleanUp.
    std::shared_ptr<ScrollToSelectionManager> scrollingManager() const;
    // Stops the mapper and lets go of it, the scroll manager and the
    // project; empties the media selection.
    void cleanUp();

    // A copy made through the archive: the archived values, no project, no
    // mapper.
    std::shared_ptr<UserInterfaceState> copy() const;
    // Such a copy bound to this state's project (without a mapper), its
    // decoded range shown.
    std::shared_ptr<UserInterfaceState> copyAndSetProjectFromSelf() const;

    // --- Observation ------------------------------------------------------------------
    // Registers the callback, with old and new values, for "playheadPosition",
    // "useColourCorrection", "timeRangeBeingVisualized",
    // "timeRangeBeingVisualizedAnimated", "isPlaying", "uiZoomLevel", "uiMode",
    // "viewWidth", "currentMediaSelectionCopy", "playheadPositionMouseDown",
    // "playheadPositionMouseUp" and "requiresRepaint", in that order. The
    // observer removes itself before it goes.
    void addObjectAsObserverOfProperties(const void *observer, plat::KeyValueObserver callback);
    void removeObjectAsObserverOfProperties(const void *observer);
    static const QStringList &observedPropertyKeys();

    // --- Playhead ---------------------------------------------------------------------
    // The override when it is valid, else the stored position.
    plat::MediaTime playheadPosition() const;
    // The stored position, ignoring the override.
    plat::MediaTime playheadDrawPosition() const;
    // 0 s at timescale 30.
    static plat::MediaTime minimumPlayheadTime();
    // Moves the playhead (modifyPlayheadPosition) and answers as it does.
    bool setPlayheadPosition(const plat::MediaTime &time);
    // Stores the time kept between the minimum and the mapper's maximum
    // virtual duration; false while another move is being stored, for the
    // time already shown, for an invalid time or when nothing fits.
    bool modifyPlayheadPosition(const plat::MediaTime &time);
    bool playheadBeingUpdated() const;
    // The playhead in seconds (the animation proxies' time).
    double currentAnimationTime() const override;

    plat::MediaTime playheadOverrideTime() const;
    void setPlayheadOverride(const plat::MediaTime &time);
    void resetPlayheadOverride();

    plat::MediaTime playheadPositionMouseDown() const;
    void setPlayheadPositionMouseDown(const plat::MediaTime &time);
    plat::MediaTime playheadPositionMouseUp() const;
    void setPlayheadPositionMouseUp(const plat::MediaTime &time);
    // Records the time, moves the playhead there, asks for an autosave.
    void mouseDownOnTimeLineAt(const plat::MediaTime &time);
    // Records the time and moves the playhead there.
    void mouseUpOnTimeLineAt(const plat::MediaTime &time);

    // --- Visualised range -------------------------------------------------------------
    plat::MediaTimeRange timeRangeBeingVisualized() const;
    // An invalid range is logged and ignored; posts
    // "visualizedTimeRangeChangedNotification".
    void setTimeRangeBeingVisualized(const plat::MediaTimeRange &range);
    // The same value; setting it posts no notification.
    plat::MediaTimeRange timeRangeBeingVisualizedAnimated() const { return timeRangeBeingVisualized(); }
    void setTimeRangeBeingVisualizedAnimated(const plat::MediaTimeRange &range);
    // Start zero, the visualised duration.
    plat::MediaTimeRange zeroedTimeRangeBeingVisualized() const;
    plat::MediaTimeRange rangeToVisualizeWhenProjectIsSet() const;
    bool haveSetDefaultVisualizationRange() const;
    void setHaveSetDefaultVisualizationRange(bool done);
    // The range at that start with the current duration, clamped.
    void moveVisualizedTimeRangeTo(const plat::MediaTime &start);
    // A negative time moves right.
    void moveVisualizationRangeLeftBy(const plat::MediaTime &time);
    // Moves a range that runs past twice the project back (never before
    // zero); the duration stays.
    plat::MediaTimeRange clampTimeRangeToMaximumVirtualTimeline(const plat::MediaTimeRange &range) const;
    // The project from zero, once; afterwards only announces the range.
    // Raises "StateError" without a project.
    void setVisualizationRangeToSensibleDefault();
    // Shows a decoded range once the project's assets are resolved, then
    // announces the playhead.
    void migrateUnarchivedPropertiesAfterProjectResolution();
    // The span of project time a pixel distance covers at the current range
    // (zero without a mapper).
    plat::MediaTime convertPixelsToProjectTime(double pixels) const;
    int viewWidth() const;
    void setViewWidth(int width);
    plat::MediaTime durationOfProjectSegments() const;

    // --- Zoom -------------------------------------------------------------------------
    // 0 shows the most project time, 1 the least.
    double uiZoomLevel() const;
    int lastZoomUpdateCenter() const;
    // The zoom step: the level kept in 0..1 (a NaN as 0), the range
    // recomputed at the level's visible duration; centring 2 keeps the
    // centre, any other value the start. Without force, an unchanged level
    // does nothing. Nothing happens until the mapper has a project and a
    // view width. The point is not used.
    void setUiZoomLevelAlways(double level, int centring, QPointF mouseLocationInTimeline, bool forceUpdate);
    // The step at single precision, then a repaint request.
    void setUiZoomLevelAlways(double level, int centring);
    void setUiZoomLevel(double level, int centring);
    void setUiZoomLevel(double level);
    void magnifyUIZoomBy(float delta, QPointF mouseLocationInTimeline);
    void projectChangedRecomputeTimeline();
    // The level of the visualised range's duration, applied with force.
    void recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange();
    void setUIZoomLevelToFitProject();
    // Nothing when no segment is selected.
    void setUIZoomLevelToFitSelection();
    void setUIZoomLevelToFitTimeRange(const plat::MediaTimeRange &range);

    // --- Modes and flags ---------------------------------------------------------------
    int uiMode() const;
    void setUiMode(int mode);
    bool isPlaying() const;
    void setIsPlaying(bool playing);
    bool requiresRepaint() const;
    void setRequiresRepaint(bool required);
    SegmentList currentMediaSelection() const;
    void setCurrentMediaSelection(SegmentList selection);
    // Observed; never filled here.
    SegmentList currentMediaSelectionCopy() const { return {}; }
    // The user default "kEnableColorCorrection".
    bool useColourCorrection() const;
    void setUseColourCorrection(bool use);
    void toggleColourCorrection();

    // --- Notifications (posted on the main thread, object: this state) ----------------
    void sendRangeChangeNotification();
    void sendStateChangedNotification();

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    void bindProject(const std::shared_ptr<Project> &project);
    void listenToMapper(const std::shared_ptr<TimelineMapper> &mapper);
    void setAndValidateVisualizationRange(const plat::MediaTimeRange &range);
    void setStoredRange(const plat::MediaTimeRange &range);
    // Announces "uiZoomLevel" and "timeRangeBeingVisualized" until the scopes end.
    plat::ChangeScopes announceZoomChange();
    // Stores the value under the lock, the key announced around the store
    // (ended also when an observer throws).
    template <typename Field, typename Value>
    void storeAnnounced(const QString &key, Field UserInterfaceState::*field, Value &&value);
    void postOnMain(const QString &name);

    mutable std::mutex m_mutex; // leaf
    std::weak_ptr<Project> m_project; // guarded by m_mutex
    std::shared_ptr<TimelineMapper> m_mapper; // guarded by m_mutex
    std::shared_ptr<ScrollToSelectionManager> m_scrollingManager; // guarded by m_mutex
    plat::MediaTime m_playheadPosition; // guarded by m_mutex
    plat::MediaTime m_playheadOverrideTime = plat::MediaTime::invalid(); // guarded by m_mutex
    plat::MediaTime m_playheadPositionMouseDown = plat::MediaTime::invalid(); // guarded by m_mutex
    plat::MediaTime m_playheadPositionMouseUp = plat::MediaTime::invalid(); // guarded by m_mutex
    bool m_playheadBeingUpdated = false; // guarded by m_mutex
    plat::MediaTimeRange m_timeRangeBeingVisualized = plat::MediaTimeRange::invalid(); // guarded by m_mutex
    plat::MediaTimeRange m_rangeToVisualizeWhenProjectIsSet = plat::MediaTimeRange::invalid(); // guarded by m_mutex
    double m_zoomLevel = 0.0; // guarded by m_mutex
    int m_lastZoomUpdateCenter = 3; // guarded by m_mutex
    int m_uiMode = 0; // guarded by m_mutex
    bool m_isPlaying = false; // guarded by m_mutex
    bool m_requiresRepaint = false; // guarded by m_mutex
    bool m_haveSetDefaultVisualizationRange = false; // guarded by m_mutex
    SegmentList m_currentMediaSelection; // guarded by m_mutex
    plat::ObservationToken m_colourDefaultToken;
    plat::ObservationToken m_mapperToken; // main thread
};
