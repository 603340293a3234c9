#pragma once
// Making a memento of an object and restoring the object from one.
//
// Objects take part by deriving from Momento. Asking any other object is a
// programming error: plat::Exception "Momento" with the reason "Object <class
// name> does not conform to Momento protocol".
//
// Runs on the calling thread; the object guards its own state (see Momento).
#include "QLXSharedExport.h"

#include "QLXShared/Source/Categories/Momento.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <type_traits>
#include <typeinfo>

namespace ObjectMomento {

namespace detail {
// The object as a Momento, or nullptr.
template <typename T> Momento *asMomento(T &object)
{
    if constexpr (std::is_base_of_v<Momento, T>)
        return &object;
    else if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<Momento *>(&object);
    else
        return nullptr;
}

QLXSHARED_EXPORT Momento &requireMomento(Momento *object, const std::type_info &type);
QLXSHARED_EXPORT QByteArray createMomentoData(Momento &object, plat::ErrorPtr *error);
QLXSHARED_EXPORT bool restoreMomentoFromData(Momento &object, const QByteArray &data, plat::ErrorPtr *error);
} // namespace detail

// The memento of the object: a keyed archive written by its storeMomento().
// The archive is finished also when storeMomento() throws (the exception then
// passes on). Empty data and *error when the archive could not be made.
template <typename T> QByteArray createMomentoData(T &object, plat::ErrorPtr *error = nullptr)
{
    return detail::createMomentoData(detail::requireMomento(detail::asMomento(object), typeid(object)), error);
}

// Hands a keyed unarchiver over the data to the object's restoreMomento().
// False and *error, without calling it, when the data is no keyed archive.
template <typename T> bool restoreMomentoFromData(T &object, const QByteArray &data, plat::ErrorPtr *error = nullptr)
{
    return detail::restoreMomentoFromData(detail::requireMomento(detail::asMomento(object), typeid(object)), data,
                                          error);
}

} // namespace ObjectMomento
