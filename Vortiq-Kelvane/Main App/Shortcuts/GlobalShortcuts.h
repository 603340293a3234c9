#pragma once
// The ten global shortcuts of the recording commands. Each stored shortcut
// (VortiqKelvanePreferences: a dictionary of key code and modifier flags) is
// kept registered as a global hot key under its settings key, while
// "kShortcutsEnabled" is on; its action is the target's command. A changed
// shortcut first frees its old combination, then takes the new one; turning
// the setting off unregisters all ten, turning it on registers all ten from
// what is stored then. The main-menu items of the target show the same
// shortcuts (MenuBarController::bindMenuItem), whatever the setting.
//
// A combination that another program holds (or that the keyboard lacks) is
// logged and listed by unavailableShortcutKeys(); each change of that list is
// announced as kGlobalShortcutsAvailabilityChanged (no object), so the
// shortcut preferences can show it. A missing or cleared stored shortcut
// registers nothing.
//
// Threads: the main thread. Settings changed on another thread are followed
// on the main queue. The target outlives this object (its owner); the hot
// keys and observations end with it.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <memory>

class GlobalShortcutTarget;
namespace plat {
class HotKey;
class HotKeyCenter;
} // namespace plat

VORTIQKELVANEAPP_EXPORT extern const QString kGlobalShortcutsAvailabilityChanged;

class VORTIQKELVANEAPP_EXPORT GlobalShortcuts
{
public:
    using Action = void (GlobalShortcutTarget::*)(const plat::HotKey &sender);

    explicit GlobalShortcuts(GlobalShortcutTarget &target);
    // With another hot-key center than the application's.
    GlobalShortcuts(GlobalShortcutTarget &target, plat::HotKeyCenter &center);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts &) = delete;
    GlobalShortcuts &operator=(const GlobalShortcuts &) = delete;

    // Once during launch, after the preferences registered their defaults:
    // binds the hot keys and the menu items and follows "kShortcutsEnabled".
    // Repeating it observes once.
    void setupRecordingHotKeys();
    // Binds the ten hot keys again, in table order.
    void setupGlobalhotkeys();
    // Keeps one hot key in step with one stored shortcut.
    void bindHotKeyShortcut(const QString &shortcutKey, Action action);

    // The shortcut keys whose combination could not be registered.
    QSet<QString> unavailableShortcutKeys() const { return m_unavailable; }

private:
    void shortcutChanged(const QString &shortcutKey, Action action);
    void setAvailable(const QString &shortcutKey, bool available);

    GlobalShortcutTarget &m_target;
    plat::HotKeyCenter &m_center;
    plat::ObservationToken m_enabledToken;
    std::map<QString, plat::ObservationToken> m_shortcutTokens;
    QSet<QString> m_unavailable;
    std::shared_ptr<bool> m_alive;
};
