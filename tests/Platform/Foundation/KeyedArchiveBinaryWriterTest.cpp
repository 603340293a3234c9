// The archiver's own binary property-list writer against libplist's: every
// archive must come out byte for byte as libplist writes the same tree, and
// the builder's output must be what libplist makes of the same nodes.
#include "KeyedArchiverTestClasses.h"

#include "Platform/Foundation/KeyedArchiveBinaryWriter.h"
#include "Platform/Foundation/KeyedArchiveReferenceWriter.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

using namespace archivetest;
using plat::KeyedArchiver;
using plat::KeyedUnarchiver;
using plat::keyedarchive::BinaryPlistBuilder;

namespace {

// Writes whatever its function writes.
class WriterBag : public plat::Coding
{
public:
    std::function<void(KeyedArchiver &)> write;
    void encodeWithCoder(KeyedArchiver &coder) const override { write(coder); }
    bool initWithCoder(KeyedUnarchiver &) override { return true; }
};

const bool g_writerBagRegistered = [] {
    registerTestClasses();
    return plat::ArchiveClassRegistry::shared().registerClass<WriterBag>(QStringLiteral("BinaryWriterBag"));
}();

QByteArray libplistBytes(plist_t tree)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    plist_free(tree);
    return result;
}

QDateTime utcMsecs(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()); }

} // namespace

