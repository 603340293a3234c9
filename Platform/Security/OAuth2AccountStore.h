#pragma once
// Accounts of OAuth 2 services: each one's tokens live in the Secret Service
// (SecretStore), never in settings or logs. The store is configured per
// account type (client, scopes, addresses, redirect), asks the user's browser
// for access, takes the redirect back (only while an access request is
// pending and only with its state), exchanges the code and announces the new
// account; it sends requests carrying an account's access token and renews
// an expired token with the refresh token before trying the request once more.
//
// Notifications (default centre, posted on the main thread):
//   kAccountsDidChangeNotification     user info kNewAccountKey: the new account
//   kDidFailToRequestAccessNotification user info kErrorKey: the error
//
// Threads: main thread. Secret Service calls block it briefly; no lock is
// held across them.
#include "PlatformSecurityExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Network/HttpClient.h"
#include "Platform/Network/OAuth2CodeFlow.h"

#include <QtCore/QHash>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace plat {

class PLAT_SECURITY_EXPORT OAuth2Account
{
public:
    QString identifier() const { return m_identifier; }
    QString accountType() const { return m_accountType; }
    OAuth2Tokens tokens() const { return m_tokens; }
    // Never the tokens: safe to log.
    QString description() const;

private:
    friend class OAuth2AccountStore;
    QString m_identifier;
    QString m_accountType;
    QString m_created;
    OAuth2Tokens m_tokens;
};
using OAuth2AccountPtr = std::shared_ptr<OAuth2Account>;

class PLAT_SECURITY_EXPORT OAuth2AccountStore
{
public:
    static const QString kAccountsDidChangeNotification; // "OAuth2AccountStoreAccountsDidChangeNotification"
    static const QString
        kDidFailToRequestAccessNotification; // "OAuth2AccountStoreDidFailToRequestAccessToAccountNotification"
    static const QString kNewAccountKey; // "NewAccount": QVariant holding an OAuth2AccountPtr
    static const QString kErrorKey; // "Error": QVariant holding an ErrorPtr
    static const QString kErrorDomain; // "plat.OAuth2AccountStore"

    using Opener = std::function<bool(const QUrl &url)>;
    using ResponseHandler = std::function<void(const HttpResponse &response)>;

    OAuth2AccountStore();
    static OAuth2AccountStore &sharedStore();

    void setKeychainServiceName(const QString &name) { m_serviceName = name; }
    void setKeychainGroup(const QString &group) { m_group = group; }
    QString keychainServiceName() const { return m_serviceName; }
    void setConfiguration(const QString &accountType, const OAuth2Configuration &configuration);
    std::optional<OAuth2Configuration> configuration(const QString &accountType) const;
    // How the authorisation page is shown (the desktop's browser by default).
    void setAuthorizationOpener(Opener opener) { m_opener = std::move(opener); }

    // Stored accounts, oldest first; empty on a Secret Service failure (error set).
    QList<OAuth2AccountPtr> accounts(ErrorPtr *error = nullptr) const;
    QList<OAuth2AccountPtr> accountsWithAccountType(const QString &accountType, ErrorPtr *error = nullptr) const;
    bool removeAccount(const OAuth2AccountPtr &account, ErrorPtr *error = nullptr);

    // Opens the authorisation page; the outcome comes by notification.
    void requestAccessToAccountWithType(const QString &accountType);
    bool isAccessRequestPending() const;
    // The redirect back from the browser. False (with the error) when no
    // request is pending, the address is not the configured redirect, or the
    // state does not match: such an address changes nothing. The service's
    // refusal with the right state ends the request with a failure
    // notification and also answers false.
    bool handleRedirectURL(const QUrl &url, ErrorPtr *error = nullptr);

    // A request with the account's access token ("Authorization: Bearer").
    // GET and DELETE carry the parameters in the query, other methods as a
    // form body. A 401 answer with a refresh token renews the token and
    // repeats the request once. Null (handler called with the error) when the
    // account has no token. When the renewal fails the handler gets a 401
    // only if the token endpoint refused the refresh token; any other failure
    // comes as an error without an HTTP answer.
    HttpOperationPtr performRequest(const QByteArray &method, const QUrl &url, const QVariantMap &parameters,
                                    const HttpHeaders &headers, const OAuth2AccountPtr &account,
                                    HttpClient::Progress sendProgress, ResponseHandler handler);

private:
    struct Pending
    {
        QString accountType;
        std::shared_ptr<OAuth2CodeFlow> flow;
    };
    bool saveAccount(const OAuth2AccountPtr &account, ErrorPtr *error);
    void postFailure(const ErrorPtr &error);
    HttpOperationPtr send(HttpRequest request, const OAuth2AccountPtr &account, bool mayRefresh,
                          HttpClient::Progress sendProgress, ResponseHandler handler);
    void refreshAndSend(const HttpRequest &request, const OAuth2AccountPtr &account, HttpClient::Progress sendProgress,
                        ResponseHandler handler);

    QString m_serviceName;
    QString m_group;
    QHash<QString, OAuth2Configuration> m_configurations;
    Opener m_opener;
    std::optional<Pending> m_pending;
};

} // namespace plat

Q_DECLARE_METATYPE(plat::OAuth2AccountPtr)
