#include "QLXSharedModern/Categories/ArrayBlockAdditions.h"
#include "QLXSharedModern/Categories/ArrayQLXJSONAdditions.h"
#include "QLXSharedModern/Categories/MapTableAdditions.h"
#include "QLXSharedModern/Categories/RecursiveLockQLXBlocks.h"
#include "QLXSharedModern/Categories/SetBlockAdditions.h"
#include "QLXSharedModern/Keyframing/Keyframe.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace ArrayBlockAdditions;

struct Item
{
    virtual ~Item() = default;
    int id = 0;
};
struct Segment : Item
{};
struct GroupSegment : Segment
{};
struct Marker : Item
{};

using ItemPtr = std::shared_ptr<Item>;

template <typename T> ItemPtr make(int id)
{
    auto item = std::make_shared<T>();
    item->id = id;
    return item;
}

std::vector<int> ids(const std::vector<ItemPtr> &items)
{
    std::vector<int> result;
    for (const ItemPtr &item : items)
        result.push_back(item->id);
    return result;
}

const std::vector<ItemPtr> kItems = {make<Segment>(1), make<GroupSegment>(2), make<Marker>(3), make<Item>(4)};

TEST(ArrayBlockAdditionsTest, FiltersKeepOrderAndMissingTestsThrow)
{
    EXPECT_EQ(ids(filteredArrayUsingBlock(kItems, [](const ItemPtr &item) { return item->id % 2 == 0; })),
              (std::vector<int> {2, 4}));
    const std::vector<ItemPtr> none;
    EXPECT_TRUE(filteredArrayUsingBlock(none, [](const ItemPtr &) { return true; }).empty());
    for (const auto &list : {kItems, none}) {
        try {
            filteredArrayUsingBlock(list, std::function<bool(const ItemPtr &)>());
            FAIL() << "no exception";
        } catch (const plat::Exception &exception) {
            EXPECT_EQ(exception.name(), QStringLiteral("NSArray (BlockAdditions)"));
            EXPECT_EQ(exception.reason(), QStringLiteral("Invalid Argument"));
        }
    }
}

TEST(ArrayBlockAdditionsTest, ClassFilters)
{
    EXPECT_EQ(ids(filteredArrayOfClass<Segment>(kItems)), (std::vector<int> {1, 2}));
    const auto segment = classOf<Segment, Item>();
    const auto marker = classOf<Marker, Item>();
    EXPECT_EQ(ids(filteredArrayIncludingClasses(kItems, {segment})), (std::vector<int> {1, 2}));
    EXPECT_EQ(ids(filteredArrayIncludingClasses(kItems, {segment}, false)), (std::vector<int> {1}));
    EXPECT_EQ(ids(filteredArrayIncludingClasses(kItems, {segment, marker}, false)), (std::vector<int> {1, 3}));
    EXPECT_EQ(ids(filteredArrayExcludingClasses(kItems, {segment})), (std::vector<int> {3, 4}));

    // The additional test runs once per class the element is not a kind of.
    int testCalls = 0;
    const auto keepOdd = [&](const ItemPtr &item) {
        ++testCalls;
        return item->id % 2 == 1;
    };
    EXPECT_EQ(ids(filteredArrayExcludingClasses(kItems, {marker, segment}, keepOdd)), (std::vector<int> {}));
    // 1: marker-test(yes), segment: dropped; 2: marker-test(no) dropped; 3 dropped by marker; 4: test(no) dropped.
    EXPECT_EQ(testCalls, 3);
    testCalls = 0;
    EXPECT_EQ(ids(filteredArrayExcludingClasses(kItems, {}, keepOdd)), (std::vector<int> {1, 2, 3, 4}));
    EXPECT_EQ(testCalls, 0);

    EXPECT_EQ(firstObjectOfClass<Marker>(kItems)->id, 3);
    EXPECT_EQ(firstObjectOfClass<GroupSegment>(std::vector<ItemPtr> {make<Segment>(9)}), nullptr);
}

