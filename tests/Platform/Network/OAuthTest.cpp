// OAuth 1 signatures and the OAuth 2 code flow: state checks and the token
// exchange against a local HTTPS token endpoint.
#include "tests/Platform/Network/TestHttpsServer.h"
#include "tests/support/VkTest.h"

#include "Platform/Network/OAuth1Signer.h"
#include "Platform/Network/OAuth2CodeFlow.h"

#include <gtest/gtest.h>

using plat::OAuth1Signer;
using plat::OAuth2CodeFlow;

TEST(OAuth1SignerTest, MatchesTheProtocolsWorkedExample)
{
    // The worked example of RFC 5849, the OAuth 1.0 protocol.
    OAuth1Signer signer;
    signer.consumerKey = QStringLiteral("dpf43f3p2l4k3l03");
    signer.consumerSecret = QStringLiteral("kd94hf93k423kf44");
    signer.token = QStringLiteral("nnch734d00sl2jdk");
    signer.tokenSecret = QStringLiteral("pfkkdhi9sl3r4s00");
    const QUrl url(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
    OAuth1Signer::Parameters protocol {{"oauth_consumer_key", "dpf43f3p2l4k3l03"}, {"oauth_token", "nnch734d00sl2jdk"},
                                       {"oauth_signature_method", "HMAC-SHA1"},    {"oauth_timestamp", "1191242096"},
                                       {"oauth_nonce", "kllo9940pd9333jh"},        {"oauth_version", "1.0"}};
    const QByteArray base = OAuth1Signer::signatureBaseString("GET", url, protocol);
    EXPECT_EQ(base, QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
                               "3Ddpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-"
                               "SHA1%26oauth_timestamp%3D1191242096%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%"
                               "3D1.0%26size%3Doriginal"));
    EXPECT_EQ(OAuth1Signer::signature(base, signer.consumerSecret, signer.tokenSecret),
              QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
}

TEST(OAuth1SignerTest, SignedAddressesVerifyAndTamperingIsCaught)
{
    OAuth1Signer signer;
    signer.consumerKey = QStringLiteral("key");
    signer.consumerSecret = QStringLiteral("sec ret&");
    signer.token = QStringLiteral("tok");
    signer.tokenSecret = QStringLiteral("tok/secret");
    const QUrl url(QStringLiteral("https://127.0.0.1:4443/api/rest/v2?format=json&method=vimeo.videos.setTitle"
                                  "&title=A%20b%26c"));
    const QUrl signedUrl = signer.signedUrl("GET", url);
    EXPECT_TRUE(OAuth1Signer::verify("GET", signedUrl, {}, signer.consumerSecret, signer.tokenSecret));
    EXPECT_FALSE(OAuth1Signer::verify("GET", signedUrl, {}, signer.consumerSecret, QStringLiteral("other")));
    EXPECT_FALSE(OAuth1Signer::verify("POST", signedUrl, {}, signer.consumerSecret, signer.tokenSecret));
    QUrl tampered = signedUrl;
    tampered.setQuery(signedUrl.query(QUrl::FullyEncoded).replace(QStringLiteral("A%20b"), QStringLiteral("B%20b")),
                      QUrl::StrictMode);
    EXPECT_FALSE(OAuth1Signer::verify("GET", tampered, {}, signer.consumerSecret, signer.tokenSecret));
}

TEST(OAuth2CodeFlowTest, RedirectsCountOnlyForThePendingStateAndOnlyOnce)
{
    OAuth2CodeFlow flow({QStringLiteral("client"),
                         QStringLiteral("secret"),
                         {QStringLiteral("upload")},
                         QUrl(QStringLiteral("https://auth.example/authorize")),
                         QUrl(),
                         QUrl(QStringLiteral("zephro://x"))});
    QString code;
    plat::ErrorPtr error;
    EXPECT_FALSE(flow.takeRedirect(QUrlQuery(QStringLiteral("code=c&state=s")), &code, &error));
    EXPECT_EQ(error->code(), plat::kOAuth2NoPendingRequestError);

    const QUrl address = flow.beginAuthorization();
    const QUrlQuery query(address);
    const QString state = query.queryItemValue(QStringLiteral("state"));
    EXPECT_GE(state.size(), 30);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), QStringLiteral("zephro://x"));
    EXPECT_NE(OAuth2CodeFlow::newState(), state);

    struct Case
    {
        QString query;
        bool accepted;
        qint64 errorCode;
    } cases[] = {
        {QStringLiteral("code=c"), false, plat::kOAuth2StateMismatchError},
        {QStringLiteral("code=c&state=forged"), false, plat::kOAuth2StateMismatchError},
        {QStringLiteral("code=c&state=") + state.left(state.size() - 1), false, plat::kOAuth2StateMismatchError},
        {QStringLiteral("code=the-code&state=") + state, true, 0},
        // The same redirect again: replayed.
        {QStringLiteral("code=the-code&state=") + state, false, plat::kOAuth2NoPendingRequestError},
    };
    for (const auto &c : cases) {
        error = nullptr;
        code.clear();
        EXPECT_EQ(flow.takeRedirect(QUrlQuery(c.query), &code, &error), c.accepted) << qPrintable(c.query);
        if (c.accepted)
            EXPECT_EQ(code, QStringLiteral("the-code"));
        else
            EXPECT_EQ(error->code(), c.errorCode) << qPrintable(c.query);
    }
    const QString second = QUrlQuery(flow.beginAuthorization()).queryItemValue(QStringLiteral("state"));
    EXPECT_FALSE(flow.takeRedirect(QUrlQuery(QStringLiteral("error=access_denied&state=") + second), &code, &error));
    EXPECT_EQ(error->code(), plat::kOAuth2ServiceRefusedError);
    EXPECT_FALSE(flow.isPending());
}

