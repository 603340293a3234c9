#pragma once
// Modifier flags of input events as the rest of the system stores them
// (shortcuts, presets and recorded events keep these numbers).
//
// The upper half holds the device-independent flags: which modifiers are in
// effect (Caps Lock is its locked state) and two key-class flags that a key
// event carries for the key itself (numeric pad, function keys). The lower
// half holds the device-dependent bits: which side's modifier key is down.
//
// Threads: stateless apart from the override of current(); every function
// may be called from any thread (current() asks the GUI application, which
// answers best on the main thread).
#include "PlatformInputExport.h"

#include <QtCore/Qt>

#include <cstdint>
#include <optional>

namespace plat {

class PLAT_INPUT_EXPORT ModifierFlags
{
public:
    using Flags = std::uint64_t;

    ModifierFlags() = delete;

    static constexpr Flags kCapsLock = 0x10000;
    static constexpr Flags kShift = 0x20000;
    static constexpr Flags kControl = 0x40000;
    static constexpr Flags kOption = 0x80000;
    static constexpr Flags kCommand = 0x100000;
    static constexpr Flags kNumericPad = 0x200000;
    static constexpr Flags kHelp = 0x400000;
    static constexpr Flags kFunction = 0x800000;
    static constexpr Flags kDeviceIndependentMask = 0xFFFF0000;

    static constexpr Flags kDeviceLeftControl = 0x1;
    static constexpr Flags kDeviceLeftShift = 0x2;
    static constexpr Flags kDeviceRightShift = 0x4;
    static constexpr Flags kDeviceLeftCommand = 0x8;
    static constexpr Flags kDeviceRightCommand = 0x10;
    static constexpr Flags kDeviceLeftOption = 0x20;
    static constexpr Flags kDeviceRightOption = 0x40;
    static constexpr Flags kDeviceRightControl = 0x2000;

    // Qt's modifiers on X11: Shift, Control, Alt (Option), Meta (the Super
    // key: Command) and Keypad (numeric pad).
    static Flags fromQt(Qt::KeyboardModifiers modifiers);
    // The reverse; flags without a Qt modifier (Caps Lock, Function, Help,
    // device bits) are left out.
    static Qt::KeyboardModifiers toQt(Flags flags);

    // The modifier keys held at the moment of the call (Qt's
    // queryKeyboardModifiers() through fromQt()); 0 without a GUI
    // application. While an override is set, the override.
    static Flags current();
    // Makes current() answer the flags (tests drive the keyboard this way);
    // nullopt ends the override.
    static void overrideCurrent(std::optional<Flags> flags);
};

} // namespace plat
