#include "UI/Editing/EditingViewController.h"

#include "App/AppDelegate.h"
#include "App/KelvaneApp.h"
#include "Models/RecentRecording.h"
#include "Presets/Preset.h"
#include "UI/Editing/QLXNoAnimateConstraintLayoutManager.h"
#include "UI/Properties/YosemitePropertiesPanelWindow.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/ScreenFrameUnion.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/LayoutConstraint.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

const QString EditingViewController::kModelQueueName = QStringLiteral("com.qlx.kelvane.model");
const QString EditingViewController::kAutoSaveTimerName = QStringLiteral("com.qlx.auto.save");
const QString EditingViewController::kTimelineSlideAnimationKey = QStringLiteral("moveMeUpward");
const QString EditingViewController::kUiZoomValueKey = QStringLiteral("uiZoomValue");
const QString EditingViewController::kShouldToolsBeDisabledKey = QStringLiteral("shouldToolsBeDisabled");

namespace {

QString editingTr(const char *text) { return QCoreApplication::translate("EditingViewController", text); }

// The editor's view: black, hands the keys and clicks no child took to the
// controller, and tells it of its layout.
class EditingRootView : public QWidget
{
public:
    explicit EditingRootView(EditingViewController *controller)
        : m_controller(controller)
    {
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setFocusPolicy(Qt::StrongFocus);
    }
    void detach() { m_controller = nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_controller && m_controller->keyDown(event))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_controller) {
            if (event->button() == Qt::RightButton)
                m_controller->rightMouseDown(event);
            else
                m_controller->mouseDown(event);
        }
        QWidget::mousePressEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_controller)
            m_controller->viewDidLayout();
    }

private:
    EditingViewController *m_controller;
};

} // namespace

// Watches the editor's window, the properties panel's window, the scene's
// host view and the split view for what the other platform's window
// delegate and view calls report: closing, resizing (X11 has no live
// resize: a burst of resizes counts as one, ended 250 ms after the last),
// full screen, a new screen or scale, and clicks in the scene.
class EditingViewController::WindowWatcher : public QObject
{
public:
    explicit WindowWatcher(EditingViewController *controller)
        : m_controller(controller)
    {
        m_liveResizeEnd.setSingleShot(true);
        m_liveResizeEnd.setInterval(kLiveResizeDebounceMs);
        QObject::connect(&m_liveResizeEnd, &QTimer::timeout, this, [this] {
            if (m_controller && m_resizing) {
                m_resizing = false;
                m_controller->windowDidEndLiveResize(m_window);
            }
        });
    }
    static constexpr int kLiveResizeDebounceMs = 250;
    void detach() { m_controller = nullptr; }
    void setEditorWindow(QWidget *window) { m_window = window; }
    bool listeningForBackingChanges = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_controller)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Close:
            if (widget && widget->isWindow()) {
                if (!m_controller->windowShouldClose(widget)) {
                    event->ignore();
                    return true;
                }
                m_controller->windowWillClose(widget);
            }
            break;
        case QEvent::Resize:
            if (widget && widget == m_window) {
                if (!m_resizing) {
                    m_resizing = true;
                    m_controller->windowWillStartLiveResize(widget);
                }
                m_liveResizeEnd.start();
                m_controller->windowDidResize(widget);
            } else if (widget && widget == m_controller->horizontalSplitView() && m_controller->bottomView()) {
                m_controller->bottomView()->setMaximumHeight(std::max(0, widget->height() / 2));
            }
            break;
        case QEvent::WindowStateChange:
            if (widget && widget == m_window) {
                const auto *change = static_cast<QWindowStateChangeEvent *>(event);
                const bool was = change->oldState() & Qt::WindowFullScreen;
                const bool is = widget->windowState() & Qt::WindowFullScreen;
                if (!was && is)
                    m_controller->windowDidEnterFullScreen(widget);
                else if (was && !is)
                    m_controller->windowDidExitFullScreen(widget);
            }
            break;
        case QEvent::ScreenChangeInternal:
            if (listeningForBackingChanges && widget && widget->isWindow())
                m_controller->backingStoreChanged(widget);
            break;
        case QEvent::StyleChange:
            if (widget && widget == m_window)
                m_controller->scrollerStyleChanged();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click in the scene's view: the properties panel sees it
            // (the view handles it as well).
            if (widget && !widget->isWindow()) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                if (mouse->button() == Qt::RightButton)
                    m_controller->rightMouseDown(mouse);
                else
                    m_controller->mouseDown(mouse);
            }
            break;
        default: break;
        }
        return false;
    }

