// The update check against a local HTTPS feed: a newer version is offered
// and its page opened, the same or an older one is not, a feed that is not
// one, one too large or one that moved fails the check; the feed parameters
// are two or five, and the dialogs are relayed.
#include "Support/SoftwareUpdater.h"

#include "Preferences/SoftwareUpdatePreferencesTabController.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Platform/Network/TestHttpsServer.h"
#include "tests/support/VkTest.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QByteArray feedWith(const QList<std::pair<QString, QString>> &versions)
{
    QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:u=\"https://example.org/update\"><channel>";
    for (const auto &[build, shortVersion] : versions)
        feed += QStringLiteral("<item><title>Version %2</title><pubDate>Mon, 14 Dec 2026 10:00:00 +0000</pubDate>"
                               "<link>https://www.example.org/release/%2</link>"
                               "<enclosure url=\"https://dl.example.org/k.zip\" u:version=\"%1\" "
                               "u:shortVersionString=\"%2\"/></item>")
                    .arg(build, shortVersion)
                    .toUtf8();
    return feed + "</channel></rss>";
}

struct RecordingDelegate : QLXUpdateControllerDelegate
{
    void updaterWillShowDialog() override { ++shows; }
    void updaterWillCloseDialog() override { ++closes; }
    int shows = 0;
    int closes = 0;
};

class SoftwareUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        plat::UserDefaults::standardUserDefaults().setObject(server.url(QStringLiteral("/feed.xml")).toString(),
                                                             SoftwareUpdater::kFeedURLKey);
        for (const QString &key : {QLXUpdateControllerClassic::kCheckForBetaUpdatesKey,
                                   SoftwareUpdater::kAutomaticChecksKey, SoftwareUpdater::kLastCheckTimeKey})
            plat::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        plat::Opener::setShared(opener);
        updater.setCurrentVersion(QStringLiteral("120"), QStringLiteral("2.3.0"));
        updater.setPrompt([this](const QString &message, const QString &, const QStringList &buttons) {
            prompts << message;
            (void)buttons;
            return 0; // "View Release" when offered, else "OK"
        });
        controller.setDelegate(&dialogs);
        controller.awakeFromNib();
    }
    void TearDown() override
    {
        plat::Opener::setShared(nullptr);
        for (const QString &key : {SoftwareUpdater::kFeedURLKey, SoftwareUpdater::kSendProfileInfoKey,
                                   QLXUpdateControllerClassic::kCheckForBetaUpdatesKey,
                                   SoftwareUpdater::kAutomaticChecksKey, SoftwareUpdater::kLastCheckTimeKey})
            plat::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    void checkAndWait()
    {
        int finished = 0;
        auto token = plat::NotificationCenter::defaultCenter().addObserver(
            kSoftwareUpdaterDidFinishUpdateCycle, {}, [&finished](const plat::Notification &) { ++finished; });
        controller.visualCheckForUpdates();
        ASSERT_TRUE(vktest::waitUntil([&] { return finished == 1; }, 15000));
    }

    vktest::TestHttpsServer server;
    std::shared_ptr<plat::RecordingOpener> opener = std::make_shared<plat::RecordingOpener>();
    SoftwareUpdater updater;
    QLXUpdateControllerClassic controller {&updater};
    RecordingDelegate dialogs;
    QStringList prompts;
};

TEST_F(SoftwareUpdateTest, ANewerVersionIsOfferedAndItsPageOpens)
{
    server.handler = [](const vktest::TestRequest &) {
        return vktest::TestReply {200, {}, feedWith({{"118", "2.2.9"}, {"131", "2.4.0"}, {"125", "2.3.5"}})};
    };
    checkAndWait();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], "A new version of Vortiq Kelvane is available!");
    ASSERT_EQ(opener->requests().size(), 1u);
    EXPECT_EQ(opener->requests()[0].url, QUrl(QStringLiteral("https://www.example.org/release/2.4.0")));
    EXPECT_TRUE(updater.lastCheckMessage().contains(QStringLiteral("2.4.0")));
    EXPECT_GE(dialogs.shows, 1);
    EXPECT_GE(dialogs.closes, 1);
}

TEST_F(SoftwareUpdateTest, TheSameOrAnOlderVersionIsUpToDate)
{
    server.handler = [](const vktest::TestRequest &) {
        return vktest::TestReply {200, {}, feedWith({{"120", "2.3.0"}, {"99", "1.9.0"}})};
    };
    checkAndWait();
    EXPECT_EQ(prompts, QStringList {"You're up to date!"});
    EXPECT_TRUE(opener->requests().empty());
}

