#pragma once
// The controller of the time ruler above the tracks: it keeps the timeline
// mapper and the visualised range the ruler draws (observable under
// "timeRangeToVisualize"), reports playhead drags in the ruler to the
// timeline controller, and posts "kUserClickedTimelineNotification" when the
// ruler is clicked. Its view is the ruler, made with the controller.
//
// Threads: main thread, except setTimeRangeToVisualize, which may come from
// any thread (the ruler redraws on the main thread).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointer>

#include <memory>
#include <mutex>

class MarkersTrackView;
class RedrawReason;
class TimelineMapper;
class TimelineTrackLine;
class QWidget;

QLXSHAREDEDITING_EXPORT extern const QString kUserClickedTimelineNotification; // "kUserClickedTimelineNotification"

// What the ruler reports playhead drags to (the timeline controller).
class QLXSHAREDEDITING_EXPORT TimelineTrackLinePlayheadReceiver
{
public:
    virtual ~TimelineTrackLinePlayheadReceiver();
    virtual void playheadMovedToPixelLocation(int x, bool mouseDown) = 0;
    virtual void playheadFinishedMovetoPixelLocation(double x) = 0;
    // The editing mode of the shown timeline (5 hands ruler clicks to the
    // track area's blade).
    virtual int timelineUiMode() const = 0;
    // A press in the ruler in the blade mode, at the pointer's global
    // position: the track area splits at the playhead.
    virtual void bladeClickFromRuler(const QPointF &globalPosition) = 0;
};

class QLXSHAREDEDITING_EXPORT TimelineTrackLineController
    : public plat::Observable,
      public std::enable_shared_from_this<TimelineTrackLineController>
{
public:
    static const QString kTimeRangeToVisualizeKey; // "timeRangeToVisualize"

    // Makes the ruler (the view) with its marker strip over it.
    static std::shared_ptr<TimelineTrackLineController> initWithTopLevelViewController(
        const std::weak_ptr<TimelineTrackLinePlayheadReceiver> &topLevel);
    ~TimelineTrackLineController() override;

    // The ruler; owned by whatever widget it is put into (deleted with the
    // controller when it never was).
    TimelineTrackLine *view() const;
    TimelineTrackLine *trackLine() const;
    // The strip of global markers laid over the ruler (made with the ruler).
    MarkersTrackView *markersTrackView() const;
    std::shared_ptr<TimelineTrackLinePlayheadReceiver> topLevelTrackController() const { return m_topLevel.lock(); }

    std::shared_ptr<TimelineMapper> timelineMapper() const;
    void setTimelineMapper(const std::shared_ptr<TimelineMapper> &mapper);

    plat::MediaTimeRange timeRangeToVisualize() const;
    void setTimeRangeToVisualize(const plat::MediaTimeRange &range);
    // The reason is not used.
    void setTimeRangeToVisualize(const plat::MediaTimeRange &range, const std::shared_ptr<RedrawReason> &reason);
    void setNeedsFullRedisplay();
    // "timeRangeToVisualize" for observers.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;

    // 16 pixels.
    int heightInPixels() const { return 16; }

    void playheadMovedToPixelLocation(int x, bool mouseDown);
    void playheadFinishedMovetoPixelLocation(double x);
    // Posts "kUserClickedTimelineNotification" (object: the ruler's window).
    void userClickedTimeline();

private:
    TimelineTrackLineController() = default;

    mutable std::mutex m_mutex; // leaf
    std::shared_ptr<TimelineMapper> m_mapper; // guarded by m_mutex
    plat::MediaTimeRange m_range = plat::MediaTimeRange::invalid(); // guarded by m_mutex
    std::weak_ptr<TimelineTrackLinePlayheadReceiver> m_topLevel;
    QPointer<TimelineTrackLine> m_trackLine; // main thread
    QPointer<MarkersTrackView> m_markersTrackView; // main thread
};