private:
    EditingViewController *m_controller;
    QPointer<QWidget> m_window;
    QTimer m_liveResizeEnd;
    bool m_resizing = false;
};

// --- Life ----------------------------------------------------------------------------------

std::shared_ptr<EditingViewController> EditingViewController::create()
{
    return std::make_shared<EditingViewController>();
}

EditingViewController::EditingViewController() = default;

EditingViewController::~EditingViewController()
{
    if (m_windowWatcher) {
        m_windowWatcher->detach();
        delete m_windowWatcher;
    }
    if (isViewLoaded())
        if (auto *root = dynamic_cast<EditingRootView *>(view()))
            root->detach();
    if (m_saveTimer)
        m_saveTimer->cleanUp();
    m_projectTokens.clear();
    m_notificationTokens.clear();
    m_viewTokens.clear();
    if (m_observingUiState)
        if (const auto state = userInterfaceState())
            state->removeObjectAsObserverOfProperties(this);
    if (m_registeredOnRedrawQueue)
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
}

QString EditingViewController::sceneClassName() const { return QStringLiteral("EditingViewController"); }

std::shared_ptr<EditingViewController> EditingViewController::selfPointer()
{
    return std::static_pointer_cast<EditingViewController>(shared_from_this());
}

std::shared_ptr<Project> EditingViewController::project() const
{
    std::lock_guard lock(m_modelMutex);
    return m_project;
}

std::shared_ptr<UserInterfaceState> EditingViewController::userInterfaceState() const
{
    std::lock_guard lock(m_modelMutex);
    return m_userInterfaceState;
}

std::shared_ptr<OSGProjectScene> EditingViewController::editingProjectScene() const
{
    std::lock_guard lock(m_modelMutex);
    return m_editingProjectScene;
}

void EditingViewController::setModelReferences(const std::shared_ptr<Project> &project,
                                               const std::shared_ptr<UserInterfaceState> &state,
                                               const std::shared_ptr<OSGProjectScene> &scene)
{
    std::shared_ptr<Project> oldProject;
    std::shared_ptr<UserInterfaceState> oldState;
    std::shared_ptr<OSGProjectScene> oldScene;
    {
        std::lock_guard lock(m_modelMutex);
        oldProject = std::exchange(m_project, project);
        oldState = std::exchange(m_userInterfaceState, state);
        oldScene = std::exchange(m_editingProjectScene, scene);
    }
    // The old references are let go outside the lock.
}

QWidget *EditingViewController::window() const
{
    QWidget *own = isViewLoaded() ? const_cast<EditingViewController *>(this)->view() : nullptr;
    return own && own->parentWidget() ? own->window() : nullptr;
}

std::shared_ptr<plat::Layer> EditingViewController::viewLayer() const
{
    return m_layerHost ? m_layerHost->rootLayer() : nullptr;
}

void EditingViewController::setCustomRightClickContextMenu(QMenu *menu) { m_customRightClickContextMenu = menu; }

