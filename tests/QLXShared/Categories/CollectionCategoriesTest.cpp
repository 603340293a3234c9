// Joined texts, rectangle lists, removal by a test, dictionary and number
// helpers, index sets.
#include "QLXShared/Source/Categories/ArrayDumpDescription.h"
#include "QLXShared/Source/Categories/ArrayVariousAdditions.h"
#include "QLXShared/Source/Categories/DictionaryAdditions.h"
#include "QLXShared/Source/Categories/DictionaryDumpDescription.h"
#include "QLXShared/Source/Categories/IndexSetAdditions.h"
#include "QLXShared/Source/Categories/NumberAdditions.h"

#include "Platform/Foundation/TextNumbers.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QMap>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace ArrayVariousAdditions;

namespace {

class Shape
{
public:
    virtual ~Shape() = default;
    virtual QString description() const { return QStringLiteral("shape"); }
};

class Circle : public Shape
{
public:
    QString description() const override { return QStringLiteral("circle"); }
};

class Square : public Shape
{};

} // namespace

TEST(CollectionJoin, JoinsDescriptionsOrSummaries)
{
    EXPECT_EQ(stringWithItemsJoinedBy(QList<int> {1, 2, 3}, QStringLiteral(", ")), QStringLiteral("1, 2, 3"));
    EXPECT_EQ(stringWithItemsJoinedBy(QList<int> {}, QStringLiteral(", ")), QStringLiteral(""));
    EXPECT_EQ(stringWithItemsJoinedBy(QStringList {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral(","),
                                      QStringLiteral("["), QStringLiteral("]")),
              QStringLiteral("[a,b]"));
    EXPECT_EQ(stringWithItemsJoinedBy(std::vector<int> {1, 2}, QStringLiteral("|"),
                                      [](int n) { return QString::number(n * 10); }),
              QStringLiteral("10|20"));
    // Leading empty texts add no separators.
    EXPECT_EQ(
        stringWithItemsJoinedBy(QStringList {QString(), QString(), QStringLiteral("x"), QString(), QStringLiteral("y")},
                                QStringLiteral(", ")),
        QStringLiteral("x, , y"));
    // Objects by their description, null pointers as "(null)".
    const std::vector<std::shared_ptr<Shape>> shapes {std::make_shared<Circle>(), nullptr, std::make_shared<Square>()};
    EXPECT_EQ(stringWithItemsJoinedBy(shapes, QStringLiteral(", ")), QStringLiteral("circle, (null), shape"));
    // An empty summary creator falls back to the descriptions.
    EXPECT_EQ(stringWithItemsJoinedBy(QList<int> {4, 5}, QStringLiteral("+"), std::function<QString(int)>()),
              QStringLiteral("4+5"));
}

TEST(CollectionJoin, DumpDescriptions)
{
    EXPECT_EQ(ArrayDumpDescription::describeElements(QVariantList {1, QStringLiteral("two"), 3.5}),
              QStringLiteral("1, two, 3.5"));
    EXPECT_EQ(ArrayDumpDescription::describeElements(QStringList {}), QStringLiteral(""));
    const QVariantMap map {{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("one")}};
    EXPECT_EQ(DictionaryDumpDescription::describeKeysAndValues(map),
              QStringLiteral("key=a, object=one, key=b, object=2"));
    const std::map<QString, int> standard {{QStringLiteral("x"), 1}};
    EXPECT_EQ(DictionaryDumpDescription::describeKeysAndValues(standard), QStringLiteral("key=x, object=1"));
}

TEST(CollectionRects, ContainsAndAddsOnlyNonEmptyRectangles)
{
    QList<QRectF> rects;
    addObjectIfNotEmpty(rects, QRectF(0, 0, 0, 10));
    addObjectIfNotEmpty(rects, QRectF(0, 0, 10, -1));
    // A size that is not a number covers nothing either, and would spoil
    // every area computed from the list.
    addObjectIfNotEmpty(rects, QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), 10));
    EXPECT_FALSE(addOrCoalesceRect(rects, QRectF(0, 0, 10, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(rects.isEmpty());
    addObjectIfNotEmpty(rects, QRectF(1, 2, 3, 4));
    EXPECT_EQ(rects.size(), 1);
    EXPECT_TRUE(containsRectValue(rects, QRectF(1, 2, 3, 4)));
    // Exact comparison, not Qt's fuzzy one.
    EXPECT_FALSE(containsRectValue(rects, QRectF(1, 2, 3, 4.0000000001)));
    EXPECT_TRUE(containsRectValue(QVariantList {QStringLiteral("x"), QRectF(1, 2, 3, 4)}, QRectF(1, 2, 3, 4)));
    EXPECT_TRUE(containsRectValue(QVariantList {QRect(1, 2, 3, 4)}, QRectF(1, 2, 3, 4)));
    EXPECT_FALSE(containsRectValue(QVariantList {QStringLiteral("x"), 5}, QRectF(1, 2, 3, 4)));
}

TEST(CollectionRects, CoalescesOverlappingRectangles)
{
    struct Case
    {
        const char *what;
        QList<QRectF> before;
        QRectF added;
        bool answer;
        QList<QRectF> after;
    };
    const QRectF base(0, 0, 10, 10);
    const Case cases[] = {
        {"into an empty list", {}, base, true, {base}},
        {"an empty rectangle", {base}, QRectF(0, 0, 0, 5), false, {base}},
        {"an equal rectangle", {base}, base, false, {base}},
        {"overlapping by more than half", {base}, QRectF(3, 0, 10, 10), true, {QRectF(0, 0, 13, 10)}},
        {"far away", {base}, QRectF(100, 100, 10, 10), true, {base, QRectF(100, 100, 10, 10)}},
        {"touching only (no saving)", {base}, QRectF(10, 0, 10, 10), true, {base, QRectF(10, 0, 10, 10)}},
        {"the best of two candidates",
         {QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10)},
         QRectF(21, 1, 10, 10),
         true,
         {QRectF(0, 0, 10, 10), QRectF(20, 0, 11, 11)}},
        {"contained in an element", {QRectF(0, 0, 100, 100)}, QRectF(10, 10, 5, 5), true, {QRectF(0, 0, 100, 100)}},
    };
    for (const Case &c : cases) {
        QList<QRectF> rects = c.before;
        EXPECT_EQ(addOrCoalesceRect(rects, c.added), c.answer) << c.what;
        EXPECT_EQ(rects, c.after) << c.what;
    }
}

TEST(CollectionEdits, RemoveObjectsWithBlock)
{
    QList<int> numbers {1, 2, 3, 4};
    EXPECT_EQ(removeObjectsWithBlock(numbers, [](int n) { return n % 2 == 0; }), (QList<int> {2, 4}));
    EXPECT_EQ(numbers, (QList<int> {1, 3}));

    // Every element equal to a collected one goes, also one the test passed over.
    std::vector<int> repeated {5, 6, 5};
    bool first = true;
    const std::vector<int> removed = removeObjectsWithBlock(repeated, [&first](int n) {
        const bool take = first && n == 5;
        first = false;
        return take;
    });
    EXPECT_EQ(removed, std::vector<int> {5});
    EXPECT_EQ(repeated, std::vector<int> {6});

    QList<int> untouched {1, 2};
    EXPECT_TRUE(removeObjectsWithBlock(untouched, nullptr).isEmpty());
    EXPECT_TRUE(removeObjectsWithBlock(untouched, std::function<bool(int)>()).isEmpty());
    EXPECT_EQ(untouched, (QList<int> {1, 2}));
}

TEST(CollectionEdits, DuplicatesAndClasses)
{
    QStringList names {QStringLiteral("a")};
    addObjectAvoidingDuplicates(names, QStringLiteral("a"));
    addObjectAvoidingDuplicates(names, QStringLiteral("b"));
    EXPECT_EQ(names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));

    const std::vector<std::shared_ptr<Shape>> shapes {std::make_shared<Square>(), std::make_shared<Circle>()};
    EXPECT_TRUE(containsObjectWithClass<Circle>(shapes));
    EXPECT_TRUE(containsObjectWithClass<Shape>(shapes));
    const std::vector<std::shared_ptr<Shape>> squares {std::make_shared<Square>(), nullptr};
    EXPECT_FALSE(containsObjectWithClass<Circle>(squares));
    Circle circle;
    EXPECT_TRUE(containsObjectWithClass<Circle>(std::vector<Shape *> {&circle}));
}

