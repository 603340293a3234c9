#include "UI/Editing/EditorModelCommands.h"

#include "UI/Editing/SegmentPasteboard.h"

#include "Models/RecentRecording.h"
#include "Presets/Preset.h"
#include "Recording/KelvaneAssetResolver.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

const QString EditorModelCommands::kCutRangeKey = QStringLiteral("cutRange");
const QString EditorModelCommands::kErrorDomainOfPaste = QStringLiteral("EditingViewController");

namespace {

QString tr(const char *text) { return QCoreApplication::translate("EditingViewController", text); }

QString coalesceLabel(const char *file, int line, const char *method, const char *text)
{
    return plat::format("%s:%d (%s) - %@", file, line, method, QString::fromUtf8(text));
}

// Valid start and duration, duration epoch 0 and not negative.
bool isUsableRange(const plat::MediaTimeRange &range)
{
    return range.isValid() && range.duration().epoch() == 0 && range.duration() >= plat::MediaTime::zero();
}

} // namespace

std::shared_ptr<EditorModelCommands> EditorModelCommands::create(Host host)
{
    return std::shared_ptr<EditorModelCommands>(new EditorModelCommands(std::move(host)));
}

EditorModelCommands::EditorModelCommands(Host host)
    : m_host(std::move(host))
{}

std::shared_ptr<Project> EditorModelCommands::project() const { return m_host.project ? m_host.project() : nullptr; }

std::shared_ptr<UserInterfaceState> EditorModelCommands::uiState() const
{
    const auto current = project();
    return current ? current->uiState() : nullptr;
}

std::shared_ptr<plat::UndoManager> EditorModelCommands::undoManager() const
{
    const auto current = project();
    return current ? current->undoManager() : nullptr;
}

void EditorModelCommands::showMessage(const QString &message, double seconds) const
{
    if (m_host.setFeedbackMessage)
        m_host.setFeedbackMessage(message, seconds);
}

void EditorModelCommands::presentError(const plat::ErrorPtr &error) const
{
    if (m_host.presentError)
        m_host.presentError(error);
}

void EditorModelCommands::presentApplicationError(const plat::ErrorPtr &error) const
{
    if (m_host.presentApplicationError)
        m_host.presentApplicationError(error);
    else
        presentError(error);
}

void EditorModelCommands::registerUndo(std::function<void(EditorModelCommands &)> action)
{
    if (const auto manager = undoManager())
        manager->registerUndoWithTarget<EditorModelCommands>(shared_from_this(), std::move(action));
}

// --- Cut, copy, paste and delete ------------------------------------------------------------------

void EditorModelCommands::cut()
{
    if (const auto current = project())
        performCut(0, current->selectedSegments());
}

void EditorModelCommands::deleteSelection()
{
    if (const auto current = project())
        performCut(1, current->selectedSegments());
}

bool EditorModelCommands::isMainSegment(const SegmentPtr &segment)
{
    return segment && segment->name() == kKelvaneSegmentMainProjectSegment;
}

bool EditorModelCommands::verifySegmentsToCut(const SegmentList &segments, plat::ErrorPtr *error)
{
    bool ok = true;
    for (const SegmentPtr &segment : segments) {
        if (isMainSegment(segment)) {
            ok = false;
            ErrorDomain::setError(error, 0, "%@",
                                  tr("You cannot delete the main video from the project, that'd mean the project no "
                                     "longer has its main content."));
        }
    }
    return ok;
}

EditorModelCommands::SegmentList EditorModelCommands::filterOutMainVortiqKelvaneScreenSegmentFrom(
    const SegmentList &segments)
{
    SegmentList result;
    for (const SegmentPtr &segment : segments) {
        if (isMainSegment(segment))
            segment->unselect();
        else
            result.push_back(segment);
    }
    return result;
}

void EditorModelCommands::splatSegmentsOntoPasteboard(const SegmentList &segments)
{
    SegmentPasteboard::writeSegments(segments);
}

void EditorModelCommands::setUndoActionNameForCutMode(unsigned mode)
{
    const auto manager = undoManager();
    if (!manager)
        return;
    switch (mode) {
    case 0: manager->setActionName(tr("Cut")); break;
    case 1: manager->setActionName(tr("Delete")); break;
    case 2: manager->setActionName(tr("Paste")); break;
    default: break;
    }
}

void EditorModelCommands::performCut(unsigned mode, const SegmentList &segments)
{
    plat::ErrorPtr error;
    if (!verifySegmentsToCut(segments, &error)) {
        presentApplicationError(error);
        return;
    }
    const SegmentList remaining = GroupSegment::filterOutLockedSegments(segments);
    cutSegmentsFromProject(remaining, mode);
    const auto count = static_cast<unsigned long>(remaining.size());
    if (mode == 0)
        showMessage(plat::format(tr("%lu object(s) cut"), count), 2.0);
    else if (mode == 1 || mode == 2)
        showMessage(plat::format(tr("%lu object(s) deleted"), count), 2.0);
}

