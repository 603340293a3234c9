#include "UI/Preview/ProjectPreviewWindowController.h"

#include "UI/Preview/PreviewContainerView.h"
#include "UI/Preview/ProjectPreviewViewWithActions.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/PresetManager.h"
#include "Presets/Views/PresetViewServices.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Fonts/SharedFontPanel.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <mutex>

const QString ProjectPreviewWindowController::kFrameAutosaveName = QStringLiteral("previewWindow");

namespace {

QString previewWindowTr(const char *text)
{
    return QCoreApplication::translate("ProjectPreviewWindowController", text);
}

std::mutex &previewWindowSharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ProjectPreviewWindowController> &previewWindowSharedSlot()
{
    static auto *slot = new std::shared_ptr<ProjectPreviewWindowController>();
    return *slot;
}

} // namespace

// Hears the detached window's closing.
class ProjectPreviewWindowController::WindowWatcher : public QObject
{
public:
    WindowWatcher(std::weak_ptr<ProjectPreviewWindowController> owner, QObject *parent)
        : QObject(parent)
        , m_owner(std::move(owner))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            if (const auto owner = m_owner.lock(); owner && watched == owner->window())
                owner->windowWillClose();
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<ProjectPreviewWindowController> m_owner;
};

// --- The shared controller ---------------------------------------------------------------------------

std::shared_ptr<ProjectPreviewWindowController> ProjectPreviewWindowController::sharedPreviewWindow()
{
    return sharedPreviewWindowWithRecordingController(RecordingController::sharedController(), false);
}

std::shared_ptr<ProjectPreviewWindowController>
ProjectPreviewWindowController::sharedPreviewWindowWithRecordingController(
    const std::shared_ptr<RecordingController> &recordingController, bool destroyExisting)
{
    std::shared_ptr<ProjectPreviewWindowController> shared;
    std::shared_ptr<ProjectPreviewWindowController> dropped;
    {
        std::lock_guard lock(previewWindowSharedMutex());
        if (destroyExisting)
            dropped.swap(previewWindowSharedSlot());
        shared = previewWindowSharedSlot();
    }
    dropped.reset();
    if (!shared)
        shared = initWith(recordingController); // becomes the shared one
    shared->setRecordingController(recordingController);
    return shared;
}

std::shared_ptr<ProjectPreviewWindowController> ProjectPreviewWindowController::existingSharedPreviewWindow()
{
    std::lock_guard lock(previewWindowSharedMutex());
    return previewWindowSharedSlot();
}

void ProjectPreviewWindowController::releaseSharedPreviewWindow()
{
    std::shared_ptr<ProjectPreviewWindowController> dropped;
    {
        std::lock_guard lock(previewWindowSharedMutex());
        dropped.swap(previewWindowSharedSlot());
    }
}

std::shared_ptr<ProjectPreviewWindowController> ProjectPreviewWindowController::initWith(
    const std::shared_ptr<RecordingController> &recordingController)
{
    auto controller = std::make_shared<ProjectPreviewWindowController>(ConstructionKey());
    controller->m_recordingController = recordingController;
    controller->awakeFromNib();
    {
        std::lock_guard lock(previewWindowSharedMutex());
        if (!previewWindowSharedSlot())
            previewWindowSharedSlot() = controller;
    }
    return controller;
}

ProjectPreviewWindowController::ProjectPreviewWindowController(ConstructionKey) {}

ProjectPreviewWindowController::~ProjectPreviewWindowController()
{
    m_selectedPresetToken.cancel();
    if (const auto controller = m_recordingController.lock())
        controller->setPreviewWindow(nullptr);
    RecordingSceneAndProject::setPreviewPositionProvider({});
    // The scene's host view belongs to the scene: out of the window before it goes.
    if (m_previewView)
        for (PreviewContainerView *container : m_previewView->containers())
            if (OSGHostView *host = container->osgHostView())
                host->setParent(nullptr);
    delete m_window.data();
}

