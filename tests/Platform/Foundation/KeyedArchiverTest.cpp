// Round trips through the keyed archiver and unarchiver: every value type,
// shared objects and cycles, allow-lists, class substitution and replacement,
// failures of encoders and decoders, files, and the property-list layout.
#include "KeyedArchiverTestClasses.h"

#include "Platform/Foundation/EncodedArchive.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <future>
#include <limits>

using namespace archivetest;
using plat::ArchiveClassRegistry;
using plat::KeyedArchiveError;
using plat::KeyedArchiver;
using plat::KeyedUnarchiver;

namespace {

// Everything the typed operations can carry, written and read key by key.
class Sample : public plat::Coding
{
public:
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeInt32(small, QStringLiteral("small"));
        coder.encodeInt64(large, QStringLiteral("large"));
        coder.encodeFloat(single, QStringLiteral("single"));
        coder.encodeDouble(real, QStringLiteral("real"));
        coder.encodeString(text, QStringLiteral("text"));
        coder.encodeData(bytes, QStringLiteral("bytes"));
        coder.encodeDate(when, QStringLiteral("when"));
        coder.encodePoint(point, QStringLiteral("point"));
        coder.encodeSize(size, QStringLiteral("size"));
        coder.encodeRect(rect, QStringLiteral("rect"));
        coder.encodeVariant(anything, QStringLiteral("anything"));
        coder.encodeVariantList(list, QStringLiteral("list"));
        coder.encodeVariantMap(map, QStringLiteral("map"));
        coder.encodeSet(set, QStringLiteral("set"));
        coder.encodeObject(child, QStringLiteral("child"));
        coder.encodeString(dollarValue, QStringLiteral("$class"));
    }

    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        flag = coder.decodeBool(QStringLiteral("flag"));
        small = coder.decodeInt32(QStringLiteral("small"));
        large = coder.decodeInt64(QStringLiteral("large"));
        single = coder.decodeFloat(QStringLiteral("single"));
        real = coder.decodeDouble(QStringLiteral("real"));
        text = coder.decodeString(QStringLiteral("text"));
        bytes = coder.decodeData(QStringLiteral("bytes"));
        when = coder.decodeDate(QStringLiteral("when"));
        point = coder.decodePoint(QStringLiteral("point"));
        size = coder.decodeSize(QStringLiteral("size"));
        rect = coder.decodeRect(QStringLiteral("rect"));
        anything = coder.decodeObjectOfClasses(QStringLiteral("anything"), {QStringLiteral("TestNode")});
        list = coder.decodeVariantList(QStringLiteral("list"));
        map = coder.decodeVariantMap(QStringLiteral("map"), {QStringLiteral("TestNode")});
        set = coder.decodeSet(QStringLiteral("set"));
        child = coder.decodeObjectOfClass<Node>(QStringLiteral("child"));
        dollarValue = coder.decodeString(QStringLiteral("$class"));
        return true;
    }

    bool flag = false;
    qint32 small = 0;
    qint64 large = 0;
    float single = 0;
    double real = 0;
    QString text;
    QByteArray bytes;
    QDateTime when;
    QPointF point;
    QSizeF size;
    QRectF rect;
    QVariant anything;
    QVariantList list;
    QVariantMap map;
    QVariantList set;
    std::shared_ptr<Node> child;
    QString dollarValue;
};

// Writes chosen keys with the typed operations and reads them back with others.
class KeyBag : public plat::Coding
{
public:
    std::function<void(KeyedArchiver &)> write;
    std::function<void(KeyedUnarchiver &)> read;

    void encodeWithCoder(KeyedArchiver &coder) const override { write(coder); }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        if (read)
            read(coder);
        return true;
    }
};

// Derives from a registered class but is not registered itself.
class UnregisteredNode : public Node
{};

// KeyBag is made by the unarchiver; the test gives it its reader here.
std::function<void(KeyedUnarchiver &)> g_bagReader;

struct RegisterSampleClasses
{
    RegisterSampleClasses()
    {
        registerTestClasses();
        auto &registry = ArchiveClassRegistry::shared();
        registry.registerClass<Sample>(QStringLiteral("Sample"));
        registry.registerClass<KeyBag>(QStringLiteral("KeyBag"), ArchiveClassRegistry::kRootClassName, [] {
            auto bag = std::make_shared<KeyBag>();
            bag->read = g_bagReader;
            return bag;
        });
    }
} g_registerSampleClasses;

const QStringList kAnyClass {ArchiveClassRegistry::kRootClassName};

QDateTime utc(qint64 msecsSinceEpoch) { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc()); }

template <class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<T> &object, plat::ErrorPtr *error = nullptr)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(object, error);
    if (data.isEmpty())
        return nullptr;
    return KeyedUnarchiver::unarchivedObjectOfClass<T>(data, error);
}

// Archives a KeyBag written by `write` and decodes it with `read`; answers
// the top-level error (null when decoding succeeded).
plat::ErrorPtr decodeBag(std::function<void(KeyedArchiver &)> write, std::function<void(KeyedUnarchiver &)> read)
{
    auto bag = std::make_shared<KeyBag>();
    bag->write = std::move(write);
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(bag);
    EXPECT_FALSE(data.isEmpty());
    g_bagReader = std::move(read);
    plat::ErrorPtr error;
    KeyedUnarchiver::unarchivedObjectOfClass<KeyBag>(data, &error);
    g_bagReader = nullptr;
    return error;
}

