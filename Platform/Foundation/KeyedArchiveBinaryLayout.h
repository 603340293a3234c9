#pragma once
// The layout of a binary property list ("bplist00"), shared by its check and
// its reader. Private to PlatformFoundation.
#include <QtCore/QtGlobal>

#include <cstdint>

namespace plat::keyedarchive::bplist {

inline constexpr char kMagic[] = "bplist00";
inline constexpr std::uint64_t kMagicSize = 8;
inline constexpr std::uint64_t kTrailerSize = 32;

// Object markers (high nibble).
enum Marker : std::uint8_t {
    kSimple = 0x0,
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAsciiString = 0x5,
    kUnicodeString = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};

// Dates count seconds from 2001-01-01 00:00:00 UTC: that moment in
// milliseconds since the Unix epoch.
inline constexpr qint64 kReferenceDateMsecs = 978307200000LL;

// A big-endian unsigned number of `width` bytes (at most 8).
inline std::uint64_t readUnsigned(const unsigned char *bytes, std::uint64_t width)
{
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace plat::keyedarchive::bplist
