// Versions: parsing, the system predicates, ordering, hashing, copying and
// archiving; the system version the gates test.
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <climits>
#include <unordered_set>

namespace {

struct ParseCase
{
    const char *text;
    int major;
    int minor;
    int build;
};

TEST(Version, ParsesTheLeadingNumberOfTheFirstThreePieces)
{
    const ParseCase cases[] = {
        {"10.13.6", 10, 13, 6},
        {"2.1b4", 2, 1, 0},
        {"10.9", 10, 9, 0},
        {"11", 11, 0, 0},
        {"", 0, 0, 0},
        {"1.2.3.4.5", 1, 2, 3},
        {"a.b.c", 0, 0, 0},
        {"3..7", 3, 0, 7},
        {" 7.-2.+5", 7, -2, 5},
        {"12rc1.04.0009", 12, 4, 9},
        {"99999999999.1.1", INT_MAX, 1, 1},
        {"-99999999999.1.1", INT_MIN, 1, 1},
    };
    for (const ParseCase &c : cases) {
        const auto v = Version::versionWithString(QString::fromUtf8(c.text));
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->major(), c.major) << c.text;
        EXPECT_EQ(v->minor(), c.minor) << c.text;
        EXPECT_EQ(v->build(), c.build) << c.text;
        EXPECT_EQ(v->version(), 0) << c.text;
    }
    EXPECT_FALSE(Version::versionWithString(QString()));
}

using Predicate = bool (Version::*)() const;
struct PredicateRow
{
    const char *name;
    Predicate test;
    bool (*expected)(int minor, int build);
};

const PredicateRow kPredicates[] = {
    {"isTiger", &Version::isTiger, [](int m, int) { return m == 4; }},
    {"isTigerOrAbove", &Version::isTigerOrAbove, [](int m, int) { return m > 3; }},
    {"isLeopard", &Version::isLeopard, [](int m, int) { return m == 5; }},
    {"isTenFiveOrAbove", &Version::isTenFiveOrAbove, [](int m, int) { return m > 4; }},
    {"isSnowLeopard", &Version::isSnowLeopard, [](int m, int) { return m == 6; }},
    {"isSnowLeopardOrAbove", &Version::isSnowLeopardOrAbove, [](int m, int) { return m > 5; }},
    {"isLion", &Version::isLion, [](int m, int) { return m == 7; }},
    {"isLionOrAbove", &Version::isLionOrAbove, [](int m, int) { return m > 6; }},
    {"isLionVersion0OrVersion1", &Version::isLionVersion0OrVersion1, [](int m, int b) { return m == 7 && b < 2; }},
    {"isMountainLionOrAbove", &Version::isMountainLionOrAbove, [](int m, int) { return m > 7; }},
    {"isMountainLion", &Version::isMountainLion, [](int m, int) { return m == 8; }},
    {"isMountainLionOrBelow", &Version::isMountainLionOrBelow, [](int m, int) { return m < 9; }},
    {"isMavericks", &Version::isMavericks, [](int m, int) { return m == 9; }},
    {"isMavericksOrAbove", &Version::isMavericksOrAbove, [](int m, int) { return m > 8; }},
    {"isYosemiteOrAbove", &Version::isYosemiteOrAbove, [](int m, int) { return m > 9; }},
    {"isYosemiteOrBelow", &Version::isYosemiteOrBelow, [](int m, int) { return m <= 10; }},
    {"isElCapitanOrAbove", &Version::isElCapitanOrAbove, [](int m, int) { return m > 10; }},
    {"isElCapitanOrBelow", &Version::isElCapitanOrBelow, [](int m, int) { return m < 12; }},
    {"isSierra", &Version::isSierra, [](int m, int) { return m == 12; }},
    {"isSierraOrAbove", &Version::isSierraOrAbove, [](int m, int) { return m > 11; }},
    {"isHighSierraOrAbove", &Version::isHighSierraOrAbove, [](int m, int) { return m > 12; }},
    {"isHighSierraOrBelow", &Version::isHighSierraOrBelow, [](int m, int) { return m < 14; }},
    {"isMojaveOrAbove", &Version::isMojaveOrAbove, [](int m, int) { return m > 13; }},
};

TEST(Version, PredicatesFollowTheMinorNumberOfMajorTen)
{
    for (int minor = 3; minor <= 16; ++minor) {
        for (int build : {0, 1, 2, 6}) {
            const Version v(10, minor, build);
            for (const PredicateRow &row : kPredicates)
                EXPECT_EQ((v.*row.test)(), row.expected(minor, build))
                    << row.name << " of " << v.description().toStdString();
        }
    }
}

