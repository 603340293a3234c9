#include "Platform/Input/SpecialKeyGlyphs.h"

#include "Platform/Input/VirtualKey.h"

#include <array>

namespace plat {

namespace {

struct SpecialKeyGlyph
{
    VirtualKey::Code code;
    const char16_t *text;
};

constexpr std::array<SpecialKeyGlyph, 41> kSpecialKeyGlyphs {{
    {VirtualKey::kF1, u"F1"},
    {VirtualKey::kF2, u"F2"},
    {VirtualKey::kF3, u"F3"},
    {VirtualKey::kF4, u"F4"},
    {VirtualKey::kF5, u"F5"},
    {VirtualKey::kF6, u"F6"},
    {VirtualKey::kF7, u"F7"},
    {VirtualKey::kF8, u"F8"},
    {VirtualKey::kF9, u"F9"},
    {VirtualKey::kF10, u"F10"},
    {VirtualKey::kF11, u"F11"},
    {VirtualKey::kF12, u"F12"},
    {VirtualKey::kF13, u"F13"},
    {VirtualKey::kF14, u"F14"},
    {VirtualKey::kF15, u"F15"},
    {VirtualKey::kF16, u"F16"},
    {VirtualKey::kF17, u"F17"},
    {VirtualKey::kF18, u"F18"},
    {VirtualKey::kF19, u"F19"},
    {VirtualKey::kF20, u"F20"},
    {VirtualKey::kLeftArrow, u"\u2190"}, // ←
    {VirtualKey::kRightArrow, u"\u2192"}, // →
    {VirtualKey::kDownArrow, u"\u2193"}, // ↓
    {VirtualKey::kUpArrow, u"\u2191"}, // ↑
    {VirtualKey::kHome, u"\u2196"}, // ↖
    {VirtualKey::kEnd, u"\u2198"}, // ↘
    {VirtualKey::kPageUp, u"\u21DE"}, // ⇞
    {VirtualKey::kPageDown, u"\u21DF"}, // ⇟
    {VirtualKey::kForwardDelete, u"\u2326"}, // ⌦
    {VirtualKey::kDelete, u"\u232B"}, // ⌫
    {VirtualKey::kReturn, u"\u21A9"}, // ↩
    {VirtualKey::kTab, u"\u21E5"}, // ⇥
    {VirtualKey::kEscape, u"\u238B"}, // ⎋
    {VirtualKey::kSpace, u"Space"},
    {VirtualKey::kHelp, u"Help"},
    {VirtualKey::kKeypadEnter, u"\u2324"}, // ⌤
    {VirtualKey::kKeypadClear, u"\u2327"}, // ⌧
    {VirtualKey::kContextualMenu, u"Menu"},
    {VirtualKey::kVolumeUp, u"\U0001F50A"}, // 🔊
    {VirtualKey::kVolumeDown, u"\U0001F509"}, // 🔉
    {VirtualKey::kMute, u"\U0001F507"}, // 🔇
}};

} // namespace

QString SpecialKeyGlyphs::glyphForKeyCode(std::int64_t keyCode)
{
    for (const SpecialKeyGlyph &glyph : kSpecialKeyGlyphs) {
        if (glyph.code == keyCode)
            return QString::fromUtf16(glyph.text);
    }
    return QString();
}

} // namespace plat
