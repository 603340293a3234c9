// The editor's editing commands: the editing modes and shape creation, the
// trims and ripple delete reported by the timeline's selection view, and the
// selection, stacking-order and zoom commands. Cut, copy, paste, delete,
// time-span cuts and the media reset are carried out on the model by
// EditorModelCommands (EditingViewControllerClipboard.cpp forwards to it).
#include "UI/Editing/EditingViewController.h"

#include "UI/Editing/EditorModelCommands.h"
#include "UI/Properties/PropertiesPanelCommon.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/Animators/CutAnimator.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>

namespace {

QString trEditing(const char *text) { return QCoreApplication::translate("EditingViewController", text); }

// Valid start and duration, duration epoch 0 and not negative.
bool isUsableTimeRange(const plat::MediaTimeRange &range)
{
    return range.isValid() && range.duration().epoch() == 0 && range.duration() >= plat::MediaTime::zero();
}

} // namespace

// --- Modes ---------------------------------------------------------------------------------------------

void EditingViewController::updateUIElementsInResponseToContextChange(int mode)
{
    if (const auto scene = editingProjectScene())
        scene->prepareToCreateNewObject(nullptr);
    const auto state = userInterfaceState();
    if (!state || state->uiMode() == mode)
        return;
    if (state->uiMode() == kModeRippleDeleteRange)
        closeCurrentContextInterface();
    state->setUiMode(mode);
    hideContextUserInterface();
    hideHelpfulAreaIndicator();
}

void EditingViewController::setModeToScrubbing(QObject *)
{
    setFeedbackMessage(plat::format("%@", trEditing("Scrubbing")), 1.0f);
    updateUIElementsInResponseToContextChange(kModeScrubbing);
}

void EditingViewController::setToolAndUIStateToScrubbing() { setModeToScrubbing(nullptr); }

void EditingViewController::setModeToRippleDeleteRange(QObject *)
{
    const plat::MediaTimeRange selection = timeRangeForSelectedSegments();
    setFeedbackMessage(plat::format("%@", trEditing("Ripple Delete Range")), 1.0f);
    updateUIElementsInResponseToContextChange(kModeRippleDeleteRange);
    offerRippleDeleteRangeContext();
    const auto opened = project();
    if (opened)
        opened->unselectAllSegments();
    const auto &timeline = m_topLevelTrackViewController;
    if (timeline)
        timeline->putSelectionViewIntoRippleDeleteRangeMode();
    if (isUsableTimeRange(selection)) {
        zoomToInclude(selection);
        if (timeline)
            timeline->setRippleDeleteRangeSelection(selection);
    } else if (timeline) {
        showHelpfulAreaIndicator(timeline->areaOfTrackViewInWindowCoords(), SegmentColor::rippleDeleteRed());
    }
}

// --- Shape creation ---------------------------------------------------------------------------------------

int EditingViewController::getModuloShapeType(int kind) { return kind >= 6 ? kind % 6 : kind; }

void EditingViewController::setModeToObjectCreateLine(QObject *) { createShapesOfKind(kShapeLine); }
void EditingViewController::setModeToObjectCreateArrow(QObject *) { createShapesOfKind(kShapeArrow); }
void EditingViewController::setModeToObjectCreateRect(QObject *) { createShapesOfKind(kShapeRectangle); }
void EditingViewController::setModeToObjectCreateOval(QObject *) { createShapesOfKind(kShapeOval); }
void EditingViewController::setModeToObjectCreateText(QObject *) { createShapesOfKind(kShapeText); }

void EditingViewController::createShapesOfKind(int kind)
{
    setTypeOfShapeToCreate(kind);
    setModeToObjectCreationWithCurrentShapeType();
}

void EditingViewController::setModeToObjectCreateNextType(QObject *)
{
    const auto state = userInterfaceState();
    if (state && state->uiMode() == kModeObjectCreation) {
        setTypeOfShapeToCreate(getModuloShapeType(typeOfShapeToCreate() + 1));
        if (typeOfShapeToCreate() == kShapeGesture)
            setTypeOfShapeToCreate(getModuloShapeType(typeOfShapeToCreate() + 1));
    }
    setModeToObjectCreationWithCurrentShapeType();
}

