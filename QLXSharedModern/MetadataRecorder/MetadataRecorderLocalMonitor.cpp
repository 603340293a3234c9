#include "QLXSharedModern/MetadataRecorder/MetadataRecorderLocalMonitor.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/ModifierFlags.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>

namespace {

// Desktop points and root pixels for a global position in Qt's pixels.
void localMonitorPlace(plat::InputEvent &event, QPointF globalPosition, const QWindow *window)
{
    const double ratio = window ? window->devicePixelRatio() : 1.0;
    event.rootPixel = (globalPosition * ratio).toPoint();
    event.location = plat::ScreenList::shared().current()->desktopPointFromRootPixel(QPointF(event.rootPixel));
}

bool localMonitorIsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock: return true;
    default: return false;
    }
}

plat::InputEventType localMonitorButtonType(Qt::MouseButton button, bool press, int *number)
{
    switch (button) {
    case Qt::LeftButton:
        *number = 0;
        return press ? plat::InputEventType::LeftMouseDown : plat::InputEventType::LeftMouseUp;
    case Qt::RightButton:
        *number = 1;
        return press ? plat::InputEventType::RightMouseDown : plat::InputEventType::RightMouseUp;
    case Qt::MiddleButton: *number = 2; break;
    default: {
        int bit = 0;
        while (bit < 31 && (std::uint32_t(button) >> bit) > 1u)
            ++bit;
        *number = bit; // BackButton (bit 3) is the fourth button, …
        break;
    }
    }
    return press ? plat::InputEventType::OtherMouseDown : plat::InputEventType::OtherMouseUp;
}

} // namespace

MetadataRecorderLocalMonitor::MetadataRecorderLocalMonitor(std::uint64_t mask, Callback callback)
    : m_mask(mask)
    , m_callback(std::move(callback))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

MetadataRecorderLocalMonitor::~MetadataRecorderLocalMonitor()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

std::shared_ptr<plat::InputEvent> MetadataRecorderLocalMonitor::inputEventFor(const QEvent *event,
                                                                              const QWindow *window)
{
    auto input = std::make_shared<plat::InputEvent>();
    input->timestamp = plat::HostClock::now();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const bool press = event->type() != QEvent::MouseButtonRelease;
        input->type = localMonitorButtonType(mouse->button(), press, &input->buttonNumber);
        // Qt reports the second press of a double click as its own kind.
        input->clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        input->eventFlags = plat::ModifierFlags::fromQt(mouse->modifiers());
        localMonitorPlace(*input, mouse->globalPosition(), window);
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const Qt::MouseButtons buttons = mouse->buttons();
        input->type = (buttons & Qt::LeftButton)    ? plat::InputEventType::LeftMouseDragged
                      : (buttons & Qt::RightButton) ? plat::InputEventType::RightMouseDragged
                      : buttons != Qt::NoButton     ? plat::InputEventType::OtherMouseDragged
                                                    : plat::InputEventType::MouseMoved;
        input->buttonNumber = (buttons & Qt::LeftButton) ? 0 : (buttons & Qt::RightButton) ? 1 : buttons ? 2 : 0;
        input->eventFlags = plat::ModifierFlags::fromQt(mouse->modifiers());
        localMonitorPlace(*input, mouse->globalPosition(), window);
        break;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        input->type = plat::InputEventType::ScrollWheel;
        input->scrollDeltaX = wheel->angleDelta().x() / 120.0;
        input->scrollDeltaY = wheel->angleDelta().y() / 120.0;
        input->eventFlags = plat::ModifierFlags::fromQt(wheel->modifiers());
        localMonitorPlace(*input, wheel->globalPosition(), window);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool press = event->type() == QEvent::KeyPress;
        input->type = localMonitorIsModifierKey(key->key()) ? plat::InputEventType::FlagsChanged
                      : press                               ? plat::InputEventType::KeyDown
                                                            : plat::InputEventType::KeyUp;
        input->xKeycode = key->nativeScanCode();
        const auto code = plat::KeyCodeTable::codeForEvdevXKeycode(key->nativeScanCode());
        input->keyCode = code ? std::int64_t(*code) : plat::KeyCodeTable::kNoKeyCode;
        input->eventFlags = plat::ModifierFlags::fromQt(key->modifiers());
        if (input->type != plat::InputEventType::FlagsChanged) {
            input->characters = key->text();
            // Letters as typed with Shift alone; other keys as they came.
            const bool shifted = key->modifiers().testFlag(Qt::ShiftModifier);
            input->charactersIgnoringModifiers = key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z ? QString(
                                                     QChar(shifted ? key->key() : key->key() - Qt::Key_A + 'a'))
                                                                                                    : key->text();
            input->isARepeat = press && key->isAutoRepeat();
        }
        localMonitorPlace(*input, QPointF(QCursor::pos()), window);
        break;
    }
    default: return nullptr;
    }
    input->modifierFlags = input->eventFlags & plat::ModifierFlags::kDeviceIndependentMask;
    return input;
}

bool MetadataRecorderLocalMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // Qt hands an input event to the window first, then to its widgets:
    // taking it at the window takes it once.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    std::shared_ptr<plat::InputEvent> input = inputEventFor(event, window);
    if (!input)
        return false;
    const auto type = static_cast<std::uint32_t>(input->type);
    if (type < 64 && (m_mask & (std::uint64_t {1} << type)) != 0 && m_callback)
        m_callback(input);
    return false;
}
