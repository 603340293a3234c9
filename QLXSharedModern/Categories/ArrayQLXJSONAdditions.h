#pragma once
// Lists of objects in the project's JSON form (keyframe containers, touch
// gestures): each element's qlxJSONRepresentation(), and objects made back
// from such a list by their class's static objectFromQLXJSONRepresentation().
//
// Threads: stateless; reads only the list it is given.
#include "QLXSharedModern/Classes/ObjectClassName.h"
#include "QLXSharedModern/Keyframing/QLXJSONSerialization.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace ArrayQLXJSONAdditions {

namespace detail {
template <typename T>
concept Hydratable = requires(const QJsonValue &json)
{
    {T::objectFromQLXJSONRepresentation(json)};
};
} // namespace detail

// The JSON form of each element that has one (is a QLXJSONSerialization);
// other elements are skipped.
template <typename List> QJsonArray qlxJSONRepresentation(const List &list)
{
    QJsonArray array;
    for (const auto &element : list) {
        if (const auto *serializable = dynamic_cast<const QLXJSONSerialization *>(element.get()))
            array.append(serializable->qlxJSONRepresentation());
    }
    return array;
}

// The objects ItemClass makes of each element, null results skipped. A class
// without a static objectFromQLXJSONRepresentation(const QJsonValue &) throws
// plat::Exception "CantHydrate" before anything is read.
template <typename ItemClass> auto objectFromQLXJSONRepresentation(const QJsonArray &array)
{
    if constexpr (detail::Hydratable<ItemClass>) {
        using Made = std::remove_cvref_t<decltype(ItemClass::objectFromQLXJSONRepresentation(QJsonValue()))>;
        std::vector<Made> objects;
        for (const QJsonValue &element : array) {
            Made object = ItemClass::objectFromQLXJSONRepresentation(element);
            if (object)
                objects.push_back(std::move(object));
        }
        return objects;
    } else {
        plat::Exception::raise(QStringLiteral("CantHydrate"), "Item class %@ doesn't respond to selector %s",
                               ObjectClassName::nameOfType(typeid(ItemClass)), "objectFromQLXJSONRepresentation:");
        return std::vector<std::shared_ptr<ItemClass>>();
    }
}

} // namespace ArrayQLXJSONAdditions
