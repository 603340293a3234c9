#pragma once
// Where the desktop's trash keeps files, by the freedesktop trash rules. One
// set of rules for everything that moves files to the trash, looks for them
// there, or asks whether a path lies in it.
//
//  - The home trash is "$XDG_DATA_HOME/Trash"; an unset or relative
//    XDG_DATA_HOME (relative values are invalid and ignored) means
//    "~/.local/share". Items on the volume of the user's home go there.
//  - Items on another volume go to that volume's "$top/.Trash/$uid" when
//    "$top/.Trash" is a real folder (not a symbolic link) with the sticky bit
//    set, else to "$top/.Trash-$uid". A ".Trash" that fails the check is never
//    used, neither for trashing nor for finding trashed items.
//
// Each trash folder holds "files" (the items) and "info" (a ".trashinfo"
// record per item). Nothing here creates folders.
//
// Threads: stateless; every function may be called from any thread (the
// environment is read at each call).
#include "PlatformFoundationExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace plat::TrashFolders {

// The home trash folder.
PLAT_FOUNDATION_EXPORT QString homeTrash();

// The trash folder that items on the volume mounted at `top` go to.
PLAT_FOUNDATION_EXPORT QString volumeTrash(const QString &top);

// The trash folder the item at `path` goes to; nullopt when nothing exists
// at the path or its volume cannot be told.
PLAT_FOUNDATION_EXPORT std::optional<QString> trashFor(const QString &path);

// Every trash folder that may hold an item that was at `path` (which need
// not exist any more): the home trash, then the usable trash folders of the
// volume holding the nearest existing folder above the path.
PLAT_FOUNDATION_EXPORT QStringList trashesThatMayHold(const QString &path);

} // namespace plat::TrashFolders