void EditingViewController::loadView()
{
    auto *root = new EditingRootView(this);
    root->setObjectName(QStringLiteral("EditingView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_horizontalSplitView = new QSplitter(Qt::Vertical, root);
    m_horizontalSplitView->setObjectName(QStringLiteral("horizontalSplitView"));
    m_horizontalSplitView->setChildrenCollapsible(false);
    m_topView = new QWidget;
    m_topView->setObjectName(QStringLiteral("topView"));
    m_bottomView = new QWidget;
    m_bottomView->setObjectName(QStringLiteral("bottomView"));
    m_horizontalSplitView->addWidget(m_topView);
    m_horizontalSplitView->addWidget(m_bottomView);
    m_horizontalSplitView->setStretchFactor(0, 2);
    m_horizontalSplitView->setStretchFactor(1, 1);
    // The timeline's rows of segment buttons follow a dragged divider at once.
    ActionsLayoutManager::announceResizesOfSplitter(m_horizontalSplitView);
    layout->addWidget(m_horizontalSplitView);
    m_customRightClickContextMenu = new QMenu(root);
    m_customRightClickContextMenu->setObjectName(QStringLiteral("customRightClickContextMenu"));
    {
        const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
        m_shareMenu = makeShareMenu([weakSelf] { return weakSelf.lock(); }, m_customRightClickContextMenu);
        m_customRightClickContextMenu->addMenu(m_shareMenu);
    }
    // The view's layer: a layer host over everything, passing the mouse on.
    m_layerHost = new plat::LayerHostWidget(root);
    m_layerHost->setObjectName(QStringLiteral("editingViewLayerHost"));
    m_layerHost->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_layerHost->setAttribute(Qt::WA_NoSystemBackground, true);
    m_layerHost->setRootLayer(plat::Layer::layer());
    setView(root);
}

void EditingViewController::layOutViewLayer()
{
    if (!m_layerHost || !isViewLoaded())
        return;
    m_layerHost->setGeometry(view()->rect());
    m_layerHost->raise();
}

void EditingViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const auto self = selfPointer();
    m_windowWatcher = new WindowWatcher(this);

    // The view's layer: laid out by constraints, without animation until
    // told otherwise. (The black of the view is the widget's: the layer
    // host lies over the scene and the timeline and stays clear.)
    m_mainLayoutManager = QLXNoAnimateConstraintLayoutManager::layoutManager();
    if (const auto layer = viewLayer())
        layer->setLayoutManager(m_mainLayoutManager);

    makePalettes();

    // The timeline, with its track groups.
    m_topLevelTrackViewController = TopLevelTrackViewController::create(TimelinesContainerViewController::create());
    m_topLevelTrackViewController->loadView();
    // The trim reports come from the timeline's range selector, when the
    // timeline has one.
    if (m_topLevelTrackViewController->trimSelectionController())
        m_topLevelTrackViewController->setTrimFeedback(self);
    m_topLevelTrackViewController->setScrubbingNotification(self);
    if (QWidget *timeline = m_topLevelTrackViewController->view()) {
        auto *bottomLayout = new QVBoxLayout(m_bottomView);
        bottomLayout->setContentsMargins(8, 8, 8, 8);
        bottomLayout->addWidget(timeline);
    }

    m_propertiesCommon = PropertiesPanelCommon::create();
    m_propertiesCommon->setDatasource(self);
    m_propertiesCommon->setWindowDelegate(
        std::static_pointer_cast<void>(std::static_pointer_cast<ViewController>(self)));
    if (QWidget *panel = static_cast<QWidget *>(m_propertiesCommon->window()))
        panel->installEventFilter(m_windowWatcher);

    // The feedback message, over everything, 10 points below the top.
    m_feedbackMessageLayer = QLXTextLayer::layer();
    m_feedbackMessageLayer->setZPosition(10.0);
    m_feedbackMessageLayer->constrainRelativeToSuperY(-10, plat::LayoutConstraint::MaxY);
    if (const auto layer = viewLayer())
        layer->addSublayer(m_feedbackMessageLayer);

    ObjectDeallocationManager::trackObject(self);
    m_isEncodingOverlayVisible = false;
    m_returningToKelvane = false;
    m_horizontalSplitView->installEventFilter(m_windowWatcher);
    backingStoreChanged(nullptr);
    layOutViewLayer();
}

void EditingViewController::viewDidAppear()
{
    BaseViewController::viewDidAppear();
    watchWindow(window());
    if (!m_registeredOnRedrawQueue) {
        RedrawQueue::defaultRedrawQueue()->registerObserver(selfPointer(), kRedrawAll, 0);
        m_registeredOnRedrawQueue = true;
    }
    layOutViewLayer();
}

void EditingViewController::watchWindow(QWidget *window)
{
    if (!window || window == m_watchedWindow || !m_windowWatcher)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(m_windowWatcher);
    m_watchedWindow = window;
    m_windowWatcher->setEditorWindow(window);
    window->installEventFilter(m_windowWatcher);
}

void EditingViewController::viewDidLayout()
{
    layOutViewLayer();
    const auto state = userInterfaceState();
    if (!state || !m_topLevelTrackViewController)
        return;
    const plat::LayerHostWidget *tracks = m_topLevelTrackViewController->trackHostView();
    state->setViewWidth(tracks ? int(tracks->width()) : 0);
}

// --- Opening -------------------------------------------------------------------------------

void EditingViewController::setRecentRecordingProperty(const std::shared_ptr<RecentRecording> &recording)
{
    m_recentRecording = recording;
}

bool EditingViewController::setRecentRecording(const std::shared_ptr<RecentRecording> &recording, plat::ErrorPtr *error)
{
    view();
    const std::shared_ptr<Project> opened = recording ? recording->editingProject() : nullptr;
    if (!opened) {
        if (error)
            *error = plat::Error::make(AppDelegate::kErrorDomain, 0,
                                       editingTr("The recording's project is not loaded."));
        return false;
    }
    const auto self = selfPointer();
    // 1-4: the model, the cache reports, an empty history, the recording.
    const std::shared_ptr<UserInterfaceState> state = opened->uiState();
    setModelReferences(opened, state, nullptr);
    if (const auto assets = opened->assetManagerWithNoExceptions()) {
        assets->setWaveformCacheDelegate(self);
        assets->setThumbnailCacheDelegate(self);
    }
    if (const auto undo = opened->undoManager())
        undo->removeAllActions();
    m_recentRecording = recording;

    // 5-7: the scene for the preset's display.
    const std::shared_ptr<Preset> preset = recording->preset();
    const plat::ScreenPtr targetDisplay = preset ? preset->selectedScreen() : nullptr;
    plat::ErrorPtr sceneError;
    std::shared_ptr<OSGProjectScene> scene;
    try {
        scene = OSGProjectScene::initWithProject(opened, targetDisplay, &sceneError);
    } catch (const std::exception &exception) {
        sceneError = plat::Error::make(AppDelegate::kErrorDomain, 0,
                                       plat::format(editingTr("The project cannot be shown: %s"), exception.what()));
        scene = nullptr;
    }
    // A scene without its view cannot be edited: the same as no scene.
    if (scene && !scene->osgViewController()) {
        scene->cleanUp();
        scene = nullptr;
    }
    if (!scene) {
        if (error)
            *error = sceneError
                         ? sceneError
                         : plat::Error::make(AppDelegate::kErrorDomain, 0, editingTr("The project cannot be shown."));
        return false;
    }
    setModelReferences(opened, state, scene);

    // 8: the scene reports here; its view fills the top half.
    scene->setOsgProjectSceneFeedback(self);
    if (const auto controller = scene->osgViewController()) {
        if (OSGHostView *host = controller->hostView()) {
            QScreen *screen = targetDisplay ? ScreenFrameUnion::screenForCGDirectDisplayID(targetDisplay->displayID)
                                            : nullptr;
            host->recreateOpenGLContext(screen ? screen : QGuiApplication::primaryScreen(), true);
            host->setParent(m_topView);
            host->installEventFilter(m_windowWatcher);
            host->show();
        }
    }

    // 9-10: the model queue; the timeline gets the model and tells us once
    // when it is first shown with a width.
    m_modelSerializer = Serializer::serializerWithQueueName(kModelQueueName);
    const std::weak_ptr<EditingViewController> weakSelf = self;
    m_topLevelTrackViewController->setMediaGroup(opened, state, window(), [weakSelf] {
        Serializer::asyncOnMain([weakSelf] {
            if (const auto editor = weakSelf.lock())
                editor->projectViewHasBecomeVisible();
        });
    });

    // 11-13.
    invalidateIntrinsicContentSizeOnTrackAndSelection();
    if (QWidget *editorWindow = window())
        editorWindow->setWindowTitle(plat::format(editingTr("Editing - %@"), recording->name()));
    else
        view()->setWindowTitle(plat::format(editingTr("Editing - %@"), recording->name()));
    if (m_encodeButton)
        m_encodeButton->setEnabled(true);
    return true;
}

void EditingViewController::projectViewHasBecomeVisible()
{
    const auto state = userInterfaceState();
    if (!state || !m_topLevelTrackViewController)
        return;
    m_canShowMessagesNow = false;
    m_topLevelTrackViewController->initializeDefaultState();
    slideTimelineIn();
    if (QWidget *editorWindow = window())
        editorWindow->updateGeometry();
    m_topLevelTrackViewController->forcePlayheadViewToTime(state->playheadPosition());
    if (!m_observingUiState) {
        const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
        state->addObjectAsObserverOfProperties(this, [weakSelf](const plat::KeyValueChange &change) {
            if (const auto editor = weakSelf.lock())
                editor->observeValueForKeyPath(change.keyPath, change);
        });
        m_observingUiState = true;
    }
    setupToolAndSharingPalettes();

    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncDelayedOnMainAfter(kPreloadDelaySeconds, [weakSelf] {
        const auto editor = weakSelf.lock();
        const auto scene = editor ? editor->editingProjectScene() : nullptr;
        const auto uiState = editor ? editor->userInterfaceState() : nullptr;
        if (!editor || !editor->project() || !scene || !uiState)
            return;
        const plat::MediaTime remembered = uiState->playheadPosition();
        scene->preloadAllMediaObjects([weakSelf, remembered](int, int, bool finished) {
            if (!finished)
                return;
            Serializer::dispatchOnMainIfRequired([weakSelf, remembered] {
                const auto self = weakSelf.lock();
                if (!self || !self->project())
                    return;
                if (const auto state = self->userInterfaceState())
                    state->setPlayheadPosition(remembered);
                if (const auto container = std::dynamic_pointer_cast<TimelinesContainerViewController>(
                        self->m_topLevelTrackViewController
                            ? self->m_topLevelTrackViewController->timelinesViewController()
                            : nullptr))
                    container->enableThumbnailGeneration();
                self->queueRedraw(kRedrawAll, "preloadAllMediaObjects", __LINE__);
                if (const auto scene = self->editingProjectScene())
                    scene->makeOSGViewVisibleInstantly();
                Serializer::asyncDelayedOnMainAfter(kWelcomeDelaySeconds, [weakSelf] {
                    const auto editor = weakSelf.lock();
                    if (!editor || !editor->project())
                        return;
                    editor->m_canShowMessagesNow = true;
                    editor->setFeedbackMessage(editingTr("Welcome"), kWelcomeDurationSeconds);
                });
                self->listenForProjectChanges();
            });
        });
    });
}

void EditingViewController::slideTimelineIn()
{
    QWidget *timeline = m_topLevelTrackViewController ? m_topLevelTrackViewController->view() : nullptr;
    if (!timeline)
        return;
    // The timeline rises 250 points into place over 0.75 s, easing out.
    auto *slide = new QVariantAnimation(timeline);
    slide->setObjectName(kTimelineSlideAnimationKey);
    slide->setStartValue(kTimelineSlideDistance);
    slide->setEndValue(0.0);
    slide->setDuration(750);
    slide->setEasingCurve(QEasingCurve::OutQuad);
    const QPointer<QWidget> target = timeline;
    QObject::connect(slide, &QVariantAnimation::valueChanged, timeline, [target](const QVariant &value) {
        if (!target || !target->parentWidget() || !target->parentWidget()->layout())
            return;
        const QRect placed = target->parentWidget()->layout()->contentsRect();
        target->move(placed.x(), placed.y() + int(value.toDouble()));
    });
    QObject::connect(slide, &QVariantAnimation::finished, timeline, [target] {
        if (target && target->parentWidget() && target->parentWidget()->layout())
            target->parentWidget()->layout()->invalidate();
    });
    m_timelineSlide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The timeline's view is made transparent for this showing.
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(timeline->graphicsEffect()))
        fade->setOpacity(1.0);
}