void EditingViewController::setModeToObjectCreationWithCurrentShapeType()
{
    setFeedbackMessage(
        plat::format(trEditing("Create shape: %@"), ShapeSegment::descriptionOfShape(typeOfShapeToCreate())), 3.0f);
    updateUIElementsInResponseToContextChange(kModeObjectCreation);
    selectTheRightShapeCreationButton();
    if (const auto scene = editingProjectScene())
        scene->prepareToCreateNewObject(createNewSegmentObject());
}

std::function<std::shared_ptr<BasicSegment>()> EditingViewController::createNewSegmentObject()
{
    // The scene keeps the handler while it is in creation mode; it holds
    // the editor, as the scene itself is released at clean-up.
    const std::shared_ptr<EditingViewController> self = selfPointer();
    return [self]() -> std::shared_ptr<BasicSegment> {
        const auto opened = self->project();
        const auto state = self->userInterfaceState();
        if (!opened || !state)
            return nullptr;
        const GroupSegment::UndoSnapshot before = opened->prepareUndoState();
        plat::ErrorPtr error;
        const auto segment = opened->createSegmentWithDefaultDurationOfType(self->typeOfShapeToCreate(),
                                                                            state->playheadPosition(), &error);
        if (!segment)
            Project::presentError(error);
        else if (std::dynamic_pointer_cast<TextSegment>(segment) && self->m_propertiesCommon)
            self->m_propertiesCommon->setShowPropertiesAfterSelectionChanges(true);
        if (const auto manager = opened->undoManager()) {
            manager->beginUndoGrouping();
            manager->registerUndoWithTarget<EditingViewController>(self, [before](EditingViewController &editor) {
                editor.undoCreationOfNewSegmentUsingPreviousState(before);
            });
            manager->setActionName(trEditing("Create Shape"));
            manager->endUndoGrouping();
        }
        if (segment) {
            segment->setObjectIsBeingCreated(true);
            opened->unselectAllSegments();
            opened->selectAndScrollToSegments({segment});
        }
        self->setToolAndUIStateToScrubbing();
        return segment;
    };
}

void EditingViewController::undoCreationOfNewSegmentUsingPreviousState(const GroupSegment::UndoSnapshot &snapshot)
{
    const auto opened = project();
    if (!opened)
        return;
    const GroupSegment::UndoSnapshot present = opened->prepareUndoState();
    if (!opened->performUndoUsingPreviousState(snapshot)) {
        opened->abandonRunningUndoStep();
        return;
    }
    if (const auto manager = opened->undoManager())
        manager->registerUndoWithTarget<EditingViewController>(selfPointer(), [present](EditingViewController &editor) {
            editor.undoCreationOfNewSegmentUsingPreviousState(present);
        });
}

// --- Trims and ripple delete ---------------------------------------------------------------------------------

void EditingViewController::selectionViewMouseDown(QWidget *)
{
    if (const auto scene = editingProjectScene())
        scene->setIgnoreMouseDrags(true);
}

void EditingViewController::selectionViewMouseUp(QWidget *)
{
    if (const auto scene = editingProjectScene())
        scene->setIgnoreMouseDrags(false);
}

void EditingViewController::selectionViewBeganTrim(int side, const plat::MediaTime &atTime)
{
    setFeedbackMessage(side == 0 ? trEditing("Trimming front. Release mouse to complete the trim.")
                                 : trEditing("Trimming back. Release mouse to complete the trim."),
                       60.0f);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Began trim %d, at %@", side,
           StringCMTimeAdditions::niceStringForCMTime(atTime));
}

void EditingViewController::selectionViewTrackingTrim(int, const plat::MediaTime &absoluteTime,
                                                      const plat::MediaTimeRange &)
{
    if (const auto state = userInterfaceState())
        state->setPlayheadOverride(absoluteTime);
}

void EditingViewController::selectionViewWillEndTrim(int, float *outDelayBy)
{
    if (outDelayBy)
        *outDelayBy = trimHandleReturnDelaySeconds();
}

