// The video-service sharing service end to end against a local HTTPS
// stand-in of the service, a real Secret Service on the test bus and a fake
// browser that follows the sign-in page back to our loopback redirect: the
// real movie's bytes arrive and the link is reported; a refused sign-in, a
// refused saved sign-in and a network failure each end in one clear message.
#include "tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include "Controllers/Sharing/YouTubeSharingService.h"
#include "Models/SharingManager.h"
#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/YouTubeSharingSheetController.h"
#include "UI/Sharing/YouTubeSignInSheetController.h"
#include "UI/Sharing/YouTubeUploadingSheetController.h"

#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"
#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Network/HttpClient.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

struct FakeVideoService
{
    vktest::TestHttpsServer server;
    QSet<QByteArray> validTokens {"YA1"};
    bool refreshWorks = true;

    FakeVideoService()
    {
        EXPECT_TRUE(server.start());
        server.handler = [this](const vktest::TestRequest &request) { return answer(request); };
        publishingtest::pointServicesAt(server);
    }

    vktest::TestReply answer(const vktest::TestRequest &request)
    {
        const QString path = request.path;
        if (path == QLatin1String("/o/oauth2/token")) {
            const QUrlQuery form = request.form();
            if (form.queryItemValue(QStringLiteral("code")) == QLatin1String("good-code"))
                return vktest::TestReply::json(R"({"access_token":"YA1","refresh_token":"YR1","expires_in":3600})");
            if (refreshWorks && form.queryItemValue(QStringLiteral("refresh_token")) == QLatin1String("YR1")) {
                validTokens.insert("YA2");
                return vktest::TestReply::json(R"({"access_token":"YA2","expires_in":3600})");
            }
            return vktest::TestReply::json(R"({"error":"invalid_grant"})", 400);
        }
        if (path.startsWith(QLatin1String("/upload/session/")))
            return vktest::TestReply::json(R"({"id":"VID1","snippet":{"title":"Uploaded"}})");
        if (!validTokens.contains(request.header("authorization").mid(7)))
            return vktest::TestReply::json(R"({"error":{"code":401,"message":"Invalid Credentials"}})", 401);
        if (path == QLatin1String("/oauth2/v1/userinfo"))
            return vktest::TestReply::json(R"({"id":"u1","email":"ada@example.org","verified_email":true})");
        if (path == QLatin1String("/youtube/v3/videoCategories"))
            return vktest::TestReply::json(R"({"items":[
                {"kind":"youtube#videoCategory","id":"10","snippet":{"title":"Music","assignable":true}},
                {"kind":"youtube#videoCategory","id":"1","snippet":{"title":"Film & Animation","assignable":true}},
                {"kind":"youtube#videoCategory","id":"30","snippet":{"title":"Movies","assignable":false}}]})");
        if (path == QLatin1String("/upload/youtube/v3/videos") && request.method == "POST") {
            vktest::TestReply reply = vktest::TestReply::json("{}");
            reply.headers.append({"Location", server.url(QStringLiteral("/upload/session/1")).toString().toUtf8()});
            return reply;
        }
        return {404, {}, {}};
    }
};

class YouTubeSharingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        VK_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(keyring.isRunning());
        ASSERT_TRUE(folder.isValid());
        publishingtest::enableAllLogging();
        YouTubeSharingService::clearCategoryCacheForTesting();
        manager = SharingManager::create();
        auto description = std::make_shared<OAuthServiceDescription>();
        description->setConsumerKey(QStringLiteral("yt-client"));
        description->setConsumerSecret(QStringLiteral("yt-secret"));
        description->setKeychainServiceName(QStringLiteral("Test: YouTube ") + QUuid::createUuid().toString());
        description->setKeychainAccountName(QStringLiteral("Test: OAuth2"));
        endPoint = PublishingEndPoint::endpointWithDescription<YoutubePublishingEndPoint>(QStringLiteral("YouTube"),
                                                                                          nullptr, description);
        service = std::make_shared<YouTubeSharingService>(endPoint);
        host = std::make_shared<ViewController>();
        host->view()->resize(640, 480);
        host->view()->show();
        SharingSheetHost::setPresentingViewController(host);
        SharingSheetHost::setErrorPresenter([this](const plat::ErrorPtr &error) { errors.append(error); });
        movie = folder.filePath(QStringLiteral("Holiday.mov"));
        ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "testsrc=s=160x120:r=30:d=1", "-f", "lavfi", "-i",
                                              "sine=d=1", "-c:v", "libx264", "-c:a", "aac", "-ac", "2", movie}));
    }
    void TearDown() override
    {
        SharingSheetHost::setErrorPresenter({});
        SharingSheetHost::setPresentingViewController(nullptr);
    }

    // The fake browser follows the sign-in page to our redirect with `query`.
    void browserAnswers(const std::function<QString(const QString &state)> &query)
    {
        browser.onOpen = [query](const QUrl &page) {
            const QUrlQuery items(page);
            QUrl target(items.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            target.setPath(QStringLiteral("/"));
            target.setQuery(query(items.queryItemValue(QStringLiteral("state"))));
            QMetaObject::invokeMethod(
                qApp,
                [target] {
                    plat::HttpRequest request;
                    request.url = target;
                    plat::HttpClient::start(request, {}, [](const plat::HttpResponse &) {});
                },
                Qt::QueuedConnection);
        };
    }
    void browserSignsIn()
    {
        browserAnswers([](const QString &state) { return QStringLiteral("code=good-code&state=") + state; });
    }

    std::shared_ptr<YouTubeSharingSheetController> detailsWithCategories()
    {
        EXPECT_TRUE(vktest::waitUntil(
            [&] { return service->detailsSheet() && service->detailsSheet()->hasCategories(); }, 20000));
        return service->detailsSheet();
    }

    vktest::TestKeyring keyring;
    FakeVideoService fake;
    FakeBrowser browser;
    QTemporaryDir folder;
    QString movie;
    std::shared_ptr<YoutubePublishingEndPoint> endPoint;
    std::shared_ptr<YouTubeSharingService> service;
    std::shared_ptr<SharingManager> manager;
    std::shared_ptr<ViewController> host;
    QList<plat::ErrorPtr> errors;
};

} // namespace