bool EditingViewController::timelineSlideRunning() const { return !m_timelineSlide.isNull(); }

void EditingViewController::queueRedraw(RedrawFlags flags, const char *method, int line)
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(flags, method, __FILE__, line));
}

// --- Autosave ------------------------------------------------------------------------------

QStringList EditingViewController::pathsToObserveOnProject()
{
    return {QStringLiteral("selectedSegments"), QStringLiteral("effectsChanged")};
}

void EditingViewController::listenForProjectChanges()
{
    const auto opened = project();
    if (!opened)
        return;
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    m_projectTokens.clear();
    for (const QString &keyPath : pathsToObserveOnProject())
        m_projectTokens.push_back(
            opened->observe(keyPath, plat::ObservingOption::New, [weakSelf](const plat::KeyValueChange &change) {
                if (const auto editor = weakSelf.lock())
                    editor->observeValueForKeyPath(change.keyPath, change);
            }));
    if (!m_mediaGroupObserver) {
        opened->addMediaGroupObserver(selfPointer());
        m_mediaGroupObserver = true;
    }
    if (m_windowWatcher)
        m_windowWatcher->listeningForBackingChanges = true;
    plat::NotificationCenter &center = plat::NotificationCenter::defaultCenter();
    m_notificationTokens.clear();
    const auto changed = [weakSelf](const plat::Notification &notification) {
        if (const auto editor = weakSelf.lock())
            editor->projectPropertiesChanged(notification);
    };
    m_notificationTokens.push_back(
        center.addObserver(kProjectStateChangedPleaseAutoSave, plat::NotificationObject(opened.get()), changed));
    m_notificationTokens.push_back(center.addObserver(kGroupSegmentsChanged, {}, changed));

    if (!m_saveTimer)
        m_saveTimer = QLXDispatchTimer::dispatchTimerWithName(kAutoSaveTimerName,
                                                              [weakSelf](const std::shared_ptr<QLXDispatchTimer> &) {
                                                                  if (const auto editor = weakSelf.lock())
                                                                      editor->autoSaveTimerFired();
                                                              });
    m_saveTimer->setInterval(kAutoSaveIntervalSeconds);
    m_saveTimer->start();
}

