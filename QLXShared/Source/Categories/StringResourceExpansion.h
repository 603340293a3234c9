#pragma once
// Expansion of the "%RESOURCE%" token in texts that name bundled files
// (shader paths, profiles, scripts).
//
// Threads: stateless; may be called on any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <optional>

namespace StringResourceExpansion {

// nullopt for an empty text; otherwise the text with every "%RESOURCE%"
// replaced by the application's resource folder (see resourceFolderPath()).
QLXSHARED_EXPORT std::optional<QString> expandResourceToken(const QString &text);

// The folder of the application's installed resources (the main bundle's
// resource folder: share/vortiq-kelvane beside the folder of the running
// executable), without a trailing slash.
QLXSHARED_EXPORT QString resourceFolderPath();

} // namespace StringResourceExpansion
