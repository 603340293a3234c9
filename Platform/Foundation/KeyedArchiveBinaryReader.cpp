#include "Platform/Foundation/KeyedArchiveBinaryReader.h"

#include "Platform/Foundation/KeyedArchiveBinaryCheck.h"
#include "Platform/Foundation/KeyedArchiveBinaryLayout.h"

#include <QtCore/QTimeZone>

#include <cmath>
#include <cstring>

namespace plat::keyedarchive {

namespace {

using namespace bplist;

// Dictionaries of more keys are indexed when asked.
constexpr std::uint64_t kLinearSearchKeys = 16;

double readDouble(const unsigned char *bytes)
{
    const std::uint64_t bits = readUnsigned(bytes, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

QDateTime dateTimeFromPlistSeconds(double value)
{
    const auto seconds = static_cast<std::int32_t>(value);
    const auto microseconds = static_cast<std::int32_t>(std::fabs((value - static_cast<std::int64_t>(value)) * 1e6));
    qint64 totalMicroseconds = 0;
    if (seconds == 0 && microseconds != 0) {
        // Within a second of the reference date: the sign comes from the value.
        totalMicroseconds = std::llround(value * 1e6);
    } else {
        totalMicroseconds = static_cast<qint64>(seconds) * 1000000 + (value < 0 ? -microseconds : microseconds);
    }
    // Nearest millisecond: the fraction was cut from a double and may fall a
    // hair short.
    const qint64 msecs = (totalMicroseconds + (totalMicroseconds < 0 ? -500 : 500)) / 1000;
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMsecs + msecs, QTimeZone::utc());
}

QString BinaryPlistReader::open(const QByteArray &data)
{
    m_offsets.clear();
    m_keyIds.clear();
    m_keyIdOfObject.clear();
    for (KeyIndex &index : m_keyIndexes)
        index = KeyIndex();
    m_root = kNone;
    const QString problem = checkBinaryPropertyList(data, &m_offsets);
    if (!problem.isEmpty())
        return problem;
    // The check accepted the trailer, every offset and every object reachable
    // from the root: what is read below lies inside the data.
    m_data = data;
    m_bytes = reinterpret_cast<const unsigned char *>(m_data.constData());
    const unsigned char *trailer = m_bytes + m_data.size() - kTrailerSize;
    m_refWidth = trailer[7];
    m_root = static_cast<Ref>(readUnsigned(trailer + 16, 8));
    m_keyIdOfObject.assign(m_offsets.size(), 0);
    return QString();
}

BinaryPlistReader::Object BinaryPlistReader::object(Ref ref) const
{
    Object result;
    const unsigned char *at = m_bytes + m_offsets[ref];
    result.marker = at[0] >> 4;
    result.nibble = at[0] & 0x0F;
    result.payload = at + 1;
    switch (result.marker) {
    case kData:
    case kAsciiString:
    case kUnicodeString:
    case kArray:
    case kSet:
    case kDictionary:
        if (result.nibble != 0xF) {
            result.length = result.nibble;
        } else {
            const std::uint64_t width = std::uint64_t(1) << (result.payload[0] & 0x0F);
            result.length = readUnsigned(result.payload + 1, width);
            result.payload += 1 + width;
        }
        break;
    default: break;
    }
    return result;
}

BinaryPlistReader::Type BinaryPlistReader::type(Ref ref) const
{
    if (ref == kNone)
        return Type::None;
    switch (m_bytes[m_offsets[ref]] >> 4) {
    case kSimple: return Type::Boolean;
    case kInteger: return Type::Integer;
    case kReal: return Type::Real;
    case kDate: return Type::Date;
    case kData: return Type::Data;
    case kAsciiString:
    case kUnicodeString: return Type::String;
    case kUid: return Type::Uid;
    case kArray:
    case kSet: return Type::Array;
    case kDictionary: return Type::Dictionary;
    default: return Type::None;
    }
}

std::uint64_t BinaryPlistReader::reference(const Object &container, std::uint64_t index) const
{
    return readUnsigned(container.payload + index * m_refWidth, m_refWidth);
}

BinaryPlistReader::KeyId BinaryPlistReader::keyId(QByteArrayView text) const
{
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    const QByteArray key = QByteArray::fromRawData(text.data(), text.size());
    const auto known = m_keyIds.constFind(key);
    if (known != m_keyIds.constEnd())
        return *known;
    const auto id = static_cast<KeyId>(m_keyIds.size() + 1);
    m_keyIds.insert(QByteArray(text.data(), text.size()), id); // a copy: `text` may not outlive this reader
    return id;
}

BinaryPlistReader::KeyId BinaryPlistReader::keyIdOfObject(Ref keyRef) const
{
    KeyId &id = m_keyIdOfObject[keyRef];
    if (id != 0)
        return id;
    const Object stored = object(keyRef);
    if (stored.marker == kAsciiString) {
        id = keyId(
            QByteArrayView(reinterpret_cast<const char *>(stored.payload), static_cast<qsizetype>(stored.length)));
    } else {
        // UTF-16 keys (text beyond ASCII) compare as the UTF-8 libplist made of them.
        id = keyId(string(keyRef).toUtf8());
    }
    return id;
}

const BinaryPlistReader::KeyIndex &BinaryPlistReader::keyIndex(Ref dictionary, const Object &dict) const
{
    KeyIndex *oldest = &m_keyIndexes[0];
    for (KeyIndex &index : m_keyIndexes) {
        if (index.dictionary == dictionary) {
            index.lastUse = ++m_keyIndexUses;
            return index;
        }
        if (index.lastUse < oldest->lastUse)
            oldest = &index;
    }
    // Every key of the dictionary has its number once this is built, so a
    // number given out later is no key of it.
    oldest->dictionary = dictionary;
    oldest->lastUse = ++m_keyIndexUses;
    oldest->places.assign(static_cast<std::size_t>(m_keyIds.size()) + 1, 0);
    for (std::uint64_t i = dict.length; i-- > 0;) { // backwards: the first place of a repeated key stays
        const KeyId id = keyIdOfObject(static_cast<Ref>(reference(dict, i)));
        if (id >= oldest->places.size())
            oldest->places.resize(id + 1, 0);
        oldest->places[id] = static_cast<std::uint32_t>(i + 1);
    }
    return *oldest;
}

BinaryPlistReader::Ref BinaryPlistReader::dictionaryValue(Ref dictionary, KeyId key) const
{
    if (type(dictionary) != Type::Dictionary)
        return kNone;
    const Object dict = object(dictionary);
    if (dict.length > kLinearSearchKeys) {
        const KeyIndex &index = keyIndex(dictionary, dict);
        const std::uint32_t place = key < index.places.size() ? index.places[key] : 0;
        return place == 0 ? kNone : static_cast<Ref>(reference(dict, dict.length + place - 1));
    }
    for (std::uint64_t i = 0; i < dict.length; ++i) {
        if (keyIdOfObject(static_cast<Ref>(reference(dict, i))) == key)
            return static_cast<Ref>(reference(dict, dict.length + i));
    }
    return kNone;
}

std::uint64_t BinaryPlistReader::memberCount(Ref array) const
{
    return type(array) == Type::Array ? object(array).length : 0;
}

BinaryPlistReader::Ref BinaryPlistReader::member(Ref array, std::uint64_t index) const
{
    const Object list = object(array);
    return index < list.length ? static_cast<Ref>(reference(list, index)) : kNone;
}

bool BinaryPlistReader::boolean(Ref ref) const { return (m_bytes[m_offsets[ref]] & 0x0F) == 0x9; }

std::int64_t BinaryPlistReader::integer(Ref ref) const
{
    const Object value = object(ref);
    const std::uint64_t width = std::uint64_t(1) << value.nibble;
    // A 16-byte integer is read as its low 64 bits.
    const std::uint64_t skip = width > 8 ? width - 8 : 0;
    return static_cast<std::int64_t>(readUnsigned(value.payload + skip, width - skip));
}

double BinaryPlistReader::real(Ref ref) const
{
    const Object value = object(ref);
    if (value.nibble == 2) {
        const auto bits = static_cast<std::uint32_t>(readUnsigned(value.payload, 4));
        float single = 0;
        std::memcpy(&single, &bits, sizeof single);
        return single;
    }
    return readDouble(value.payload);
}

QDateTime BinaryPlistReader::date(Ref ref) const { return dateTimeFromPlistSeconds(readDouble(object(ref).payload)); }

QString BinaryPlistReader::string(Ref ref) const
{
    const Object text = object(ref);
    if (text.marker == kAsciiString) {
        // The check let only ASCII through.
        const auto *bytes = reinterpret_cast<const char *>(text.payload);
        const auto length = static_cast<qsizetype>(qstrnlen(bytes, static_cast<size_t>(text.length)));
        return length == 0 ? QStringLiteral("") : QString::fromLatin1(bytes, length);
    }
    // Big-endian UTF-16, converted as libplist converted it to UTF-8: a lead
    // surrogate waits for its trail (a second lead drops both), a trail
    // without a lead is dropped, and other units pass as they are.
    QString result(static_cast<qsizetype>(text.length), Qt::Uninitialized);
    QChar *out = result.data();
    qsizetype written = 0;
    bool leadPending = false;
    char16_t lead = 0;
    for (std::uint64_t i = 0; i < text.length; ++i) {
        const auto unit = static_cast<char16_t>((text.payload[2 * i] << 8) | text.payload[2 * i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            leadPending = !leadPending;
            lead = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (leadPending) {
                out[written++] = QChar(lead);
                out[written++] = QChar(unit);
                leadPending = false;
            }
        } else if (unit == 0) {
            break; // text ends at its first NUL
        } else {
            out[written++] = QChar(unit);
        }
    }
    result.truncate(written);
    return written == 0 ? QStringLiteral("") : result;
}

QByteArray BinaryPlistReader::data(Ref ref) const
{
    const Object bytes = object(ref);
    if (bytes.length == 0)
        return QByteArray("", 0);
    return QByteArray(reinterpret_cast<const char *>(bytes.payload), static_cast<qsizetype>(bytes.length));
}

std::uint64_t BinaryPlistReader::uid(Ref ref) const
{
    const Object value = object(ref);
    return readUnsigned(value.payload, value.nibble + 1u);
}

} // namespace plat::keyedarchive
