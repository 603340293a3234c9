#include "Platform/Foundation/KeyedArchiveBinaryWriter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace plat::keyedarchive {

namespace {

// Object markers of the binary format.
constexpr std::uint8_t kBplistFalse = 0x08;
constexpr std::uint8_t kBplistTrue = 0x09;
constexpr std::uint8_t kBplistInt = 0x10;
constexpr std::uint8_t kBplistReal = 0x20;
constexpr std::uint8_t kBplistDate = 0x33;
constexpr std::uint8_t kBplistData = 0x40;
constexpr std::uint8_t kBplistAscii = 0x50;
constexpr std::uint8_t kBplistUnicode = 0x60;
constexpr std::uint8_t kBplistUid = 0x80;
constexpr std::uint8_t kBplistArray = 0xA0;
constexpr std::uint8_t kBplistDict = 0xD0;
constexpr std::size_t kBplistTrailerSize = 32;
constexpr char kBplistHeader[] = "bplist00";
constexpr std::size_t kBplistHeaderSize = 8;
// Dictionaries index their keys once they hold this many.
constexpr std::size_t kBplistIndexedDictSize = 32;
// Room made at a container's first entry: most objects of an archive hold a
// few keys, which then take one allocation instead of one for each doubling.
constexpr std::size_t kBplistFirstCapacity = 8;
constexpr std::uint32_t kBplistUnplaced = std::numeric_limits<std::uint32_t>::max();
// UIDs below this are numbered through a table indexed by their value.
constexpr std::uint64_t kBplistDenseUidLimit = 1u << 24;

// Bytes an unsigned number takes as an integer or UID object: 1, 2, 4 or 8.
int bplistByteCount(std::uint64_t value)
{
    if (value <= 0xFFu)
        return 1;
    if (value <= 0xFFFFu)
        return 2;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

// Bytes of an object reference or offset, which may also take three.
int bplistReferenceSize(std::uint64_t value)
{
    return value > 0xFFFFu && value <= 0xFFFFFFu ? 3 : bplistByteCount(value);
}

int bplistLog2(int bytes) { return bytes == 8 ? 3 : bytes == 4 ? 2 : bytes == 2 ? 1 : 0; }

// Whether a real is written in four bytes: when a float holds it exactly.
bool bplistRealFitsFloat(double value)
{
    if (std::isnan(value))
        return false;
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
        return false;
    return static_cast<double>(static_cast<float>(value)) == value;
}

double bplistDateSeconds(std::uint64_t payload)
{
    const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(payload >> 32));
    const auto microseconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(payload & 0xFFFFFFFFu));
    return static_cast<double>(seconds) + static_cast<double>(microseconds) / 1000000;
}

std::uint64_t bplistBitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Size of a count that follows a marker (none below 15).
std::size_t bplistCountSize(std::size_t count)
{
    return count < 15 ? 0 : 1 + static_cast<std::size_t>(bplistByteCount(count));
}

char *bplistPutBigEndian(char *out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        *out++ = static_cast<char>((value >> (8 * i)) & 0xFFu);
    return out;
}

char *bplistPutInt(char *out, std::uint64_t value)
{
    const int bytes = bplistByteCount(value);
    *out++ = static_cast<char>(kBplistInt | bplistLog2(bytes));
    return bplistPutBigEndian(out, value, bytes);
}

char *bplistPutMarker(char *out, std::uint8_t marker, std::size_t count)
{
    *out++ = static_cast<char>(marker | (count < 15 ? count : 0xFu));
    return count < 15 ? out : bplistPutInt(out, count);
}

} // namespace

BinaryPlistBuilder::BinaryPlistBuilder() { m_containers.reserve(1024); }

BinaryPlistBuilder::Value BinaryPlistBuilder::real(double value) { return {Type::Real, bplistBitsOf(value)}; }

BinaryPlistBuilder::Value BinaryPlistBuilder::date(std::int32_t seconds, std::int32_t microseconds)
{
    return {Type::Date,
            (std::uint64_t(static_cast<std::uint32_t>(seconds)) << 32) | static_cast<std::uint32_t>(microseconds)};
}

std::uint32_t BinaryPlistBuilder::stringId(const QString &text)
{
    const auto found = m_stringIds.constFind(text);
    if (found != m_stringIds.constEnd())
        return *found;
    Text entry;
    entry.utf8 = text.toUtf8();
    for (const char c : std::as_const(entry.utf8)) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            entry.ascii = false;
            break;
        }
    }
    const auto id = static_cast<std::uint32_t>(m_texts.size());
    m_texts.push_back(std::move(entry));
    m_stringIds.insert(text, id);
    return id;
}