TEST(CollectionDictionary, IntegerAndBoolValues)
{
    const QVariantMap values {
        {QStringLiteral("text"), QStringLiteral("42")},      {QStringLiteral("padded"), QStringLiteral("  -17 apples")},
        {QStringLiteral("word"), QStringLiteral("abc")},     {QStringLiteral("real"), 3.9},
        {QStringLiteral("big"), qint64(0x100000005LL)},      {QStringLiteral("date"), QDateTime::currentDateTime()},
        {QStringLiteral("yes"), QStringLiteral("YES")},      {QStringLiteral("true"), true},
        {QStringLiteral("zeroText"), QStringLiteral("000")}, {QStringLiteral("leadingZeros"), QStringLiteral("007")},
        {QStringLiteral("no"), QStringLiteral("no")},        {QStringLiteral("zero"), 0},
    };
    using DictionaryAdditions::boolValueForKey;
    using DictionaryAdditions::integerValueForKey;
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("text")), 42);
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("padded")), -17);
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("word")), 0);
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("real")), 3);
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("big")), 5); // a 32-bit value, widened
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("date")), 0);
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("absent")), 0);
    EXPECT_EQ(integerValueForKey(values, QStringLiteral("true")), 1);
    EXPECT_EQ(plat::leadingInteger(QStringLiteral("99999999999999999999")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(plat::leadingInteger(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());

    EXPECT_TRUE(boolValueForKey(values, QStringLiteral("yes")));
    EXPECT_TRUE(boolValueForKey(values, QStringLiteral("true")));
    EXPECT_TRUE(boolValueForKey(values, QStringLiteral("text")));
    EXPECT_TRUE(boolValueForKey(values, QStringLiteral("leadingZeros")));
    EXPECT_TRUE(boolValueForKey(values, QStringLiteral("real")));
    EXPECT_FALSE(boolValueForKey(values, QStringLiteral("zeroText")));
    EXPECT_FALSE(boolValueForKey(values, QStringLiteral("no")));
    EXPECT_FALSE(boolValueForKey(values, QStringLiteral("zero")));
    EXPECT_FALSE(boolValueForKey(values, QStringLiteral("date")));
    EXPECT_FALSE(boolValueForKey(values, QStringLiteral("absent")));
}

TEST(CollectionNumbers, ReadableBytesAndRounding)
{
    struct Case
    {
        qint64 bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 b"},           {1024, "1024 b"},          {1025, "1 kb"},
        {1048577, "1024 kb"}, {1049600, "1 Mb"},         {3221225472LL, "3 Gb"},
        {5LL << 40, "5 Tb"},  {1LL << 62, "4194304 Tb"}, {-5000, "-5000 b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumberAdditions::convertBytesToReadable(c.bytes), QLatin1String(c.text)) << c.bytes;

    EXPECT_EQ(NumberAdditions::roundedInt(2.5), 3);
    EXPECT_EQ(NumberAdditions::roundedInt(-2.5), -3);
    EXPECT_EQ(NumberAdditions::roundedInt(2.49), 2);
    EXPECT_EQ(NumberAdditions::roundedInt(-0.4), 0);
}

TEST(CollectionIndexSet, ObjectsFromHighestIndexToLowest)
{
    const QStringList letters {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_EQ(IndexSetAdditions::objectsForIndexSet(std::set<int> {0, 2}, letters),
              (QStringList {QStringLiteral("C"), QStringLiteral("A")}));
    EXPECT_EQ(IndexSetAdditions::objectsForIndexSet(QList<qsizetype> {1, 0, 1}, letters),
              (QStringList {QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(IndexSetAdditions::objectsForIndexSet(std::set<int> {}, letters).isEmpty());
    EXPECT_THROW(IndexSetAdditions::objectsForIndexSet(std::set<int> {3}, letters), std::out_of_range);
}
