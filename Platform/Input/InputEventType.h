#pragma once
// The numbers of input event types, and masks of them, as the rest of the
// system stores and compares them: recorded input events keep the number in
// their archives, and event taps are asked for a 64-bit set of types (bit n
// for type n).
//
// Threads: plain values; usable on every thread.
#include <cstdint>

namespace plat {

enum class InputEventType : std::uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    // Notices of an event tap about itself, not input: the tap stopped
    // delivering because its events were not taken in time (see EventTap),
    // or because the system turned it off for user input (never sent here).
    TapDisabledByTimeout = 0xFFFFFFFEu,
    TapDisabledByUserInput = 0xFFFFFFFFu,
};

// A set of event types: bit n stands for type n.
using InputEventMask = std::uint64_t;

inline constexpr InputEventMask kInputEventMaskAll = ~InputEventMask {0};

// The bit of one type; 0 for types beyond bit 63 (the tap notices).
constexpr InputEventMask inputEventMaskBit(InputEventType type) noexcept
{
    const auto number = static_cast<std::uint32_t>(type);
    return number < 64 ? InputEventMask {1} << number : InputEventMask {0};
}

constexpr bool inputEventMaskContains(InputEventMask mask, InputEventType type) noexcept
{
    return (mask & inputEventMaskBit(type)) != 0;
}

} // namespace plat