void ProjectPreviewWindowController::setRecordingController(const std::shared_ptr<RecordingController> &controller)
{
    m_recordingController = controller;
    if (m_previewView)
        m_previewView->setRecordingController(controller);
    if (!controller)
        return;
    // What the recording controller tells its preview window.
    auto hooks = std::make_shared<RecordingController::PreviewWindow>();
    const std::weak_ptr<ProjectPreviewWindowController> weakSelf = weak_from_this();
    hooks->osgPreviewHostViewChanged = [weakSelf](QObject *hostView, plat::ErrorPtr *error) {
        const auto self = weakSelf.lock();
        return !self || self->osgPreviewHostViewChanged(hostView, error);
    };
    hooks->updatePropertiesWindowWithSelectedObjects = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->updatePropertiesWindowWithSelectedObjects();
    };
    hooks->osgProjectSceneRedrawCompleted = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->liveSceneRedrawCompleted();
    };
    controller->setPreviewWindow(hooks);
}

// --- Set-up ------------------------------------------------------------------------------------------------

void ProjectPreviewWindowController::awakeFromNib()
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("previewWindow"));
    m_window->setWindowTitle(previewWindowTr("Preview"));
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(640, 440);
    m_windowContentView = new QWidget(m_window);
    m_windowContentView->setObjectName(QStringLiteral("windowContentView"));
    m_windowContentView->setAutoFillBackground(true);
    QPalette grey = m_windowContentView->palette();
    grey.setColor(QPalette::Window, Qt::darkGray);
    m_windowContentView->setPalette(grey);
    auto *windowLayout = new QVBoxLayout(m_window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(m_windowContentView);
    auto *contentLayout = new QVBoxLayout(m_windowContentView);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_previewView = new ProjectPreviewViewWithActions;
    m_previewView->setRecordingController(m_recordingController);
    // Detached at launch: the preview starts in the window's content view.
    if (!docked())
        movePreviewViewInto(m_windowContentView);
    m_previewView->detachButton()->setText(previewButtonText());
    m_previewView->detachButton()->setToolTip(previewButtonToolTip());
    WindowFrameAutosave::setFrameAutosaveName(m_window, kFrameAutosaveName);
    m_windowWatcher = new WindowWatcher(weak_from_this(), m_window);
    m_window->installEventFilter(m_windowWatcher);

    // The panel's inspector and window, and the font panel, are made by
    // setUpPanels(): building them would hold up the main window's first
    // showing at launch.
    m_propertiesCommon = PropertiesPanelCommon::create(PropertiesPanelCommon::SetUp::OnFirstUse);
    m_propertiesCommon->setDatasource(weak_from_this());
    m_propertiesCommon->setWindowDelegate(weak_from_this());

    const std::weak_ptr<ProjectPreviewWindowController> weakSelf = weak_from_this();
    m_selectedPresetToken = PresetManager::sharedManager().observe(
        QStringLiteral("selectedPreset"), plat::ObservingOption::New, [weakSelf](const plat::KeyValueChange &) {
            Serializer::asyncOnMain([weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->selectNothing();
            });
        });
    // The live scene covers the preview in a capture of its own display.
    RecordingSceneAndProject::setPreviewPositionProvider([weakSelf] {
        QRectF position;
        Serializer::dispatchSyncOnMainIfRequired([&] {
            const auto self = weakSelf.lock();
            if (PreviewContainerView *container = self ? self->previewContainerView() : nullptr)
                position = container->previewPosition();
        });
        return position;
    });
}

void ProjectPreviewWindowController::setUpPanels()
{
    if (m_panelsSetUp || !m_window)
        return;
    m_panelsSetUp = true;
    m_propertiesCommon->setUpIfNeeded();
    const std::weak_ptr<ProjectPreviewWindowController> weakSelf = weak_from_this();
    QObject::connect(SharedFontPanel::sharedFontPanel(), &SharedFontPanel::changeFont, m_window, [weakSelf] {
        const auto self = weakSelf.lock();
        // Only while the preview has the keyboard.
        if (self && self->m_previewView && self->m_previewView->hasFocus())
            self->changeFont();
    });
}