TEST_F(YouTubeSharingTest, SignsInUploadsTheMovieBytesAndReportsTheLink)
{
    logtest::StderrCapture capture;
    browserSignsIn();
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return service->signInSheet() != nullptr; }, 10000));
    const auto details = detailsWithCategories();
    ASSERT_TRUE(details);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(details->accountName(), QStringLiteral("ada@example.org"));
    const auto *logo = details->view()->findChild<QLabel *>(QStringLiteral("logoImage"));
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->pixmap().isNull()) << "the sheet shows the service's picture";
    EXPECT_EQ(details->recordingTitle(), QStringLiteral("Holiday"));
    // Sorted by title; the not-assignable one is left out; the service's first is chosen.
    ASSERT_EQ(details->categories().size(), 2);
    EXPECT_EQ(details->categories().first().toMap().value(QStringLiteral("id")), QStringLiteral("1"));
    EXPECT_EQ(details->recordingCategory(), QStringLiteral("10"));
    const vktest::TestRequest categories = fake.server.requests.last();
    details->setRecordingTags({QStringLiteral("x"), QStringLiteral("beach")});
    details->setRecordingVisibility(QStringLiteral("unlisted"));
    details->next();

    ASSERT_TRUE(vktest::waitUntil([&] { return service->uploadingSheet() && service->uploadingSheet()->status() != 0; },
                                  30000));
    const auto uploading = service->uploadingSheet();
    EXPECT_EQ(uploading->status(), YouTubeUploadingSheetController::kComplete);
    EXPECT_EQ(uploading->statusLabel()->text(), QStringLiteral("Upload Complete!"));
    EXPECT_TRUE(errors.isEmpty());

    // The movie itself (one stereo track needs no conversion), byte for byte.
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(fake.server.count("PUT", QStringLiteral("/upload/session/1")), 1);
    for (const auto &request : fake.server.requests) {
        if (request.path == QLatin1String("/upload/session/1")) {
            EXPECT_EQ(request.bodyBytes, bytes.size());
            EXPECT_TRUE(request.body == bytes);
        }
        if (request.path == QLatin1String("/upload/youtube/v3/videos")) {
            EXPECT_EQ(request.header("x-upload-content-type"), QByteArray("video/quicktime"));
            EXPECT_EQ(request.query.queryItemValue(QStringLiteral("part")), QStringLiteral("snippet,status"));
            const QVariantMap video = QJsonDocument::fromJson(request.body).toVariant().toMap();
            const QVariantMap snippet = video.value(QStringLiteral("snippet")).toMap();
            EXPECT_EQ(snippet.value(QStringLiteral("title")), QStringLiteral("Holiday"));
            EXPECT_EQ(snippet.value(QStringLiteral("tags")).toStringList(), QStringList {QStringLiteral("beach")});
            EXPECT_FALSE(snippet.contains(QStringLiteral("description")));
            EXPECT_EQ(snippet.value(QStringLiteral("categoryId")), QStringLiteral("10"));
            EXPECT_EQ(video.value(QStringLiteral("status")).toMap().value(QStringLiteral("privacyStatus")),
                      QStringLiteral("unlisted"));
        }
    }
    EXPECT_EQ(categories.query.queryItemValue(QStringLiteral("part")), QStringLiteral("snippet,id"));
    EXPECT_FALSE(categories.query.queryItemValue(QStringLiteral("regionCode")).isEmpty());

    // The link: the watch page of the new video.
    QUrl watch = fake.server.url(QStringLiteral("/watchsite/watch"));
    watch.setQuery(QStringLiteral("v=VID1"));
    EXPECT_EQ(service->lastPublicationURL(), watch);
    EXPECT_TRUE(uploading->linkLabel()->text().contains(QStringLiteral("VID1")));
    // The log tells the outcome and the progress, never a token, code or secret.
    const QString log = capture.text();
    EXPECT_TRUE(log.contains(QStringLiteral("Successfully uploaded item to YouTube.")));
    EXPECT_TRUE(log.contains(QStringLiteral("/%1 bytes.").arg(bytes.size())));
    for (const char *secret : {"YA1", "YR1", "good-code", "yt-secret"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;

    // A second share: no sign-in, no category request.
    const int categoryRequests = fake.server.count("GET", QStringLiteral("/youtube/v3/videoCategories"));
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return service->detailsSheet() != details; }, 10000));
    EXPECT_TRUE(service->detailsSheet()->hasCategories());
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(fake.server.count("GET", QStringLiteral("/youtube/v3/videoCategories")), categoryRequests);
    service->detailsSheet()->cancel();
    vktest::spinEventLoop(300);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(YouTubeSharingTest, ARefusedSignInIsToldInTheSheetOnlyAndEndsQuietly)
{
    browserAnswers([](const QString &state) { return QStringLiteral("error=access_denied&state=") + state; });
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    ASSERT_TRUE(
        vktest::waitUntil([&] { return service->signInSheet() && service->signInSheet()->showsRefusal(); }, 15000));
    const auto sheet = service->signInSheet();
    EXPECT_TRUE(sheet->messageLabel()->text().contains(QStringLiteral("access_denied")));
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Close"));
    sheet->cancel();
    vktest::spinEventLoop(500);
    EXPECT_TRUE(errors.isEmpty()) << "told once, in the sheet";
    EXPECT_EQ(service->detailsSheet(), nullptr);
    EXPECT_TRUE(host->presentedViewControllers().empty());

    // Cancel while waiting for the browser: quiet as well.
    browser.onOpen = nullptr;
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return service->signInSheet() != sheet && service->signInSheet(); }, 10000));
    service->signInSheet()->cancel();
    vktest::spinEventLoop(500);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(endPoint->isLocalHTTPServerRunning());
}

