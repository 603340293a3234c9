// libFuzzer target for the keyed unarchiver. Any input must decode into a
// graph or fail with an error; a decoded graph must archive again, byte for
// byte as libplist's writer writes it, and that archive must decode without
// error. Anything else aborts.
#include "KeyedArchiveFuzzClasses.h"

#include "Platform/Foundation/KeyedArchiveReferenceWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace archivefuzz;
using plat::KeyedArchiver;
using plat::KeyedUnarchiver;

namespace {

[[noreturn]] void failInvariant(const char *what, const plat::ErrorPtr &error)
{
    std::fprintf(stderr, "invariant broken: %s (%s)\n", what, error ? qPrintable(error->description()) : "no error");
    std::abort();
}

// What was decoded is archivable, and its archive reads back.
void checkRoundTrip(const QVariant &decoded)
{
    plat::ErrorPtr error;
    const QByteArray again = KeyedArchiver::archivedDataWithRootValue(decoded, &error);
    if (again.isEmpty())
        failInvariant("a decoded graph could not be archived again", error);
    if (plat::keyedarchive::referenceArchivedDataWithRootValue(decoded) != again)
        failInvariant("the archiver's writer and libplist's wrote the graph differently", error);
    const QVariant copy = KeyedUnarchiver::unarchivedObjectOfClasses({kNodeClass}, again, &error);
    if (error)
        failInvariant("a re-archived graph did not decode", error);
    if (copy.isValid() != decoded.isValid())
        failInvariant("a re-archived graph decoded as something else", error);
    dismantle(copy);
}

void decodeWithOneShotHelper(const QByteArray &bytes)
{
    plat::ErrorPtr error;
    const QVariant root = KeyedUnarchiver::unarchivedObjectOfClasses({kNodeClass}, bytes, &error);
    if (root.isValid() && error)
        failInvariant("a value came back together with an error", error);
    if (error && error->localizedDescription().isEmpty())
        failInvariant("an error without a description", error);
    if (root.isValid())
        checkRoundTrip(root);
    dismantle(root);
}

void decodeWithSubstitutions(const QByteArray &bytes)
{
    KeyedUnarchiver unarchiver(bytes);
    unarchiver.setClass(kNodeClass, kOldNodeClass);
    unarchiver.decodeInt64(QStringLiteral("count"));
    unarchiver.decodeString(QStringLiteral("title"));
    unarchiver.decodeRect(QStringLiteral("frame"));
    plat::ErrorPtr error;
    const auto node = unarchiver.decodeTopLevelObjectOfClass<FuzzNode>(QStringLiteral("root"), &error);
    dismantle(plat::variantFromObject(node));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    registerFuzzClasses();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    decodeWithOneShotHelper(bytes);
    dismantleAllNodes();
    decodeWithSubstitutions(bytes);
    dismantleAllNodes();
    return 0;
}
