#pragma once
// Virtual key codes: the numbers by which the rest of the system names keys
// (stored in shortcuts, presets and recorded events). A code names a key's
// position on a US (ANSI) keyboard, not the character the active layout puts
// there: kA is the key right of Caps Lock whatever it types.
//
// Threads: plain constants; usable on every thread. KeyCodeTable maps them to
// and from the X server's keys.
#include <cstdint>

namespace plat {

struct VirtualKey
{
    using Code = std::uint16_t;

    // Letters, digits and punctuation of the main block.
    static constexpr Code kA = 0x00;
    static constexpr Code kS = 0x01;
    static constexpr Code kD = 0x02;
    static constexpr Code kF = 0x03;
    static constexpr Code kH = 0x04;
    static constexpr Code kG = 0x05;
    static constexpr Code kZ = 0x06;
    static constexpr Code kX = 0x07;
    static constexpr Code kC = 0x08;
    static constexpr Code kV = 0x09;
    static constexpr Code kISOSection = 0x0A; // the extra key beside left Shift on ISO keyboards
    static constexpr Code kB = 0x0B;
    static constexpr Code kQ = 0x0C;
    static constexpr Code kW = 0x0D;
    static constexpr Code kE = 0x0E;
    static constexpr Code kR = 0x0F;
    static constexpr Code kY = 0x10;
    static constexpr Code kT = 0x11;
    static constexpr Code k1 = 0x12;
    static constexpr Code k2 = 0x13;
    static constexpr Code k3 = 0x14;
    static constexpr Code k4 = 0x15;
    static constexpr Code k6 = 0x16;
    static constexpr Code k5 = 0x17;
    static constexpr Code kEqual = 0x18;
    static constexpr Code k9 = 0x19;
    static constexpr Code k7 = 0x1A;
    static constexpr Code kMinus = 0x1B;
    static constexpr Code k8 = 0x1C;
    static constexpr Code k0 = 0x1D;
    static constexpr Code kRightBracket = 0x1E;
    static constexpr Code kO = 0x1F;
    static constexpr Code kU = 0x20;
    static constexpr Code kLeftBracket = 0x21;
    static constexpr Code kI = 0x22;
    static constexpr Code kP = 0x23;
    static constexpr Code kReturn = 0x24;
    static constexpr Code kL = 0x25;
    static constexpr Code kJ = 0x26;
    static constexpr Code kQuote = 0x27;
    static constexpr Code kK = 0x28;
    static constexpr Code kSemicolon = 0x29;
    static constexpr Code kBackslash = 0x2A;
    static constexpr Code kComma = 0x2B;
    static constexpr Code kSlash = 0x2C;
    static constexpr Code kN = 0x2D;
    static constexpr Code kM = 0x2E;
    static constexpr Code kPeriod = 0x2F;
    static constexpr Code kTab = 0x30;
    static constexpr Code kSpace = 0x31;
    static constexpr Code kGrave = 0x32;
    static constexpr Code kDelete = 0x33; // Backspace
    static constexpr Code kEscape = 0x35;

    // Modifier keys.
    static constexpr Code kRightCommand = 0x36;
    static constexpr Code kCommand = 0x37;
    static constexpr Code kShift = 0x38;
    static constexpr Code kCapsLock = 0x39;
    static constexpr Code kOption = 0x3A;
    static constexpr Code kControl = 0x3B;
    static constexpr Code kRightShift = 0x3C;
    static constexpr Code kRightOption = 0x3D;
    static constexpr Code kRightControl = 0x3E;
    static constexpr Code kFunction = 0x3F;

    // Keypad.
    static constexpr Code kKeypadDecimal = 0x41;
    static constexpr Code kKeypadMultiply = 0x43;
    static constexpr Code kKeypadPlus = 0x45;
    static constexpr Code kKeypadClear = 0x47; // Num Lock's place
    static constexpr Code kKeypadDivide = 0x4B;
    static constexpr Code kKeypadEnter = 0x4C;
    static constexpr Code kKeypadMinus = 0x4E;
    static constexpr Code kKeypadEquals = 0x51;
    static constexpr Code kKeypad0 = 0x52;
    static constexpr Code kKeypad1 = 0x53;
    static constexpr Code kKeypad2 = 0x54;
    static constexpr Code kKeypad3 = 0x55;
    static constexpr Code kKeypad4 = 0x56;
    static constexpr Code kKeypad5 = 0x57;
    static constexpr Code kKeypad6 = 0x58;
    static constexpr Code kKeypad7 = 0x59;
    static constexpr Code kKeypad8 = 0x5B;
    static constexpr Code kKeypad9 = 0x5C;

    // Sound keys.
    static constexpr Code kVolumeUp = 0x48;
    static constexpr Code kVolumeDown = 0x49;
    static constexpr Code kMute = 0x4A;

    // Function keys.
    static constexpr Code kF1 = 0x7A;
    static constexpr Code kF2 = 0x78;
    static constexpr Code kF3 = 0x63;
    static constexpr Code kF4 = 0x76;
    static constexpr Code kF5 = 0x60;
    static constexpr Code kF6 = 0x61;
    static constexpr Code kF7 = 0x62;
    static constexpr Code kF8 = 0x64;
    static constexpr Code kF9 = 0x65;
    static constexpr Code kF10 = 0x6D;
    static constexpr Code kF11 = 0x67;
    static constexpr Code kF12 = 0x6F;
    static constexpr Code kF13 = 0x69;
    static constexpr Code kF14 = 0x6B;
    static constexpr Code kF15 = 0x71;
    static constexpr Code kF16 = 0x6A;
    static constexpr Code kF17 = 0x40;
    static constexpr Code kF18 = 0x4F;
    static constexpr Code kF19 = 0x50;
    static constexpr Code kF20 = 0x5A;

    // Navigation.
    static constexpr Code kHelp = 0x72; // Insert's place
    static constexpr Code kHome = 0x73;
    static constexpr Code kPageUp = 0x74;
    static constexpr Code kForwardDelete = 0x75;
    static constexpr Code kEnd = 0x77;
    static constexpr Code kPageDown = 0x79;
    static constexpr Code kLeftArrow = 0x7B;
    static constexpr Code kRightArrow = 0x7C;
    static constexpr Code kDownArrow = 0x7D;
    static constexpr Code kUpArrow = 0x7E;
    static constexpr Code kContextualMenu = 0x6E;

    // Japanese keyboards.
    static constexpr Code kJISYen = 0x5D;
    static constexpr Code kJISUnderscore = 0x5E;
    static constexpr Code kJISKeypadComma = 0x5F;
    static constexpr Code kJISEisu = 0x66;
    static constexpr Code kJISKana = 0x68;
};

} // namespace plat
