#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"
#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PropertyQLXVector3Interpolator.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <vector>

namespace {

// A container holding (seconds, value) pairs in the order given.
std::shared_ptr<KeyframeContainerImpl> containerOf(std::initializer_list<std::pair<double, double>> pairs,
                                                   std::int32_t motionType = 1)
{
    auto container = std::make_shared<KeyframeContainerImpl>(motionType);
    for (const auto &[seconds, value] : pairs)
        container->addDoubleKeyframe(seconds, value);
    return container;
}

std::vector<double> valuesOf(const KeyframeContainerImpl &container)
{
    std::vector<double> values;
    for (const KeyframePtr &keyframe : container.sortedKeyframes())
        values.push_back(keyframe->doubleValue());
    return values;
}

std::vector<double> timesOf(const KeyframeContainerImpl &container)
{
    std::vector<double> times;
    for (const KeyframePtr &keyframe : container.sortedKeyframes())
        times.push_back(keyframe->timeInSeconds());
    return times;
}

// A list's keyframes as (seconds, value) pairs and its answers at a few times.
std::vector<std::pair<double, double>> listPointsOf(const KeyframeContainerImpl::List &list)
{
    std::vector<std::pair<double, double>> points;
    for (const KeyframePtr &keyframe : list.keyframes())
        points.emplace_back(keyframe->timeInSeconds(), keyframe->doubleValue());
    return points;
}

std::vector<double> listAnswersOf(const KeyframeContainerImpl::List &list)
{
    std::vector<double> answers;
    for (const double t : {-1.0, 0.0, 0.5, 1.0, 1.5, 2.5, 3.0, 4.5, 9.0})
        answers.push_back(list.valueForTime(t).toDouble());
    return answers;
}

// A copy of the keyframe at another time or with another value.
KeyframePtr keyframeMovedTo(const KeyframePtr &keyframe, double seconds)
{
    const MutableKeyframePtr moved = keyframe->copy();
    moved->setCmTime(plat::MediaTime::makeWithSeconds(seconds, Keyframe::kTimescale));
    return moved;
}

KeyframePtr keyframeRevalued(const KeyframePtr &keyframe, double value)
{
    const MutableKeyframePtr changed = keyframe->copy();
    changed->setDoubleValue(value);
    return changed;
}

std::string exceptionName(const std::function<void()> &action)
{
    try {
        action();
    } catch (const plat::Exception &exception) {
        return exception.name().toStdString();
    }
    return "nothing thrown";
}

} // namespace

// --- Values at a time ----------------------------------------------------------------

