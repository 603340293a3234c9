// The feedback form against a local HTTPS server: the fields it posts, the
// answers it takes as success, every failure ending in one error alert with
// the send button back, Return moving between the fields, and the voting page.
#include "UI/Feedback/FeedbackViewController.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Network/HttpClient.h"
#include "tests/Platform/Network/TestHttpsServer.h"
#include "tests/support/VkTest.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

struct Alert
{
    FeedbackViewController::AlertStyle style;
    QString message;
    QString text;
};

class FeedbackFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        plat::UserDefaults::standardUserDefaults().setObject(server.url(QStringLiteral("/ticket")).toString(),
                                                             FeedbackViewController::kEndpointKey);
        form = std::make_shared<FeedbackViewController>(QDateTime::currentDateTime().addSecs(-75));
        form->setAlertRunner([this](FeedbackViewController::AlertStyle style, const QString &message,
                                    const QString &text, const QStringList &) {
            alerts.push_back({style, message, text});
        });
        form->view()->show();
        vktest::spinEventLoop(30);
    }
    void TearDown() override
    {
        form.reset();
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(FeedbackViewController::kEndpointKey);
        plat::HttpClient::setStallTimeout(plat::HttpClient::kDefaultStallTimeout);
    }
    void type(const QString &feedback) { form->feedbackTextField()->setPlainText(feedback); }
    void sendAndWait()
    {
        QTest::mouseClick(form->sendFeedbackButton(), Qt::LeftButton);
        ASSERT_TRUE(vktest::waitUntil([this] { return !alerts.empty(); }, 15000));
        vktest::spinEventLoop(100);
    }

    vktest::TestHttpsServer server;
    std::shared_ptr<FeedbackViewController> form;
    std::vector<Alert> alerts;
};

TEST_F(FeedbackFormTest, BlankFeedbackCannotBeSentAndEmptyFieldsSendTheirStandIns)
{
    type(QStringLiteral("  \n\t "));
    EXPECT_FALSE(form->canSendFeedback());
    EXPECT_FALSE(form->sendFeedbackButton()->isEnabled());
    type(QStringLiteral("  The zoom is great & so is the timeline?  "));
    EXPECT_TRUE(form->sendFeedbackButton()->isEnabled());

    server.handler = [](const vktest::TestRequest &) {
        return vktest::TestReply {200,
                                  {{"Content-Type", "application/xml"}},
                                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>status</key>"
                                  "<string>ok</string></dict></plist>"};
    };
    sendAndWait();
    ASSERT_EQ(server.requests.size(), 1);
    const QUrlQuery fields = server.requests[0].form();
    EXPECT_EQ(fields.queryItemValue("productName", QUrl::FullyDecoded), "Vortiq Kelvane");
    EXPECT_EQ(fields.queryItemValue("userName", QUrl::FullyDecoded), "Anonymous");
    EXPECT_EQ(fields.queryItemValue("emailAddress", QUrl::FullyDecoded),
              FeedbackViewController::kPlaceholderEmailAddress);
    EXPECT_EQ(fields.queryItemValue("summary", QUrl::FullyDecoded), "User feedback for Vortiq Kelvane");
    EXPECT_EQ(fields.queryItemValue("dest", QUrl::FullyDecoded), "uv");
    EXPECT_NE(fields.queryItemValue("versionString", QUrl::FullyDecoded), "UI Mockup #1") << "the real version is sent";
    const QString description = fields.queryItemValue("problemDescription", QUrl::FullyDecoded);
    EXPECT_TRUE(description.startsWith(QStringLiteral("Duration spent in the app: 7")));
    EXPECT_TRUE(description.contains(QStringLiteral("\nAttached screens: ")));
    EXPECT_TRUE(description.endsWith(QStringLiteral("\n\nThe zoom is great & so is the timeline?")));

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].style, FeedbackViewController::AlertStyle::Informational);
    EXPECT_EQ(alerts[0].message, FeedbackViewController::kSuccessMessage);
    EXPECT_FALSE(form->view()->isVisible()) << "the form closes after the thanks";
    EXPECT_FALSE(form->sendFeedbackButton()->isEnabled());
}

TEST_F(FeedbackFormTest, EveryFailureEndsInOneErrorAlertAndTheButtonComesBack)
{
    struct Row
    {
        const char *what;
        vktest::TestReply reply;
    };
    const Row rows[] = {
        {"another status",
         {200,
          {},
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>status</key><string>full</string>"
          "</dict></plist>"}},
        {"not a property list", {200, {}, "<html>hello</html>"}},
        {"not a dictionary", {200, {}, "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>ok</string></plist>"}},
        {"a server error", {500, {}, "oops"}},
        {"no answer in time", {200, {}, "late", 3000}},
    };
    plat::HttpClient::setStallTimeout(std::chrono::milliseconds(800));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        alerts.clear();
        form->nameTextField()->setText(QStringLiteral(" Ada "));
        type(QStringLiteral("Please add chapters"));
        const vktest::TestReply reply = row.reply;
        server.handler = [reply](const vktest::TestRequest &) { return reply; };
        sendAndWait();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].style, FeedbackViewController::AlertStyle::Critical);
        EXPECT_EQ(alerts[0].message, FeedbackViewController::kErrorMessage);
        EXPECT_TRUE(alerts[0].text.startsWith(QStringLiteral("Please try again. If the problem persists, you can "
                                                             "contact us at ")));
        EXPECT_TRUE(form->sendFeedbackButton()->isEnabled());
        EXPECT_EQ(form->feedbackTextField()->toPlainText(), "Please add chapters") << "the text stays";
    }
    EXPECT_EQ(server.requests.last().form().queryItemValue("userName", QUrl::FullyDecoded), "Ada");
}

TEST_F(FeedbackFormTest, ReturnMovesOnAndTheVotingPageOpens)
{
    form->view()->activateWindow();
    ASSERT_TRUE(vktest::waitUntil([this] { return QApplication::activeWindow() == form->view()->window(); }));
    form->nameTextField()->setFocus();
    QTest::keyClick(form->nameTextField(), Qt::Key_Return);
    EXPECT_TRUE(form->emailTextField()->hasFocus());
    QTest::keyClick(form->emailTextField(), Qt::Key_Return);
    EXPECT_TRUE(form->feedbackTextField()->hasFocus());
    QTest::keyClicks(form->feedbackTextField(), QStringLiteral("one"));
    QTest::keyClick(form->feedbackTextField(), Qt::Key_Return);
    QTest::keyClicks(form->feedbackTextField(), QStringLiteral("two"));
    EXPECT_EQ(form->feedbackTextField()->toPlainText(), "one\ntwo");

    auto opener = std::make_shared<plat::RecordingOpener>();
    plat::Opener::setShared(opener);
    form->goToVotingPage();
    plat::Opener::setShared(nullptr);
    ASSERT_EQ(opener->requests().size(), 1u);
    EXPECT_EQ(opener->requests()[0].url, FeedbackViewController::votingPage());
    EXPECT_EQ(opener->requests()[0].url.scheme(), "https");
}

} // namespace