// --- Derived ---------------------------------------------------------------------------------------------

bool ProjectPreviewWindowController::docked() const
{
    return VortiqKelvanePreferences::defaultController().previewWindowIsDocked();
}

QWidget *ProjectPreviewWindowController::previewParentView() const
{
    return docked() ? m_dockedViewParent.data() : m_windowContentView.data();
}

PreviewContainerView *ProjectPreviewWindowController::previewContainerView() const
{
    return m_previewView ? m_previewView->previewContainerView() : nullptr;
}

QString ProjectPreviewWindowController::previewButtonText() const
{
    return docked() ? previewWindowTr("Detach") : previewWindowTr("Reattach");
}

QString ProjectPreviewWindowController::previewButtonToolTip() const
{
    return docked() ? previewWindowTr("Show the preview in a separate window.")
                    : previewWindowTr("Close the preview window and show it within the Visuals tab.");
}

bool ProjectPreviewWindowController::propertiesWindowIsVisible() const
{
    return m_propertiesCommon && m_propertiesCommon->isVisible();
}

ProjectPreviewViewWithActions *ProjectPreviewWindowController::previewViewActionButtonContainer() const
{
    return m_previewView.data();
}

QMenu *ProjectPreviewWindowController::contextMenu() const
{
    return m_previewView ? m_previewView->contextMenu() : nullptr;
}

std::shared_ptr<RecordingSceneAndProject> ProjectPreviewWindowController::recordingSceneAndProject() const
{
    const auto controller = m_recordingController.lock();
    return controller ? controller->recordingSceneAndProject() : nullptr;
}

std::shared_ptr<Project> ProjectPreviewWindowController::project() const
{
    const auto live = recordingSceneAndProject();
    return live ? live->project() : nullptr;
}

// --- Whether the live preview runs ---------------------------------------------------------------------

void ProjectPreviewWindowController::enableOrDisablePreviewBasedOnVisualState()
{
    const bool dockedVisible = m_dockedViewParent && m_dockedViewParentVisible;
    const bool windowVisible = m_window && m_window->isVisible();
    const auto controller = m_recordingController.lock();
    if (m_intentionallyHiddenByApp)
        return;
    if (controller && controller->isStartingOrHasStartedRecording())
        return;
    const bool isDocked = docked();
    const bool shouldShow = (dockedVisible && isDocked) || (windowVisible && !isDocked);
    if (controller && shouldShow != m_lastShouldShowFlag) {
        const std::weak_ptr<ProjectPreviewWindowController> weakSelf = weak_from_this();
        m_lastShouldShowFlag = shouldShow;
        controller->setRecordingPreviewEnabled(shouldShow, [weakSelf](bool success, const plat::ErrorPtr &error) {
            Serializer::dispatchOnMainIfRequired([weakSelf, success, error] {
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                if (!success) {
                    RecordingController::presentError(error);
                    return;
                }
                plat::ErrorPtr updateError;
                if (!self->updateCapturePreview(&updateError))
                    RecordingController::presentError(updateError);
            });
        });
    }
    if (windowVisible || dockedVisible) {
        if (m_reopenPropertiesUponRestoration) {
            m_propertiesCommon->openPropertiesPanel();
            m_reopenPropertiesUponRestoration = false;
        }
    } else if (propertiesWindowIsVisible()) {
        m_propertiesCommon->closePropertiesPanel();
        m_reopenPropertiesUponRestoration = true;
    }
}

// --- Putting the scene into the preview ---------------------------------------------------------------

void ProjectPreviewWindowController::movePreviewViewInto(QWidget *parent)
{
    if (!m_previewView || !parent)
        return;
    auto *layout = qobject_cast<QBoxLayout *>(parent->layout());
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_previewView->setParent(parent);
    layout->addWidget(m_previewView);
    m_previewView->show();
}

