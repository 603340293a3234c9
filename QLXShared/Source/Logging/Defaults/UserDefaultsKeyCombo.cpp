#include "QLXShared/Source/Logging/Defaults/UserDefaultsKeyCombo.h"

#include "Platform/Input/VirtualKey.h"
#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"

namespace UserDefaultsKeyCombo {

QString defaultsKeyForAutosaveName(const QString &autosaveName)
{
    return QString::fromLatin1(kAutosaveKeyPrefix) + QLatin1Char(' ') + autosaveName;
}

QString keyCharsForCode(const KeyCombo &combo)
{
    if (combo.code == plat::VirtualKey::kSpace)
        return QStringLiteral(" ");
    return KeyComboTransformer::plainTextForCode(combo.code);
}

QString keyCharsIgnoringModifiersForKeyCombo(const KeyCombo &combo)
{
    return KeyComboTransformer::textForCode(combo.code, combo.flags);
}

void setFactoryDefault(const KeyCombo &combo, const QString &autosaveName, QVariantMap &dictionary)
{
    QVariantMap shortcut;
    shortcut.insert(QStringLiteral("keyCode"), qint64(combo.code));
    shortcut.insert(QStringLiteral("modifierFlags"), quint64(combo.flags));
    shortcut.insert(QStringLiteral("keyChars"), keyCharsForCode(combo));
    shortcut.insert(QStringLiteral("keyCharsIgnoringModifiers"), keyCharsIgnoringModifiersForKeyCombo(combo));
    dictionary.insert(defaultsKeyForAutosaveName(autosaveName), shortcut);
}

} // namespace UserDefaultsKeyCombo