void EditingViewController::autoSaveTimerFired()
{
    if (!m_doSaveSoon.load())
        return;
    const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
    Serializer::asyncOnMain([weakSelf] {
        if (const auto editor = weakSelf.lock())
            editor->saveRecordingNow();
    });
}

void EditingViewController::saveRecordingNow()
{
    // Only while a project is open: a save queued before closing finds it
    // gone. The flag is taken before the write, so a change flagged while
    // the archive is written is saved by the next firing.
    if (!project() || !m_recentRecording)
        return;
    if (!m_doSaveSoon.exchange(false))
        return;
    plat::ErrorPtr error;
    if (!m_recentRecording->save(&error))
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Autosave of %@ failed: %@", m_recentRecording->name(),
               error ? error->localizedDescription() : QString());
    ++m_savesMade;
}

void EditingViewController::stopListeningForProjectChanges()
{
    const auto opened = project();
    if (!opened)
        return;
    if (m_saveTimer)
        m_saveTimer->stop();
    m_projectTokens.clear();
    if (m_mediaGroupObserver) {
        opened->removeMediaGroupObserver(selfPointer());
        m_mediaGroupObserver = false;
    }
    if (m_windowWatcher)
        m_windowWatcher->listeningForBackingChanges = false;
    m_notificationTokens.clear();
}