bool ProjectPreviewWindowController::updateCapturePreview(plat::ErrorPtr *error)
{
    const auto live = recordingSceneAndProject();
    QWidget *parent = previewParentView();
    if (!live || !parent)
        return true;
    bool changed = false;
    const auto scene = live->scene();
    if (scene && !scene->offline()) {
        const auto viewController = scene->osgViewController();
        OSGHostView *host = viewController ? viewController->hostView() : nullptr;
        if (!host) {
            ErrorDomain::setError(error, "No view in our OSG Scene. Oddness. Can't preview");
            return false;
        }
        if (auto *kelvane = dynamic_cast<KelvaneOSGView *>(host))
            kelvane->setPreviewWindowEventTap(weak_from_this());
        bool parentChanged = false;
        if (m_previewView->parentWidget() != parent) {
            QWidget *old = m_previewView->parentWidget();
            movePreviewViewInto(parent);
            m_previewView->resetConstraints(docked());
            parent->update();
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Parent view changed from %@ -> %@",
                   old ? old->objectName() : QStringLiteral("(null)"), parent->objectName());
            parentChanged = true;
            changed = true;
        }
        if (m_previewView->theOSGView() != host) {
            QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync, "OSG view changed from %p -> %p",
                         static_cast<const void *>(m_previewView->theOSGView()), static_cast<const void *>(host));
            m_previewView->fadeOutOldToShowNewOSGView(host);
            host->update();
            changed = true;
        }
        if (parentChanged) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Updating constraints on %p", static_cast<const void *>(host));
            m_previewView->updateContainerViewConstraints();
        }
        parent->updateGeometry();
    }
    if (changed)
        makeActionsButtonContainerFirstResponder();
    return true;
}

// --- Docking and detaching ----------------------------------------------------------------------------

void ProjectPreviewWindowController::togglePreviewAttachment()
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    if (docked()) {
        makePreviewWindowVisible();
        preferences.setPreviewWindowIsDocked(false);
        enableOrDisablePreviewBasedOnVisualState();
    } else {
        if (m_window)
            m_window->hide();
        makeActionsButtonContainerFirstResponder();
        preferences.setPreviewWindowIsDocked(true);
        if (const auto host = previewViewHost())
            host->previewWillJoinView();
    }
    if (m_previewView) {
        m_previewView->detachButton()->setText(previewButtonText());
        m_previewView->detachButton()->setToolTip(previewButtonToolTip());
    }
    updateCapturePreview(nullptr);
    if (!docked())
        if (const auto host = previewViewHost())
            host->previewDidLeaveView();
}

void ProjectPreviewWindowController::makePreviewWindowVisible()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ProjectPreviewWindowController::makeActionsButtonContainerFirstResponder()
{
    if (!m_previewView)
        return;
    QWidget *target = docked() ? (m_dockedViewParent ? m_dockedViewParent->window() : nullptr)
                               : m_previewView->window();
    if (target && m_previewView->window() == target) {
        m_previewView->setFocus(Qt::OtherFocusReason);
        m_firstResponderRetryStartedMs = -1;
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ made first responder on window %@", m_previewView->objectName(),
               target->objectName());
        return;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
           "Attempt to setup first responder for %@, but the windows don't match (%p != %p). Deferred.",
           m_previewView->objectName(), static_cast<const void *>(target),
           static_cast<const void *>(m_previewView->window()));
    retryFirstResponderLater();
}

void ProjectPreviewWindowController::retryFirstResponderLater()
{
    // Retried every 0.5 s while the preview view is on its way to its
    // window; given up after 10 s (the next move asks again).
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_firstResponderRetryStartedMs < 0)
        m_firstResponderRetryStartedMs = now;
    if (now - m_firstResponderRetryStartedMs >= kFirstResponderRetryLimitMilliseconds) {
        m_firstResponderRetryStartedMs = -1;
        return;
    }
    if (!m_firstResponderRetry) {
        m_firstResponderRetry = new QTimer(m_window);
        m_firstResponderRetry->setSingleShot(true);
        const std::weak_ptr<ProjectPreviewWindowController> weakSelf = weak_from_this();
        QObject::connect(m_firstResponderRetry, &QTimer::timeout, m_window, [weakSelf] {
            if (const auto self = weakSelf.lock())
                self->makeActionsButtonContainerFirstResponder();
        });
    }
    m_firstResponderRetry->start(kFirstResponderRetryMilliseconds); // cancels a pending retry
}

