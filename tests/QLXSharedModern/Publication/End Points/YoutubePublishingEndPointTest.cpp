// The OAuth 2 end point with its loopback redirect, resumable upload and
// categories, against a local HTTPS stand-in of the service, a real Secret
// Service and a fake browser that follows the sign-in to the redirect.
#include "tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/support/VkTest.h"

#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"
#include "QLXSharedModern/Publication/End Points/YouTubeVersion2CategoryLister.h"
#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"

#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/SecretStore.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

struct FakeYouTube
{
    vktest::TestHttpsServer server;
    QSet<QByteArray> validTokens {"YA1"};
    QString audience = QStringLiteral("yt-client");
    int refreshCount = 0;
    int refreshStatus = 0; // 0: the refresh token is good; else the token endpoint's answer
    QString uploadHost = QStringLiteral("127.0.0.1"); // of the upload session's address
    std::function<void()> onUploadSession; // called as the session is made

    FakeYouTube()
    {
        EXPECT_TRUE(server.start());
        server.handler = [this](const vktest::TestRequest &request) { return answer(request); };
        publishingtest::pointServicesAt(server);
    }

    vktest::TestReply answer(const vktest::TestRequest &request)
    {
        const QString path = request.path;
        const QByteArray bearer = request.header("authorization").mid(7);
        if (path == QLatin1String("/o/oauth2/token")) {
            const QUrlQuery form = request.form();
            if (form.queryItemValue(QStringLiteral("code")) == QLatin1String("good-code"))
                return vktest::TestReply::json(R"({"access_token":"YA1","refresh_token":"YR1","expires_in":3600})");
            if (refreshStatus == 503)
                return vktest::TestReply::json(R"({"error":"backend_error"})", 503);
            if (form.queryItemValue(QStringLiteral("refresh_token")) == QLatin1String("YR1") && !refreshStatus) {
                ++refreshCount;
                validTokens.insert("YA2");
                return vktest::TestReply::json(R"({"access_token":"YA2","expires_in":3600})");
            }
            return vktest::TestReply::json(R"({"error":"invalid_grant"})", 400);
        }
        if (path == QLatin1String("/oauth2/v1/tokeninfo")) {
            if (!validTokens.contains(request.query.queryItemValue(QStringLiteral("access_token")).toUtf8()))
                return vktest::TestReply::json(R"({"error":"invalid_token"})", 400);
            return vktest::TestReply::json(QStringLiteral(R"({"audience":"%1"})").arg(audience).toUtf8());
        }
        if (path == QLatin1String("/schemas/2007/categories.cat"))
            return {
                200,
                {},
                R"(<?xml version="1.0"?><app:categories xmlns:app="http://www.w3.org/2007/app" xmlns:atom="http://www.w3.org/2005/Atom" xmlns:yt="http://gdata.youtube.com/schemas/2007">
<atom:category term="Film" label="Film &amp; Animation"><yt:assignable/></atom:category>
<atom:category term="Music" label="Music"><yt:assignable/></atom:category>
<atom:category term="Old" label="Old Stuff"><yt:deprecated/></atom:category></app:categories>)"};
        if (path == QLatin1String("/youtube/v3/videoCategories"))
            return vktest::TestReply::json(R"({"items":[
                {"kind":"youtube#videoCategory","id":"1","snippet":{"title":"Film & Animation"}},
                {"kind":"youtube#videoCategory","id":"10","snippet":{"title":"Music"}},
                {"kind":"youtube#videoCategory","id":"30","snippet":{"title":"Old Stuff"}},
                {"kind":"youtube#other","id":"2","snippet":{"title":"Music"}}]})");
        if (path.startsWith(QLatin1String("/upload/session/"))) {
            if (request.header("content-range").startsWith("bytes */")) {
                // The service keeps what arrived before the connection dropped.
                qint64 received = 0;
                for (const auto &earlier : server.requests)
                    if (earlier.path == path && earlier.bodyBytes > 0)
                        received = earlier.bodyBytes;
                vktest::TestReply reply {308, {}, {}};
                reply.headers.append({"Range", "bytes=0-" + QByteArray::number(received - 1)});
                return reply;
            }
            return vktest::TestReply::json(R"({"id":"VID1","snippet":{"title":"Uploaded"}})");
        }
        if (!validTokens.contains(bearer))
            return vktest::TestReply::json(R"({"error":{"code":401,"message":"Invalid Credentials"}})", 401);
        if (path == QLatin1String("/oauth2/v1/userinfo"))
            return vktest::TestReply::json(R"({"id":"u1","email":"ada@example.org","verified_email":"true"})");
        if (path == QLatin1String("/upload/youtube/v3/videos") && request.method == "POST") {
            if (onUploadSession)
                onUploadSession();
            QUrl session = server.url(QStringLiteral("/upload/session/1"));
            session.setHost(uploadHost);
            vktest::TestReply reply = vktest::TestReply::json("{}");
            reply.headers.append({"Location", session.toString().toUtf8()});
            return reply;
        }
        if (path == QLatin1String("/youtube/v3/videos") && request.method == "DELETE")
            return {204, {}, {}};
        return {404, {}, {}};
    }
};

class YoutubePublishingEndPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(keyring.isRunning());
        publishingtest::enableAllLogging();
        EndPointFactory::factory().registerConsumerKeyForService(
            QStringLiteral("YouTube"), QStringLiteral("yt-client"), QStringLiteral("yt-secret"), QIcon(),
            {{QStringLiteral("apiKey"), QStringLiteral("the-api-key")}});
        auto description = std::make_shared<OAuthServiceDescription>();
        EndPointFactory::factory().fillInConsumerKeysFor(description, QStringLiteral("YouTube"));
        description->setKeychainServiceName(QStringLiteral("Test: YouTube ") + QUuid::createUuid().toString());
        description->setKeychainAccountName(QStringLiteral("Test: OAuth2"));
        endPoint = PublishingEndPoint::endpointWithDescription<YoutubePublishingEndPoint>(QStringLiteral("YouTube"),
                                                                                          nullptr, description);
    }

    // The fake browser follows the sign-in page to our redirect with `query`.
    void followWith(const std::function<QString(const QString &state)> &query)
    {
        browser.onOpen = [this, query](const QUrl &page) {
            const QUrlQuery items(page);
            const QUrl redirect(items.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            redirectUris.append(redirect);
            QUrl target = redirect;
            target.setPath(QStringLiteral("/"));
            target.setQuery(query(items.queryItemValue(QStringLiteral("state"))));
            QMetaObject::invokeMethod(
                qApp,
                [this, target] {
                    plat::HttpRequest request;
                    request.url = target;
                    plat::HttpClient::start(request, {},
                                            [this](const plat::HttpResponse &response) { pages.append(response); });
                },
                Qt::QueuedConnection);
        };
    }

    bool signIn()
    {
        followWith([](const QString &state) { return QStringLiteral("code=good-code&state=") + state; });
        bool done = false;
        bool ok = false;
        endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool signedIn, const plat::ErrorPtr &) {
            ok = signedIn;
            done = true;
        });
        vktest::waitUntil([&] { return done; }, 15000);
        return ok;
    }

    // A movie of `size` bytes of `fill`.
    QString writeMovie(qint64 size, char fill = 'm')
    {
        const QString path = dir.filePath(QStringLiteral("movie.mp4"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, fill));
        return path;
    }

    vktest::TestKeyring keyring;
    FakeYouTube service;
    FakeBrowser browser;
    std::shared_ptr<YoutubePublishingEndPoint> endPoint;
    QList<QUrl> redirectUris;
    QList<plat::HttpResponse> pages;
    QTemporaryDir dir;
};

} // namespace

