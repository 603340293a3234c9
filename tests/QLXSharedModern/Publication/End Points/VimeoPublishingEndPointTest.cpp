// The REST v2 end point against a local HTTPS stand-in that checks every
// OAuth 1 signature: sign-in through the application's scheme, the upload
// chain, metadata, categories and deletion.
#include "tests/QLXSharedModern/Publication/End Points/PublishingTestSupport.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/support/VkTest.h"

#include "QLXSharedModern/Publication/End Points/VimeoPublishingEndPoint.h"

#include "Platform/Network/OAuth1Signer.h"
#include "Platform/Network/UrlSchemeEvents.h"
#include "Platform/Security/SecretStore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

namespace {

struct FakeVimeo2
{
    vktest::TestHttpsServer server;
    int badSignatures = 0;
    QByteArray quota = R"({"stat":"ok","user":{"upload_space":{"free":"100000","max":"200000"}}})";
    qint64 receivedUpload = 0; // the whole multipart body
    qint64 fileSize = 0; // what the service found in it
    qint64 chunkSizeAdjust = 0;
    QString failingCall;
    QString slowCall; // answered after 11 s
    QElapsedTimer slowCallArrived; // started when the slow call came
    QStringList calls;
    QHash<QString, QUrlQuery> lastParameters;

    FakeVimeo2()
    {
        EXPECT_TRUE(server.start());
        server.handler = [this](const vktest::TestRequest &request) { return answer(request); };
        publishingtest::pointServicesAt(server);
    }

    bool signedWith(const vktest::TestRequest &request, const QString &tokenSecret)
    {
        const QUrl received(server.url().toString() + QString::fromLatin1(request.rawTarget), QUrl::StrictMode);
        const bool ok = plat::OAuth1Signer::verify(request.method, received, {}, QStringLiteral("v2-secret"),
                                                   tokenSecret);
        if (!ok)
            ++badSignatures;
        return ok;
    }

    static vktest::TestReply form(const QByteArray &body) { return {200, {}, body}; }

    vktest::TestReply answer(const vktest::TestRequest &request)
    {
        const QUrlQuery &query = request.query;
        auto value = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
        if (request.path == QLatin1String("/oauth/request_token")) {
            if (!signedWith(request, QString()) || value("oauth_callback") != QLatin1String("qlx://vortiq-zephro-auth"))
                return {401, {}, {}};
            return form("oauth_token=RT&oauth_token_secret=RTS&oauth_callback_confirmed=true");
        }
        if (request.path == QLatin1String("/oauth/access_token")) {
            if (!signedWith(request, QStringLiteral("RTS")) || value("oauth_token") != QLatin1String("RT")
                || value("oauth_verifier") != QLatin1String("V"))
                return {401, {}, {}};
            return form("oauth_token=AT&oauth_token_secret=ATS");
        }
        if (request.path == QLatin1String("/upload")) {
            receivedUpload = request.bodyBytes;
            return {200, {}, "ok"};
        }
        if (request.path != QLatin1String("/api/rest/v2"))
            return {404, {}, {}};
        const QString call = value("method");
        calls.append(call);
        lastParameters.insert(call, query);
        const bool consumerOnly = call == QLatin1String("vimeo.categories.getAll");
        if (!signedWith(request, consumerOnly ? QString() : QStringLiteral("ATS")))
            return vktest::TestReply::json(
                R"({"stat":"fail","err":{"code":"401","msg":"Invalid signature","expl":"x"}})");
        if (call == slowCall) {
            slowCallArrived.start();
            vktest::TestReply late = vktest::TestReply::json(R"({"stat":"ok"})");
            late.delayMs = 11000;
            return late;
        }
        if (call == failingCall)
            return vktest::TestReply::json(R"({"stat":"fail","err":{"code":"302","msg":"Refused","expl":"Nope"}})");
        if (call == QLatin1String("vimeo.oauth.checkAccessToken") || call.startsWith(QLatin1String("vimeo.videos.set"))
            || call == QLatin1String("vimeo.videos.addTags") || call == QLatin1String("vimeo.videos.delete"))
            return vktest::TestReply::json(R"({"stat":"ok"})");
        if (call == QLatin1String("vimeo.people.getInfo"))
            return vktest::TestReply::json(R"({"stat":"ok","person":{"display_name":"Grace"}})");
        if (call == QLatin1String("vimeo.videos.upload.getQuota"))
            return vktest::TestReply::json(quota);
        if (call == QLatin1String("vimeo.videos.upload.getTicket"))
            return vktest::TestReply::json(QStringLiteral(R"({"stat":"ok","ticket":{"id":"T9","endpoint":"%1"}})")
                                               .arg(server.url(QStringLiteral("/upload")).toString())
                                               .toUtf8());
        if (call == QLatin1String("vimeo.videos.upload.verifyChunks"))
            return vktest::TestReply::json(
                QStringLiteral(R"({"stat":"ok","ticket":{"chunks":{"chunk":{"size":"%1"}}}})")
                    .arg(fileSize + chunkSizeAdjust)
                    .toUtf8());
        if (call == QLatin1String("vimeo.videos.upload.complete"))
            return vktest::TestReply::json(R"({"stat":"ok","ticket":{"video_id":"777"}})");
        if (call == QLatin1String("vimeo.videos.getInfo"))
            return vktest::TestReply::json(
                R"({"stat":"ok","video":[{"urls":{"url":[{"type":"mobile","_content":"https://m.example/777"},{"type":"video","_content":"https://vimeo.example/777"}]}}]})");
        if (call == QLatin1String("vimeo.categories.getAll"))
            return vktest::TestReply::json(
                R"({"stat":"ok","categories":{"category":[{"word":"art","name":"Art","subcategories":{"subcategory":{"word":"paint","name":"Painting"}}},{"word":"music","name":"Music"}]}})");
        return vktest::TestReply::json(R"({"stat":"fail"})");
    }
};

class VimeoPublishingEndPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(keyring.isRunning());
        publishingtest::enableAllLogging();
        auto description = std::make_shared<OAuthServiceDescription>();
        description->setConsumerKey(QStringLiteral("v2-key"));
        description->setConsumerSecret(QStringLiteral("v2-secret"));
        description->setKeychainServiceName(QStringLiteral("Test: Vimeo ") + QUuid::createUuid().toString());
        description->setKeychainAccountName(QStringLiteral("Test: OAuth"));
        endPoint = PublishingEndPoint::endpointWithDescription<VimeoPublishingEndPoint>(QStringLiteral("Vimeo"),
                                                                                        nullptr, description);
    }

