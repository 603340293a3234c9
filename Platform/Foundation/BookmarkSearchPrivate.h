#pragma once
// The identity search behind Bookmark::resolve (steps 2 and 3 of
// Bookmark.h), open to its tests.
#include "PlatformFoundationExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <set>
#include <sys/types.h>

namespace plat::bookmarksearch {

// Hears each folder a search reads, as it reads it.
using FolderObserver = std::function<void(const QString &folder)>;

// The devices of the mounted file systems the kernel makes up to show its own
// state (proc, sysfs, devtmpfs, cgroup, debugfs, ...), by their type in
// /proc/self/mountinfo; empty when that cannot be read. A renamed item never
// lands on one, so identity searches never read their folders.
PLAT_FOUNDATION_EXPORT std::set<dev_t> kernelFileSystemDevices();

// The item with the bookmark's identity at most `maxDepth` folder levels below
// `root`, searched as resolving does (breadth first, at most
// Bookmark::kIdentitySearchEntryLimit entries); nullopt when none is found or
// the data is not a bookmark.
PLAT_FOUNDATION_EXPORT std::optional<QString> findBelow(const QByteArray &bookmark, const QString &root, int maxDepth,
                                                        const FolderObserver &onFolder = {});

} // namespace plat::bookmarksearch
