#pragma once
// Display strings of keys that type no printable character (function keys,
// arrows, navigation and editing keys, the keypad's Enter and Clear), by
// virtual key code (VirtualKey.h): what key-press captions and shortcut
// labels show for them. Keys without an entry (letters, digits,
// punctuation, modifier keys) show their own characters instead.
//
// Threads: stateless; every function may be called from any thread.
#include "PlatformInputExport.h"

#include <QtCore/QString>

#include <cstdint>

namespace plat {

class PLAT_INPUT_EXPORT SpecialKeyGlyphs
{
public:
    SpecialKeyGlyphs() = delete;

    // The display string of the key; a null string for keys without one
    // (any code outside the table, negative codes included).
    static QString glyphForKeyCode(std::int64_t keyCode);
};

} // namespace plat
