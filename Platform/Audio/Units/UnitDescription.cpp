#include "Platform/Audio/Units/UnitDescription.h"

namespace plat {

bool UnitDescription::matches(const UnitDescription &query) const
{
    return (query.type == 0 || query.type == type) && (query.subType == 0 || query.subType == subType)
           && (query.manufacturer == 0 || query.manufacturer == manufacturer)
           && ((flags ^ query.flags) & query.flagsMask) == 0;
}

QString UnitDescription::text() const
{
    return QStringLiteral("'%1'/'%2'/'%3'")
        .arg(fourCharCodeText(type), fourCharCodeText(subType), fourCharCodeText(manufacturer));
}

bool UnitDescription::operator==(const UnitDescription &other) const
{
    return type == other.type && subType == other.subType && manufacturer == other.manufacturer && flags == other.flags
           && flagsMask == other.flagsMask;
}

} // namespace plat