qint64 errorCode(const plat::ErrorPtr &error) { return error ? error->code() : 0; }

constexpr qint64 code(KeyedArchiveError e) { return static_cast<qint64>(e); }

} // namespace

TEST(KeyedArchiverTest, EveryTypedValueRoundTrips)
{
    auto sample = std::make_shared<Sample>();
    sample->flag = true;
    sample->small = std::numeric_limits<qint32>::min();
    sample->large = std::numeric_limits<qint64>::min() + 7;
    sample->single = 0.1f;
    sample->real = -1.0 / 3.0;
    sample->text = QStringLiteral("Grüße, 世界 🎬 and \"quotes\"");
    sample->bytes = QByteArray("\0\1\2\xff binary", 12);
    sample->when = utc(QDateTime::currentMSecsSinceEpoch());
    sample->point = QPointF(-12.25, 1e-9);
    sample->size = QSizeF(1920, 1080.5);
    sample->rect = QRectF(0.5, -3, 1e12, 7);
    sample->anything = QVariantMap {{QStringLiteral("nested"), QVariantList {1, 2.5, QStringLiteral("three")}},
                                    {QStringLiteral("where"), QRectF(1, 2, 3, 4)}};
    sample->list = {true,
                    qint64(1) << 40,
                    QStringLiteral("$null"),
                    QByteArray("x"),
                    QVariant(),
                    QPointF(1, 2),
                    QSizeF(3, 4),
                    QStringList {QStringLiteral("a"), QStringLiteral("b")}};
    sample->child = std::make_shared<Node>(QStringLiteral("kid"));
    sample->map = {{QStringLiteral("kid"), plat::variantFromObject(sample->child)},
                   {QStringLiteral("empty"), QVariantList()},
                   {QStringLiteral("$dollar"), 5}};
    sample->set = {QStringLiteral("red"), QStringLiteral("green")};
    sample->dollarValue = QStringLiteral("not a class");

    plat::ErrorPtr error;
    const auto copy = roundTrip(sample, &error);
    ASSERT_TRUE(copy) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(copy->flag, true);
    EXPECT_EQ(copy->small, sample->small);
    EXPECT_EQ(copy->large, sample->large);
    EXPECT_EQ(copy->single, sample->single);
    EXPECT_EQ(copy->real, sample->real);
    EXPECT_EQ(copy->text, sample->text);
    EXPECT_EQ(copy->bytes, sample->bytes);
    EXPECT_EQ(copy->when, sample->when);
    EXPECT_EQ(copy->point, sample->point);
    EXPECT_EQ(copy->size, sample->size);
    EXPECT_EQ(copy->rect, sample->rect);
    EXPECT_EQ(copy->anything, sample->anything);
    EXPECT_EQ(copy->dollarValue, sample->dollarValue);
    EXPECT_EQ(copy->set, sample->set);
    ASSERT_TRUE(copy->child);
    EXPECT_EQ(copy->child->name, QStringLiteral("kid"));
    // The map's object is the same object as `child`.
    EXPECT_EQ(plat::objectFromVariant<Node>(copy->map.value(QStringLiteral("kid"))), copy->child);
    EXPECT_EQ(copy->map.value(QStringLiteral("$dollar")).toLongLong(), 5);
    EXPECT_EQ(copy->map.value(QStringLiteral("empty")), QVariant(QVariantList()));

    // Lists come back with the archive's value types: integers as qint64, the
    // string list as a list, and "$null" as a string, not as nil.
    const QVariantList expectedList {true,
                                     qint64(1) << 40,
                                     QStringLiteral("$null"),
                                     QByteArray("x"),
                                     QVariant(),
                                     QPointF(1, 2),
                                     QSizeF(3, 4),
                                     QVariantList {QStringLiteral("a"), QStringLiteral("b")}};
    EXPECT_EQ(copy->list, expectedList);
    EXPECT_EQ(copy->list.at(0).typeId(), QMetaType::Bool);
    EXPECT_EQ(copy->list.at(1).typeId(), QMetaType::LongLong);
}