float EditingViewController::trimHandleReturnDelaySeconds()
{
    return float(CutAnimator::defaultAnimationDurationOfClass() * 0.5);
}

void EditingViewController::selectionViewEndedTrim(int side, const plat::MediaTimeRange &finalTimeRange)
{
    hideFeedbackMessage();
    const auto state = userInterfaceState();
    if (!state)
        return;
    state->resetPlayheadOverride();
    const plat::MediaTimeRange span = side == 0 ? plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(),
                                                                                           finalTimeRange.start())
                                                : plat::MediaTimeRange::makeFromTimeToTime(
                                                    finalTimeRange.end(), state->timeRangeBeingVisualized().end());
    if (isUsableTimeRange(span) && span.duration() != plat::MediaTime::zero()) {
        cutFromProject(span, {}, trEditing("Trim"));
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "End trim %d, at %@", side,
               StringCMTimeAdditions::niceStringForCMTimeRange(span, 5));
    } else {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Trim ignored - zero length");
        setFeedbackMessage(trEditing("Trim Cancelled (zero length)"), 2.0f);
    }
}

float EditingViewController::beginCutAnimationFor(const SegmentList &segments, const plat::MediaTimeRange &range)
{
    // The animation works on copies: the originals leave the project now.
    SegmentList copies;
    for (const auto &segment : segments)
        if (auto copy = segment ? segment->copySegment() : nullptr)
            copies.push_back(std::move(copy));
    const auto &timeline = m_topLevelTrackViewController;
    plat::LayerHostWidget *host = timeline ? timeline->trackHostView() : nullptr;
    if (!timeline || !host || !host->rootLayer())
        return float(CutAnimator::defaultAnimationDurationOfClass());
    const auto animator = CutAnimator::cutAnimationFor(copies, range, *timeline);
    if (!animator)
        return float(CutAnimator::defaultAnimationDurationOfClass());
    host->rootLayer()->addSublayer(animator);
    return float(animator->defaultAnimationDuration());
}

void EditingViewController::rippleDeleteRange()
{
    const auto &timeline = m_topLevelTrackViewController;
    if (!timeline)
        return;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "(1) Performing cut with: %@",
           StringCMTimeAdditions::niceStringForCMTimeRange(timeline->lastRippleDeleteRange()));
    timeline->updateLastRippleDeleteRangeInCaseOfScroll();
    const plat::MediaTimeRange range = timeline->lastRippleDeleteRange();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "(2) Performing cut with: %@",
           StringCMTimeAdditions::niceStringForCMTimeRange(range));
    cutFromProject(range, {}, trEditing("Ripple Delete Range"));
}

// --- Selection, arrangement and zoom -----------------------------------------------------------------------------

void EditingViewController::selectAll(QObject *)
{
    if (const auto opened = project())
        for (const auto &segment : opened->segments())
            segment->select();
}

void EditingViewController::selectNone(QObject *)
{
    if (const auto opened = project())
        for (const auto &segment : opened->segments())
            segment->unselect();
}

void EditingViewController::selectAllWithType(QObject *)
{
    if (const auto opened = project())
        opened->selectAllHavingSameTypeAsCurrentlySelected();
}

void EditingViewController::selectAllInTrack(QObject *)
{
    if (const auto opened = project())
        opened->selectAllInTracksOfCurrentlySelected();
}

void EditingViewController::bringToFront(QObject *)
{
    if (const auto opened = project()) {
        opened->sendSelectedItemsToFront();
        queueScrollToSegments(opened->selectedSegments());
    }
}

void EditingViewController::sendToBack(QObject *)
{
    if (const auto opened = project()) {
        opened->sendSelectedItemsToBack();
        queueScrollToSegments(opened->selectedSegments());
    }
}

void EditingViewController::moveSelectionUpwardsInZOrder(QObject *)
{
    const auto opened = project();
    if (!opened)
        return;
    plat::ErrorPtr error;
    if (opened->moveSelectionUpwardsInZOrder(&error))
        queueScrollToSegments(opened->selectedSegments());
    else
        Project::presentError(error);
}

