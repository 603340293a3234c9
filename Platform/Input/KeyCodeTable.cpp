#include "Platform/Input/KeyCodeTable.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

using VK = VirtualKey;

constexpr KeyCodeTable::Entry kEntries[] = {
    // Main block, by virtual code.
    {VK::kA, "AC01", 30, true},
    {VK::kS, "AC02", 31, true},
    {VK::kD, "AC03", 32, true},
    {VK::kF, "AC04", 33, true},
    {VK::kH, "AC06", 35, true},
    {VK::kG, "AC05", 34, true},
    {VK::kZ, "AB01", 44, true},
    {VK::kX, "AB02", 45, true},
    {VK::kC, "AB03", 46, true},
    {VK::kV, "AB04", 47, true},
    {VK::kISOSection, "LSGT", 86, true},
    {VK::kB, "AB05", 48, true},
    {VK::kQ, "AD01", 16, true},
    {VK::kW, "AD02", 17, true},
    {VK::kE, "AD03", 18, true},
    {VK::kR, "AD04", 19, true},
    {VK::kY, "AD06", 21, true},
    {VK::kT, "AD05", 20, true},
    {VK::k1, "AE01", 2, true},
    {VK::k2, "AE02", 3, true},
    {VK::k3, "AE03", 4, true},
    {VK::k4, "AE04", 5, true},
    {VK::k6, "AE06", 7, true},
    {VK::k5, "AE05", 6, true},
    {VK::kEqual, "AE12", 13, true},
    {VK::k9, "AE09", 10, true},
    {VK::k7, "AE07", 8, true},
    {VK::kMinus, "AE11", 12, true},
    {VK::k8, "AE08", 9, true},
    {VK::k0, "AE10", 11, true},
    {VK::kRightBracket, "AD12", 27, true},
    {VK::kO, "AD09", 24, true},
    {VK::kU, "AD07", 22, true},
    {VK::kLeftBracket, "AD11", 26, true},
    {VK::kI, "AD08", 23, true},
    {VK::kP, "AD10", 25, true},
    {VK::kReturn, "RTRN", 28, true},
    {VK::kL, "AC09", 38, true},
    {VK::kJ, "AC07", 36, true},
    {VK::kQuote, "AC11", 40, true},
    {VK::kK, "AC08", 37, true},
    {VK::kSemicolon, "AC10", 39, true},
    {VK::kBackslash, "BKSL", 43, true},
    {VK::kComma, "AB08", 51, true},
    {VK::kSlash, "AB10", 53, true},
    {VK::kN, "AB06", 49, true},
    {VK::kM, "AB07", 50, true},
    {VK::kPeriod, "AB09", 52, true},
    {VK::kTab, "TAB", 15, true},
    {VK::kSpace, "SPCE", 57, true},
    {VK::kGrave, "TLDE", 41, true},
    {VK::kDelete, "BKSP", 14, true},
    {VK::kEscape, "ESC", 1, true},
    // Modifier keys.
    {VK::kRightCommand, "RWIN", 126, true},
    {VK::kCommand, "LWIN", 125, true},
    {VK::kShift, "LFSH", 42, true},
    {VK::kCapsLock, "CAPS", 58, true},
    {VK::kOption, "LALT", 56, true},
    {VK::kControl, "LCTL", 29, true},
    {VK::kRightShift, "RTSH", 54, true},
    {VK::kRightOption, "RALT", 100, true},
    {VK::kRightControl, "RCTL", 97, true},
    {VK::kFunction, "", 0x1d0, true}, // beyond the X server's key codes
    // Keypad.
    {VK::kKeypadDecimal, "KPDL", 83, true},
    {VK::kKeypadMultiply, "KPMU", 55, true},
    {VK::kKeypadPlus, "KPAD", 78, true},
    {VK::kKeypadClear, "NMLK", 69, true},
    {VK::kKeypadDivide, "KPDV", 98, true},
    {VK::kKeypadEnter, "KPEN", 96, true},
    {VK::kKeypadMinus, "KPSU", 74, true},
    {VK::kKeypadEquals, "KPEQ", 117, true},
    {VK::kKeypad0, "KP0", 82, true},
    {VK::kKeypad1, "KP1", 79, true},
    {VK::kKeypad2, "KP2", 80, true},
    {VK::kKeypad3, "KP3", 81, true},
    {VK::kKeypad4, "KP4", 75, true},
    {VK::kKeypad5, "KP5", 76, true},
    {VK::kKeypad6, "KP6", 77, true},
    {VK::kKeypad7, "KP7", 71, true},
    {VK::kKeypad8, "KP8", 72, true},
    {VK::kKeypad9, "KP9", 73, true},
    // Sound keys.
    {VK::kVolumeUp, "VOL+", 115, true},
    {VK::kVolumeDown, "VOL-", 114, true},
    {VK::kMute, "MUTE", 113, true},
    // Function keys.
    {VK::kF1, "FK01", 59, true},
    {VK::kF2, "FK02", 60, true},
    {VK::kF3, "FK03", 61, true},
    {VK::kF4, "FK04", 62, true},
    {VK::kF5, "FK05", 63, true},
    {VK::kF6, "FK06", 64, true},
    {VK::kF7, "FK07", 65, true},
    {VK::kF8, "FK08", 66, true},
    {VK::kF9, "FK09", 67, true},
    {VK::kF10, "FK10", 68, true},
    {VK::kF11, "FK11", 87, true},
    {VK::kF12, "FK12", 88, true},
    {VK::kF13, "FK13", 183, true},
    {VK::kF14, "FK14", 184, true},
    {VK::kF15, "FK15", 185, true},
    {VK::kF16, "FK16", 186, true},
    {VK::kF17, "FK17", 187, true},
    {VK::kF18, "FK18", 188, true},
    {VK::kF19, "FK19", 189, true},
    {VK::kF20, "FK20", 190, true},
    // Navigation.
    {VK::kHelp, "INS", 110, true},
    {VK::kHome, "HOME", 102, true},
    {VK::kPageUp, "PGUP", 104, true},
    {VK::kForwardDelete, "DELE", 111, true},
    {VK::kEnd, "END", 107, true},
    {VK::kPageDown, "PGDN", 109, true},
    {VK::kLeftArrow, "LEFT", 105, true},
    {VK::kRightArrow, "RGHT", 106, true},
    {VK::kDownArrow, "DOWN", 108, true},
    {VK::kUpArrow, "UP", 103, true},
    {VK::kContextualMenu, "COMP", 127, true},
    // Japanese and Korean keyboards.
    {VK::kJISYen, "AE13", 124, true},
    {VK::kJISUnderscore, "AB11", 89, true},
    {VK::kJISKeypadComma, "JPCM", 95, true},
    {VK::kJISEisu, "HJCV", 123, true},
    {VK::kJISKana, "HNGL", 122, true},
    // Keys of PC keyboards that share a virtual code.
    {VK::kF13, "PRSC", 99, false},
    {VK::kF14, "SCLK", 70, false},
    {VK::kF15, "PAUS", 119, false},
    {VK::kHelp, "HELP", 138, false},
};

