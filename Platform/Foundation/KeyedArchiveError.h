#pragma once
// Errors of the keyed archiver and unarchiver: one domain, one code per kind
// of failure. The description names what went wrong (and the file, where one
// is involved: kFilePathErrorKey).
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace plat {

PLAT_FOUNDATION_EXPORT extern const QString kKeyedArchiveErrorDomain;

enum class KeyedArchiveError : qint64 {
    NotAnArchive = 1, // not a binary property list, or a damaged one (truncated, bad offsets)
    CorruptArchive = 2, // a property list that is not a well-formed keyed archive (bad UIDs, classes, members)
    TooDeeplyNested = 3, // nesting beyond what the reader accepts
    UnknownClass = 4, // a class name no class is registered under
    ClassNotAllowed = 5, // a class the caller did not allow at that place
    WrongValueType = 6, // a key holds another type than the one asked for
    DecodingFailed = 7, // an object's decoder rejected the archive or threw
    EncodingFailed = 8, // a value that cannot be archived, or an encoder failed or threw
    FileReadFailed = 9,
    FileWriteFailed = 10,
};

// An error of kKeyedArchiveErrorDomain with that code and description.
PLAT_FOUNDATION_EXPORT ErrorPtr makeKeyedArchiveError(KeyedArchiveError code, const QString &description,
                                                      const QString &filePath = QString());

} // namespace plat
