#include "QLXSharedModern/Selection/SelectAreaWindow.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Input/DesktopCompositor.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"
#include "Platform/Layers/ConstraintLayoutManager.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cmath>
#include <optional>

const QString SelectAreaWindow::kScreenCheckTimerName = QStringLiteral(
    "com.quillobrantex.vortiq.kelvane.selectarea.screencheck");

namespace {

// The virtual key code of a key event: from the X key code when there is
// one, else from Qt's key for the keys the overlay knows.
std::optional<plat::VirtualKey::Code> selectAreaVirtualKey(const QKeyEvent &event)
{
    if (event.nativeScanCode() != 0) {
        if (const auto code = plat::KeyCodeTable::codeForEvdevXKeycode(event.nativeScanCode()))
            return code;
    }
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Return: return plat::VirtualKey::Code(36);
    case Qt::Key_Enter: return plat::VirtualKey::Code(keypad ? 76 : 36);
    case Qt::Key_Escape: return plat::VirtualKey::Code(53);
    case Qt::Key_Left: return plat::VirtualKey::Code(123);
    case Qt::Key_Right: return plat::VirtualKey::Code(124);
    case Qt::Key_Down: return plat::VirtualKey::Code(125);
    case Qt::Key_Up: return plat::VirtualKey::Code(126);
    case Qt::Key_1: return plat::VirtualKey::Code(18);
    case Qt::Key_2: return plat::VirtualKey::Code(19);
    case Qt::Key_3: return plat::VirtualKey::Code(20);
    case Qt::Key_4: return plat::VirtualKey::Code(21);
    case Qt::Key_5: return plat::VirtualKey::Code(23);
    case Qt::Key_6: return plat::VirtualKey::Code(22);
    case Qt::Key_F: return plat::VirtualKey::Code(3);
    case Qt::Key_C: return plat::VirtualKey::Code(8);
    default: return std::nullopt;
    }
}

bool selectAreaRectsNearlyEqual(const QRectF &a, const QRectF &b, double tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance
           && std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

} // namespace

SelectAreaWindow::SelectAreaWindow(const plat::ScreenPtr &screen, const QRectF &selectedArea,
                                   std::uint64_t selectionMode)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    , m_selectionMode(selectionMode)
    , m_selectedScreen(screen)
    , m_selectedArea(selectedArea)
{
    setAttribute(Qt::WA_TranslucentBackground);
    applyFrame(windowFrameForScreen(screen));

    m_selectionManager = new AreaSelectionManager(this);
    m_selectionManager->setGeometry(rect());
    m_selectionManager->setSelectionDelegate(this);
    switch (selectionMode) {
    case WholeScreen:
        m_selectionManager->setDisableApplicationWindowSelection(true);
        m_selectionManager->setDisableDraggingAndResizing(true);
        break;
    case OneWindow:
        m_selectionManager->setForceApplicationWindowSelection(true);
        m_selectionManager->setDisableDraggingAndResizing(true);
        break;
    default: break;
    }
    ScaleAwareLayer::setScaleOnLayer(*m_selectionManager->rootLayer(), screen ? screen->backingScaleFactor : 1.0, true,
                                     true);
    m_selectionManager->setUseDashedLine(true);
    m_selectionManager->setUseSmallHandles(true);
    m_selectionManager->setDimLinesAndHideHandlesOnDrag(true);
    m_selectionManager->setUnselectedAreaDarkness(0.65f);
    m_selectionManager->rootLayer()->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    m_selectionManager->rootLayer()->setOpacity(0.0f);

    m_controlViewController = std::make_unique<SelectAreaControlViewController>(m_selectionManager);
    m_controlViewController->setDelegate(this);
    m_controlViewController->updateUIForSelectionMode(selectionMode);
    m_controlViewController->setSelectedSize(selectedArea.size());
    m_ignoreControlViewUpdates = false;
    if (SelectAreaControlView *panel = m_controlViewController->selectAreaControlView()) {
        panel->hide();
        panel->raise();
    }
    m_messageViewController = std::make_unique<SelectAreaMessageViewController>(m_selectionManager);
    if (SelectAreaMessageView *box = m_messageViewController->selectAreaMessageView())
        box->raise();
    m_selectionManager->setHeadingHeight(0);
    m_selectionManager->backgroundLayer()->setOpacity(0.9f);
    m_selectionManager->installEventFilter(this);
    updateSelectionManagerSelectedArea();
    startScreenIndicatorTimer();
}

