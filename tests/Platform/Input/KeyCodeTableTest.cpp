// The key table: virtual key codes (stored in shortcuts, presets and
// recorded events) against XKB key names and kernel key numbers, the flags
// keys carry, and Qt's modifiers.
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/InputEventType.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"

#include <gtest/gtest.h>

#include <set>

using plat::KeyCodeTable;
using plat::ModifierFlags;
using plat::VirtualKey;

namespace {

struct KeyCase
{
    VirtualKey::Code code;
    const char *keyName;
    std::uint32_t evdevCode;
};

// Codes the rest of the system names explicitly, with the key they must be.
const KeyCase kKnownKeys[] = {
    {0, "AC01", 30}, // A
    {1, "AC02", 31}, // S
    {2, "AC03", 32}, // D
    {3, "AC04", 33}, // F
    {5, "AC05", 34}, // G
    {8, "AB03", 46}, // C
    {15, "AD04", 19}, // R
    {18, "AE01", 2}, // 1
    {19, "AE02", 3}, // 2
    {20, "AE03", 4}, // 3
    {29, "AE10", 11}, // 0
    {35, "AD10", 25}, // P
    {36, "RTRN", 28}, // Return
    {37, "AC09", 38}, // L
    {38, "AC07", 36}, // J
    {40, "AC08", 37}, // K
    {44, "AB10", 53}, // /
    {46, "AB07", 50}, // M
    {47, "AB09", 52}, // .
    {48, "TAB", 15}, // Tab
    {49, "SPCE", 57}, // Space
    {50, "TLDE", 41}, // `
    {51, "BKSP", 14}, // Delete (Backspace)
    {53, "ESC", 1}, // Escape
    {54, "RWIN", 126}, // right Command
    {55, "LWIN", 125}, // Command
    {56, "LFSH", 42}, // Shift
    {57, "CAPS", 58}, // Caps Lock
    {58, "LALT", 56}, // Option
    {59, "LCTL", 29}, // Control
    {60, "RTSH", 54}, // right Shift
    {61, "RALT", 100}, // right Option
    {62, "RCTL", 97}, // right Control
    {67, "KPMU", 55}, // keypad *
    {69, "KPAD", 78}, // keypad +
    {76, "KPEN", 96}, // keypad Enter
    {82, "KP0", 82}, // keypad 0
    {92, "KP9", 73}, // keypad 9
    {96, "FK05", 63}, // F5
    {109, "FK10", 68}, // F10
    {111, "FK12", 88}, // F12
    {114, "INS", 110}, // Help at Insert's place
    {117, "DELE", 111}, // forward Delete
    {122, "FK01", 59}, // F1
    {123, "LEFT", 105}, {124, "RGHT", 106}, {125, "DOWN", 108}, {126, "UP", 103},
};

TEST(KeyCodeTable, KnownKeysMapBothWaysByNameAndByKernelNumber)
{
    for (const KeyCase &c : kKnownKeys) {
        SCOPED_TRACE(c.keyName);
        EXPECT_EQ(KeyCodeTable::codeForKeyName(c.keyName), c.code);
        EXPECT_EQ(KeyCodeTable::keyNameForCode(c.code), QByteArray(c.keyName));
        EXPECT_EQ(KeyCodeTable::codeForEvdevCode(c.evdevCode), c.code);
        EXPECT_EQ(KeyCodeTable::evdevCodeForCode(c.code), c.evdevCode);
        EXPECT_EQ(KeyCodeTable::codeForEvdevXKeycode(c.evdevCode + 8), c.code);
        EXPECT_EQ(KeyCodeTable::evdevXKeycodeForCode(c.code), c.evdevCode + 8);
    }
}

TEST(KeyCodeTable, EveryPrimaryEntryRoundTripsAndNoTwoShareAKey)
{
    std::set<VirtualKey::Code> codes;
    std::set<QByteArray> names;
    std::set<std::uint32_t> evdevCodes;
    for (const KeyCodeTable::Entry &entry : KeyCodeTable::entries()) {
        SCOPED_TRACE(entry.code);
        EXPECT_TRUE(names.insert(QByteArray(entry.keyName)).second || QByteArray(entry.keyName).isEmpty());
        EXPECT_TRUE(evdevCodes.insert(entry.evdevCode).second);
        EXPECT_EQ(KeyCodeTable::codeForEvdevCode(entry.evdevCode), entry.code);
        if (*entry.keyName) {
            EXPECT_EQ(KeyCodeTable::codeForKeyName(entry.keyName), entry.code);
        }
        if (!entry.primary)
            continue;
        EXPECT_TRUE(codes.insert(entry.code).second) << "two primary keys for one code";
        EXPECT_EQ(KeyCodeTable::evdevCodeForCode(entry.code), entry.evdevCode);
        EXPECT_EQ(KeyCodeTable::keyNameForCode(entry.code), QByteArray(entry.keyName));
    }
    // Every code of a full keyboard has its key: all of 0 ... 0x7E but the
    // numbers no key uses.
    const std::set<VirtualKey::Code> unused = {0x34, 0x42, 0x44, 0x46, 0x4D, 0x6C, 0x70};
    for (VirtualKey::Code code = 0; code <= 0x7E; ++code)
        EXPECT_EQ(codes.count(code), unused.count(code) ? 0u : 1u) << code;
    EXPECT_EQ(codes.size(), 0x7Fu - unused.size());
}

TEST(KeyCodeTable, KeysSharingACodeMapOnlyTowardsIt)
{
    const KeyCase shared[] = {{VirtualKey::kF13, "PRSC", 99},
                              {VirtualKey::kF14, "SCLK", 70},
                              {VirtualKey::kF15, "PAUS", 119},
                              {VirtualKey::kHelp, "HELP", 138}};
    for (const KeyCase &c : shared) {
        SCOPED_TRACE(c.keyName);
        EXPECT_EQ(KeyCodeTable::codeForKeyName(c.keyName), c.code);
        EXPECT_EQ(KeyCodeTable::codeForEvdevCode(c.evdevCode), c.code);
        EXPECT_NE(KeyCodeTable::keyNameForCode(c.code), QByteArray(c.keyName));
    }
}

TEST(KeyCodeTable, UnknownKeysAndCodesHaveNoMapping)
{
    EXPECT_FALSE(KeyCodeTable::codeForKeyName("I248"));
    EXPECT_FALSE(KeyCodeTable::codeForKeyName(""));
    EXPECT_FALSE(KeyCodeTable::codeForEvdevCode(0));
    EXPECT_FALSE(KeyCodeTable::codeForEvdevXKeycode(3));
    EXPECT_FALSE(KeyCodeTable::evdevCodeForCode(0x34));
    EXPECT_TRUE(KeyCodeTable::keyNameForCode(0xFF).isEmpty());
    // The Function key exists for the kernel but beyond the X server's codes.
    EXPECT_TRUE(KeyCodeTable::evdevCodeForCode(VirtualKey::kFunction).has_value());
    EXPECT_FALSE(KeyCodeTable::evdevXKeycodeForCode(VirtualKey::kFunction).has_value());
}

TEST(KeyCodeTable, ModifierKeysAndTheFlagsKeysCarry)
{
    for (VirtualKey::Code code = 0; code < 0x80; ++code) {
        const bool modifier = code >= VirtualKey::kRightCommand && code <= VirtualKey::kFunction;
        EXPECT_EQ(KeyCodeTable::isModifierKey(code), modifier) << code;
    }
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kControl), 0x1u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kShift), 0x2u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kRightShift), 0x4u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kCommand), 0x8u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kRightCommand), 0x10u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kOption), 0x20u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kRightOption), 0x40u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kRightControl), 0x2000u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kCapsLock), 0u);
    EXPECT_EQ(KeyCodeTable::deviceFlagForModifierKey(VirtualKey::kA), 0u);

    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kA), 0u);
    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kReturn), 0u);
    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kKeypad5), 0x200000u);
    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kKeypadEnter), 0x200000u);
    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kF20), 0x800000u);
    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kPageDown), 0x800000u);
    EXPECT_EQ(KeyCodeTable::keyClassFlags(VirtualKey::kDownArrow), 0xA00000u);
}

