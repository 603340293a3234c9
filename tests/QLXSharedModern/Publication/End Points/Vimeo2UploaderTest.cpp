// The API v3 client and its end point against a local HTTPS stand-in of the
// service, a real Secret Service and a fake browser: sign-in with state,
// quota, ticket, streamed transfer, completion, metadata, deletion, refresh.
#include "tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/support/VkTest.h"

#include "QLXSharedModern/Publication/End Points/Vimeo2PublishingEndPoint.h"
#include "QLXSharedModern/Publication/End Points/Vimeo2Uploader.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Network/UrlSchemeEvents.h"
#include "Platform/Security/OAuth2AccountStore.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The service as the client sees it; each answer can be changed by a test.
struct FakeVimeo3
{
    vktest::TestHttpsServer server;
    QSet<QByteArray> validTokens {"A1"};
    QByteArray quota = R"({"upload_quota":{"space":{"free":1000000}}})";
    QByteArray ticket;
    QList<QPair<QByteArray, QByteArray>> completeHeaders {{"Location", "/videos/12345"}};
    int completeStatus = 201;
    int patchStatus = 204;
    int deleteStatus = 204;
    int verifyStatus = 0; // 0: by the token
    int refreshCount = 0;
    int expiresIn = 3600; // of the access token the code grants
    int refreshStatus = 0; // 0: the refresh token is good; else the token endpoint's answer
    QSet<QString> slowPaths; // answered after slowMs
    int slowMs = 0;

    FakeVimeo3()
    {
        EXPECT_TRUE(server.start());
        ticket = QStringLiteral(R"({"uri":"/videos/12345","complete_uri":"/videos/12345/complete","ticket_id":"t1",)"
                                R"("upload_link_secure":"%1"})")
                     .arg(server.url(QStringLiteral("/upload/t1")).toString())
                     .toUtf8();
        server.handler = [this](const vktest::TestRequest &request) {
            vktest::TestReply reply = answer(request);
            if (slowPaths.contains(request.path))
                reply.delayMs = slowMs;
            return reply;
        };
        publishingtest::pointServicesAt(server);
    }

    bool authorized(const vktest::TestRequest &request) const
    {
        const QByteArray header = request.header("authorization");
        return header.startsWith("Bearer ") && validTokens.contains(header.mid(7));
    }

    vktest::TestReply answer(const vktest::TestRequest &request)
    {
        const QString path = request.path;
        if (path == QLatin1String("/oauth/access_token")) {
            const QUrlQuery form = request.form();
            if (form.queryItemValue(QStringLiteral("code")) == QLatin1String("good-code")
                && form.queryItemValue(QStringLiteral("client_secret")) == QLatin1String("vimeo-client-secret"))
                return vktest::TestReply::json(
                    QStringLiteral(R"({"access_token":"A1","refresh_token":"R1","expires_in":%1})")
                        .arg(expiresIn)
                        .toUtf8());
            if (refreshStatus == 503)
                return vktest::TestReply::json(R"({"error":"temporarily_unavailable"})", 503);
            if (form.queryItemValue(QStringLiteral("refresh_token")) == QLatin1String("R1") && !refreshStatus) {
                ++refreshCount;
                validTokens.insert("A2");
                return vktest::TestReply::json(R"({"access_token":"A2","expires_in":3600})");
            }
            return vktest::TestReply::json(R"({"error":"invalid_grant"})", 400);
        }
        if (path.startsWith(QLatin1String("/upload/")))
            return {200, {}, {}};
        if (!authorized(request) && !(path == QLatin1String("/oauth/verify") && verifyStatus))
            return vktest::TestReply::json(R"({"error":"unauthorized"})", 401);
        if (path == QLatin1String("/oauth/verify"))
            return vktest::TestReply::json(R"({"user":{"name":"Ada Example"}})", verifyStatus ? verifyStatus : 200);
        if (path == QLatin1String("/me"))
            return vktest::TestReply::json(quota);
        if (path == QLatin1String("/me/videos") && request.method == "POST")
            return vktest::TestReply::json(ticket, 201);
        if (path == QLatin1String("/videos/12345/complete") && request.method == "DELETE")
            return {completeStatus, completeHeaders, {}};
        if (path.startsWith(QLatin1String("/videos/12345/tags/")))
            return {204, {}, {}};
        if (path == QLatin1String("/videos/12345") && request.method == "PATCH")
            return {patchStatus, {}, {}};
        if (path == QLatin1String("/videos/12345") && request.method == "DELETE")
            return {deleteStatus, {}, {}};
        if (path == QLatin1String("/categories"))
            return vktest::TestReply::json(
                R"({"data":[{"name":"Music","resource_key":"k-music"},{"name":"Animation","resource_key":"k-anim"},{"name":3}]})");
        return {404, {}, {}};
    }
};

