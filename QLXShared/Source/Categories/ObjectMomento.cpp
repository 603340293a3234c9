#include "QLXShared/Source/Categories/ObjectMomento.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace ObjectMomento::detail {

namespace {

QString className(const std::type_info &type)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                            std::free);
    return status == 0 && demangled ? QString::fromUtf8(demangled.get()) : QString::fromUtf8(type.name());
}

} // namespace

Momento &requireMomento(Momento *object, const std::type_info &type)
{
    if (!object)
        plat::Exception::raise(QStringLiteral("Momento"), "Object %@ does not conform to Momento protocol", className(type));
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
