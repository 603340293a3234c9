// Moving the playhead and playing the project from the editor: beginning and
// end, the next and previous edit points, frame steps, play, play the
// selection, pause, toggle and stop. Commands from keys check that the
// editor's window is active at once and do the scene work from the main
// queue, never inside the key handler; menu commands call the scene directly.
#include "UI/Editing/EditingViewController.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

using ScenePtr = std::shared_ptr<OSGProjectScene>;

// Runs the block with the scene on the main queue, when the editor still has one.
void editingPlaybackQueueOnScene(const std::weak_ptr<EditingViewController> &weakEditor,
                                 std::function<void(OSGProjectScene &)> block)
{
    Serializer::asyncOnMain([weakEditor, block = std::move(block)] {
        const auto editor = weakEditor.lock();
        const ScenePtr scene = editor ? editor->editingProjectScene() : nullptr;
        if (scene)
            block(*scene);
    });
}

} // namespace

bool EditingViewController::isWindowKey() const
{
    if (m_windowKeyOverride >= 0)
        return m_windowKeyOverride != 0;
    const QWidget *editorWindow = window();
    return editorWindow && editorWindow->isActiveWindow();
}

void EditingViewController::gotoBeginning(QObject *) { hotkeyMoveToBeginningPressed(); }

void EditingViewController::gotoEnd(QObject *) { hotkeyMoveToEndPressed(); }

void EditingViewController::hotkeyMoveToBeginningPressed()
{
    if (!isWindowKey())
        return;
    editingPlaybackQueueOnScene(selfPointer(), [](OSGProjectScene &scene) { scene.moveToBeginning(); });
}

void EditingViewController::hotkeyMoveToEndPressed()
{
    if (!isWindowKey())
        return;
    editingPlaybackQueueOnScene(selfPointer(), [](OSGProjectScene &scene) { scene.moveToEnd(); });
}

namespace {

// The nearest segment start or end after (direction 1) or before (-1) the
// playhead; the project's end or start when there is none.
plat::MediaTime editingNearestEditPoint(const Project &opened, const plat::MediaTime &playhead, int direction)
{
    const plat::MediaTimeRange whole = opened.targetTimeRangeOfGroup();
    plat::MediaTime closest = direction > 0 ? whole.end() : whole.start();
    for (const auto &segment : opened.segments()) {
        for (const plat::MediaTime &point : {segment->targetTimeRangeStart(), segment->targetTimeRangeEnd()}) {
            if (point.compare(playhead) * direction > 0 && closest.compare(point) * direction > 0)
                closest = point;
        }
    }
    return closest;
}

} // namespace

void EditingViewController::gotoNextEdit(QObject *)
{
    const auto opened = project();
    const auto state = userInterfaceState();
    const ScenePtr scene = editingProjectScene();
    if (opened && state && scene)
        scene->moveToTime(editingNearestEditPoint(*opened, state->playheadPosition(), 1));
}

void EditingViewController::gotoPreviousEdit(QObject *)
{
    const auto opened = project();
    const auto state = userInterfaceState();
    const ScenePtr scene = editingProjectScene();
    if (opened && state && scene)
        scene->moveToTime(editingNearestEditPoint(*opened, state->playheadPosition(), -1));
}

void EditingViewController::hotkeyStepLeftPressed()
{
    if (!isWindowKey())
        return;
    const int frames = KeyModifiers::isMoveLeftRightMultiplierHeld() ? -10 : -1;
    editingPlaybackQueueOnScene(selfPointer(), [frames](OSGProjectScene &scene) { scene.stepFrames(frames); });
}

void EditingViewController::hotkeyStepRightPressed()
{
    if (!isWindowKey())
        return;
    const int frames = KeyModifiers::isMoveLeftRightMultiplierHeld() ? 10 : 1;
    editingPlaybackQueueOnScene(selfPointer(), [frames](OSGProjectScene &scene) { scene.stepFrames(frames); });
}

void EditingViewController::togglePlayPausePressed()
{
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncOnMain([weakSelf] {
        if (const auto editor = weakSelf.lock())
            editor->togglePlay(nullptr);
    });
}

void EditingViewController::play(QObject *)
{
    const ScenePtr scene = editingProjectScene();
    if (scene && !scene->playing())
        scene->play();
}

plat::MediaTimeRange EditingViewController::timeRangeForSelectedSegments() const
{
    const auto opened = project();
    const GroupSegment::SegmentList shown = opened
                                                ? GroupSegment::filterOutInvisibleSegments(opened->selectedSegments())
                                                : GroupSegment::SegmentList();
    if (shown.empty())
        return plat::MediaTimeRange::invalid();
    plat::MediaTime earliest = shown.front()->targetTimeRangeStart();
    plat::MediaTime latest = shown.front()->targetTimeRangeEnd();
    for (const auto &segment : shown) {
        const plat::MediaTime start = segment->targetTimeRangeStart();
        if (start.compare(earliest) < 0)
            earliest = start;
        const plat::MediaTime end = segment->targetTimeRangeEnd();
        if (end.compare(latest) > 0)
            latest = end;
    }
    return plat::MediaTimeRange::makeFromTimeToTime(earliest, latest);
}

void EditingViewController::playWithSelection(QObject *)
{
    const plat::MediaTimeRange range = timeRangeForSelectedSegments();
    if (!range.isValid()) {
        QApplication::beep();
        return;
    }
    if (const ScenePtr scene = editingProjectScene())
        scene->playTimeRange(range);
}

void EditingViewController::pause(QObject *)
{
    if (const ScenePtr scene = editingProjectScene())
        scene->pause();
}

void EditingViewController::togglePlay(QObject *)
{
    if (const ScenePtr scene = editingProjectScene())
        scene->togglePlay();
}

void EditingViewController::stopPlayback(QObject *)
{
    if (const ScenePtr scene = editingProjectScene())
        scene->stopPlayback();
}

void EditingViewController::movePlayheadToThisTime(const plat::MediaTime &time, bool isRightHandSide)
{
    const auto state = userInterfaceState();
    if (!state || time.compare(state->playheadPosition()) == 0)
        return;
    state->setPlayheadPosition(isRightHandSide ? time - plat::MediaTime::make(1, 1000) : time);
}

void EditingViewController::updatePlayheadPositionBasedONAVPlayerPositionChange()
{
    if (m_topLevelTrackViewController && project())
        m_topLevelTrackViewController->updatePlayheadPositionBasedOnModel();
}
