#include "QLXSharedEditing/Source/OSG/OSGHostView.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleCallback.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/Colour Correction/ColourCorrection.h"

#include "QLXShared/Source/Localization/NibRegistry.h"
#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <osgGA/EventQueue>
#include <osgViewer/Viewer>

#include <algorithm>

OSGSceneViewDelegate::~OSGSceneViewDelegate() = default;
OSGEventHandler::~OSGEventHandler() = default;
OSGDraggingDestination::~OSGDraggingDestination() = default;

namespace {

constexpr RedrawFlags kHostViewRedrawFlags = kRedrawRenderOSGScene | kRedrawRenderOSGSceneWithDelayedReshape;

// Drops the view takes: asset references and local files only (what the
// asset manager reads from dragged data).
bool hostViewAcceptsMimeData(const QMimeData *data)
{
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    if (!std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); }))
        return false;
    return !AssetManager::assetsFromMimeData(*data).empty();
}

} // namespace

// Hears the redraw queue on its thread and moves the work to the view's.
class OSGHostView::RedrawObserver : public RedrawQueueObserver
{
public:
    explicit RedrawObserver(OSGHostView *view)
        : m_view(view)
    {}
    void redrawQueueNotification(const RedrawReasonPtr &reason) override
    {
        QPointer<OSGHostView> view = m_view;
        if (!view)
            return;
        QMetaObject::invokeMethod(
            view,
            [view, reason] {
                if (view)
                    view->redrawQueueNotification(reason);
            },
            Qt::QueuedConnection);
    }
    QStringList redrawObserverClassNames() const override
    {
        return {QStringLiteral("OSGHostView"), QStringLiteral("OSGOpenGLView")};
    }

private:
    QPointer<OSGHostView> m_view;
};

OSGHostView::OSGHostView(QWidget *parent)
    : OSGOpenGLView(parent)
    , m_redrawObserver(std::make_shared<RedrawObserver>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Invisible until the scene shows it.
    setAlphaValue(0.0);
    RedrawQueue::defaultRedrawQueue()->registerObserver(m_redrawObserver, kHostViewRedrawFlags);
}

OSGHostView::~OSGHostView() { OSGHostView::cleanUp(); }

void OSGHostView::registerSceneViewInterface()
{
    NibRegistry::registerNib(QStringLiteral("OSGSceneView"),
                             [](QObject *) { return QList<QObject *> {new OSGHostView}; });
}

void OSGHostView::cleanUp()
{
    if (m_redrawObserver) {
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(m_redrawObserver.get());
        m_redrawObserver.reset();
    }
    if (widgetContext())
        cleanUpContextManager();
    deregisterAllOSGOpenGLSlaves();
    stopPixelOffsetDragMode();
    m_sceneViewDelegate.reset();
    OSGOpenGLView::cleanUp();
}

// --- Collaborators and modes --------------------------------------------------

void OSGHostView::setDraggingDelegate(const std::weak_ptr<OSGDraggingDestination> &delegate)
{
    m_draggingDelegate = delegate;
    setAcceptDrops(!delegate.expired());
}

void OSGHostView::setContinuousRepaint(bool repaint)
{
    m_continuousRepaint = repaint;
    if (repaint)
        update();
}

void OSGHostView::setAlphaValue(double alpha)
{
    m_alphaValue = std::clamp(alpha, 0.0, 1.0);
    // Composed with the window through an opacity effect; fully opaque
    // views are composed as they are.
    if (m_alphaValue >= 1.0) {
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(m_alphaValue);
    }
    update();
}

void OSGHostView::startPixelOffsetDragMode(PixelOffsetDragHandler handler)
{
    std::lock_guard lock(m_dragMutex);
    m_pixelOffsetDragHandler = std::move(handler);
}

void OSGHostView::stopPixelOffsetDragMode()
{
    std::lock_guard lock(m_dragMutex);
    m_pixelOffsetDragHandler = nullptr;
}

OSGHostView::PixelOffsetDragHandler OSGHostView::pixelOffsetDragHandler() const
{
    std::lock_guard lock(m_dragMutex);
    return m_pixelOffsetDragHandler;
}

QPointF OSGHostView::mouseDownAt() const
{
    std::lock_guard lock(m_dragMutex);
    return m_mouseDownAt;
}

QPointF OSGHostView::viewPointFromWindow(const QPointF &windowPoint) const
{
    const QWidget *top = window();
    if (!top || top == this)
        return windowPoint;
    return QPointF(mapFrom(top, windowPoint.toPoint())) + (windowPoint - windowPoint.toPoint());
}

