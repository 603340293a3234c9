#pragma once
// The content of the editing window: one recent recording opened for
// editing. The recording's project is drawn by its scene in the upper half
// of the window and laid out on the timeline in the lower half; the tool and
// sharing palettes sit in the timeline's control strip, the feedback message
// and the helpful-area outline float over everything on the view's layer
// (a layer host laid over the window's widgets), and the floating properties
// panel shows the selection.
//
//   auto editor = EditingViewController::create();
//   editor->view();                               // loads the palettes, timeline, panel link
//   if (!editor->setRecentRecording(recording, &error))  // the project is loaded already
//       presentError(error);
//   ...                                           // shown; the timeline's first showing
//   editor->returnToKelvane();                    // the "Close" button or the window's close
//
// Opening binds the project to the scene, the timeline and the properties
// panel and empties the undo history. The first time the timeline is shown
// with a width, the media of the project are preloaded; then "Welcome" is
// shown and autosave starts: changes of the project flag a save, and a timer
// on a global queue queues the write of the recording's archive on the main
// thread every 2 s while a save is flagged. Closing (cleanUp) saves a
// flagged change, tears down the timeline, the scene and the panel and
// clears the model references on the model serializer; it is safe to
// repeat, and late callbacks (the delayed opening steps, the preload's
// handler, a timer firing, a cache report) find no project and do nothing.
//
// The editor's commands live in files of their own (EditingViewController*.cpp),
// each group of declarations below marked with its file.
//
// Threads: the main thread, except: redrawQueueNotification (the redraw
// queue's thread), the group notifications and the cache reports (the
// model's and the caches' threads; they only set the save flag or call the
// project), and the autosave timer's handler (a global queue; it reads the
// flag and queues the save). doSaveSoon is atomic. The model references
// (project, UI state, scene) are written on the main thread inside the
// model serializer's queue and read on the main thread; background readers
// take them under m_modelMutex, a leaf lock.
#include "VortiqKelvaneAppExport.h"

#include "UI/Properties/PropertiesPanelCommon.h"

#include "QLXSharedEditing/Source/Contexts/ContextUIFeedbackHandler.h"
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCacheDelegate.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCacheDelegate.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewProtocols.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ContextViewController;
class EditorModelCommands;
class ModalAlert;
class SegmentColor;
class OSGProjectScene;
class Project;
class QAction;
class QKeyEvent;
class QLXDispatchTimer;
class QLXNoAnimateConstraintLayoutManager;
class QLXTextLayer;
class QMenu;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QWidget;
class RecentRecording;
class Serializer;
class SharedFontPanel;
class ToolPalette;
class TopLevelTrackViewController;
class UserInterfaceState;
namespace plat {
class Layer;
class Notification;
class UndoManager;
} // namespace plat

