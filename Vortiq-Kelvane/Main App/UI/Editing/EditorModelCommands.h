#pragma once
// The editor's commands on the project model: cut, copy, paste and delete of
// the selected segments, cutting a span of time out of the whole project
// (trims and ripple delete) and resetting the project to the recorded movie.
// Each command is one undo step on the project's undo manager, and each undo
// registers its redo the same way, so a command can be undone and redone any
// number of times. The editing view controller owns one of these and hands
// it what only the editor has (its feedback message, its error
// presentation, the timeline's cut animation, the scene) through the Host
// callbacks; the undo registrations hold this object weakly.
//
// Cut modes: 0 cut (the removed segments go to the clipboard), 1 delete, 2
// the removal of segments an undone paste had inserted.
//
// Threads: main thread only, like the undo manager and the clipboard. The
// after-cut step of a time-span cut is queued on the main queue.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class ModalAlert;
class Project;
class RangeEdit;
class RecentRecording;
class UserInterfaceState;

class VORTIQKELVANEAPP_EXPORT EditorModelCommands : public std::enable_shared_from_this<EditorModelCommands>
{
public:
    using SegmentPtr = GroupSegment::SegmentPtr;
    using SegmentList = GroupSegment::SegmentList;
    using UndoSnapshot = GroupSegment::UndoSnapshot;
    using SnapshotPreparation = GroupSegment::SnapshotPreparation;
    using PasteHandler = std::function<void(const SegmentList &segments, bool success, const plat::ErrorPtr &error)>;

    static const QString kCutRangeKey; // "cutRange"
    static const QString kErrorDomainOfPaste; // "EditingViewController"

    // What the commands need of the editor. Every member may be empty
    // except the project; an empty one does nothing (the cut animation then
    // lasts 0 s and the alert answers "Cancel").
    struct Host
    {
        std::function<std::shared_ptr<Project>()> project;
        std::function<std::shared_ptr<RecentRecording>()> recentRecording;
        std::function<void(const QString &message, double seconds)> setFeedbackMessage;
        // The editor's own error presentation.
        std::function<void(const plat::ErrorPtr &error)> presentError;
        // The application's error presentation (the main-segment refusal).
        std::function<void(const plat::ErrorPtr &error)> presentApplicationError;
        // Starts the timeline's cut animation; answers its duration in seconds.
        std::function<float(const SegmentList &segments, const plat::MediaTimeRange &range)> beginCutAnimation;
        // Makes the timeline's segment layers match the project (the pieces
        // a split made get theirs before the animation starts).
        std::function<void()> synchronizeTimelineSegmentLayers;
        // The scene drops the items of these segments.
        std::function<void(const SegmentList &segments)> removeSegmentsFromScene;
        // The scene catches up with the project, then calls the block.
        std::function<void(std::function<void()> then)> synchronizeSceneThenCall;
        // Runs the alert modally and answers the button's response code.
        std::function<int(ModalAlert &alert)> runAlert;
    };

    static std::shared_ptr<EditorModelCommands> create(Host host);

    // --- Cut, copy, paste and delete of segments ---------------------------------
    void cut();
    void deleteSelection();
    void copy();
    void paste();
    void performCut(unsigned mode, const SegmentList &segments);
    void cutSegmentsFromProject(const SegmentList &segments, unsigned mode);
    static bool verifySegmentsToCut(const SegmentList &segments, plat::ErrorPtr *error = nullptr);
    static bool isMainSegment(const SegmentPtr &segment);
    // The segments without the main one, which is unselected.
    static SegmentList filterOutMainVortiqKelvaneScreenSegmentFrom(const SegmentList &segments);
    static void splatSegmentsOntoPasteboard(const SegmentList &segments);
    void setUndoActionNameForCutMode(unsigned mode);
    void undoSimpleCut(const SegmentList &removed, unsigned mode);
    void undoZoomLevelTo(double level);
    static bool isSomethingOnPasteboard();
    // Raises "NoHandler" without a handler.
    void performPasteWithHandler(const PasteHandler &handler);
    void undoPasteOfSegments(const SegmentList &pasted, const UndoSnapshot &previousState);

    // --- A span of time cut from the project ---------------------------------------
    // Always true; an unusable range only shows a message.
    bool cutFromProject(const plat::MediaTimeRange &range, const SnapshotPreparation &stateCreationHandler,
                        const QString &actionName);
    // With a command (a cut that could be recorded as one), the undo applies
    // it and takes only the visualised range from the snapshot.
    void undoCutFromProject(const UndoSnapshot &snapshot, const SnapshotPreparation &stateCreationHandler,
                            const QString &actionName, const std::shared_ptr<const RangeEdit> &command = nullptr);
    // The delay before the gap closes: half the cut animation.
    float rippleDelay() const { return m_rippleDelay; }

    // --- The project rebuilt from the recorded movie --------------------------------
    // Asks first; resets on "Reset".
    void resetToOriginalMedia();
    void resetProjectMedia();
    void undoResetMedia(const UndoSnapshot &snapshot);

private:
    explicit EditorModelCommands(Host host);

    std::shared_ptr<Project> project() const;
    std::shared_ptr<UserInterfaceState> uiState() const;
    std::shared_ptr<plat::UndoManager> undoManager() const;
    void showMessage(const QString &message, double seconds) const;
    void presentError(const plat::ErrorPtr &error) const;
    void presentApplicationError(const plat::ErrorPtr &error) const;
    // Registers the action on the project's undo manager, holding this weakly.
    void registerUndo(std::function<void(EditorModelCommands &)> action);
    void afterCut(const plat::MediaTimeRange &range, const GroupSegment::RippleOperation &ripple);

    Host m_host;
    float m_rippleDelay = 0.0f;
};