SelectAreaWindow::~SelectAreaWindow()
{
    cleanUp();
    if (m_selectionManager)
        m_selectionManager->setSelectionDelegate(nullptr);
    if (m_controlViewController)
        m_controlViewController->setDelegate(nullptr);
}

// --- Geometry ----------------------------------------------------------------------------------------

QRectF SelectAreaWindow::windowFrameForScreen(const plat::ScreenPtr &screen)
{
    if (!screen)
        return QRectF(0, 0, 0, 1);
    QRectF frame = screen->frame;
    frame.setHeight(frame.height() + 1.0);
    return frame;
}

void SelectAreaWindow::applyFrame(const QRectF &desktopFrame)
{
    const QPointF topLeft = plat::ScreenList::shared().current()->logicalPointFromDesktop(
        QPointF(desktopFrame.left(), desktopFrame.bottom()));
    setGeometry(QRect(topLeft.toPoint(), desktopFrame.size().toSize()));
    if (m_selectionManager)
        m_selectionManager->setGeometry(rect());
}

plat::ScreenPtr SelectAreaWindow::windowScreen() const
{
    const auto display = plat::ScreenList::shared().current();
    const QPointF centre = display->desktopPointFromLogical(QPointF(geometry().center()));
    if (auto screen = display->screenContainingPoint(centre))
        return screen;
    return m_selectedScreen;
}

plat::ScreenPtr SelectAreaWindow::screenUnderMouse() const
{
    const auto display = plat::ScreenList::shared().current();
    if (auto screen = display->screenContainingPoint(plat::ScreenList::shared().mouseLocation()))
        return screen;
    return windowScreen();
}

QRectF SelectAreaWindow::selectedAreaInGlobalCoords() const
{
    const plat::ScreenPtr screen = windowScreen();
    const QPointF origin = screen ? screen->frame.topLeft() : QPointF();
    return m_selectedArea.translated(origin);
}

void SelectAreaWindow::setSelectedAreaInGlobalCoords(const QRectF &globalRect)
{
    const plat::ScreenPtr screen = windowScreen();
    const QPointF origin = screen ? screen->frame.topLeft() : QPointF();
    m_selectedArea = globalRect.translated(-origin);
}

QRectF SelectAreaWindow::selectedCentredRectWithSize(QSizeF size) const
{
    return QRectF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(), size.height());
}

// --- Showing and closing -----------------------------------------------------------------------------------

// Without a compositor the overlay shows a picture of the display below it.
void SelectAreaWindow::standInForTransparency()
{
    if (plat::DesktopCompositor::isRunning())
        return;
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect local = geometry().translated(-screen->geometry().topLeft());
    const QPixmap picture = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (!picture.isNull())
        m_selectionManager->backgroundLayer()->setContents(picture.toImage());
}

void SelectAreaWindow::showWindowWithCompletionHandler(CompletionHandler handler)
{
    m_completionHandler = std::move(handler);
    if (m_selectionMode == WholeScreen || m_selectionMode == OneWindow)
        selectFullScreenUnderMouse();
    m_previousMainWindow = QApplication::activeWindow();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && window->isWindow()) {
            m_previousWindows.append(window);
            window->hide();
        }
    }
    standInForTransparency();
    show();
    raise();
    activateWindow();
    m_selectionManager->setFocus(Qt::OtherFocusReason);
    if (m_selectionMode == FreeArea) {
        const plat::ScreenPtr mouseScreen = screenUnderMouse();
        if (m_selectedScreen && (!mouseScreen || mouseScreen->displayID != m_selectedScreen->displayID)) {
            const QPointF centre(m_selectedScreen->frame.left() + m_selectedArea.center().x(),
                                 m_selectedScreen->frame.top() + m_selectedArea.center().y());
            plat::ScreenList::shared().warpPointer(centre);
        }
    } else if (m_selectionMode == OneWindow) {
        m_selectionManager->updateWindowList();
        m_selectionManager->updateSelectedWindow();
    }
    m_selectionManager->updateMouseCursor();
    updateControlViewPosition();
    m_controlViewController->viewWillAppear();
    if (SelectAreaControlView *panel = m_controlViewController->selectAreaControlView())
        panel->show();
    recalculateKeyViewLoop();
}

void SelectAreaWindow::recalculateKeyViewLoop()
{
    if (m_selectionMode == FreeArea)
        m_controlViewController->setupKeyViewLoop();
}

