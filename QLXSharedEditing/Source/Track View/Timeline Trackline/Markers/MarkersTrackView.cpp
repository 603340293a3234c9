#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkersTrackView.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkerView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Layers/ShapeLayer.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QRegion>
#include <QtWidgets/QApplication>

MarkersTrackView::MarkersTrackView(QWidget *parent)
    : QWidget(parent)
{
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    updatePointerRegion();
}

MarkersTrackView::~MarkersTrackView()
{
    m_rangeObservation.cancel();
    m_markersObservation.cancel();
}

void MarkersTrackView::setupMarkerColor(plat::ShapeLayer &shape, bool isGlobalMarker)
{
    shape.setFillColor(isGlobalMarker ? QLXWindowTheme::theme()->texturedButtonHighlightedBorderColor()
                                      : QColor(255, 128, 0));
    shape.setStrokeColor(QColor(255, 255, 0));
    shape.setCornerRadius(1.0);
    shape.setLineWidth(0.0);
}

std::shared_ptr<Project> MarkersTrackView::project() const
{
    const auto ruler = controller();
    const auto mapper = ruler ? ruler->timelineMapper() : nullptr;
    return mapper ? mapper->project() : nullptr;
}

void MarkersTrackView::setController(const std::weak_ptr<TimelineTrackLineController> &controller)
{
    m_rangeObservation.cancel();
    m_markersObservation.cancel();
    m_observedProject.reset();
    m_controller = controller;
    const auto ruler = controller.lock();
    if (!ruler)
        return;
    const QPointer<MarkersTrackView> self(this);
    m_rangeObservation = ruler->observe(TimelineTrackLineController::kTimeRangeToVisualizeKey,
                                        plat::ObservingOption::New, [self](const plat::KeyValueChange &) {
                                            if (self)
                                                self->syncOnMain();
                                        });
    observeProject(project());
}

// The ruler gets its mapper (and so the project) after the strip is made:
// the project's markers are followed from the first synchronisation that
// finds it.
void MarkersTrackView::observeProject(const std::shared_ptr<Project> &shown)
{
    if (shown == m_observedProject.lock() && (shown || m_markersObservation.isActive()))
        return;
    m_markersObservation.cancel();
    m_observedProject = shown;
    if (!shown)
        return;
    const QPointer<MarkersTrackView> self(this);
    m_markersObservation = shown->observe(kProjectGlobalMarkers,
                                          plat::ObservingOption::Old | plat::ObservingOption::New,
                                          [self](const plat::KeyValueChange &) {
                                              if (self)
                                                  self->syncOnMain();
                                          });
}

void MarkersTrackView::syncOnMain()
{
    const QPointer<MarkersTrackView> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (self)
                self->syncMarkerViews();
        },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

QRectF MarkersTrackView::markerRect(double x) const
{
    return QRectF(x - 0.5 * markerWidth(), 0, markerWidth(), markerHeight());
}

std::vector<MarkerView *> MarkersTrackView::markerViews() const
{
    std::vector<MarkerView *> views;
    for (QObject *child : children())
        if (auto *view = qobject_cast<MarkerView *>(child))
            views.push_back(view);
    return views;
}

void MarkersTrackView::syncMarkerViews()
{
    const auto shown = project();
    observeProject(shown);
    if (!shown)
        return;
    update();
    const std::vector<MarkerView *> views = markerViews();
    for (MarkerView *view : views)
        view->markUnused();
    const auto state = shown->uiState();
    const plat::MediaTimeRange visible = state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
    const auto ruler = controller();
    const auto mapper = ruler ? ruler->timelineMapper() : nullptr;
    for (const auto &marker : shown->visibleGlobalMarkers()) {
        MarkerView *view = nullptr;
        for (MarkerView *existing : views)
            if (existing->marker() == marker)
                view = existing;
        const double x = mapper ? mapper->convertTimeToPixelLocation(marker->time(), visible) : 0.0;
        const QRectF rect = markerRect(x);
        if (!view) {
            view = MarkerView::markerVieWForTrackMarker(marker);
            view->setParent(this);
            view->setMarkerFrame(rect);
            view->show();
        }
        view->markUsed();
        view->setMarkerFrameOrigin(rect.topLeft());
    }
    for (MarkerView *view : markerViews())
        if (!view->used())
            delete view;
    updatePointerRegion();
}

void MarkersTrackView::deleteCommand()
{
    const QWidget *top = window();
    auto *focused = top ? qobject_cast<MarkerView *>(top->focusWidget()) : nullptr;
    const auto shown = project();
    if (!focused || !focused->hasFocus() || !shown)
        return;
    if (const auto marker = focused->marker())
        shown->removeTrackMarker(marker);
}

// Only the marker views take the pointer.
void MarkersTrackView::updatePointerRegion()
{
    QRegion region;
    for (const MarkerView *view : markerViews())
        region += view->geometry();
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

bool MarkersTrackView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