BinaryPlistBuilder::Value BinaryPlistBuilder::data(const QByteArray &bytes)
{
    m_datas.push_back(bytes);
    return {Type::Data, m_datas.size() - 1};
}

BinaryPlistBuilder::Value BinaryPlistBuilder::newDict()
{
    m_containers.emplace_back();
    m_containers.back().dict = true;
    return {Type::Dict, m_containers.size() - 1};
}

BinaryPlistBuilder::Value BinaryPlistBuilder::newArray()
{
    m_containers.emplace_back();
    return {Type::Array, m_containers.size() - 1};
}

std::vector<std::uint32_t> &BinaryPlistBuilder::keyPlacesOf(std::size_t dict)
{
    if (m_keyPlacesOwner != dict) {
        if (m_keyPlacesOwner < m_containers.size()) {
            for (const std::uint32_t key : m_containers[m_keyPlacesOwner].keys)
                m_keyPlaces[key] = 0;
        }
        const auto &keys = m_containers[dict].keys;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] >= m_keyPlaces.size())
                m_keyPlaces.resize(std::max<std::size_t>(keys[i] + 1, m_texts.size()), 0);
            m_keyPlaces[keys[i]] = static_cast<std::uint32_t>(i + 1);
        }
        m_keyPlacesOwner = dict;
    }
    return m_keyPlaces;
}

void BinaryPlistBuilder::set(Value dict, std::uint32_t key, Value value)
{
    Container &container = m_containers[dict.payload];
    auto &keys = container.keys;
    if (keys.size() < kBplistIndexedDictSize) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) {
                container.values[i] = value;
                return;
            }
        }
    } else {
        std::vector<std::uint32_t> &places = keyPlacesOf(static_cast<std::size_t>(dict.payload));
        if (key >= places.size())
            places.resize(std::max<std::size_t>(key + 1, m_texts.size()), 0);
        if (places[key] != 0) {
            container.values[places[key] - 1] = value;
            return;
        }
        places[key] = static_cast<std::uint32_t>(keys.size() + 1);
    }
    if (keys.empty()) {
        keys.reserve(kBplistFirstCapacity);
        container.values.reserve(kBplistFirstCapacity);
    }
    keys.push_back(key);
    container.values.push_back(value);
}

void BinaryPlistBuilder::append(Value array, Value value)
{
    auto &values = m_containers[array.payload].values;
    if (values.empty())
        values.reserve(kBplistFirstCapacity);
    values.push_back(value);
}

std::size_t BinaryPlistBuilder::count(Value container) const { return m_containers[container.payload].values.size(); }

