#include "QLXShared/Source/Utils/ValueCMTimeAsDuration.h"

#include "Platform/Media/MediaTime.h"

namespace ValueCMTimeAsDuration {

namespace {

plat::MediaTime timeOf(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<plat::MediaTime>())
        return plat::MediaTime::invalid();
    return value.value<plat::MediaTime>();
}

} // namespace

int compareCMTime(const QVariant &receiver, const QVariant &other) { return timeOf(receiver).compare(timeOf(other)); }

} // namespace ValueCMTimeAsDuration