TEST_F(YoutubePublishingEndPointTest, SignsInThroughTheLoopbackRedirectAndKeepsTokensInTheKeyringOnly)
{
    logtest::StderrCapture capture;
    auto blocker = std::make_unique<QTcpServer>();
    const bool blocked = blocker->listen(QHostAddress(QHostAddress::LocalHost), 9932);
    QList<bool> completions;
    endPoint->setExternalAuthCompletedCallback(
        [&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) { completions.append(ok); });
    int calls = 0;
    bool signedIn = false;
    // First a forged redirect (wrong state), then the real one.
    int attempt = 0;
    followWith([&](const QString &state) {
        return QStringLiteral("code=good-code&state=") + (attempt++ == 0 ? QStringLiteral("forged") : state);
    });
    // The real redirect follows once the forged one has been answered (the
    // redirect that ends the sign-in closes any connection still waiting).
    browser.onOpen = [this, original = browser.onOpen](const QUrl &page) {
        original(page);
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, qApp, [this, poll, original, page] {
            if (pages.isEmpty())
                return;
            poll->stop();
            poll->deleteLater();
            original(page);
        });
        poll->start(10);
    };
    endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
        ++calls;
        signedIn = ok;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return calls > 0; }, 15000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(signedIn);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].status, 400);
    EXPECT_EQ(pages[1].status, 200);
    EXPECT_TRUE(pages[1].body.contains("Authentication was a roaring success!"));
    EXPECT_EQ(completions, QList<bool> {true});
    ASSERT_FALSE(redirectUris.isEmpty());
    if (blocked) {
        EXPECT_EQ(redirectUris[0].port(), 9933);
    }
    EXPECT_EQ(redirectUris[0].host(), QStringLiteral("127.0.0.1"));
    // The page carries the proof key's challenge; the exchange its verifier.
    publishingtest::expectProofKey(service.server, QStringLiteral("/o/oauth2/token"), browser.opened.last());
    EXPECT_FALSE(endPoint->isLocalHTTPServerRunning());
    EXPECT_TRUE(endPoint->isSignedIn());
    EXPECT_EQ(endPoint->signedInUsername(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/o/oauth2/token")), 1);

    const auto oauth = endPoint->oAuthServiceDescription();
    const auto stored = plat::SecretStore::lookup(
        {oauth->keychainServiceName(), oauth->keychainAccountName(), YoutubePublishingEndPoint::kSecretGroup});
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->contains("YR1"));
    const QByteArray archive = plat::KeyedArchiver::archivedDataWithRootObject(endPoint);
    const QByteArray settings = publishingtest::settingsFileBytes();
    const QString log = capture.text();
    for (const char *secret : {"YA1", "YR1", "good-code", "yt-secret", "the-api-key"}) {
        EXPECT_FALSE(archive.contains(secret)) << secret;
        EXPECT_FALSE(settings.contains(secret)) << secret;
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
    }
}

TEST_F(YoutubePublishingEndPointTest, AnErrorRedirectFailsOnceWithAnEscapedPage)
{
    followWith([](const QString &state) {
        return QStringLiteral("error=%3Cscript%3Ealert(1)%3C%2Fscript%3E&state=") + state;
    });
    QList<bool> completions;
    plat::ErrorPtr completionError;
    endPoint->setExternalAuthCompletedCallback(
        [&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &error) {
            completions.append(ok);
            completionError = error;
        });
    int calls = 0;
    endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
        ++calls;
        EXPECT_FALSE(ok);
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return calls > 0 && !pages.isEmpty(); }, 15000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completions, QList<bool> {false});
    ASSERT_TRUE(completionError);
    EXPECT_EQ(completionError->domain(), QStringLiteral("VortiqAuth"));
    EXPECT_TRUE(pages[0].body.contains("Authentication Failed"));
    EXPECT_TRUE(pages[0].body.contains("&lt;script&gt;"));
    EXPECT_FALSE(pages[0].body.contains("<script>"));
    EXPECT_FALSE(pages[0].body.contains("file://"));
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/o/oauth2/token")), 0);
}

