// The project's markers: its own (global) markers and those of its
// segments, added at the playhead, removed, cleared on the selected or on
// every segment, each one undoable step.
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ChangeScope.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace {

std::vector<std::shared_ptr<SegmentMarker>> markersOf(const BasicSegment &segment)
{
    std::vector<std::shared_ptr<SegmentMarker>> markers;
    for (const QVariant &value : segment.markers()) {
        if (auto marker = plat::objectFromVariant<SegmentMarker>(value))
            markers.push_back(marker);
    }
    return markers;
}

QString localised(const char *text) { return QCoreApplication::translate("Project", text); }

} // namespace

// --- Global markers ---------------------------------------------------------------------

std::vector<std::shared_ptr<TrackMarker>> Project::globalMarkers() const
{
    std::vector<std::shared_ptr<TrackMarker>> markers;
    for (const QVariant &value : getObjectProperty(kProjectGlobalMarkers).toList()) {
        if (auto marker = plat::objectFromVariant<TrackMarker>(value))
            markers.push_back(marker);
    }
    return markers;
}

void Project::setGlobalMarkers(const std::vector<std::shared_ptr<TrackMarker>> &markers)
{
    QVariantList list;
    for (const auto &marker : markers) {
        if (marker)
            list << plat::variantFromObject(marker);
    }
    const plat::ChangeScope change(*this, kProjectGlobalMarkers);
    setObjectProperty(kProjectGlobalMarkers, list);
}

void Project::addTrackMarker(const std::shared_ptr<TrackMarker> &marker)
{
    if (!marker)
        return;
    auto markers = globalMarkers();
    markers.push_back(marker);
    setGlobalMarkers(markers);
    if (auto manager = undoManager()) {
        std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
        manager->registerUndo(this, [weakSelf, marker] {
            if (auto self = weakSelf.lock())
                self->removeTrackMarker(marker);
        });
        manager->setActionName(localised("Add Marker"));
    }
}

void Project::removeTrackMarker(const std::shared_ptr<TrackMarker> &marker)
{
    if (!marker)
        return;
    auto markers = globalMarkers();
    markers.erase(std::remove_if(markers.begin(), markers.end(),
                                 [&](const std::shared_ptr<TrackMarker> &kept) { return kept->isEqual(*marker); }),
                  markers.end());
    setGlobalMarkers(markers);
    if (auto manager = undoManager()) {
        std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
        manager->registerUndo(this, [weakSelf, marker] {
            if (auto self = weakSelf.lock())
                self->addTrackMarker(marker);
        });
        manager->setActionName(localised("Remove Marker"));
    }
}

void Project::addNewTrackMarkerAtPlayhead()
{
    const auto state = uiState();
    addTrackMarker(TrackMarker::trackMarkerAtTime(state ? state->playheadPosition() : plat::MediaTime::zero()));
}

std::vector<std::shared_ptr<TrackMarker>> Project::visibleGlobalMarkers() const
{
    std::vector<std::shared_ptr<TrackMarker>> visible;
    const auto state = uiState();
    if (!state)
        return visible;
    const plat::MediaTimeRange shown = state->timeRangeBeingVisualized();
    if (!shown.isValid())
        return visible;
    for (const auto &marker : globalMarkers()) {
        if (shown.containsTime(marker->time()))
            visible.push_back(marker);
    }
    return visible;
}

// --- Segment markers ----------------------------------------------------------------------

std::shared_ptr<SegmentMarker> Project::addNewMarkerToSegmentAtPlayhead(plat::ErrorPtr *error)
{
    const auto state = uiState();
    return addNewMarkerToSegment(state ? state->playheadPosition() : plat::MediaTime::zero(), error);
}

std::shared_ptr<SegmentMarker> Project::addNewMarkerToSegment(const plat::MediaTime &playhead, plat::ErrorPtr *error)
{
    const SegmentList selected = selectedSegments();
    if (selected.size() != 1) {
        ErrorDomain::setError(error, "Must have one segment selected (have: %d)", int(selected.size()));
        return nullptr;
    }
    const SegmentPtr segment = selected.front();
    if (!segment->targetTimeRange().containsTime(playhead)) {
        ErrorDomain::setError(error, "Playhead not within selected segment");
        return nullptr;
    }
    auto marker = segment->addSegmentMarkerAtTargetTime(playhead, error);
    if (!marker)
        return nullptr;
    registerMarkerUndo(segment->uid(), marker->time(), false, localised("Add Marker"));
    return marker;
}

std::shared_ptr<SegmentMarker> Project::addMarkerToSegment(const SegmentPtr &segment,
                                                           const std::shared_ptr<SegmentMarker> &marker)
{
    if (!segment || !marker)
        return marker;
    auto added = segment->addSegmentMarkerAtTargetTime(marker->sourceTimeToProjectTime());
    if (added)
        registerMarkerUndo(segment->uid(), added->time(), false, localised("Add Marker"));
    return marker;
}

void Project::removeSegmentMarkerWithUndo(const std::shared_ptr<SegmentMarker> &marker)
{
    const auto segment = marker ? marker->segment() : nullptr;
    if (!segment)
        return;
    segment->removeSegmentMarker(marker);
    registerMarkerUndo(segment->uid(), marker->time(), true, localised("Remove Marker"));
}

