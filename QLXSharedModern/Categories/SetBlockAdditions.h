#pragma once
// Filtering sets with a block.
//
// Threads: stateless; reads only the set it is given.
#include "Platform/Foundation/Exception.h"

#include <QtCore/QString>

#include <functional>

namespace SetBlockAdditions {

// The exception a missing test raises: "NSSet (BlockAdditions)", reason
// "Invalid Argument".
inline const char *const kSetBlockAdditionsExceptionName = "NSSet (BlockAdditions)";

// A new set of the members for which the test answers true (std::set,
// std::unordered_set, QSet). An empty test throws plat::Exception
// "NSSet (BlockAdditions)", also for an empty set.
template <typename Set, typename Test> Set filteredSetUsingBlock(const Set &set, const Test &test)
{
    const std::function<bool(const typename Set::value_type &)> predicate(test);
    if (!predicate)
        throw plat::Exception(QString::fromLatin1(kSetBlockAdditionsExceptionName), QStringLiteral("Invalid Argument"));
    Set filtered;
    for (const auto &member : set) {
        if (predicate(member))
            filtered.insert(member);
    }
    return filtered;
}

} // namespace SetBlockAdditions