TEST(ModifierFlags, NumbersAndQtModifiers)
{
    EXPECT_EQ(ModifierFlags::kCapsLock, 0x10000u);
    EXPECT_EQ(ModifierFlags::kShift, 0x20000u);
    EXPECT_EQ(ModifierFlags::kControl, 0x40000u);
    EXPECT_EQ(ModifierFlags::kOption, 0x80000u);
    EXPECT_EQ(ModifierFlags::kCommand, 0x100000u);
    EXPECT_EQ(ModifierFlags::kNumericPad, 0x200000u);
    EXPECT_EQ(ModifierFlags::kHelp, 0x400000u);
    EXPECT_EQ(ModifierFlags::kFunction, 0x800000u);
    // Shift-Command, as stored for the default start-recording shortcut.
    EXPECT_EQ(ModifierFlags::fromQt(Qt::ShiftModifier | Qt::MetaModifier), 1179648u);
    EXPECT_EQ(ModifierFlags::fromQt(Qt::AltModifier | Qt::ControlModifier | Qt::KeypadModifier), 0x2C0000u);
    EXPECT_EQ(ModifierFlags::toQt(0x1E0000 | ModifierFlags::kCapsLock | ModifierFlags::kDeviceLeftShift),
              Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

TEST(InputEventType, MaskBitsAreTheTypeNumbers)
{
    using plat::InputEventType;
    const plat::InputEventMask clicksAndKeys = plat::inputEventMaskBit(InputEventType::LeftMouseDown)
                                               | plat::inputEventMaskBit(InputEventType::LeftMouseUp)
                                               | plat::inputEventMaskBit(InputEventType::RightMouseDown)
                                               | plat::inputEventMaskBit(InputEventType::RightMouseUp)
                                               | plat::inputEventMaskBit(InputEventType::KeyDown)
                                               | plat::inputEventMaskBit(InputEventType::KeyUp)
                                               | plat::inputEventMaskBit(InputEventType::FlagsChanged);
    EXPECT_EQ(clicksAndKeys, 7198u);
    const plat::InputEventMask withMotion = clicksAndKeys | plat::inputEventMaskBit(InputEventType::MouseMoved)
                                            | plat::inputEventMaskBit(InputEventType::LeftMouseDragged)
                                            | plat::inputEventMaskBit(InputEventType::RightMouseDragged);
    EXPECT_EQ(withMotion, 7422u);
    EXPECT_EQ(plat::inputEventMaskBit(InputEventType::TapDisabledByTimeout), 0u);
    EXPECT_TRUE(plat::inputEventMaskContains(plat::kInputEventMaskAll, InputEventType::OtherMouseDragged));
}

} // namespace