void EditingViewController::projectPropertiesChanged(const plat::Notification &) { m_doSaveSoon = true; }

void EditingViewController::saveEditingProjectSometimeVerySoon() { m_doSaveSoon = true; }

void EditingViewController::observeValueForKeyPath(const QString &keyPath, const plat::KeyValueChange &)
{
    if (!project())
        return;
    if (keyPath == UserInterfaceState::kUiZoomLevelKey) {
        willChange(kUiZoomValueKey);
        didChange(kUiZoomValueKey);
    } else if (keyPath == QLatin1String("selectedSegments")) {
        const std::weak_ptr<EditingViewController> weakSelf = selfPointer();
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            const auto editor = weakSelf.lock();
            if (editor && editor->m_propertiesCommon)
                editor->m_propertiesCommon->updatePropertiesWindowWithSelectedObjects();
        });
    } else if (keyPath == UserInterfaceState::kUiModeKey) {
        reflectModeChangesInUI();
    } else if (keyPath == kPositionChangedViaMouseDown) {
        if (const auto scene = editingProjectScene())
            scene->stop();
    }
}

// --- Closing -------------------------------------------------------------------------------

bool EditingViewController::windowShouldClose(QWidget *window)
{
    if (m_propertiesCommon && m_propertiesCommon->isVisible() && window
        && window == static_cast<QWidget *>(m_propertiesCommon->window()))
        updatePropertiesIconState(0);
    return true;
}

