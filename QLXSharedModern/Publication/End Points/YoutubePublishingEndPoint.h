#pragma once
// The end point of the video service that signs in with OAuth 2 through a
// loopback redirect: the browser shows the service's page and comes back to a
// small server of ours on 127.0.0.1 (port 9932, or the next free one up to
// 9999), which takes one redirect whose state belongs to the pending sign-in;
// the redirect address names 127.0.0.1 itself, the address the server binds.
// The tokens live in the Secret Service. Uploads use the data API's
// resumable protocol (an interrupted transfer resumes where the service says
// it stopped; a local file error is final); an expired access token is
// renewed with the refresh token and the call is tried again once. Only the
// token endpoint's refusal of the refresh token counts as a rejected sign-in.
// The access token goes only over https to the service's own hosts: those of
// its user-information, data-API and upload addresses and the upload hosts
// setting.
//
// Threads: main thread. The sign-in is restored and the signed-in name read on
// the serial queue "com.qlx.v3.youtube", synchronously (a call already on it
// runs in place). The process-wide data-API authoriser is guarded by a lock
// of its own, never held across a call out.
#include "QLXSharedModern/Publication/End Points/OAuthEndPoint.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Network/HttpClient.h"
#include "Platform/Network/LoopbackRedirectServer.h"
#include "Platform/Network/OAuth2CodeFlow.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <memory>

// The sign-in of one account: client, redirect, tokens and the account's
// identity.
struct QLXSHAREDMODERN_EXPORT YouTubeAuthentication
{
    QString clientId;
    QString clientSecret;
    QUrl redirectUri;
    plat::OAuth2Tokens tokens;
    QString userID;
    QString userEmail;
    QString userEmailIsVerified;

    bool canAuthorize() const { return !tokens.accessToken.isEmpty() || !tokens.refreshToken.isEmpty(); }
    void reset();
    QByteArray persistenceData() const;
    bool restoreFromPersistenceData(const QByteArray &data);
};
using YouTubeAuthenticationPtr = std::shared_ptr<YouTubeAuthentication>;

class QLXSHAREDMODERN_EXPORT YoutubePublishingEndPoint : public OAuthEndPoint
{
public:
    static const QString kClassName; // "YoutubePublishingEndPoint"
    static const QString kUploadedVideoSettingsKey; // "uploadedYouTubeVideoJSON"
    static const QString kRequestLoggingCustomValueKey; // "logHTTPRequests"
    static constexpr qint32 kFirstPort = 9932;
    static constexpr qint32 kLastPort = 9999;

    YoutubePublishingEndPoint();
    ~YoutubePublishingEndPoint() override;

    void commonInit() override;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    void reloadFromDictionary(const QVariantMap &dictionary) override;
    void saveToDictionary(QVariantMap &dictionary) const override;
    void discoverCategories() override;
    bool isSignedIn() const override;
    bool supportsSignIn() const override { return true; }
    void publishFilePath(const QString &path, PublishingHandler handler) override;
    // (bytes sent, bytes in all)
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    // Uploads the file as a video described by `video` (its "snippet" and
    // "status" as the data API takes them) with the MIME type, reporting the
    // bytes sent; the handler is called as for publishFilePath().
    void uploadVideo(const QString &path, const QVariantMap &video, const QString &mimeType, UploadProgress progress,
                     PublishingHandler handler);
    // A data-API request with the account's authorisation: only to the
    // service's own addresses; an expired token is renewed once.
    plat::HttpOperationPtr dataAPIRequest(plat::HttpRequest request,
                                          std::function<void(const plat::HttpResponse &)> handler);
    void verifyExistingTokens(TokenCheckHandler handler) override;
    bool beginOAuthSignInProcess(plat::ErrorPtr *error = nullptr) override;
    void signOut() override;
    void deleteFromServer(DeleteHandler handler) override;
    bool verifyStateBeforeCommencingUpload() override;
    void cancelPublishingOperation() override;
    QString publishingActionDescription() const override;
    void setServiceDescription(const ServiceDescriptionPtr &description) override;
    QString signedInUsername() const override;
    QUrl callbackURLWithDefaultDefinedScheme() const override;
    QString className() const override { return kClassName; }