void SelectAreaWindow::saveSelectionAndCloseWindow()
{
    if (m_selectedArea.width() <= 0.0 || m_selectedArea.height() <= 0.0) {
        m_controlViewController->highlightNoSelectionWarning();
        return;
    }
    selectionAreaEndOfSelectionProcess();
    const QRectF area(std::trunc(m_selectedArea.x()), std::trunc(m_selectedArea.y()),
                      std::trunc(m_selectedArea.width()), std::trunc(m_selectedArea.height()));
    const plat::ScreenPtr screen = m_selectedScreen;
    CompletionHandler handler = m_completionHandler;
    orderOut();
    if (handler)
        handler(false, screen, area);
}

void SelectAreaWindow::orderOut()
{
    if (m_closed)
        return;
    m_closed = true;
    for (const QPointer<QWidget> &window : m_previousWindows) {
        if (window)
            window->show();
    }
    if (m_previousMainWindow) {
        m_previousMainWindow->raise();
        m_previousMainWindow->activateWindow();
    }
    m_selectionManager->backgroundLayer()->setOpacity(0.0f);
    hide();
    m_controlViewController->viewDidDisappear();
    cleanUp();
    deleteLater();
}

void SelectAreaWindow::cleanUp()
{
    m_previousWindows.clear();
    m_previousMainWindow.clear();
    if (m_selectionManager)
        m_selectionManager->cleanUp();
    cleanUpScreenIndicatorTimer();
}

// --- Selections -------------------------------------------------------------------------------------------

void SelectAreaWindow::updateSelectionManagerSelectedArea()
{
    m_selectionManager->setSelectionEnabled(true);
    m_selectionManager->rootLayer()->setOpacity(1.0f);
    m_selectionManager->setSelectionAreaInGlobalCoords(selectedAreaInGlobalCoords());
}

void SelectAreaWindow::selectFullScreenUnderMouse()
{
    const plat::ScreenPtr screen = screenUnderMouse();
    if (!screen)
        return;
    LayerNoAnimation::beginNoAnimation();
    applyFrame(windowFrameForScreen(screen));
    LayerNoAnimation::endNoAnimation();
    m_selectedScreen = screen;
    m_selectedArea = QRectF(QPointF(0, 0), screen->frame.size());
    updateSelectionManagerSelectedArea();
}

void SelectAreaWindow::takeConstrained(const QRectF &rect)
{
    const QRectF constrained = m_selectionManager->constrainFrame(rect, false, true);
    if (constrained != m_selectedArea) {
        m_selectedArea = constrained;
        updateSelectionManagerSelectedArea();
    }
}

void SelectAreaWindow::selectionAreaEndOfSelectionProcess()
{
    setSelectedAreaInGlobalCoords(m_selectionManager->selectionAreaInGlobalCoords());
    m_checkForMouseBackInCurrentScreen = true;
    m_lastScreenOnMouseUp = plat::ScreenList::shared().current()->screenContainingPoint(
        plat::ScreenList::shared().mouseLocation());
    updateControlViewWithSelectionArea(m_selectedArea);
    updateControlViewPosition();
}

void SelectAreaWindow::selectionAreaUpdated(const QRectF &viewRect)
{
    updateControlViewWithSelectionArea(viewRect);
    updateControlViewPosition();
    updateControlViewOpacityForSelectionArea(viewRect);
}

void SelectAreaWindow::updateControlViewWithSelectionArea(const QRectF &area)
{
    m_ignoreControlViewUpdates = true;
    m_controlViewController->setSelectedSize(area.size());
    m_ignoreControlViewUpdates = false;
}

void SelectAreaWindow::updateControlViewPosition()
{
    SelectAreaControlView *panel = m_controlViewController->selectAreaControlView();
    if (!panel)
        return;
    panel->adjustSize();
    const double x = std::trunc((width() - panel->width()) / 2.0);
    const double y = std::trunc((std::max(double(panel->height()), height() / 3.0) - panel->height()) / 2.0);
    // y counts from the bottom; widgets count from the top.
    panel->move(int(x), int(height() - y - panel->height()));
}

void SelectAreaWindow::updateControlViewOpacityForSelectionArea(const QRectF &area)
{
    SelectAreaControlView *panel = m_controlViewController->selectAreaControlView();
    if (!panel)
        return;
    double opacity = 1.0;
    if (QGuiApplication::mouseButtons() != Qt::NoButton && m_selectionMode == FreeArea) {
        // The panel's frame in the overlay's bottom-left space.
        const QRectF frame(panel->x(), height() - panel->y() - panel->height(), panel->width(), panel->height());
        opacity = frame.intersects(area) ? 0.1 : 1.0;
    }
    panel->setWindowOpacity(opacity);
    panel->setProperty("selectAreaOpacity", opacity);
}

