#include "Shortcuts/GlobalShortcuts.h"

#include "MenuBar/MenuBarController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Shortcuts/GlobalShortcutTarget.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "QLXShared/Source/Logging/QLXLog.h"

const QString kGlobalShortcutsAvailabilityChanged = QStringLiteral("kGlobalShortcutsAvailabilityChanged");

namespace {

struct ShortcutRow
{
    const QString *key;
    GlobalShortcuts::Action action;
};

const std::vector<ShortcutRow> &shortcutRows()
{
    static const std::vector<ShortcutRow> rows {
        {&kShortcutStartRecording, &GlobalShortcutTarget::startRecording},
        {&kShortcutStopRecording, &GlobalShortcutTarget::stopRecording},
        {&kShortcutAbortRecording, &GlobalShortcutTarget::abortRecording},
        {&kShortcutPauseRecording, &GlobalShortcutTarget::pauseRecording},
        {&kShortcutRetakeRecording, &GlobalShortcutTarget::retakeRecording},
        {&kShortcutCameraFullScreen, &GlobalShortcutTarget::fullScreenCamera},
        {&kShortcutCameraPictureInPicture, &GlobalShortcutTarget::pictureInPictureCamera},
        {&kShortcutCameraHidden, &GlobalShortcutTarget::hideCamera},
        {&kShortcutSelectArea, &GlobalShortcutTarget::selectAreaForSelectedPreset},
        {&kShortcutToggleControlPanel, &GlobalShortcutTarget::toggleControlPanel},
    };
    return rows;
}

plat::UserDefaults &shortcutStore() { return plat::UserDefaults::standardUserDefaults(); }

// Runs the block now on the main thread, else queues it there.
void onMainThread(std::function<void()> block)
{
    if (plat::DispatchQueue::isMainThread())
        block();
    else
        plat::DispatchQueue::main()->async(std::move(block));
}

} // namespace

GlobalShortcuts::GlobalShortcuts(GlobalShortcutTarget &target)
    : GlobalShortcuts(target, plat::HotKeyCenter::shared())
{}

GlobalShortcuts::GlobalShortcuts(GlobalShortcutTarget &target, plat::HotKeyCenter &center)
    : m_target(target)
    , m_center(center)
    , m_alive(std::make_shared<bool>(true))
{}

GlobalShortcuts::~GlobalShortcuts()
{
    *m_alive = false;
    m_enabledToken.cancel();
    m_shortcutTokens.clear();
    for (const ShortcutRow &row : shortcutRows())
        m_center.unregisterHotKey(*row.key);
}

void GlobalShortcuts::setupRecordingHotKeys()
{
    m_enabledToken.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_enabledToken = shortcutStore().observe(kShortcutsEnabled, plat::ObservingOption::New,
                                             [this, alive](const plat::KeyValueChange &) {
                                                 onMainThread([this, alive] {
                                                     if (const auto live = alive.lock(); live && *live)
                                                         setupGlobalhotkeys();
                                                 });
                                             });
    setupGlobalhotkeys();
    for (const ShortcutRow &row : shortcutRows()) {
        if (QAction *item = m_target.menuItemForShortcut(*row.key))
            MenuBarController::bindMenuItem(item, *row.key);
    }
}

void GlobalShortcuts::setupGlobalhotkeys()
{
    for (const ShortcutRow &row : shortcutRows())
        bindHotKeyShortcut(*row.key, row.action);
}

void GlobalShortcuts::bindHotKeyShortcut(const QString &shortcutKey, Action action)
{
    // One observation per key: binding again replaces the earlier one.
    std::weak_ptr<bool> alive = m_alive;
    m_shortcutTokens[shortcutKey] = shortcutStore().observe(
        VortiqKelvanePreferences::keyForKeyPath(VortiqKelvanePreferences::keyPathForShortcut(shortcutKey)),
        plat::ObservingOption::Initial | plat::ObservingOption::New,
        [this, alive, shortcutKey, action](const plat::KeyValueChange &) {
            onMainThread([this, alive, shortcutKey, action] {
                if (const auto live = alive.lock(); live && *live)
                    shortcutChanged(shortcutKey, action);
            });
        });
}

void GlobalShortcuts::shortcutChanged(const QString &shortcutKey, Action action)
{
    const QVariantMap stored = shortcutStore().dictionaryForKey(shortcutKey);
    if (m_center.hotKeyWithIdentifier(shortcutKey))
        m_center.unregisterHotKey(shortcutKey);
    if (!VortiqKelvanePreferences::defaultController().shortcutsEnabled() || !stored.contains(kShortcutKeyCodeKey)) {
        setAvailable(shortcutKey, true);
        return;
    }
    const plat::KeyCombination combination {plat::VirtualKey::Code(stored.value(kShortcutKeyCodeKey).toUInt()),
                                            stored.value(kShortcutModifierFlagsKey).toULongLong()};
    GlobalShortcutTarget *target = &m_target;
    auto hotKey = plat::HotKey::create(shortcutKey, combination,
                                       [target, action](const plat::HotKey &sender) { (target->*action)(sender); });
    plat::ErrorPtr error;
    if (m_center.registerHotKey(hotKey, &error)) {
        setAvailable(shortcutKey, true);
        return;
    }
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Global shortcut %@ (%@) is not available: %@", shortcutKey,
           VortiqKelvanePreferences::stringForShortcut(shortcutKey), error ? error->localizedDescription() : QString());
    setAvailable(shortcutKey, false);
}

void GlobalShortcuts::setAvailable(const QString &shortcutKey, bool available)
{
    const bool changed = available ? m_unavailable.remove(shortcutKey) : !m_unavailable.contains(shortcutKey);
    if (!available)
        m_unavailable.insert(shortcutKey);
    if (changed)
        plat::NotificationCenter::defaultCenter().post(kGlobalShortcutsAvailabilityChanged);
}
