#pragma once
// Language test on the user's settings.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

namespace UserDefaultsLanguage {

// Whether the user's first preferred language begins with the code ("en",
// "de", "pt-BR"). The preferred languages are the settings' "AppleLanguages"
// array when it is set (for instance on the command line), else the
// system's interface languages. False when the list is empty or the code is
// empty.
QLXSHARED_EXPORT bool isLanguage(const QString &languageCode);

} // namespace UserDefaultsLanguage
