#include "QLXSharedModern/Subject Observer/ObjectDebounce.h"

#include "tests/support/VkTest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

class Receiver : public QObject
{
    Q_OBJECT
public:
    std::vector<qint64> saveTimesMs;
    int otherCalls = 0;
    QElapsedTimer clock;

public slots:
    void saveCameraPosition() { saveTimesMs.push_back(clock.elapsed()); }
    void other() { ++otherCalls; }
};

TEST(ObjectDebounceTest, BurstPerformsOnceAfterTheLastCall)
{
    Receiver receiver;
    receiver.clock.start();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ObjectDebounce::debounce(&receiver, "saveCameraPosition", 0.5));
        if (i < 2)
            vktest::spinEventLoop(100);
    }
    ASSERT_TRUE(ObjectDebounce::debounce(&receiver, "other", 0.05));
    ASSERT_TRUE(vktest::waitUntil([&] { return !receiver.saveTimesMs.empty(); }, 5000));
    vktest::spinEventLoop(700);
    ASSERT_EQ(receiver.saveTimesMs.size(), 1u);
    // About 0.7 s after the first call: the delay counts from the last one.
    EXPECT_GE(receiver.saveTimesMs.front(), 650);
    EXPECT_EQ(receiver.otherCalls, 1); // another method is independent
}

TEST(ObjectDebounceTest, CallsSpacedBeyondTheDelayEachPerform)
{
    Receiver receiver;
    receiver.clock.start();
    ASSERT_TRUE(ObjectDebounce::debounce(&receiver, "saveCameraPosition", 0.05));
    ASSERT_TRUE(vktest::waitUntil([&] { return receiver.saveTimesMs.size() == 1; }, 5000));
    ASSERT_TRUE(ObjectDebounce::debounce(&receiver, "saveCameraPosition", 0.05));
    ASSERT_TRUE(vktest::waitUntil([&] { return receiver.saveTimesMs.size() == 2; }, 5000));
}

TEST(ObjectDebounceTest, FreedReceiverLeavesNoPendingCallBehind)
{
    auto *gone = new Receiver;
    ASSERT_TRUE(ObjectDebounce::debounce(gone, "saveCameraPosition", 0.3));
    delete gone;
    // A new receiver (perhaps at the same address) gets exactly its own call.
    Receiver receiver;
    receiver.clock.start();
    ASSERT_TRUE(ObjectDebounce::debounce(&receiver, "saveCameraPosition", 0.05));
    ASSERT_TRUE(vktest::waitUntil([&] { return !receiver.saveTimesMs.empty(); }, 5000));
    vktest::spinEventLoop(500);
    EXPECT_EQ(receiver.saveTimesMs.size(), 1u);
}

TEST(ObjectDebounceTest, BadArgumentsAreRefused)
{
    Receiver receiver;
    plat::ErrorPtr error;
    EXPECT_FALSE(ObjectDebounce::debounce(&receiver, "noSuchMethod", 0.05, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("noSuchMethod")));
    EXPECT_FALSE(ObjectDebounce::debounce(nullptr, "saveCameraPosition", 0.05));
}

} // namespace

#include "ObjectDebounceTest.moc"
