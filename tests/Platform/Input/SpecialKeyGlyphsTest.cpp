// Display strings of keys without a printable character.
#include "Platform/Input/SpecialKeyGlyphs.h"

#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include <gtest/gtest.h>

using plat::SpecialKeyGlyphs;
using plat::VirtualKey;

TEST(PlatformSpecialKeyGlyphs, NamedKeysHaveGlyphsAndTypingKeysHaveNone)
{
    const struct
    {
        std::int64_t code;
        QString text; // null: no entry
    } table[] = {
        {VirtualKey::kF1, QStringLiteral("F1")},
        {VirtualKey::kF12, QStringLiteral("F12")},
        {VirtualKey::kLeftArrow, QStringLiteral("\u2190")},
        {VirtualKey::kUpArrow, QStringLiteral("\u2191")},
        {VirtualKey::kForwardDelete, QStringLiteral("\u2326")},
        {VirtualKey::kPageDown, QStringLiteral("\u21DF")},
        {VirtualKey::kA, QString()},
        {VirtualKey::kSlash, QString()},
        {VirtualKey::kShift, QString()},
        {plat::KeyCodeTable::kNoKeyCode, QString()},
        {0x1000, QString()},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.code);
        const QString glyph = SpecialKeyGlyphs::glyphForKeyCode(row.code);
        EXPECT_EQ(glyph, row.text);
        EXPECT_EQ(glyph.isNull(), row.text.isNull());
    }
    // Every function key has its own label.
    EXPECT_EQ(SpecialKeyGlyphs::glyphForKeyCode(VirtualKey::kF20), QStringLiteral("F20"));
}