TEST(KeyframeContainerTest, ValuesAtAndBetweenKeyframes)
{
    struct Case
    {
        const char *what;
        std::shared_ptr<KeyframeContainerImpl> container;
        double seconds;
        double expected;
    };
    const auto ramp = containerOf({{0, 0}, {1, 1}});
    const auto shared = containerOf({{1, 2}, {1, 3}, {2, 5}});
    const auto sharedLast = containerOf({{0, 0}, {1, 2}, {1, 3}});
    const auto single = containerOf({{4, 7}});
    const auto three = containerOf({{2, 20}, {0, 0}, {1, 10}});
    const Case cases[] = {
        {"ramp, between", ramp, 0.25, 0.25},
        {"ramp, before", ramp, -1, 0},
        {"ramp, after", ramp, 5, 1},
        {"ramp, at the end", ramp, 1, 1},
        {"ramp, at the start", ramp, 0, 0},
        {"ramp, rounded to the millisecond", ramp, 0.0004, 0},
        {"ramp, rounded up", ramp, 0.2496, 0.25},
        {"equal times, at them", shared, 1, 3},
        {"equal times, after them", shared, 1.5, 4},
        {"equal times at the end", sharedLast, 1, 3},
        {"one keyframe, before", single, 0, 7},
        {"one keyframe, at", single, 4, 7},
        {"one keyframe, after", single, 100, 7},
        {"sorted on adding", three, 1.5, 15},
        {"not a number", ramp, std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case &c : cases) {
        const QVariant value = c.container->getObjectValueForTime(c.seconds);
        ASSERT_TRUE(plat::variantIsNumber(value)) << c.what;
        EXPECT_NEAR(value.toDouble(), c.expected, 1e-6) << c.what;
        EXPECT_NEAR(c.container->getValueForTime(c.seconds).toDouble(), c.expected, 1e-6) << c.what;
    }
}

TEST(KeyframeContainerTest, EmptyContainersAndNonNumbers)
{
    KeyframeContainerImpl empty;
    EXPECT_FALSE(empty.getObjectValueForTime(1).isValid());
    EXPECT_EQ(empty.getValueForTime(1).toDouble(), 0.0);
    EXPECT_FALSE(empty.interpolator());
    EXPECT_FALSE(empty.firstKeyframe());
    EXPECT_FALSE(empty.lastKeyframe());

    KeyframeContainerImpl vectors;
    vectors.addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::zero()), 0));
    vectors.addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::vectorWithX(2, 4, 8)), 2));
    const auto between = KeyframeValues::vectorValue(vectors.getObjectValueForTime(0.5));
    ASSERT_TRUE(between);
    EXPECT_TRUE(between->isEqual(QLXVector3::vectorWithX(0.5, 1, 2).get()));
    EXPECT_EQ(vectors.getValueForTime(0.5).toDouble(), 0.0) << "only numbers pass";
    EXPECT_TRUE(std::dynamic_pointer_cast<PropertyQLXVector3Interpolator>(vectors.interpolator()));

    KeyframeContainerImpl texts;
    texts.addKeyframe(Keyframe::objectKeyframe(QVariant("a"), 0));
    texts.addKeyframe(Keyframe::objectKeyframe(QVariant("b"), 1));
    EXPECT_EQ(texts.getObjectValueForTime(-1).toString(), "a") << "no interpolation needed";
    EXPECT_EQ(exceptionName([&] { texts.getObjectValueForTime(0.5); }), "DunnoHow");
}

TEST(KeyframeContainerTest, TheInterpolatorIsChosenOnceFromTheFirstValue)
{
    KeyframeContainerImpl container;
    container.addDoubleKeyframe(0, 0);
    container.addDoubleKeyframe(1, 10);
    const auto chosen = container.interpolator();
    ASSERT_TRUE(chosen);
    container.removeAllKeyframes();
    container.addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::zero()), 0));
    container.addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::identity()), 1));
    EXPECT_EQ(container.interpolator(), chosen);
    EXPECT_EQ(exceptionName([&] { container.getObjectValueForTime(0.5); }), "CantSupport");
}

TEST(KeyframeContainerTest, EaseInOutStartsAndEndsSlowly)
{
    const auto eased = containerOf({{0, 0}, {1, 1}}, 2);
    EXPECT_NEAR(eased->getValueForTime(0.5).toDouble(), 0.5, 1e-6);
    const double early = eased->getValueForTime(0.1).toDouble();
    const double late = eased->getValueForTime(0.9).toDouble();
    EXPECT_GT(early, 0.0);
    EXPECT_LT(early, 0.05);
    EXPECT_NEAR(late, 1.0 - early, 1e-5) << "symmetric";
    EXPECT_NEAR(eased->getValueForTime(0.25).toDouble(), 0.1291, 1e-3);
    double previous = 0;
    for (int ms = 0; ms <= 1000; ms += 50) {
        const double value = eased->getValueForTime(ms / 1000.0).toDouble();
        EXPECT_GE(value, previous) << ms;
        previous = value;
    }
    // Unknown motion types ease linearly.
    EXPECT_NEAR(containerOf({{0, 0}, {1, 1}}, 7)->getValueForTime(0.25).toDouble(), 0.25, 1e-6);
}

