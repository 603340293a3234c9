#pragma once
// A segment marker's flag inside its segment layer: a small pentagon (7 x 12
// points) that is a timeline button, selected by a click. Selecting one
// deselects the others: every flag listens for kSegmentMarkerDeselect.
//
// Threads: main thread only (layers); the deselect notification is posted
// and heard on the main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Layer Buttons/ButtonLayer.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtGui/QPainterPath>

#include <memory>

class SegmentMarker;
namespace plat {
class ShapeLayer;
}

QLXSHAREDEDITING_EXPORT extern const QString kSegmentMarkerDeselect; // "kSegmentMarkerDeselect"

class QLXSHAREDEDITING_EXPORT SegmentMarkerLayer : public ButtonLayer
{
public:
    static constexpr float kMarkerWidth = 7.0f;
    static constexpr float kMarkerHeight = 12.0f;

    SegmentMarkerLayer();
    ~SegmentMarkerLayer() override;

    static std::shared_ptr<SegmentMarkerLayer> markerLayerWithMarker(const std::shared_ptr<SegmentMarker> &marker);
    // The pentagon for a frame of that size: (0, 0), (W, 0), (W, 0.75 H),
    // (0.5 W, H), (0, 0.75 H).
    static QPainterPath createMarkerPath(const QSizeF &size);
    // Posts kSegmentMarkerDeselect.
    static void deselectAll();

    std::shared_ptr<SegmentMarker> marker() const { return m_marker.lock(); }
    bool used() const { return m_used; }
    void markUsed() { m_used = true; }
    void markUnused() { m_used = false; }

    // x in the segment layer's coordinates: the flag's centre goes there
    // (the shape is made on the first call).
    void setMarkerPosition(double x);
    void setSelected(bool selected) override;
    void updateLayerProperties();
    void setupLayerPath(plat::ShapeLayer &shape);
    void drawBackgroundAndBorder(QPainter &painter) override;

private:
    std::weak_ptr<SegmentMarker> m_marker;
    std::shared_ptr<plat::ShapeLayer> m_shape;
    bool m_used = false;
    plat::ObservationToken m_deselectObservation;
};