class Vimeo2UploaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(keyring.isRunning());
        publishingtest::enableAllLogging();
        // Start from an empty store.
        auto &store = plat::OAuth2AccountStore::sharedStore();
        uploader = Vimeo2Uploader::create();
        uploader->removeAllAccountsFromAccountStore();
        ASSERT_TRUE(store.accounts().isEmpty());
    }

    // The fake browser answers the sign-in page with the service's redirect.
    void followSignIn()
    {
        browser.onOpen = [](const QUrl &page) {
            const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
            QMetaObject::invokeMethod(
                qApp,
                [state] {
                    plat::UrlSchemeEvents::deliver(
                        QUrl(QStringLiteral("zephro://vortiq-zephro-two-auth?code=good-code&state=") + state));
                },
                Qt::QueuedConnection);
        };
    }

    // The browser sign-in.
    bool signIn()
    {
        bool done = false;
        bool ok = false;
        followSignIn();
        uploader->findOrAuthorizeUserAccount([&](bool success, const plat::ErrorPtr &) {
            ok = success;
            done = true;
        });
        vktest::waitUntil([&] { return done; }, 15000);
        browser.onOpen = nullptr;
        return ok;
    }

    // Starts a sign-in that is to fail; waits for its one outcome, the error.
    plat::ErrorPtr signInFailure(int timeoutMs)
    {
        int calls = 0;
        plat::ErrorPtr failure;
        uploader->findOrAuthorizeUserAccount([&](bool success, const plat::ErrorPtr &error) {
            EXPECT_FALSE(success);
            failure = error;
            ++calls;
        });
        EXPECT_TRUE(vktest::waitUntil([&] { return calls > 0; }, timeoutMs));
        vktest::spinEventLoop(200);
        EXPECT_EQ(calls, 1);
        return failure;
    }

    QString movie(qint64 size)
    {
        const QString path = dir.filePath(QStringLiteral("movie.mov"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'm'));
        return path;
    }

    vktest::TestKeyring keyring;
    FakeVimeo3 service;
    FakeBrowser browser;
    QTemporaryDir dir;
    Vimeo2UploaderPtr uploader;
};

// Turns the event loop with a patterned buffer laid over the stack where the
// frames of the calls that just returned were; answers whether the pattern
// survived (an answer written into such a frame lands in it).
[[gnu::noinline]] void vimeoSyncSpin(int ms) { vktest::spinEventLoop(ms); }

[[gnu::noinline]] bool vimeoSyncStackSurvives(int ms)
{
    volatile unsigned char canary[32 * 1024];
    for (auto &byte : canary)
        byte = 0xA5;
    vimeoSyncSpin(ms);
    for (const auto &byte : canary)
        if (byte != 0xA5)
            return false;
    return true;
}

} // namespace

