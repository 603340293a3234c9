// Notification targets: weak entries, one entry per target, conformance and
// the order of queued walks against changes.
#include "QLXSharedEditing/Source/OSG/Video/NSObjectWithNotifications.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

class FrameListenerForTargetsTest : public NotificationTarget
{
public:
    std::atomic<int> calls {0};
};

class OtherListenerForTargetsTest : public NotificationTarget
{
public:
    std::atomic<int> calls {0};
};

class UnusedProtocolForTargetsTest : public NotificationTarget
{};

void notifyFrameListeners(NSObjectWithNotifications &object, bool async)
{
    object.doForAllTargets<FrameListenerForTargetsTest>(
        [](const std::shared_ptr<FrameListenerForTargetsTest> &target) { ++target->calls; }, async);
}

} // namespace

TEST(NSObjectWithNotificationsTest, WalksReachEachLiveConformingTargetOnce)
{
    NSObjectWithNotifications object(QStringLiteral("AVOutputPlayer"));
    EXPECT_EQ(object.notificationSerializer()->queueName(), QStringLiteral("com.qlx.v3.AVOutputPlayer.notifications"));
    auto listener = std::make_shared<FrameListenerForTargetsTest>();
    auto other = std::make_shared<OtherListenerForTargetsTest>();
    auto released = std::make_shared<FrameListenerForTargetsTest>();
    std::weak_ptr<FrameListenerForTargetsTest> releasedWatch = released;
    object.addNotificationTarget(listener);
    object.addNotificationTarget(listener);
    object.addNotificationTarget(other);
    object.addNotificationTarget(released);
    released.reset();
    ASSERT_TRUE(releasedWatch.expired()) << "the table never keeps a target alive";

    notifyFrameListeners(object, false);
    EXPECT_EQ(listener->calls.load(), 1);
    EXPECT_EQ(other->calls.load(), 0);
    EXPECT_EQ(object.notificationTargets().size(), 2u);

    int reached = 0;
    object.doForAllTargets<UnusedProtocolForTargetsTest>(
        [&](const std::shared_ptr<UnusedProtocolForTargetsTest> &) { ++reached; }, false);
    EXPECT_EQ(reached, 0);
    object.doForAllTargets<FrameListenerForTargetsTest>({}, false);

    object.removeNotificationTarget(listener);
    object.removeNotificationTarget(listener);
    notifyFrameListeners(object, false);
    EXPECT_EQ(listener->calls.load(), 1);
}

TEST(NSObjectWithNotificationsTest, QueuedWalksRunInOrderWithChanges)
{
    NSObjectWithNotifications object(QStringLiteral("AVOutputPlayer"));
    auto first = std::make_shared<FrameListenerForTargetsTest>();
    auto second = std::make_shared<FrameListenerForTargetsTest>();
    object.addNotificationTarget(first);
    object.addNotificationTarget(second);

    // Hold the queue so that both walks are queued before anything runs.
    auto gate = plat::DispatchSemaphore::create(0);
    object.notificationSerializer()->async([gate] { gate->wait(std::chrono::seconds(10)); });
    notifyFrameListeners(object, true);
    std::thread remover([&] { object.removeAllNotificationTargets(); });
    // The remover waits behind the first walk; a second walk queued after the
    // removal (below, once it has finished) reaches nobody.
    gate->signal();
    remover.join();
    notifyFrameListeners(object, true);
    notifyFrameListeners(object, false);
    EXPECT_EQ(first->calls.load(), 1);
    EXPECT_EQ(second->calls.load(), 1);
}

TEST(NSObjectWithNotificationsTest, TargetMayChangeTargetsFromInsideAWalk)
{
    NSObjectWithNotifications object(QStringLiteral("AVOutputPlayer"));
    auto first = std::make_shared<FrameListenerForTargetsTest>();
    auto added = std::make_shared<FrameListenerForTargetsTest>();
    object.addNotificationTarget(first);
    object.doForAllTargets<FrameListenerForTargetsTest>(
        [&](const std::shared_ptr<FrameListenerForTargetsTest> &target) {
            ++target->calls;
            object.removeNotificationTarget(first);
            object.addNotificationTarget(added);
        },
        false);
    EXPECT_EQ(first->calls.load(), 1);
    EXPECT_EQ(added->calls.load(), 0) << "a walk goes over the targets it started with";
    notifyFrameListeners(object, false);
    EXPECT_EQ(first->calls.load(), 1);
    EXPECT_EQ(added->calls.load(), 1);
}
