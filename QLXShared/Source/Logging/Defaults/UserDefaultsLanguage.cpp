#include "QLXShared/Source/Logging/Defaults/UserDefaultsLanguage.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QLocale>

namespace UserDefaultsLanguage {

namespace {

QStringList preferredLanguages()
{
    const QVariantList configured = plat::UserDefaults::standardUserDefaults().arrayForKey(
        QStringLiteral("AppleLanguages"));
    if (!configured.isEmpty()) {
        QStringList languages;
        for (const QVariant &language : configured)
            languages << language.toString();
        return languages;
    }
    return QLocale::system().uiLanguages();
}

} // namespace

bool isLanguage(const QString &languageCode)
{
    if (languageCode.isEmpty())
        return false;
    const QStringList languages = preferredLanguages();
    return !languages.isEmpty() && languages.first().startsWith(languageCode);
}

} // namespace UserDefaultsLanguage