TEST_F(Vimeo2UploaderTest, SignInTakesOnlyThePendingRedirectAndKeepsTokensOutOfSettingsAndLog)
{
    logtest::StderrCapture capture;
    bool done = false;
    bool ok = false;
    int calls = 0;
    uploader->findOrAuthorizeUserAccount([&](bool success, const plat::ErrorPtr &) {
        ok = success;
        ++calls;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return !browser.opened.isEmpty(); }));
    const QUrlQuery page(browser.opened.last());
    EXPECT_EQ(browser.opened.last().path(), QStringLiteral("/oauth/authorize"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("client_id")), QStringLiteral("vimeo-client"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("upload delete edit"));
    EXPECT_EQ(browser.lastRedirect(), QUrl(QStringLiteral("zephro://vortiq-zephro-two-auth")));

    // A forged redirect (another state) and an address of another path change nothing.
    plat::UrlSchemeEvents::deliver(QUrl(QStringLiteral("zephro://vortiq-zephro-two-auth?code=good-code&state=forged")));
    plat::UrlSchemeEvents::deliver(
        QUrl(QStringLiteral("zephro://elsewhere?code=good-code&state=") + browser.lastState()));
    vktest::spinEventLoop(300);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/oauth/access_token")), 0);

    const QUrl redirect(QStringLiteral("zephro://vortiq-zephro-two-auth?code=good-code&state=") + browser.lastState());
    plat::UrlSchemeEvents::deliver(redirect);
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 15000));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(uploader->hasValidAccount());
    EXPECT_EQ(uploader->signedInUsername(), QStringLiteral("Ada Example"));

    // Replayed: refused, nothing further happens.
    plat::UrlSchemeEvents::deliver(redirect);
    vktest::spinEventLoop(300);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/oauth/access_token")), 1);
    // The exchange proves it began the sign-in: the verifier of the page's challenge.
    publishingtest::expectProofKey(service.server, QStringLiteral("/oauth/access_token"), browser.opened.last());

    // A renewal sends the refresh token and receives a new access token.
    service.validTokens = {};
    bool renewed = false;
    uploader->getVideoCategories([&](bool success, const QVariantMap &, const plat::ErrorPtr &) {
        renewed = success;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return renewed; }, 15000));

    // The tokens are in the keyring only.
    const auto accounts = plat::OAuth2AccountStore::sharedStore().accountsWithAccountType(QStringLiteral("Vimeo"));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->tokens().accessToken, QStringLiteral("A2"));
    const QByteArray settings = publishingtest::settingsFileBytes();
    const QString log = capture.text();
    // Each secret in each form it travels in: a query or form pair, a
    // header, a JSON member, or by itself.
    QStringList forms {QStringLiteral("good-code"), QStringLiteral("vimeo-client-secret"), QStringLiteral("Bearer")};
    for (const QString &token : {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("R1")}) {
        for (const QString &key : {QStringLiteral("access_token"), QStringLiteral("refresh_token")}) {
            forms << key + QLatin1Char('=') + token << QStringLiteral("\"%1\":\"%2\"").arg(key, token);
        }
        forms << QStringLiteral("Bearer ") + token << QLatin1Char('"') + token + QLatin1Char('"');
    }
    ASSERT_TRUE(log.contains(QStringLiteral("Verifying account"))); // the log did record the sign-in
    for (const QString &form : forms) {
        // The client's registration is a setting; the sign-in is not.
        if (!form.startsWith(QStringLiteral("vimeo-client"))) {
            EXPECT_FALSE(settings.contains(form.toUtf8())) << form.toStdString();
        }
        EXPECT_FALSE(log.contains(form)) << form.toStdString();
    }
}

