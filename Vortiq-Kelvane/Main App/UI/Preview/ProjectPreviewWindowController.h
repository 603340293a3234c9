#pragma once
// The live preview window: one controller for the whole run. It owns the
// detached window ("Preview") and moves the one preview view between the
// docked place (a view of the Visuals tab) and that window; it decides when
// the recording controller runs the live capture preview (exactly while
// the preview is visible where it is placed, never while a recording is
// starting or running, and not while the application keeps its main window
// hidden); it puts the live scene's host view into the preview whenever the
// scene changes; and it is the data source and window owner of the preview's
// properties panel.
//
// Placement (docked or detached) is the preferences' "previewWindowIsDocked".
// The detached window's frame is kept under "previewWindow".
//
// Threads: main thread only. The recording controller calls the switch's
// handler on the main thread; the preset manager's selection change hops
// there.
#include "VortiqKelvaneAppExport.h"

#include "UI/Preview/KelvaneOSGView.h"
#include "UI/Properties/PropertiesPanelCommon.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class PreviewContainerView;
class PreviewViewHost;
class Project;
class ProjectPreviewViewWithActions;
class QMenu;
class QTimer;
class QWidget;
class RecordingController;
class RecordingSceneAndProject;
namespace plat {
class UndoManager;
}

class VORTIQKELVANEAPP_EXPORT ProjectPreviewWindowController
    : public PropertiesPanelDatasource,
      public PreviewWindowEventTap,
      public std::enable_shared_from_this<ProjectPreviewWindowController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kFrameAutosaveName; // "previewWindow"
    static constexpr int kFirstResponderRetryMilliseconds = 500;
    // Retries of the first responder stop after this long (the preview view
    // never reached the target window).
    static constexpr int kFirstResponderRetryLimitMilliseconds = 10000;

    // --- The shared controller -----------------------------------------------------
    // With the shared recording controller.
    static std::shared_ptr<ProjectPreviewWindowController> sharedPreviewWindow();
    // destroyExisting drops the current one first; the shared controller's
    // recording controller becomes the given one in every case.
    static std::shared_ptr<ProjectPreviewWindowController> sharedPreviewWindowWithRecordingController(
        const std::shared_ptr<RecordingController> &recordingController, bool destroyExisting);
    // The shared controller when there is one (makes nothing).
    static std::shared_ptr<ProjectPreviewWindowController> existingSharedPreviewWindow();
    // Drops the shared controller (tests, the end of the run).
    static void releaseSharedPreviewWindow();

    static std::shared_ptr<ProjectPreviewWindowController> initWith(
        const std::shared_ptr<RecordingController> &recordingController);
    explicit ProjectPreviewWindowController(ConstructionKey);
    ~ProjectPreviewWindowController() override;
    ProjectPreviewWindowController(const ProjectPreviewWindowController &) = delete;
    ProjectPreviewWindowController &operator=(const ProjectPreviewWindowController &) = delete;

    // --- Properties -------------------------------------------------------------------
    std::shared_ptr<RecordingController> recordingController() const { return m_recordingController.lock(); }
    void setRecordingController(const std::shared_ptr<RecordingController> &controller);
    std::shared_ptr<PreviewViewHost> previewViewHost() const { return m_previewViewHost.lock(); }
    void setPreviewViewHost(const std::weak_ptr<PreviewViewHost> &host) { m_previewViewHost = host; }
    QWidget *window() const { return m_window.data(); }
    QWidget *windowContentView() const { return m_windowContentView.data(); }
    ProjectPreviewViewWithActions *previewViewActionButtonContainer() const;
    QMenu *contextMenu() const;
    const std::shared_ptr<PropertiesPanelCommon> &propertiesCommon() const { return m_propertiesCommon; }
    QWidget *dockedViewParent() const { return m_dockedViewParent.data(); }
    bool dockedViewParentVisible() const { return m_dockedViewParentVisible; }
    bool lastShouldShowFlag() const { return m_lastShouldShowFlag; }
    bool intentionallyHiddenByApp() const { return m_intentionallyHiddenByApp; }
    bool reopenPropertiesUponRestoration() const { return m_reopenPropertiesUponRestoration; }

    // --- Derived -------------------------------------------------------------------------
    bool docked() const;
    QWidget *previewParentView() const;
    PreviewContainerView *previewContainerView() const;
    QString previewButtonText() const;
    QString previewButtonToolTip() const;
    bool propertiesWindowIsVisible() const;
    std::shared_ptr<RecordingSceneAndProject> recordingSceneAndProject() const;
    std::shared_ptr<Project> project() const;

    // --- From the application --------------------------------------------------------------
    void setupPreviewStateOnRecordControllerAndMaybeShowPreview();
    // Makes the properties panel and links the font panel to the preview;
    // the application asks once its main window has been painted, and
    // whatever needs them first makes them earlier. Once only.
    void setUpPanels();
    void togglePreviewAttachment();
    void mainWindowIsBeingHidden();
    void mainWindowIsBeingRestored();

    // --- The docked place and the live scene (PreviewWindow) ----------------------------
    bool osgPreviewHostViewChanged(QObject *hostView, plat::ErrorPtr *error = nullptr);
    void dockedViewGoingAway(QWidget *view);
    void dockedViewCreate(QWidget *view);
    void dockedViewWillAppear(QWidget *view);
    void dockedViewWillDisappear(QWidget *view);
    // The live scene was drawn: the properties panel follows a changed
    // selection and may open or offer its contextual menu.
    void liveSceneRedrawCompleted();

    // --- Inside the preview ----------------------------------------------------------------
    void mouseDown();
    void rightMouseDown(const QPoint &globalPosition);
    void flagsChanged(QInputEvent *event);
    bool mouseDownFromOSGView(QMouseEvent *event, int clickCount) override;
    void rightMouseDownFromOSGView(QMouseEvent *event) override;
    void togglePropertiesWindow();
    void showPropertiesWindow();
    void changeFont();
    int validModesForFontPanel() const;

    // --- Other operations ------------------------------------------------------------------
    void makePreviewWindowVisible();
    void enableOrDisablePreviewBasedOnVisualState();
    bool updateCapturePreview(plat::ErrorPtr *error = nullptr);
    void makeActionsButtonContainerFirstResponder();

    // --- PropertiesPanel, forwarded -----------------------------------------------------
    void updatePropertiesWindowWithSelectedObjects();
    void selectNothing();
    void possiblyShowPropertiesPanelOrContextMenu();

    // --- PropertiesPanelDatasource -------------------------------------------------------
    std::vector<std::shared_ptr<BasicSegment>> selectedObjectsForPropertiesPanel() override;
    std::shared_ptr<plat::UndoManager> specificUndoManager() override;
    QMenu *customRightClickContextMenu() override;
    bool shouldShowTextFieldForTextSegments() override { return false; }
    bool showOpacityEditor() override { return false; }

    // --- Window delegate ---------------------------------------------------------------------
    void windowWillClose();
    std::shared_ptr<plat::UndoManager> windowWillReturnUndoManager() const;

private:
    class WindowWatcher;
    void awakeFromNib();
    void movePreviewViewInto(QWidget *parent);
    void retryFirstResponderLater();

    std::weak_ptr<RecordingController> m_recordingController;
    std::weak_ptr<PreviewViewHost> m_previewViewHost;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_windowContentView;
    QPointer<ProjectPreviewViewWithActions> m_previewView;
    std::shared_ptr<PropertiesPanelCommon> m_propertiesCommon;
    QPointer<QWidget> m_dockedViewParent;
    bool m_dockedViewParentVisible = false;
    bool m_lastShouldShowFlag = false;
    bool m_intentionallyHiddenByApp = false;
    bool m_reopenPropertiesUponRestoration = false;
    bool m_reopenFontPanelAfterRestoration = false;
    bool m_reopenColourWellAfterRestoration = false;
    bool m_panelsSetUp = false;
    plat::ObservationToken m_selectedPresetToken;
    WindowWatcher *m_windowWatcher = nullptr; // child of the window
    QTimer *m_firstResponderRetry = nullptr; // child of the window
    qint64 m_firstResponderRetryStartedMs = -1;
    std::vector<const void *> m_lastSelection;
};
