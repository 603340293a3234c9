#pragma once
// Archives written by libplist's binary writer instead of the archiver's own:
// the reference the archiver's output is held byte-identical to, by the
// tests and beside it in the benchmarks. Not for production use.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Coding.h"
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

struct KeyedArchiverReferenceAccess
{
    static void useReferenceWriter(KeyedArchiver &archiver);
};

} // namespace plat::keyedarchive
