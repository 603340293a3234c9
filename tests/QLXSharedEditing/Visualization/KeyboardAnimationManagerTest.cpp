// The keyboard animation manager over recorders that went through their own
// archive: strings by time, the opacity curve and its fades, derived managers
// per display options, rebuilds, and the double-click interval's limits.
#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"

#include "tests/QLXSharedEditing/Visualization/VisualizationTestEvents.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include <gtest/gtest.h>

#include <thread>

using namespace visualization_test;
using plat::InputEventType;

namespace {

struct KeyboardTestOptions : KeypressDisplayOptions
{
    KeyboardTestOptions(bool ignore, bool single)
        : ignore(ignore)
        , single(single)
    {}
    bool ignoreDuplicates() const override { return ignore; }
    bool restrictToSingleChar() const override { return single; }
    bool ignore;
    bool single;
};

std::vector<plat::InputEvent> keyboardTyped(std::initializer_list<std::pair<const char *, double>> keys)
{
    std::vector<plat::InputEvent> events;
    for (const auto &[characters, seconds] : keys) {
        events.push_back(inputEvent(InputEventType::KeyDown, seconds, 0, 0, characters));
        events.push_back(inputEvent(InputEventType::KeyUp, seconds + 0.05, 0, 0, characters));
    }
    return events;
}

std::shared_ptr<KeyboardAnimationManager> keyboardReadyManager(const MetadataRecorderPtr &recorder)
{
    auto manager = KeyboardAnimationManager::managerWithMetadata(recorder);
    manager->waitUntilRebuildsFinish();
    return manager;
}

std::vector<std::pair<double, double>> keyboardCurve(const KeyboardAnimationManager &manager)
{
    std::vector<std::pair<double, double>> points;
    for (const KeyframePtr &k : manager.opacityAnimationKeyframes()->sortedKeyframes())
        points.emplace_back(k->timeInSeconds(), k->doubleValue());
    return points;
}

bool keyboardCurveHas(const std::vector<std::pair<double, double>> &curve, double t, double v)
{
    for (const auto &[time, value] : curve) {
        if (std::abs(time - t) < 1e-4 && std::abs(value - v) < 1e-4)
            return true;
    }
    return false;
}

} // namespace

TEST(KeyboardAnimationManager, StringsByTimeAndOpacityFromARecordedArchive)
{
    const MetadataRecorderPtr recorder = archivedRecorder(keyboardTyped({{"a", 10.0}, {"b", 10.5}}));
    ASSERT_TRUE(recorder);
    const auto manager = keyboardReadyManager(recorder);
    ASSERT_TRUE(manager->orderedStringBucketKeys());

    const struct
    {
        double t;
        const char *text; // null: nothing shown
        double time;
    } table[] = {
        // Just before a string's time the one before shows; recorded times pass
        // through the host clock, so they are 10 s give or take a nanosecond.
        {9.9, nullptr, -1}, {9.999, nullptr, -1}, {10.001, "a", 10.0}, {10.2, "a", 10.0},
        {10.6, "ab", 10.5}, {12.4, "ab", 10.5},   {12.5, nullptr, -1},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.t);
        double when = 99.0;
        const QString text = manager->keypressesForTime(plat::MediaTime::makeWithSeconds(row.t, 600), &when);
        if (!row.text) {
            EXPECT_TRUE(text.isNull()) << text.toStdString();
            EXPECT_DOUBLE_EQ(when, -1.0);
        } else {
            EXPECT_EQ(text, QString::fromLatin1(row.text));
            EXPECT_NEAR(when, row.time, 1e-6);
        }
    }

    const auto opacity = manager->opacityAnimationKeyframes();
    const struct
    {
        double t;
        double value;
    } fades[] = {{5.0, 0}, {9.999, 0}, {10.0, 1}, {11.0, 1}, {11.5, 1}, {12.0, 0.5}, {12.5, 0}, {20.0, 0}};
    for (const auto &row : fades) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(opacity->getValueForTime(row.t).toDouble(), row.value, 1e-3);
    }
    EXPECT_FALSE(keyboardCurveHas(keyboardCurve(*manager), 10.5, 1)); // redundant, removed
}

TEST(KeyboardAnimationManager, FadesInterruptedOrCompleteBetweenStrings)
{
    const auto interrupted = keyboardReadyManager(archivedRecorder(keyboardTyped({{"a", 10.0}, {"b", 11.6}})));
    const auto curve = keyboardCurve(*interrupted);
    EXPECT_TRUE(keyboardCurveHas(curve, 11.0, 1));
    EXPECT_TRUE(keyboardCurveHas(curve, 11.599, 0.4));
    EXPECT_TRUE(keyboardCurveHas(curve, 11.6, 1));

    const auto apart = keyboardReadyManager(archivedRecorder(keyboardTyped({{"a", 10.0}, {"b", 15.0}})));
    const auto curve2 = keyboardCurve(*apart);
    for (const auto &[t, v] : std::vector<std::pair<double, double>> {{11.0, 1}, {12.0, 0}, {14.999, 0}, {15.0, 1}})
        EXPECT_TRUE(keyboardCurveHas(curve2, t, v)) << t;
    EXPECT_EQ(apart->keypressesForTime(plat::MediaTime::makeWithSeconds(15.5, 600)), QStringLiteral("b"));
}

TEST(KeyboardAnimationManager, NoKeysNoStrings)
{
    const auto manager = keyboardReadyManager(archivedRecorder({inputEvent(InputEventType::LeftMouseDown, 3.0)}));
    ASSERT_TRUE(manager->orderedStringBucketKeys());
    EXPECT_TRUE(manager->orderedStringBucketKeys()->empty());
    EXPECT_TRUE(manager->keypressesForTime(plat::MediaTime::makeWithSeconds(3.5, 600)).isNull());
    EXPECT_DOUBLE_EQ(manager->opacityAnimationKeyframes()->getValueForTime(3.5).toDouble(), 0.0);
}