// Values are shared objects: a vector changed in place shows in every
// keyframe holding it.
TEST(KeyframeContainerTest, VectorValuesAreSharedObjects)
{
    KeyframeContainerImpl vectors;
    const auto end = QLXVector3::vectorWithX(2, 4, 8);
    vectors.addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::zero()), 0));
    vectors.addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(end), 2));
    EXPECT_TRUE(KeyframeValues::vectorValue(vectors.getObjectValueForTime(3))->isEqual(end.get()));
    end->setX(6);
    const auto moved = KeyframeValues::vectorValue(vectors.getObjectValueForTime(1));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->isEqual(QLXVector3::vectorWithX(3, 2, 4).get())) << "the vector object itself is shared";
}

// --- Changing the keyframes ------------------------------------------------------------

TEST(KeyframeContainerTest, AddingAndRemoving)
{
    KeyframeContainerImpl container;
    EXPECT_EQ(exceptionName([&] { container.addKeyframe(nullptr); }), "CantAddNil");

    container.addDoubleKeyframe(1, 5);
    container.addDoubleKeyframe(1, 5);
    container.addDoubleKeyframeWithTime(plat::MediaTime::make(1, 2), 3);
    EXPECT_EQ(container.numberOfControlPoints(), 3u) << "equal keyframes are both kept";
    EXPECT_EQ(container.firstKeyframe()->timeInSeconds(), 0.5);

    container.removeKeyframe(Keyframe::doubleKeyframe(5, 1));
    EXPECT_EQ(valuesOf(container), (std::vector<double> {3})) << "every equal keyframe goes";

    const auto ranged = containerOf({{0.999, 1}, {1, 2}, {1.5, 3}, {2, 4}, {2.001, 5}});
    ranged->removeKeyframesWithinRange(plat::MediaTimeRange(plat::MediaTime::make(1, 1), plat::MediaTime::make(1, 1)));
    EXPECT_EQ(valuesOf(*ranged), (std::vector<double> {1, 5}));

    const auto indexed = containerOf({{0, 1}, {1, 2}, {2, 3}, {3, 1}});
    indexed->removeKeyframesWithBlock([](const KeyframePtr &, std::size_t index) { return index == 0; });
    EXPECT_EQ(valuesOf(*indexed), (std::vector<double> {2, 3, 1}));

    const auto matching = containerOf({{0, 1}, {1, 2}, {2, 3}});
    matching->removeKeyframesMatching(nullptr);
    matching->removeKeyframesMatching([](const KeyframePtr &k) { return k->doubleValue() >= 2; });
    EXPECT_EQ(valuesOf(*matching), (std::vector<double> {1}));
}