TEST(Version, OtherMajorNumbersAnswerNoToEveryPredicate)
{
    for (const Version &v : {Version(11, 0, 0), Version(9, 13, 0), Version(0, 0, 0), Version(12, 14, 1)}) {
        for (const PredicateRow &row : kPredicates)
            EXPECT_FALSE((v.*row.test)()) << row.name << " of " << v.description().toStdString();
    }
}

TEST(Version, HighSierraExample)
{
    const auto v = Version::versionWithString(QStringLiteral("10.13.6"));
    EXPECT_TRUE(v->isHighSierraOrAbove());
    EXPECT_FALSE(v->isMojaveOrAbove());
    EXPECT_TRUE(v->isHighSierraOrBelow());
}

struct OrderCase
{
    Version a;
    Version b;
    int order;
};

TEST(Version, ComparesNumbersThenTheBuildNumber)
{
    const OrderCase cases[] = {
        {{10, 9, 5}, {10, 10, 0}, -1}, // numeric, not textual
        {{10, 10, 0}, {10, 9, 5}, 1},
        {{10, 13, 6}, {10, 13, 6}, 0},
        {{10, 13, 6, 100}, {10, 13, 6, 99}, 1},
        {{10, 13, 6, 5}, {10, 13, 7, 0}, -1},
        {{9, 99, 99, 999}, {10, 0, 0}, -1},
        {{-1, 0, 0}, {0, 0, 0}, -1},
        {{1, 2, 3, 5'000'000'000}, {1, 2, 3, 705'032'704}, 1},
    };
    for (const OrderCase &c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.order)
            << c.a.longDescription().toStdString() << " vs " << c.b.longDescription().toStdString();
        EXPECT_EQ(c.b.compare(c.a), -c.order);
        EXPECT_EQ(c.a < c.b, c.order < 0);
        EXPECT_EQ(c.a == c.b, c.order == 0);
    }
}

TEST(Version, EqualityAndHashCoverTheBuildNumber)
{
    const Version a(10, 14, 2, 7);
    const Version b(10, 14, 2, 8);
    EXPECT_FALSE(a.isEqualToVersion(b));
    EXPECT_NE(a.hash(), b.hash());
    EXPECT_TRUE(a.isEqualToVersion(Version(10, 14, 2, 7)));
    EXPECT_EQ(a.hash(), Version(10, 14, 2, 7).hash());
    EXPECT_EQ(a.hash(), 10u * 29791 + 14u * 961 + 2u * 31 + 7u);
    // Wrapping in 64 bits, not undefined.
    EXPECT_EQ(Version(-1, 0, 0, 0).hash(), std::uint64_t(0) - 29791u);
    EXPECT_EQ(Version(0, 0, 0, LLONG_MAX).hash() + Version(1, 0, 0, 0).hash(), std::uint64_t(LLONG_MAX) + 29791u);

    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_FALSE(a.isEqual(nullptr));
    const Version same(10, 14, 2, 7);
    EXPECT_TRUE(a.isEqual(&same));
    EXPECT_FALSE(a.isEqual(&b));

    QSet<Version> set {a, b, Version(10, 14, 2, 7)};
    EXPECT_EQ(set.size(), 2);
    std::unordered_set<Version> standard {a, b, same};
    EXPECT_EQ(standard.size(), 2u);
}

class TaggedVersion : public Version
{
public:
    using Version::Version;
};

TEST(Version, EqualityRequiresTheSameClass)
{
    const Version plain(10, 15, 0);
    const TaggedVersion tagged(10, 15, 0);
    EXPECT_FALSE(plain.isEqual(&tagged));
    EXPECT_FALSE(tagged.isEqual(&plain));
    EXPECT_TRUE(plain.isEqualToVersion(tagged));
}

TEST(Version, TextsAndNumericForm)
{
    const Version v(10, 13, 6, 1234);
    EXPECT_EQ(v.description(), QStringLiteral("10.13.6"));
    EXPECT_EQ(v.longDescription(), QStringLiteral("10.13.6 (1234)"));
    EXPECT_DOUBLE_EQ(v.asNumeric(), 1000 + 130 + 6 + 123);
    EXPECT_EQ(Version(1, 2, 3, 5'000'000'000).longDescription(), QStringLiteral("1.2.3 (5000000000)"));
    EXPECT_DOUBLE_EQ(Version(2, 0, 1, -19).asNumeric(), 201 - 1);
}

TEST(Version, CopyKeepsAllFields)
{
    Version v(10, 12, 4, 77);
    const auto copy = v.copy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(&v));
    v.setBuild(5);
    EXPECT_EQ(copy->build(), 4);
}

struct UpgradeCase
{
    Version from;
    Version to;
    bool major;
};

TEST(Version, MajorUpgrades)
{
    const UpgradeCase cases[] = {
        {{10, 13, 6}, {10, 14, 0}, true}, {{10, 14, 0}, {10, 14, 5}, false}, {{10, 15, 7}, {11, 0, 0}, true},
        {{11, 0, 0}, {10, 15, 7}, false}, {{10, 14, 0}, {10, 13, 9}, false}, {{10, 14, 0, 1}, {10, 14, 0, 2}, false},
    };
    for (const UpgradeCase &c : cases)
        EXPECT_EQ(c.to.isMajorOSUpgradeFrom(&c.from), c.major)
            << c.from.description().toStdString() << " -> " << c.to.description().toStdString();
    EXPECT_TRUE(Version(10, 0, 0).isMajorOSUpgradeFrom(nullptr));
}

TEST(Version, SystemVersionTakesEveryModernPath)
{
    const auto system = Utils::systemVersion();
    ASSERT_TRUE(system);
    EXPECT_EQ(system.get(), Utils::systemVersion().get()); // made once
    EXPECT_EQ(system->description(), QStringLiteral("10.15.0"));
    EXPECT_TRUE(system->isMojaveOrAbove());
    EXPECT_TRUE(system->isSierraOrAbove());
    EXPECT_TRUE(system->isYosemiteOrAbove());
    EXPECT_FALSE(system->isHighSierraOrBelow());
    EXPECT_FALSE(system->isElCapitanOrBelow());
}

TEST(Version, ModelIdentifierAndVirtualMachineCheckAgree)
{
    const std::optional<QString> model = Version::modelIdentifier();
    if (model) {
        EXPECT_FALSE(model->isEmpty());
    }
    EXPECT_EQ(Version::isParallelsVM(), model.has_value() && model->contains(QStringLiteral("Parallels")));
}

// The running program's version is its bundle's: the short version and the
// build number the build wrote into its info values.
TEST(Version, ApplicationVersionComesFromTheBundle)
{
    const plat::Bundle &bundle = plat::Bundle::main();
    ASSERT_GT(bundle.version().toLongLong(), 0);
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("9.9.9")); // not where it comes from
    const auto v = Version::applicationVersion();
    QCoreApplication::setApplicationVersion(saved);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->description(), Version::versionWithString(bundle.shortVersion())->description());
    EXPECT_EQ(v->version(), bundle.version().toLongLong());
    EXPECT_EQ(v->longDescription(), QStringLiteral("%1 (%2)").arg(v->description(), bundle.version()));
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(Version, BundleVersionFromItsInfoPropertyList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bundle = dir.filePath(QStringLiteral("Tool.app"));
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Nested</key>
  <dict><key>CFBundleShortVersionString</key><string>9.9.9</string></dict>
  <key>CFBundleVersion</key><string>812</string>
  <key>CFBundleShortVersionString</key>
  <string>4.2.1</string>
</dict>
</plist>
)");
    const auto v = Version::versionForBundle(bundle);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->description(), QStringLiteral("4.2.1"));

    // Without the key there is no version; without the file neither.
    const QString bare = dir.filePath(QStringLiteral("Bare.app"));
    writeFile(bare + QStringLiteral("/Contents/Info.plist"),
              "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>Bare</string></dict></plist>");
    EXPECT_FALSE(Version::versionForBundle(bare));
    EXPECT_FALSE(Version::versionForBundle(dir.filePath(QStringLiteral("Missing.app"))));
}

