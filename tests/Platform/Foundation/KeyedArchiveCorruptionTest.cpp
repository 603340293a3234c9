// Damaged archives: truncated and altered bytes, crafted binary property lists
// (loops, deep nesting, expansion bombs, bad offsets) and well-formed property
// lists whose keyed-archive structure is broken. Each gives a clear error.
#include "KeyedArchiverTestClasses.h"
#include "RawPlist.h"

#include "Platform/Foundation/KeyedArchiveError.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <cstring>
#include <functional>

using namespace archivetest;
using archivetest::RawPlist;
using plat::ArchiveClassRegistry;
using plat::KeyedArchiveError;
using plat::KeyedArchiver;
using plat::KeyedUnarchiver;

namespace {

constexpr qint64 corruptionCode(KeyedArchiveError e) { return static_cast<qint64>(e); }

const QStringList kCorruptionAnyClass {ArchiveClassRegistry::kRootClassName};

// Decodes the root under every class and answers the error (null on success).
plat::ErrorPtr decodeError(const QByteArray &data)
{
    plat::ErrorPtr error;
    const QVariant value = KeyedUnarchiver::unarchivedObjectOfClasses(kCorruptionAnyClass, data, &error);
    if (auto node = plat::objectFromVariant<Node>(value))
        dismantle({node});
    return error;
}

// A keyed archive assembled with libplist: $objects starts with "$null" and
// the callback adds the rest and sets $top.
QByteArray keyedArchive(const std::function<void(plist_t objects, plist_t top)> &fill)
{
    plist_t root = plist_new_dict();
    plist_t objects = plist_new_array();
    plist_t top = plist_new_dict();
    plist_array_append_item(objects, plist_new_string("$null"));
    fill(objects, top);
    plist_dict_set_item(root, "$archiver", plist_new_string("SomeOtherArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_dict_set_item(root, "$objects", objects);
    plist_dict_set_item(root, "$top", top);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray data(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return data;
}

plist_t classEntry(const char *name)
{
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "$classname", plist_new_string(name));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string(name));
    plist_dict_set_item(entry, "$classes", classes);
    return entry;
}

plist_t objectOfClass(uint64_t classUid)
{
    plist_t object = plist_new_dict();
    plist_dict_set_item(object, "$class", plist_new_uid(classUid));
    return object;
}

plist_t uidArray(std::initializer_list<uint64_t> uids)
{
    plist_t array = plist_new_array();
    for (uint64_t uid : uids)
        plist_array_append_item(array, plist_new_uid(uid));
    return array;
}

QByteArray sampleArchive()
{
    auto shared = std::make_shared<Node>(QStringLiteral("shared"));
    auto root = std::make_shared<SpecialNode>();
    root->name = QStringLiteral("root");
    root->rank = 7;
    root->links = {shared, std::make_shared<Node>(QStringLiteral("other")), shared};
    return KeyedArchiver::archivedDataWithRootObject(root);
}

} // namespace

class KeyedArchiveCorruptionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerTestClasses(); }
};

