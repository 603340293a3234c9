// The unarchiver reads binary property lists in place. What it reads must be
// what libplist, which read every archive before, makes of the same bytes:
// the committed archives, every kind of value including the encodings
// libplist's own writer never makes, and damaged archives that still pass the
// check. The reader's source is built in to reach it directly.
#include "KeyedArchiverTestClasses.h"
#include "RawPlist.h"

#include "Platform/Foundation/KeyedArchiveBinaryReader.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using archivetest::RawPlist;
using plat::ArchiveClassRegistry;
using plat::KeyedUnarchiver;
using Reader = plat::keyedarchive::BinaryPlistReader;

namespace {

struct LibplistFree
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using LibplistTree = std::unique_ptr<void, LibplistFree>;

LibplistTree libplistTree(const QByteArray &data)
{
    plist_t root = nullptr;
    plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root);
    return LibplistTree(root);
}

// Text as libplist hands it out: UTF-8, up to the first NUL.
QString libplistText(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_KEY) {
        char *text = nullptr;
        plist_get_key_val(node, &text);
        const QString result = QString::fromUtf8(text);
        std::free(text);
        return result;
    }
    std::uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(text, static_cast<qsizetype>(qstrnlen(text, static_cast<size_t>(length))));
}

Reader::Type expectedType(plist_type type)
{
    switch (type) {
    case PLIST_BOOLEAN: return Reader::Type::Boolean;
    case PLIST_UINT: return Reader::Type::Integer;
    case PLIST_REAL: return Reader::Type::Real;
    case PLIST_DATE: return Reader::Type::Date;
    case PLIST_DATA: return Reader::Type::Data;
    case PLIST_STRING: return Reader::Type::String;
    case PLIST_UID: return Reader::Type::Uid;
    case PLIST_ARRAY: return Reader::Type::Array;
    case PLIST_DICT: return Reader::Type::Dictionary;
    default: return Reader::Type::None;
    }
}

// The date libplist's fields give: whole seconds toward zero and unsigned
// microseconds, so within a second of the reference date either sign fits.
bool dateMatches(plist_t node, const QDateTime &read)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    const qint64 readMsecs = read.toMSecsSinceEpoch() - 978307200000LL;
    for (const int sign : {1, -1}) {
        const qint64 total = qint64(seconds) * 1000000 + (seconds < 0 ? -1 : sign) * qint64(microseconds);
        if (std::llabs(total - readMsecs * 1000) <= 500)
            return true;
        if (seconds != 0)
            break;
    }
    return false;
}

// Adds a failure naming `path` for every difference between libplist's tree
// at `node` and what the reader reads at `ref`.
void expectSameTree(const Reader &reader, Reader::Ref ref, plist_t node, const QString &path)
{
    SCOPED_TRACE(path.toStdString());
    const plist_type type = plist_get_node_type(node);
    ASSERT_EQ(reader.type(ref), expectedType(type));
    switch (type) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        EXPECT_EQ(reader.boolean(ref), value != 0);
        break;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        EXPECT_EQ(reader.integer(ref), static_cast<std::int64_t>(value));
        break;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        const double read = reader.real(ref);
        EXPECT_TRUE(std::memcmp(&value, &read, sizeof value) == 0 || (std::isnan(value) && std::isnan(read)))
            << value << " against " << read;
        break;
    }
    case PLIST_DATE:
        EXPECT_TRUE(dateMatches(node, reader.date(ref))) << reader.date(ref).toString(Qt::ISODateWithMs).toStdString();
        break;
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        EXPECT_EQ(reader.data(ref), QByteArray(bytes, static_cast<qsizetype>(length)));
        break;
    }
    case PLIST_STRING: EXPECT_EQ(reader.string(ref), libplistText(node)); break;
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        EXPECT_EQ(reader.uid(ref), value);
        break;
    }
    case PLIST_ARRAY: {
        const uint32_t count = plist_array_get_size(node);
        ASSERT_EQ(reader.memberCount(ref), count);
        for (uint32_t i = 0; i < count; ++i)
            expectSameTree(reader, reader.member(ref, i), plist_array_get_item(node, i),
                           path + QStringLiteral("/%1").arg(i));
        break;
    }
    case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (!key)
                break;
            // Looked up by key on both sides, so a repeated key gives the
            // value each side finds first.
            const Reader::Ref found = reader.dictionaryValue(ref, QByteArrayView(key));
            EXPECT_NE(found, Reader::kNone) << key;
            if (found != Reader::kNone)
                expectSameTree(reader, found, plist_dict_get_item(node, key),
                               path + QLatin1Char('/') + QString::fromUtf8(key));
            std::free(key);
        }
        std::free(iterator);
        break;
    }
    default: ADD_FAILURE() << "libplist read an unexpected kind of node: " << type;
    }
}

