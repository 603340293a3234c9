#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"

#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"

namespace {

using plat::ModifierFlags;
using plat::VirtualKey;

struct KeyEntry
{
    VirtualKey::Code code;
    int qtKey;
    const char *text; // plain text; null: Qt's portable name of qtKey
    const char *shiftedText; // null: as text
    int shiftedQtKey; // the Qt key a shifted press reports; 0: none of its own
    bool keypad;
};

constexpr KeyEntry kKeys[] = {
    {VirtualKey::kA, Qt::Key_A, "a", "A", 0, false},
    {VirtualKey::kS, Qt::Key_S, "s", "S", 0, false},
    {VirtualKey::kD, Qt::Key_D, "d", "D", 0, false},
    {VirtualKey::kF, Qt::Key_F, "f", "F", 0, false},
    {VirtualKey::kH, Qt::Key_H, "h", "H", 0, false},
    {VirtualKey::kG, Qt::Key_G, "g", "G", 0, false},
    {VirtualKey::kZ, Qt::Key_Z, "z", "Z", 0, false},
    {VirtualKey::kX, Qt::Key_X, "x", "X", 0, false},
    {VirtualKey::kC, Qt::Key_C, "c", "C", 0, false},
    {VirtualKey::kV, Qt::Key_V, "v", "V", 0, false},
    {VirtualKey::kISOSection, Qt::Key_section, "\u00a7", "\u00b1", Qt::Key_plusminus, false},
    {VirtualKey::kB, Qt::Key_B, "b", "B", 0, false},
    {VirtualKey::kQ, Qt::Key_Q, "q", "Q", 0, false},
    {VirtualKey::kW, Qt::Key_W, "w", "W", 0, false},
    {VirtualKey::kE, Qt::Key_E, "e", "E", 0, false},
    {VirtualKey::kR, Qt::Key_R, "r", "R", 0, false},
    {VirtualKey::kY, Qt::Key_Y, "y", "Y", 0, false},
    {VirtualKey::kT, Qt::Key_T, "t", "T", 0, false},
    {VirtualKey::k1, Qt::Key_1, "1", "!", Qt::Key_Exclam, false},
    {VirtualKey::k2, Qt::Key_2, "2", "@", Qt::Key_At, false},
    {VirtualKey::k3, Qt::Key_3, "3", "#", Qt::Key_NumberSign, false},
    {VirtualKey::k4, Qt::Key_4, "4", "$", Qt::Key_Dollar, false},
    {VirtualKey::k6, Qt::Key_6, "6", "^", Qt::Key_AsciiCircum, false},
    {VirtualKey::k5, Qt::Key_5, "5", "%", Qt::Key_Percent, false},
    {VirtualKey::kEqual, Qt::Key_Equal, "=", "+", Qt::Key_Plus, false},
    {VirtualKey::k9, Qt::Key_9, "9", "(", Qt::Key_ParenLeft, false},
    {VirtualKey::k7, Qt::Key_7, "7", "&", Qt::Key_Ampersand, false},
    {VirtualKey::kMinus, Qt::Key_Minus, "-", "_", Qt::Key_Underscore, false},
    {VirtualKey::k8, Qt::Key_8, "8", "*", Qt::Key_Asterisk, false},
    {VirtualKey::k0, Qt::Key_0, "0", ")", Qt::Key_ParenRight, false},
    {VirtualKey::kRightBracket, Qt::Key_BracketRight, "]", "}", Qt::Key_BraceRight, false},
    {VirtualKey::kO, Qt::Key_O, "o", "O", 0, false},
    {VirtualKey::kU, Qt::Key_U, "u", "U", 0, false},
    {VirtualKey::kLeftBracket, Qt::Key_BracketLeft, "[", "{", Qt::Key_BraceLeft, false},
    {VirtualKey::kI, Qt::Key_I, "i", "I", 0, false},
    {VirtualKey::kP, Qt::Key_P, "p", "P", 0, false},
    {VirtualKey::kReturn, Qt::Key_Return, nullptr, nullptr, 0, false},
    {VirtualKey::kL, Qt::Key_L, "l", "L", 0, false},
    {VirtualKey::kJ, Qt::Key_J, "j", "J", 0, false},
    {VirtualKey::kQuote, Qt::Key_Apostrophe, "'", "\"", Qt::Key_QuoteDbl, false},
    {VirtualKey::kK, Qt::Key_K, "k", "K", 0, false},
    {VirtualKey::kSemicolon, Qt::Key_Semicolon, ";", ":", Qt::Key_Colon, false},
    {VirtualKey::kBackslash, Qt::Key_Backslash, "\\", "|", Qt::Key_Bar, false},
    {VirtualKey::kComma, Qt::Key_Comma, ",", "<", Qt::Key_Less, false},
    {VirtualKey::kSlash, Qt::Key_Slash, "/", "?", Qt::Key_Question, false},
    {VirtualKey::kN, Qt::Key_N, "n", "N", 0, false},
    {VirtualKey::kM, Qt::Key_M, "m", "M", 0, false},
    {VirtualKey::kPeriod, Qt::Key_Period, ".", ">", Qt::Key_Greater, false},
    {VirtualKey::kTab, Qt::Key_Tab, nullptr, nullptr, Qt::Key_Backtab, false},
    {VirtualKey::kSpace, Qt::Key_Space, " ", " ", 0, false},
    {VirtualKey::kGrave, Qt::Key_QuoteLeft, "`", "~", Qt::Key_AsciiTilde, false},
    {VirtualKey::kDelete, Qt::Key_Backspace, nullptr, nullptr, 0, false},
    {VirtualKey::kEscape, Qt::Key_Escape, nullptr, nullptr, 0, false},
    {VirtualKey::kKeypadDecimal, Qt::Key_Period, ".", ".", 0, true},
    {VirtualKey::kKeypadMultiply, Qt::Key_Asterisk, "*", "*", 0, true},
    {VirtualKey::kKeypadPlus, Qt::Key_Plus, "+", "+", 0, true},
    {VirtualKey::kKeypadClear, Qt::Key_Clear, nullptr, nullptr, 0, true},
    {VirtualKey::kKeypadDivide, Qt::Key_Slash, "/", "/", 0, true},
    {VirtualKey::kKeypadEnter, Qt::Key_Enter, nullptr, nullptr, 0, true},
    {VirtualKey::kKeypadMinus, Qt::Key_Minus, "-", "-", 0, true},
    {VirtualKey::kKeypadEquals, Qt::Key_Equal, "=", "=", 0, true},
    {VirtualKey::kKeypad0, Qt::Key_0, "0", "0", 0, true},
    {VirtualKey::kKeypad1, Qt::Key_1, "1", "1", 0, true},
    {VirtualKey::kKeypad2, Qt::Key_2, "2", "2", 0, true},
    {VirtualKey::kKeypad3, Qt::Key_3, "3", "3", 0, true},
    {VirtualKey::kKeypad4, Qt::Key_4, "4", "4", 0, true},
    {VirtualKey::kKeypad5, Qt::Key_5, "5", "5", 0, true},
    {VirtualKey::kKeypad6, Qt::Key_6, "6", "6", 0, true},
    {VirtualKey::kKeypad7, Qt::Key_7, "7", "7", 0, true},
    {VirtualKey::kKeypad8, Qt::Key_8, "8", "8", 0, true},
    {VirtualKey::kKeypad9, Qt::Key_9, "9", "9", 0, true},
    {VirtualKey::kVolumeUp, Qt::Key_VolumeUp, nullptr, nullptr, 0, false},
    {VirtualKey::kVolumeDown, Qt::Key_VolumeDown, nullptr, nullptr, 0, false},
    {VirtualKey::kMute, Qt::Key_VolumeMute, nullptr, nullptr, 0, false},
    {VirtualKey::kF1, Qt::Key_F1, nullptr, nullptr, 0, false},
    {VirtualKey::kF2, Qt::Key_F2, nullptr, nullptr, 0, false},
    {VirtualKey::kF3, Qt::Key_F3, nullptr, nullptr, 0, false},
    {VirtualKey::kF4, Qt::Key_F4, nullptr, nullptr, 0, false},
    {VirtualKey::kF5, Qt::Key_F5, nullptr, nullptr, 0, false},
    {VirtualKey::kF6, Qt::Key_F6, nullptr, nullptr, 0, false},
    {VirtualKey::kF7, Qt::Key_F7, nullptr, nullptr, 0, false},
    {VirtualKey::kF8, Qt::Key_F8, nullptr, nullptr, 0, false},
    {VirtualKey::kF9, Qt::Key_F9, nullptr, nullptr, 0, false},
    {VirtualKey::kF10, Qt::Key_F10, nullptr, nullptr, 0, false},
    {VirtualKey::kF11, Qt::Key_F11, nullptr, nullptr, 0, false},
    {VirtualKey::kF12, Qt::Key_F12, nullptr, nullptr, 0, false},
    {VirtualKey::kF13, Qt::Key_F13, nullptr, nullptr, 0, false},
    {VirtualKey::kF14, Qt::Key_F14, nullptr, nullptr, 0, false},
    {VirtualKey::kF15, Qt::Key_F15, nullptr, nullptr, 0, false},
    {VirtualKey::kF16, Qt::Key_F16, nullptr, nullptr, 0, false},
    {VirtualKey::kF17, Qt::Key_F17, nullptr, nullptr, 0, false},
    {VirtualKey::kF18, Qt::Key_F18, nullptr, nullptr, 0, false},
    {VirtualKey::kF19, Qt::Key_F19, nullptr, nullptr, 0, false},
    {VirtualKey::kF20, Qt::Key_F20, nullptr, nullptr, 0, false},
    {VirtualKey::kHelp, Qt::Key_Insert, nullptr, nullptr, 0, false},
    {VirtualKey::kHome, Qt::Key_Home, nullptr, nullptr, 0, false},
    {VirtualKey::kPageUp, Qt::Key_PageUp, nullptr, nullptr, 0, false},
    {VirtualKey::kForwardDelete, Qt::Key_Delete, nullptr, nullptr, 0, false},
    {VirtualKey::kEnd, Qt::Key_End, nullptr, nullptr, 0, false},
    {VirtualKey::kPageDown, Qt::Key_PageDown, nullptr, nullptr, 0, false},
    {VirtualKey::kLeftArrow, Qt::Key_Left, nullptr, nullptr, 0, false},
    {VirtualKey::kRightArrow, Qt::Key_Right, nullptr, nullptr, 0, false},
    {VirtualKey::kDownArrow, Qt::Key_Down, nullptr, nullptr, 0, false},
    {VirtualKey::kUpArrow, Qt::Key_Up, nullptr, nullptr, 0, false},
};

// The modifiers a shortcut carries.
constexpr quint64 kShortcutModifiers = ModifierFlags::kShift | ModifierFlags::kControl | ModifierFlags::kOption
                                       | ModifierFlags::kCommand;

const KeyEntry *entryForCode(qint64 code)
{
    for (const KeyEntry &entry : kKeys) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

QString portableName(int qtKey) { return QKeySequence(qtKey).toString(QKeySequence::PortableText); }

} // namespace

std::optional<int> KeyComboTransformer::qtKeyForCode(qint64 code)
{
    const KeyEntry *entry = entryForCode(code);
    return entry ? std::optional<int>(entry->qtKey) : std::nullopt;
}

std::optional<qint64> KeyComboTransformer::codeForQtKey(int qtKey, bool keypad)
{
    for (const KeyEntry &entry : kKeys) {
        if (entry.keypad == keypad && (entry.qtKey == qtKey || (entry.shiftedQtKey && entry.shiftedQtKey == qtKey)))
            return entry.code;
    }
    if (qtKey == Qt::Key_Help)
        return VirtualKey::kHelp;
    return std::nullopt;
}

bool KeyComboTransformer::isKeypadCode(qint64 code)
{
    const KeyEntry *entry = entryForCode(code);
    return entry && entry->keypad;
}

QString KeyComboTransformer::plainTextForCode(qint64 code) { return textForCode(code, 0); }

QString KeyComboTransformer::textForCode(qint64 code, quint64 flags)
{
    const KeyEntry *entry = entryForCode(code);
    if (!entry)
        return QString();
    const bool shifted = (flags & ModifierFlags::kShift) != 0;
    const char *text = shifted && entry->shiftedText ? entry->shiftedText : entry->text;
    return text ? QString::fromUtf8(text) : portableName(entry->qtKey);
}

QKeySequence KeyComboTransformer::keySequenceForKeyCombo(const KeyCombo &combo)
{
    const KeyEntry *entry = entryForCode(combo.code);
    if (!entry)
        return QKeySequence();
    Qt::KeyboardModifiers modifiers = ModifierFlags::toQt(combo.flags & kShortcutModifiers);
    if (entry->keypad)
        modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(entry->qtKey)));
}

std::optional<KeyCombo> KeyComboTransformer::keyComboForKeySequence(const QKeySequence &sequence)
{
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const std::optional<qint64> code = codeForQtKey(int(combination.key()), modifiers.testFlag(Qt::KeypadModifier));
    if (!code)
        return std::nullopt;
    return KeyCombo {ModifierFlags::fromQt(modifiers) & kShortcutModifiers, *code};
}