QPointF OSGHostView::convertedPoint(const QPointF &windowPoint) const
{
    const QPointF view = viewPointFromWindow(windowPoint);
    const double scale = devicePixelRatioF();
    return QPointF(view.x() * scale, (height() - view.y()) * scale);
}

QPointF OSGHostView::windowLocation(const QMouseEvent *event) const
{
    const QWidget *top = window();
    return top ? QPointF(top->mapFromGlobal(event->globalPosition().toPoint())) : event->position();
}

bool OSGHostView::useUniformScale() { return DraggerScaleCallback::useUniformScale(); }

void OSGHostView::computeFixedAspectRatioScalingFlag()
{
    bool uniform = m_shiftHeld;
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    const std::shared_ptr<Project> project = controller ? controller->project() : nullptr;
    if (project && project->selectionImpliesFixedAspectRatio())
        uniform = !uniform;
    DraggerScaleCallback::setUseUniformScale(uniform);
}

void OSGHostView::flagsChangedFromProjectWindowController(QInputEvent *event)
{
    if (auto delegate = sceneViewDelegate())
        delegate->keyFlagsHaveChanged(event);
    if (event)
        m_shiftHeld = event->modifiers().testFlag(Qt::ShiftModifier);
    computeFixedAspectRatioScalingFlag();
    update();
}

void OSGHostView::sendModifierKeyPresses(QInputEvent *event)
{
    osgViewer::Viewer *viewer = this->viewer();
    if (!viewer)
        return;
    const bool held = event ? event->modifiers().testFlag(Qt::ShiftModifier) : KeyModifiers::isShiftBeingHeld();
    if (held == m_shiftHeld)
        return;
    // The scene graph's handlers read Shift from the events' modifier mask.
    osgGA::GUIEventAdapter *state = viewer->getEventQueue()->getCurrentEventState();
    const unsigned others = state->getModKeyMask() & ~unsigned(osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT);
    state->setModKeyMask(held ? others | osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT : others);
    if (held)
        viewer->getEventQueue()->keyPress(kOSGLeftShiftKey);
    else
        viewer->getEventQueue()->keyRelease(kOSGLeftShiftKey);
    m_shiftHeld = held;
    computeFixedAspectRatioScalingFlag();
}

// --- Frame hooks --------------------------------------------------------------

bool OSGHostView::osgDrawRect(const QRectF &rect, const plat::GLContextPtr &context, double, plat::ErrorPtr *error)
{
    double seconds = 0.0;
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    const std::shared_ptr<Project> project = controller ? controller->project() : nullptr;
    if (const auto state = project ? project->uiState() : nullptr)
        seconds = state->playheadPosition().seconds();
    const OSGViewController::FrameLocks locks = controller ? controller->lockForFrame()
                                                           : OSGViewController::FrameLocks();
    return OSGOpenGLView::osgDrawRect(rect, context, seconds, error);
}

void OSGHostView::osgEndDraw()
{
    if (auto delegate = sceneViewDelegate())
        delegate->redrawCompleted();
    OSGOpenGLView::osgEndDraw();
    if (m_continuousRepaint)
        update();
}

bool OSGHostView::renderFrame(const plat::GLContextPtr &context, double simulationTime, plat::ErrorPtr *error)
{
    bool rendered = false;
    {
        const std::shared_ptr<OSGViewController> controller = osgViewController();
        const OSGViewController::FrameLocks locks = controller ? controller->lockForFrame()
                                                               : OSGViewController::FrameLocks();
        rendered = OSGOpenGLView::renderFrame(context, simulationTime, error);
    }
    if (!rendered)
        return false;
    osgEndDraw();
    return true;
}

void OSGHostView::afterPerformReshape(const QSizeF &size)
{
    if (auto controller = osgViewController())
        controller->resize(size);
}

void OSGHostView::afterRecreationOfOpenGLContext(QScreen *screen)
{
    if (auto delegate = sceneViewDelegate())
        delegate->backingStoreChangedToScreen(screen);
    if (auto controller = osgViewController())
        controller->setupOrRecreateOpenGLResources();
}

void OSGHostView::_doContextCleanupWithContext(const plat::GLContextPtr &context)
{
    if (!context)
        return;
    ColourCorrection::clearCurrentCorrectionTargets();
    tellSlavesContextIsBeingReleased();
}

// --- Redraw queue -------------------------------------------------------------

void OSGHostView::redrawQueueNotification(const RedrawReasonPtr &reason)
{
    if (!reason)
        return;
    if (reason->hasAnyFlags(kRedrawRenderOSGScene))
        update();
    if (reason->hasFlags(kRedrawRenderOSGSceneWithDelayedReshape))
        insertDelayedReshape();
}

