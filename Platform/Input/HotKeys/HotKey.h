#pragma once
// One global hot key: an identifier, a key combination (a virtual key code
// and modifier flags, the numbers shortcuts are stored with) and the action
// it runs. Registered with a HotKeyCenter, it fires whatever application
// has the keyboard focus.
//
// Modifiers: Shift, Control, Option (the Alt modifier of the key map) and
// Command (the Super modifier); other flag bits are ignored. Caps Lock, Num
// Lock and Scroll Lock never matter: the key fires in every lock state.
//
// Threads: immutable once made; usable on every thread. The action runs on
// the main thread.
#include "PlatformInputExport.h"

#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace plat {

struct KeyCombination
{
    VirtualKey::Code keyCode = 0;
    ModifierFlags::Flags modifierFlags = 0;

    // Only the four modifiers a hot key can hold.
    static constexpr ModifierFlags::Flags kHotKeyModifiers = ModifierFlags::kShift | ModifierFlags::kControl
                                                             | ModifierFlags::kOption | ModifierFlags::kCommand;
    ModifierFlags::Flags hotKeyModifiers() const { return modifierFlags & kHotKeyModifiers; }

    friend bool operator==(const KeyCombination &a, const KeyCombination &b)
    {
        return a.keyCode == b.keyCode && a.hotKeyModifiers() == b.hotKeyModifiers();
    }
};

class PLAT_INPUT_EXPORT HotKey
{
public:
    using Action = std::function<void(const HotKey &hotKey)>;

    static std::shared_ptr<HotKey> create(QString identifier, KeyCombination combination, Action action);

    const QString &identifier() const { return m_identifier; }
    const KeyCombination &keyCombination() const { return m_combination; }
    // Runs the action (main thread).
    void fire() const;

    HotKey(QString identifier, KeyCombination combination, Action action);

private:
    const QString m_identifier;
    const KeyCombination m_combination;
    const Action m_action;
};

using HotKeyPtr = std::shared_ptr<HotKey>;

} // namespace plat