void EditingViewController::windowWillClose(QWidget *closing)
{
    if (!closing || closing != window())
        return;
    const AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate();
    if (m_returningToKelvane || (delegate && delegate->isTerminating()))
        return;
    returnToKelvane(nullptr);
}

void EditingViewController::returnToKelvane(QObject *)
{
    m_returningToKelvane = true;
    const auto keepAlive = selfPointer();
    if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
        delegate->showMainWindow();
    cleanUp();
}

void EditingViewController::returnToKelvaneWithEncodingStartedAnimation(QObject *sender)
{
    returnToKelvane(sender);
    KelvaneApp::performEncodingStartedAnimation();
}

void EditingViewController::cleanUp()
{
    const auto keepAlive = selfPointer();
    // Closing keeps the last edits: a flagged change is written now.
    if (m_doSaveSoon.load())
        saveRecordingNow();
    if (m_timelineSlide)
        m_timelineSlide->deleteLater();
    if (m_topLevelTrackViewController)
        m_topLevelTrackViewController->cleanUp();
    m_viewTokens.clear();
    if (m_registeredOnRedrawQueue) {
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
        m_registeredOnRedrawQueue = false;
    }
    if (m_observingUiState) {
        if (const auto state = userInterfaceState())
            state->removeObjectAsObserverOfProperties(this);
        m_observingUiState = false;
    }
    stopListeningForProjectChanges();
    m_projectTokens.clear();
    m_notificationTokens.clear();
    if (m_saveTimer) {
        m_saveTimer->cleanUp();
        m_saveTimer.reset();
    }
    if (m_propertiesCommon) {
        m_propertiesCommon->closePropertiesPanel();
        m_propertiesCommon.reset();
    }
    if (const auto scene = editingProjectScene())
        scene->cleanUp();
    const auto clearModel = [this] { setModelReferences(nullptr, nullptr, nullptr); };
    if (m_modelSerializer)
        m_modelSerializer->serialize(clearModel);
    else
        clearModel();
    m_topLevelTrackViewController.reset();
    if (isViewLoaded() && view()->parentWidget()) {
        if (QWidget *editorWindow = window())
            if (auto *main = qobject_cast<QMainWindow *>(editorWindow); main && main->centralWidget() == view())
                main->takeCentralWidget();
        view()->setParent(nullptr);
    }
    m_modelSerializer.reset();
}

std::shared_ptr<plat::UndoManager> EditingViewController::windowWillReturnUndoManager(QWidget *)
{
    return specificUndoManager();
}
