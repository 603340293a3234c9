#pragma once
// The application's folders, worked out anew on every call and made (with
// their parents) when missing:
//
//   support:  $XDG_DATA_HOME/Vortiq Kelvane
//   movies:   the user's videos folder/Vortiq Kelvane
//   projects: the support folder/Projects
//   caches:   $XDG_CACHE_HOME/Vortiq Kelvane
//
// Something that is not a folder in the way (a plain file of that name) is an
// error like a folder that cannot be made: logged with the path and the
// reason; support, projects and caches then answer a null string, movies
// answers the videos folder itself.
//
// Stateless; thread-safe.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>

namespace AppFolders {

VORTIQKELVANEAPP_EXPORT extern const QString kApplicationFolderName; // "Vortiq Kelvane"
VORTIQKELVANEAPP_EXPORT extern const QString kProjectsFolderName; // "Projects"

VORTIQKELVANEAPP_EXPORT QString vortiqApplicationSupportPath();
VORTIQKELVANEAPP_EXPORT QString vortiqMoviesPath();
VORTIQKELVANEAPP_EXPORT QString vortiqProjectsPath();
VORTIQKELVANEAPP_EXPORT QString vortiqCachesPath();

// Makes the folder and its parents. False with the reason when it cannot be
// made or something else is in the way.
VORTIQKELVANEAPP_EXPORT bool makeFolder(const QString &path, QString *reason);

} // namespace AppFolders