// --- The docked place ---------------------------------------------------------------------------------------

void ProjectPreviewWindowController::dockedViewCreate(QWidget *view)
{
    m_dockedViewParent = view;
    enableOrDisablePreviewBasedOnVisualState();
}

void ProjectPreviewWindowController::dockedViewWillAppear(QWidget *view)
{
    m_dockedViewParentVisible = true;
    m_dockedViewParent = view;
    m_firstResponderRetryStartedMs = -1;
    enableOrDisablePreviewBasedOnVisualState();
    if (docked())
        makeActionsButtonContainerFirstResponder();
}

void ProjectPreviewWindowController::dockedViewWillDisappear(QWidget *view)
{
    m_dockedViewParentVisible = false;
    m_dockedViewParent = view;
    enableOrDisablePreviewBasedOnVisualState();
}

void ProjectPreviewWindowController::dockedViewGoingAway(QWidget *)
{
    m_dockedViewParent = nullptr;
    enableOrDisablePreviewBasedOnVisualState();
}

bool ProjectPreviewWindowController::osgPreviewHostViewChanged(QObject *, plat::ErrorPtr *error)
{
    enableOrDisablePreviewBasedOnVisualState();
    return updateCapturePreview(error);
}

void ProjectPreviewWindowController::liveSceneRedrawCompleted()
{
    Serializer::dispatchOnMainIfRequired([weakSelf = weak_from_this()] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        std::vector<const void *> now;
        for (const auto &segment : self->selectedObjectsForPropertiesPanel())
            now.push_back(segment.get());
        if (now != self->m_lastSelection) {
            self->m_lastSelection = now;
            self->updatePropertiesWindowWithSelectedObjects();
        }
        self->possiblyShowPropertiesPanelOrContextMenu();
    });
}

// --- Launch and hiding ---------------------------------------------------------------------------------------

void ProjectPreviewWindowController::setupPreviewStateOnRecordControllerAndMaybeShowPreview()
{
    if (!docked())
        makePreviewWindowVisible();
    enableOrDisablePreviewBasedOnVisualState();
}

void ProjectPreviewWindowController::mainWindowIsBeingHidden()
{
    m_intentionallyHiddenByApp = true;
    SharedFontPanel *fonts = SharedFontPanel::sharedFontPanelExists() ? SharedFontPanel::sharedFontPanel() : nullptr;
    QColorDialog *colours = CustomUndoColorWell::sharedColorPanel();
    m_reopenFontPanelAfterRestoration = fonts && fonts->isVisible();
    m_reopenColourWellAfterRestoration = colours && colours->isVisible();
    m_reopenPropertiesUponRestoration = false;
    if (propertiesWindowIsVisible()) {
        m_propertiesCommon->closePropertiesPanel();
        m_reopenPropertiesUponRestoration = true;
    }
    if (m_reopenFontPanelAfterRestoration)
        fonts->orderOut();
    if (m_reopenColourWellAfterRestoration)
        colours->hide();
}

void ProjectPreviewWindowController::mainWindowIsBeingRestored()
{
    m_intentionallyHiddenByApp = false;
    if (m_reopenFontPanelAfterRestoration) {
        SharedFontPanel::sharedFontPanel()->orderFront();
        m_reopenFontPanelAfterRestoration = false;
    }
    if (m_reopenColourWellAfterRestoration) {
        CustomUndoColorWell::sharedColorPanel()->show();
        m_reopenColourWellAfterRestoration = false;
    }
    if (m_reopenPropertiesUponRestoration) {
        m_propertiesCommon->openPropertiesPanel();
        m_reopenPropertiesUponRestoration = false;
    }
}

