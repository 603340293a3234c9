// The sign-in redirect server: loopback only, the port search, one redirect.
#include "tests/support/VkTest.h"

#include "Platform/Network/HttpClient.h"
#include "Platform/Network/LoopbackRedirectServer.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using plat::LoopbackAnswer;
using plat::LoopbackRedirectServer;

namespace {

std::unique_ptr<QTcpServer> occupy(quint16 port)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), port))
        return nullptr;
    return server;
}

// Idle connections to the server, each sending nothing.
std::vector<std::unique_ptr<QTcpSocket>> loopbackIdleConnections(quint16 port, int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> made;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        EXPECT_TRUE(socket->waitForConnected(2000));
        made.push_back(std::move(socket));
    }
    vktest::spinEventLoop(200);
    return made;
}

int loopbackStillConnected(const std::vector<std::unique_ptr<QTcpSocket>> &sockets)
{
    return int(std::count_if(sockets.begin(), sockets.end(),
                             [](const auto &socket) { return socket->state() == QAbstractSocket::ConnectedState; }));
}

plat::HttpResponse get(quint16 port, const QString &pathAndQuery)
{
    plat::HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery));
    return plat::HttpClient::sendSync(request, std::chrono::milliseconds(3000));
}

} // namespace

TEST(LoopbackRedirectServerTest, BindsTheLoopbackOnlyAndStopsAfterTheRedirect)
{
    QStringList seen;
    LoopbackRedirectServer server([&](const QString &path, const QUrlQuery &query) {
        seen.append(path + QLatin1Char('?') + query.toString());
        LoopbackAnswer answer;
        answer.body = "page";
        answer.stopListening = path == QLatin1String("/");
        return answer;
    });
    ASSERT_TRUE(server.listen(20932, 20999));
    EXPECT_TRUE(server.isListening());
    // We hold 127.0.0.1 only: the IPv6 loopback on the same port is not ours
    // (another program may take it, so the redirect names 127.0.0.1).
    QTcpSocket viaIPv6;
    viaIPv6.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), server.port());
    EXPECT_FALSE(viaIPv6.waitForConnected(2000));
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHostIPv6), server.port()))
        << qPrintable(probe.errorString());
    probe.close();
    const plat::HttpResponse icon = get(server.port(), QStringLiteral("/applicationIcon.png"));
    EXPECT_EQ(icon.body, QByteArray("page"));
    const plat::HttpResponse redirect = get(server.port(), QStringLiteral("/?code=abc&state=s1"));
    EXPECT_EQ(redirect.status, 200);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], QStringLiteral("/?code=abc&state=s1"));
    vktest::spinEventLoop(100);
    EXPECT_FALSE(server.isListening());
    const plat::HttpResponse after = get(server.port(), QStringLiteral("/?code=again&state=s1"));
    EXPECT_FALSE(after.isHttp);
    EXPECT_EQ(seen.size(), 2);
}

TEST(LoopbackRedirectServerTest, TakesTheNextPortAndFailsWhenAllAreTaken)
{
    auto first = occupy(9932);
    if (!first)
        GTEST_SKIP() << "port 9932 is in use on this machine";
    LoopbackRedirectServer server([](const QString &, const QUrlQuery &) { return LoopbackAnswer {}; });
    QList<quint16> taken;
    ASSERT_TRUE(server.listen(9932, 9999, nullptr, [&](quint16 port) { taken.append(port); }));
    EXPECT_EQ(taken, QList<quint16> {9932});
    EXPECT_EQ(server.port(), 9933);
    server.stop();

    std::vector<std::unique_ptr<QTcpServer>> all;
    for (quint16 port = 9933; port <= 9999; ++port)
        if (auto held = occupy(port))
            all.push_back(std::move(held));
    if (all.size() != 67)
        GTEST_SKIP() << "some ports of 9932-9999 are in use on this machine";
    taken.clear();
    plat::ErrorPtr error;
    EXPECT_FALSE(server.listen(9932, 9999, &error, [&](quint16 port) { taken.append(port); }));
    EXPECT_EQ(taken.size(), 68);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::kLoopbackNoFreePortError);
}

TEST(LoopbackRedirectServerTest, BoundsItsConnectionsInNumberAndTimeAndClosesThemWhenItStops)
{
    LoopbackRedirectServer server([](const QString &path, const QUrlQuery &) {
        LoopbackAnswer answer;
        answer.stopListening = path == QLatin1String("/");
        return answer;
    });
    ASSERT_TRUE(server.listen(20932, 20999));

    // Beyond the cap a connection is closed as it arrives; the rest are
    // closed when their time is up.
    auto idle = loopbackIdleConnections(server.port(), LoopbackRedirectServer::kMaxOpenConnections + 8);
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return loopbackStillConnected(idle) == LoopbackRedirectServer::kMaxOpenConnections; }, 2000));
    EXPECT_TRUE(vktest::waitUntil([&] { return loopbackStillConnected(idle) == 0; },
                                  int(LoopbackRedirectServer::kConnectionTimeLimit.count()) + 1500));

    // The one redirect stops the server and closes the connections still open.
    idle = loopbackIdleConnections(server.port(), 5);
    const plat::HttpResponse redirect = get(server.port(), QStringLiteral("/?code=abc&state=s1"));
    EXPECT_EQ(redirect.status, 200);
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(vktest::waitUntil([&] { return loopbackStillConnected(idle) == 0; }, 1000));

    // So does stop().
    ASSERT_TRUE(server.listen(20932, 20999));
    idle = loopbackIdleConnections(server.port(), 5);
    EXPECT_EQ(loopbackStillConnected(idle), 5);
    server.stop();
    EXPECT_TRUE(vktest::waitUntil([&] { return loopbackStillConnected(idle) == 0; }, 1000));
}
