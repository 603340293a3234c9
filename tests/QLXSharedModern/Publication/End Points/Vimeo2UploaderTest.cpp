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

    FakeVimeo3()
    {
        EXPECT_TRUE(server.start());
        ticket = QStringLiteral(R"({"uri":"/videos/12345","complete_uri":"/videos/12345/complete","ticket_id":"t1",)"
                                R"("upload_link_secure":"%1"})")
                     .arg(server.url(QStringLiteral("/upload/t1")).toString())
                     .toUtf8();
        server.handler = [this](const vktest::TestRequest &request) { return answer(request); };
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
                return vktest::TestReply::json(R"({"access_token":"A1","refresh_token":"R1","expires_in":3600})");
            if (form.queryItemValue(QStringLiteral("refresh_token")) == QLatin1String("R1")) {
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

    // The browser sign-in: the fake browser answers with the service's redirect.
    bool signIn()
    {
        bool done = false;
        bool ok = false;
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
        uploader->findOrAuthorizeUserAccount([&](bool success, const plat::ErrorPtr &) {
            ok = success;
            done = true;
        });
        vktest::waitUntil([&] { return done; }, 15000);
        browser.onOpen = nullptr;
        return ok;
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

    // The tokens are in the keyring only.
    const auto accounts = plat::OAuth2AccountStore::sharedStore().accountsWithAccountType(QStringLiteral("Vimeo"));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->tokens().accessToken, QStringLiteral("A1"));
    const QByteArray settings = publishingtest::settingsFileBytes();
    const QString log = capture.text();
    for (const char *secret : {"A1\"", "R1", "good-code", "vimeo-client-secret\"x"}) {
        EXPECT_FALSE(settings.contains(secret)) << secret;
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
    }
    EXPECT_FALSE(log.contains(QStringLiteral("Bearer")));
    EXPECT_TRUE(log.contains(QStringLiteral("Verifying account")));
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
    int calls = 0;
    plat::ErrorPtr failure;
    uploader->findOrAuthorizeUserAccount([&](bool success, const plat::ErrorPtr &error) {
        EXPECT_FALSE(success);
        failure = error;
        ++calls;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return calls > 0; }, 10000));
    vktest::spinEventLoop(200);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->localizedDescription().contains(QStringLiteral("access_denied")));
    EXPECT_FALSE(plat::OAuth2AccountStore::sharedStore().isAccessRequestPending());
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/oauth/access_token")), 0);
}