// Every edit stores a new list; the list it replaced, and a copy made
// before the edit that still shares it, answer exactly as before. Queries
// store no list.
TEST(KeyframeContainerTest, EveryEditMakesANewListAndLeavesTheOldOneAsItWas)
{
    struct Edit
    {
        const char *name;
        std::function<void(KeyframeContainerImpl &)> apply;
        std::vector<std::pair<double, double>> after;
    };
    const std::vector<std::pair<double, double>> start {{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 5}};
    const Edit edits[] = {
        {"add",
         [](KeyframeContainerImpl &c) { c.addDoubleKeyframe(2.5, 6); },
         {{0, 1}, {1, 2}, {2, 2}, {2.5, 6}, {3, 2}, {4, 5}}},
        {"remove one",
         [](KeyframeContainerImpl &c) { c.removeKeyframe(c.lastKeyframe()); },
         {{0, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"remove by test",
         [](KeyframeContainerImpl &c) {
             c.removeKeyframesMatching([](const KeyframePtr &k) { return k->doubleValue() == 1; });
         },
         {{1, 2}, {2, 2}, {3, 2}, {4, 5}}},
        {"move later",
         [](KeyframeContainerImpl &c) {
             c.replaceKeyframe(c.firstKeyframe(), keyframeMovedTo(c.firstKeyframe(), 3.5));
         },
         {{1, 2}, {2, 2}, {3, 2}, {3.5, 1}, {4, 5}}},
        {"move earlier",
         [](KeyframeContainerImpl &c) { c.replaceKeyframe(c.lastKeyframe(), keyframeMovedTo(c.lastKeyframe(), 0.5)); },
         {{0, 1}, {0.5, 5}, {1, 2}, {2, 2}, {3, 2}}},
        {"change value",
         [](KeyframeContainerImpl &c) {
             c.replaceKeyframe(c.sortedKeyframes()[3], keyframeRevalued(c.sortedKeyframes()[3], 9));
         },
         {{0, 1}, {1, 2}, {2, 2}, {3, 9}, {4, 5}}},
        {"set", [](KeyframeContainerImpl &c) { c.setKeyframes({Keyframe::doubleKeyframe(7, 1)}); }, {{1, 7}}},
        {"set the same keyframes", [](KeyframeContainerImpl &c) { c.setKeyframes(c.keyframes()); }, start},
        {"sort", [](KeyframeContainerImpl &c) { c.sortKeyframes(); }, start},
        {"optimize", [](KeyframeContainerImpl &c) { c.optimizeOutDuplicates(); }, {{0, 1}, {1, 2}, {3, 2}, {4, 5}}},
        {"copy from",
         [](KeyframeContainerImpl &c) {
             c.copyKeyframesFrom(*containerOf({{0, 1}, {2, 3}}));
         },
         {{0, 1}, {2, 3}}},
        {"easing", [](KeyframeContainerImpl &c) { c.setMotionType(2); }, start},
        {"remove all", [](KeyframeContainerImpl &c) { c.removeAllKeyframes(); }, {}},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        auto container = std::make_shared<KeyframeContainerImpl>();
        for (const auto &[seconds, value] : start)
            container->addDoubleKeyframe(seconds, value);
        const auto snapshot = container->copy();
        const KeyframeContainerImpl::ListPtr before = container->list();
        ASSERT_EQ(snapshot->list(), before) << "a copy shares the list";
        const auto pointsBefore = listPointsOf(*before);
        const auto answersBefore = listAnswersOf(*before);

        edit.apply(*container);

        const KeyframeContainerImpl::ListPtr after = container->list();
        EXPECT_NE(after, before);
        EXPECT_EQ(container->listAddress(), after.get());
        EXPECT_EQ(listPointsOf(*after), edit.after);
        EXPECT_EQ(listPointsOf(*before), pointsBefore) << "the replaced list is unchanged";
        EXPECT_EQ(listAnswersOf(*before), answersBefore);
        EXPECT_EQ(snapshot->list(), before) << "the copy keeps the list it shared";
        EXPECT_EQ(listPointsOf(*snapshot->list()), pointsBefore);
        EXPECT_EQ(listAnswersOf(*snapshot->list()), answersBefore);
        for (const double t : {0.5, 2.5, 4.5})
            EXPECT_EQ(container->getValueForTime(t), after->valueForTime(t)) << t;
    }

    const auto container = containerOf({{0, 1}, {1, 3}});
    const KeyframeContainerImpl::ListPtr settled = container->list();
    container->getValueForTime(0.5);
    container->getObjectValueForTime(2);
    container->sortedKeyframes();
    container->firstKeyframe();
    container->numberOfControlPoints();
    container->interpolator();
    container->copy();
    container->removeKeyframe(Keyframe::doubleKeyframe(8, 8));
    container->replaceKeyframe(Keyframe::doubleKeyframe(8, 8), Keyframe::doubleKeyframe(9, 9));
    container->optimizeOutDuplicates();
    EXPECT_EQ(container->list(), settled) << "queries and edits that find nothing to change keep the list";
}

// While one thread replaces the keyframes again and again, queries on other
// threads each answer from one whole list: every keyframe of list A holds 1,
// every keyframe of list B holds 2, and the lists differ in length and
// times, so an answer mixing them would lie between 1 and 2 (or read out of
// bounds).
TEST(KeyframeContainerTest, QueriesWhileAnotherThreadReplacesTheKeyframesReadOneWholeList)
{
    std::vector<KeyframePtr> ones;
    std::vector<KeyframePtr> twos;
    for (int i = 0; i < 40; ++i)
        ones.push_back(Keyframe::doubleKeyframe(1, i * 0.25));
    for (int i = 0; i < 7; ++i)
        twos.push_back(Keyframe::doubleKeyframe(2, 0.1 + i * 1.3));
    const auto container = std::make_shared<KeyframeContainerImpl>(2);
    container->setKeyframes(ones);

    constexpr int kReplacements = 20000;
    std::atomic<bool> done {false};
    std::atomic<int> mixed {0};
    std::atomic<long> reads {0};
    const auto read = [&] {
        while (!done.load()) {
            for (const double t : {0.05, 0.6, 3.3, 7.0, 9.9}) {
                const double value = container->getValueForTime(t).toDouble();
                const KeyframeContainerImpl::ListPtr list = container->list();
                const double fromList = list->valueForTime(t).toDouble();
                // Either list as set, or with the one keyframe added to it.
                const std::size_t size = list->keyframes().size();
                const bool whole = size == ones.size() || size == ones.size() + 1 || size == twos.size()
                                   || size == twos.size() + 1;
                if ((value != 1 && value != 2) || (fromList != 1 && fromList != 2) || !whole)
                    ++mixed;
                ++reads;
            }
        }
    };
    std::future<void> readers[] = {std::async(std::launch::async, read), std::async(std::launch::async, read)};
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < kReplacements; ++i) {
            container->setKeyframes(i % 2 ? ones : twos);
            if (i % 3 == 0)
                container->addDoubleKeyframe(0.05, i % 2 ? 1 : 2);
        }
    });
    const bool finished = writer.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    done = true;
    for (const auto &reader : readers)
        EXPECT_EQ(reader.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "a reader never finished";
    ASSERT_TRUE(finished) << "the writer never finished";
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST(KeyframeContainerTest, OptimizeOutDuplicatesKeepsTheEndsOfEachRun)
{
    struct Case
    {
        std::vector<double> values;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 1, 1, 0}},
        {{2, 2}, {2, 2}},
        {{1, 1, 1}, {1, 1}},
        {{1, 2, 3}, {1, 2, 3}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        KeyframeContainerImpl container;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            container.addDoubleKeyframe(double(i), c.values[i]);
        container.optimizeOutDuplicates();
        EXPECT_EQ(valuesOf(container), c.kept);
    }
}