    bool signIn()
    {
        browser.onOpen = [](const QUrl &page) {
            const QString token = QUrlQuery(page).queryItemValue(QStringLiteral("oauth_token"));
            QMetaObject::invokeMethod(
                qApp,
                [token] {
                    plat::UrlSchemeEvents::deliver(QUrl(QStringLiteral("qlx://vortiq-zephro-auth?oauth_token=") + token
                                                        + QStringLiteral("&oauth_verifier=V")));
                },
                Qt::QueuedConnection);
        };
        bool done = false;
        bool ok = false;
        endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool signedIn, const plat::ErrorPtr &) {
            ok = signedIn;
            done = true;
        });
        vktest::waitUntil([&] { return done; }, 15000);
        return ok;
    }

    QList<std::tuple<double, bool, bool, plat::ErrorPtr>> publish(qint64 size)
    {
        const QString path = dir.filePath(QStringLiteral("movie.mov"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'v'));
        file.close();
        service.fileSize = size;
        QList<std::tuple<double, bool, bool, plat::ErrorPtr>> reports;
        endPoint->publishFilePath(path, [&](const PublishingEndPointPtr &, double progress, bool finished, bool success,
                                            const plat::ErrorPtr &error) {
            reports.append({progress, finished, success, error});
            return false;
        });
        vktest::waitUntil([&] { return !reports.isEmpty() && std::get<1>(reports.last()); }, 20000);
        return reports;
    }

    vktest::TestKeyring keyring;
    FakeVimeo2 service;
    FakeBrowser browser;
    QTemporaryDir dir;
    std::shared_ptr<VimeoPublishingEndPoint> endPoint;
};

} // namespace