TEST(KeyedArchiverTest, EdgeValuesRoundTrip)
{
    struct Case
    {
        const char *name;
        std::function<void(KeyedArchiver &)> write;
        std::function<void(KeyedUnarchiver &)> check;
    };
    const auto k = QStringLiteral("k");
    const std::vector<Case> cases = {
        {"int64 max", [&](auto &c) { c.encodeInt64(std::numeric_limits<qint64>::max(), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt64(k), std::numeric_limits<qint64>::max()); }},
        {"int32 max", [&](auto &c) { c.encodeInt32(std::numeric_limits<qint32>::max(), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt32(k), std::numeric_limits<qint32>::max()); }},
        {"negative zero", [&](auto &c) { c.encodeDouble(-0.0, k); },
         [&](auto &c) { EXPECT_TRUE(std::signbit(c.decodeDouble(k))); }},
        {"infinity", [&](auto &c) { c.encodeDouble(-INFINITY, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDouble(k), -INFINITY); }},
        {"not a number", [&](auto &c) { c.encodeDouble(NAN, k); },
         [&](auto &c) { EXPECT_TRUE(std::isnan(c.decodeDouble(k))); }},
        {"empty string is not nil", [&](auto &c) { c.encodeString(QStringLiteral(""), k); },
         [&](auto &c) {
             const QString s = c.decodeString(k);
             EXPECT_FALSE(s.isNull());
             EXPECT_TRUE(s.isEmpty());
         }},
        {"null string is nil", [&](auto &c) { c.encodeString(QString(), k); },
         [&](auto &c) {
             EXPECT_TRUE(c.containsValueForKey(k));
             EXPECT_TRUE(c.decodeString(k).isNull());
         }},
        {"empty data", [&](auto &c) { c.encodeData(QByteArray(""), k); },
         [&](auto &c) {
             const QByteArray b = c.decodeData(k);
             EXPECT_FALSE(b.isNull());
             EXPECT_TRUE(b.isEmpty());
         }},
        {"date before 2001 with a fraction", [&](auto &c) { c.encodeDate(utc(978307200000LL - 1500), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDate(k), utc(978307200000LL - 1500)); }},
        {"date just before 2001", [&](auto &c) { c.encodeDate(utc(978307200000LL - 250), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDate(k), utc(978307200000LL - 250)); }},
        {"date in 1950", [&](auto &c) { c.encodeDate(utc(-631152000123LL), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDate(k), utc(-631152000123LL)); }},
        {"date in another zone",
         [&](auto &c) { c.encodeDate(QDateTime(QDate(2030, 6, 1), QTime(12, 0, 0, 5), QTimeZone(3600 * 9)), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDate(k), utc(1906513200005LL)); }},
        {"integer read as double", [&](auto &c) { c.encodeInt64(3, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDouble(k), 3.0); }},
        {"double read as integer truncates", [&](auto &c) { c.encodeDouble(-7.9, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt32(k), -7); }},
        {"bool read as integer", [&](auto &c) { c.encodeBool(true, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt64(k), 1); }},
        {"point with exponent", [&](auto &c) { c.encodePoint(QPointF(1e300, -2.5e-300), k); },
         [&](auto &c) { EXPECT_EQ(c.decodePoint(k), QPointF(1e300, -2.5e-300)); }},
        {"variant QPoint becomes QPointF", [&](auto &c) { c.encodeVariant(QPoint(3, 4), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeVariant(k), QVariant(QPointF(3, 4))); }},
        {"variant hash becomes map",
         [&](auto &c) {
             c.encodeVariant(QVariantHash {{QStringLiteral("a"), 1}}, k);
         },
         [&](auto &c) {
             EXPECT_EQ(c.decodeVariant(k), QVariant(QVariantMap {{QStringLiteral("a"), qint64(1)}}));
         }},
        {"variant float becomes double", [&](auto &c) { c.encodeVariant(QVariant(0.5f), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeVariant(k), QVariant(0.5)); }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto error = decodeBag(testCase.write, testCase.check);
        EXPECT_FALSE(error) << error->description().toStdString();
    }
}

TEST(KeyedArchiverTest, GeometryIsStoredAsText)
{
    const auto error = decodeBag(
        [](KeyedArchiver &c) {
            c.encodePoint(QPointF(1.5, -2), QStringLiteral("p"));
            c.encodeSize(QSizeF(1280, 720), QStringLiteral("s"));
            c.encodeRect(QRectF(0.25, 0, 10, 20.5), QStringLiteral("r"));
            c.encodeString(QStringLiteral(" { {1,2} ,{ 3 , 4 } } "), QStringLiteral("spaced"));
        },
        [](KeyedUnarchiver &c) {
            EXPECT_EQ(c.decodeString(QStringLiteral("p")), QStringLiteral("{1.5, -2}"));
            EXPECT_EQ(c.decodeString(QStringLiteral("s")), QStringLiteral("{1280, 720}"));
            EXPECT_EQ(c.decodeString(QStringLiteral("r")), QStringLiteral("{{0.25, 0}, {10, 20.5}}"));
            EXPECT_EQ(c.decodeRect(QStringLiteral("spaced")), QRectF(1, 2, 3, 4));
        });
    EXPECT_FALSE(error);
}

TEST(KeyedArchiverTest, AbsentKeysDecodeAsZeroWithoutError)
{
    const auto error = decodeBag([](KeyedArchiver &) {},
                                 [](KeyedUnarchiver &c) {
                                     const auto k = QStringLiteral("missing");
                                     EXPECT_FALSE(c.containsValueForKey(k));
                                     EXPECT_FALSE(c.decodeBool(k));
                                     EXPECT_EQ(c.decodeInt32(k), 0);
                                     EXPECT_EQ(c.decodeInt64(k), 0);
                                     EXPECT_EQ(c.decodeDouble(k), 0.0);
                                     EXPECT_TRUE(c.decodeString(k).isNull());
                                     EXPECT_TRUE(c.decodeData(k).isNull());
                                     EXPECT_FALSE(c.decodeDate(k).isValid());
                                     EXPECT_EQ(c.decodeRect(k), QRectF());
                                     EXPECT_FALSE(c.decodeVariant(k).isValid());
                                     EXPECT_TRUE(c.decodeVariantList(k).isEmpty());
                                     EXPECT_TRUE(c.decodeVariantMap(k).isEmpty());
                                     EXPECT_EQ(c.decodeObject(k), nullptr);
                                     EXPECT_EQ(c.decodeObjectOfClass<Node>(k), nullptr);
                                     EXPECT_TRUE(c.decodeObjectArrayOfClass<Node>(k).empty());
                                     EXPECT_FALSE(c.error());
                                 });
    EXPECT_FALSE(error);
}

TEST(KeyedArchiverTest, WrongTypesDecodeAsZeroAndFailTheArchive)
{
    struct Case
    {
        const char *name;
        std::function<void(KeyedArchiver &)> write;
        std::function<void(KeyedUnarchiver &)> read;
    };
    const auto k = QStringLiteral("k");
    const std::vector<Case> cases = {
        {"string read as integer", [&](auto &c) { c.encodeString(QStringLiteral("12"), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt32(k), 0); }},
        {"integer read as string", [&](auto &c) { c.encodeInt32(12, k); },
         [&](auto &c) { EXPECT_TRUE(c.decodeString(k).isNull()); }},
        {"int64 too large for int32", [&](auto &c) { c.encodeInt64(qint64(1) << 33, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt32(k), 0); }},
        {"infinite real read as integer", [&](auto &c) { c.encodeDouble(INFINITY, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeInt64(k), 0); }},
        {"object read as double", [&](auto &c) { c.encodeObject(std::make_shared<Node>(), k); },
         [&](auto &c) { EXPECT_EQ(c.decodeDouble(k), 0.0); }},
        {"text that is not a point", [&](auto &c) { c.encodeString(QStringLiteral("{1, two}"), k); },
         [&](auto &c) { EXPECT_EQ(c.decodePoint(k), QPointF()); }},
        {"array read as dictionary", [&](auto &c) { c.encodeVariantList({1}, k); },
         [&](auto &c) { EXPECT_TRUE(c.decodeVariantMap(k).isEmpty()); }},
        {"set read as array", [&](auto &c) { c.encodeSet({1}, k); },
         [&](auto &c) { EXPECT_TRUE(c.decodeVariantList(k).isEmpty()); }},
        {"number read as object", [&](auto &c) { c.encodeInt32(1, k); },
         [&](auto &c) { EXPECT_EQ(c.decodeObject(k), nullptr); }},
        {"array read as object", [&](auto &c) { c.encodeVariantList({}, k); },
         [&](KeyedUnarchiver &c) { EXPECT_EQ(c.decodeObjectOfClass<Node>(k), nullptr); }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto error = decodeBag(testCase.write, [&](KeyedUnarchiver &c) {
            testCase.read(c);
            // Once failed, every later decode answers zero at once.
            EXPECT_EQ(c.decodeInt32(QStringLiteral("anything")), 0);
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), plat::kKeyedArchiveErrorDomain);
        EXPECT_EQ(error->code(), code(KeyedArchiveError::WrongValueType)) << error->description().toStdString();
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("'k'")));
    }
}