class VORTIQKELVANEAPP_EXPORT EditingViewController : public BaseViewController,
                                                      public plat::Observable,
                                                      public PropertiesPanelDatasource,
                                                      public GroupSegmentNotification,
                                                      public OSGProjectSceneFeedback,
                                                      public TrackTrimmingNotifications,
                                                      public SelectionViewFeedback,
                                                      public ContextUIFeedbackHandler,
                                                      public ScrubbingActionNotification,
                                                      public RedrawQueueObserver,
                                                      public WaveformCacheDelegate,
                                                      public VideoThumbnailCacheDelegate
{
public:
    using SegmentList = GroupSegmentNotification::SegmentList;

    // Shape kinds of the object-creation mode (typeOfShapeToCreate).
    enum ShapeKind : int {
        kShapeLine = 0,
        kShapeArrow = 1,
        kShapeRectangle = 2,
        kShapeOval = 3,
        kShapeGesture = 4,
        kShapeText = 5
    };
    // Editing modes (the UI state's uiMode) the editor uses.
    enum EditingMode : int { kModeScrubbing = 0, kModeObjectCreation = 1, kModeBlade = 5, kModeRippleDeleteRange = 8 };

    static const QString kModelQueueName; // "com.qlx.kelvane.model"
    static const QString kAutoSaveTimerName; // "com.qlx.auto.save"
    static const QString kTimelineSlideAnimationKey; // "moveMeUpward"
    static const QString kUiZoomValueKey; // "uiZoomValue"
    static const QString kShouldToolsBeDisabledKey; // "shouldToolsBeDisabled"
    static constexpr float kAutoSaveIntervalSeconds = 2.0f;
    static constexpr float kPreloadDelaySeconds = 0.75f;
    static constexpr float kWelcomeDelaySeconds = 1.0f;
    static constexpr float kWelcomeDurationSeconds = 1.5f;
    static constexpr double kTimelineSlideDistance = 250.0;

    // Always made shared (callbacks hold it weakly).
    static std::shared_ptr<EditingViewController> create();
    EditingViewController();
    ~EditingViewController() override;
    QString sceneClassName() const override;

    // --- Life (EditingViewController.cpp) ---------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    // The UI state's viewWidth follows the timeline's track area.
    void viewDidLayout();

    // Opens the recording, whose project must be loaded; false with the
    // scene's error when no scene could be made.
    bool setRecentRecording(const std::shared_ptr<RecentRecording> &recording, plat::ErrorPtr *error = nullptr);
    // Only stores the property.
    void setRecentRecordingProperty(const std::shared_ptr<RecentRecording> &recording);
    void projectViewHasBecomeVisible();
    void listenForProjectChanges();
    void stopListeningForProjectChanges();
    static QStringList pathsToObserveOnProject();
    void projectPropertiesChanged(const plat::Notification &notification);
    void saveEditingProjectSometimeVerySoon();
    // Writes a flagged change now (main thread; quitting with the editor open).
    void saveEditsNow() { saveRecordingNow(); }
    // The autosave timer's step (also run by tests): queues the save on the
    // main thread when a save is flagged.
    void autoSaveTimerFired();
    void observeValueForKeyPath(const QString &keyPath, const plat::KeyValueChange &change);

    // Window delegate. window: the window asking (the editor's own or the
    // properties panel's).
    bool windowShouldClose(QWidget *window);
    void windowWillClose(QWidget *window);
    void returnToKelvane(QObject *sender = nullptr);
    void returnToKelvaneWithEncodingStartedAnimation(QObject *sender = nullptr);
    void cleanUp();
    std::shared_ptr<plat::UndoManager> windowWillReturnUndoManager(QWidget *window);

    // --- Properties ---------------------------------------------------------------------
    QSplitter *horizontalSplitView() const { return m_horizontalSplitView.data(); }
    QWidget *topView() const { return m_topView.data(); }
    QWidget *bottomView() const { return m_bottomView.data(); }
    QMenu *customRightClickContextMenuOutlet() const { return m_customRightClickContextMenu.data(); }
    void setCustomRightClickContextMenu(QMenu *menu);
    QPushButton *encodeButton() const { return m_encodeButton.data(); }
    const std::shared_ptr<TopLevelTrackViewController> &topLevelTrackViewController() const
    {
        return m_topLevelTrackViewController;
    }
    std::shared_ptr<Project> project() const;
    std::shared_ptr<UserInterfaceState> userInterfaceState() const;
    const std::shared_ptr<Serializer> &modelSerializer() const { return m_modelSerializer; }
    const std::shared_ptr<PropertiesPanelCommon> &propertiesCommon() const { return m_propertiesCommon; }
    std::shared_ptr<OSGProjectScene> editingProjectScene() const;
    int typeOfShapeToCreate() const { return m_typeOfShapeToCreate; }
    // 6 and above are taken modulo 6.
    void setTypeOfShapeToCreate(int kind) { m_typeOfShapeToCreate = kind >= 6 ? kind % 6 : kind; }
    // Widgets of the timeline's control strip (EditingViewControllerPalettes.cpp).
    ToolPalette *toolPalette() const;
    ToolPalette *sharingPalette() const;
    const std::shared_ptr<QLXTextLayer> &feedbackMessageLayer() const { return m_feedbackMessageLayer; }
    const std::shared_ptr<plat::Layer> &helpfulOutlineLayer() const { return m_helpfulOutlineLayer; }
    void setHelpfulOutlineLayer(const std::shared_ptr<plat::Layer> &layer) { m_helpfulOutlineLayer = layer; }
    const std::shared_ptr<ContextViewController> &contextController() const { return m_contextController; }
    void setContextController(const std::shared_ptr<ContextViewController> &controller)
    {
        m_contextController = controller;
    }
    const std::shared_ptr<RecentRecording> &recentRecording() const { return m_recentRecording; }
    const std::shared_ptr<QLXDispatchTimer> &saveTimer() const { return m_saveTimer; }
    bool doSaveSoon() const { return m_doSaveSoon.load(); }
    bool isEncodingOverlayVisible() const { return m_isEncodingOverlayVisible.load(); }
    void setIsEncodingOverlayVisible(bool visible) { m_isEncodingOverlayVisible = visible; }
    bool returningToKelvane() const { return m_returningToKelvane; }
    const std::shared_ptr<QLXNoAnimateConstraintLayoutManager> &mainLayoutManager() const
    {
        return m_mainLayoutManager;
    }
    bool canShowMessagesNow() const { return m_canShowMessagesNow.load(); }
    void setCanShowMessagesNow(bool can) { m_canShowMessagesNow = can; }
    // The window the editor's view is in (null before it is placed).
    QWidget *window() const;
    // The view's layer: the root of the layer host over the view.
    std::shared_ptr<plat::Layer> viewLayer() const;
    plat::LayerHostWidget *viewLayerHost() const { return m_layerHost.data(); }
    // The timeline's slide-in, while it runs.
    bool timelineSlideRunning() const;
    // Saves made by autosave and by closing (tests).
    int savesMade() const { return m_savesMade.load(); }

    // --- Layout and window geometry (EditingViewControllerLayout.cpp) --------------------
    bool setupConstraintsPossibly() override;
    QWidget *topLevelTrackViewControllerView() const;
    void invalidateIntrinsicContentSizeOnTrackAndSelection();
    void scrollerStyleChanged();
    void windowWillStartLiveResize(QWidget *window);
    void windowDidEndLiveResize(QWidget *window);
    void windowDidResize(QWidget *window);
    void windowDidEnterFullScreen(QWidget *window);
    void windowDidExitFullScreen(QWidget *window);
    void windowHasResized();
    // The window's scale onto the editor's layers (window: null at load).
    void backingStoreChanged(QWidget *window);

    // --- Feedback messages (EditingViewControllerMessages.cpp) ---------------------------
    void setFeedbackMessage(const QString &message, float delaySeconds);
    void hideFeedbackMessage();

    // --- Palettes (EditingViewControllerPalettes.cpp) ------------------------------------
    void setupToolAndSharingPalettes();
    void reflectModeChangesInUI();
    void selectTheRightShapeCreationButton();
    bool shouldToolsBeDisabled() const { return false; }
    void togglePropertiesWindow(QObject *sender = nullptr);
    void showPropertiesWindow(QObject *sender = nullptr);
    // 0 off, 1 on, -1 from the panel's visibility.
    void updatePropertiesIconState(int state);
    void startEncoding(QObject *sender = nullptr);
    // A text button of the palettes, drawn by its cell; the action runs on
    // the editor with the button as sender.
    QPushButton *createStandardButton(const QString &toolTip, const QString &title,
                                      void (EditingViewController::*action)(QObject *), const QString &identifier);
    void menuDidClose(QMenu *menu);
    // Shares the recording's movie with the service the item carries.
    void shareRecentRecording(QAction *sender);
    // A "Share" menu whose items (one per video sharing service, tag 1006,
    // the service as data) are made again each time it opens, for the
    // editor that `editor` gives then; they are enabled while that editor's
    // movie can be used. Closing the menu tells the editor (menuDidClose).
    static QMenu *makeShareMenu(std::function<std::shared_ptr<EditingViewController>()> editor,
                                QWidget *parent = nullptr);
    QMenu *shareMenu() const { return m_shareMenu.data(); }
    void changeFont(SharedFontPanel &panel);
    // The error of the last refused encoding request (tests).
    plat::ErrorPtr lastEncodingError() const { return m_lastEncodingError; }

    // --- Menus, keys and mouse (EditingViewControllerMenus.cpp) --------------------------
    // Menu item tags of the editor's commands.
    enum MenuTag : int {
        kTagEditorMenu = 600,
        kTagShareItem = 1006,
        kTagScrubbingMode = 601,
        kTagObjectCreationMode = 602,
        kTagRippleDeleteRangeMode = 603,
        kTagTogglePlay = 604,
        kTagCut = 402,
        kTagCopy = 403,
        kTagPaste = 404,
        kTagDelete = 405,
        kTagSelectAll = 407,
        kTagSelectNone = 408,
        kTagPlaySelection = 409,
        kTagStopPlayback = 410,
        kTagResetTranslation = 412,
        kTagResetScale = 413,
        kTagResetRotation = 414,
        kTagResetAll = 415,
        kTagToggleSnapping = 417,
        kTagPlayheadBackward = 422,
        kTagPlayheadForward = 423,
        kTagBringToFront = 500,
        kTagBringForward = 501,
        kTagSendBackward = 502,
        kTagSendToBack = 503,
        kTagZoomToFit = 711,
        kTagZoomToFitSelection = 712,
        kTagZoomIn = 713,
        kTagZoomOut = 714,
        kTagToggleProperties = 715,
        kTagResetOutOfBounds = 716
    };
    // Key codes the editor handles.
    static constexpr int kKeyCodeA = 0;
    static constexpr int kKeyCodeTogglePlayPause = 49;
    static constexpr int kKeyCodeStartPlayback = 37;
    static constexpr int kKeyCodeStartPlaybackWithSelection = 44;
    static constexpr int kKeyCodeStopPlayback = 40;
    static constexpr int kKeyCodeMoveLeft = 123;
    static constexpr int kKeyCodeMoveRight = 124;
    // The key code of a key event (the X key code when there is one, else
    // from the Qt key); -1 for a key without one.
    static int keyCodeOfEvent(const QKeyEvent *event);
    // Runs the editor's command of a menu item (the item's tag; item: the
    // sender). False when the tag is not an editor command.
    bool performMenuCommand(int tag, QAction *item = nullptr);
    // Whether the clipboard holds segments (the editors' own type).
    static bool isSomethingOnPasteboard();
    // Enables (answer) and may tick or rename the item, by its tag.
    bool validateMenuItem(QAction *item);
    // True when the editor handled or swallowed the key; false: up the chain.
    bool keyDown(QKeyEvent *event);
    void mouseDown(QMouseEvent *event);
    void rightMouseDown(QMouseEvent *event);

    // --- Playhead and playback (EditingViewControllerPlayback.cpp) -----------------------
    void gotoBeginning(QObject *sender = nullptr);
    void gotoEnd(QObject *sender = nullptr);
    void gotoNextEdit(QObject *sender = nullptr);
    void gotoPreviousEdit(QObject *sender = nullptr);
    void hotkeyMoveToBeginningPressed();
    void hotkeyMoveToEndPressed();
    void hotkeyStepLeftPressed();
    void hotkeyStepRightPressed();
    void togglePlayPausePressed();
    void play(QObject *sender = nullptr);
    void playWithSelection(QObject *sender = nullptr);
    void pause(QObject *sender = nullptr);
    void togglePlay(QObject *sender = nullptr);
    void stopPlayback(QObject *sender = nullptr);
    void movePlayheadToThisTime(const plat::MediaTime &time, bool isRightHandSide);
    // From the earliest start to the latest end of the selected segments
    // shown on the timeline; invalid when none is selected.
    plat::MediaTimeRange timeRangeForSelectedSegments() const;
    // Whether the editor's window is the active window (tests may say).
    bool isWindowKey() const;
    void setWindowKeyOverrideForTesting(int key) { m_windowKeyOverride = key; }

    // --- Feedback from the model, timeline, scene and caches (EditingViewControllerFeedback.cpp)
    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                 const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                   const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentZOrderModified(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                         const RedrawReasonPtr &reason) override;
    void startedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position) override;
    void segmentsDragged(const SegmentList &segments, const plat::MediaTime &time, int position) override;
    void endedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position) override;
    void waveformCacheBlockAvailable(WaveformCache &cache, const WaveformImageBlockPtr &block) override;
    void waveformCacheCompleted(WaveformCache &cache, bool withError, const plat::ErrorPtr &error) override;
    void videoThumbnailCacheBlockAvailable(VideoThumbnailCache &cache,
                                           const VideoThumbnailImageBlockPtr &block) override;
    void videoThumbnailCacheCompleted(VideoThumbnailCache &cache, bool withError, const plat::ErrorPtr &error) override;
    void osgProjectSceneRedrawCompleted() override;
    void updatePlayheadPositionBasedONAVPlayerPositionChange() override;
    void toggleSnapping(QObject *sender = nullptr);
    void scrubActionDidEndAtTime(const plat::MediaTime &time) override;
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    QStringList redrawObserverClassNames() const override;

    // --- Properties panel data source (EditingViewControllerPalettes.cpp) ---------------
    std::vector<std::shared_ptr<BasicSegment>> selectedObjectsForPropertiesPanel() override;
    std::shared_ptr<plat::UndoManager> specificUndoManager() override;
    QMenu *customRightClickContextMenu() override { return m_customRightClickContextMenu.data(); }
    bool shouldShowTextFieldForTextSegments() override { return true; }
    bool showOpacityEditor() override { return true; }

    // --- Editing commands (EditingViewControllerEditing.cpp, EditingViewControllerClipboard.cpp) ---
    static constexpr double kHelpfulOutlineBorderWidth = 5.0;
    static constexpr float kHelpfulOutlineSeconds = 4.0f;
    static constexpr float kContextHintSeconds = 4.0f;
    // Modes and shape creation.
    void updateUIElementsInResponseToContextChange(int mode);
    void setModeToScrubbing(QObject *sender = nullptr);
    void setToolAndUIStateToScrubbing();
    void setModeToRippleDeleteRange(QObject *sender = nullptr);
    void setModeToObjectCreateLine(QObject *sender = nullptr);
    void setModeToObjectCreateArrow(QObject *sender = nullptr);
    void setModeToObjectCreateRect(QObject *sender = nullptr);
    void setModeToObjectCreateOval(QObject *sender = nullptr);
    void setModeToObjectCreateText(QObject *sender = nullptr);
    void setModeToObjectCreateNextType(QObject *sender = nullptr);
    void setModeToObjectCreationWithCurrentShapeType();
    static int getModuloShapeType(int kind);
    // The scene's creation handler: one new segment of typeOfShapeToCreate at
    // the playhead, one undo step "Create Shape", then back to scrubbing.
    std::function<std::shared_ptr<BasicSegment>()> createNewSegmentObject();
    void undoCreationOfNewSegmentUsingPreviousState(const GroupSegment::UndoSnapshot &snapshot);
    // Trims and ripple delete (the timeline's selection view).
    void selectionViewMouseDown(QWidget *sender) override;
    void selectionViewMouseUp(QWidget *sender) override;
    void selectionViewBeganTrim(int side, const plat::MediaTime &atTime) override;
    void selectionViewTrackingTrim(int side, const plat::MediaTime &absoluteTime,
                                   const plat::MediaTimeRange &absoluteTimeRange) override;
    using SelectionViewFeedback::selectionViewWillEndTrim;
    void selectionViewWillEndTrim(int side, float *outDelayBy) override;
    static float trimHandleReturnDelaySeconds();
    void selectionViewEndedTrim(int side, const plat::MediaTimeRange &finalTimeRange) override;
    float beginCutAnimationFor(const SegmentList &segments, const plat::MediaTimeRange &range);
    void rippleDeleteRange();
    // Selection, stacking order and zoom.
    void selectAll(QObject *sender = nullptr);
    void selectNone(QObject *sender = nullptr);
    void selectAllWithType(QObject *sender = nullptr);
    void selectAllInTrack(QObject *sender = nullptr);
    void bringToFront(QObject *sender = nullptr);
    void sendToBack(QObject *sender = nullptr);
    void moveSelectionUpwardsInZOrder(QObject *sender = nullptr);
    void moveSelectionDownwardsInZOrder(QObject *sender = nullptr);
    void resetTranslation(QObject *sender = nullptr);
    void resetScale(QObject *sender = nullptr);
    void resetRotation(QObject *sender = nullptr);
    void resetAll(QObject *sender = nullptr);
    void resetOutOfBounds(QObject *sender = nullptr);
    void zoomIn(QObject *sender = nullptr);
    void zoomOut(QObject *sender = nullptr);
    void zoomToFitSelection(QObject *sender = nullptr);
    void zoomToFit(QObject *sender = nullptr);
    void queueScrollToSegments(const SegmentList &segments);
    void zoomToInclude(const plat::MediaTimeRange &range);
    // Feedback: context hints (a null text fades the message) and the outline.
    void contextFeedbackChangeUserInterfaceFeedbackMessage(const QString &message) override;
    void showHelpfulAreaIndicator(const QRectF &rectInWindow, const std::shared_ptr<SegmentColor> &colour);
    void hideHelpfulAreaIndicator();
    // Cut, copy, paste, delete, time-span cut and media reset (EditorModelCommands).
    const std::shared_ptr<EditorModelCommands> &modelCommands();
    void cut(QObject *sender = nullptr);
    void copy(QObject *sender = nullptr);
    void paste(QObject *sender = nullptr);
    void deleteSelection(QObject *sender = nullptr);
    void performCut(unsigned mode, const SegmentList &segments);
    void performPasteWithHandler(const std::function<void(const SegmentList &, bool, const plat::ErrorPtr &)> &handler);
    bool cutFromProject(const plat::MediaTimeRange &range,
                        const GroupSegment::SnapshotPreparation &stateCreationHandler, const QString &actionName);
    void resetToOriginalMedia(QObject *sender = nullptr);
    void resetProjectMedia();
    // Answers the reset's confirmation in tests (the alert is not run).
    void setAlertRunnerForTesting(std::function<int(ModalAlert &)> runner)
    {
        m_alertRunnerForTesting = std::move(runner);
    }
    // The editing commands of the menu items (by tag); false for another tag.
    bool performEditingMenuCommand(int tag, QAction *item = nullptr);
    // Editing contexts (EditingViewControllerContexts.cpp).
    static constexpr double kContextStartBelowTimelineTop = 100.0;
    static constexpr double kContextEndAboveTimelineTop = -10.0;
    static constexpr int kContextSlideMilliseconds = 250;
    // Shows the context bound to the objects, or rebinds the one of the same
    // class on screen.
    void showPotentialNewContextUserInterface(const std::shared_ptr<ContextViewController> &context,
                                              const std::vector<std::shared_ptr<plat::Observable>> &objects);
    void closeCurrentContextInterface();
    void hideContextUserInterface();
    // Adds the view over the editor and starts its slide; the two placement
    // constraints (centre X first, bottom second).
    std::vector<QPointer<QObject>> addAndLayoutContextView(QWidget *contextView);
    std::vector<QPointer<QObject>> constructAndAddConstraintsForContextView(QWidget *contextView);
    // Slides the second constraint's constant to -10 (fewer than two: nothing).
    void animateContextLayerUpwards(const std::vector<QPointer<QObject>> &constraints);
    const std::vector<QPointer<QObject>> &contextControllerConstraints() const
    {
        return m_contextControllerConstraints;
    }
    // ContextUIFeedbackHandler.
    bool contextFeedbackOKButtonPressed(ContextViewController *context, plat::ErrorPtr *error) override;
    bool contextFeedbackCancelButtonPressed(ContextViewController *context, plat::ErrorPtr *error) override;
    void contextFeedbackSwitchContextViewTo(QWidget *newView) override;

