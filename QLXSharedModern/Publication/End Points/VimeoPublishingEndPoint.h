#pragma once
// The end point of the video service's REST interface version 2: OAuth 1.0a
// sign-in in the browser with the service calling back through the
// application's own scheme (only the callback that carries the pending
// request token counts), the access token in the Secret Service, categories,
// one multipart POST of the movie against an upload ticket, verification,
// completion and the video's tags, description, title and privacy; deletion.
//
// Parameters travel percent-encoded with the unreserved set; every request is
// signed with HMAC-SHA1 with the protocol parameters in the query. Logs carry
// no address with its query, token, verifier or signature.
//
// Threads: main thread. The request-token and access-token requests are
// synchronous (the main event loop turns meanwhile); the metadata calls are
// waited for at most 10 s.
#include "QLXSharedModern/Publication/End Points/OAuthEndPoint.h"

#include "Platform/Network/HttpClient.h"
#include "Platform/Network/OAuth1Signer.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <mutex>

class QLXSHAREDMODERN_EXPORT VimeoPublishingEndPoint : public OAuthEndPoint
{
public:
    static const QString kClassName; // "VimeoPublishingEndPoint"
    static const QString kErrorDomain; // "Vortiq/Vimeo"

    using FetchHandler = std::function<void(const QByteArray &data, const plat::ErrorPtr &error)>;
    using DataHandler = std::function<void(const QVariantMap &answer)>;

    // The OAuth 1 authentication: client, tokens and what the service told of
    // the account.
    struct Authentication
    {
        plat::OAuth1Signer signer;
        bool hasAccessToken = false;
        QVariantMap extra; // "serviceProvider", "email", "isVerified" when known
        bool canAuthorize() const { return hasAccessToken && !signer.token.isEmpty() && !signer.tokenSecret.isEmpty(); }
        QByteArray persistenceResponseString() const;
        void setKeysForResponseString(const QString &response);
        void reset();
    };

    VimeoPublishingEndPoint();
    ~VimeoPublishingEndPoint() override;

    void commonInit() override;
    void discoverCategories() override;
    bool isSignedIn() const override { return m_authentication.canAuthorize(); }
    bool supportsSignIn() const override { return true; }
    bool supportsCategories() const override { return true; }
    bool supportsPrivacy() const override { return true; }
    QString signedInUsername() const override;
    void publishFilePath(const QString &path, PublishingHandler handler) override;
    void removeCredentialsFromKeychain() override;
    void verifyExistingTokens(TokenCheckHandler handler) override;
    bool beginOAuthSignInProcess(plat::ErrorPtr *error = nullptr) override;
    void signOut() override;
    void deleteFromServer(DeleteHandler handler) override;
    void cancelPublishingOperation() override;
    QString publishingActionDescription() const override;
    void setServiceDescription(const ServiceDescriptionPtr &description) override;
    QString className() const override { return kClassName; }

    // --- Sign-in steps ------------------------------------------------------------
    bool restoreAuthFromKeychain();
    void updateLoggedInUser();
    bool needRequestToken() const { return m_oauthToken.isEmpty() || m_oauthTokenSecret.isEmpty(); }
    bool getRequestToken(plat::ErrorPtr *error);
    bool getAccessToken(plat::ErrorPtr *error);
    bool getAuthenticated(plat::ErrorPtr *error);
    // The browser's callback through the application's scheme.
    void getUrl(const QUrl &url);

    // --- Requests -----------------------------------------------------------------
    QUrl restAddress(const QString &call, const QList<QPair<QString, QString>> &parameters) const;
    bool performAuthenticatedRequest(const QString &call, const QList<QPair<QString, QString>> &parameters,
                                     FetchHandler handler);
    void performAuthenticatedVimeoMethod(const QString &call, const QList<QPair<QString, QString>> &parameters,
                                         PublishingHandler progressHandler, DataHandler dataHandler);
    static bool checkForVimeoError(const QVariantMap &answer, plat::ErrorPtr *error);
    static QVariantList buildFullCategoryListFrom(const QVariantList &categories);

    const Authentication &authentication() const { return m_authentication; }
    QString requestToken() const { return m_oauthToken; }
    static QString prefsKeyForName(const QString &name) { return QStringLiteral("OAuth: ") + name; }

protected:
    bool tokensWereRejected() const override { return m_tokensRejected; }

private:
    void checkUploadQuota(PublishingHandler handler);
    void createUploadTicket(PublishingHandler handler);
    void performUpload(PublishingHandler handler);
    void verifyUpload(PublishingHandler handler);
    void completeUpload(PublishingHandler handler);
    void updateMetadata(PublishingHandler handler);
    bool saveParamsToKeychain(plat::ErrorPtr *error = nullptr);
    bool removeParamsFromKeychain();
    QUrl webAddress(const QString &path) const;
    void fail(const PublishingHandler &handler, const plat::ErrorPtr &error);

    QUrl m_serviceAuthorizeURL;
    QUrl m_serviceAccessURL;
    QUrl m_serviceRequestURL;
    QString m_oauthToken;
    QString m_oauthTokenSecret;
    Authentication m_authentication;
    bool m_signInPending = false;
    quint64 m_urlHandlerToken = 0;
    QVariantMap m_uploadTicket;
    QString m_publishingPathToPublish;
    qint64 m_publishingPathLengthInBytes = 0;
    mutable std::mutex m_nameLock;
    QString m_vimeoUserDisplayName; // guarded by m_nameLock
    plat::HttpOperationPtr m_uploadOperation;
    bool m_tokensRejected = false;
    quint64 m_publication = 0;
};