void EditorModelCommands::cutSegmentsFromProject(const SegmentList &segments, unsigned mode)
{
    const auto current = project();
    if (segments.empty() || !current)
        return;
    plat::ErrorPtr error;
    if (!verifySegmentsToCut(segments, &error)) {
        presentApplicationError(error);
        return;
    }
    const auto manager = current->undoManager();
    const auto state = current->uiState();
    if (manager)
        manager->beginUndoGrouping();
    if (state) {
        const double zoom = state->uiZoomLevel();
        registerUndo([zoom](EditorModelCommands &self) { self.undoZoomLevelTo(zoom); });
        if (m_host.beginCutAnimation)
            m_host.beginCutAnimation(segments, state->timeRangeBeingVisualized());
    }
    const SegmentList removed = current->cutSegments(segments);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Segments stored for undo: %@", QVariant::fromValue(removed.size()));
    registerUndo([removed, mode](EditorModelCommands &self) { self.undoSimpleCut(removed, mode); });
    setUndoActionNameForCutMode(mode);
    if (manager)
        manager->endUndoGrouping();
    if (mode == 0)
        splatSegmentsOntoPasteboard(GroupSegment::filterOutInvisibleSegments(segments));
}

void EditorModelCommands::undoSimpleCut(const SegmentList &removed, unsigned mode)
{
    const auto current = project();
    if (!current)
        return;
    current->unselectAllSegments();
    plat::ErrorPtr error;
    if (!current->addSegments(
            removed, RedrawReason::reasonWithFlags(kRedrawTimelineDurationChanged | kRedrawUndo, true), &error))
        presentError(error);
    showMessage(plat::format(tr("%lu object(s) restored"), static_cast<unsigned long>(removed.size())), 2.0);
    registerUndo([removed, mode](EditorModelCommands &self) { self.performCut(mode, removed); });
    setUndoActionNameForCutMode(mode);
}

void EditorModelCommands::undoZoomLevelTo(double level)
{
    if (const auto state = uiState())
        state->setUiZoomLevel(level);
}

void EditorModelCommands::copy()
{
    const auto current = project();
    if (!current)
        return;
    const SegmentList visible = GroupSegment::filterOutInvisibleSegments(current->selectedSegments());
    if (visible.empty())
        return;
    const SegmentList copied = filterOutMainVortiqKelvaneScreenSegmentFrom(visible);
    if (!copied.empty()) {
        splatSegmentsOntoPasteboard(copied);
        showMessage(plat::format(tr("%lu object(s) copied"), static_cast<unsigned long>(copied.size())), 2.0);
    } else {
        showMessage(plat::format("%@", tr("Can't copy the main screencast")), 2.0);
    }
}

bool EditorModelCommands::isSomethingOnPasteboard() { return SegmentPasteboard::canReadSegments(); }

void EditorModelCommands::paste()
{
    std::weak_ptr<EditorModelCommands> weakSelf = weak_from_this();
    performPasteWithHandler([weakSelf](const SegmentList &segments, bool success, const plat::ErrorPtr &error) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (success) {
            const auto current = self->project();
            if (!segments.empty() && current)
                current->selectAndScrollToSegments(segments);
            self->showMessage(plat::format(tr("%lu object(s) pasted"), static_cast<unsigned long>(segments.size())),
                              2.0);
            return;
        }
        const plat::ErrorPtr wrapped = ErrorQLXAdditions::errorWithDomainCausedBy(
            kErrorDomainOfPaste, error, "%@", tr("Unable to paste the segments, did you delete/remove any media?"));
        Serializer::asyncOnMain([weakSelf, wrapped] {
            if (const auto strong = weakSelf.lock())
                strong->presentError(wrapped);
        });
    });
}

void EditorModelCommands::performPasteWithHandler(const PasteHandler &handler)
{
    if (!handler)
        plat::Exception::raise(QStringLiteral("NoHandler"), "Must call this with a handler");
    if (!isSomethingOnPasteboard()) {
        handler({}, true, nullptr);
        return;
    }
    const auto current = project();
    plat::ErrorPtr error;
    const SegmentList read = SegmentPasteboard::readSegments(&error);
    if (read.empty() || !current) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Clipboard segments unreadable: %@", error);
        plat::ErrorPtr none;
        ErrorDomain::setError(&none, 0, "%@",
                              tr("Pasteboard said we could read segments, but none were found to paste"));
        handler({}, false, none);
        return;
    }
    const UndoSnapshot before = current->prepareUndoState();
    plat::ErrorPtr insertError;
    const auto state = current->uiState();
    const plat::MediaTime at = state ? state->playheadPosition() : plat::MediaTime::zero();
    const std::optional<SegmentList> inserted = current->insertHydratedSegmentsAtPlayheadWithNewUIDs(read, at,
                                                                                                     &insertError);
    const bool success = inserted && !inserted->empty();
    if (success) {
        current->unselectAllSegments();
        current->selectSegments(*inserted);
        const auto manager = current->undoManager();
        if (manager)
            manager->beginUndoGrouping();
        const SegmentList pasted = *inserted;
        registerUndo([pasted, before](EditorModelCommands &self) { self.undoPasteOfSegments(pasted, before); });
        if (manager) {
            manager->setActionName(tr("Paste"));
            manager->endUndoGrouping();
        }
    }
    // The inserted segments are the ones read (they get new identifiers in place).
    handler(success ? *inserted : SegmentList(), success, insertError);
}