TEST(ArrayBlockAdditionsTest, IterationAndSearch)
{
    int sum = 0;
    iterateArrayWithBlock(kItems, [&](const ItemPtr &item) { sum += item->id; });
    EXPECT_EQ(sum, 10);
    iterateArrayWithBlock(kItems, {}); // nothing happens

    const auto doubled = createNewArrayByIteration(kItems, [](const ItemPtr &item) -> std::optional<int> {
        if (item->id == 3)
            return std::nullopt;
        return item->id * 2;
    });
    EXPECT_EQ(doubled, (std::vector<int> {2, 4, 8}));
    EXPECT_TRUE(createNewArrayByIteration(kItems, [](const ItemPtr &) { return ItemPtr(); }).empty());
    EXPECT_TRUE(createNewArrayByIteration(kItems, std::function<ItemPtr(const ItemPtr &)>()).empty());

    EXPECT_EQ(firstObjectMatching(kItems, [](const ItemPtr &item) { return item->id > 2; })->id, 3);
    EXPECT_EQ(firstObjectMatching(kItems, [](const ItemPtr &item) { return item->id > 9; }), nullptr);
    EXPECT_EQ(firstObjectMatching(kItems, {}), nullptr);
}

TEST(SetBlockAdditionsTest, FiltersMembers)
{
    const QSet<QString> names {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("cc")};
    EXPECT_EQ(SetBlockAdditions::filteredSetUsingBlock(names, [](const QString &name) { return name.size() == 2; }),
              (QSet<QString> {QStringLiteral("bb"), QStringLiteral("cc")}));
    EXPECT_THROW(SetBlockAdditions::filteredSetUsingBlock(QSet<QString>(), std::function<bool(const QString &)>()),
                 plat::Exception);
}

TEST(MapTableAdditionsTest, SortedDescriptionAndKeys)
{
    std::map<QString, int> empty;
    EXPECT_EQ(MapTableAdditions::descriptionViaSortedKeys(empty, QStringLiteral("ViewTable")),
              QStringLiteral("ViewTable {}"));
    QHash<QString, QString> table {{QStringLiteral("b"), QStringLiteral("two")},
                                   {QStringLiteral("a"), QStringLiteral("one")}};
    EXPECT_EQ(MapTableAdditions::descriptionViaSortedKeys(table, QStringLiteral("ViewTable")),
              QStringLiteral("ViewTable {\n\ta -> one\n\tb -> two\n}\n"));
    const auto keys = MapTableAdditions::setOfAllKeysWithoutCopying(table);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(*keys.begin(), QStringLiteral("a"));
}

TEST(ArrayQLXJSONAdditionsTest, RoundTripOfKeyframes)
{
    const std::vector<std::shared_ptr<Keyframe>> keyframes = {Keyframe::doubleKeyframe(1.5, 0.5),
                                                              Keyframe::doubleKeyframe(3.0, 2.0)};
    const QJsonArray json = ArrayQLXJSONAdditions::qlxJSONRepresentation(keyframes);
    ASSERT_EQ(json.size(), 2);
    QJsonArray withJunk = json;
    withJunk.append(QJsonValue(42)); // not an object: no keyframe comes of it
    const auto back = ArrayQLXJSONAdditions::objectFromQLXJSONRepresentation<Keyframe>(withJunk);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1]->qlxJSONRepresentation(), keyframes[1]->qlxJSONRepresentation());

    // Elements without a JSON form are skipped.
    EXPECT_TRUE(ArrayQLXJSONAdditions::qlxJSONRepresentation(kItems).isEmpty());
    // A class without the constructor throws, also for an empty list.
    try {
        ArrayQLXJSONAdditions::objectFromQLXJSONRepresentation<Marker>(QJsonArray());
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("CantHydrate"));
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("doesn't respond to selector")));
    }
}

TEST(RecursiveLockQLXBlocksTest, HoldsTheLockForTheBlockOnly)
{
    std::recursive_mutex lock;
    bool ran = false;
    RecursiveLockQLXBlocks::executeBlockLocked(lock, [&] {
        RecursiveLockQLXBlocks::executeBlockLocked(lock, [&] { ran = true; }); // takes it again
    });
    EXPECT_TRUE(ran);
    EXPECT_THROW(RecursiveLockQLXBlocks::executeBlockLocked(lock, [] { throw plat::Exception("Boom", "x"); }),
                 plat::Exception);
    // Released after the exception: another thread can take it.
    std::thread([&] {
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    }).join();
}

} // namespace