// --- Mouse ----------------------------------------------------------------------

void OSGHostView::mousePressEvent(QMouseEvent *event)
{
    if (m_ignoreEvents)
        return OSGOpenGLView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        return rightMouseDownWithTranslatedMousePoint(event, windowLocation(event));
    if (event->button() == Qt::LeftButton)
        return mouseDownWithTranslatedMousePoint(event, windowLocation(event));
    OSGOpenGLView::mousePressEvent(event);
}

void OSGHostView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void OSGHostView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoreEvents || !event->buttons().testFlag(Qt::LeftButton))
        return OSGOpenGLView::mouseMoveEvent(event);
    mouseDraggedWithTranslatedMousePoint(event, windowLocation(event));
}

void OSGHostView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignoreEvents)
        return OSGOpenGLView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        return rightMouseUpWithTranslatedMousePoint(event, windowLocation(event));
    if (event->button() == Qt::LeftButton)
        return mouseUpWithTranslatedMousePoint(event, windowLocation(event));
    OSGOpenGLView::mouseReleaseEvent(event);
}

void OSGHostView::mouseDownWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location)
{
    if (m_ignoreEvents || !viewer())
        return;
    if (PixelOffsetDragHandler handler = pixelOffsetDragHandler()) {
        {
            std::lock_guard lock(m_dragMutex);
            m_mouseDownAt = location;
        }
        handler(0, location, location);
        return;
    }
    const QPointF point = convertedPoint(location);
    const auto delegate = sceneViewDelegate();
    if (delegate && delegate->isSceneInCreationMode()) {
        m_performEndOfUndoGroupingOnMouseUp = true;
        if (auto undo = m_undoManager.lock())
            undo->beginUndoGrouping();
        delegate->mouseDownFromOSGView(event);
        delegate->createNewSegmentAtViewLocation(point);
    }
    sendModifierKeyPresses(event);
    osgGA::EventQueue *queue = viewer()->getEventQueue();
    if (event->type() == QEvent::MouseButtonDblClick)
        queue->mouseDoubleButtonPress(float(point.x()), float(point.y()), 1);
    else
        queue->mouseButtonPress(float(point.x()), float(point.y()), 1);
    update();
}

void OSGHostView::mouseDraggedWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location)
{
    if (!viewer() || m_ignoreEvents)
        return;
    if (PixelOffsetDragHandler handler = pixelOffsetDragHandler()) {
        handler(1, mouseDownAt(), location);
        return;
    }
    sendModifierKeyPresses(event);
    const QPointF point = convertedPoint(location);
    viewer()->getEventQueue()->mouseMotion(float(point.x()), float(point.y()));
    update();
}

void OSGHostView::mouseUpWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location)
{
    if (m_ignoreEvents)
        return;
    if (PixelOffsetDragHandler handler = pixelOffsetDragHandler()) {
        handler(2, mouseDownAt(), location);
        return;
    }
    if (viewer()) {
        const QPointF point = convertedPoint(location);
        viewer()->getEventQueue()->mouseButtonRelease(float(point.x()), float(point.y()), 1);
    }
    update();
    if (auto delegate = sceneViewDelegate())
        delegate->mouseUpFromOSGView(event);
    if (m_performEndOfUndoGroupingOnMouseUp) {
        if (auto undo = m_undoManager.lock())
            undo->endUndoGrouping();
        m_performEndOfUndoGroupingOnMouseUp = false;
    }
}

void OSGHostView::rightMouseDownWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location)
{
    if (m_ignoreEvents)
        return;
    const QPointF point = convertedPoint(location);
    sendModifierKeyPresses(event);
    if (viewer()) {
        osgGA::EventQueue *queue = viewer()->getEventQueue();
        if (event->type() == QEvent::MouseButtonDblClick)
            queue->mouseDoubleButtonPress(float(point.x()), float(point.y()), 3);
        else
            queue->mouseButtonPress(float(point.x()), float(point.y()), 3);
    }
    update();
    if (auto delegate = sceneViewDelegate())
        delegate->rightMouseDownFromOSGView(event);
}

void OSGHostView::rightMouseUpWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location)
{
    if (m_ignoreEvents)
        return;
    const QPointF point = convertedPoint(location);
    sendModifierKeyPresses(event);
    if (viewer())
        viewer()->getEventQueue()->mouseButtonRelease(float(point.x()), float(point.y()), 3);
    update();
    if (auto delegate = sceneViewDelegate())
        delegate->rightMouseUpFromOSGView(event);
}

// --- Keys -----------------------------------------------------------------------

