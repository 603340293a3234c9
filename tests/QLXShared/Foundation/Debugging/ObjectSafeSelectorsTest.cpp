// Calls of member functions now and after a delay.
#include "Platform/Foundation/DispatchQueue.h"
#include "QLXShared/Source/Foundation/Debugging/ObjectSafeSelectors.h"
#include "tests/support/VkTest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

namespace {

class SafeSelectorCounter
{
public:
    ~SafeSelectorCounter() { ++destroyed(); }

    int add(int amount)
    {
        total += amount;
        calledOnMainThread = plat::DispatchQueue::isMainThread();
        calledOnQueue = plat::DispatchQueue::currentQueueLabel();
        return total;
    }
    QString describe() const { return QStringLiteral("total %1").arg(total); }

    static int &destroyed()
    {
        static int count = 0;
        return count;
    }

    int total = 0;
    bool calledOnMainThread = false;
    QString calledOnQueue;
};

void expectInvalidParameter(const std::function<void()> &call, const char *condition)
{
    try {
        call();
        ADD_FAILURE() << "no exception for " << condition;
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("InvalidParameter"));
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Invalid parameter not satisfying: %1").arg(QLatin1String(condition)));
    }
}

TEST(ObjectSafeSelectors, CallsNowAndHandsBackTheResult)
{
    const auto counter = std::make_shared<SafeSelectorCounter>();
    EXPECT_EQ(ObjectSafeSelectors::performSelectorSafely(counter, &SafeSelectorCounter::add, 5), 5);
    EXPECT_EQ(ObjectSafeSelectors::performSelectorSafely(counter, &SafeSelectorCounter::describe),
              QStringLiteral("total 5"));

    const std::function<void()> invocation = ObjectSafeSelectors::invocationUsingSelector(counter,
                                                                                          &SafeSelectorCounter::add, 2);
    ObjectSafeSelectors::performInvocation(invocation);
    ObjectSafeSelectors::performInvocation(invocation);
    EXPECT_EQ(counter->total, 9);
}

TEST(ObjectSafeSelectors, RefusesNullTargetsMethodsAndCalls)
{
    const std::shared_ptr<SafeSelectorCounter> none;
    expectInvalidParameter([&] { ObjectSafeSelectors::performSelectorSafely(none, &SafeSelectorCounter::add, 1); },
                           "target != nullptr");
    int (SafeSelectorCounter::*noMethod)(int) = nullptr;
    expectInvalidParameter(
        [&] {
            ObjectSafeSelectors::performSelectorSafelyAfterDelay(std::make_shared<SafeSelectorCounter>(), noMethod, 0.1,
                                                                 1);
        },
        "method != nullptr");
    expectInvalidParameter([] { ObjectSafeSelectors::performInvocationAfterDelay({}, 0.0); }, "invocation != nullptr");
}

TEST(ObjectSafeSelectors, ADelayedCallRunsLaterOnTheMainQueueAndKeepsItsTargetAlive)
{
    auto counter = std::make_shared<SafeSelectorCounter>();
    const std::weak_ptr<SafeSelectorCounter> watch = counter;
    const int destroyedBefore = SafeSelectorCounter::destroyed();
    QElapsedTimer clock;
    clock.start();
    ObjectSafeSelectors::performSelectorSafelyAfterDelay(counter, &SafeSelectorCounter::add, 0.2, 7);
    counter.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->total, 0);

    ASSERT_TRUE(vktest::waitUntil([&] { return watch.expired(); }, 10000));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(SafeSelectorCounter::destroyed(), destroyedBefore + 1);
}

TEST(ObjectSafeSelectors, ADelayedCallFromASerialQueueRunsOnThatQueue)
{
    const auto counter = std::make_shared<SafeSelectorCounter>();
    const plat::DispatchQueuePtr queue = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.test.delayed"));
    queue->async([counter] {
        ObjectSafeSelectors::performSelectorSafelyAfterDelay(counter, &SafeSelectorCounter::add, 0.05, 3);
    });
    ASSERT_TRUE(vktest::waitUntil([&] {
        bool done = false;
        queue->sync([&] { done = counter->total == 3; });
        return done;
    }));
    EXPECT_EQ(counter->calledOnQueue, QStringLiteral("com.qlx.test.delayed"));
    EXPECT_FALSE(counter->calledOnMainThread);

    ObjectSafeSelectors::performSelectorSafelyAfterDelay(counter, &SafeSelectorCounter::add, 0.0, 1);
    ASSERT_TRUE(vktest::waitUntil([&] { return counter->total == 4; }));
    EXPECT_TRUE(counter->calledOnMainThread);
}

} // namespace
