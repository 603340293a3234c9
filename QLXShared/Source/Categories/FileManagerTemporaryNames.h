#pragma once
// Temporary names: the private temporary directory and free names in it.
//
// The "temporary directory" of the helpers is a private folder of this
// user (mode 0700): "vortiq-kelvane-<uid>" under $XDG_RUNTIME_DIR, or under
// the system temp folder when there is no runtime folder, made on first use
// and checked to belong to this user; when that cannot be had, a fresh
// folder made by mkdtemp in the same place. Names handed out in it can be
// predictable because nobody else can write there.
//
// One of the file-system helpers of the FileManagerNameForTempFile family
// (namespace FileManagerNameForTempFile, one header per kind of helper).
// Paths are QString file paths; functions that read attributes do not follow
// a symbolic link at the path itself.
//
// Threads: any thread; the temporary-name counter is atomic, nothing else is shared.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace FileManagerNameForTempFile {

// The private temporary directory described above; nullopt when none can be
// made.
QLXSHARED_EXPORT std::optional<QString> temporaryDirectory();

// A free path folder/prefix_number (the number from a process-wide counter);
// with no folder, logs a warning and uses the temporary directory ("" when
// there is none). Nothing is created.
QLXSHARED_EXPORT QString nameForTempFile(const std::optional<QString> &folder, const QString &prefix);
// The same in the temporary directory.
QLXSHARED_EXPORT QString nameForTempFileWithPrefix(const QString &prefix);
// The same in the temporary directory with the prefix "temp".
QLXSHARED_EXPORT QString nameForTempFile();

// A path folder/<template with its trailing X characters replaced by random
// letters and digits>.<extension> at which nothing exists. The name is
// reserved by creating the file exclusively and then removed again, so the
// path does not exist when this returns; use it in the temporary directory.
// nullopt when no such name can be made in the folder.
QLXSHARED_EXPORT std::optional<QString> guaranteedUniqueURLInTemporaryFolder(const QString &folder,
                                                                             const QString &filenameWithXs,
                                                                             const QString &extension);

// The name inside the temporary directory; nullopt when there is none.
QLXSHARED_EXPORT std::optional<QString> fileInTempDir(const QString &name);

// Makes a new folder at nameForTempFileWithPrefix(prefix) and answers the
// path of a file in it named like the existing file's last path component;
// nullopt when the folder cannot be made. Nothing is copied.
QLXSHARED_EXPORT std::optional<QString> tempFileURLForExistingFile(const QString &existingFile, const QString &prefix);

// A free path "<application id>_<random 0…100000>" in the temporary
// directory (the bundle's identifier, ApplicationIdentification; "no_app_id"
// when it has none); nullopt when there is no temporary directory.
QLXSHARED_EXPORT std::optional<QString> newTmpFilePath();

} // namespace FileManagerNameForTempFile

// A random integer between a and b, both included (either order).
QLXSHARED_EXPORT std::int32_t RandomIntBetween(std::int32_t a, std::int32_t b);