// Keys and strings are remembered by where their characters lie. Keys made
// one after another in the same place (temporaries, a reused buffer of raw
// characters) must still be told apart, by both sides.
TEST(KeyedArchiverTest, KeysAndStringsMadeInTheSamePlaceStayDistinct)
{
    constexpr int kKeys = 300;
    char16_t raw[] = u"key-a";
    const auto rawKey = [&](char16_t letter) {
        raw[4] = letter;
        return QString::fromRawData(reinterpret_cast<const QChar *>(raw), 5);
    };
    const auto error = decodeBag(
        [&](KeyedArchiver &c) {
            for (int i = 0; i < kKeys; ++i) {
                // A temporary key and value each time: freed characters are reused.
                c.encodeInt64(i, QStringLiteral("number %1").arg(i));
                c.encodeString(QStringLiteral("text %1").arg(i), QStringLiteral("string %1").arg(i));
            }
            for (char16_t letter : {u'a', u'b', u'c'}) {
                c.encodeInt64(letter, rawKey(letter));
                c.encodeString(rawKey(letter), QStringLiteral("raw text %1").arg(QChar(letter)));
            }
        },
        [&](KeyedUnarchiver &c) {
            for (int i = 0; i < kKeys; ++i) {
                EXPECT_EQ(c.decodeInt64(QStringLiteral("number %1").arg(i)), i);
                EXPECT_EQ(c.decodeString(QStringLiteral("string %1").arg(i)), QStringLiteral("text %1").arg(i));
            }
            for (char16_t letter : {u'c', u'a', u'b', u'a'}) {
                EXPECT_EQ(c.decodeInt64(rawKey(letter)), qint64(letter));
                EXPECT_EQ(c.decodeString(QStringLiteral("raw text %1").arg(QChar(letter))),
                          QStringLiteral("key-%1").arg(QChar(letter)));
            }
            EXPECT_FALSE(c.containsValueForKey(rawKey(u'd')));
        });
    EXPECT_FALSE(error);
}

TEST(KeyedArchiverTest, SharedObjectsKeepTheirIdentity)
{
    auto shared = std::make_shared<Node>(QStringLiteral("shared"));
    auto other = std::make_shared<Node>(QStringLiteral("other"));
    other->links = {shared};
    auto root = std::make_shared<Node>(QStringLiteral("root"));
    root->links = {shared, other, shared};

    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
    const auto copy = KeyedUnarchiver::unarchivedObjectOfClass<Node>(data);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->links.size(), 3u);
    EXPECT_EQ(copy->links[0], copy->links[2]);
    EXPECT_EQ(copy->links[1]->links.at(0), copy->links[0]);
    EXPECT_EQ(copy->links[0]->name, QStringLiteral("shared"));

    // The shared object and its name are written once.
    EXPECT_EQ(data.count("shared"), 1);
}

