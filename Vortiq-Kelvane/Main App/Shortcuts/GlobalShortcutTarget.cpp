#include "Shortcuts/GlobalShortcutTarget.h"

GlobalShortcutTarget::~GlobalShortcutTarget() = default;

QAction *GlobalShortcutTarget::menuItemForShortcut(const QString &) { return nullptr; }