const KeyCodeTable::Entry *findByCode(VirtualKey::Code code)
{
    const auto found = std::find_if(std::begin(kEntries), std::end(kEntries),
                                    [code](const KeyCodeTable::Entry &e) { return e.primary && e.code == code; });
    return found == std::end(kEntries) ? nullptr : &*found;
}

bool isBetween(VirtualKey::Code code, VirtualKey::Code first, VirtualKey::Code last)
{
    return code >= first && code <= last;
}

bool isKeypadKey(VirtualKey::Code code)
{
    switch (code) {
    case VK::kKeypadDecimal:
    case VK::kKeypadMultiply:
    case VK::kKeypadPlus:
    case VK::kKeypadClear:
    case VK::kKeypadDivide:
    case VK::kKeypadEnter:
    case VK::kKeypadMinus:
    case VK::kKeypadEquals:
    case VK::kKeypad8:
    case VK::kKeypad9: return true;
    default: return isBetween(code, VK::kKeypad0, VK::kKeypad7);
    }
}

bool isArrowKey(VirtualKey::Code code) { return isBetween(code, VK::kLeftArrow, VK::kUpArrow); }

bool isFunctionKey(VirtualKey::Code code)
{
    switch (code) {
    case VK::kF1:
    case VK::kF2:
    case VK::kF3:
    case VK::kF4:
    case VK::kF5:
    case VK::kF6:
    case VK::kF7:
    case VK::kF8:
    case VK::kF9:
    case VK::kF10:
    case VK::kF11:
    case VK::kF12:
    case VK::kF13:
    case VK::kF14:
    case VK::kF15:
    case VK::kF16:
    case VK::kF17:
    case VK::kF18:
    case VK::kF19:
    case VK::kF20:
    case VK::kHelp:
    case VK::kHome:
    case VK::kPageUp:
    case VK::kForwardDelete:
    case VK::kEnd:
    case VK::kPageDown: return true;
    default: return isArrowKey(code);
    }
}

} // namespace