TEST(KeyedArchiverTest, AnArchiveEncodedNowAndWrittenOnAnotherThreadHoldsItsObjectsAsTheyWere)
{
    auto leaf = std::make_shared<Node>(QStringLiteral("leaf"));
    auto root = std::make_shared<Node>(QStringLiteral("root ") + QString(300, QChar(0xE9)));
    root->links = {leaf, std::make_shared<Node>(QStringLiteral("other")), leaf};
    const QByteArray expected = KeyedArchiver::archivedDataWithRootObject(root);
    ASSERT_FALSE(expected.isEmpty());

    plat::ErrorPtr error;
    plat::EncodedArchive archive = plat::EncodedArchive::withRootObject(root, &error);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_FALSE(error);
    // The objects change in place and go away before the bytes are written:
    // the encoded archive keeps none of them.
    root->name[0] = QLatin1Char('R');
    leaf->name.append(QStringLiteral(" changed"));
    const std::weak_ptr<Node> gone = leaf;
    root->links.clear();
    leaf.reset();
    EXPECT_TRUE(gone.expired());
    root.reset();
    auto written = std::async(std::launch::async, [archive = std::move(archive)] { return archive.data(); });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(written.get(), expected);

    // A failed archive is empty, with its error, and writes nothing.
    auto trouble = std::make_shared<Troublemaker>();
    trouble->mode = Troublemaker::ThrowOnEncode;
    error.reset();
    const plat::EncodedArchive failed = plat::EncodedArchive::withRootObject(trouble, &error);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(failed.data().isEmpty());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("encoder exploded")));
}

TEST(KeyedArchiverTest, SharedValuesAreWrittenOnce)
{
    // Thirty levels of lists holding the level below twice: 2^30 leaves when
    // expanded, a few hundred entries when shared data is written once.
    QVariantList level {QStringLiteral("leaf")};
    for (int i = 0; i < 30; ++i)
        level = QVariantList {level, level};
    plat::ErrorPtr error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootValue(level, &error);
    ASSERT_FALSE(data.isEmpty()) << error->description().toStdString();
    EXPECT_LT(data.size(), 4096);

    const QVariantList copy = KeyedUnarchiver::unarchivedObjectOfClasses({}, data, &error).toList();
    ASSERT_EQ(copy.size(), 2);
    // Decoding shares them again: both members are one list.
    EXPECT_EQ(copy[0].toList().constData(), copy[1].toList().constData());
    QVariant bottom = copy[0];
    for (int i = 1; i < 30; ++i)
        bottom = bottom.toList().value(1);
    EXPECT_EQ(bottom, QVariant(QVariantList {QStringLiteral("leaf")}));
}

TEST(KeyedArchiverTest, CyclesResolveToTheSameObjects)
{
    auto a = std::make_shared<Node>(QStringLiteral("A"));
    auto b = std::make_shared<Node>(QStringLiteral("B"));
    a->links = {b, a}; // A -> B, A -> A
    b->links = {a}; // B -> A

    const auto copy = roundTrip(a);
    dismantle({a});
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->links.size(), 2u);
    const auto copyB = copy->links[0];
    EXPECT_EQ(copyB->name, QStringLiteral("B"));
    EXPECT_EQ(copy->links[1], copy);
    ASSERT_EQ(copyB->links.size(), 1u);
    EXPECT_EQ(copyB->links[0], copy);
    dismantle({copy});
}

TEST(KeyedArchiverTest, LongChainsNeitherRecurseWhenWritingNorFailWhenReading)
{
    // Writing is breadth-first, so even a very long chain archives; a chain of
    // a thousand nested objects reads back.
    for (const int length : {1000, 20000}) {
        auto head = std::make_shared<Node>(QStringLiteral("0"));
        auto tail = head;
        for (int i = 1; i < length; ++i) {
            auto next = std::make_shared<Node>(QString::number(i));
            tail->links = {next};
            tail = next;
        }
        plat::ErrorPtr error;
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(head, &error);
        dismantle({head});
        ASSERT_FALSE(data.isEmpty()) << error->description().toStdString();

        const auto copy = KeyedUnarchiver::unarchivedObjectOfClass<Node>(data, &error);
        if (length == 1000) {
            ASSERT_TRUE(copy) << error->description().toStdString();
            int count = 0;
            for (auto node = copy; node; node = node->links.empty() ? nullptr : node->links[0])
                ++count;
            EXPECT_EQ(count, length);
            dismantle({copy});
        } else {
            // Deeper than the stack allows: a clear error, not a crash.
            EXPECT_FALSE(copy);
            EXPECT_EQ(errorCode(error), code(KeyedArchiveError::TooDeeplyNested));
        }
    }
}