void EditorModelCommands::undoPasteOfSegments(const SegmentList &pasted, const UndoSnapshot &previousState)
{
    performCut(2, pasted);
    if (const auto current = project())
        current->performUndoSelectingPreviouslySelectedSegments(previousState);
    showMessage(plat::format(tr("%lu object(s) deleted"), static_cast<unsigned long>(pasted.size())), 2.0);
}

// --- A span of time cut from the project -------------------------------------------------------------

bool EditorModelCommands::cutFromProject(const plat::MediaTimeRange &range,
                                         const SnapshotPreparation &stateCreationHandler, const QString &actionName)
{
    const auto current = project();
    if (!isUsableRange(range) || range.duration() == plat::MediaTime::zero() || !current) {
        showMessage(tr("Delete not performed (empty selection)"), 2.0);
        return true;
    }
    const auto redraws = RedrawQueue::defaultRedrawQueue();
    redraws->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    // A cut that can be a command is undone by one (the old ranges of what it
    // changed); its snapshot then holds only the project's own values.
    const auto command = current->canCutWithoutSnapshot(range) ? std::make_shared<RangeEdit>() : nullptr;
    const UndoSnapshot snapshot = current->prepareUndoState(
        [stateCreationHandler, range](UndoSnapshot &state) {
            if (stateCreationHandler)
                stateCreationHandler(state);
            state.extra.insert(kCutRangeKey, range.toDictionary());
        },
        false,
        command ? QStringList {QStringLiteral("projectSegments"), QStringLiteral("collections")} : QStringList());
    const auto manager = current->undoManager();
    if (manager) {
        manager->beginUndoGrouping();
        manager->setActionName(actionName);
    }
    const auto state = current->uiState();
    const auto mapper = state ? state->timelineMapper() : nullptr;
    if (mapper)
        mapper->setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();

    std::weak_ptr<EditorModelCommands> weakSelf = weak_from_this();
    const auto preAction = [weakSelf, range](const SegmentList &inside) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->m_host.synchronizeTimelineSegmentLayers)
            self->m_host.synchronizeTimelineSegmentLayers();
        const float duration = self->m_host.beginCutAnimation ? self->m_host.beginCutAnimation(inside, range) : 0.0f;
        self->m_rippleDelay = duration * 0.5f;
    };
    const auto postAction = [weakSelf, range](const GroupSegment::RippleOperation &ripple) {
        const auto self = weakSelf.lock();
        const float delay = self ? self->m_rippleDelay : 0.0f;
        Serializer::asyncDelayedOnMainAfter(delay, [weakSelf, range, ripple] {
            if (const auto strong = weakSelf.lock())
                strong->afterCut(range, ripple);
        });
    };

    redraws->incrementCoalesceCount(coalesceLabel(__FILE__, __LINE__, __func__, "Begin cut on project"));
    plat::ErrorPtr error;
    const std::optional<SegmentList> cut = current->cutWithRange(range, true, &error, preAction, postAction, command);
    redraws->decrementCoalesceCount(coalesceLabel(__FILE__, __LINE__, __func__, "Finished cut"));
    if (!cut) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error cutting range %@ from project. %@",
               StringCMTimeAdditions::niceStringForCMTimeRange(range, 5), error);
        if (mapper)
            mapper->resetMaximumVirtualTimelineDurationAnimationOverride();
    }
    std::shared_ptr<const RangeEdit> recorded = command;
    registerUndo([snapshot, stateCreationHandler, actionName, recorded](EditorModelCommands &self) {
        self.undoCutFromProject(snapshot, stateCreationHandler, actionName, recorded);
    });
    if (manager)
        manager->endUndoGrouping();
    return true;
}

