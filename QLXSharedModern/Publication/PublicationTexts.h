#pragma once
// Human texts of the export options and publications: looked up in the
// application's string tables with the English text (or a named key) as key;
// without a translation the default text is shown, or the key itself when
// there is no default.
//
// Threads: any thread (the bundle's tables are cached under its own lock).
#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include <QtCore/QString>

namespace publication_texts {

inline QString localized(const QString &key, const QString &defaultText = QString())
{
    const auto bundle = LocalizationBundle::mainBundle();
    if (bundle)
        return bundle->localizedStringForKey(key, defaultText, QString());
    return defaultText.isEmpty() ? key : defaultText;
}

} // namespace publication_texts
