// The editor's part of the application's menus (which items are enabled,
// ticked or renamed while the editor is current, and what its items do),
// the keys that reach the editor (playback and frame steps), and clicks in
// the scene, which the properties panel hears.
#include "UI/Editing/EditingViewController.h"

#include "UI/Properties/PropertiesPanelCommon.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/ModifierFlags.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

bool EditingViewController::validateMenuItem(QAction *item)
{
    if (!item)
        return false;
    const auto opened = project();
    const auto state = userInterfaceState();
    if ((opened && opened->resolutionInProgress()) || m_isEncodingOverlayVisible.load())
        return false;
    const int tag = MenuChecker::tagOfItem(item);
    const int mode = state ? state->uiMode() : kModeScrubbing;
    const GroupSegment::SegmentList selected = opened ? opened->selectedSegments() : GroupSegment::SegmentList();
    const auto selectedCount = selected.size();
    const auto unlockedCount = GroupSegment::filterOutLockedSegments(selected).size();
    const bool scrubbing = mode == kModeScrubbing;
    const bool editableSelection = scrubbing && selectedCount > 0 && unlockedCount > 0;
    switch (tag) {
    case kTagScrubbingMode:
        item->setCheckable(true);
        item->setChecked(mode == kModeScrubbing);
        return true;
    case kTagObjectCreationMode:
        item->setCheckable(true);
        item->setChecked(mode == kModeObjectCreation);
        return true;
    case kTagRippleDeleteRangeMode:
        item->setCheckable(true);
        item->setChecked(mode == kModeRippleDeleteRange);
        return editableSelection;
    case kTagTogglePlay: return true;
    case kTagCut:
    case kTagDelete: return editableSelection;
    case kTagPaste: return scrubbing && isSomethingOnPasteboard();
    case kTagCopy: return scrubbing && selectedCount > 0;
    case kTagSelectAll:
    case kTagStopPlayback: return scrubbing;
    case kTagSelectNone:
    case kTagPlaySelection: return scrubbing && selectedCount > 0;
    case kTagResetTranslation:
    case kTagResetScale:
    case kTagResetRotation:
    case kTagResetAll: return scrubbing && unlockedCount > 0;
    case kTagToggleSnapping: return true;
    case kTagPlayheadForward:
        return opened && state && state->playheadPosition().compare(opened->targetTimeRangeOfGroup().end()) < 0;
    case kTagPlayheadBackward:
        return opened && state && state->playheadPosition().compare(opened->targetTimeRangeOfGroup().start()) > 0;
    case kTagBringToFront:
    case kTagBringForward:
    case kTagSendBackward:
    case kTagSendToBack: return editableSelection;
    case kTagZoomToFit: return true;
    case kTagZoomToFitSelection: return scrubbing && selectedCount > 0;
    case kTagZoomIn: return state && state->uiZoomLevel() < 1.0;
    case kTagZoomOut: return state && state->uiZoomLevel() > 0.0;
    case kTagToggleProperties:
        item->setText(m_propertiesCommon && m_propertiesCommon->isVisible()
                          ? QCoreApplication::translate("EditingViewController", "Hide Properties")
                          : QCoreApplication::translate("EditingViewController", "Show Properties"));
        return true;
    case kTagResetOutOfBounds: return editableSelection;
    default: return true;
    }
}

int EditingViewController::keyCodeOfEvent(const QKeyEvent *event)
{
    if (!event)
        return -1;
    if (event->nativeScanCode() != 0)
        if (const auto code = plat::KeyCodeTable::codeForEvdevXKeycode(event->nativeScanCode()))
            return int(*code);
    switch (event->key()) {
    case Qt::Key_A: return kKeyCodeA;
    case Qt::Key_Space: return kKeyCodeTogglePlayPause;
    case Qt::Key_L: return kKeyCodeStartPlayback;
    case Qt::Key_Slash: return kKeyCodeStartPlaybackWithSelection;
    case Qt::Key_K: return kKeyCodeStopPlayback;
    case Qt::Key_Left: return kKeyCodeMoveLeft;
    case Qt::Key_Right: return kKeyCodeMoveRight;
    default: return -1;
    }
}

bool EditingViewController::keyDown(QKeyEvent *event)
{
    if (!event)
        return false;
    const plat::ModifierFlags::Flags considered = plat::ModifierFlags::kShift | plat::ModifierFlags::kControl
                                                  | plat::ModifierFlags::kOption | plat::ModifierFlags::kCommand;
    const plat::ModifierFlags::Flags flags = plat::ModifierFlags::fromQt(event->modifiers()) & considered;
    const int code = keyCodeOfEvent(event);
    bool arrows = false;
    if (flags == 0) {
        switch (code) {
        case kKeyCodeTogglePlayPause: togglePlayPausePressed(); return true;
        case kKeyCodeStartPlayback: play(nullptr); return true;
        case kKeyCodeStartPlaybackWithSelection: playWithSelection(nullptr); return true;
        case kKeyCodeStopPlayback: pause(nullptr); return true;
        default: arrows = true; break;
        }
    } else if (flags == plat::ModifierFlags::kShift) {
        arrows = true;
    }
    if (arrows) {
        if (code == kKeyCodeMoveLeft) {
            hotkeyStepLeftPressed();
            return true;
        }
        if (code == kKeyCodeMoveRight) {
            hotkeyStepRightPressed();
            return true;
        }
    }
    // Up the responder chain, except key code 0, which is dropped.
    return code == kKeyCodeA;
}

void EditingViewController::mouseDown(QMouseEvent *event)
{
    if (m_propertiesCommon && event)
        m_propertiesCommon->mouseDownFromOSGView(event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
}

void EditingViewController::rightMouseDown(QMouseEvent *event)
{
    if (m_propertiesCommon && event)
        m_propertiesCommon->rightMouseDown(event->globalPosition().toPoint());
}

bool EditingViewController::performMenuCommand(int tag, QAction *item)
{
    switch (tag) {
    case kTagTogglePlay: togglePlay(item); return true;
    case kTagPlaySelection: playWithSelection(item); return true;
    case kTagStopPlayback: stopPlayback(item); return true;
    case kTagToggleSnapping: toggleSnapping(item); return true;
    case kTagToggleProperties: togglePropertiesWindow(item); return true;
    default: return performEditingMenuCommand(tag, item);
    }
}

bool EditingViewController::isSomethingOnPasteboard()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasFormat(BasicSegment::kPasteboardTypeArrayOfSegments);
}
