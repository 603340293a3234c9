#pragma once
// A global marker on the marker strip: a small pentagon flag that is a
// button. It is selected while it has the keyboard focus (a click gives it
// the focus); selecting it deselects every segment marker. Losing the focus
// clears the marker's selected flag 0.1 s later.
//
// Threads: main thread only (widgets).
#include "QLXSharedEditingExport.h"

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

#include <memory>
#include <mutex>

class TrackMarker;
namespace plat {
class ShapeLayer;
}

class QLXSHAREDEDITING_EXPORT MarkerView : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kDeselectDelay = 0.1;

    MarkerView();
    ~MarkerView() override;

    static MarkerView *markerVieWForTrackMarker(const std::shared_ptr<TrackMarker> &marker);
    // The marker's shape for a rectangle's size (the origin is ignored).
    static QPainterPath createMarkerPath(const QRectF &rect);

    std::shared_ptr<TrackMarker> marker() const;
    void setMarker(const std::shared_ptr<TrackMarker> &marker);
    bool used() const { return m_used; }
    void markUsed() { m_used = true; }
    void markUnused() { m_used = false; }

    // The frame as placed (points; the widget takes it to whole pixels).
    QRectF markerFrame() const { return m_frame; }
    void setMarkerFrame(const QRectF &frame);
    void setMarkerFrameOrigin(const QPointF &origin);
    std::shared_ptr<plat::ShapeLayer> shapeLayer() const { return m_layer; }

    // Selected while it is its window's focus widget.
    bool isSelectedMarker() const;
    void updateLayerProperties();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupLayerPath();

    std::shared_ptr<TrackMarker> m_marker; // guarded by m_markerMutex
    mutable std::mutex m_markerMutex; // leaf
    bool m_used = false;
    QRectF m_frame;
    std::shared_ptr<plat::ShapeLayer> m_layer;
};