void Project::addSegmentMarkerWithUndo(const QString &segmentUid, const plat::MediaTime &sourceTime)
{
    const SegmentPtr segment = segmentForMarkerUndo(segmentUid);
    if (!segment)
        return;
    auto marker = std::make_shared<SegmentMarker>(sourceTime);
    marker->setSegment(segment);
    auto markers = markersOf(*segment);
    markers.push_back(marker);
    segment->replaceSegmentMarkers(markers);
    registerMarkerUndo(segmentUid, sourceTime, false, localised("Add Marker"));
}

void Project::removeSegmentMarkerWithUndo(const QString &segmentUid, const plat::MediaTime &sourceTime)
{
    const SegmentPtr segment = segmentForMarkerUndo(segmentUid);
    if (!segment)
        return;
    for (const auto &marker : markersOf(*segment)) {
        if (marker->time() == sourceTime) {
            segment->removeSegmentMarker(marker);
            break;
        }
    }
    registerMarkerUndo(segmentUid, sourceTime, true, localised("Remove Marker"));
}

Project::SegmentPtr Project::segmentForMarkerUndo(const QString &segmentUid)
{
    const SegmentPtr found = findSegmentWithUIDAtAnyDepth(segmentUid);
    if (!found)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot undo a marker change of segment %@: it is not in the project",
               segmentUid);
    return found;
}

// The undo of adding (or, when `removed`, of removing) the marker at
// sourceTime of the segment with that uid.
void Project::registerMarkerUndo(const QString &segmentUid, const plat::MediaTime &sourceTime, bool removed,
                                 const QString &actionName)
{
    auto manager = undoManager();
    if (!manager)
        return;
    std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
    manager->registerUndo(this, [weakSelf, segmentUid, sourceTime, removed] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (removed)
            self->addSegmentMarkerWithUndo(segmentUid, sourceTime);
        else
            self->removeSegmentMarkerWithUndo(segmentUid, sourceTime);
    });
    manager->setActionName(actionName);
}

void Project::removeSelectedSegmentMarkers()
{
    const auto manager = undoManager();
    if (manager)
        manager->beginUndoGrouping();
    for (const SegmentPtr &segment : segments()) {
        for (const auto &marker : markersOf(*segment)) {
            if (marker->selected())
                removeSegmentMarkerWithUndo(marker);
        }
    }
    if (manager)
        manager->endUndoGrouping();
}

void Project::clearMarkersOf(const SegmentList &segments, const QString &actionName)
{
    SavedMarkers saved;
    for (const SegmentPtr &segment : segments) {
        saved.emplace_back(segment->uid(), markersOf(*segment));
        segment->clearAllSegmentMarkers();
    }
    if (auto manager = undoManager()) {
        std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
        manager->registerUndo(this, [weakSelf, saved] {
            if (auto self = weakSelf.lock())
                self->undoClearSegmentMarkers(saved);
        });
        manager->setActionName(actionName);
    }
}

void Project::clearMarkersOnSelectedSegments()
{
    const auto manager = undoManager();
    if (manager)
        manager->beginUndoGrouping();
    clearMarkersOf(selectedSegments(), QStringLiteral("Clear Markers on Segments"));
    if (manager)
        manager->endUndoGrouping();
}

void Project::clearAllMarkers()
{
    const auto manager = undoManager();
    if (manager)
        manager->beginUndoGrouping();
    // Each removal changes the list: walk a copy of it.
    for (const auto &marker : globalMarkers())
        removeTrackMarker(marker);
    clearMarkersOf(segments(), QStringLiteral("Clear all Markers"));
    if (manager)
        manager->endUndoGrouping();
}

void Project::undoClearSegmentMarkers(const SavedMarkers &saved)
{
    SavedMarkers restored;
    for (const auto &[uid, markers] : saved) {
        const SegmentPtr segment = segmentForMarkerUndo(uid);
        if (!segment)
            continue;
        for (const auto &marker : markers)
            marker->setSegment(segment);
        segment->replaceSegmentMarkers(markers);
        restored.emplace_back(uid, markers);
    }
    if (auto manager = undoManager()) {
        // The redo clears again exactly the segments this step restored.
        std::weak_ptr<Project> weakSelf = std::static_pointer_cast<Project>(shared_from_this());
        manager->registerUndo(this, [weakSelf, restored] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            SavedMarkers again;
            for (const auto &[uid, markers] : restored) {
                if (const SegmentPtr segment = self->segmentForMarkerUndo(uid)) {
                    again.emplace_back(uid, markersOf(*segment));
                    segment->clearAllSegmentMarkers();
                }
            }
            if (auto undo = self->undoManager()) {
                undo->registerUndo(self.get(), [weakSelf, again] {
                    if (auto project = weakSelf.lock())
                        project->undoClearSegmentMarkers(again);
                });
            }
        });
        manager->setActionName(localised("Restore Markers"));
    }
}

bool Project::segmentMarkersSelected() const
{
    const SegmentList members = segments();
    return std::any_of(members.begin(), members.end(),
                       [](const SegmentPtr &s) { return s->hasSelectedSegmentMarker(); });
}

std::vector<plat::MediaTime> Project::markersSortedByTime() const
{
    std::vector<plat::MediaTime> times;
    for (const auto &marker : globalMarkers())
        times.push_back(marker->time());
    for (const SegmentPtr &segment : segments()) {
        const auto own = segment->segmentMarkersAsCMTimeValues();
        times.insert(times.end(), own.begin(), own.end());
    }
    std::stable_sort(times.begin(), times.end());
    return times;
}

void Project::selectAll()
{
    for (const SegmentPtr &segment : segments())
        segment->select();
}

void Project::selectNone()
{
    for (const SegmentPtr &segment : segments())
        segment->unselect();
}
