#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/SegmentMarkerLayer.h"

#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkersTrackView.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/Transaction.h"

const QString kSegmentMarkerDeselect = QStringLiteral("kSegmentMarkerDeselect");

SegmentMarkerLayer::SegmentMarkerLayer() = default;

SegmentMarkerLayer::~SegmentMarkerLayer() { m_deselectObservation.cancel(); }

std::shared_ptr<SegmentMarkerLayer> SegmentMarkerLayer::markerLayerWithMarker(
    const std::shared_ptr<SegmentMarker> &marker)
{
    auto layer = std::make_shared<SegmentMarkerLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    layer->m_marker = marker;
    std::weak_ptr<SegmentMarkerLayer> weak = layer;
    layer->m_deselectObservation = plat::NotificationCenter::defaultCenter().addObserver(
        kSegmentMarkerDeselect, {}, [weak](const plat::Notification &) {
            if (const auto flag = weak.lock())
                flag->setSelected(false);
        });
    return layer;
}

QPainterPath SegmentMarkerLayer::createMarkerPath(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, 0.75 * h);
    path.lineTo(0.5 * w, h);
    path.lineTo(0, 0.75 * h);
    path.closeSubpath();
    return path;
}

void SegmentMarkerLayer::deselectAll() { plat::NotificationCenter::defaultCenter().post(kSegmentMarkerDeselect); }

void SegmentMarkerLayer::setMarkerPosition(double x)
{
    if (!m_shape) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Setting up shape layer for marker");
        m_shape = std::make_shared<plat::ShapeLayer>();
        MarkersTrackView::setupMarkerColor(*m_shape, false);
        const QRectF box(0, 0, kMarkerWidth, kMarkerHeight);
        m_shape->setFrame(box);
        setFrame(box);
        setSublayers({m_shape});
        setupLayerPath(*m_shape);
        updateLayerProperties();
    }
    QRectF placed = frame();
    placed.moveLeft(x - placed.width() / 2);
    setFrame(placed);
}

void SegmentMarkerLayer::setSelected(bool selected)
{
    if (selected != this->selected())
        ButtonLayer::setSelected(selected);
    if (const auto shown = marker())
        shown->setSelected(selected);
    updateLayerProperties();
}

void SegmentMarkerLayer::updateLayerProperties()
{
    const auto layers = sublayers();
    if (layers.size() == 1 && layers.front() == m_shape)
        m_shape->setLineWidth(selected() ? 1.0 : 0.0);
}

void SegmentMarkerLayer::setupLayerPath(plat::ShapeLayer &shape) { shape.setPath(createMarkerPath(frame().size())); }

void SegmentMarkerLayer::drawBackgroundAndBorder(QPainter &) { updateLayerProperties(); }
