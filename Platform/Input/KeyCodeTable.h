#pragma once
// The one table between the X server's keys and the system's virtual key
// codes (VirtualKey.h), with the flags a key carries.
//
// Keys are matched by position. The X server names every key by its XKB key
// name ("AC01" is the key right of Caps Lock, "UP" the up arrow), whatever
// key codes the server uses and whatever the layout types; servers with
// evdev key codes (the usual ones, and the test server) number key k of the
// kernel as X key code k + 8. The event tap looks keys up by name through the
// server's key map and falls back to the evdev numbering.
//
// A few keys of PC keyboards have no key of their own among the virtual
// codes and share one (Print Screen, Scroll Lock and Pause are F13, F14 and
// F15; the dedicated Help key is Help, as Insert is): these entries only map
// towards the virtual codes, the way back gives the primary key.
//
// Threads: stateless; every function may be called from any thread.
#include "PlatformInputExport.h"

#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <cstdint>
#include <optional>
#include <span>

namespace plat {

class PLAT_INPUT_EXPORT KeyCodeTable
{
public:
    // The key code events carry for a key without a virtual code (sound and
    // media keys beyond the three sound keys, for instance).
    static constexpr std::int64_t kNoKeyCode = -1;

    struct Entry
    {
        VirtualKey::Code code;
        const char *keyName; // XKB key name; empty when the X server cannot report the key
        std::uint32_t evdevCode; // the kernel's key number
        bool primary; // false for keys that only map towards the virtual code
    };

    KeyCodeTable() = delete;

    // Every entry, primary ones first.
    static std::span<const Entry> entries();

    static std::optional<VirtualKey::Code> codeForKeyName(QByteArrayView keyName);
    // The primary key's name; empty when none.
    static QByteArray keyNameForCode(VirtualKey::Code code);

    static std::optional<VirtualKey::Code> codeForEvdevCode(std::uint32_t evdevCode);
    static std::optional<std::uint32_t> evdevCodeForCode(VirtualKey::Code code);

    // X key codes of a server that uses evdev key codes (evdev + 8).
    static std::optional<VirtualKey::Code> codeForEvdevXKeycode(std::uint32_t xKeycode);
    static std::optional<std::uint32_t> evdevXKeycodeForCode(VirtualKey::Code code);

    // Shift, Control, Option, Command (either side), Caps Lock and Function:
    // their presses and releases are flags-changed events, not key events.
    static bool isModifierKey(VirtualKey::Code code);
    // The device-dependent bit of a modifier key (which side is down); 0 for
    // other keys, Caps Lock and Function.
    static ModifierFlags::Flags deviceFlagForModifierKey(VirtualKey::Code code);
    // The flags a key event carries for the key itself: kNumericPad for keypad
    // keys and the arrows, kFunction for function, arrow and navigation keys.
    static ModifierFlags::Flags keyClassFlags(VirtualKey::Code code);

private:
    static constexpr std::uint32_t kEvdevToXKeycodeOffset = 8;
};

} // namespace plat
