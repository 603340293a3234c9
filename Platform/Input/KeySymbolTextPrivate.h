#pragma once
// The text of a key event as callers expect it: keys that type nothing get
// the function-key characters of the private-use area (U+F700 up arrow,
// U+F701 down, U+F702 left, U+F703 right, U+F704 F1 … U+F726 F35, U+F727
// Insert, U+F728 forward Delete, U+F729 Home, U+F72B End, U+F72C Page Up,
// U+F72D Page Down, …), Backspace is U+007F and keypad Enter U+0003;
// everything else is the text the keyboard layout gives.
//
// Internal to PlatformInput.
// Threads: stateless; any thread.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

namespace plat {

class KeySymbolTextPrivate
{
public:
    KeySymbolTextPrivate() = delete;

    // keysym: the X key symbol; layoutText: the layout's UTF-8 text for it.
    static QString textForKeysym(std::uint32_t keysym, const QByteArray &layoutText);
};

} // namespace plat