void SelectAreaWindow::selectedSizeChanged(QSizeF size)
{
    if (m_ignoreControlViewUpdates)
        return;
    const double w = size.width();
    const double h = size.height();
    QRectF rect(m_selectedArea.x(), m_selectedArea.y() + m_selectedArea.height() - h, w, h);
    rect = m_selectionManager->constrainFrame(rect, false, true);
    if (rect.size() != size) {
        if (w > rect.width()) {
            rect.moveLeft(rect.x() - (w - rect.width()));
            rect.setWidth(w);
        }
        if (h > rect.height())
            rect.setHeight(h);
        rect = m_selectionManager->constrainFrame(rect, false, true);
    }
    if (rect.size() != size) {
        QPointer<SelectAreaWindow> self(this);
        const QSizeF applied = rect.size();
        Serializer::asyncOnMain([self, applied] {
            if (self)
                self->updateControlViewWithSelectionArea(QRectF(QPointF(), applied));
        });
    }
    if (rect != m_selectedArea) {
        m_selectedArea = rect;
        updateSelectionManagerSelectedArea();
    }
}

void SelectAreaWindow::sizePresetSelected(unsigned preset)
{
    switch (preset) {
    case 0: selectFullScreenUnderMouse(); break;
    case 1: takeConstrained(selectedCentredRectWithSize(QSizeF(1920, 1080))); break;
    case 2: takeConstrained(selectedCentredRectWithSize(QSizeF(1280, 720))); break;
    case 3: takeConstrained(selectedCentredRectWithSize(QSizeF(960, 540))); break;
    default: break;
    }
}

// --- Keys and the mouse -----------------------------------------------------------------------------------

void SelectAreaWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_selectionManager->draggingOrClickInProgress())
        return;
    const std::optional<plat::VirtualKey::Code> code = selectAreaVirtualKey(*event);
    if (code == 36 || code == 76) {
        saveSelectionAndCloseWindow();
        return;
    }
    if (code == 53) {
        CompletionHandler handler = m_completionHandler;
        orderOut();
        if (handler)
            handler(true, nullptr, QRectF());
        return;
    }
    if (m_selectionMode != FreeArea)
        return;
    const plat::ModifierFlags::Flags flags = plat::ModifierFlags::fromQt(event->modifiers());
    const bool command = flags & plat::ModifierFlags::kCommand;
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
    QRectF rect = m_selectedArea;
    switch (code.value_or(0xFFFF)) {
    case 123:
    case 124:
    case 125:
    case 126: {
        if (rect.width() <= 0.0 || rect.height() <= 0.0)
            return;
        const double sign = (*code == 123 || *code == 125) ? -1.0 : 1.0;
        if (*code == 123 || *code == 124) {
            if (command)
                rect.setWidth(rect.width() + sign * step);
            else
                rect.moveLeft(rect.x() + sign * step);
        } else {
            rect.moveTop(rect.y() + sign * step);
            if (command)
                rect.setHeight(rect.height() - sign * step);
        }
        takeConstrained(rect);
        return;
    }
    case 18:
    case 3: selectFullScreenUnderMouse(); return;
    case 19: takeConstrained(selectedCentredRectWithSize(QSizeF(1920, 1080))); return;
    case 20: takeConstrained(selectedCentredRectWithSize(QSizeF(1280, 720))); return;
    case 21: takeConstrained(selectedCentredRectWithSize(QSizeF(960, 540))); return;
    case 23:
    case 8:
        m_selectedArea = QRectF();
        updateSelectionManagerSelectedArea();
        return;
    default:
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ got %@, code %d", QStringLiteral("SelectAreaWindow"),
               event->text(), int(code.value_or(0xFFFF)));
        QWidget::keyPressEvent(event);
    }
}