void EditingViewController::moveSelectionDownwardsInZOrder(QObject *)
{
    const auto opened = project();
    if (!opened)
        return;
    plat::ErrorPtr error;
    if (opened->moveSelectionDownwardsInZOrder(&error))
        queueScrollToSegments(opened->selectedSegments());
    else
        Project::presentError(error);
}

void EditingViewController::resetTranslation(QObject *)
{
    if (const auto opened = project())
        opened->resetSegmentTranslation(opened->selectedSegments());
}

void EditingViewController::resetScale(QObject *)
{
    if (const auto opened = project())
        opened->resetSegmentScale(opened->selectedSegments());
}

void EditingViewController::resetRotation(QObject *)
{
    if (const auto opened = project())
        opened->resetSegmentRotation(opened->selectedSegments());
}

void EditingViewController::resetAll(QObject *)
{
    if (const auto opened = project())
        opened->resetSegmentTranslationScaleAndRotation(opened->selectedSegments());
}

void EditingViewController::resetOutOfBounds(QObject *)
{
    if (const auto opened = project())
        opened->resetPositionOfOutOfBoundsSegments();
}

void EditingViewController::zoomIn(QObject *)
{
    if (const auto state = userInterfaceState())
        state->setUiZoomLevel(state->uiZoomLevel() + 0.1);
}

void EditingViewController::zoomOut(QObject *)
{
    if (const auto state = userInterfaceState())
        state->setUiZoomLevel(state->uiZoomLevel() - 0.1);
}

void EditingViewController::zoomToFitSelection(QObject *)
{
    if (const auto state = userInterfaceState())
        state->setUIZoomLevelToFitSelection();
}

void EditingViewController::zoomToFit(QObject *)
{
    if (const auto state = userInterfaceState())
        state->setUIZoomLevelToFitProject();
}

void EditingViewController::queueScrollToSegments(const SegmentList &segments)
{
    if (m_topLevelTrackViewController)
        m_topLevelTrackViewController->setSegmentsToScrollTo(segments);
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRelayoutTracks));
}

void EditingViewController::zoomToInclude(const plat::MediaTimeRange &range)
{
    const auto state = userInterfaceState();
    if (!state)
        return;
    const plat::MediaTimeRange shown = state->timeRangeBeingVisualized();
    if (shown.containsTimeRange(range))
        return;
    state->setUIZoomLevelToFitTimeRange(shown.unionWith(range));
}

// --- Menu items -----------------------------------------------------------------------------------------------

bool EditingViewController::performEditingMenuCommand(int tag, QAction *item)
{
    switch (tag) {
    case kTagScrubbingMode: setModeToScrubbing(item); return true;
    case kTagObjectCreationMode: setModeToObjectCreationWithCurrentShapeType(); return true;
    case kTagRippleDeleteRangeMode: setModeToRippleDeleteRange(item); return true;
    case kTagCut: cut(item); return true;
    case kTagCopy: copy(item); return true;
    case kTagPaste: paste(item); return true;
    case kTagDelete: deleteSelection(item); return true;
    case kTagSelectAll: selectAll(item); return true;
    case kTagSelectNone: selectNone(item); return true;
    case kTagResetTranslation: resetTranslation(item); return true;
    case kTagResetScale: resetScale(item); return true;
    case kTagResetRotation: resetRotation(item); return true;
    case kTagResetAll: resetAll(item); return true;
    case kTagResetOutOfBounds: resetOutOfBounds(item); return true;
    case kTagBringToFront: bringToFront(item); return true;
    case kTagBringForward: moveSelectionUpwardsInZOrder(item); return true;
    case kTagSendBackward: moveSelectionDownwardsInZOrder(item); return true;
    case kTagSendToBack: sendToBack(item); return true;
    case kTagZoomToFit: zoomToFit(item); return true;
    case kTagZoomToFitSelection: zoomToFitSelection(item); return true;
    case kTagZoomIn: zoomIn(item); return true;
    case kTagZoomOut: zoomOut(item); return true;
    default: return false;
    }
}
