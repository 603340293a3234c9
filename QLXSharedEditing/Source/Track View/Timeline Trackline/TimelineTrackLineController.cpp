#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkersTrackView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtWidgets/QApplication>

const QString kUserClickedTimelineNotification = QStringLiteral("kUserClickedTimelineNotification");
const QString TimelineTrackLineController::kTimeRangeToVisualizeKey = QStringLiteral("timeRangeToVisualize");

TimelineTrackLinePlayheadReceiver::~TimelineTrackLinePlayheadReceiver() = default;

std::shared_ptr<TimelineTrackLineController> TimelineTrackLineController::initWithTopLevelViewController(
    const std::weak_ptr<TimelineTrackLinePlayheadReceiver> &topLevel)
{
    std::shared_ptr<TimelineTrackLineController> controller(new TimelineTrackLineController());
    controller->m_topLevel = topLevel;
    controller->m_trackLine = new TimelineTrackLine();
    controller->m_trackLine->setController(controller);
    controller->m_markersTrackView = new MarkersTrackView(controller->m_trackLine);
    controller->m_markersTrackView->setController(controller);
    return controller;
}

TimelineTrackLine *TimelineTrackLineController::view() const { return m_trackLine.data(); }

TimelineTrackLine *TimelineTrackLineController::trackLine() const { return view(); }

TimelineTrackLineController::~TimelineTrackLineController()
{
    // A ruler never put into a widget tree goes with its controller.
    if (m_trackLine && !m_trackLine->parent())
        delete m_trackLine.data();
}

MarkersTrackView *TimelineTrackLineController::markersTrackView() const { return m_markersTrackView.data(); }

std::shared_ptr<TimelineMapper> TimelineTrackLineController::timelineMapper() const
{
    std::lock_guard lock(m_mutex);
    return m_mapper;
}

void TimelineTrackLineController::setTimelineMapper(const std::shared_ptr<TimelineMapper> &mapper)
{
    std::lock_guard lock(m_mutex);
    m_mapper = mapper;
}

plat::MediaTimeRange TimelineTrackLineController::timeRangeToVisualize() const
{
    std::lock_guard lock(m_mutex);
    return m_range;
}

void TimelineTrackLineController::setTimeRangeToVisualize(const plat::MediaTimeRange &range)
{
    willChange(kTimeRangeToVisualizeKey);
    {
        std::lock_guard lock(m_mutex);
        m_range = range;
    }
    didChange(kTimeRangeToVisualizeKey);
    setNeedsFullRedisplay();
}

void TimelineTrackLineController::setTimeRangeToVisualize(const plat::MediaTimeRange &range,
                                                          const std::shared_ptr<RedrawReason> &)
{
    setTimeRangeToVisualize(range);
}

QVariant TimelineTrackLineController::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key == kTimeRangeToVisualizeKey)
        return QVariant::fromValue(timeRangeToVisualize());
    return plat::Observable::valueForKey(key, error);
}

void TimelineTrackLineController::setNeedsFullRedisplay()
{
    QPointer<TimelineTrackLine> line = m_trackLine;
    QMetaObject::invokeMethod(
        qApp,
        [line] {
            if (line)
                line->update();
        },
        Qt::AutoConnection);
}

void TimelineTrackLineController::playheadMovedToPixelLocation(int x, bool mouseDown)
{
    if (auto topLevel = m_topLevel.lock())
        topLevel->playheadMovedToPixelLocation(x, mouseDown);
}

void TimelineTrackLineController::playheadFinishedMovetoPixelLocation(double x)
{
    if (auto topLevel = m_topLevel.lock())
        topLevel->playheadFinishedMovetoPixelLocation(x);
}

void TimelineTrackLineController::userClickedTimeline()
{
    QWidget *window = m_trackLine ? m_trackLine->window() : nullptr;
    plat::NotificationCenter::defaultCenter().post(kUserClickedTimelineNotification, plat::NotificationObject(window));
}