TEST_F(KeyedArchiveCorruptionTest, DamagedBinaryPropertyListsAreRefused)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray()> make;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return QByteArray(); }},
        {"text", [] { return QByteArray("hello, this is not a property list at all"); }},
        {"magic and an empty trailer", [] { return QByteArray("bplist00") + QByteArray(32, '\0'); }},
        {"array that contains itself",
         [] {
             RawPlist p;
             p.add(p.array({0}));
             return p.build(0);
         }},
        {"an ASCII string holding a byte above 0x7F",
         [] {
             RawPlist p;
             p.add(p.array({1}));
             p.add(RawPlist::ascii("caf\xe9"));
             return p.build(0);
         }},
        {"two arrays that contain each other",
         [] {
             RawPlist p;
             p.add(p.array({1}));
             p.add(p.array({0}));
             return p.build(0);
         }},
        {"arrays nested two hundred thousand deep (libplist itself would overflow its stack)",
         [] {
             RawPlist p(4);
             const int depth = 200000;
             for (int i = 0; i < depth; ++i)
                 p.add(i + 1 < depth ? p.array({i + 1}) : p.array({}));
             return p.build(0);
         }},
        {"arrays sharing arrays (exponential expansion, which libplist would build)",
         [] {
             RawPlist p;
             const int levels = 12;
             for (int level = 0; level < levels; ++level) {
                 QList<int> members;
                 if (level + 1 < levels)
                     members = QList<int>(15, level + 1);
                 p.add(p.array(members));
             }
             return p.build(0);
         }},
        {"a large string referenced many times",
         [] {
             RawPlist p;
             p.add(p.array(QList<int>(15, 1)));
             p.add(p.array(QList<int>(15, 2)));
             p.add(p.array(QList<int>(15, 3)));
             p.add(RawPlist::ascii(QByteArray(4000, 'x')));
             return p.build(0);
         }},
        {"string longer than the data",
         [] {
             RawPlist p;
             p.add(RawPlist::header(0x5, 60000) + "abc");
             return p.build(0);
         }},
        {"offset past the objects",
         [] {
             RawPlist p;
             p.add(RawPlist::ascii("abc"));
             QByteArray data = p.build(0);
             data[data.size() - 32 - 4] = char(0x7F); // the high byte of the one offset
             return data;
         }},
        {"offsets no bytes wide",
         [] {
             RawPlist p;
             p.add(RawPlist::ascii("abc"));
             return p.build(0, 0);
         }},
        {"references nine bytes wide",
         [] {
             RawPlist p(9);
             p.add(p.array({0}));
             return p.build(0);
         }},
        {"reference past the last object",
         [] {
             RawPlist p;
             p.add(p.array({7}));
             return p.build(0);
         }},
        {"dictionary key that is not a string",
         [] {
             RawPlist p;
             p.add(QByteArray("\xD1") + p.ref(1) + p.ref(1));
             p.add(QByteArray("\x10\x05", 2));
             return p.build(0);
         }},
        {"unknown object marker",
         [] {
             RawPlist p;
             p.add(QByteArray("\x70\x00", 2));
             return p.build(0);
         }},
        {"date far outside the range",
         [] {
             RawPlist p;
             const double seconds = 1e300;
             quint64 bits = 0;
             std::memcpy(&bits, &seconds, sizeof bits);
             QByteArray date("\x33");
             for (int shift = 56; shift >= 0; shift -= 8)
                 date.append(char((bits >> shift) & 0xFF));
             p.add(date);
             return p.build(0);
         }},
        {"root index past the objects",
         [] {
             RawPlist p;
             p.add(RawPlist::ascii("abc"));
             return p.build(3);
         }},
        {"no objects",
         [] {
             RawPlist p;
             p.add(RawPlist::ascii("abc"));
             return p.build(0, 2, 0);
         }},
        {"more objects than the offset table holds",
         [] {
             RawPlist p;
             p.add(RawPlist::ascii("abc"));
             return p.build(0, 2, 1000);
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const plat::ErrorPtr error = decodeError(testCase.make());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), plat::kKeyedArchiveErrorDomain);
        EXPECT_EQ(error->code(), corruptionCode(KeyedArchiveError::NotAnArchive)) << error->description().toStdString();
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
}