TEST(KeyedArchiverTest, AllowListsDecideWhichClassesDecode)
{
    auto special = std::make_shared<SpecialNode>();
    special->name = QStringLiteral("special");
    special->rank = 3;
    auto root = std::make_shared<Node>(QStringLiteral("root"));
    root->links = {special};
    const QByteArray nodeData = KeyedArchiver::archivedDataWithRootObject(root);
    const QByteArray strangerData = KeyedArchiver::archivedDataWithRootObject(std::make_shared<Stranger>());

    // A subclass of an allowed class is allowed, and members are typed.
    plat::ErrorPtr error;
    const auto copy = KeyedUnarchiver::unarchivedObjectOfClass<Node>(nodeData, &error);
    ASSERT_TRUE(copy);
    const auto copySpecial = std::dynamic_pointer_cast<SpecialNode>(copy->links.at(0));
    ASSERT_TRUE(copySpecial);
    EXPECT_EQ(copySpecial->rank, 3);

    // The root of everything allows every class.
    EXPECT_TRUE(plat::objectFromVariant<Stranger>(KeyedUnarchiver::unarchivedObjectOfClasses(kAnyClass, strangerData)));

    struct Case
    {
        const char *name;
        QStringList allowed;
        const QByteArray *data;
    };
    const std::vector<Case> refused = {
        {"root class not listed", {QStringLiteral("TestNode")}, &strangerData},
        {"superclass allowed, not the subclass", {QStringLiteral("SpecialNode")}, &nodeData},
        {"nothing allowed", {}, &nodeData},
    };
    for (const Case &testCase : refused) {
        SCOPED_TRACE(testCase.name);
        error.reset();
        const QVariant value = KeyedUnarchiver::unarchivedObjectOfClasses(testCase.allowed, *testCase.data, &error);
        EXPECT_FALSE(value.isValid());
        EXPECT_EQ(errorCode(error), code(KeyedArchiveError::ClassNotAllowed));
    }

    // decodeObjectOfClass<T> refuses another class even where the list in force would allow it.
    error.reset();
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass<Node>(strangerData, &error));
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::ClassNotAllowed));
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("Stranger")));
}

TEST(KeyedArchiverTest, CollectionMembersFollowTheCollectionsAllowList)
{
    const auto node = std::make_shared<Node>(QStringLiteral("in a list"));
    const auto write = [&](KeyedArchiver &c) {
        c.encodeVariantList({plat::variantFromObject(node)}, QStringLiteral("list"));
    };

    // Plain-value collections refuse objects unless their class is listed.
    auto error = decodeBag(write, [](KeyedUnarchiver &c) { c.decodeVariantList(QStringLiteral("list")); });
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::ClassNotAllowed));

    error = decodeBag(write, [](KeyedUnarchiver &c) {
        const QVariantList list = c.decodeVariantList(QStringLiteral("list"), {QStringLiteral("TestNode")});
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(plat::objectFromVariant<Node>(list[0])->name, QStringLiteral("in a list"));
        // The same collection read again under a stricter list is checked again.
        c.decodeObjectOfClasses(QStringLiteral("list"), {QStringLiteral("Stranger")});
    });
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::ClassNotAllowed));
}

TEST(KeyedArchiverTest, ClassSubstitutionReadsRenamedClasses)
{
    auto legacy = std::make_shared<LegacyNode>();
    legacy->name = QStringLiteral("old");
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(legacy);
    ASSERT_TRUE(data.contains("LegacyNode"));

    // Without substitution it is a LegacyNode, a Node subclass.
    EXPECT_TRUE(std::dynamic_pointer_cast<LegacyNode>(KeyedUnarchiver::unarchivedObjectOfClass<Node>(data)));

    // This unarchiver reads the archived name as TestNode.
    {
        KeyedUnarchiver unarchiver(data);
        unarchiver.setClass(QStringLiteral("TestNode"), QStringLiteral("LegacyNode"));
        EXPECT_EQ(unarchiver.classForClassName(QStringLiteral("LegacyNode")), QStringLiteral("TestNode"));
        const auto node = unarchiver.decodeTopLevelObjectOfClass<Node>(QStringLiteral("root"));
        ASSERT_TRUE(node);
        EXPECT_EQ(typeid(*node), typeid(Node));
        EXPECT_EQ(node->name, QStringLiteral("old"));
    }

    // Process-wide, until removed; an unarchiver's own mapping wins.
    KeyedUnarchiver::setGlobalClass(QStringLiteral("Stranger"), QStringLiteral("LegacyNode"));
    plat::ErrorPtr error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass<Node>(data, &error));
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::ClassNotAllowed));
    {
        KeyedUnarchiver unarchiver(data);
        unarchiver.setClass(QStringLiteral("TestNode"), QStringLiteral("LegacyNode"));
        EXPECT_TRUE(unarchiver.decodeTopLevelObjectOfClass<Node>(QStringLiteral("root")));
    }
    KeyedUnarchiver::setGlobalClass(QString(), QStringLiteral("LegacyNode"));
    EXPECT_TRUE(KeyedUnarchiver::globalClassForClassName(QStringLiteral("LegacyNode")).isEmpty());
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObjectOfClass<Node>(data));

    // A name no class answers to is an error that names it.
    KeyedUnarchiver unarchiver(data);
    unarchiver.setClass(QStringLiteral("NoSuchClass"), QStringLiteral("LegacyNode"));
    error.reset();
    EXPECT_FALSE(unarchiver.decodeTopLevelObjectOfClasses(kAnyClass, QStringLiteral("root"), &error).isValid());
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::UnknownClass));
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("NoSuchClass")));
}