TEST_F(YoutubePublishingEndPointTest, AnInterruptedUploadResumesWhereTheServiceStopped)
{
    ASSERT_TRUE(signIn());
    const QString path = dir.filePath(QStringLiteral("movie.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray content(2 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 251);
    file.write(content);
    file.close();
    service.server.dropAfterBodyBytes = 600 * 1024;
    // The network stack resends a dropped request three times by itself; the
    // fourth drop reaches the end point, which asks what arrived and resumes.
    service.server.dropTimes = 4;
    service.validTokens = {}; // the access token has expired: renewed on the way
    endPoint->setTitle(QStringLiteral("Title"), QStringLiteral("Text"), {QStringLiteral("a")}, true);
    QList<std::tuple<double, bool, bool>> reports;
    endPoint->publishFilePath(
        path, [&](const PublishingEndPointPtr &, double progress, bool finished, bool success, const plat::ErrorPtr &) {
            reports.append({progress, finished, success});
            return false;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return !reports.isEmpty() && std::get<1>(reports.last()); }, 30000));
    EXPECT_EQ(std::get<0>(reports.first()), 0.0);
    EXPECT_TRUE(std::get<2>(reports.last())) << "the upload failed";
    EXPECT_EQ(service.refreshCount, 1);
    EXPECT_EQ(endPoint->publicationURL(), service.server.url(QStringLiteral("/watchsite/watch?v=VID1")));
    EXPECT_EQ(endPoint->uploadedVideo().value(QStringLiteral("id")).toString(), QStringLiteral("VID1"));

    QList<vktest::TestRequest> transfers;
    for (const auto &request : service.server.requests)
        if (request.path == QLatin1String("/upload/session/1") && request.bodyBytes > 0)
            transfers.append(request);
    ASSERT_EQ(transfers.size(), 5);
    const qint64 kept = transfers[3].bodyBytes;
    transfers = transfers.mid(3);
    EXPECT_EQ(transfers[1].header("content-range"), "bytes " + QByteArray::number(kept) + "-"
                                                        + QByteArray::number(content.size() - 1) + "/"
                                                        + QByteArray::number(content.size()));
    EXPECT_EQ(transfers[1].body, content.mid(kept));
    const auto &init = *std::find_if(
        service.server.requests.begin(), service.server.requests.end(),
        [](const vktest::TestRequest &r) { return r.method == "POST" && r.path.contains("videos"); });
    EXPECT_TRUE(init.body.contains("\"privacyStatus\":\"private\""));
}

TEST_F(YoutubePublishingEndPointTest, TheAccessTokenGoesOnlyToTheServicesHosts)
{
    ASSERT_TRUE(signIn());
    const QString path = writeMovie(4096);
    endPoint->setTitle(QStringLiteral("Title"), QString(), {}, false);
    auto upload = [&] {
        bool done = false;
        bool success = false;
        endPoint->publishFilePath(
            path, [&](const PublishingEndPointPtr &, double, bool finished, bool ok, const plat::ErrorPtr &) {
                if (finished) {
                    done = true;
                    success = ok;
                }
                return false;
            });
        EXPECT_TRUE(vktest::waitUntil([&] { return done; }, 15000));
        return success;
    };
    // The answer names another host (the same server under its other name):
    // nothing is sent there.
    service.uploadHost = QStringLiteral("localhost");
    EXPECT_FALSE(upload());
    EXPECT_EQ(service.server.count("PUT", QStringLiteral("/upload/session/1")), 0);
    // Named in the upload hosts setting, it is the service's.
    plat::UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("www.googleapis.com, localhost:%1").arg(service.server.port()),
        PublishingServiceSettings::kYouTubeUploadHostsKey);
    EXPECT_TRUE(upload());
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(PublishingServiceSettings::kYouTubeUploadHostsKey);
    const auto transfer = std::find_if(service.server.requests.begin(), service.server.requests.end(),
                                       [](const vktest::TestRequest &r) { return r.method == "PUT"; });
    ASSERT_NE(transfer, service.server.requests.end());
    EXPECT_EQ(transfer->header("host").left(9), QByteArray("localhost"));

    struct Case
    {
        const char *address;
        bool service;
    } cases[] = {
        {"https://www.googleapis.com/upload/youtube/v3/videos?upload_id=1", true}, // the built-in upload host
        {"https://127.0.0.1:%1/upload/session/1", true},
        {"http://127.0.0.1:%1/upload/session/1", false},
        {"https://127.0.0.1:1/upload/session/1", false},
        {"https://evil.example/upload", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YoutubePublishingEndPoint::isServiceAddress(QUrl(QString::fromLatin1(c.address).replace(
                      QStringLiteral("%1"), QString::number(service.server.port())))),
                  c.service)
            << c.address;
}

TEST_F(YoutubePublishingEndPointTest, AnExpiredAccessTokenIsRenewedBeforeTheBrowserIsAsked)
{
    ASSERT_TRUE(signIn());
    ASSERT_EQ(browser.opened.size(), 1);
    service.validTokens = {}; // YA1 has expired
    struct Case
    {
        int refreshStatus;
        bool valid;
    } cases[] = {{0, true}, {503, false}, {400, false}};
    for (const auto &c : cases) {
        service.refreshStatus = c.refreshStatus;
        bool done = false;
        bool valid = !c.valid;
        endPoint->verifyExistingTokens([&](bool ok, qint32) {
            valid = ok;
            done = true;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 10000)) << c.refreshStatus;
        EXPECT_EQ(valid, c.valid) << c.refreshStatus;
        service.validTokens = {};
    }
    EXPECT_EQ(service.refreshCount, 1);
    // Renewed, the sign-in goes on without the browser.
    service.refreshStatus = 0;
    bool signedIn = false;
    bool done = false;
    endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
        signedIn = ok;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 10000));
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(service.refreshCount, 2);
}

