#pragma once
// Archives written by libplist's binary writer instead of the archiver's own:
// the reference the archiver's output is held byte-identical to, by the
// tests and beside it in the benchmarks. Not for production use.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/EncodedArchive.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include <memory>

namespace plat {
class KeyedArchiver;
}

namespace plat::keyedarchive {

// As KeyedArchiver::archivedDataWithRootObject() / ...RootValue().
PLAT_FOUNDATION_EXPORT QByteArray referenceArchivedDataWithRootObject(const std::shared_ptr<const Coding> &root,
                                                                      ErrorPtr *error = nullptr);
PLAT_FOUNDATION_EXPORT QByteArray referenceArchivedDataWithRootValue(const QVariant &root, ErrorPtr *error = nullptr);

// The archiver's private parts, for this library: the reference writer, and
// archives whose bytes are written later (EncodedArchive).
struct KeyedArchiverReferenceAccess
{
    static void useReferenceWriter(KeyedArchiver &archiver);
    // Ends the archive as finishEncoding() does, leaving its bytes to be written.
    static EncodedArchive finishEncodingLater(KeyedArchiver &archiver, ErrorPtr *error);
};

} // namespace plat::keyedarchive
