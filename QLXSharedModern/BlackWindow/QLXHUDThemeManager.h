#pragma once
// The heads-up controls' themes by key. "gradientTheme" (the controls'
// default key) is a QLXDarkGradientHUDTheme; a key nobody registered gets
// that default theme, so an archive naming an unknown key still draws.
//
// Threads: main thread (drawing and control set-up).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/BlackWindow/QLXHUDGradientTheme.h"

#include <QtCore/QHash>
#include <QtCore/QString>

class QLXSHAREDMODERN_EXPORT QLXHUDThemeManager
{
public:
    static const QString kDefaultThemeKey; // "gradientTheme"

    static QLXHUDThemeManager &sharedThemeManager();

    // The theme for the key; the default theme for an unknown or empty key.
    QLXHUDGradientThemeRef themeForKey(const QString &key) const;
    // Registers (or replaces) the theme for a key; null removes it (the
    // default key always keeps a theme).
    void setTheme(const QString &key, const QLXHUDGradientThemeRef &theme);
    bool hasThemeForKey(const QString &key) const { return m_themes.contains(key); }

private:
    QLXHUDThemeManager();

    QHash<QString, QLXHUDGradientThemeRef> m_themes;
};