TEST(OAuth2CodeFlowTest, ExchangesTheCodeAndRefreshesAgainstTheTokenEndpoint)
{
    vktest::TestHttpsServer server;
    ASSERT_TRUE(server.start());
    server.handler = [](const vktest::TestRequest &request) {
        const QUrlQuery form = request.form();
        if (form.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("authorization_code"))
            return vktest::TestReply::json(R"({"access_token":"A1","refresh_token":"R1","expires_in":3600})");
        if (form.queryItemValue(QStringLiteral("refresh_token")) == QLatin1String("R1"))
            return vktest::TestReply::json(R"({"access_token":"A2","expires_in":"soon"})");
        return vktest::TestReply::json(R"({"error":"invalid_grant"})", 400);
    };
    OAuth2CodeFlow flow({QStringLiteral("client id"),
                         QStringLiteral("s&cret"),
                         {},
                         QUrl(),
                         server.url(QStringLiteral("/token")),
                         QUrl(QStringLiteral("http://localhost:9932"))});
    plat::OAuth2Tokens got;
    bool done = false;
    bool ok = false;
    flow.exchangeCode(QStringLiteral("c0de"),
                      [&](bool success, const plat::OAuth2Tokens &tokens, const plat::ErrorPtr &) {
                          ok = success;
                          got = tokens;
                          done = true;
                      });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.accessToken, QStringLiteral("A1"));
    EXPECT_EQ(got.refreshToken, QStringLiteral("R1"));
    EXPECT_TRUE(got.expiresAt.isValid());
    const QUrlQuery form = server.requests.last().form();
    EXPECT_EQ(form.queryItemValue(QStringLiteral("client_secret"), QUrl::FullyDecoded), QStringLiteral("s&cret"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("c0de"));

    done = false;
    flow.refresh(QStringLiteral("R1"), [&](bool success, const plat::OAuth2Tokens &tokens, const plat::ErrorPtr &) {
        ok = success;
        got = tokens;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.accessToken, QStringLiteral("A2"));
    EXPECT_FALSE(got.expiresAt.isValid()); // a text where a number belongs counts as absent

    done = false;
    plat::ErrorPtr failure;
    flow.refresh(QStringLiteral("stale"), [&](bool success, const plat::OAuth2Tokens &, const plat::ErrorPtr &error) {
        ok = success;
        failure = error;
        done = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return done; }));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->localizedDescription().contains(QStringLiteral("invalid_grant")));
}