// --- Archiving ----------------------------------------------------------------

std::shared_ptr<Version> roundTrip(const Version &v)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(std::make_shared<Version>(v), &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Version>(data, &error);
    EXPECT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    return decoded;
}

TEST(VersionArchive, RoundTripsEveryField)
{
    const Version cases[] = {
        {10, 13, 6, 0},
        {1, 2, 3, 4},
        {INT_MAX, INT_MIN, -1, 0},
        {1, 2, 3, 5'000'000'000}, // beyond 32 bits
        {1, 2, 3, -5'000'000'000},
        {0, 0, 0, LLONG_MAX},
        {0, 0, 0, LLONG_MIN},
        {7, 0, 0, 0xFFFF'FFFFll}, // the 32-bit key holds -1
    };
    for (const Version &v : cases) {
        const auto decoded = roundTrip(v);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->isEqualToVersion(v))
            << v.longDescription().toStdString() << " came back as " << decoded->longDescription().toStdString();
    }
}

// Writes only what readers of earlier archives know: four 32-bit keys, or
// any subset of them.
class LegacyVersionWriter : public plat::Coding
{
public:
    std::optional<qint32> major, minor, build, version;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        if (major)
            coder.encodeInt32(*major, Version::kMajorKey);
        if (minor)
            coder.encodeInt32(*minor, Version::kMinorKey);
        if (build)
            coder.encodeInt32(*build, Version::kBuildKey);
        if (version)
            coder.encodeInt32(*version, Version::kVersionKey);
    }
    bool initWithCoder(plat::KeyedUnarchiver &) override { return false; }
};

const bool kLegacyRegistered = plat::ArchiveClassRegistry::shared().registerClass<LegacyVersionWriter>(
    QStringLiteral("LegacyVersionWriter"));

std::shared_ptr<Version> readAsVersion(const std::shared_ptr<LegacyVersionWriter> &writer)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(writer, &error);
    EXPECT_FALSE(data.isEmpty());
    plat::KeyedUnarchiver unarchiver(data);
    unarchiver.setClass(Version::kClassName, QStringLiteral("LegacyVersionWriter"));
    auto decoded = unarchiver.decodeTopLevelObjectOfClass<Version>(QStringLiteral("root"), &error);
    EXPECT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    return decoded;
}

