#include "QLXSharedModern/Selection/AreaSelectionManager.h"

#include "QLXSharedModern/Timer/QLXDispatchTimer.h"
#include "QLXSharedModern/Window Discovery/WindowDiscovery.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Layers/ConstraintLayoutManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <algorithm>

const QString AreaSelectionManager::kWindowListUpdaterName = QStringLiteral(
    "com.quillobrantex.vortiq.selectarea.windowlistupdater");

AreaSelectionManagerDelegate::~AreaSelectionManagerDelegate() = default;

// The selection layer's constrainer: hands its questions to the manager
// while the manager exists.
class AreaSelectionManager::Constrainer : public SelectionLayerDelegate
{
public:
    explicit Constrainer(AreaSelectionManager *manager)
        : m_manager(manager)
    {}
    std::optional<QRectF> constrainFrame(const QRectF &frame, bool draggingACorner) override
    {
        if (!m_manager)
            return std::nullopt;
        return m_manager->constrainFrame(frame, draggingACorner, false);
    }

private:
    QPointer<AreaSelectionManager> m_manager;
};

namespace {

bool areaSelectionSameCursor(const QCursor &a, const QCursor &b)
{
    if (a.shape() != b.shape())
        return false;
    return a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey();
}

// Changes made inside this scope take effect at once, without animation.
class AreaSelectionNoAnimationScope
{
public:
    explicit AreaSelectionNoAnimationScope(bool active)
        : m_active(active)
    {
        if (m_active)
            LayerNoAnimation::beginNoAnimation();
    }
    ~AreaSelectionNoAnimationScope()
    {
        if (m_active)
            LayerNoAnimation::endNoAnimation();
    }
    AreaSelectionNoAnimationScope(const AreaSelectionNoAnimationScope &) = delete;
    AreaSelectionNoAnimationScope &operator=(const AreaSelectionNoAnimationScope &) = delete;

private:
    bool m_active;
};

} // namespace

AreaSelectionManager::AreaSelectionManager(QWidget *parent)
    : plat::LayerHostWidget(parent)
    , m_constrainer(std::make_shared<Constrainer>(this))
{
    setSelectionEnabled(true);
    setForceApplicationWindowSelection(false);
    setDisableApplicationWindowSelection(false);
    setDisableDraggingAndResizing(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    auto root = plat::Layer::layer();
    root->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    setRootLayer(root);

    m_backgroundLayer = plat::Layer::layer();
    m_backgroundLayer->setZPosition(22);
    m_backgroundLayer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    LayerConstraintsHelper::constrainToSuperlayer(*m_backgroundLayer);

    m_selectionLayer = plat::Layer::layer();
    m_selectionLayer->setName(QStringLiteral("selection"));
    m_selectionLayer->setZPosition(24);
    m_selectionLayer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());

    m_selectionBoxLayer = SelectionLayer::create();
    m_selectionBoxLayer->setName(QStringLiteral("selectionBox"));
    m_selectionBoxLayer->setZPosition(23);
    m_selectionBoxLayer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    LayerConstraintsHelper::constrainToSuperlayer(*m_selectionBoxLayer);
    m_selectionBoxLayer->setSelectionInfoDelegate(m_constrainer);
    m_selectionBoxLayer->setDarkenAroundSelectionArea(true);
    m_selectionBoxLayer->setCanDrawSelectionArea(true);
    m_selectionBoxLayer->setShowSelectionHandles(true);

    root->addSublayer(m_backgroundLayer);
    root->addSublayer(m_selectionLayer);
    root->addSublayer(m_selectionBoxLayer);
    m_selectionBoxLayer->setSelectedLayer(m_selectionLayer);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Setup %@ to have selection layer",
           QStringLiteral("AreaSelectionManager"));

    {
        AreaSelectionNoAnimationScope noAnimation(true);
        m_selectionLayer->setOpacity(0.0f);
        m_selectionBoxLayer->setOpacity(0.0f);
    }
    m_minSelectionSize = QSizeF(32, 32);
    qApp->installEventFilter(this);
    m_monitorInstalled = true;
}

AreaSelectionManager::~AreaSelectionManager() { cleanUp(); }

void AreaSelectionManager::cleanUp()
{
    if (m_monitorInstalled) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
    if (m_windowListUpdater) {
        m_windowListUpdater->stop();
        m_windowListUpdater->cleanUp();
        m_windowListUpdater.reset();
    }
    if (m_selectionBoxLayer)
        m_selectionBoxLayer->cleanUp();
}

// --- Modes -------------------------------------------------------------------------------------