int OSGHostView::osgKeyForEvent(const QKeyEvent *event)
{
    const QString text = event->text();
    if (!text.isEmpty())
        return text.at(0).unicode();
    // Keys that type nothing (dead keys, function keys): the scene graph's
    // key symbol when Qt knows the key's X key symbol, else nothing.
    const quint32 symbol = event->nativeVirtualKey();
    return symbol != 0 ? static_cast<int>(symbol) : 0;
}

void OSGHostView::queueKey(QKeyEvent *event, bool press)
{
    sendModifierKeyPresses(event);
    const int key = osgKeyForEvent(event);
    if (viewer() && key != 0) {
        if (press)
            viewer()->getEventQueue()->keyPress(key);
        else
            viewer()->getEventQueue()->keyRelease(key);
    }
    update();
}

void OSGHostView::handleKeyDown(QKeyEvent *event)
{
    std::optional<qint64> code;
    if (event->nativeScanCode() != 0)
        code = plat::KeyCodeTable::codeForEvdevXKeycode(event->nativeScanCode());
    if (!code)
        code = KeyComboTransformer::codeForQtKey(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    const auto delegate = sceneViewDelegate();
    if (code && *code == KeyModifiers::keycodeMoveLeft()) {
        if (delegate)
            delegate->moveSelectedObjectsLeft();
        return;
    }
    if (code && *code == KeyModifiers::keycodeMoveRight()) {
        if (delegate)
            delegate->moveSelectedObjectsRight();
        return;
    }
    if (code && *code == KeyModifiers::keycodeMoveUp()) {
        if (delegate)
            delegate->moveSelectedObjectsUp();
        return;
    }
    if (code && *code == KeyModifiers::keycodeMoveDown()) {
        if (delegate)
            delegate->moveSelectedObjectsDown();
        return;
    }
    queueKey(event, true);
}

void OSGHostView::handleKeyUp(QKeyEvent *event) { queueKey(event, false); }

void OSGHostView::keyPressEvent(QKeyEvent *event)
{
    if (m_ignoreEvents)
        return OSGOpenGLView::keyPressEvent(event);
    handleKeyDown(event);
}

void OSGHostView::keyReleaseEvent(QKeyEvent *event)
{
    if (m_ignoreEvents)
        return OSGOpenGLView::keyReleaseEvent(event);
    handleKeyUp(event);
}

// --- Events of other windows -------------------------------------------------------

void OSGHostView::handleEventMethod(const QString &method, QWidget *, QInputEvent *event)
{
    if (m_ignoreEvents || !event)
        return;
    if (auto *mouse = dynamic_cast<QMouseEvent *>(event)) {
        // Through the screen into this view's window.
        const QWidget *top = window();
        const QPointF location = top ? QPointF(top->mapFromGlobal(mouse->globalPosition().toPoint())) : QPointF();
        if (method == QLatin1String("mouseDown:"))
            return mouseDownWithTranslatedMousePoint(mouse, location);
        if (method == QLatin1String("mouseDragged:"))
            return mouseDraggedWithTranslatedMousePoint(mouse, location);
        if (method == QLatin1String("mouseUp:"))
            return mouseUpWithTranslatedMousePoint(mouse, location);
        if (method == QLatin1String("rightMouseDown:"))
            return rightMouseDownWithTranslatedMousePoint(mouse, location);
        if (method == QLatin1String("rightMouseUp:"))
            return rightMouseUpWithTranslatedMousePoint(mouse, location);
    }
    if (auto *key = dynamic_cast<QKeyEvent *>(event)) {
        if (method == QLatin1String("keyDown:"))
            return handleKeyDown(key);
        if (method == QLatin1String("keyUp:"))
            return handleKeyUp(key);
    }
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Ignored method %s, we don't handle it (or it's translatedPoint variant)",
           method.toUtf8().constData());
}

// --- Drops ------------------------------------------------------------------------------

void OSGHostView::dragEnterEvent(QDragEnterEvent *event)
{
    const auto delegate = draggingDelegate();
    if (!delegate || !hostViewAcceptsMimeData(event->mimeData()))
        return event->ignore();
    if (delegate->draggingEntered(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void OSGHostView::dragMoveEvent(QDragMoveEvent *event)
{
    // Checked when the drag entered (moves follow only accepted drags).
    if (draggingDelegate())
        event->acceptProposedAction();
    else
        event->ignore();
}

void OSGHostView::dropEvent(QDropEvent *event)
{
    const auto delegate = draggingDelegate();
    if (!delegate || !hostViewAcceptsMimeData(event->mimeData()) || !delegate->prepareForDragOperation(event)) {
        event->ignore();
        return;
    }
    if (!delegate->performDragOperation(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    delegate->concludeDragOperation(event);
}
