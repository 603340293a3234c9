#pragma once
// Facts read from a monitor's EDID block: the monitor's own name (its
// "display product name" descriptor), for showing displays by name, and its
// vendor, product and serial numbers, which presets keep to find a monitor again.
//
// Threads: stateless; any thread may call.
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

    // The manufacturer's three-letter code packed as five bits a letter
    // (bytes 8-9, big-endian), the product code (bytes 10-11, little-endian)
    // and the serial number (bytes 12-15, little-endian); 0 when the block is
    // shorter than 128 bytes or lacks the EDID header.
    static quint32 vendorNumber(const QByteArray &edid);
    static quint32 modelNumber(const QByteArray &edid);
    static quint32 serialNumber(const QByteArray &edid);
};

} // namespace plat
