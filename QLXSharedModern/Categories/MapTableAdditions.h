#pragma once
// The keys of a map as a set, and a description of a map with its keys in
// ascending order (the timeline views' tables of views by item).
//
// Maps are std::map, std::unordered_map, QMap or QHash; keys and values are
// printed as plat::format's "%@" prints them, so they must be describable
// (texts, numbers, objects with description(), shared pointers to them).
//
// Threads: stateless; reads only the map it is given.
#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace MapTableAdditions {

namespace detail {

template <typename Map, typename Iterator> const auto &keyOf(const Iterator &it)
{
    if constexpr (requires { it.key(); })
        return it.key();
    else
        return it->first;
}

template <typename Map, typename Iterator> const auto &valueOf(const Iterator &it)
{
    if constexpr (requires { it.value(); })
        return it.value();
    else
        return it->second;
}

} // namespace detail

// A new set holding the map's keys themselves (shared pointers are shared,
// not copied objects).
template <typename Map> auto setOfAllKeysWithoutCopying(const Map &table)
{
    std::set<std::remove_cvref_t<typename Map::key_type>> keys;
    for (auto it = table.begin(); it != table.end(); ++it)
        keys.insert(detail::keyOf<Map>(it));
    return keys;
}

// "<className> {}" for an empty map; otherwise "<className> {\n", one line
// "\t<key> -> <value>\n" per key in ascending order (operator<), then "}\n".
template <typename Map> QString descriptionViaSortedKeys(const Map &table, const QString &className)
{
    if (table.begin() == table.end())
        return plat::format("%@ {}", className);
    using Iterator = decltype(table.begin());
    std::vector<Iterator> entries;
    for (auto it = table.begin(); it != table.end(); ++it)
        entries.push_back(it);
    std::sort(entries.begin(), entries.end(),
              [](const Iterator &a, const Iterator &b) { return detail::keyOf<Map>(a) < detail::keyOf<Map>(b); });
    QString text = plat::format("%@ {\n", className);
    for (const Iterator &it : entries)
        text += plat::format("\t%@ -> %@\n", detail::keyOf<Map>(it), detail::valueOf<Map>(it));
    return text + QStringLiteral("}\n");
}

} // namespace MapTableAdditions