TEST_F(Vimeo2UploaderTest, AnAnswerAfterTheTimeLimitChangesNothing)
{
    ASSERT_TRUE(signIn());
    const QString path = movie(1000);
    const QVariantMap ticket {{QStringLiteral("complete_uri"), QStringLiteral("/videos/12345/complete")}};
    uploader->setSyncTimeout(std::chrono::milliseconds(300));
    service.slowMs = 900;
    struct Case
    {
        QByteArray method;
        QString slowPath;
        std::function<bool()> call; // true: the call reported success
    } cases[] = {
        // First the call whose late answer would write only a flag of its
        // frame: a plain change to the pattern, not a crash.
        {"DELETE", QStringLiteral("/videos/12345"),
         [&] { return uploader->deleteVideoWithID(QStringLiteral("12345"), nullptr); }},
        {"GET", QStringLiteral("/me"),
         [&] { return uploader->checkCurrentAccountWithinQuota(QUrl::fromLocalFile(path), nullptr); }},
        {"POST", QStringLiteral("/me/videos"),
         [&] {
             QVariantMap received;
             return uploader->generateVimeoUploadTicket(&received, nullptr);
         }},
        {"DELETE", QStringLiteral("/videos/12345/complete"),
         [&] {
             bool success = true;
             uploader->verifyUploadUsingVimeoTicket(
                 ticket, [&](bool ok, const QVariantMap &, const QString &, const plat::ErrorPtr &) { success = ok; });
             return success;
         }},
        {"PATCH", QStringLiteral("/videos/12345"),
         [&] {
             bool success = true;
             uploader->setMedataData(QStringLiteral("12345"), QStringLiteral("T"), QString(), {}, false,
                                     [&](bool ok, const plat::ErrorPtr &) { success = ok; });
             return success;
         }},
        {"GET", QStringLiteral("/oauth/verify"), [&] { return uploader->verifyAccount(uploader->account(), nullptr); }},
    };
    for (const auto &c : cases) {
        service.slowPaths = {c.slowPath};
        const int asked = service.server.count(c.method, c.slowPath);
        EXPECT_FALSE(c.call()) << c.slowPath.toStdString();
        ASSERT_TRUE(vimeoSyncStackSurvives(1200)) << c.slowPath.toStdString();
        EXPECT_EQ(service.server.count(c.method, c.slowPath), asked + 1) << c.slowPath.toStdString();
    }
    EXPECT_TRUE(uploader->hasValidAccount());
}

TEST_F(Vimeo2UploaderTest, AStalledTokenExchangeEndsTheSignIn)
{
    struct StallLimit
    {
        StallLimit() { plat::HttpClient::setStallTimeout(std::chrono::milliseconds(500)); }
        ~StallLimit() { plat::HttpClient::setStallTimeout(plat::HttpClient::kDefaultStallTimeout); }
    } limit;
    service.slowPaths = {QStringLiteral("/oauth/access_token")};
    service.slowMs = 6000;
    followSignIn();
    const plat::ErrorPtr failure = signInFailure(4000);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), plat::kHttpTimedOutError);
    EXPECT_FALSE(plat::OAuth2AccountStore::sharedStore().isAccessRequestPending());
    EXPECT_TRUE(plat::OAuth2AccountStore::sharedStore().accounts().isEmpty());
}

TEST_F(Vimeo2UploaderTest, QuotaComparesTheFileWithTheFreeSpace)
{
    ASSERT_TRUE(signIn());
    const QString path = movie(1000);
    struct Case
    {
        QByteArray answer;
        bool fits;
    } cases[] = {
        {R"({"upload_quota":{"space":{"free":1000}}})", true},
        {R"({"upload_quota":{"space":{"free":999}}})", false},
        {R"({"upload_quota":{"space":{"free":"lots"}}})", false},
        {R"({"name":"no quota here"})", true},
    };
    for (const auto &c : cases) {
        service.quota = c.answer;
        plat::ErrorPtr error;
        EXPECT_EQ(uploader->checkCurrentAccountWithinQuota(QUrl::fromLocalFile(path), &error), c.fits)
            << c.answer.data();
        if (c.answer.contains("999")) {
            EXPECT_EQ(error->localizedDescription(),
                      QStringLiteral("User quota exceeded. Want to upload 1000, but only have 999 free"));
        }
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(
        uploader->checkCurrentAccountWithinQuota(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))), &error));
    EXPECT_TRUE(error->localizedDescription().endsWith(QStringLiteral("does not exist at path")));
}