TEST(VersionArchive, ReadsEarlierArchivesAndAbsentKeys)
{
    ASSERT_TRUE(kLegacyRegistered);
    struct Case
    {
        std::optional<qint32> major, minor, build, version;
        Version expected;
    };
    const Case cases[] = {
        {10, 13, 6, 812, {10, 13, 6, 812}},
        {10, 13, 6, 705'032'704, {10, 13, 6, 705'032'704}}, // 5,000,000,000 as earlier archives hold it
        {10, 13, 6, -1, {10, 13, 6, -1}}, // read back sign-extended
        {10, std::nullopt, 6, std::nullopt, {10, 0, 6, 0}}, // absent keys read 0
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        auto writer = std::make_shared<LegacyVersionWriter>();
        writer->major = c.major;
        writer->minor = c.minor;
        writer->build = c.build;
        writer->version = c.version;
        const auto decoded = readAsVersion(writer);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->isEqualToVersion(c.expected)) << decoded->longDescription().toStdString();
    }
}

// Reads the raw keys of an archived Version, as a reader of earlier archives does.
class KeyProbe : public plat::Coding
{
public:
    qint32 version32 = 0;
    bool has64 = false;
    qint64 version64 = 0;

    void encodeWithCoder(plat::KeyedArchiver &) const override {}
    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        version32 = coder.decodeInt32(Version::kVersionKey);
        has64 = coder.containsValueForKey(Version::kVersion64Key);
        version64 = coder.decodeInt64(Version::kVersion64Key);
        return true;
    }
};

const bool kProbeRegistered = plat::ArchiveClassRegistry::shared().registerClass<KeyProbe>(
    QStringLiteral("VersionKeyProbe"));

TEST(VersionArchive, EarlierReadersStillFindTheThirtyTwoBitKey)
{
    ASSERT_TRUE(kProbeRegistered);
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(
        std::make_shared<Version>(10, 14, 0, 5'000'000'000));
    ASSERT_FALSE(data.isEmpty());
    plat::KeyedUnarchiver unarchiver(data);
    unarchiver.setClass(QStringLiteral("VersionKeyProbe"), Version::kClassName);
    plat::ErrorPtr error;
    const auto probe = unarchiver.decodeTopLevelObjectOfClass<KeyProbe>(QStringLiteral("root"), &error);
    ASSERT_TRUE(probe) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(probe->version32, 705'032'704);
    EXPECT_TRUE(probe->has64);
    EXPECT_EQ(probe->version64, 5'000'000'000);
}

TEST(VersionArchive, RejectedWhereNotAllowed)
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(std::make_shared<Version>(1, 2, 3));
    plat::ErrorPtr error;
    const QVariant value = plat::KeyedUnarchiver::unarchivedObjectOfClasses({QStringLiteral("SomethingElse")}, data,
                                                                            &error);
    EXPECT_TRUE(value.isNull());
    EXPECT_TRUE(error);
}

} // namespace
