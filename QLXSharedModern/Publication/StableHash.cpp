#include "QLXSharedModern/Publication/StableHash.h"

#include <QtCore/QVariantList>

#include <cmath>
#include <cstring>

namespace stable_hash {

namespace {

constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

std::uint64_t fnv1a(const void *data, std::size_t length, std::uint64_t h = kOffsetBasis)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= kPrime;
    }
    return h;
}

std::uint64_t ofLittleEndian(std::uint64_t bits)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return fnv1a(bytes, sizeof bytes);
}

std::uint64_t ofList(const QVariantList &list)
{
    std::uint64_t h = fnv1a("list", 4);
    for (const QVariant &member : list)
        h = fold(h, ofVariant(member));
    return h;
}

} // namespace

std::uint64_t ofBytes(const QByteArray &bytes)
{
    if (bytes.isNull())
        return 0;
    return fnv1a(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::uint64_t ofString(const QString &text)
{
    if (text.isNull())
        return 0;
    return ofBytes(text.toUtf8().append('\0')); // never null, so "" differs from absent
}

std::uint64_t ofNumber(double value)
{
    if (std::isnan(value))
        return ofLittleEndian(0x7ff8000000000000ull);
    if (value == 0.0)
        return ofLittleEndian(0); // -0 and +0 alike
    if (std::trunc(value) == value && std::fabs(value) < 9.2e18)
        return ofLittleEndian(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return ofLittleEndian(bits ^ 0x8000000000000001ull); // apart from the integers
}

std::uint64_t ofMap(const std::optional<QVariantMap> &map)
{
    if (!map)
        return 0;
    std::uint64_t h = fnv1a("map", 3);
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) // keys in sorted order
        h = fold(fold(h, ofString(it.key())), ofVariant(it.value()));
    return h;
}

std::uint64_t ofVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::Bool: return ofNumber(value.toBool() ? 1.0 : 0.0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double: return ofNumber(value.toDouble());
    case QMetaType::QString: return ofString(value.toString());
    case QMetaType::QByteArray: return ofBytes(value.toByteArray());
    case QMetaType::QVariantMap: return ofMap(value.toMap());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return ofList(value.toList());
    default: break;
    }
    // Other values by their text when they have one, else by their type name.
    if (value.canConvert<QString>())
        return ofString(value.toString());
    return ofString(QString::fromLatin1(value.typeName()));
}

} // namespace stable_hash
