#include "Platform/Foundation/KeyedArchivePlist.h"

#include "Platform/Foundation/KeyedArchiveBinaryLayout.h"

#include <limits>

namespace plat::keyedarchive {

std::optional<PlistDate> plistDateFromDateTime(const QDateTime &dateTime)
{
    const qint64 msecs = dateTime.toMSecsSinceEpoch() - bplist::kReferenceDateMsecs;
    const qint64 seconds = msecs / 1000; // toward zero, so both fields share the sign
    const qint64 milliseconds = msecs % 1000;
    if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return PlistDate {static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(milliseconds * 1000)};
}

} // namespace plat::keyedarchive