// Both readers over the same bytes; false when the check refused them.
bool expectSameReading(const QByteArray &data)
{
    Reader reader;
    if (!reader.open(data).isEmpty())
        return false;
    const LibplistTree tree = libplistTree(data);
    EXPECT_TRUE(tree) << "libplist refused a property list the check let through";
    if (tree)
        expectSameTree(reader, reader.root(), tree.get(), QStringLiteral("root"));
    return true;
}

// A keyed archive whose $objects are "$null", `value` and "second", and
// whose $top holds `padding` keys of its own, then the first of `keys`
// (string objects' bytes) referring to `value` and the second, if any, to
// "second". More than a dozen keys make a dictionary that the reader indexes.
QByteArray archiveHolding(const QByteArray &value, const QList<QByteArray> &keys = {RawPlist::ascii("v")},
                          int padding = 0)
{
    RawPlist p;
    p.add(p.dict({{1, 3}, {2, 4}}));
    p.add(RawPlist::ascii("$objects"));
    p.add(RawPlist::ascii("$top"));
    p.add(p.array({5, 6, 7}));
    const int top = p.add(QByteArray()); // filled in below
    p.add(RawPlist::ascii("$null"));
    p.add(value);
    p.add(RawPlist::ascii("second"));
    const int first = p.add(RawPlist::uid(1));
    const int second = p.add(RawPlist::uid(2));
    QList<std::pair<int, int>> entries;
    for (int i = 0; i < padding; ++i)
        entries.append({p.add(RawPlist::ascii(QByteArray("pad") + QByteArray::number(i))), second});
    for (qsizetype i = 0; i < keys.size(); ++i)
        entries.append({p.add(keys[i]), i == 0 ? first : second});
    p.set(top, p.dict(entries));
    return p.build(0);
}

QByteArray bigEndianDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return RawPlist::bigEndian(static_cast<qint64>(bits), 8);
}

QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

QVariant decodedValue(const QByteArray &data, const QString &key = QStringLiteral("v"))
{
    KeyedUnarchiver unarchiver(data);
    plat::ErrorPtr error;
    const QVariant value = unarchiver.decodeTopLevelObjectOfClasses({ArchiveClassRegistry::kRootClassName}, key,
                                                                    &error);
    EXPECT_FALSE(error) << error->description().toStdString();
    return value;
}

} // namespace

TEST(KeyedArchiveBinaryReaderTest, CommittedArchivesReadAsLibplistReadsThem)
{
    QStringList paths {vktest::fixturePath(QStringLiteral("presets/presets.archive"))};
    const QDir seeds(vktest::fixturePath(QStringLiteral("../fuzz/project-seeds")));
    for (const QString &name : seeds.entryList({QStringLiteral("*.project")}, QDir::Files))
        paths.append(seeds.filePath(name));
    ASSERT_GE(paths.size(), 10);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(expectSameReading(file.readAll()));
    }
}

TEST(KeyedArchiveBinaryReaderTest, EveryEncodingOfEveryValueReadsAsLibplistReadsIt)
{
    struct Case
    {
        const char *name;
        QByteArray value;
        QVariant expected;
    };
    const auto integer = [](int nibble, const QByteArray &bytes) { return char(0x10 | nibble) + bytes; };
    const auto date = [](double seconds) { return QByteArray("\x33") + bigEndianDouble(seconds); };
    float single = 1.5f;
    quint32 singleBits = 0;
    std::memcpy(&singleBits, &single, sizeof singleBits);
    const std::vector<Case> cases = {
        {"false", QByteArray("\x08"), QVariant(false)},
        {"true", QByteArray("\x09"), QVariant(true)},
        {"1-byte integer", integer(0, "\xFF"), QVariant(255LL)},
        {"2-byte integer", integer(1, "\xFF\xFE"), QVariant(65534LL)},
        {"4-byte integer", integer(2, "\xFF\xFF\xFF\xFF"), QVariant(4294967295LL)},
        {"8-byte integer, negative", integer(3, QByteArray(8, '\xFF')), QVariant(-1LL)},
        {"16-byte integer: its low 64 bits", integer(4, QByteArray(8, '\x7F') + RawPlist::bigEndian(5, 8)),
         QVariant(5LL)},
        {"single-precision real", QByteArray("\x22") + RawPlist::bigEndian(singleBits, 4), QVariant(1.5)},
        {"double-precision real", QByteArray("\x23") + bigEndianDouble(-2.25), QVariant(-2.25)},
        {"date half a second before the reference date", date(-0.5), QVariant(utc("2000-12-31T23:59:59.500Z"))},
        {"date a quarter second after it", date(0.25), QVariant(utc("2001-01-01T00:00:00.250Z"))},
        {"date 1.75 s before it", date(-1.75), QVariant(utc("2000-12-31T23:59:58.250Z"))},
        {"date with a fraction of a millisecond", date(86400.0126), QVariant(utc("2001-01-02T00:00:00.013Z"))},
        {"empty data", QByteArray("\x40"), QVariant(QByteArray(""))},
        {"data holding NUL", QByteArray("\x43", 1) + QByteArray("a\0b", 3), QVariant(QByteArray("a\0b", 3))},
        {"empty ASCII string", RawPlist::ascii(""), QVariant(QStringLiteral(""))},
        {"ASCII string", RawPlist::ascii("abc"), QVariant(QStringLiteral("abc"))},
        {"ASCII string cut at its NUL", RawPlist::ascii(QByteArray("ab\0cd", 5)), QVariant(QStringLiteral("ab"))},
        {"long ASCII string", RawPlist::ascii(QByteArray(300, 'q')), QVariant(QString(300, QLatin1Char('q')))},
        {"UTF-16 string", RawPlist::utf16({u'\u00E9', u'\u20AC'}), QVariant(QStringLiteral("\u00E9\u20AC"))},
        {"UTF-16 surrogate pair", RawPlist::utf16({0xD83D, 0xDE00}), QVariant(QStringLiteral("\U0001F600"))},
        {"UTF-16 string cut at its NUL", RawPlist::utf16({u'x', 0, u'y'}), QVariant(QStringLiteral("x"))},
        {"UTF-16 lone trail surrogate", RawPlist::utf16({u'A', 0xDC00, u'B'}), QVariant(QStringLiteral("AB"))},
        {"UTF-16 lead surrogate at the end", RawPlist::utf16({u'A', 0xD800}), QVariant(QStringLiteral("A"))},
        {"UTF-16 two lead surrogates before a trail", RawPlist::utf16({u'x', 0xD83D, 0xD83D, 0xDE00}),
         QVariant(QStringLiteral("x"))},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QByteArray data = archiveHolding(testCase.value);
        ASSERT_TRUE(expectSameReading(data));
        const QVariant value = decodedValue(data);
        EXPECT_EQ(value.typeId(), testCase.expected.typeId());
        EXPECT_EQ(value, testCase.expected);
        EXPECT_FALSE(value.toString().isNull() && testCase.expected.typeId() == QMetaType::QString);
        EXPECT_FALSE(value.toByteArray().isNull() && testCase.expected.typeId() == QMetaType::QByteArray);
    }
}

