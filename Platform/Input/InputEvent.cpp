#include "Platform/Input/InputEvent.h"

#include "Platform/Foundation/Format.h"

namespace plat {

bool InputEvent::isMouseButtonEvent() const
{
    switch (type) {
    case InputEventType::LeftMouseDown:
    case InputEventType::LeftMouseUp:
    case InputEventType::RightMouseDown:
    case InputEventType::RightMouseUp:
    case InputEventType::OtherMouseDown:
    case InputEventType::OtherMouseUp: return true;
    default: return false;
    }
}

bool InputEvent::isKeyEvent() const
{
    return type == InputEventType::KeyDown || type == InputEventType::KeyUp || type == InputEventType::FlagsChanged;
}

QString InputEvent::description() const
{
    // Log lines never learn what was typed: neither the text nor the key.
    return format("<InputEvent type=%u time=%.3f location=%.1f,%.1f flags=%#llx button=%d clicks=%lld repeat=%d>",
                  static_cast<std::uint32_t>(type), timestampSeconds(), location.x(), location.y(), eventFlags,
                  buttonNumber, clickCount, isARepeat ? 1 : 0);
}

} // namespace plat