TEST_F(Vimeo2UploaderTest, UploadStreamsTheFileAndCompletesWithOrWithoutLocation)
{
    ASSERT_TRUE(signIn());
    const QString path = movie(300 * 1024);
    struct Case
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        QString identifier;
    } cases[] = {
        {{{"Location", "/videos/12345"}}, QStringLiteral("12345")},
        {{{"Location", "/elsewhere/777"}}, QStringLiteral("/elsewhere/777")},
        {{}, QString()},
    };
    for (const auto &c : cases) {
        service.completeHeaders = c.headers;
        bool done = false;
        bool ok = false;
        QString identifier = QStringLiteral("unset");
        QList<float> progress;
        uploader->uploadFile(
            QUrl::fromLocalFile(path), [&](bool, float fraction) { progress.append(fraction); },
            [&](bool success, const QVariantMap &, const QString &videoID, const plat::ErrorPtr &) {
                ok = success;
                identifier = videoID;
                done = true;
            });
        ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 20000));
        EXPECT_TRUE(ok);
        EXPECT_EQ(identifier, c.identifier);
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_FLOAT_EQ(progress.last(), 1.0f);
    }
    const auto &put = service.server.requests;
    const auto transfer = std::find_if(put.begin(), put.end(), [](const vktest::TestRequest &r) {
        return r.method == "PUT" && r.path == QLatin1String("/upload/t1");
    });
    ASSERT_NE(transfer, put.end());
    EXPECT_EQ(transfer->bodyBytes, 300 * 1024);
    EXPECT_EQ(transfer->header("content-type"), QByteArray("video/mp4"));
    EXPECT_TRUE(transfer->header("authorization").isEmpty()); // the signed link carries no token
    const auto ticketRequest = std::find_if(
        put.begin(), put.end(), [](const vktest::TestRequest &r) { return r.path == QLatin1String("/me/videos"); });
    EXPECT_EQ(ticketRequest->header("accept"), Vimeo2Uploader::kAcceptHeader);
    EXPECT_EQ(ticketRequest->form().queryItemValue(QStringLiteral("type")), QStringLiteral("streaming"));
}

TEST_F(Vimeo2UploaderTest, ATicketWithoutAKeyStopsBeforeTheTransfer)
{
    ASSERT_TRUE(signIn());
    service.ticket = R"({"uri":"/videos/1","complete_uri":"/c","upload_link_secure":"https://127.0.0.1:1/u"})";
    bool done = false;
    plat::ErrorPtr failure;
    uploader->uploadFile(
        QUrl::fromLocalFile(movie(10)), [](bool, float) {},
        [&](bool success, const QVariantMap &, const QString &, const plat::ErrorPtr &error) {
            EXPECT_FALSE(success);
            failure = error;
            done = true;
        });
    ASSERT_TRUE(done);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(),
              QStringLiteral("The upload ticket doesn't contain a key 'ticket_id', which we need"));
    EXPECT_EQ(service.server.count("PUT", QStringLiteral("/u")), 0);
}

TEST_F(Vimeo2UploaderTest, MetadataCleansTagsAndCountsOnlyGoodAnswers)
{
    ASSERT_TRUE(signIn());
    struct Case
    {
        int patchStatus;
        QString title;
        bool expected;
    } cases[] = {{204, QStringLiteral("Title"), true}, {205, QStringLiteral("Title"), false}, {500, QString(), true}};
    for (const auto &c : cases) {
        service.patchStatus = c.patchStatus;
        bool result = !c.expected;
        uploader->setMedataData(QStringLiteral("12345"), c.title, QString(),
                                {QStringLiteral("my tag/2#a"), QStringLiteral("50%")}, false,
                                [&](bool ok, const plat::ErrorPtr &) { result = ok; });
        EXPECT_EQ(result, c.expected) << c.patchStatus;
    }
    EXPECT_EQ(service.server.count("PUT", QStringLiteral("/videos/12345/tags/my-tag-2-a")), 3);
    EXPECT_EQ(service.server.count("PUT", QStringLiteral("/videos/12345/tags/50-")), 3);
    // Without a title, description or privacy no PATCH is sent.
    EXPECT_EQ(service.server.count("PATCH", QStringLiteral("/videos/12345")), 2);
    const auto &requests = service.server.requests;
    const auto patch = std::find_if(requests.begin(), requests.end(),
                                    [](const vktest::TestRequest &r) { return r.method == "PATCH"; });
    EXPECT_EQ(patch->form().queryItemValue(QStringLiteral("name")), QStringLiteral("Title"));
    EXPECT_FALSE(patch->form().hasQueryItem(QStringLiteral("privacy")));
}