TEST_F(YouTubeSharingTest, ANetworkFailureDuringTheUploadIsShownOnce)
{
    browserSignsIn();
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    const auto details = detailsWithCategories();
    ASSERT_TRUE(details);
    // The upload address now leads nowhere: nothing listens on its port.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    plat::UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("https://127.0.0.1:%1/upload/youtube/v3").arg(closedPort),
        PublishingServiceSettings::kYouTubeUploadAddressKey);
    details->next();
    ASSERT_TRUE(vktest::waitUntil([&] { return !errors.isEmpty(); }, 30000));
    vktest::spinEventLoop(500);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.first()->localizedDescription().isEmpty());
    EXPECT_EQ(service->uploadingSheet(), nullptr) << "the failed sheet closed at once";
    EXPECT_TRUE(host->presentedViewControllers().empty());
}

TEST_F(YouTubeSharingTest, ASavedSignInTheServiceRefusesIsForgottenAndShownOnce)
{
    browserSignsIn();
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    auto details = detailsWithCategories();
    ASSERT_TRUE(details);
    details->cancel();
    // The service revokes the sign-in: the token and its renewal are refused.
    fake.validTokens.clear();
    fake.refreshWorks = false;
    YouTubeSharingService::clearCategoryCacheForTesting();
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return !errors.isEmpty(); }, 20000));
    vktest::spinEventLoop(500);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first()->localizedDescription().contains(QStringLiteral("sign in")));
    EXPECT_TRUE(host->presentedViewControllers().empty()) << "the details sheet closed";
    EXPECT_FALSE(endPoint->oAuth2Authentication()->canAuthorize());
    // The next share asks for a sign-in again.
    fake.validTokens.insert("YA1");
    const auto opened = browser.opened.size();
    manager->shareRecordingAtURL(QUrl::fromLocalFile(movie), service);
    ASSERT_TRUE(vktest::waitUntil([&] { return browser.opened.size() > opened; }, 10000));
    ASSERT_TRUE(detailsWithCategories());
    service->detailsSheet()->cancel();
}
