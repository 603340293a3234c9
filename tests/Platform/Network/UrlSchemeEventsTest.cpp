// Addresses of the application's schemes handed over the session bus.
#include "tests/support/VkTest.h"

#include "Platform/Network/UrlSchemeEvents.h"

#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

using plat::UrlSchemeEvents;

TEST(UrlSchemeEventsTest, ForwardsOwnSchemesToTheLatestHandlerOnly)
{
    VK_REQUIRE_SESSION_BUS();
    ASSERT_TRUE(UrlSchemeEvents::listenOnSessionBus());
    QList<QUrl> first;
    QList<QUrl> second;
    const quint64 firstToken = UrlSchemeEvents::setHandler([&](const QUrl &url) { first.append(url); });
    UrlSchemeEvents::setHandler([&](const QUrl &url) { second.append(url); });
    UrlSchemeEvents::clearHandler(firstToken); // no longer in force: changes nothing
    ASSERT_TRUE(UrlSchemeEvents::forwardToRunningInstance(
        QUrl(QStringLiteral("zephro://vortiq-zephro-two-auth?code=1&state=2"))));
    EXPECT_TRUE(
        UrlSchemeEvents::forwardToRunningInstance(QUrl(QStringLiteral("qlx://vortiq-zephro-auth?oauth_token=t"))));
    EXPECT_FALSE(UrlSchemeEvents::forwardToRunningInstance(QUrl(QStringLiteral("https://example.org/"))));
    EXPECT_FALSE(UrlSchemeEvents::deliver(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(first.isEmpty());
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(QUrlQuery(second[0]).queryItemValue(QStringLiteral("state")), QStringLiteral("2"));
}

TEST(UrlSchemeEventsTest, TheRunningInstanceTakesAnAddressEvenWithNoSignInPending)
{
    VK_REQUIRE_SESSION_BUS();
    ASSERT_TRUE(UrlSchemeEvents::listenOnSessionBus());
    // A second start with an address hands it over and ends, even when the
    // running instance has no use for it.
    EXPECT_TRUE(UrlSchemeEvents::forwardToRunningInstance(QUrl(QStringLiteral("qlx://vortiq-zephro-auth?x=1"))));
    EXPECT_FALSE(UrlSchemeEvents::deliver(QUrl(QStringLiteral("qlx://vortiq-zephro-auth?x=1"))));
}