TEST(KeyframeContainerTest, IteratingPairs)
{
    const auto container = containerOf({{0, 0}, {1, 1}, {2, 2}});
    std::vector<std::pair<double, double>> pairs;
    container->iterateCopyOfKeyframes([&](const KeyframePtr &k, const KeyframePtr &next) {
        pairs.emplace_back(k->doubleValue(), next ? next->doubleValue() : -1);
        return true;
    });
    EXPECT_EQ(pairs, (std::vector<std::pair<double, double>> {{0, 1}, {1, 2}, {2, -1}}));

    int calls = 0;
    container->iterateCopyOfKeyframes([&](const KeyframePtr &, const KeyframePtr &) { return ++calls, false; });
    EXPECT_EQ(calls, 1);
    container->iterateCopyOfKeyframes(nullptr);
}

// --- Copies, equality, text -----------------------------------------------------------------

TEST(KeyframeContainerTest, CopiesShareTheListUntilOneChanges)
{
    const auto container = containerOf({{0, 0}, {1, 1}}, 2);
    const auto copy = container->copy();
    EXPECT_TRUE(copy->isEqual(container.get()));
    EXPECT_EQ(copy->hash(), container->hash());
    EXPECT_EQ(copy->list(), container->list());
    EXPECT_EQ(copy->motionType(), 2);
    container->replaceKeyframe(container->firstKeyframe(), keyframeRevalued(container->firstKeyframe(), 0.5));
    EXPECT_EQ(container->getValueForTime(0).toDouble(), 0.5);
    EXPECT_EQ(copy->getValueForTime(0).toDouble(), 0.0) << "the copy kept its list";
    copy->addDoubleKeyframe(2, 4);
    EXPECT_EQ(container->numberOfControlPoints(), 2u);
    EXPECT_EQ(copy->sortedKeyframes()[1], container->sortedKeyframes()[1]) << "unchanged keyframes are shared";

    KeyframeContainerImpl other(1);
    other.copyKeyframesFrom(*container);
    EXPECT_EQ(other.motionType(), 1);
    EXPECT_EQ(other.sortedKeyframes(), container->sortedKeyframes());
    EXPECT_FALSE(other.isEqual(container.get())) << "motion types differ";

    EXPECT_EQ(containerOf({{0, 0.5}, {1.5, 2}})->description(),
              "<Keyframes: (<t:0.000000s,v=0.5>, <t:1.500000s,v=2>)>");
}