TEST_F(VimeoPublishingEndPointTest, SignsInOnlyThroughThePendingCallbackAndKeepsTheTokenInTheKeyring)
{
    logtest::StderrCapture capture;
    QList<bool> completions;
    endPoint->setExternalAuthCompletedCallback([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
        completions.append(ok);
        // Told after the exchange: the token is there already.
        EXPECT_EQ(ok, endPoint->isSignedIn());
    });
    browser.onOpen = [](const QUrl &page) {
        const QString token = QUrlQuery(page).queryItemValue(QStringLiteral("oauth_token"));
        QMetaObject::invokeMethod(
            qApp,
            [token] {
                plat::UrlSchemeEvents::deliver(
                    QUrl(QStringLiteral("qlx://vortiq-zephro-auth?oauth_token=forged&oauth_verifier=V")));
                plat::UrlSchemeEvents::deliver(QUrl(QStringLiteral("qlx://vortiq-zephro-auth?oauth_token=") + token
                                                    + QStringLiteral("&oauth_verifier=V")));
                plat::UrlSchemeEvents::deliver(QUrl(QStringLiteral("qlx://vortiq-zephro-auth?oauth_token=") + token
                                                    + QStringLiteral("&oauth_verifier=V")));
            },
            Qt::QueuedConnection);
    };
    int calls = 0;
    endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
        ++calls;
        EXPECT_TRUE(ok);
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return calls > 0; }, 15000));
    vktest::waitUntil([&] { return endPoint->signedInUsername() == QLatin1String("Grace"); });
    vktest::spinEventLoop(200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completions, QList<bool> {true});
    EXPECT_EQ(service.server.count("POST", QStringLiteral("/oauth/access_token")), 1);
    EXPECT_EQ(service.badSignatures, 0);
    EXPECT_TRUE(endPoint->isSignedIn());
    EXPECT_EQ(endPoint->signedInUsername(), QStringLiteral("Grace"));
    ASSERT_FALSE(browser.opened.isEmpty());
    EXPECT_EQ(QUrlQuery(browser.opened.last()).queryItemValue(QStringLiteral("permission")), QStringLiteral("delete"));

    const auto oauth = endPoint->oAuthServiceDescription();
    const auto stored = plat::SecretStore::lookup(
        {oauth->keychainServiceName(), oauth->keychainAccountName(), VimeoPublishingEndPoint::kSecretGroup});
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, QByteArray("oauth_token=AT&oauth_token_secret=ATS"));
    const QByteArray settings = publishingtest::settingsFileBytes();
    EXPECT_TRUE(settings.contains("OAuth: Test: Vimeo"));
    const QString log = capture.text();
    for (const char *secret : {"ATS", "RTS", "oauth_verifier", "oauth_signature", "v2-secret"}) {
        EXPECT_FALSE(settings.contains(secret)) << secret;
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
    }

    // A new end point of the same service restores the sign-in from the keyring.
    auto again = PublishingEndPoint::endpointWithDescription<VimeoPublishingEndPoint>(QStringLiteral("Vimeo"), nullptr,
                                                                                      oauth);
    EXPECT_TRUE(again->isSignedIn());
    endPoint->signOut();
    EXPECT_FALSE(endPoint->isSignedIn());
    EXPECT_FALSE(plat::SecretStore::lookup({oauth->keychainServiceName(), oauth->keychainAccountName(),
                                            VimeoPublishingEndPoint::kSecretGroup})
                     .has_value());
}

TEST_F(VimeoPublishingEndPointTest, UploadsVerifiesCompletesAndSetsTheDetails)
{
    ASSERT_TRUE(signIn());
    endPoint->setTitle(QStringLiteral("A&B =C/d"), QStringLiteral("Text"), {QStringLiteral("x"), QStringLiteral("y z")},
                       true);
    const auto reports = publish(150000 / 2);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(std::get<2>(reports.last()))
        << qPrintable(std::get<3>(reports.last()) ? std::get<3>(reports.last())->localizedDescription() : "");
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto &r) { return std::get<1>(r); }), 1);
    EXPECT_EQ(endPoint->videoID(), QStringLiteral("777"));
    EXPECT_EQ(endPoint->publicationURL(), QUrl(QStringLiteral("https://vimeo.example/777")));
    EXPECT_GT(service.receivedUpload, 75000); // the file inside its multipart body
    EXPECT_EQ(service.badSignatures, 0);
    EXPECT_EQ(service.lastParameters.value(QStringLiteral("vimeo.videos.setTitle"))
                  .queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
              QStringLiteral("A&B =C/d"));
    EXPECT_EQ(service.lastParameters.value(QStringLiteral("vimeo.videos.addTags"))
                  .queryItemValue(QStringLiteral("tags"), QUrl::FullyDecoded),
              QStringLiteral("x,y z"));
    EXPECT_EQ(service.lastParameters.value(QStringLiteral("vimeo.videos.setPrivacy"))
                  .queryItemValue(QStringLiteral("privacy")),
              QStringLiteral("nobody"));
    const auto upload = std::find_if(service.server.requests.begin(), service.server.requests.end(),
                                     [](const vktest::TestRequest &r) { return r.path == QLatin1String("/upload"); });
    ASSERT_NE(upload, service.server.requests.end());
    EXPECT_TRUE(upload->header("content-type").startsWith("multipart/form-data"));
    EXPECT_TRUE(upload->body.contains("name=\"file_data\"; filename=\"movie.mov\""));
}

