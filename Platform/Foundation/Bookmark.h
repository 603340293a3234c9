#pragma once
// Bookmarks: data that finds a file or folder again after it was renamed or
// moved, including into the desktop's trash (so that undoing a move to the
// trash finds the file there).
//
// A bookmark records the item's absolute path, its file identity (device and
// inode numbers), its kind (file or folder), its size, its modification
// time and, where the file system keeps one, its birth time, in a small
// versioned JSON document. Inode numbers are reused as soon as an item is
// gone, so a known birth time must match wherever an identity is trusted.
// Resolving looks, in this order:
//   1. at the recorded path, when the item there is the recorded one: the
//      same identity and birth (not stale), or a file of the same size and
//      modification time (a copy put back; stale). Another item that took the
//      path never answers for the recorded one;
//   2. for the recorded identity (same device, inode and kind, and the same
//      birth; without birth times, for files the same size and modification
//      time) in the folder
//      that held the item and in up to kIdentitySearchParentLevels folders
//      above it, each searched kIdentitySearchDepth levels deep;
//   3. in the trash folders that may hold it (TrashFolders): by identity, then by the
//      original path the trash recorded for an entry (with the same kind and
//      size).
// A bookmark resolved by steps 2 or 3 is stale: make a fresh one from the
// path it resolved to. Identity searches look at most kIdentitySearchEntryLimit
// directory entries, so a resolution never walks a whole disk, and never read
// the file systems the kernel makes up to show its own state (proc, sysfs,
// devtmpfs, cgroup, ..., known by their type in /proc/self/mountinfo): nothing
// is ever moved into them.
//
// Options: the security-scope bits of the desktop this system's archives came
// from are accepted and change nothing (there is no sandbox here).
//
// Threads: stateless; every function may be called from any thread.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace plat {

class PLAT_FOUNDATION_EXPORT Bookmark
{
public:
    // Creation and resolution options (bit values as stored in callers'
    // settings). Accepted and without effect here.
    static constexpr std::uint32_t kCreationSecurityScope = 1u << 11;
    static constexpr std::uint32_t kResolutionSecurityScope = 1u << 10;

    static constexpr int kFormatVersion = 1;
    static constexpr int kIdentitySearchParentLevels = 2;
    static constexpr int kIdentitySearchDepth = 4;
    static constexpr int kIdentitySearchEntryLimit = 20000;

    // Error codes (domain kPlatformErrorDomain); a missing item is reported as
    // a POSIX error of kPosixErrorDomain (ENOENT).
    static constexpr qint64 kBadBookmarkData = PlatformErrorCode::kBadBookmarkData;
    static constexpr qint64 kUnsupportedBookmarkVersion = PlatformErrorCode::kUnsupportedBookmarkVersion;
    static constexpr qint64 kBookmarkNotResolved = PlatformErrorCode::kBookmarkNotResolved;

    struct Resolution
    {
        QString path; // absolute path of the item found
        bool stale = false;
    };

    // The bookmark of an existing item (a relative path is taken relative to
    // the current folder). Empty data and *error when the item cannot be read.
    static QByteArray create(const QString &path, std::uint32_t options = 0, ErrorPtr *error = nullptr);

    // The item the bookmark finds (see above); nullopt and *error when the
    // data is damaged, of a newer version, or nothing is found.
    static std::optional<Resolution> resolve(const QByteArray &data, std::uint32_t options = 0,
                                             ErrorPtr *error = nullptr);

    // The path recorded in the bookmark (no file-system access); empty for
    // data that is not a bookmark.
    static QString recordedPath(const QByteArray &data);
};

} // namespace plat
