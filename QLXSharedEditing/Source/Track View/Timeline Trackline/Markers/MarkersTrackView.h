#pragma once
// The strip of global markers laid over the time ruler: one MarkerView per
// global marker of the project inside the visualised range, at the marker's
// pixel position. A marker view can be selected (it takes the keyboard
// focus) and deleted with the standard delete command.
//
// The strip follows its parent's size and takes the pointer only where its
// marker views are, so the ruler under it keeps its clicks and drags.
//
// Threads: main thread only (widgets). The observations of the ruler's
// visualised range and the project's markers may fire on other threads;
// they hop to the main thread before synchronising.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class MarkerView;
class Project;
class TimelineTrackLineController;
namespace plat {
class ShapeLayer;
}

class QLXSHAREDEDITING_EXPORT MarkersTrackView : public QWidget
{
    Q_OBJECT

public:
    explicit MarkersTrackView(QWidget *parent = nullptr);
    ~MarkersTrackView() override;

    static constexpr float markerWidth() { return 7.0f; }
    static constexpr float markerHeight() { return 12.0f; }
    // Fill, stroke, corner radius and line width of a marker's shape: a
    // global marker in the dark look's highlighted border colour, a segment
    // marker in orange, both stroked yellow.
    static void setupMarkerColor(plat::ShapeLayer &shape, bool isGlobalMarker);

    std::shared_ptr<TimelineTrackLineController> controller() const { return m_controller.lock(); }
    // Ends the earlier observations, then follows the controller's
    // "timeRangeToVisualize" and its project's "globalMarkers".
    void setController(const std::weak_ptr<TimelineTrackLineController> &controller);
    // The controller's mapper's project; null without one.
    std::shared_ptr<Project> project() const;

    // One view per visible global marker, reused while its marker stays
    // visible; the others are removed.
    void syncMarkerViews();
    // The standard delete command: removes the focused marker view's marker
    // from the project (undoably); nothing when no marker view has the focus.
    void deleteCommand();
    // The 7 x 12 rectangle centred on x.
    QRectF markerRect(double x) const;

    std::vector<MarkerView *> markerViews() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void observeProject(const std::shared_ptr<Project> &project);
    void syncOnMain();
    void updatePointerRegion();

    std::weak_ptr<TimelineTrackLineController> m_controller;
    std::weak_ptr<Project> m_observedProject;
    plat::ObservationToken m_rangeObservation;
    plat::ObservationToken m_markersObservation;
};