TEST(KeyedArchiveBinaryReaderTest, KeysAreFoundAsLibplistFindsThem)
{
    const QByteArray value = RawPlist::ascii("found");
    const QByteArray v = RawPlist::ascii("v");
    struct Case
    {
        const char *name;
        QList<QByteArray> keys;
        QString key;
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {"a key that holds a NUL matches up to it",
         {RawPlist::ascii(QByteArray("v\0w", 3))},
         QStringLiteral("v"),
         QVariant(QStringLiteral("found"))},
        {"a longer key does not match", {RawPlist::ascii("vv")}, QStringLiteral("v"), QVariant()},
        {"a shorter key does not match", {v}, QStringLiteral("vv"), QVariant()},
        {"a UTF-16 key", {RawPlist::utf16({u'\u00E9'})}, QStringLiteral("\u00E9"), QVariant(QStringLiteral("found"))},
        {"of a repeated key the first wins", {v, v}, QStringLiteral("v"), QVariant(QStringLiteral("found"))},
        {"the second of two keys", {v, RawPlist::ascii("w")}, QStringLiteral("w"), QVariant(QStringLiteral("second"))},
        {"an absent key", {v}, QStringLiteral("w"), QVariant()},
    };
    // Searched key by key, and through the index of a large dictionary.
    for (const int padding : {0, 40}) {
        for (const Case &testCase : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1, %2 other keys").arg(QLatin1String(testCase.name)).arg(padding).toStdString());
            const QByteArray data = archiveHolding(value, testCase.keys, padding);
            ASSERT_TRUE(expectSameReading(data));
            EXPECT_EQ(decodedValue(data, testCase.key), testCase.expected);
            if (padding > 0) {
                EXPECT_EQ(decodedValue(data, QStringLiteral("pad%1").arg(padding - 1)),
                          QVariant(QStringLiteral("second")));
            }
        }
    }
}

TEST(KeyedArchiveBinaryReaderTest, DamagedArchivesThatPassTheCheckReadAsLibplistReadsThem)
{
    // Every byte of a small archive altered in turn, in three ways.
    archivetest::registerTestClasses();
    auto shared = std::make_shared<archivetest::Node>(QStringLiteral("shar\u00E9d"));
    auto root = std::make_shared<archivetest::Node>(QStringLiteral("root"));
    root->links = {shared, std::make_shared<archivetest::Node>(QStringLiteral("other")), shared};
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_TRUE(expectSameReading(data));
    int read = 0;
    for (qsizetype at = 0; at < data.size(); ++at) {
        for (const char mask : {char(0x01), char(0x10), char(0xFF)}) {
            QByteArray damaged = data;
            damaged[at] = char(damaged[at] ^ mask);
            SCOPED_TRACE(QStringLiteral("byte %1 ^ %2").arg(at).arg(int(quint8(mask))).toStdString());
            if (expectSameReading(damaged))
                ++read;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(read, data.size()); // many alterations still pass the check
}