void AreaSelectionManager::setSelectionEnabled(bool enabled)
{
    m_enabled = enabled;
    AreaSelectionNoAnimationScope noAnimation(true);
    for (const plat::LayerPtr &layer : {m_selectionLayer, std::static_pointer_cast<plat::Layer>(m_selectionBoxLayer)}) {
        if (layer)
            layer->setOpacity(enabled ? 1.0f : 0.0f);
    }
}

void AreaSelectionManager::setSelectAreaUsingWindowDiscovery(bool use)
{
    if (use == m_selectAreaUsingWindowDiscovery)
        return;
    m_selectAreaUsingWindowDiscovery = use;
    updateWindowList();
}

void AreaSelectionManager::updateWindowList()
{
    if (!m_selectAreaUsingWindowDiscovery) {
        m_windowList.clear();
        m_hasWindowList = false;
        return;
    }
    m_windowList = WindowDiscovery::getWindowsList(false);
    m_hasWindowList = true;
}

void AreaSelectionManager::setForceApplicationWindowSelection(bool force)
{
    m_forceApplicationWindowSelection = force;
    setSelectAreaUsingWindowDiscovery(force);
    if (force && !m_windowListUpdater) {
        QPointer<AreaSelectionManager> self(this);
        m_windowListUpdater = QLXDispatchTimer::dispatchTimerWithName(
            kWindowListUpdaterName, [self](const std::shared_ptr<QLXDispatchTimer> &) {
                Serializer::asyncOnMain([self] {
                    if (self && QGuiApplication::applicationState() == Qt::ApplicationActive)
                        self->updateWindowList();
                });
            });
        m_windowListUpdater->setInterval(1.0f);
        m_windowListUpdater->start();
    } else if (!force && m_windowListUpdater) {
        m_windowListUpdater->stop();
        m_windowListUpdater->cleanUp();
        m_windowListUpdater.reset();
    }
}

// --- Geometry ----------------------------------------------------------------------------------------

QPointF AreaSelectionManager::viewOriginInDesktop() const
{
    return plat::ScreenList::shared().current()->desktopPointFromLogical(QPointF(mapToGlobal(QPoint(0, height()))));
}

QSizeF AreaSelectionManager::displaySize() const
{
    const auto display = plat::ScreenList::shared().current();
    const QPointF centre = display->desktopPointFromLogical(QPointF(window()->geometry().center()));
    if (const plat::ScreenPtr screen = display->screenContainingPoint(centre))
        return screen->frame.size();
    return QSizeF(size());
}

QRectF AreaSelectionManager::viewRectFromGlobal(const QRectF &globalRect) const
{
    const QPointF origin = viewOriginInDesktop();
    return QRectF(globalRect.topLeft() - origin, globalRect.size());
}

QRectF AreaSelectionManager::constrainFrame(const QRectF &frame, bool draggingACorner, bool heightGrowsDownwards) const
{
    const QSizeF limits = displaySize();
    const double width = limits.width();
    const double height = limits.height();
    double x = frame.x();
    double y = frame.y();
    double w = frame.width();
    double h = frame.height();
    if (draggingACorner) {
        x = std::max(x, 0.0);
        y = std::max(y, 0.0);
        if (x + w > width)
            x = width - w;
        if (y + h > height)
            y = height - h;
    } else {
        const QRectF cut = frame.normalized().intersected(QRectF(0, 0, width, height));
        x = cut.isEmpty() ? 0.0 : cut.x();
        y = cut.isEmpty() ? 0.0 : cut.y();
        w = cut.isEmpty() ? 0.0 : cut.width();
        h = cut.isEmpty() ? 0.0 : cut.height();
    }
    w = std::max(w, m_minSelectionSize.width());
    if (heightGrowsDownwards && h < m_minSelectionSize.height())
        y -= m_minSelectionSize.height() - h;
    h = std::max(h, m_minSelectionSize.height());
    if (x + w > width)
        x = width - w;
    if (y + h > height)
        y = height - h;
    return QRectF(x, y, w, h);
}

void AreaSelectionManager::setSelectionArea(const QRectF &globalRect, bool animated)
{
    if (globalRect == m_selectionAreaInGlobalCoords)
        return;
    m_selectionAreaInGlobalCoords = globalRect;
    const QRectF local = viewRectFromGlobal(globalRect);
    QRectF old;
    {
        AreaSelectionNoAnimationScope noAnimation(!animated);
        old = m_selectionLayer->frame();
        m_selectionLayer->setFrame(local);
        m_selectionLayer->setNeedsLayout();
        m_selectionBoxLayer->setShowSelectionHandles(!m_disableDraggingAndResizing && !local.isEmpty());
        m_selectionBoxLayer->trackSelectedLayerRect(old.united(local));
    }
    update();
    if (m_delegate)
        m_delegate->selectionAreaEndOfSelectionProcess();
}

