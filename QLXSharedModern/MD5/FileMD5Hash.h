#pragma once
// The MD5 digest of a file, or of its first chunks, as 32 lowercase
// hexadecimal digits: the assets' partial digest reads at most 8,192 chunks of
// 131,072 bytes (the first 1 GiB of the file).
//
// Threads: stateless; runs on the caller's thread and reads the file in fixed
// chunks, never holding the whole file.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <cstddef>
#include <optional>

// Chunk size used when 0 is given.
inline constexpr std::size_t kFileMD5HashDefaultChunkSizeBytes = 4096;

// The digest of the file at the POSIX path. chunkSizeBytes 0 means 4,096
// bytes; chunkLimit 0 (or less) means the whole file, otherwise at most that
// many chunks are read. nullopt when the path is not a readable regular file
// (a folder included) or a read fails.
QLXSHAREDMODERN_EXPORT std::optional<QString> FileMD5HashCreateWithPath(const QString &path, std::size_t chunkSizeBytes,
                                                                        int chunkLimit);