TEST_F(VimeoPublishingEndPointTest, EachFailingStepEndsTheUploadOnceWithItsMessage)
{
    ASSERT_TRUE(signIn());
    struct Case
    {
        QByteArray quota;
        qint64 adjust;
        QString failing;
        QString message;
    } cases[] = {
        {R"({"stat":"ok","user":{"upload_space":{"free":"2048","max":"900000"}}})", 0, QString(),
         QStringLiteral("Vimeo is reporting a maximum space available of 2kb. The video is 4kb, and won't fit")},
        {R"({"stat":"ok","user":{}})", 1, QString(),
         QStringLiteral("Failed upload, the upload did not complete successfully")},
        {R"({"stat":"ok"})", 0, QStringLiteral("vimeo.videos.setDescription"),
         QStringLiteral("Unable to perform vimeo call: Refused, Nope")},
    };
    for (const auto &c : cases) {
        service.quota = c.quota;
        service.chunkSizeAdjust = c.adjust;
        service.failingCall = c.failing;
        service.calls.clear();
        endPoint->setTitle(QString(), QStringLiteral("Text"), {}, false);
        const auto reports = publish(4096);
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto &r) { return std::get<1>(r); }), 1);
        EXPECT_FALSE(std::get<2>(reports.last()));
        const plat::ErrorPtr error = std::get<3>(reports.last());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), c.message);
        if (c.quota.contains("2048")) {
            EXPECT_FALSE(service.calls.contains(QStringLiteral("vimeo.videos.upload.getTicket")));
        }
    }
}

TEST_F(VimeoPublishingEndPointTest, CategoriesWithSubcategoriesAndDeletion)
{
    endPoint->discoverCategories();
    ASSERT_TRUE(vktest::waitUntil([&] { return endPoint->haveDiscoveredVideoCategories(); }));
    const QVariantList expected {QVariantMap {{QStringLiteral("value"), QStringLiteral("art")},
                                              {QStringLiteral("description"), QStringLiteral("Art")}},
                                 QVariantMap {{QStringLiteral("value"), QStringLiteral("paint")},
                                              {QStringLiteral("description"), QStringLiteral("Art - Painting")}},
                                 QVariantMap {{QStringLiteral("value"), QStringLiteral("music")},
                                              {QStringLiteral("description"), QStringLiteral("Music")}}};
    EXPECT_EQ(endPoint->categoriesList(), expected);
    EXPECT_EQ(service.badSignatures, 0);

    plat::ErrorPtr failure;
    endPoint->deleteFromServer([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &error) {
        EXPECT_FALSE(ok);
        failure = error;
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), QStringLiteral("We don't have a video-id to delete - aborted"));

    ASSERT_TRUE(signIn());
    endPoint->setVideoID(QStringLiteral("777"));
    int deletions = 0;
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        endPoint->deleteFromServer([&](const PublishingEndPointPtr &, bool ok, const plat::ErrorPtr &) {
            deletions += ok;
            done = true;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 15000));
    }
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(service.calls.count(QStringLiteral("vimeo.videos.delete")), 2);
}

TEST_F(VimeoPublishingEndPointTest, DetailsNotConfirmedWithinTenSecondsFailTheUpload)
{
    ASSERT_TRUE(signIn());
    service.quota = R"({"stat":"ok"})";
    service.slowCall = QStringLiteral("vimeo.videos.setTitle");
    endPoint->setTitle(QStringLiteral("Slow"), QString(), {}, false);
    const auto reports = publish(1000);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(std::get<1>(reports.last()));
    EXPECT_FALSE(std::get<2>(reports.last()));
    // Given up after its ten seconds, before the answer (due 11 s after the
    // call) could come.
    ASSERT_TRUE(service.slowCallArrived.isValid());
    EXPECT_GE(service.slowCallArrived.elapsed(), 9500);
    EXPECT_LT(service.slowCallArrived.elapsed(), 11000);
    ASSERT_TRUE(std::get<3>(reports.last()));
    EXPECT_EQ(std::get<3>(reports.last())->localizedDescription(),
              QStringLiteral("The video's details were not confirmed within 10 seconds"));
    EXPECT_EQ(endPoint->videoID(), QStringLiteral("777"));
}
