#pragma once
// Default keyboard shortcuts in the form the shortcut recorder keeps them in
// the settings: under "<prefix> <autosave name>", a dictionary with
// "keyCode", "modifierFlags", "keyChars" and "keyCharsIgnoringModifiers".
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/Defaults/KeyCombo.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace UserDefaultsKeyCombo {

// The prefix of the recorder's settings keys.
inline constexpr const char *kAutosaveKeyPrefix = "QLXShortcutRecorder";

// The settings key of the shortcut saved under the autosave name.
QLXSHARED_EXPORT QString defaultsKeyForAutosaveName(const QString &autosaveName);
// " " for the space bar, else the key's text without modifiers
// (KeyComboTransformer::plainTextForCode).
QLXSHARED_EXPORT QString keyCharsForCode(const KeyCombo &combo);
// The key's text under the combination's flags (only Shift counts).
QLXSHARED_EXPORT QString keyCharsIgnoringModifiersForKeyCombo(const KeyCombo &combo);
// Stores the combination into `dictionary` under the autosave name's key,
// ready to be registered as a default shortcut.
QLXSHARED_EXPORT void setFactoryDefault(const KeyCombo &combo, const QString &autosaveName, QVariantMap &dictionary);

} // namespace UserDefaultsKeyCombo