TEST_F(Vimeo2UploaderTest, DeleteCountsOnly204AndSendsOneSlash)
{
    ASSERT_TRUE(signIn());
    service.deleteStatus = 200;
    EXPECT_FALSE(uploader->deleteVideoWithID(QStringLiteral("12345"), nullptr));
    service.deleteStatus = 204;
    EXPECT_TRUE(uploader->deleteVideoWithID(QStringLiteral("12345"), nullptr));
    EXPECT_EQ(service.server.count("DELETE", QStringLiteral("/videos/12345")), 2);
    // An identifier is one path segment.
    EXPECT_FALSE(uploader->deleteVideoWithID(QStringLiteral("../me"), nullptr));
    EXPECT_EQ(service.server.count("DELETE", QStringLiteral("/videos/..%2Fme")), 1);
}

TEST_F(Vimeo2UploaderTest, AnExpiredTokenIsRenewedAndTheCallRepeated)
{
    ASSERT_TRUE(signIn());
    service.validTokens = {}; // A1 expires; the refresh grants A2
    bool result = false;
    bool done = false;
    uploader->getVideoCategories([&](bool ok, const QVariantMap &json, const plat::ErrorPtr &) {
        result = ok && json.value(QStringLiteral("data")).toList().size() == 3;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 15000));
    EXPECT_TRUE(result);
    EXPECT_EQ(service.refreshCount, 1);
    EXPECT_EQ(service.server.count("GET", QStringLiteral("/categories")), 2);
    EXPECT_EQ(service.server.requests.last().header("authorization"), QByteArray("Bearer A2"));
}

TEST_F(Vimeo2UploaderTest, StoredAccountsGoOnlyWhenTheServiceRejectsThem)
{
    ASSERT_TRUE(signIn());
    uploader->signOut();
    service.verifyStatus = 503; // the service is down: the account stays
    EXPECT_FALSE(uploader->findUserWithUploadScope());
    EXPECT_EQ(plat::OAuth2AccountStore::sharedStore().accounts().size(), 1);
    service.verifyStatus = 401; // rejected: removed
    EXPECT_FALSE(uploader->findUserWithUploadScope());
    EXPECT_TRUE(plat::OAuth2AccountStore::sharedStore().accounts().isEmpty());
}

TEST_F(Vimeo2UploaderTest, AnExpiredSignInIsKeptUnlessTheServiceRefusesItsRenewal)
{
    service.expiresIn = 1;
    ASSERT_TRUE(signIn());
    uploader->signOut();
    vktest::spinEventLoop(1500); // the access token has expired: each check renews it first
    auto &store = plat::OAuth2AccountStore::sharedStore();
    const plat::OAuth2Configuration configured = *store.configuration(Vimeo2Uploader::kAccountType);
    struct Case
    {
        const char *name;
        QUrl tokenUrl;
        int refreshStatus;
        bool kept;
    } cases[] = {
        {"no network", QUrl(QStringLiteral("https://127.0.0.1:1/oauth/access_token")), 0, true},
        {"server fault", configured.tokenUrl, 503, true},
        {"invalid_grant", configured.tokenUrl, 400, false},
    };
    for (const auto &c : cases) {
        plat::OAuth2Configuration configuration = configured;
        configuration.tokenUrl = c.tokenUrl;
        store.setConfiguration(Vimeo2Uploader::kAccountType, configuration);
        service.refreshStatus = c.refreshStatus;
        EXPECT_FALSE(uploader->findUserWithUploadScope()) << c.name;
        EXPECT_EQ(store.accounts().size(), c.kept ? 1 : 0) << c.name;
    }
    EXPECT_EQ(service.server.count("GET", QStringLiteral("/oauth/verify")), 1); // the sign-in's own check
    store.setConfiguration(Vimeo2Uploader::kAccountType, configured);
}

