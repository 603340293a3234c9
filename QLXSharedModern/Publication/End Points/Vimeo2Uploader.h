#pragma once
// The client of the video service's REST API v3.2 for one signed-in account:
// quota check, upload ticket, one streamed PUT of the whole file, completion;
// a video's title, description, privacy and tags; deleting a video; the
// category list. Its account half configures the OAuth 2 account store, takes
// the sign-in redirect (only while a sign-in is pending and with its state),
// finds and verifies stored accounts and signs out.
//
// Every endpoint text is joined to the API base address with exactly one
// slash; tags and video identifiers travel percent-encoded as one path
// segment. The uploader stores no token: they live in the account store.
//
// Threads: main thread. A synchronous request turns the main event loop in
// 0.2 s slices for at most 10 s, so the caller can be re-entered meanwhile.
// A synchronous request that is not answered in time is cancelled; its
// handler is dropped there and then, so a late answer changes nothing.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Network/HttpClient.h"
#include "Platform/Security/OAuth2AccountStore.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class QLXSHAREDMODERN_EXPORT Vimeo2Uploader : public std::enable_shared_from_this<Vimeo2Uploader>
{
public:
    using RequestHandler = std::function<void(const plat::HttpResponse &response)>;
    using ProgressHandler = std::function<void(bool finished, float fraction)>;
    using CompletionHandler =
        std::function<void(bool success, const QVariantMap &ticket, const QString &videoID, const plat::ErrorPtr &)>;
    using MetadataHandler = std::function<void(bool success, const plat::ErrorPtr &)>;
    using CategoriesHandler = std::function<void(bool success, const QVariantMap &json, const plat::ErrorPtr &)>;
    using AccountHandler = std::function<void(bool success, const plat::ErrorPtr &)>;

    static const QString kAccountType; // "Vimeo"
    static const QString kKeychainServiceName; // "Vortiq Zephro 2: Vimeo"
    static const QString kKeychainGroup; // "Vortiq Zephro 2"
    static const QString kRedirectURL; // "zephro://vortiq-zephro-two-auth"
    static const QByteArray kAcceptHeader; // "application/vnd.vimeo.*+json;version=3.2"
    static constexpr std::chrono::milliseconds kSyncTimeout {10000};

    // A new uploader with its account-store set-up done.
    static std::shared_ptr<Vimeo2Uploader> create();
    ~Vimeo2Uploader();

    // --- Requests -------------------------------------------------------------
    bool makeAuthenticatedRequestType(const QByteArray &method, const QString &endpoint,
                                      const plat::OAuth2AccountPtr &account, const QVariantMap &parameters,
                                      const plat::HttpHeaders &headers, RequestHandler handler);
    bool syncMakeAuthenticatedRequestType(const QByteArray &method, const QString &endpoint,
                                          const plat::OAuth2AccountPtr &account, const QVariantMap &parameters,
                                          const plat::HttpHeaders &headers, RequestHandler handler);
    // The limit of a synchronous request (kSyncTimeout unless changed; tests
    // shorten it).
    void setSyncTimeout(std::chrono::milliseconds timeout) { m_syncTimeout = timeout; }
    static bool extractJSONResponse(const plat::HttpResponse &response, QVariantMap *json, plat::ErrorPtr *error);
    static bool checkDictionaryContains(const QVariantMap &dictionary, const QString &key, plat::ErrorPtr *error);
    static QUrl addressForEndpoint(const QString &endpoint);
    // A tag with "/ % ^ & * space ! #" replaced by "-".
    static QString cleanTag(const QString &tag);

    // --- Service operations -----------------------------------------------------
    void uploadFile(const QUrl &fileURL, ProgressHandler progressHandler, CompletionHandler completionHandler);
    bool checkCurrentAccountWithinQuota(const QUrl &fileURL, plat::ErrorPtr *error);
    bool generateVimeoUploadTicket(QVariantMap *ticket, plat::ErrorPtr *error);
    void beginUploadFile(const QUrl &fileURL, const QVariantMap &ticket, CompletionHandler uploadHandler,
                         ProgressHandler progressHandler);
    void verifyUploadUsingVimeoTicket(const QVariantMap &ticket, const CompletionHandler &uploadHandler);
    void setMedataData(const QString &videoID, const QString &title, const QString &description,
                       const QStringList &tags, bool isPrivate, const MetadataHandler &handler);
    bool deleteVideoWithID(const QString &videoID, plat::ErrorPtr *error);
    void getVideoCategories(CategoriesHandler handler);
    void cancelUploadOperation();

    // --- Accounts ---------------------------------------------------------------
    void setupOAuth2();
    void getUrl(const QUrl &url);
    void findOrAuthorizeUserAccount(AccountHandler handler);
    plat::OAuth2AccountPtr findUserWithUploadScope();
    void requestNewVimeoOAuth2Account(AccountHandler handler);
    // YES when the service confirmed the account (status 200). *rejected is
    // set when the service refused the account's token (401 or 403).
    bool verifyAccount(const plat::OAuth2AccountPtr &account, plat::ErrorPtr *error, bool *rejected = nullptr);
    bool hasValidAccount() const { return m_account && !m_userAccount.isEmpty(); }
    QString signedInUsername() const;
    void useVimeoAccount(const plat::OAuth2AccountPtr &account) { m_account = account; }
    void removeAllAccountsFromAccountStore();
    void signOut();

    plat::OAuth2AccountPtr account() const { return m_account; }
    QVariantMap userAccount() const { return m_userAccount; }
    bool isUploading() const { return m_uploadOperation != nullptr; }

private:
    Vimeo2Uploader();
    plat::HttpOperationPtr startAuthenticatedRequest(const QByteArray &method, const QString &endpoint,
                                                     const plat::OAuth2AccountPtr &account,
                                                     const QVariantMap &parameters, const plat::HttpHeaders &headers,
                                                     RequestHandler handler);

    std::chrono::milliseconds m_syncTimeout = kSyncTimeout;
    plat::OAuth2AccountPtr m_account;
    QVariantMap m_userAccount;
    plat::HttpOperationPtr m_uploadOperation;
    AccountHandler m_OAuth2AccessTokenHandler;
    quint64 m_urlHandlerToken = 0;
    plat::ObservationToken m_accountsChangedToken;
    plat::ObservationToken m_accessFailedToken;
};
using Vimeo2UploaderPtr = std::shared_ptr<Vimeo2Uploader>;
