#pragma once
// Facts read from a monitor's EDID block: the monitor's own name (its
// "display product name" descriptor), for showing displays by name.
//
// Stateless; any thread may call.
#include "PlatformDisplayExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

class PLAT_DISPLAY_EXPORT EdidInfo
{
public:
    EdidInfo() = delete;

    // The monitor name of the first name descriptor of the base block, with
    // its line feed and padding removed; empty when the block is shorter than
    // 128 bytes, lacks the EDID header or carries no name.
    static QString monitorName(const QByteArray &edid);
};

} // namespace plat