QByteArray BinaryPlistBuilder::write(Value root) const
{
    // Numbers every distinct object in the order libplist visits the tree,
    // remembering where each went so references can be written.
    struct Numbering
    {
        std::vector<Value> objects; // keys appear as strings: both are written alike
        std::vector<std::uint32_t> keyIndex, stringIndex, dataIndex, containerIndex;
        std::unordered_map<std::uint64_t, std::uint32_t> integers, reals, dates, largeUids;
        std::vector<std::uint32_t> uids; // by UID value: archives number their objects densely
        std::uint32_t bools[2] = {kBplistUnplaced, kBplistUnplaced};
    } n;
    n.keyIndex.assign(m_texts.size(), kBplistUnplaced);
    n.stringIndex.assign(m_texts.size(), kBplistUnplaced);
    n.dataIndex.assign(m_datas.size(), kBplistUnplaced);
    n.containerIndex.assign(m_containers.size(), kBplistUnplaced);
    n.objects.reserve(m_containers.size() * 4 + m_texts.size());
    n.uids.assign(m_containers.size() * 2 + 64, kBplistUnplaced);

    const auto place = [&n](Value value) {
        n.objects.push_back(value);
        return static_cast<std::uint32_t>(n.objects.size() - 1);
    };
    // The slot that holds value's number, kBplistUnplaced while it has none.
    const auto slot = [&n](Value value, bool key) -> std::uint32_t & {
        switch (value.type) {
        case Type::Bool: return n.bools[value.payload ? 1 : 0];
        case Type::Integer: return n.integers.try_emplace(value.payload, kBplistUnplaced).first->second;
        case Type::Real: return n.reals.try_emplace(value.payload, kBplistUnplaced).first->second;
        case Type::Date:
            return n.dates.try_emplace(bplistBitsOf(bplistDateSeconds(value.payload)), kBplistUnplaced).first->second;
        case Type::Uid:
            if (value.payload < n.uids.size())
                return n.uids[value.payload];
            if (value.payload < kBplistDenseUidLimit) {
                n.uids.resize(std::max<std::size_t>(value.payload + 1, n.uids.size() * 2), kBplistUnplaced);
                return n.uids[value.payload];
            }
            return n.largeUids.try_emplace(value.payload, kBplistUnplaced).first->second;
        case Type::String: return key ? n.keyIndex[value.payload] : n.stringIndex[value.payload];
        case Type::Data: return n.dataIndex[value.payload]; // one per data() call: equal data is not shared
        case Type::Dict:
        case Type::Array: break;
        }
        return n.containerIndex[value.payload];
    };
    // The numbers each container refers to, as written (a dictionary's keys,
    // then its values), kept as they are found so writing looks none up again.
    std::vector<std::uint32_t> refs;
    std::vector<std::size_t> refsStart(m_containers.size(), 0);
    refs.reserve(m_containers.size() * 8);
    const auto visit = [&](const auto &self, Value value, bool key) -> std::uint32_t {
        std::uint32_t &number = slot(value, key);
        if (number != kBplistUnplaced)
            return number;
        number = place(value);
        const std::uint32_t placed = number; // `number` may move as slots are added below
        if (value.type != Type::Dict && value.type != Type::Array)
            return placed;
        const Container &container = m_containers[value.payload];
        const std::size_t entries = container.values.size();
        const std::size_t start = refs.size();
        refsStart[value.payload] = start;
        refs.resize(start + (container.dict ? 2 * entries : entries));
        const std::size_t valuesStart = start + (container.dict ? entries : 0);
        for (std::size_t i = 0; i < entries; ++i) {
            if (container.dict)
                refs[start + i] = self(self, Value {Type::String, container.keys[i]}, true);
            refs[valuesStart + i] = self(self, container.values[i], false);
        }
        return placed;
    };
    visit(visit, root, false);

    const std::size_t objectCount = n.objects.size();
    const int refSize = bplistReferenceSize(objectCount);
    const auto unicodeOf = [this](std::uint64_t id) { return QString::fromUtf8(m_texts[id].utf8); };

    // Exact size of the objects, so the output is allocated once.
    std::size_t objectBytes = 0;
    for (const Value &value : n.objects) {
        switch (value.type) {
        case Type::Bool: objectBytes += 1; break;
        case Type::Integer:
        case Type::Uid: objectBytes += 1 + static_cast<std::size_t>(bplistByteCount(value.payload)); break;
        case Type::Real: {
            double real = 0;
            std::memcpy(&real, &value.payload, sizeof real);
            objectBytes += bplistRealFitsFloat(real) ? 5 : 9;
            break;
        }
        case Type::Date: objectBytes += 9; break;
        case Type::String: {
            const Text &text = m_texts[value.payload];
            const std::size_t units = text.ascii ? static_cast<std::size_t>(text.utf8.size())
                                                 : static_cast<std::size_t>(unicodeOf(value.payload).size());
            objectBytes += 1 + bplistCountSize(units) + (text.ascii ? units : units * 2);
            break;
        }
        case Type::Data: {
            const auto size = static_cast<std::size_t>(m_datas[value.payload].size());
            objectBytes += 1 + bplistCountSize(size) + size;
            break;
        }
        case Type::Dict:
        case Type::Array: {
            const Container &container = m_containers[value.payload];
            const std::size_t entries = container.values.size();
            objectBytes += 1 + bplistCountSize(entries)
                           + entries * static_cast<std::size_t>(refSize) * (container.dict ? 2 : 1);
            break;
        }
        }
    }
    const std::size_t tableOffset = kBplistHeaderSize + objectBytes;
    const int offsetSize = bplistReferenceSize(tableOffset);
    const std::size_t total = tableOffset + objectCount * static_cast<std::size_t>(offsetSize) + kBplistTrailerSize;

    QByteArray out(static_cast<qsizetype>(total), Qt::Uninitialized);
    char *const base = out.data();
    char *p = base;
    std::memcpy(p, kBplistHeader, kBplistHeaderSize);
    p += kBplistHeaderSize;
    char *offsets = base + tableOffset;

    for (std::size_t i = 0; i < objectCount; ++i) {
        const Value value = n.objects[i];
        offsets = bplistPutBigEndian(offsets, static_cast<std::uint64_t>(p - base), offsetSize);
        switch (value.type) {
        case Type::Bool: *p++ = static_cast<char>(value.payload ? kBplistTrue : kBplistFalse); break;
        case Type::Integer: p = bplistPutInt(p, value.payload); break;
        case Type::Uid: {
            const int bytes = bplistByteCount(value.payload);
            *p++ = static_cast<char>(kBplistUid | (bytes - 1));
            p = bplistPutBigEndian(p, value.payload, bytes);
            break;
        }
        case Type::Real: {
            double real = 0;
            std::memcpy(&real, &value.payload, sizeof real);
            if (bplistRealFitsFloat(real)) {
                const auto single = static_cast<float>(real);
                std::uint32_t bits = 0;
                std::memcpy(&bits, &single, sizeof bits);
                *p++ = static_cast<char>(kBplistReal | 2);
                p = bplistPutBigEndian(p, bits, 4);
            } else {
                *p++ = static_cast<char>(kBplistReal | 3);
                p = bplistPutBigEndian(p, value.payload, 8);
            }
            break;
        }
        case Type::Date:
            *p++ = static_cast<char>(kBplistDate);
            p = bplistPutBigEndian(p, bplistBitsOf(bplistDateSeconds(value.payload)), 8);
            break;
        case Type::String: {
            const Text &text = m_texts[value.payload];
            if (text.ascii) {
                p = bplistPutMarker(p, kBplistAscii, static_cast<std::size_t>(text.utf8.size()));
                std::memcpy(p, text.utf8.constData(), static_cast<std::size_t>(text.utf8.size()));
                p += text.utf8.size();
            } else {
                const QString units = unicodeOf(value.payload);
                p = bplistPutMarker(p, kBplistUnicode, static_cast<std::size_t>(units.size()));
                for (const QChar unit : units)
                    p = bplistPutBigEndian(p, unit.unicode(), 2);
            }
            break;
        }
        case Type::Data: {
            const QByteArray &bytes = m_datas[value.payload];
            p = bplistPutMarker(p, kBplistData, static_cast<std::size_t>(bytes.size()));
            if (!bytes.isEmpty())
                std::memcpy(p, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            p += bytes.size();
            break;
        }
        case Type::Dict:
        case Type::Array: {
            const Container &container = m_containers[value.payload];
            const std::size_t entries = container.values.size();
            p = bplistPutMarker(p, container.dict ? kBplistDict : kBplistArray, entries);
            const std::size_t start = refsStart[value.payload];
            const std::size_t end = start + (container.dict ? 2 * entries : entries);
            for (std::size_t r = start; r < end; ++r)
                p = bplistPutBigEndian(p, refs[r], refSize);
            break;
        }
        }
    }

    // The trailer: six unused bytes, the offset and reference sizes, the
    // object count, the root's number (0) and where the offset table starts.
    char *trailer = base + total - kBplistTrailerSize;
    std::memset(trailer, 0, 6);
    trailer[6] = static_cast<char>(offsetSize);
    trailer[7] = static_cast<char>(refSize);
    bplistPutBigEndian(trailer + 8, objectCount, 8);
    bplistPutBigEndian(trailer + 16, 0, 8);
    bplistPutBigEndian(trailer + 24, tableOffset, 8);
    return out;
}

plist_t BinaryPlistBuilder::toLibplist(Value root) const
{
    switch (root.type) {
    case Type::Bool: return plist_new_bool(root.payload ? 1 : 0);
    case Type::Integer: return plist_new_uint(root.payload);
    case Type::Real: {
        double real = 0;
        std::memcpy(&real, &root.payload, sizeof real);
        return plist_new_real(real);
    }
    case Type::Date:
        return plist_new_date(static_cast<std::int32_t>(static_cast<std::uint32_t>(root.payload >> 32)),
                              static_cast<std::int32_t>(static_cast<std::uint32_t>(root.payload & 0xFFFFFFFFu)));
    case Type::Uid: return plist_new_uid(root.payload);
    case Type::String: return plist_new_string(m_texts[root.payload].utf8.constData());
    case Type::Data: {
        const QByteArray &bytes = m_datas[root.payload];
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case Type::Dict:
    case Type::Array: break;
    }
    const Container &container = m_containers[root.payload];
    plist_t node = container.dict ? plist_new_dict() : plist_new_array();
    for (std::size_t i = 0; i < container.values.size(); ++i) {
        if (container.dict)
            plist_dict_set_item(node, m_texts[container.keys[i]].utf8.constData(), toLibplist(container.values[i]));
        else
            plist_array_append_item(node, toLibplist(container.values[i]));
    }
    return node;
}

} // namespace plat::keyedarchive