TEST_F(YoutubePublishingEndPointTest, AMovieThatCannotBeReadMidwayFailsWithoutResuming)
{
    ASSERT_TRUE(signIn());
    const QString path = writeMovie(4096);
    // Between the session and the transfer the movie becomes a link.
    service.onUploadSession = [&] {
        QFile::remove(path);
        QFile::link(dir.filePath(QStringLiteral("elsewhere.mp4")), path);
    };
    endPoint->setTitle(QStringLiteral("Title"), QString(), {}, false);
    int finals = 0;
    plat::ErrorPtr failure;
    endPoint->publishFilePath(
        path, [&](const PublishingEndPointPtr &, double, bool finished, bool ok, const plat::ErrorPtr &error) {
            if (finished) {
                ++finals;
                EXPECT_FALSE(ok);
                failure = error;
            }
            return false;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return finals > 0; }, 15000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(finals, 1);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->localizedDescription().contains(QStringLiteral("as a regular file")))
        << qPrintable(failure->localizedDescription());
    for (const auto &request : service.server.requests)
        EXPECT_FALSE(request.header("content-range").startsWith("bytes */")) << "asked where the upload stopped";
}

TEST_F(YoutubePublishingEndPointTest, AMovieThatCannotBeOpenedFailsOnce)
{
    int reports = 0;
    plat::ErrorPtr failure;
    endPoint->publishFilePath(
        dir.filePath(QStringLiteral("missing.mov")),
        [&](const PublishingEndPointPtr &, double, bool finished, bool success, const plat::ErrorPtr &error) {
            ++reports;
            EXPECT_TRUE(finished);
            EXPECT_FALSE(success);
            failure = error;
            return false;
        });
    vktest::spinEventLoop(200);
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 17);
}

TEST_F(YoutubePublishingEndPointTest, TokenCheckComparesTheAudience)
{
    ASSERT_TRUE(signIn());
    struct Case
    {
        QString audience;
        bool valid;
    } cases[] = {{QStringLiteral("yt-client"), true}, {QStringLiteral("someone-else"), false}};
    for (const auto &c : cases) {
        service.audience = c.audience;
        bool done = false;
        bool valid = !c.valid;
        qint32 status = -1;
        endPoint->verifyExistingTokens([&](bool ok, qint32 code) {
            valid = ok;
            status = code;
            done = true;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 10000));
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(status, c.valid ? 0 : 200);
    }
}

TEST_F(YoutubePublishingEndPointTest, CategoriesAreTheAssignableOnesTheDataAPIKnows)
{
    endPoint->discoverCategories();
    ASSERT_TRUE(vktest::waitUntil([&] { return endPoint->haveDiscoveredVideoCategories(); }, 15000));
    const QVariantList expected {QVariantMap {{QStringLiteral("description"), QStringLiteral("Film & Animation")},
                                              {QStringLiteral("value"), QStringLiteral("1")}},
                                 QVariantMap {{QStringLiteral("description"), QStringLiteral("Music")},
                                              {QStringLiteral("value"), QStringLiteral("10")}}};
    EXPECT_EQ(endPoint->categoriesList(), expected);
    EXPECT_TRUE(endPoint->shareButtonEnabled());
    const auto &request = service.server.requests.last();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("key")), QStringLiteral("the-api-key"));
}

TEST(YouTubeVersion2CategoryListerTest, KeepsAssignableCategoriesWithLabelAndTerm)
{
    struct Case
    {
        QByteArray document;
        bool ok;
        QVariantList categories;
    } cases[] = {
        {R"(<cats xmlns:a="urn:a"><a:category term="1" label="One"><a:assignable/></a:category>)"
         R"(<category term="2"><assignable/></category><category term="3" label="Three"/>)"
         R"(<assignable/></cats>)",
         true,
         {QVariantMap {{QStringLiteral("description"), QStringLiteral("One")},
                       {QStringLiteral("value"), QStringLiteral("1")}}}},
        {R"(<cats><category term="1" label="One"></category></cats>)", true, {}},
        {R"(<cats><category term="1" label="One"><assignable/></category><broken></cats>)", false, {}},
    };
    for (const auto &c : cases) {
        YouTubeVersion2CategoryLister lister;
        EXPECT_EQ(lister.parse(c.document), c.ok) << c.document.data();
        EXPECT_EQ(lister.categories(), c.categories) << c.document.data();
    }
}