// A fuzz input whose ASCII string objects hold bytes above 0x7F: refused as
// a whole, so no such text reaches a decoded graph.
TEST_F(KeyedArchiveCorruptionTest, AsciiStringObjectsWithHighBytesAreRefused)
{
    QFile file(vktest::fixturePath(QStringLiteral("../fuzz/seeds/keyed-archive-ascii-string-high-byte.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const plat::ErrorPtr error = decodeError(file.readAll());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), corruptionCode(KeyedArchiveError::NotAnArchive)) << error->description().toStdString();
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("above 0x7F")))
        << error->localizedDescription().toStdString();
}

TEST_F(KeyedArchiveCorruptionTest, BrokenArchiveStructuresAreRefused)
{
    struct Case
    {
        const char *name;
        KeyedArchiveError expected;
        std::function<QByteArray()> make;
    };
    const auto setRoot = [](plist_t top, uint64_t uid) { plist_dict_set_item(top, "root", plist_new_uid(uid)); };
    const std::vector<Case> cases = {
        {"a property list that is no archive", KeyedArchiveError::CorruptArchive,
         [] {
             RawPlist p;
             p.add(p.array({}));
             return p.build(0);
         }},
        {"root refers past the objects", KeyedArchiveError::CorruptArchive,
         [&] { return keyedArchive([&](plist_t, plist_t top) { setRoot(top, 99); }); }},
        {"root is not a reference", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t, plist_t top) { plist_dict_set_item(top, "root", plist_new_array()); });
         }},
        {"object whose class is itself", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, objectOfClass(1)); // object 1, class 1
                 setRoot(top, 1);
             });
         }},
        {"object whose class is a string", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, objectOfClass(2));
                 plist_array_append_item(objects, plist_new_string("TestNode"));
                 setRoot(top, 1);
             });
         }},
        {"object without a class", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, plist_new_dict());
                 setRoot(top, 1);
             });
         }},
        {"class name that is not a string", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, objectOfClass(2));
                 plist_t entry = plist_new_dict();
                 plist_dict_set_item(entry, "$classname", plist_new_uint(5));
                 plist_array_append_item(objects, entry);
                 setRoot(top, 1);
             });
         }},
        {"unknown class", KeyedArchiveError::UnknownClass,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, objectOfClass(2));
                 plist_array_append_item(objects, classEntry("NoSuchClass"));
                 setRoot(top, 1);
             });
         }},
        {"root refers to an array entry", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, plist_new_array());
                 setRoot(top, 1);
             });
         }},
        {"collection that contains itself", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t array = objectOfClass(2);
                 plist_dict_set_item(array, "items", uidArray({1}));
                 plist_array_append_item(objects, array);
                 plist_array_append_item(objects, classEntry("PlatArray"));
                 setRoot(top, 1);
             });
         }},
        {"collection without members", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, objectOfClass(2));
                 plist_array_append_item(objects, classEntry("PlatSet"));
                 setRoot(top, 1);
             });
         }},
        {"collection member that is no reference", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t array = objectOfClass(2);
                 plist_t items = plist_new_array();
                 plist_array_append_item(items, plist_new_uint(3));
                 plist_dict_set_item(array, "items", items);
                 plist_array_append_item(objects, array);
                 plist_array_append_item(objects, classEntry("PlatArray"));
                 setRoot(top, 1);
             });
         }},
        {"dictionary with more keys than values", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t dictionary = objectOfClass(2);
                 plist_dict_set_item(dictionary, "keys", uidArray({3, 3}));
                 plist_dict_set_item(dictionary, "values", uidArray({3}));
                 plist_array_append_item(objects, dictionary);
                 plist_array_append_item(objects, classEntry("PlatDictionary"));
                 plist_array_append_item(objects, plist_new_string("k"));
                 setRoot(top, 1);
             });
         }},
        {"dictionary key that is a number", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t dictionary = objectOfClass(2);
                 plist_dict_set_item(dictionary, "keys", uidArray({3}));
                 plist_dict_set_item(dictionary, "values", uidArray({3}));
                 plist_array_append_item(objects, dictionary);
                 plist_array_append_item(objects, classEntry("PlatDictionary"));
                 plist_array_append_item(objects, plist_new_uint(1));
                 setRoot(top, 1);
             });
         }},
        {"member refers past the objects", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t array = objectOfClass(2);
                 plist_dict_set_item(array, "items", uidArray({40}));
                 plist_array_append_item(objects, array);
                 plist_array_append_item(objects, classEntry("PlatArray"));
                 setRoot(top, 1);
             });
         }},
        {"object key refers past the objects", KeyedArchiveError::CorruptArchive,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t node = objectOfClass(2);
                 plist_dict_set_item(node, "name", plist_new_uid(1000));
                 plist_array_append_item(objects, node);
                 plist_array_append_item(objects, classEntry("TestNode"));
                 setRoot(top, 1);
             });
         }},
        {"links that are the node itself", KeyedArchiveError::WrongValueType,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t node = objectOfClass(2);
                 plist_dict_set_item(node, "links", plist_new_uid(1));
                 plist_array_append_item(objects, node);
                 plist_array_append_item(objects, classEntry("TestNode"));
                 setRoot(top, 1);
             });
         }},
        {"point whose text is a number", KeyedArchiveError::WrongValueType,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t point = objectOfClass(2);
                 plist_dict_set_item(point, "value", plist_new_uint(5));
                 plist_array_append_item(objects, point);
                 plist_array_append_item(objects, classEntry("PlatPoint"));
                 setRoot(top, 1);
             });
         }},
        {"point whose text is the point itself", KeyedArchiveError::WrongValueType,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_t point = objectOfClass(2);
                 plist_dict_set_item(point, "value", plist_new_uid(1));
                 plist_array_append_item(objects, point);
                 plist_array_append_item(objects, classEntry("PlatRect"));
                 setRoot(top, 1);
             });
         }},
        {"arrays nested twenty thousand deep by reference", KeyedArchiveError::TooDeeplyNested,
         [&] {
             return keyedArchive([&](plist_t objects, plist_t top) {
                 plist_array_append_item(objects, classEntry("PlatArray"));
                 const uint64_t count = 20000;
                 for (uint64_t i = 0; i < count; ++i) {
                     plist_t array = objectOfClass(1);
                     plist_dict_set_item(array, "items", i + 1 < count ? uidArray({i + 3}) : plist_new_array());
                     plist_array_append_item(objects, array);
                 }
                 setRoot(top, 2);
             });
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const plat::ErrorPtr error = decodeError(testCase.make());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), corruptionCode(testCase.expected)) << error->description().toStdString();
    }
}