TEST(KeyedArchiverTest, ReplacementsTakeTheDecodedObjectsPlace)
{
    auto placeholder = std::make_shared<Placeholder>();
    placeholder->target = QStringLiteral("camera");
    const auto write = [&](KeyedArchiver &c) {
        c.encodeObject(placeholder, QStringLiteral("first"));
        c.encodeObject(placeholder, QStringLiteral("second"));
    };
    const auto error = decodeBag(write, [](KeyedUnarchiver &c) {
        const auto first = c.decodeObjectOfClasses(QStringLiteral("first"), {QStringLiteral("Placeholder")});
        const auto second = c.decodeObjectOfClasses(QStringLiteral("second"), {QStringLiteral("Placeholder")});
        const auto node = plat::objectFromVariant<Node>(first);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->name, QStringLiteral("replacing camera"));
        EXPECT_EQ(plat::objectFromVariant<Node>(second), node);
    });
    EXPECT_FALSE(error);
}

TEST(KeyedArchiverTest, DecodersThatRefuseFailOrThrow)
{
    const auto archiveWith = [](Troublemaker::Mode mode) {
        auto trouble = std::make_shared<Troublemaker>();
        trouble->mode = mode;
        auto root = std::make_shared<KeyBag>();
        root->write = [trouble](KeyedArchiver &c) {
            c.encodeObject(trouble, QStringLiteral("a"));
            c.encodeObject(trouble, QStringLiteral("b"));
        };
        return KeyedArchiver::archivedDataWithRootObject(root);
    };
    const auto read = [](KeyedUnarchiver &c) {
        const QStringList allowed {QStringLiteral("Troublemaker")};
        EXPECT_FALSE(c.decodeObjectOfClasses(QStringLiteral("a"), allowed).isValid());
        EXPECT_FALSE(c.decodeObjectOfClasses(QStringLiteral("b"), allowed).isValid());
    };

    // Refusing makes the object nil wherever it is referred to; the archive reads.
    g_bagReader = read;
    plat::ErrorPtr error;
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObjectOfClass<KeyBag>(archiveWith(Troublemaker::RefuseDecode), &error));
    EXPECT_FALSE(error);

    // Failing or throwing rejects the whole archive with an error.
    for (const auto mode : {Troublemaker::FailDecode, Troublemaker::ThrowOnDecode}) {
        error.reset();
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass<KeyBag>(archiveWith(mode), &error));
        EXPECT_EQ(errorCode(error), code(KeyedArchiveError::DecodingFailed));
    }
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("decoder exploded")));
    g_bagReader = nullptr;
}

TEST(KeyedArchiverTest, UnarchivableValuesFailTheArchive)
{
    struct Case
    {
        const char *name;
        QVariant root;
    };
    const std::vector<Case> cases = {
        {"unregistered class", plat::variantFromObject(std::make_shared<UnregisteredNode>())},
        {"string with NUL", QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        {"date out of range", QVariant(utc(4102444800000LL))}, // 2100
        {"unsigned integer out of range", QVariant(std::numeric_limits<qulonglong>::max())},
        {"type without a value class", QVariant(QTime(1, 2))},
        {"nested unarchivable value", QVariantList {1, QVariantMap {{QStringLiteral("id"), QUuid::createUuid()}}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        plat::ErrorPtr error;
        EXPECT_TRUE(KeyedArchiver::archivedDataWithRootValue(testCase.root, &error).isEmpty());
        EXPECT_EQ(errorCode(error), code(KeyedArchiveError::EncodingFailed));
    }

    // An encoder that throws fails the archive with its message.
    auto trouble = std::make_shared<Troublemaker>();
    trouble->mode = Troublemaker::ThrowOnEncode;
    plat::ErrorPtr error;
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(trouble, &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("encoder exploded")));

    // Used directly, the archiver lets the exception through and stays failed.
    KeyedArchiver archiver;
    EXPECT_THROW(archiver.encodeObject(trouble, QStringLiteral("root")), std::runtime_error);
    error.reset();
    EXPECT_TRUE(archiver.finishEncoding(&error).isEmpty());
    EXPECT_TRUE(error);
}

TEST(KeyedArchiverTest, TopLevelKeysAndValues)
{
    KeyedArchiver archiver;
    archiver.encodeInt32(42, QStringLiteral("answer"));
    archiver.encodeObject(std::make_shared<Node>(QStringLiteral("n")), QStringLiteral("node"));
    archiver.encodeVariant(QStringList {QStringLiteral("x"), QStringLiteral("y")}, KeyedArchiver::kRootKey);
    const QByteArray data = archiver.finishEncoding();
    ASSERT_FALSE(data.isEmpty());

    // A list of strings as the root, as the recent-recordings list is stored.
    EXPECT_EQ(KeyedUnarchiver::unarchivedObjectOfClasses({}, data),
              QVariant(QVariantList {QStringLiteral("x"), QStringLiteral("y")}));

    KeyedUnarchiver unarchiver(data);
    EXPECT_FALSE(unarchiver.error());
    EXPECT_EQ(unarchiver.decodeInt32(QStringLiteral("answer")), 42);
    const auto node = unarchiver.decodeTopLevelObjectOfClass<Node>(QStringLiteral("node"));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, QStringLiteral("n"));

    // A nil root decodes as null without an error.
    plat::ErrorPtr error;
    EXPECT_FALSE(
        KeyedUnarchiver::unarchivedObjectOfClasses({}, KeyedArchiver::archivedDataWithRootValue({}), &error).isValid());
    EXPECT_FALSE(error);
}

TEST(KeyedArchiverTest, ArchiveFilesAreReplacedOnlyWhenComplete)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("recentrecordings"));
    const auto readFile = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto folderEntries = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); };

    plat::ErrorPtr error;
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(std::make_shared<Node>(QStringLiteral("first")), path, &error));
    const QByteArray original = readFile();
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectOfClassWithFile<Node>(path)->name, QStringLiteral("first"));

    // An encoder that throws: the file keeps its previous archive.
    auto trouble = std::make_shared<Troublemaker>();
    trouble->mode = Troublemaker::ThrowOnEncode;
    EXPECT_FALSE(KeyedArchiver::archiveRootObject(trouble, path, &error));
    EXPECT_EQ(readFile(), original);

    // Writing fails part-way (the process may not write files that large):
    // still the previous archive, and no temporary file left behind.
    {
        struct rlimit saved
        {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        trouble->mode = Troublemaker::Fine; // its archive is larger than 1 KiB
        error.reset();
        const bool written = KeyedArchiver::archiveRootObject(trouble, path, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(written);
        ASSERT_TRUE(error);
        EXPECT_EQ(errorCode(error), code(KeyedArchiveError::FileWriteFailed));
        EXPECT_EQ(error->userInfo().value(plat::kFilePathErrorKey).toString(), path);
    }
    EXPECT_EQ(readFile(), original);
    EXPECT_EQ(folderEntries(), QStringList {QStringLiteral("recentrecordings")});

    // A folder that does not exist.
    error.reset();
    EXPECT_FALSE(
        KeyedArchiver::archiveRootObject(std::make_shared<Node>(), folder.filePath(QStringLiteral("no/such")), &error));
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::FileWriteFailed));

    // Reading a missing file or a file that is no archive.
    error.reset();
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(folder.filePath(QStringLiteral("missing")), kAnyClass, &error)
                     .isValid());
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::FileReadFailed));
    const QString textPath = folder.filePath(QStringLiteral("text"));
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an archive at all, just some words");
    text.close();
    error.reset();
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectOfClassWithFile<Node>(textPath, &error));
    EXPECT_EQ(errorCode(error), code(KeyedArchiveError::NotAnArchive));
}

