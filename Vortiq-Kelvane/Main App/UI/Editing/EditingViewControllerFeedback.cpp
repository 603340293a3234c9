// What the project, the timeline's drags, the scene and the asset caches
// report to the editor: a change flags an autosave; a drag shows the dragged
// edge's frame through a playhead override; new thumbnails and waveforms
// refresh the segments that show them; a redrawn scene lets the properties
// panel open after a click.
#include "UI/Editing/EditingViewController.h"

#include "UI/Properties/PropertiesPanelCommon.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>

namespace {

QString editingFeedbackSegmentsText(const EditingViewController::SegmentList &segments)
{
    QStringList names;
    for (const auto &segment : segments)
        if (segment)
            names << segment->description();
    return QStringLiteral("(") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// A millisecond before the time: the last frame inside a right-hand edge.
plat::MediaTime editingFeedbackJustBefore(const plat::MediaTime &time) { return time - plat::MediaTime::make(1, 1000); }

} // namespace

// --- The project's groups ------------------------------------------------------------------

void EditingViewController::mediaGroupSegmentsAdded(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                                    const RedrawReasonPtr &)
{
    saveEditingProjectSometimeVerySoon();
}

void EditingViewController::mediaGroupSegmentsRemoved(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                                      const RedrawReasonPtr &)
{
    saveEditingProjectSometimeVerySoon();
}

void EditingViewController::mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                                            const RedrawReasonPtr &)
{
    saveEditingProjectSometimeVerySoon();
}

// --- Drags on the timeline ------------------------------------------------------------------

void EditingViewController::startedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time,
                                                  int position)
{
    const auto scene = editingProjectScene();
    if (scene && scene->playing())
        pause(nullptr);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Started dragging %@", editingFeedbackSegmentsText(segments));
    if (scene)
        scene->startedDragOfSegments(segments, time, position);
}

void EditingViewController::segmentsDragged(const SegmentList &segments, const plat::MediaTime &time, int position)
{
    if (const auto scene = editingProjectScene())
        scene->segmentsDragged(segments, time, position);
    if (const auto state = userInterfaceState())
        state->setPlayheadOverride(position == TrackDragManager::kDragModeEndEdge ? editingFeedbackJustBefore(time)
                                                                                  : time);
}

void EditingViewController::endedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position)
{
    if (const auto scene = editingProjectScene())
        scene->endedDragOfSegments(segments, time, position);
    if (const auto state = userInterfaceState())
        state->resetPlayheadOverride();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Ended dragging %@", editingFeedbackSegmentsText(segments));
}

// --- Caches (any thread) --------------------------------------------------------------------

namespace {

void editingFeedbackRefresh(const std::shared_ptr<Project> &project, const std::shared_ptr<UserInterfaceState> &state,
                            const plat::MediaAssetTrackPtr &track, bool complete)
{
    if (!project || !state)
        return;
    project->thumbnailsUpdatedForAVTrack(track, state->timeRangeBeingVisualized(), complete);
}

} // namespace

void EditingViewController::waveformCacheBlockAvailable(WaveformCache &cache, const WaveformImageBlockPtr &)
{
    editingFeedbackRefresh(project(), userInterfaceState(), cache.track(), false);
}

void EditingViewController::waveformCacheCompleted(WaveformCache &cache, bool, const plat::ErrorPtr &)
{
    editingFeedbackRefresh(project(), userInterfaceState(), cache.track(), true);
}

void EditingViewController::videoThumbnailCacheBlockAvailable(VideoThumbnailCache &cache,
                                                              const VideoThumbnailImageBlockPtr &)
{
    editingFeedbackRefresh(project(), userInterfaceState(), cache.track(), false);
}

void EditingViewController::videoThumbnailCacheCompleted(VideoThumbnailCache &cache, bool, const plat::ErrorPtr &)
{
    editingFeedbackRefresh(project(), userInterfaceState(), cache.track(), true);
}

// --- The scene --------------------------------------------------------------------------------

void EditingViewController::osgProjectSceneRedrawCompleted()
{
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncOnMain([weakSelf] {
        const auto editor = weakSelf.lock();
        if (editor && editor->m_propertiesCommon && editor->project())
            editor->m_propertiesCommon->possiblyShowPropertiesPanelOrContextMenu();
    });
}

void EditingViewController::scrubActionDidEndAtTime(const plat::MediaTime &time)
{
    if (const auto scene = editingProjectScene())
        scene->scrubActionDidEndAtTime(time);
}

void EditingViewController::toggleSnapping(QObject *)
{
    const bool snapping = plat::UserDefaults::standardUserDefaults().boolForKey(kSegmentSnappingEnabled);
    const QString message = snapping ? QCoreApplication::translate("EditingViewController", "Snapping disabled")
                                     : QCoreApplication::translate("EditingViewController", "Snapping enabled");
    setFeedbackMessage(message, 1.0f);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@", message);
}