TEST_F(Vimeo2UploaderTest, EndPointReportsOneFinalOutcomeWhenTheTransferFails)
{
    auto endPoint = PublishingEndPoint::endpointWithDescription<Vimeo2PublishingEndPoint>(
        QStringLiteral("Vimeo"), nullptr, std::make_shared<ServiceDescription>());
    uploader = endPoint->vimeo();
    ASSERT_TRUE(signIn());
    service.server.dropAfterBodyBytes = 1000;
    service.server.dropTimes = 4; // past the network stack's own three resends
    QList<std::tuple<double, bool, bool>> reports;
    endPoint->publishFilePath(movie(200 * 1024), [&](const PublishingEndPointPtr &, double progress, bool finished,
                                                     bool success, const plat::ErrorPtr &) {
        reports.append({progress, finished, success});
        return false;
    });
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return std::any_of(reports.begin(), reports.end(), [](const auto &r) { return std::get<1>(r); }); },
        20000));
    vktest::spinEventLoop(300);
    const int finals = int(std::count_if(reports.begin(), reports.end(), [](const auto &r) { return std::get<1>(r); }));
    EXPECT_EQ(finals, 1);
    EXPECT_FALSE(std::get<2>(reports.last()));
    EXPECT_TRUE(endPoint->videoID().isEmpty());
    EXPECT_TRUE(endPoint->publicationURL().isEmpty());
}

TEST_F(Vimeo2UploaderTest, EndPointUploadSetsItsPageAndDecodingKeepsArchivedValues)
{
    auto endPoint = PublishingEndPoint::endpointWithDescription<Vimeo2PublishingEndPoint>(
        QStringLiteral("Vimeo"), nullptr, std::make_shared<ServiceDescription>());
    uploader = endPoint->vimeo();
    ASSERT_TRUE(signIn());
    endPoint->setTitle(QStringLiteral("T"), QString(), {}, true);
    bool done = false;
    bool success = false;
    endPoint->publishFilePath(
        movie(4096), [&](const PublishingEndPointPtr &, double, bool finished, bool ok, const plat::ErrorPtr &) {
            if (finished) {
                done = true;
                success = ok;
            }
            return false;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 20000));
    EXPECT_TRUE(success);
    EXPECT_EQ(endPoint->videoID(), QStringLiteral("12345"));
    EXPECT_EQ(endPoint->publicationURL(), service.server.url(QStringLiteral("/site/12345")));
    const auto &requests = service.server.requests;
    const auto patch = std::find_if(requests.begin(), requests.end(),
                                    [](const vktest::TestRequest &r) { return r.method == "PATCH"; });
    ASSERT_NE(patch, requests.end());
    EXPECT_EQ(patch->form().queryItemValue(QStringLiteral("privacy")), QStringLiteral("nobody"));

    endPoint->setSupportsPrivacy(true);
    endPoint->setCategoryToSelectWhenDiscoveryComplete(QStringLiteral("k-anim"));
    const QByteArray archive = plat::KeyedArchiver::archivedDataWithRootObject(endPoint);
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Vimeo2PublishingEndPoint>(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->videoID(), QStringLiteral("12345"));
    EXPECT_TRUE(decoded->supportsPrivacy());
    EXPECT_EQ(decoded->categoryToSelectWhenDiscoveryComplete(), QStringLiteral("k-anim"));
    EXPECT_EQ(decoded->publicationURL(), endPoint->publicationURL());
    EXPECT_FALSE(archive.contains("A1"));
    // The decoded end point deletes the archived video.
    uploader = decoded->vimeo();
    bool deleted = false;
    ASSERT_TRUE(signIn());
    decoded->deleteFromServer([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) { deleted = ok; });
    EXPECT_TRUE(vktest::waitUntil([&] { return deleted; }, 15000));
}