// --- JSON ---------------------------------------------------------------------------------------

TEST(KeyframeContainerTest, JsonRoundTripsThroughText)
{
    const auto container = containerOf({{0, 0}, {0.5, 1}, {25200.25, 0.125}}, 2);
    const QByteArray text = QJsonDocument(container->qlxJSONRepresentation().toObject()).toJson();
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(json.value("motionType").toDouble(), 2);
    EXPECT_EQ(json.value("keyframes").toArray().size(), 3);

    const auto read = KeyframeContainerImpl::objectFromQLXJSONRepresentation(json);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(container.get()));
    for (double t : {0.1, 0.25, 0.4})
        EXPECT_EQ(read->getValueForTime(t).toDouble(), container->getValueForTime(t).toDouble()) << t;

    KeyframeContainerImpl negative(-1);
    const QJsonObject negativeJson = negative.qlxJSONRepresentation().toObject();
    EXPECT_EQ(negativeJson.value("motionType").toDouble(), 4294967295.0);
    EXPECT_EQ(KeyframeContainerImpl::objectFromQLXJSONRepresentation(negativeJson)->motionType(), -1);
}

TEST(KeyframeContainerTest, ReadingDamagedJson)
{
    EXPECT_FALSE(KeyframeContainerImpl::objectFromQLXJSONRepresentation(QJsonValue(QJsonArray {1, 2})));
    EXPECT_FALSE(KeyframeContainerImpl::objectFromQLXJSONRepresentation(
        QJsonDocument::fromJson(R"({"motionType": 2})").object()));
    EXPECT_FALSE(KeyframeContainerImpl::objectFromQLXJSONRepresentation(
        QJsonDocument::fromJson(R"({"keyframes": {"t": 1}})").object()));

    const auto read = KeyframeContainerImpl::objectFromQLXJSONRepresentation(
        QJsonDocument::fromJson(
            R"({"keyframes": [{"t": 2, "v": "4"}, 7, {"t": [], "v": "1"}, {"t": 1, "v": "2"}, "x"]})")
            .object());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->motionType(), 0) << "missing: linear easing";
    EXPECT_EQ(timesOf(*read), (std::vector<double> {2, 1})) << "in the order read, unreadable entries left out";
    EXPECT_EQ(read->getValueForTime(1.5).toDouble(), 4) << "in the stored order 1.5 s is before the first keyframe";

    const auto eased = KeyframeContainerImpl::objectFromQLXJSONRepresentation(
        QJsonDocument::fromJson(R"({"motionType": 2, "keyframes": [{"t": 0, "v": "0"}, {"t": 1, "v": "1"}]})")
            .object());
    ASSERT_TRUE(eased);
    EXPECT_EQ(eased->getValueForTime(0.25).toDouble(),
              containerOf({{0, 0}, {1, 1}}, 2)->getValueForTime(0.25).toDouble());
}

// --- Archives -------------------------------------------------------------------------------------

TEST(KeyframeContainerTest, ArchiveRoundTrip)
{
    const auto container = containerOf({{0, 0}, {1, 1}, {1, 2}}, 2);
    plat::ErrorPtr error;
    const auto decoded = keybag::roundTrip(container, &error);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(container.get()));
}

