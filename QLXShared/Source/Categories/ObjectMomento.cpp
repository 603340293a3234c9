#include "QLXShared/Source/Categories/ObjectMomento.h"

#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cstdlib>
#include <memory>

namespace ObjectMomento::detail {

namespace {

QString className(const std::type_info &type) { return plat::demangledName(type); }

} // namespace

Momento &requireMomento(Momento *object, const std::type_info &type)
{
    if (!object)
        plat::Exception::raise(QStringLiteral("Momento"), "Object %@ does not conform to Momento protocol",
                               className(type));
    return *object;
}

QByteArray createMomentoData(Momento &object, plat::ErrorPtr *error)
{
    plat::KeyedArchiver archiver;
    try {
        object.storeMomento(archiver);
    } catch (...) {
        archiver.finishEncoding();
        throw;
    }
    return archiver.finishEncoding(error);
}

bool restoreMomentoFromData(Momento &object, const QByteArray &data, plat::ErrorPtr *error)
{
    plat::KeyedUnarchiver unarchiver(data);
    if (const plat::ErrorPtr damaged = unarchiver.error())
        return plat::fail(error, damaged);
    object.restoreMomento(unarchiver);
    if (const plat::ErrorPtr failed = unarchiver.error())
        return plat::fail(error, failed);
    return true;
}

} // namespace ObjectMomento::detail
