#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DistributedNotificationCenter.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QProcess>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using plat::DistributedNotificationCenter;
using plat::ErrorPtr;
using plat::Notification;
using plat::ObservationToken;

namespace {

// Names unique to this test process, so parallel test runs on one bus do not meet.
QString uniqueName(const char *base)
{
    return QStringLiteral("vk.test.%1.%2").arg(QString::fromUtf8(base)).arg(QCoreApplication::applicationPid());
}

QVariantMap richUserInfo()
{
    return {{"text", QString::fromUtf8("Grüße")},
            {"integer", -42LL},
            {"real", 0.25},
            {"flag", true},
            {"data", QByteArray("\x00\x01\xfe", 3)},
            {"date", QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc())},
            {"list", QVariantList {1, "two", QVariantMap {{"three", 3}}}},
            {"map", QVariantMap {{"nested", QVariantMap {{"deep", false}}}}}};
}

struct Received
{
    std::vector<Notification> notifications;
    std::vector<bool> onMainThread;

    DistributedNotificationCenter::Block block()
    {
        return [this](const Notification &n) {
            notifications.push_back(n);
            onMainThread.push_back(plat::DispatchQueue::isMainThread());
        };
    }
};

void startPeer(QProcess &peer, const QStringList &arguments)
{
    peer.setProgram(QStringLiteral(VK_DISTRIBUTED_PEER));
    peer.setArguments(arguments);
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start();
    ASSERT_TRUE(peer.waitForStarted(10000)) << peer.errorString().toStdString();
}

void expectPeerSucceeded(QProcess &peer)
{
    ASSERT_TRUE(vktest::waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 0);
}

} // namespace

TEST(DistributedNotificationCenter, RefusesUserInfoWithoutPropertyListForm)
{
    ErrorPtr error;
    EXPECT_FALSE(DistributedNotificationCenter::defaultCenter().post(uniqueName("invalid"), "me",
                                                                     {{"point", QPointF(1, 2)}}, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), plat::kDistributedNotificationErrorDomain);
    EXPECT_EQ(error->code(), plat::kDistributedNotificationInvalidValueError);
    EXPECT_TRUE(error->localizedDescription().contains("point"));
}

TEST(DistributedNotificationCenter, OwnPostsArriveOnTheMainThread)
{
    VK_REQUIRE_SESSION_BUS();
    auto &center = DistributedNotificationCenter::defaultCenter();
    const QString name = uniqueName("self");
    Received received;
    ErrorPtr error;
    auto token = center.addObserver(name, {}, received.block(), &error);
    ASSERT_TRUE(token.isActive()) << (error ? error->description().toStdString() : "");

    std::thread poster([&] { EXPECT_TRUE(center.post(name, "poster", richUserInfo())); });
    poster.join();

    ASSERT_TRUE(vktest::waitUntil([&] { return !received.notifications.empty(); }, 10000));
    const Notification &n = received.notifications.front();
    EXPECT_EQ(n.name(), name);
    EXPECT_EQ(n.object().string(), "poster");
    EXPECT_EQ(n.userInfo(), richUserInfo());
    EXPECT_TRUE(received.onMainThread.front());

    token.cancel();
    ASSERT_TRUE(center.post(name, "poster"));
    vktest::spinEventLoop(200);
    EXPECT_EQ(received.notifications.size(), 1u);
}

TEST(DistributedNotificationCenter, ReceivesFromAnotherProcessFilteredBySender)
{
    VK_REQUIRE_SESSION_BUS();
    auto &center = DistributedNotificationCenter::defaultCenter();
    const QString name = uniqueName("fromPeer");
    Received fromPeer;
    Received fromAnyone;
    auto peerToken = center.addObserver(name, "peer", fromPeer.block());
    auto anyToken = center.addObserver(name, {}, fromAnyone.block());
    ASSERT_TRUE(peerToken.isActive());

    QProcess peer;
    startPeer(peer, {"post", name, R"({"level": 3, "label": "áé", "on": true, "list": [1, "x"]})"});

    ASSERT_TRUE(vktest::waitUntil([&] { return fromAnyone.notifications.size() == 2; }, 20000));
    EXPECT_EQ(fromAnyone.notifications[0].object().string(), "other"); // in posting order
    EXPECT_EQ(fromAnyone.notifications[1].object().string(), "peer");
    ASSERT_EQ(fromPeer.notifications.size(), 1u);
    const QVariantMap userInfo = fromPeer.notifications[0].userInfo();
    EXPECT_EQ(userInfo.value("level").toInt(), 3);
    EXPECT_EQ(userInfo.value("label").toString(), QString::fromUtf8("áé"));
    EXPECT_EQ(userInfo.value("on"), true);
    EXPECT_EQ(userInfo.value("list").toList().value(1).toString(), "x");
    expectPeerSucceeded(peer);
}

TEST(DistributedNotificationCenter, AnotherProcessReceivesOurPosts)
{
    VK_REQUIRE_SESSION_BUS();
    auto &center = DistributedNotificationCenter::defaultCenter();
    const QString request = uniqueName("request");
    const QString reply = uniqueName("reply");
    Received replies;
    auto token = center.addObserver(reply, "peer", replies.block());
    ASSERT_TRUE(token.isActive());

    QProcess peer;
    startPeer(peer, {"echo", request, reply});
    ASSERT_TRUE(vktest::waitUntil([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(peer.readLine().trimmed(), "ready");

    ASSERT_TRUE(center.post(request, "test", richUserInfo()));
    ASSERT_TRUE(vktest::waitUntil([&] { return !replies.notifications.empty(); }, 20000));
    EXPECT_EQ(replies.notifications.front().userInfo(), richUserInfo());
    expectPeerSucceeded(peer);
}

// Threads subscribing for the first time at once: one subscribes on the bus
// while the others wait for it, and every one returns subscribed, so a post
// made after addObserver() reaches each observer exactly once.
TEST(DistributedNotificationCenter, ConcurrentFirstObserversAreSubscribedOnce)
{
    VK_REQUIRE_SESSION_BUS();
    auto &center = DistributedNotificationCenter::defaultCenter();
    const QString name = uniqueName("concurrent");
    constexpr int kObservers = 6;
    std::vector<Received> received(kObservers);
    std::vector<ObservationToken> tokens(kObservers);
    std::vector<std::thread> subscribers;
    for (int i = 0; i < kObservers; ++i)
        subscribers.emplace_back([&, i] { tokens[i] = center.addObserver(name, {}, received[i].block()); });
    for (std::thread &subscriber : subscribers)
        subscriber.join();
    for (const ObservationToken &token : tokens)
        EXPECT_TRUE(token.isActive());

    ASSERT_TRUE(center.post(name, "poster"));
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            for (const Received &r : received)
                if (r.notifications.empty())
                    return false;
            return true;
        },
        10000));
    vktest::spinEventLoop(200);
    for (const Received &r : received)
        EXPECT_EQ(r.notifications.size(), 1u);
    for (ObservationToken &token : tokens)
        token.cancel();
}
