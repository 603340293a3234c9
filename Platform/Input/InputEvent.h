#pragma once
// One input event seen by an event tap: a mouse button, a pointer movement, a
// scroll step, a key, a change of the modifier keys, or a notice of the tap
// about itself (InputEventType::TapDisabledBy…).
//
// Threads: immutable once published: taps hand events out as InputEventPtr (a
// shared pointer to const), so any thread may read them.
#include "PlatformInputExport.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/InputEventType.h"
#include "Platform/Input/ModifierFlags.h"

#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace plat {

class PLAT_INPUT_EXPORT InputEvent
{
public:
    InputEventType type = InputEventType::MouseMoved;
    // When the X server saw the event, on the host clock. The server counts
    // whole milliseconds of that clock (truncated): the time lies in the
    // millisecond the event happened in, up to a millisecond before it.
    HostClock::Ticks timestamp = 0;

    // The pointer when the event was read: in desktop points (origin at the
    // bottom-left of the primary display, y up) and in X root-window pixels.
    QPointF location;
    QPoint rootPixel;

    // Device-independent flags only (ModifierFlags::kDeviceIndependentMask).
    ModifierFlags::Flags modifierFlags = 0;
    // The same with the device-dependent side bits of the modifier keys held.
    ModifierFlags::Flags eventFlags = 0;

    // Mouse buttons: 0 left, 1 right, 2 middle, 3 and up further buttons.
    // For a drag, the button held; 0 for other events.
    int buttonNumber = 0;
    // 1 for a single click, 2 for a double click, …; 0 for other events.
    std::int64_t clickCount = 0;

    // Scroll steps (lines): positive deltaY scrolls up, positive deltaX left.
    double scrollDeltaX = 0.0;
    double scrollDeltaY = 0.0;

    // Keys and modifier changes: the virtual key code (VirtualKey.h;
    // KeyCodeTable::kNoKeyCode for a key without one) and the X key code.
    std::int64_t keyCode = 0;
    std::uint32_t xKeycode = 0;
    // Key events: the text the key types with the modifiers in effect, and
    // with none but Shift. Keys without text give the function-key
    // characters callers expect (U+F700 up arrow … , U+F704 F1 …), Backspace
    // U+007F, keypad Enter U+0003; modifier changes give empty texts.
    QString characters;
    QString charactersIgnoringModifiers;
    // A key-down for a key that is already down (auto-repeat).
    bool isARepeat = false;

    double timestampSeconds() const { return HostClock::toSeconds(timestamp); }
    bool isMouseButtonEvent() const;
    bool isKeyEvent() const;

    // "<InputEvent type=… …>" for log lines: type, time, location, flags,
    // button, clicks and repeat; never the characters or the key.
    QString description() const;
};

using InputEventPtr = std::shared_ptr<const InputEvent>;

} // namespace plat
