#pragma once
// The text of a dictionary's keys and values for logs.
//
// Threads: stateless; safe on every thread.
#include "QLXShared/Source/Categories/ArrayDumpDescription.h"

#include <QtCore/QString>

#include <type_traits>

namespace DictionaryDumpDescription {

namespace detail {

// Qt's associative containers iterate values and name keys with key();
// the standard ones iterate pairs.
template <typename Map>
concept QtAssociative = requires(const Map &map)
{
    map.constKeyValueBegin();
};

} // namespace detail

// For each key in the container's key order, "key=<key>, object=<value>"
// (each as %@ prints it), separated by ", ".
template <typename Map> QString describeKeysAndValues(const Map &dictionary)
{
    QString text(QLatin1String(""));
    bool first = true;
    const auto appendPair = [&](const auto &key, const auto &value) {
        if (!first)
            text += QLatin1String(", ");
        text += plat::format("key=%@, object=%@", key, value);
        first = false;
    };
    if constexpr (detail::QtAssociative<Map>) {
        for (auto it = dictionary.constKeyValueBegin(); it != dictionary.constKeyValueEnd(); ++it)
            appendPair(it->first, it->second);
    } else {
        for (const auto &[key, value] : dictionary)
            appendPair(key, value);
    }
    return text;
}

} // namespace DictionaryDumpDescription