TEST_F(SoftwareUpdateTest, FeedsThatAreNotOneTooLargeOrMovedFailTheCheck)
{
    struct Row
    {
        const char *what;
        vktest::TestReply reply;
    };
    const Row rows[] = {
        {"malformed", {200, {}, "<rss><channel><item>"}},
        {"not a feed", {200, {}, "<html><body>hello</body></html>"}},
        {"oversized", {200, {}, QByteArray(SoftwareUpdater::kMaximumFeedBytes + 10, 'x')}},
        {"redirected", {302, {{"Location", "https://evil.example/feed.xml"}}, {}}},
        {"server error", {500, {}, "no"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        prompts.clear();
        const vktest::TestReply reply = row.reply;
        server.handler = [reply](const vktest::TestRequest &) { return reply; };
        checkAndWait();
        EXPECT_EQ(prompts, QStringList {"Could not check for updates."});
        EXPECT_TRUE(opener->requests().empty());
    }
    EXPECT_EQ(server.count("GET", QStringLiteral("/feed.xml")), 5) << "the redirect was not followed";
}

TEST_F(SoftwareUpdateTest, TwoParametersWithTheProfileFiveWithout)
{
    server.handler = [](const vktest::TestRequest &) { return vktest::TestReply {200, {}, feedWith({})}; };
    updater.setSendsSystemProfile(true);
    checkAndWait();
    QUrlQuery query = server.requests.last().query;
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("checkbeta"), "0");
    EXPECT_EQ(query.queryItemValue("secure"), "1");

    updater.setSendsSystemProfile(false);
    plat::UserDefaults::standardUserDefaults().setBool(true, QLXUpdateControllerClassic::kCheckForBetaUpdatesKey);
    checkAndWait();
    query = server.requests.last().query;
    QStringList keys;
    for (const auto &[key, value] : query.queryItems())
        keys << key;
    EXPECT_EQ(keys.mid(0, 2), (QStringList {"checkbeta", "secure"}));
    EXPECT_EQ(query.queryItemValue("checkbeta"), "1");
    // The versions follow in the table's order, each when it is known.
    const QVariantList parameters = controller.feedParametersForUpdater(updater, false);
    QStringList expected;
    for (const QVariant &parameter : parameters)
        expected << parameter.toMap().value("key").toString();
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(keys.contains("osVersion")) << "the system's version is always known";
    for (qsizetype i = 2; i < keys.size(); ++i)
        EXPECT_TRUE((QStringList {"osVersion", "appVersion", "appShortVersion"}).contains(keys[i]));
    EXPECT_EQ(parameters[0].toMap().value("displayKey"), "Running Beta");
    EXPECT_EQ(parameters[0].toMap().value("displayValue"), "Yes");
}

TEST_F(SoftwareUpdateTest, AutomaticChecksAreOffUntilTurnedOnAndNeverPostponeARelaunch)
{
    server.handler = [](const vktest::TestRequest &) { return vktest::TestReply {200, {}, feedWith({})}; };
    updater.setAutomaticallyChecksForUpdates(false);
    controller.checkForUpdate();
    vktest::spinEventLoop(300);
    EXPECT_EQ(server.requests.size(), 0);
    EXPECT_FALSE(controller.updaterShouldPostponeRelaunch(updater));
    updater.setAutomaticallyChecksForUpdates(true);
    controller.checkForUpdate();
    EXPECT_TRUE(vktest::waitUntil([&] { return server.requests.size() == 1; }, 10000));
    EXPECT_TRUE(prompts.isEmpty()) << "a background check with nothing new says nothing";
    updater.setAutomaticallyChecksForUpdates(false);
}

} // namespace

// The preferences page: its boxes switch the updater's settings, "Check Now"
// runs one check at a time, and the last check's date and finding show.
TEST_F(SoftwareUpdateTest, ThePreferencesPageSwitchesTheSettingsAndChecksNow)
{
    server.handler = [](const vktest::TestRequest &) {
        return vktest::TestReply {200, {}, feedWith({{"131", "2.4.0"}})};
    };
    SoftwareUpdatePreferencesTabController page(&controller);
    page.view()->resize(640, 200);
    page.view()->show();
    vktest::spinEventLoop(30);
    EXPECT_EQ(page.updateController(), &controller);
    EXPECT_FALSE(page.checkboxCheckForUpdates()->isChecked()) << "automatic checks are off until turned on";
    EXPECT_FALSE(page.checkboxCheckForBeta()->isChecked());
    EXPECT_EQ(page.labelLastCheckMessage()->text(), QStringLiteral("Never"));

    QTest::mouseClick(page.checkboxCheckForUpdates(), Qt::LeftButton);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    QTest::mouseClick(page.checkboxCheckForBeta(), Qt::LeftButton);
    EXPECT_TRUE(controller.checkForBetaUpdates());
    QTest::mouseClick(page.checkboxIncludeProfile(), Qt::LeftButton);
    EXPECT_TRUE(updater.sendsSystemProfile());

    int finished = 0;
    auto token = plat::NotificationCenter::defaultCenter().addObserver(
        kSoftwareUpdaterDidFinishUpdateCycle, {}, [&finished](const plat::Notification &) { ++finished; });
    QTest::mouseClick(page.buttonCheckNow(), Qt::LeftButton);
    EXPECT_FALSE(page.buttonCheckNow()->isEnabled()) << "one check at a time";
    ASSERT_TRUE(vktest::waitUntil([&] { return finished == 1; }, 15000));
    EXPECT_TRUE(vktest::waitUntil([&] { return page.buttonCheckNow()->isEnabled(); }));
    EXPECT_TRUE(page.labelLastCheckMessage()->text().contains(QStringLiteral("2.4.0")))
        << page.labelLastCheckMessage()->text().toStdString();
    EXPECT_NE(page.labelLastCheckMessage()->text(), QStringLiteral("Never"));
    const QUrlQuery query = server.requests.last().query;
    EXPECT_EQ(query.queryItems().size(), 2) << "the profile is sent, so the versions are not";
    EXPECT_EQ(query.queryItemValue("checkbeta"), "1");
    plat::NotificationCenter::removeObserver(token);

    // Settings changed elsewhere show when the page appears again.
    updater.setAutomaticallyChecksForUpdates(false);
    page.viewWillAppear();
    EXPECT_FALSE(page.checkboxCheckForUpdates()->isChecked());
}
