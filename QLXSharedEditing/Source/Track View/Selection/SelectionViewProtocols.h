#pragma once
// What the range selectors over the timeline's tracks (the main trim
// selector, the ripple-delete and export range selectors) and the timeline
// exchange: the events a selector reports (SelectionViewFeedback with its
// parent SelectionViewEventNotification), what a selector asks of the
// timeline (SelectionViewDepedentInformation), the ruler's scrub end
// (ScrubbingActionNotification), the news of a created pan/zoom segment
// (ContextActionNotifications), and the selector itself as the timeline
// drives it (SelectionViewControlling).
//
// Threads: main thread, except the information readers, which a selector
// may call from any thread.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTimeRange.h"

#include <functional>
#include <memory>

class BasicSegment;
class TimelineMapper;
class QWidget;

class QLXSHAREDEDITING_EXPORT SelectionViewEventNotification
{
public:
    virtual ~SelectionViewEventNotification();
    virtual void selectionViewMouseDown(QWidget *) {}
    virtual void selectionViewMouseUp(QWidget *) {}
};

class QLXSHAREDEDITING_EXPORT SelectionViewFeedback : public SelectionViewEventNotification
{
public:
    ~SelectionViewFeedback() override;
    virtual void selectionViewBeganTrim(int /*handle*/, const plat::MediaTime & /*atTime*/) {}
    // The delegate may write a delay in seconds (it starts at 0) after which
    // the handles return to the edges; the pointer is not kept.
    virtual void selectionViewWillEndTrim(int /*handle*/, float * /*outDelayBy*/) {}
    virtual void selectionViewEndedTrim(int /*handle*/, const plat::MediaTimeRange & /*finalTimeRange*/) {}
    virtual void selectionViewTrackingTrim(int /*handle*/, const plat::MediaTime & /*absoluteTime*/,
                                           const plat::MediaTimeRange & /*absoluteTimeRange*/)
    {}
};

class QLXSHAREDEDITING_EXPORT SelectionViewDepedentInformation
{
public:
    virtual ~SelectionViewDepedentInformation();
    virtual plat::MediaTime snapTimeToTrackViewBoundaries(const plat::MediaTime &time) = 0;
    virtual plat::MediaTimeRange currentTimeRangeBeingVisualized() = 0;
    virtual plat::MediaTime currentProjectDuration() = 0;
    virtual std::shared_ptr<TimelineMapper> timelineMapper() = 0;
    virtual double verticalScrollerWidth() = 0;
};

class QLXSHAREDEDITING_EXPORT ScrubbingActionNotification
{
public:
    virtual ~ScrubbingActionNotification();
    virtual void scrubActionDidEndAtTime(const plat::MediaTime &time) = 0;
};

class QLXSHAREDEDITING_EXPORT ContextActionNotifications
{
public:
    virtual ~ContextActionNotifications();
    virtual void contextNotificationPanZoomSegmentCreated(const std::shared_ptr<BasicSegment> &segment) = 0;
};

// A range selector as the timeline controller drives it. Selectors lie over
// the tracks as widgets of the controller's view.
class QLXSHAREDEDITING_EXPORT SelectionViewControlling
{
public:
    // The kinds the controller makes.
    enum class Kind { Trim, RippleDelete, Export };
    using Factory = std::function<std::shared_ptr<SelectionViewControlling>(
        Kind kind, const std::weak_ptr<SelectionViewDepedentInformation> &informationProvider)>;

    virtual ~SelectionViewControlling();

    // Builds the selector's widget (once).
    virtual void loadView() = 0;
    virtual QWidget *view() const = 0;
    virtual void setDelegate(const std::weak_ptr<SelectionViewFeedback> &delegate) = 0;
    // The receiver of the selector view's mouse-down and mouse-up.
    virtual void setEventDelegate(const std::weak_ptr<SelectionViewEventNotification> &delegate) = 0;
    virtual int dragHandleWidth() const = 0;
    virtual int dragHandleBorderHeight() const = 0;
    virtual void setAutomaticallyReturnHandlesToEdgeOnMouseUp(bool returns) = 0;
    // Both handles at these offsets (the right one from the right edge).
    virtual void setInitialPixelOffsets(int left, int rightOffset) = 0;
    virtual void beginTrimAdjustment(int windowX) = 0;
    // The handle under the point (in the selector view) takes the rest of
    // the pointer drag that is under way.
    virtual void takeOverDragAt(const QPointF &pointInView) = 0;
    virtual void showLeftHandle(bool show) = 0;
    virtual void showRightHandle(bool show) = 0;
    virtual void makeUIUnobtrusive() = 0;
    virtual void revertUIToNormalState() = 0;
    virtual void updateLastTrimPositionInCaseOfVisualizationRangeChange() = 0;
    virtual void cleanUp() = 0;

    // The process-wide maker of selectors: the one set, else the editing
    // library's own (SelectionViewController and its kinds).
    static Factory defaultFactory();
    static void setDefaultFactory(Factory factory);
};