TEST(KeyedArchiverTest, PlistutilPrintsTheArchiveLayout)
{
    const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    VK_REQUIRE(!plistutil.isEmpty(), "plistutil (libplist-utils)");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive"));
    auto special = std::make_shared<SpecialNode>();
    special->name = QStringLiteral("printed");
    auto root = std::make_shared<Node>(QStringLiteral("root"));
    root->links = {special, special};
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(root, path));

    QProcess process;
    process.start(plistutil, {QStringLiteral("-i"), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString xml = QString::fromUtf8(process.readAllStandardOutput());
    for (const char *expected :
         {"<key>$archiver</key>", "<string>PlatKeyedArchiver</string>", "<key>$top</key>", "<key>root</key>",
          "<key>$objects</key>", "<string>$null</string>", "<key>$version</key>", "<integer>100000</integer>",
          "<key>$class</key>", "<key>$classname</key>", "<string>SpecialNode</string>", "<key>$classes</key>",
          "<string>PlatObject</string>", "<string>printed</string>", "<key>CF$UID</key>"}) {
        EXPECT_TRUE(xml.contains(QLatin1String(expected))) << expected;
    }
    // The class entry lists the class and its superclasses in order.
    EXPECT_TRUE(xml.contains(QRegularExpression(
        QStringLiteral("<string>SpecialNode</string>\\s*<string>TestNode</string>\\s*<string>PlatObject</string>"))));
}

TEST(KeyedArchiverTest, RegistryRefusesConflictingRegistrations)
{
    auto &registry = ArchiveClassRegistry::shared();
    plat::ErrorPtr error;
    EXPECT_FALSE(
        registry.registerClass<Stranger>(QStringLiteral("TestNode"), ArchiveClassRegistry::kRootClassName, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(registry.registerClass<Node>(QStringLiteral("OtherNameForNode")));
    EXPECT_FALSE(registry.registerClass<Stranger>(ArchiveClassRegistry::kArrayClassName));
    EXPECT_FALSE(registry.registerClass<Stranger>(QString()));
    EXPECT_TRUE(registry.registerClass<Node>(QStringLiteral("TestNode"))); // the same again is fine

    // Hierarchies resolve by name when used; unknown or looping superclasses are errors.
    class Orphan : public Node
    {};
    class LoopA : public Node
    {};
    class LoopB : public Node
    {};
    EXPECT_TRUE(registry.registerClass<Orphan>(QStringLiteral("Orphan"), QStringLiteral("NotYetRegistered")));
    EXPECT_TRUE(registry.registerClass<LoopA>(QStringLiteral("LoopA"), QStringLiteral("LoopB")));
    EXPECT_TRUE(registry.registerClass<LoopB>(QStringLiteral("LoopB"), QStringLiteral("LoopA")));
    for (const auto &object : std::vector<plat::CodingPtr> {std::make_shared<Orphan>(), std::make_shared<LoopA>()}) {
        error.reset();
        EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(object, &error).isEmpty());
        EXPECT_EQ(errorCode(error), code(KeyedArchiveError::EncodingFailed));
    }
    EXPECT_EQ(registry.classInfo(QStringLiteral("SpecialNode"))->hierarchy,
              (QStringList {QStringLiteral("SpecialNode"), QStringLiteral("TestNode"), QStringLiteral("PlatObject")}));
}