private:
    class WindowWatcher;
    std::shared_ptr<EditingViewController> selfPointer();
    void saveRecordingNow();
    // Makes the two palettes (at load; filled at the first showing).
    void makePalettes();
    void slideTimelineIn();
    void queueRedraw(RedrawFlags flags, const char *method, int line);
    void watchWindow(QWidget *window);
    void layOutViewLayer();
    void setModelReferences(const std::shared_ptr<Project> &project, const std::shared_ptr<UserInterfaceState> &state,
                            const std::shared_ptr<OSGProjectScene> &scene);

    // Views (main thread).
    QPointer<QSplitter> m_horizontalSplitView;
    QPointer<QWidget> m_topView;
    QPointer<QWidget> m_bottomView;
    QPointer<QMenu> m_customRightClickContextMenu;
    QPointer<QMenu> m_shareMenu; // in the right-click menu
    QPointer<QPushButton> m_encodeButton;
    QPointer<plat::LayerHostWidget> m_layerHost;
    QPointer<QWidget> m_watchedWindow;
    WindowWatcher *m_windowWatcher = nullptr;
    QPointer<QObject> m_timelineSlide;

    // Model references: written on the main thread inside m_modelSerializer
    // and under m_modelMutex (a leaf lock).
    mutable std::mutex m_modelMutex;
    std::shared_ptr<Project> m_project;
    std::shared_ptr<UserInterfaceState> m_userInterfaceState;
    std::shared_ptr<OSGProjectScene> m_editingProjectScene;

    std::shared_ptr<TopLevelTrackViewController> m_topLevelTrackViewController;
    std::shared_ptr<Serializer> m_modelSerializer;
    std::shared_ptr<PropertiesPanelCommon> m_propertiesCommon;
    int m_typeOfShapeToCreate = kShapeLine;
    QPointer<ToolPalette> m_toolPalette;
    QPointer<ToolPalette> m_sharingPalette;
    std::shared_ptr<QLXTextLayer> m_feedbackMessageLayer;
    std::shared_ptr<plat::Layer> m_helpfulOutlineLayer;
    std::shared_ptr<ContextViewController> m_contextController;
    std::vector<QPointer<QObject>> m_contextControllerConstraints;
    std::shared_ptr<RecentRecording> m_recentRecording;
    std::shared_ptr<QLXDispatchTimer> m_saveTimer;
    std::atomic<bool> m_doSaveSoon {false};
    std::atomic<bool> m_isEncodingOverlayVisible {false};
    bool m_returningToKelvane = false;
    std::shared_ptr<QLXNoAnimateConstraintLayoutManager> m_mainLayoutManager;
    std::atomic<bool> m_canShowMessagesNow {false};

    // Observations (main thread).
    std::vector<plat::ObservationToken> m_projectTokens; // the two key paths of autosave
    std::vector<plat::ObservationToken> m_notificationTokens; // autosave's notifications
    std::vector<plat::ObservationToken> m_viewTokens; // the scroller style
    bool m_observingUiState = false;
    bool m_registeredOnRedrawQueue = false;
    bool m_mediaGroupObserver = false;
    std::atomic<int> m_savesMade {0};
    int m_windowKeyOverride = -1;
    std::mutex m_encodeMutex; // leaf: the encode button's test-and-disable
    plat::ErrorPtr m_lastEncodingError;
    // Cancels the delayed hide of the feedback message (main thread).
    std::shared_ptr<int> m_hideGeneration = std::make_shared<int>(0);

    // Editing commands (EditingViewControllerEditing.cpp, EditingViewControllerClipboard.cpp).
    void createShapesOfKind(int kind);
    // Shows the ripple-delete-range context bound to the project.
    void offerRippleDeleteRangeContext();
    void fadeInContextView(QWidget *contextView);
    QPointer<QWidget> m_shownContextView;
    std::shared_ptr<EditorModelCommands> m_modelCommands;
    std::function<int(ModalAlert &)> m_alertRunnerForTesting;
};