void AreaSelectionManager::updateSelectionArea()
{
    const QRectF frame = m_selectionLayer->frame();
    const QPointF origin = viewOriginInDesktop();
    const double w = std::max(frame.width(), m_minSelectionSize.width());
    const double h = std::max(frame.height(), m_minSelectionSize.height());
    if (w == m_minSelectionSize.width())
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "What?");
    setSelectionAreaInGlobalCoords(QRectF(frame.topLeft() + origin, QSizeF(w, h)));
}

// --- The mouse -----------------------------------------------------------------------------------------

QPointF AreaSelectionManager::mouseLocationInViewCoordinates() const
{
    return layerPointFromWidgetPoint(QPointF(mapFromGlobal(QCursor::pos())), m_selectionBoxLayer.get());
}

bool AreaSelectionManager::mouseIsOverDragHandle()
{
    return m_selectionBoxLayer->findCornerLayerUnderPoint(mouseLocationInViewCoordinates()) != nullptr;
}

void AreaSelectionManager::keepPointerOnSelectionDisplay()
{
    const auto display = plat::ScreenList::shared().current();
    plat::ScreenPtr best;
    double bestArea = 0.0;
    for (const plat::ScreenPtr &screen : display->screens()) {
        const QRectF overlap = screen->frame.intersected(m_selectionAreaInGlobalCoords);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        return;
    const QPointF mouse = plat::ScreenList::shared().mouseLocation();
    const QRectF bounds = best->frame;
    // The last column and row of points still belong to the display.
    const QPointF clamped(std::clamp(mouse.x(), bounds.left(), bounds.right() - 1.0),
                          std::clamp(mouse.y(), bounds.top() + 1.0, bounds.bottom()));
    if (clamped != mouse)
        plat::ScreenList::shared().warpPointer(clamped);
}

void AreaSelectionManager::selectWindowUnderMouse(QPointF mouseDesktop)
{
    const QRectF viewInGlobal(viewOriginInDesktop(), QSizeF(size()));
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const QVariant &value : m_windowList) {
        const QVariantMap entry = value.toMap();
        if (entry.value(WindowDiscovery::kPidKey).toLongLong() == ownPid)
            continue;
        if (entry.value(WindowDiscovery::kLayerKey).toInt() > 3)
            continue;
        if (!entry.value(WindowDiscovery::kOnScreenKey).toBool() || !entry.contains(WindowDiscovery::kBoundsKey))
            continue;
        const QRectF bounds = entry.value(WindowDiscovery::kBoundsKey).toRectF();
        const bool inside = mouseDesktop.x() >= bounds.left() && mouseDesktop.x() < bounds.right()
                            && mouseDesktop.y() >= bounds.top() && mouseDesktop.y() < bounds.bottom();
        if (!inside)
            continue;
        const QRectF onView = bounds.intersected(viewInGlobal);
        if (onView.isEmpty())
            continue;
        setSelectionArea(onView, true);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Selecting %@ at %@, layer: %@",
               entry.value(WindowDiscovery::kNameKey).toString(), onView, entry.value(WindowDiscovery::kLayerKey));
        return;
    }
}

void AreaSelectionManager::updateSelectedWindow()
{
    if (!m_enabled)
        return;
    updateMouseCursor();
    if (m_draggingOrClickInProgress)
        keepPointerOnSelectionDisplay();
    const QPointF viewPoint = mouseLocationInViewCoordinates();
    m_selectionBoxLayer->setShowSelectionHandles(!m_disableDraggingAndResizing);
    if (m_selectAreaUsingWindowDiscovery && !m_disableApplicationWindowSelection)
        selectWindowUnderMouse(viewPoint + viewOriginInDesktop());
    m_selectionBoxLayer->trackMouseMovement(viewPoint);
    if (m_delegate)
        m_delegate->selectionAreaUpdated(m_selectionLayer->frame());
}