TEST(KeyframeContainerTest, ArchivesWithSetsAbsentKeysAndDamage)
{
    using Bag = keybag::KeyBag<30>;
    const QList<std::pair<QString, QString>> asContainer {{Bag::className(), KeyframeContainerImpl::kClassName}};
    const QVariant later = plat::variantFromObject(Keyframe::doubleKeyframe(2, 2));
    const QVariant earlier = plat::variantFromObject(Keyframe::doubleKeyframe(1, 1));
    plat::ErrorPtr error;

    // An unsorted array is sorted after decoding.
    auto decoded = keybag::decodeAs<KeyframeContainerImpl>(
        keybag::archiveOf(Bag::with({{"self.keyframes", QVariantList {later, earlier}}, {"motionType", 2}})),
        asContainer, &error);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(timesOf(*decoded), (std::vector<double> {1, 2}));
    EXPECT_EQ(decoded->motionType(), 2);

    // A set of keyframes reads as an array.
    auto bag = Bag::with({});
    struct SetBag : plat::Coding
    {
        QVariantList members;
        void encodeWithCoder(plat::KeyedArchiver &coder) const override { coder.encodeSet(members, "self.keyframes"); }
        bool initWithCoder(plat::KeyedUnarchiver &) override { return false; }
    };
    static const bool setBagRegistered = plat::ArchiveClassRegistry::shared().registerClass<SetBag>("TestSetBag");
    ASSERT_TRUE(setBagRegistered);
    auto setBag = std::make_shared<SetBag>();
    setBag->members = {later, earlier};
    decoded = keybag::decodeAs<KeyframeContainerImpl>(plat::KeyedArchiver::archivedDataWithRootObject(setBag),
                                                      {{"TestSetBag", KeyframeContainerImpl::kClassName}}, &error);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(timesOf(*decoded), (std::vector<double> {1, 2}));

    // Nothing under the keys: empty, motion type 0.
    decoded = keybag::decodeAs<KeyframeContainerImpl>(keybag::archiveOf(Bag::with({})), asContainer, &error);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->numberOfControlPoints(), 0u);
    EXPECT_EQ(decoded->motionType(), 0);

    // Anything else under "self.keyframes" rejects the archive.
    const QVariant damaged[] = {QVariant("keyframes"), later, QVariant(QVariantList {later, 5}),
                                QVariant(QVariantMap {{"a", later}})};
    for (const QVariant &value : damaged) {
        error.reset();
        EXPECT_FALSE(keybag::decodeAs<KeyframeContainerImpl>(keybag::archiveOf(Bag::with({{"self.keyframes", value}})),
                                                             asContainer, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->description().contains("Can't decode keyframes")) << error->description().toStdString();
    }
}

TEST(KeyframeContainerTest, ArchivesMixingValueKindsAreRejected)
{
    using Bag = keybag::KeyBag<31>;
    const QList<std::pair<QString, QString>> asContainer {{Bag::className(), KeyframeContainerImpl::kClassName}};
    const auto number = [](double seconds, const QVariant &value) {
        return plat::variantFromObject(Keyframe::objectKeyframe(value, seconds));
    };
    const QVariant vector = KeyframeValues::fromVector(QLXVector3::vectorWithX(1, 2, 3));
    const QVariant time = QVariant::fromValue(plat::MediaTime::make(1, 1));

    // One interpolator serves the whole container: a second kind of value
    // would throw at the first query between the two keyframes.
    const QVariantList mixed[] = {
        {number(0, 1.0), number(1, vector)},
        {number(0, vector), number(1, time)},
        {number(0, time), number(1, 2.0), number(2, 3.0)},
    };
    for (const QVariantList &keyframes : mixed) {
        plat::ErrorPtr error;
        EXPECT_FALSE(keybag::decodeAs<KeyframeContainerImpl>(
            keybag::archiveOf(Bag::with({{"self.keyframes", keyframes}})), asContainer, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->description().contains("different kinds")) << error->description().toStdString();
    }

    // Numbers of different C types are one kind, and answer between them.
    plat::ErrorPtr error;
    const auto numbers = keybag::decodeAs<KeyframeContainerImpl>(
        keybag::archiveOf(Bag::with({{"self.keyframes", QVariantList {number(0, 0), number(1, 1.0)}}})), asContainer,
        &error);
    ASSERT_TRUE(numbers) << (error ? error->description().toStdString() : "");
    EXPECT_DOUBLE_EQ(numbers->getValueForTime(0.5).toDouble(), 0.5);
}