void EditorModelCommands::afterCut(const plat::MediaTimeRange &range, const GroupSegment::RippleOperation &ripple)
{
    if (ripple)
        ripple();
    const auto redraws = RedrawQueue::defaultRedrawQueue();
    redraws->incrementCoalesceCount(
        coalesceLabel(__FILE__, __LINE__, __func__, "After cut, resetting playhead and visualization range"));
    if (const auto state = uiState()) {
        const plat::MediaTime playhead = state->playheadPosition();
        if (playhead < range.end() && playhead >= range.start())
            state->setPlayheadPosition(range.start());
        else if (playhead >= range.end())
            state->setPlayheadPosition(playhead - range.duration());
        if (const auto mapper = state->timelineMapper())
            mapper->resetMaximumVirtualTimelineDurationAnimationOverride();
        redraws->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawSegmentsMoved, true));
        state->recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange();
    }
    redraws->decrementCoalesceCount(coalesceLabel(__FILE__, __LINE__, __func__, "Finished after-cut stuff"));
}

void EditorModelCommands::undoCutFromProject(const UndoSnapshot &snapshot,
                                             const SnapshotPreparation &stateCreationHandler, const QString &actionName,
                                             const std::shared_ptr<const RangeEdit> &command)
{
    const auto current = project();
    if (!current)
        return;
    if (command) {
        plat::ErrorPtr error;
        if (!current->applyRangeEdit(*command, nullptr, &error)) {
            // Nothing was restored: the step stays where it was.
            Project::presentError(error);
            current->abandonRunningUndoStep();
            return;
        }
        // The caller's handler sees the state the undo leaves, as with a
        // snapshot (that state's members are the command's business).
        if (stateCreationHandler)
            current->prepareUndoState(stateCreationHandler, false,
                                      {QStringLiteral("projectSegments"), QStringLiteral("collections")});
        current->performUndoUsingPreviousStateLastStep(snapshot);
    } else if (!current->performUndoUsingPreviousState(snapshot, stateCreationHandler)) {
        // Nothing was restored: the step stays where it was.
        current->abandonRunningUndoStep();
        return;
    }
    const auto manager = current->undoManager();
    if (manager && manager->isUndoing()) {
        const std::optional<plat::MediaTimeRange> range = plat::MediaTimeRange::fromDictionary(
            snapshot.extra.value(kCutRangeKey).toMap());
        if (range && range->isValid()) {
            const plat::MediaTimeRange cutRange = *range;
            registerUndo([cutRange, stateCreationHandler, actionName](EditorModelCommands &self) {
                self.cutFromProject(cutRange, stateCreationHandler, actionName);
            });
        } else {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot setup a redo - the cutRange in the undo state is invalid");
        }
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRelayoutTracks));
}

// --- Resetting the media ------------------------------------------------------------------------------

void EditorModelCommands::resetToOriginalMedia()
{
    auto alert = QLXAlert::alertWithTwoButtons(
        tr("Reset project to original media"), tr("Reset"), tr("Cancel"), "%@",
        tr("This will reset the project to it's original media, removing all other segments in the project. Are "
           "you sure?"));
    const int answer = m_host.runAlert ? m_host.runAlert(*alert) : ModalAlert::kSecondButtonReturn;
    if (answer == ModalAlert::kFirstButtonReturn)
        resetProjectMedia();
}

void EditorModelCommands::resetProjectMedia()
{
    const auto current = project();
    const auto recording = m_host.recentRecording ? m_host.recentRecording() : nullptr;
    if (!current || !recording)
        return;
    const auto manager = current->undoManager();
    if (manager)
        manager->beginUndoGrouping();
    const UndoSnapshot snapshot = current->prepareUndoState();
    if (m_host.removeSegmentsFromScene)
        m_host.removeSegmentsFromScene(current->segments());
    plat::ErrorPtr error;
    if (!Preset::setupOriginalProject(current, recording->preset(), recording->movieFile(), &error,
                                      KelvaneAssetResolver::sharedResolver()))
        presentApplicationError(error);
    const auto redrawAll = [] {
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawAll));
    };
    if (m_host.synchronizeSceneThenCall)
        m_host.synchronizeSceneThenCall(redrawAll);
    else
        redrawAll();
    registerUndo([snapshot](EditorModelCommands &self) { self.undoResetMedia(snapshot); });
    if (manager) {
        manager->setActionName(tr("Reset Project Media"));
        manager->endUndoGrouping();
    }
}

void EditorModelCommands::undoResetMedia(const UndoSnapshot &snapshot)
{
    const auto current = project();
    if (!current)
        return;
    const auto manager = current->undoManager();
    if (manager)
        manager->beginUndoGrouping();
    current->performUndoUsingPreviousState(snapshot);
    const auto redrawAll = [] {
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawAll));
    };
    if (m_host.synchronizeSceneThenCall)
        m_host.synchronizeSceneThenCall(redrawAll);
    else
        redrawAll();
    if (manager)
        manager->endUndoGrouping();
    registerUndo([](EditorModelCommands &self) { self.resetProjectMedia(); });
    if (manager)
        manager->setActionName(tr("Reset Project Media"));
}
