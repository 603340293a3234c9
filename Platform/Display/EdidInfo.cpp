#include "Platform/Display/EdidInfo.h"

#include <array>

namespace plat {

namespace {

constexpr int kBaseBlockBytes = 128;
constexpr std::array<unsigned char, 8> kHeader {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
// The four 18-byte descriptors of the base block.
constexpr std::array<int, 4> kDescriptorOffsets {54, 72, 90, 108};
constexpr unsigned char kProductNameTag = 0xfc;
constexpr int kDescriptorTextOffset = 5;
constexpr int kDescriptorTextBytes = 13;

bool hasHeader(const QByteArray &edid)
{
    for (int i = 0; i < int(kHeader.size()); ++i) {
        if (static_cast<unsigned char>(edid[i]) != kHeader[i])
            return false;
    }
    return true;
}

// Display descriptors (as opposed to timings) start with three zero bytes.
bool isNameDescriptor(const QByteArray &edid, int offset)
{
    return edid[offset] == 0 && edid[offset + 1] == 0 && edid[offset + 2] == 0
           && static_cast<unsigned char>(edid[offset + 3]) == kProductNameTag;
}

QString descriptorText(const QByteArray &edid, int offset)
{
    QByteArray text = edid.mid(offset + kDescriptorTextOffset, kDescriptorTextBytes);
    const qsizetype end = text.indexOf('\n');
    if (end >= 0)
        text.truncate(end);
    // Names are printable ASCII; anything else is dropped rather than shown.
    QString name;
    for (char c : text) {
        if (c >= 0x20 && c < 0x7f)
            name.append(QLatin1Char(c));
    }
    return name.trimmed();
}

bool isUsable(const QByteArray &edid) { return edid.size() >= kBaseBlockBytes && hasHeader(edid); }

quint32 byteAt(const QByteArray &edid, int offset) { return static_cast<unsigned char>(edid[offset]); }

} // namespace

quint32 EdidInfo::vendorNumber(const QByteArray &edid)
{
    return isUsable(edid) ? (byteAt(edid, 8) << 8) | byteAt(edid, 9) : 0;
}

quint32 EdidInfo::modelNumber(const QByteArray &edid)
{
    return isUsable(edid) ? byteAt(edid, 10) | (byteAt(edid, 11) << 8) : 0;
}

quint32 EdidInfo::serialNumber(const QByteArray &edid)
{
    if (!isUsable(edid))
        return 0;
    return byteAt(edid, 12) | (byteAt(edid, 13) << 8) | (byteAt(edid, 14) << 16) | (byteAt(edid, 15) << 24);
}

QString EdidInfo::monitorName(const QByteArray &edid)
{
    if (edid.size() < kBaseBlockBytes || !hasHeader(edid))
        return {};
    for (int offset : kDescriptorOffsets) {
        if (isNameDescriptor(edid, offset))
            return descriptorText(edid, offset);
    }
    return {};
}

} // namespace plat
