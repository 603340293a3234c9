#pragma once
// Hashes of plain values that are the same in every run of the program (no
// per-process seed), for values that are stored and compared later, such as
// an export option's hash of what changes the encoded file.
//
// Strings hash their UTF-8 bytes with 64-bit FNV-1a; numbers hash by value
// (an integral number like its integer, so 30 and 30.0 hash alike); maps and
// lists fold their members in order. An absent value (a null string, no map)
// hashes to 0.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <optional>

namespace stable_hash {

// h x 31 + value, wrapping in 64 bits.
constexpr std::uint64_t fold(std::uint64_t h, std::uint64_t value) { return h * 31u + value; }

QLXSHAREDMODERN_EXPORT std::uint64_t ofBytes(const QByteArray &bytes);
QLXSHAREDMODERN_EXPORT std::uint64_t ofString(const QString &text);
QLXSHAREDMODERN_EXPORT std::uint64_t ofNumber(double value);
QLXSHAREDMODERN_EXPORT std::uint64_t ofVariant(const QVariant &value);
QLXSHAREDMODERN_EXPORT std::uint64_t ofMap(const std::optional<QVariantMap> &map);

} // namespace stable_hash