TEST(KeyedArchiveBinaryWriterTest, ArchivesAreByteIdenticalToLibplists)
{
    ASSERT_TRUE(g_writerBagRegistered);
    struct Case
    {
        const char *name;
        std::function<void(KeyedArchiver &)> write;
    };
    const auto k = QStringLiteral("k");
    const std::vector<Case> cases = {
        {"nothing", [](KeyedArchiver &) {}},
        {"integers of every width",
         [&](KeyedArchiver &c) {
             const qint64 values[] = {0,
                                      1,
                                      254,
                                      255,
                                      256,
                                      65535,
                                      65536,
                                      0xFFFFFF,
                                      0x1000000,
                                      0x7FFFFFFF,
                                      0xFFFFFFFFLL,
                                      0x100000000LL,
                                      -1,
                                      -2,
                                      std::numeric_limits<qint64>::min(),
                                      std::numeric_limits<qint64>::max()};
             int i = 0;
             for (const qint64 value : values)
                 c.encodeInt64(value, QStringLiteral("i%1").arg(i++));
             QVariantList list;
             for (const qint64 value : values)
                 list.append(value);
             c.encodeVariantList(list, QStringLiteral("list"));
         }},
        {"reals and booleans",
         [&](KeyedArchiver &c) {
             const double values[] = {0.0,
                                      -0.0,
                                      0.5,
                                      0.1,
                                      1e40,
                                      -1e-40,
                                      3.4028234663852886e38,
                                      1e39,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::denorm_min()};
             int i = 0;
             for (const double value : values)
                 c.encodeDouble(value, QStringLiteral("r%1").arg(i++));
             c.encodeFloat(0.1f, QStringLiteral("float"));
             c.encodeBool(true, QStringLiteral("yes"));
             c.encodeBool(false, QStringLiteral("no"));
             c.encodeVariantList({true, false, true, 2.5, 2.5f}, QStringLiteral("mixed"));
         }},
        {"texts",
         [&](KeyedArchiver &c) {
             c.encodeString(QStringLiteral(""), QStringLiteral("empty"));
             c.encodeString(QStringLiteral("fourteen chars"), QStringLiteral("fourteen"));
             c.encodeString(QStringLiteral("exactly fifteen"), QStringLiteral("fifteen"));
             c.encodeString(QString(300, QLatin1Char('x')), QStringLiteral("long"));
             c.encodeString(QString(70000, QLatin1Char('y')), QStringLiteral("very long"));
             c.encodeString(QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac"), QStringLiteral("unicode"));
             c.encodeString(QString(20, QChar(0x00e9)), QStringLiteral("long unicode"));
             c.encodeString(QStringLiteral("k"), QStringLiteral("same text as a key"));
             c.encodeString(QString::fromUtf8("cl\xc3\xa9"), QString::fromUtf8("cl\xc3\xa9"));
             c.encodeString(QStringLiteral("dollar"), QStringLiteral("$dollar"));
         }},
        {"data and dates",
         [&](KeyedArchiver &c) {
             c.encodeData(QByteArray(""), QStringLiteral("empty"));
             c.encodeData(QByteArray("abc"), QStringLiteral("abc"));
             c.encodeData(QByteArray("abc"), QStringLiteral("abc again"));
             c.encodeData(QByteArray(1000, '\x7f'), QStringLiteral("kilobyte"));
             const qint64 dates[] = {978307200000LL,  978307200000LL - 1500, 978307200000LL - 250, 978307200250LL,
                                     -631152000123LL, 1700000000000LL,       1906513200005LL};
             int i = 0;
             for (const qint64 msecs : dates)
                 c.encodeDate(utcMsecs(msecs), QStringLiteral("d%1").arg(i++));
             c.encodeDate(utcMsecs(1700000000000LL), QStringLiteral("same date"));
         }},
        {"a key written twice keeps its place",
         [&](KeyedArchiver &c) {
             c.encodeInt32(1, k);
             c.encodeString(QStringLiteral("between"), QStringLiteral("other"));
             c.encodeDouble(2.5, k);
         }},
        {"many keys, some rewritten",
         [&](KeyedArchiver &c) {
             for (int i = 0; i < 100; ++i)
                 c.encodeInt32(i, QStringLiteral("key %1").arg(i % 70));
         }},
        {"collections",
         [&](KeyedArchiver &c) {
             QVariantMap map {{QStringLiteral("a"), 1},
                              {QStringLiteral("b"), QStringLiteral("a")},
                              {QStringLiteral("c"), QVariantList {1, 2, QVariantMap {}}}};
             c.encodeVariantMap(map, QStringLiteral("map"));
             c.encodeVariantMap(map, QStringLiteral("shared map"));
             c.encodeSet({QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("set"));
             c.encodeVariant(QRectF(1, 2, 3, 4), QStringLiteral("rect"));
             c.encodeVariant(QVariantList {}, QStringLiteral("empty"));
             c.encodeVariant(QVariant(), QStringLiteral("nil"));
         }},
        {"more than 255 and 65535 objects",
         [&](KeyedArchiver &c) {
             QVariantList small, large;
             for (int i = 0; i < 300; ++i)
                 small.append(i * 3);
             for (int i = 0; i < 70000; ++i)
                 large.append(QStringLiteral("s%1").arg(i));
             c.encodeVariantList(small, QStringLiteral("small"));
             c.encodeVariantList(large, QStringLiteral("large"));
         }},
        {"objects, shared and in cycles",
         [&](KeyedArchiver &c) {
             auto a = std::make_shared<Node>(QStringLiteral("a"));
             auto b = std::make_shared<SpecialNode>();
             b->name = QStringLiteral("b");
             b->rank = 7;
             a->links = {b, b, a};
             b->links = {a};
             c.encodeObject(a, QStringLiteral("a"));
             c.encodeObject(b, QStringLiteral("b"));
             a->links.clear();
             b->links.clear();
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto bag = std::make_shared<WriterBag>();
        bag->write = testCase.write;
        plat::ErrorPtr ownError, referenceError;
        const QByteArray own = KeyedArchiver::archivedDataWithRootObject(bag, &ownError);
        const QByteArray reference = plat::keyedarchive::referenceArchivedDataWithRootObject(bag, &referenceError);
        ASSERT_FALSE(own.isEmpty()) << ownError->description().toStdString();
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(own.size(), reference.size());
        EXPECT_TRUE(own == reference) << "the first difference is at byte "
                                      << std::mismatch(own.begin(), own.end(), reference.begin(), reference.end()).first
                                             - own.begin();
        // And it reads back.
        plat::ErrorPtr readError;
        KeyedUnarchiver::unarchivedObjectOfClass<WriterBag>(own, &readError);
        EXPECT_FALSE(readError) << readError->description().toStdString();
    }
}

TEST(KeyedArchiveBinaryWriterTest, ValueArchivesAreByteIdenticalToLibplists)
{
    const QVariant values[] = {
        QVariant(),
        QVariant(QStringLiteral("root text")),
        // Any byte above 0x7F in the UTF-8 form: written as UTF-16 by both.
        QVariant(QStringList {QStringLiteral("caf\u00e9"), QStringLiteral("\u00ff"), QStringLiteral("\U0001F3AC")}),
        QVariant(
            QVariantMap {{QStringLiteral("$key"), QVariantList {1.5, QByteArray("x"), utcMsecs(0)}},
                         {QStringLiteral("nested"), QVariantMap {{QStringLiteral("deep"), QStringList {"a", "b"}}}}}),
    };
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.typeName() ? value.typeName() : "invalid");
        const QByteArray own = KeyedArchiver::archivedDataWithRootValue(value);
        ASSERT_FALSE(own.isEmpty());
        EXPECT_TRUE(own == plat::keyedarchive::referenceArchivedDataWithRootValue(value));
        plat::ErrorPtr error;
        const QVariant decoded = KeyedUnarchiver::unarchivedObjectOfClasses({}, own, &error);
        EXPECT_FALSE(error);
        EXPECT_EQ(decoded.isValid(), value.isValid());
    }
}

TEST(KeyedArchiveBinaryWriterTest, BuilderTreesMatchLibplistNodeForNode)
{
    // Trees the archiver never makes: nested containers, a container as the
    // root, arrays of arrays and a dictionary that grows past its index size.
    BinaryPlistBuilder builder;
    const auto root = builder.newArray();
    const auto inner = builder.newArray();
    builder.append(root, inner);
    builder.append(inner, builder.newArray());
    builder.append(inner, builder.string("repeated"));
    builder.append(root, builder.string("repeated"));
    builder.append(root, BinaryPlistBuilder::uid(70000));
    builder.append(root, BinaryPlistBuilder::uid(0xFFFFFFFFu));
    builder.append(root, BinaryPlistBuilder::integer(70000));
    builder.append(root, BinaryPlistBuilder::date(-5, -250000));
    builder.append(root, BinaryPlistBuilder::date(0, 0));
    builder.append(root, builder.data(QByteArray(20, 'z')));
    const auto dict = builder.newDict();
    builder.append(root, dict);
    // A second large dictionary filled in turn with the first, sharing keys.
    const auto other = builder.newDict();
    builder.append(root, other);
    for (int i = 0; i < 80; ++i) {
        builder.set(dict, builder.keyId(QStringLiteral("key %1").arg(i % 50)), BinaryPlistBuilder::integer(i));
        builder.set(other, builder.keyId(QStringLiteral("key %1").arg(i * 7 % 45)),
                    BinaryPlistBuilder::integer(i + 1000));
    }
    builder.set(dict, builder.keyId("repeated"), builder.string("repeated"));
    EXPECT_EQ(builder.count(dict), 51u);
    EXPECT_EQ(builder.count(other), 45u);

    const QByteArray own = builder.write(root);
    EXPECT_TRUE(own == libplistBytes(builder.toLibplist(root)));

    plist_t parsed = nullptr;
    plist_from_bin(own.constData(), static_cast<uint32_t>(own.size()), &parsed);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(plist_array_get_size(parsed), 10u);
    plist_t lastValue = plist_dict_get_item(plist_array_get_item(parsed, 8), "key 29");
    uint64_t number = 0;
    plist_get_uint_val(lastValue, &number);
    EXPECT_EQ(number, 79u); // rewritten keys take the last value
    plist_get_uint_val(plist_dict_get_item(plist_array_get_item(parsed, 9), "key 2"), &number);
    EXPECT_EQ(number, 1071u); // i = 26 and 71 wrote it
    plist_free(parsed);
}

TEST(KeyedArchiveBinaryWriterTest, ArchivesOfTheOldWriterStillRead)
{
    auto special = std::make_shared<SpecialNode>();
    special->name = QStringLiteral("kept");
    special->rank = 3;
    auto root = std::make_shared<Node>(QStringLiteral("root"));
    root->links = {special, special};
    const QByteArray old = plat::keyedarchive::referenceArchivedDataWithRootObject(root);
    plat::ErrorPtr error;
    const auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<Node>(old, &error);
    ASSERT_TRUE(decoded) << error->description().toStdString();
    ASSERT_EQ(decoded->links.size(), 2u);
    EXPECT_EQ(decoded->links[0], decoded->links[1]);
    const auto decodedSpecial = std::dynamic_pointer_cast<SpecialNode>(decoded->links[0]);
    ASSERT_TRUE(decodedSpecial);
    EXPECT_EQ(decodedSpecial->rank, 3);
    EXPECT_EQ(decodedSpecial->name, QStringLiteral("kept"));
}