void AreaSelectionManager::updateMouseCursor()
{
    const QPointF point = mouseLocationInViewCoordinates();
    std::shared_ptr<SelectionLayerCorner> handle = m_selectionBoxLayer->findCornerLayerUnderPoint(point);
    if (m_draggingOrClickInProgress)
        handle = m_selectionBoxLayer->selectedHandle();
    QCursor wanted(Qt::CrossCursor);
    if (m_disableDraggingAndResizing) {
        wanted = QCursor(Qt::PointingHandCursor);
    } else if (handle) {
        const QPointF handlePoint = m_selectionBoxLayer->convertPointFromLayer(
            handle->position(), m_selectionBoxLayer->linesAndHandlesLayer().get());
        if (const std::optional<QCursor> cursor = m_selectionBoxLayer->setCursorToCorrectForCorner(
                m_draggingOrClickInProgress ? handlePoint : point))
            wanted = *cursor;
    } else if (m_selectionBoxLayer->isOverSelectionBoxLayer(point)) {
        wanted = QCursor(Qt::OpenHandCursor);
    }
    if (!m_draggingOrClickInProgress) {
        const QPoint widgetPoint = mapFromGlobal(QCursor::pos());
        for (const QObject *child : children()) {
            const auto *subview = qobject_cast<const QWidget *>(child);
            if (subview && subview->isVisible() && subview->geometry().contains(widgetPoint)) {
                if (areaSelectionSameCursor(cursor(), wanted))
                    setCursor(Qt::ArrowCursor);
                return;
            }
        }
    }
    if (!areaSelectionSameCursor(cursor(), wanted))
        setCursor(wanted);
}

void AreaSelectionManager::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_enabled || m_disableDraggingAndResizing)
        return;
    m_selectionBoxLayer->mouseDown(layerPointFromWidgetPoint(event->position(), m_selectionBoxLayer.get()));
    m_draggingOrClickInProgress = true;
}

void AreaSelectionManager::mouseReleaseEvent(QMouseEvent *event)
{
    m_draggingOrClickInProgress = false;
    event->accept();
    if (!m_enabled || m_disableDraggingAndResizing)
        return;
    updateSelectionArea();
    m_selectionBoxLayer->mouseUp(layerPointFromWidgetPoint(event->position(), m_selectionBoxLayer.get()));
    m_selectionBoxLayer->trackSelectedLayerRect(m_selectionLayer->frame());
    updateMouseCursor();
}

void AreaSelectionManager::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_enabled)
        return;
    // Drags follow the event's own position (it may not be the pointer's yet).
    if (m_draggingOrClickInProgress) {
        updateMouseCursor();
        keepPointerOnSelectionDisplay();
        m_selectionBoxLayer->trackMouseMovement(
            layerPointFromWidgetPoint(event->position(), m_selectionBoxLayer.get()));
        if (m_delegate)
            m_delegate->selectionAreaUpdated(m_selectionLayer->frame());
        return;
    }
    updateSelectedWindow();
}

// The application's Alt (Option) key: window discovery while it is held.
bool AreaSelectionManager::eventFilter(QObject *watched, QEvent *event)
{
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (keyEvent && watched->isWindowType() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt
        && !m_disableApplicationWindowSelection) {
        const bool altHeld = event->type() == QEvent::KeyPress;
        QPointer<AreaSelectionManager> self(this);
        Serializer::asyncOnMain([self, altHeld] {
            if (!self)
                return;
            if (!self->m_forceApplicationWindowSelection)
                self->setSelectAreaUsingWindowDiscovery(altHeld);
            self->updateSelectedWindow();
        });
    }
    return plat::LayerHostWidget::eventFilter(watched, event);
}

// --- Appearance ----------------------------------------------------------------------------------------

void AreaSelectionManager::setKeepAspectRatio(bool keep) { m_selectionBoxLayer->setKeepAspectRatio(keep); }
void AreaSelectionManager::setLineWidth(double width) { m_selectionBoxLayer->setLineWidth(width); }
void AreaSelectionManager::setShowLineShadow(bool show) { m_selectionBoxLayer->setShowLineShadow(show); }
void AreaSelectionManager::setUseDashedLine(bool dashed) { m_selectionBoxLayer->setUseDashedLine(dashed); }
void AreaSelectionManager::setUseSmallHandles(bool small) { m_selectionBoxLayer->setUseSmallHandles(small); }
void AreaSelectionManager::setDimLinesAndHideHandlesOnDrag(bool dim)
{
    m_selectionBoxLayer->setDimLinesAndHideHandlesOnDrag(dim);
}
void AreaSelectionManager::setUnselectedAreaDarkness(float darkness) { m_selectionBoxLayer->setDarkness(darkness); }
void AreaSelectionManager::setHeadingHeight(float height)
{
    m_selectionBoxLayer->setInsetFromTopForDarkSelectionArea(height);
}

float AreaSelectionManager::layerOpacity() const { return rootLayer()->opacity(); }

void AreaSelectionManager::setLayerOpacity(float opacity)
{
    rootLayer()->setOpacity(opacity);
    m_selectionBoxLayer->setOpacity(opacity);
    m_selectionLayer->setOpacity(opacity);
}
