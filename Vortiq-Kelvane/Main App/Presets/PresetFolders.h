#pragma once
// The application's folders that presets use: the support folder (which
// holds the presets file) and the movies folder (where recordings go).
//
//   support: $XDG_DATA_HOME/Vortiq Kelvane
//   movies:  the user's videos folder (xdg-user-dir VIDEOS)/Vortiq Kelvane
//
// Stateless; thread-safe.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>

namespace PresetFolders {

// The support folder, made with its parents when missing; null when it
// cannot be made (logged "Unable to create Application Support directory %@: %@").
VORTIQKELVANEAPP_EXPORT QString vortiqApplicationSupportPath();
// The movies folder, made when missing; when that fails, logged ("Unable to
// create Movies directory %@: %@") and the videos folder itself.
VORTIQKELVANEAPP_EXPORT QString vortiqMoviesPath();

} // namespace PresetFolders
