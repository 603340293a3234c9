#pragma once
// Small helpers over libplist nodes for the keyed archiver.
// Private to PlatformFoundation.
#include <plist/plist.h>

#include <QtCore/QDateTime>

#include <cstdint>
#include <memory>
#include <optional>

namespace plat::keyedarchive {

struct PlistDeleter
{
    void operator()(void *node) const
    {
        if (node)
            plist_free(static_cast<plist_t>(node));
    }
};
// Owns a root node (and with it the whole tree below it).
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The date as property-list fields: whole seconds since 2001-01-01 00:00 UTC
// and microseconds with the same sign. nullopt when out of the range the
// fields can hold.
struct PlistDate
{
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
};
std::optional<PlistDate> plistDateFromDateTime(const QDateTime &dateTime);

} // namespace plat::keyedarchive
