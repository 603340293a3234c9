#include "QLXShared/Source/Categories/NumberAdditions.h"

#include "Platform/Foundation/Format.h"

#include <cmath>
#include <limits>

namespace NumberAdditions {

QString convertBytesToReadable(qint64 bytes)
{
    static const char *const kUnits[] = {"b", "kb", "Mb", "Gb", "Tb"};
    qint64 value = bytes;
    int unit = 0;
    for (int step = 0; step < 4; ++step) {
        if (value > 1024) {
            value /= 1024;
            ++unit;
        }
    }
    return plat::format("%lld %@", value, QLatin1String(kUnits[unit]));
}

qint64 roundedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::llround(value));
}

} // namespace NumberAdditions
