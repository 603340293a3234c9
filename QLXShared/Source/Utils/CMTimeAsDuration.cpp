#include "QLXShared/Source/Utils/CMTimeAsDuration.h"

#include "Platform/Foundation/Format.h"

QString CMTimeAsDuration::transformedValue(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QString(QLatin1String(""));
    if (value.metaType() != QMetaType::fromType<plat::MediaTime>())
        return QString(QLatin1String(""));
    return formatCMTimeAsHMS(value.value<plat::MediaTime>()).value_or(QString(QLatin1String("")));
}

QMetaType CMTimeAsDuration::transformedValueClass() { return QMetaType::fromType<plat::MediaTime>(); }

std::optional<QString> CMTimeAsDuration::formatCMTimeAsHMS(const plat::MediaTime &time, bool fillZeroes)
{
    if (!time.isNumeric())
        return std::nullopt;
    // Whole seconds in integers: exact for every value and timescale.
    const qint64 s = time.value() / time.timescale();
    const qint64 hours = s / 3600;
    const qint64 minutes = (s / 60) % 60;
    const qint64 seconds = s % 60;
    if (fillZeroes)
        return plat::format("%02ld:%02ld:%02ld", hours, minutes, seconds);
    if (hours > 0)
        return plat::format("%2ldhr%s %2ldm %2lds", hours, hours > 1 ? "s" : "", minutes, seconds);
    if (minutes > 0)
        return plat::format("%2ldm %2lds", minutes, seconds);
    return plat::format("%2lds", seconds);
}

std::optional<QString> CMTimeAsDuration::formatCMTimeAsHMS(const plat::MediaTime &time)
{
    return formatCMTimeAsHMS(time, true);
}