// Sees the manager's mouse events before it does.
bool SelectAreaWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_selectionManager)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        if (m_selectionMode != FreeArea) {
            QPointer<SelectAreaWindow> self(this);
            Serializer::asyncOnMain([self] {
                if (self)
                    self->saveSelectionAndCloseWindow();
            });
            return true;
        }
        if (m_selectedScreen && m_selectedArea.size() == m_selectedScreen->frame.size()
            && !m_selectionManager->mouseIsOverDragHandle()) {
            // The English text is its own key; untranslated, it shows itself.
            const QString english = SelectAreaMessageViewController::kWholeScreenMessage;
            const auto bundle = LocalizationBundle::mainBundle();
            m_messageViewController->showMessage(bundle ? bundle->localizedStringForKey(english, QString(), QString())
                                                        : english);
        }
        updateControlViewOpacityForSelectionArea(m_selectedArea);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (SelectAreaControlView *panel = m_controlViewController->selectAreaControlView()) {
            panel->setWindowOpacity(1.0);
            panel->setProperty("selectAreaOpacity", 1.0);
        }
        m_messageViewController->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// --- Following the mouse -------------------------------------------------------------------------------------

void SelectAreaWindow::startScreenIndicatorTimer()
{
    if (m_screenCheckTimer)
        return;
    QPointer<SelectAreaWindow> self(this);
    m_screenCheckTimer = QLXDispatchTimer::dispatchTimerWithName(
        kScreenCheckTimerName, [self](const std::shared_ptr<QLXDispatchTimer> &) {
            Serializer::asyncOnMain([self] {
                if (self && QGuiApplication::applicationState() == Qt::ApplicationActive)
                    self->updateWindowForCurrentScreen();
            });
        });
    m_screenCheckTimer->setInterval(0.1f);
    m_screenCheckTimer->start();
}

void SelectAreaWindow::cleanUpScreenIndicatorTimer()
{
    if (!m_screenCheckTimer)
        return;
    m_screenCheckTimer->stop();
    m_screenCheckTimer->cleanUp();
    m_screenCheckTimer.reset();
}

void SelectAreaWindow::resetCheckForMouseFlags()
{
    m_checkForMouseBackInCurrentScreen = false;
    m_lastScreenOnMouseUp.reset();
}

void SelectAreaWindow::updateWindowForCurrentScreen()
{
    const plat::ScreenPtr s = screenUnderMouse();
    const plat::ScreenPtr own = windowScreen();
    if (!s)
        return;
    if (m_selectionMode == FreeArea) {
        if (m_selectionManager->draggingOrClickInProgress())
            return;
        if (m_checkForMouseBackInCurrentScreen) {
            const bool differ = m_lastScreenOnMouseUp && own && m_lastScreenOnMouseUp->displayID != own->displayID;
            m_waitForMouseToComeBack = differ;
            resetCheckForMouseFlags();
            return;
        }
        if (m_waitForMouseToComeBack) {
            if (own && s->displayID != own->displayID) {
                QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Waiting...");
                return;
            }
            m_waitForMouseToComeBack = false;
        }
    }
    const QRectF frameNow(QPointF(plat::ScreenList::shared().current()->desktopPointFromLogical(
                              QPointF(geometry().bottomLeft()) + QPointF(0, 1))),
                          QSizeF(size()));
    if (own && s->displayID == own->displayID && selectAreaRectsNearlyEqual(frameNow, windowFrameForScreen(s), 5.0))
        return;
    ScaleAwareLayer::setScaleOnLayer(*m_selectionManager->rootLayer(), s->backingScaleFactor, true, false);
    if (m_selectionMode == WholeScreen) {
        selectFullScreenUnderMouse();
    } else if (m_selectionMode == OneWindow) {
        LayerNoAnimation::beginNoAnimation();
        applyFrame(windowFrameForScreen(s));
        LayerNoAnimation::endNoAnimation();
        m_selectedScreen = s;
        m_selectedArea = QRectF(QPointF(0, 0), s->frame.size());
        updateSelectionManagerSelectedArea();
        m_selectionManager->updateSelectedWindow();
    } else {
        const QSizeF oldSize = m_selectedScreen ? m_selectedScreen->frame.size() : s->frame.size();
        const double sx = oldSize.width() > 0 ? s->frame.width() / oldSize.width() : 1.0;
        const double sy = oldSize.height() > 0 ? s->frame.height() / oldSize.height() : 1.0;
        QRectF scaled(m_selectedArea.x() * sx, m_selectedArea.y() * sy, m_selectedArea.width() * sx,
                      m_selectedArea.height() * sy);
        LayerNoAnimation::beginNoAnimation();
        applyFrame(windowFrameForScreen(s));
        LayerNoAnimation::endNoAnimation();
        if (!scaled.isEmpty())
            scaled = m_selectionManager->constrainFrame(scaled, false, true);
        m_selectedScreen = s;
        m_selectedArea = scaled;
        updateSelectionManagerSelectedArea();
    }
    updateControlViewPosition();
}
