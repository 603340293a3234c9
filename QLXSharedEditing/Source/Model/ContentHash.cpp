#include "QLXSharedEditing/Source/Model/ContentHash.h"

#include <QtCore/QHashFunctions>

#include <cstring>

namespace ContentHash {

namespace {

constexpr quint64 kOffsetBasis = 14695981039346656037ull;
constexpr quint64 kPrime = 1099511628211ull;

thread_local bool t_legacy = false;

quint64 fold(quint64 hash, const unsigned char *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= kPrime;
    }
    return hash;
}

} // namespace

quint64 text(const QString &text)
{
    if (t_legacy)
        return qHash(text);
    quint64 hash = kOffsetBasis;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const unsigned char pair[2] = {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)};
        hash = fold(hash, pair, sizeof pair);
    }
    return hash;
}

quint64 bytes(const QByteArray &bytes)
{
    if (t_legacy)
        return qHash(bytes);
    return fold(kOffsetBasis, reinterpret_cast<const unsigned char *>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()));
}

quint64 real(double value)
{
    if (t_legacy)
        return qHash(value);
    if (value == 0.0)
        value = 0.0; // -0 and 0 are one value
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char little[8];
    for (int i = 0; i < 8; ++i)
        little[i] = static_cast<unsigned char>(bits >> (8 * i));
    return fold(kOffsetBasis, little, sizeof little);
}

bool legacy() { return t_legacy; }

LegacyScope::LegacyScope()
    : m_previous(t_legacy)
{
    t_legacy = true;
}

LegacyScope::~LegacyScope() { t_legacy = m_previous; }

} // namespace ContentHash