TEST(KeyboardAnimationManager, DerivedManagersPerOptions)
{
    const MetadataRecorderPtr recorder = archivedRecorder(keyboardTyped({{"a", 10.0}, {"a", 10.2}, {"b", 10.4}}));
    const auto manager = keyboardReadyManager(recorder);
    const auto none = std::make_shared<KeyboardTestOptions>(false, false);
    EXPECT_EQ(manager->managerForOptions(none), manager);
    EXPECT_EQ(manager->managerForOptions(nullptr), manager);
    EXPECT_EQ(KeyboardAnimationManager::createDerivedKPManageKey(*none),
              QStringLiteral("ignoreDuplicates=0, restrictToSingleChar=0"));

    const auto ignore = std::make_shared<KeyboardTestOptions>(true, false);
    const auto derived = manager->managerForOptions(ignore);
    ASSERT_NE(derived, manager);
    EXPECT_EQ(manager->managerForOptions(std::make_shared<KeyboardTestOptions>(true, false)), derived);
    // Ready at once; duplicates shown but not added.
    EXPECT_EQ(derived->keypressesForTime(plat::MediaTime::makeWithSeconds(10.5, 600)), QStringLiteral("ab"));
    EXPECT_EQ(manager->keypressesForTime(plat::MediaTime::makeWithSeconds(10.5, 600)), QStringLiteral("aab"));
    const auto single = manager->managerForOptions(std::make_shared<KeyboardTestOptions>(false, true));
    EXPECT_EQ(single->keypressesForTime(plat::MediaTime::makeWithSeconds(10.5, 600)), QStringLiteral("b"));
    derived->waitUntilRebuildsFinish();
    single->waitUntilRebuildsFinish();
}

TEST(KeyboardAnimationManager, RebuildsReplaceTheStringsWhileQueriesGoOn)
{
    std::vector<plat::InputEvent> events;
    for (int i = 0; i < 3000; ++i)
        events.push_back(inputEvent(InputEventType::KeyDown, 1.0 + i * 0.3, 0, 0, "x"));
    const auto manager = keyboardReadyManager(archivedRecorder(events));
    std::atomic<bool> stop {false};
    std::atomic<int> answered {0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (!manager->keypressesForTime(plat::MediaTime::makeWithSeconds(100.05, 600)).isNull())
                ++answered;
            (void)manager->opacityAnimationKeyframes()->getValueForTime(100.0);
        }
    });
    for (int i = 0; i < 5; ++i)
        manager->reconstructKeypressStrings();
    manager->waitUntilRebuildsFinish();
    stop = true;
    reader.join();
    ASSERT_TRUE(manager->orderedStringBucketKeys());
    EXPECT_FALSE(manager->keypressesForTime(plat::MediaTime::makeWithSeconds(100.05, 600)).isNull());
}

TEST(KeyboardAnimationManager, CancelledRebuildAnswersNothing)
{
    const auto manager = keyboardReadyManager(archivedRecorder(keyboardTyped({{"a", 10.0}})));
    const std::atomic<bool> cancelled {true};
    manager->performActualReconstruction(&cancelled);
    EXPECT_FALSE(manager->orderedStringBucketKeys());
    double when = 99.0;
    EXPECT_TRUE(manager->keypressesForTime(plat::MediaTime::makeWithSeconds(10.5, 600), &when).isNull());
    EXPECT_DOUBLE_EQ(when, 99.0); // untouched while not ready
    manager->reloadKeypressData();
    manager->waitUntilRebuildsFinish();
    EXPECT_EQ(manager->keypressesForTime(plat::MediaTime::makeWithSeconds(10.5, 600), &when), QStringLiteral("a"));
    EXPECT_NEAR(when, 10.0, 1e-6); // through the host clock: 10 s give or take a nanosecond
}

TEST(KeyboardAnimationManager, DroppedWhileRebuilding)
{
    std::vector<plat::InputEvent> events;
    for (int i = 0; i < 2000; ++i)
        events.push_back(inputEvent(InputEventType::KeyDown, 1.0 + i * 0.1, 0, 0, "z"));
    const MetadataRecorderPtr recorder = archivedRecorder(events);
    std::vector<std::weak_ptr<KeyboardAnimationManager>> dropped;
    for (int i = 0; i < 20; ++i) {
        auto manager = KeyboardAnimationManager::managerWithMetadata(recorder);
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dropped.push_back(manager);
        manager.reset(); // the queued or running rebuild finds it gone or finishes on its own
    }
    // Every manager is freed once its rebuild (if one ran) has ended; twenty
    // rebuilds may take a while on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto allGone = [&dropped] {
        return std::all_of(dropped.begin(), dropped.end(), [](const auto &weak) { return weak.expired(); });
    };
    while (!allGone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(allGone());
}

TEST(KeyboardAnimationManager, DoubleClickIntervalIsLimited)
{
    EXPECT_DOUBLE_EQ(KeyboardAnimationManager::clampDoubleClickInterval(1.2), 0.75);
    EXPECT_DOUBLE_EQ(KeyboardAnimationManager::clampDoubleClickInterval(0.1), 0.2);
    EXPECT_DOUBLE_EQ(KeyboardAnimationManager::clampDoubleClickInterval(std::nullopt), 0.457);
    const double desktop = KeyboardAnimationManager::doubleClickInterval();
    EXPECT_GE(desktop, 0.2);
    EXPECT_LE(desktop, 0.75);
}