TEST_F(KeyedArchiveCorruptionTest, EveryTruncationFails)
{
    const QByteArray data = sampleArchive();
    ASSERT_FALSE(decodeError(data));
    for (qsizetype length = 0; length < data.size(); ++length) {
        const plat::ErrorPtr error = decodeError(data.left(length));
        ASSERT_TRUE(error) << "a prefix of " << length << " bytes decoded";
        EXPECT_EQ(error->domain(), plat::kKeyedArchiveErrorDomain);
    }
}

TEST_F(KeyedArchiveCorruptionTest, AlteredBytesDecodeOrFailCleanly)
{
    // Every byte altered in turn, in three ways: the result is either an
    // object graph or an error, never a crash or a null without an error.
    const QByteArray data = sampleArchive();
    int refused = 0;
    for (qsizetype at = 0; at < data.size(); ++at) {
        for (const char mask : {char(0x01), char(0x10), char(0xFF)}) {
            QByteArray damaged = data;
            damaged[at] = char(damaged[at] ^ mask);
            plat::ErrorPtr error;
            const QVariant value = KeyedUnarchiver::unarchivedObjectOfClasses(kCorruptionAnyClass, damaged, &error);
            if (auto node = plat::objectFromVariant<Node>(value)) {
                EXPECT_FALSE(error);
                dismantle({node});
            } else if (value.isValid()) {
                EXPECT_FALSE(error); // altered into another kind of value
            } else if (error) {
                ++refused;
                EXPECT_FALSE(error->localizedDescription().isEmpty());
            }
        }
    }
    EXPECT_GT(refused, data.size()); // most damage is noticed
}