TEST(YoutubeUploadErrorTest, ServiceReasonsBecomeTheUploadMessages)
{
    struct Case
    {
        QByteArray body;
        QString contains;
    } cases[] = {
        {R"({"error":{"code":403,"message":"m","errors":[{"reason":"youtubeSignupRequired"}]}})",
         QStringLiteral("A problem occurred while uploading, Your YouTube account is 'unlinked'")},
        {R"({"error":{"code":400,"message":"m","errors":[{"reason":"invalidTitle"}]}})",
         QStringLiteral("no title was specified")},
        {R"({"error":{"code":400,"message":"bad","errors":[{"reason":"other"}]}})",
         QStringLiteral("Received message: bad, with reason: other")},
        {"not json", QStringLiteral(", description: down")},
    };
    for (const auto &c : cases) {
        const plat::ErrorPtr error = YoutubePublishingEndPoint::finalUploadError(
            c.body, plat::Error::make(QStringLiteral("t"), 1, QStringLiteral("down")));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(c.contains)) << qPrintable(error->localizedDescription());
    }
}

TEST_F(YoutubePublishingEndPointTest, DeletesTheUploadedVideoAndForgetsIt)
{
    plat::ErrorPtr failure;
    endPoint->deleteFromServer([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &error) {
        EXPECT_FALSE(ok);
        failure = error;
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("We don't have a video identity to delete - aborted"));

    endPoint->reloadFromDictionary({{YoutubePublishingEndPoint::kUploadedVideoSettingsKey,
                                     QVariantMap {{QStringLiteral("id"), QStringLiteral("VID1")}}}});
    ASSERT_TRUE(signIn());
    bool done = false;
    bool deleted = false;
    endPoint->deleteFromServer([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
        deleted = ok;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 15000));
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(endPoint->uploadedVideo().isEmpty());
    EXPECT_EQ(service.server.requests.last().query.queryItemValue(QStringLiteral("id")), QStringLiteral("VID1"));
}

TEST(YouTubeVersion2CategoryListerTest, AnUnreachableDocumentFailsOnce)
{
    plat::UserDefaults::standardUserDefaults().setObject(QStringLiteral("https://127.0.0.1:1/categories.cat"),
                                                         PublishingServiceSettings::kYouTubeCategoryDocumentAddressKey);
    auto lister = std::make_shared<YouTubeVersion2CategoryLister>();
    std::atomic<int> reports {0};
    QString message;
    std::mutex lock;
    lister->getCategories([&](bool success, const QVariantList &categories, const plat::ErrorPtr &error) {
        EXPECT_FALSE(success);
        EXPECT_TRUE(categories.isEmpty());
        std::lock_guard guard(lock);
        message = error ? error->localizedDescription() : QString();
        ++reports;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return reports.load() > 0; }, 15000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(reports.load(), 1);
    std::lock_guard guard(lock);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("No parser could be created for the content of https://127.0.0.1:1/")))
        << qPrintable(message);
}

TEST_F(YoutubePublishingEndPointTest, AllRedirectPortsTakenFailsTheSignInWithoutABrowser)
{
    std::vector<std::unique_ptr<QTcpServer>> taken;
    for (quint16 port = 9932; port <= 9999; ++port) {
        auto server = std::make_unique<QTcpServer>();
        if (server->listen(QHostAddress(QHostAddress::LocalHost), port))
            taken.push_back(std::move(server));
    }
    if (taken.size() != 68)
        GTEST_SKIP() << "some ports of 9932-9999 are in use on this machine";
    int calls = 0;
    plat::ErrorPtr failure;
    endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &error) {
        EXPECT_FALSE(ok);
        failure = error;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(
        failure->localizedDescription(),
        QStringLiteral(
            "Can't create server to listen for oAuth2 responses - couldn't allocate a port (and I tried a few!)"));
    EXPECT_TRUE(browser.opened.isEmpty());
}