std::span<const KeyCodeTable::Entry> KeyCodeTable::entries() { return kEntries; }

std::optional<VirtualKey::Code> KeyCodeTable::codeForKeyName(QByteArrayView keyName)
{
    if (keyName.isEmpty())
        return std::nullopt;
    for (const Entry &entry : kEntries) {
        if (keyName == QByteArrayView(entry.keyName))
            return entry.code;
    }
    return std::nullopt;
}

QByteArray KeyCodeTable::keyNameForCode(VirtualKey::Code code)
{
    const Entry *entry = findByCode(code);
    return entry ? QByteArray(entry->keyName) : QByteArray();
}

std::optional<VirtualKey::Code> KeyCodeTable::codeForEvdevCode(std::uint32_t evdevCode)
{
    for (const Entry &entry : kEntries) {
        if (entry.evdevCode == evdevCode)
            return entry.code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> KeyCodeTable::evdevCodeForCode(VirtualKey::Code code)
{
    const Entry *entry = findByCode(code);
    return entry ? std::optional<std::uint32_t>(entry->evdevCode) : std::nullopt;
}

std::optional<VirtualKey::Code> KeyCodeTable::codeForEvdevXKeycode(std::uint32_t xKeycode)
{
    if (xKeycode < kEvdevToXKeycodeOffset)
        return std::nullopt;
    return codeForEvdevCode(xKeycode - kEvdevToXKeycodeOffset);
}

std::optional<std::uint32_t> KeyCodeTable::evdevXKeycodeForCode(VirtualKey::Code code)
{
    const std::optional<std::uint32_t> evdev = evdevCodeForCode(code);
    if (!evdev || *evdev + kEvdevToXKeycodeOffset > 255)
        return std::nullopt;
    return *evdev + kEvdevToXKeycodeOffset;
}

bool KeyCodeTable::isModifierKey(VirtualKey::Code code) { return isBetween(code, VK::kRightCommand, VK::kFunction); }

ModifierFlags::Flags KeyCodeTable::deviceFlagForModifierKey(VirtualKey::Code code)
{
    switch (code) {
    case VK::kControl: return ModifierFlags::kDeviceLeftControl;
    case VK::kShift: return ModifierFlags::kDeviceLeftShift;
    case VK::kRightShift: return ModifierFlags::kDeviceRightShift;
    case VK::kCommand: return ModifierFlags::kDeviceLeftCommand;
    case VK::kRightCommand: return ModifierFlags::kDeviceRightCommand;
    case VK::kOption: return ModifierFlags::kDeviceLeftOption;
    case VK::kRightOption: return ModifierFlags::kDeviceRightOption;
    case VK::kRightControl: return ModifierFlags::kDeviceRightControl;
    default: return 0;
    }
}

ModifierFlags::Flags KeyCodeTable::keyClassFlags(VirtualKey::Code code)
{
    ModifierFlags::Flags flags = 0;
    if (isKeypadKey(code) || isArrowKey(code))
        flags |= ModifierFlags::kNumericPad;
    if (isFunctionKey(code))
        flags |= ModifierFlags::kFunction;
    return flags;
}

} // namespace plat