TEST_F(Vimeo2UploaderTest, EndPointDiscoversCategoriesAndRefusesDeleteWithoutVideo)
{
    auto endPoint = PublishingEndPoint::endpointWithDescription<Vimeo2PublishingEndPoint>(
        QStringLiteral("Vimeo"), nullptr, std::make_shared<ServiceDescription>());
    // Signed out: not discovered, and nothing is asked.
    endPoint->discoverCategories();
    EXPECT_FALSE(endPoint->haveDiscoveredVideoCategories());
    EXPECT_EQ(service.server.count("GET", QStringLiteral("/categories")), 0);
    EXPECT_EQ(endPoint->signOutLabelTitle(), QStringLiteral("Authenticate"));

    plat::ErrorPtr failure;
    bool answered = false;
    endPoint->deleteFromServer([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &error) {
        EXPECT_FALSE(ok);
        failure = error;
        answered = true;
    });
    ASSERT_TRUE(answered);
    EXPECT_EQ(failure->domain(), QStringLiteral("Vimeo2PublishingEndPoint"));
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("We don't have a video-id to delete - aborted"));

    uploader = endPoint->vimeo();
    ASSERT_TRUE(signIn());
    endPoint->setCategoryToSelectWhenDiscoveryComplete(QStringLiteral("k-anim"));
    endPoint->discoverCategories();
    ASSERT_TRUE(vktest::waitUntil([&] { return endPoint->haveDiscoveredVideoCategories(); }, 15000));
    ASSERT_EQ(endPoint->categoriesList().size(), 2);
    EXPECT_EQ(endPoint->categoriesList()[0].toMap().value(QStringLiteral("value")),
              QVariant(QStringLiteral("k-music")));
    EXPECT_EQ(endPoint->selectedCategoryValue(), QVariant(QStringLiteral("k-anim")));
}

TEST_F(Vimeo2UploaderTest, SignOutTogglesAndSigningInDiscoversCategories)
{
    auto endPoint = PublishingEndPoint::endpointWithDescription<Vimeo2PublishingEndPoint>(
        QStringLiteral("Vimeo"), nullptr, std::make_shared<ServiceDescription>());
    browser.onOpen = [](const QUrl &page) {
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
        QMetaObject::invokeMethod(
            qApp,
            [state] {
                plat::UrlSchemeEvents::deliver(
                    QUrl(QStringLiteral("zephro://vortiq-zephro-two-auth?code=good-code&state=") + state));
            },
            Qt::QueuedConnection);
    };
    // Not signed in: the command signs in (one browser page), then lists the categories.
    endPoint->signOut();
    ASSERT_TRUE(vktest::waitUntil([&] { return endPoint->haveDiscoveredVideoCategories(); }, 15000));
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(endPoint->isSignedInWithName());
    EXPECT_EQ(endPoint->signOutLabelTitle(), QStringLiteral("Sign out Ada Example"));
    // Signed in: the command signs out and removes the stored accounts.
    endPoint->signOut();
    EXPECT_FALSE(endPoint->isSignedIn());
    EXPECT_TRUE(plat::OAuth2AccountStore::sharedStore().accounts().isEmpty());
}

TEST_F(Vimeo2UploaderTest, TheServicesRefusalEndsTheSignInOnce)
{
    browser.onOpen = [](const QUrl &page) {
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));
        QMetaObject::invokeMethod(
            qApp,
            [state] {
                plat::UrlSchemeEvents::deliver(
                    QUrl(QStringLiteral("zephro://vortiq-zephro-two-auth?error=access_denied&state=") + state));
            },
            Qt::QueuedConnection);
    };
    const plat::ErrorPtr failure = signInFailure(10000);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->localizedDescription().contains(QStringLiteral("access_denied")));
    EXPECT_FALSE(plat::OAuth2AccountStore::sharedStore().isAccessRequestPending());
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/oauth/access_token")), 0);
}
