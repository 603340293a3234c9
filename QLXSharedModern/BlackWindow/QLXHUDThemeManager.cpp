#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"

#include "QLXSharedModern/BlackWindow/QLXDarkGradientHUDTheme.h"

const QString QLXHUDThemeManager::kDefaultThemeKey = QStringLiteral("gradientTheme");

QLXHUDThemeManager &QLXHUDThemeManager::sharedThemeManager()
{
    static QLXHUDThemeManager manager;
    return manager;
}

QLXHUDThemeManager::QLXHUDThemeManager()
{
    m_themes.insert(kDefaultThemeKey, std::make_shared<QLXDarkGradientHUDTheme>());
}

QLXHUDGradientThemeRef QLXHUDThemeManager::themeForKey(const QString &key) const
{
    const auto found = m_themes.constFind(key);
    if (found != m_themes.constEnd())
        return found.value();
    return m_themes.value(kDefaultThemeKey);
}

void QLXHUDThemeManager::setTheme(const QString &key, const QLXHUDGradientThemeRef &theme)
{
    if (theme) {
        m_themes.insert(key, theme);
        return;
    }
    if (key == kDefaultThemeKey)
        m_themes.insert(key, std::make_shared<QLXDarkGradientHUDTheme>());
    else
        m_themes.remove(key);
}