    qint32 serverListenPortNumber() const { return m_serverListenPortNumber; }
    bool startWebServer(plat::ErrorPtr *error);
    void stopLocalHTTPServer();
    bool isLocalHTTPServerRunning() const { return m_localHTTPServer && m_localHTTPServer->isListening(); }
    // The redirect server's answer to one request.
    plat::LoopbackAnswer answerRequest(const QString &path, const QUrlQuery &query);
    bool restoreAuthFromKeychain();
    void fetchUserInfo(std::function<void()> completion);
    void discoverCategoriesUsingDataAPI(const QVariantList &allowable);
    static bool isCategoryAllowable(const QVariantMap &item, const QVariantList &allowableList);
    static QString MIMETypeForFilename(const QString &fileName, const QString &defaultMIMEType);
    // The final error of a failed upload from the data API's error answer.
    static plat::ErrorPtr finalUploadError(const QByteArray &body, const plat::ErrorPtr &received);

    YouTubeAuthenticationPtr oAuth2Authentication() const { return m_oAuth2Authentication; }
    QVariantMap uploadedVideo() const { return m_uploadedVideo; }
    QUrl uploadLocationURL() const { return m_uploadLocationURL; }
    // The process-wide authoriser of data-API requests.
    static YouTubeAuthenticationPtr serviceAuthorizer();
    // Whether the access token may be sent to the address: https, and one of
    // the service's hosts (with its port).
    static bool isServiceAddress(const QUrl &url);
    static void setServiceAuthorizer(const YouTubeAuthenticationPtr &authentication);

protected:
    bool tokensWereRejected() const override { return m_tokensRejected; }

private:
    void exchangeCodeForAccessToken(const QString &code);
    void authFinished(bool ok, const plat::OAuth2Tokens &tokens, const plat::ErrorPtr &error);
    bool saveAuthToKeychain(plat::ErrorPtr *error = nullptr);
    // A data-API request with the bearer token; a 401 with a refresh token
    // renews the token and repeats the request once. An address that is not
    // the service's is refused without being contacted.
    plat::HttpOperationPtr authorizedRequest(plat::HttpRequest request, plat::HttpClient::Progress progress,
                                             std::function<void(const plat::HttpResponse &)> handler,
                                             bool mayRefresh = true);
    void checkAccessToken(TokenCheckHandler handler, bool mayRenew);
    void renewAccessTokenAndCheck(TokenCheckHandler handler);
    void adoptRenewedTokens(const plat::OAuth2Tokens &tokens);
    void startUploadSession(const QString &path, PublishingHandler handler);
    void transfer(const QString &path, qint64 offset, qint64 total, int resumesLeft, PublishingHandler handler);
    void finishUpload(const plat::HttpResponse &response, PublishingHandler handler);
    void logRequest(const plat::HttpRequest &request) const;

    qint32 m_serverListenPortNumber = kFirstPort;
    std::shared_ptr<plat::DispatchQueue> m_serializer;
    plat::HttpOperationPtr m_uploadFileTicket;
    YouTubeAuthenticationPtr m_oAuth2Authentication;
    plat::OAuth2CodeFlow m_flow;
    QUrl m_uploadLocationURL;
    QVariantMap m_uploadedVideo;
    QUrl m_serviceAuthURL;
    std::unique_ptr<plat::LoopbackRedirectServer> m_localHTTPServer;
    bool m_accessTokenExchangeRunning = false;
    bool m_tokensRejected = false;
    bool m_logRequests = false;
    quint64 m_publication = 0;
    // The video and MIME type of the next upload (uploadVideo); empty: made
    // from the end point's settings.
    QVariantMap m_videoResource;
    QString m_videoMimeType;
    UploadProgress m_uploadProgress;
};