// --- Window delegate ----------------------------------------------------------------------------------------

void ProjectPreviewWindowController::windowWillClose()
{
    if (m_intentionallyHiddenByApp || docked())
        return;
    // Closing the detached window puts the preview back into the Visuals tab.
    // The window is hidden by then only after the close; re-evaluate after it.
    togglePreviewAttachment();
    Serializer::asyncOnMain([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock())
            self->enableOrDisablePreviewBasedOnVisualState();
    });
}

std::shared_ptr<plat::UndoManager> ProjectPreviewWindowController::windowWillReturnUndoManager() const
{
    const auto live = project();
    return live ? live->undoManager() : nullptr;
}

// --- Events --------------------------------------------------------------------------------------------------

void ProjectPreviewWindowController::mouseDown()
{
    setUpPanels();
    if (docked() && m_previewView)
        m_previewView->setFocus(Qt::MouseFocusReason);
}

void ProjectPreviewWindowController::rightMouseDown(const QPoint &globalPosition)
{
    setUpPanels();
    if (docked() && m_previewView)
        m_previewView->setFocus(Qt::MouseFocusReason);
    m_propertiesCommon->rightMouseDown(globalPosition);
}

void ProjectPreviewWindowController::flagsChanged(QInputEvent *event)
{
    const auto live = recordingSceneAndProject();
    if (const auto scene = live ? live->scene() : nullptr)
        scene->flagsChangedFromProjectWindowController(event);
}

bool ProjectPreviewWindowController::mouseDownFromOSGView(QMouseEvent *, int clickCount)
{
    mouseDown();
    return m_propertiesCommon->mouseDownFromOSGView(clickCount);
}

void ProjectPreviewWindowController::rightMouseDownFromOSGView(QMouseEvent *event)
{
    if (event)
        rightMouseDown(event->globalPosition().toPoint());
}

void ProjectPreviewWindowController::togglePropertiesWindow()
{
    setUpPanels();
    m_propertiesCommon->togglePropertiesPanel();
}

void ProjectPreviewWindowController::showPropertiesWindow()
{
    setUpPanels();
    m_propertiesCommon->openPropertiesPanel();
}

void ProjectPreviewWindowController::changeFont()
{
    setUpPanels();
    m_propertiesCommon->changeFont(*SharedFontPanel::sharedFontPanel());
}

int ProjectPreviewWindowController::validModesForFontPanel() const
{
    return m_propertiesCommon->validModesForFontPanel();
}

// --- Properties panel ------------------------------------------------------------------------------------------

void ProjectPreviewWindowController::updatePropertiesWindowWithSelectedObjects()
{
    m_propertiesCommon->updatePropertiesWindowWithSelectedObjects();
}

void ProjectPreviewWindowController::selectNothing() { m_propertiesCommon->selectNothing(); }

void ProjectPreviewWindowController::possiblyShowPropertiesPanelOrContextMenu()
{
    m_propertiesCommon->possiblyShowPropertiesPanelOrContextMenu();
}

std::vector<std::shared_ptr<BasicSegment>> ProjectPreviewWindowController::selectedObjectsForPropertiesPanel()
{
    const auto live = project();
    return live ? Project::filterOutSegmentsThatAreNeverShowInProperties(live->selectedSegments())
                : std::vector<std::shared_ptr<BasicSegment>> {};
}

std::shared_ptr<plat::UndoManager> ProjectPreviewWindowController::specificUndoManager()
{
    const auto live = project();
    return live ? live->undoManager() : nullptr;
}

QMenu *ProjectPreviewWindowController::customRightClickContextMenu()
{
    QMenu *menu = contextMenu();
    if (menu && m_previewView)
        for (QAction *item : menu->actions())
            m_previewView->validateMenuItem(item);
    return menu;
}
