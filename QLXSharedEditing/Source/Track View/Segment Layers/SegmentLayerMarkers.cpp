// The flags of a segment's markers inside its segment layer.
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/SegmentMarkerLayer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Coding.h"

namespace {

std::vector<std::shared_ptr<SegmentMarker>> markersOf(const BasicSegment &segment)
{
    std::vector<std::shared_ptr<SegmentMarker>> markers;
    for (const QVariant &value : segment.markers()) {
        if (auto marker = plat::objectFromVariant<SegmentMarker>(value))
            markers.push_back(std::move(marker));
    }
    return markers;
}

} // namespace

std::shared_ptr<SegmentMarkerLayer> SegmentLayer::markerLayerFor(const SegmentMarker *marker) const
{
    const auto found = m_markerLayers.find(marker);
    return found == m_markerLayers.end() ? nullptr : found->second;
}

void SegmentLayer::syncMarkersToSegmentLayer()
{
    if (!m_segment)
        return;
    for (auto &[marker, layer] : m_markerLayers)
        layer->markUnused();
    const auto markers = markersOf(*m_segment);
    std::weak_ptr<SegmentLayer> weak = std::static_pointer_cast<SegmentLayer>(shared_from_this());
    for (const auto &marker : markers) {
        if (markerLayerFor(marker.get()))
            continue;
        auto flag = SegmentMarkerLayer::markerLayerWithMarker(marker);
        flag->setSelectorAndTarget(
            [weak](ButtonLayer &sender) {
                if (const auto layer = weak.lock())
                    layer->segmentMarkerClicked(static_cast<SegmentMarkerLayer &>(sender));
            },
            weak);
        QHash<QString, plat::AnimationPtr> actions = flag->actions();
        actions.insert(QStringLiteral("position"), plat::AnimationPtr());
        flag->setActions(actions);
        m_markersLayer->addSublayer(flag);
        m_markerLayers[marker.get()] = flag;
        marker->setTransientLayer(flag);
    }
    for (const auto &marker : markers)
        setMarkerPosition(marker);
    int removed = 0;
    for (auto it = m_markerLayers.begin(); it != m_markerLayers.end();) {
        if (it->second->used()) {
            ++it;
            continue;
        }
        it->second->removeFromSuperlayer();
        it = m_markerLayers.erase(it);
        ++removed;
    }
    hideEmptyContainers();
    if (removed > 0)
        QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagInfo, kQLXLogAsync, "Removing %d unused SML layers", removed);
}

void SegmentLayer::setMarkerPosition(const std::shared_ptr<SegmentMarker> &marker)
{
    const auto flag = markerLayerFor(marker.get());
    if (!flag)
        return;
    const auto group = controller();
    const std::shared_ptr<TimelineMapper> mapper = group ? group->mapper() : nullptr;
    plat::MediaTimeRange visible = timeRangeToVisualize();
    if (const auto project = m_segment ? m_segment->project() : nullptr) {
        if (const auto state = project->uiState())
            visible = state->timeRangeBeingVisualized();
    }
    const double x = mapper ? mapper->convertTimeToPixelLocation(marker->sourceTimeToProjectTime(), visible) : 0.0;
    flag->setMarkerPosition(x - frameInGroup(frame()).x());
    flag->markUsed();
}

void SegmentLayer::setMarkerPositions()
{
    if (!m_segment || m_markerLayers.empty())
        return;
    for (const auto &marker : markersOf(*m_segment))
        setMarkerPosition(marker);
}

void SegmentLayer::segmentMarkerClicked(SegmentMarkerLayer &layer)
{
    SegmentMarkerLayer::deselectAll();
    if (const auto project = m_segment ? m_segment->project() : nullptr)
        project->selectNone();
    layer.setSelected(true);
}

bool SegmentLayer::isSegmentMarkerSelected() const
{
    for (const plat::LayerPtr &sublayer : m_markersLayer->sublayers()) {
        const auto *flag = dynamic_cast<const SegmentMarkerLayer *>(sublayer.get());
        if (flag && flag->selected())
            return true;
    }
    return false;
}
