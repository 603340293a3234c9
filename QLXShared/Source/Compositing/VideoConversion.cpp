#include "QLXShared/Source/Compositing/VideoConversion.h"

namespace {

struct Entry
{
    std::int32_t type;
    const char *name;
};

constexpr Entry kEntries[] = {{1, "ipod"}, {2, "ipad"}, {3, "general"}};

} // namespace

QString VideoConversion::nameForType(std::int32_t type)
{
    for (const Entry &entry : kEntries)
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    return QStringLiteral("h264");
}

std::int32_t VideoConversion::typeForName(const QString &name)
{
    for (const Entry &entry : kEntries)
        if (name == QLatin1String(entry.name))
            return entry.type;
    return 0;
}
