#pragma once
// Names of the four video conversion types.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <cstdint>

class QLXSHARED_EXPORT VideoConversion
{
public:
    VideoConversion() = delete;

    // 1 "ipod", 2 "ipad", 3 "general", any other type "h264".
    static QString nameForType(std::int32_t type);
    // The type of a name; 0 for "h264" and for unknown names.
    static std::int32_t typeForName(const QString &name);
};
