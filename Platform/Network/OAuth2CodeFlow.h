#pragma once
// The OAuth 2 authorisation-code flow: the authorisation address with a fresh
// unguessable `state` and a proof key (PKCE, S256: the code's exchange sends
// the verifier whose hash the address carried), the check of a redirect (the pending state must match,
// and only once), the exchange of the code for tokens and the refresh of an
// expired access token. Token answers are outside input: every field is
// type-checked and a wrong type counts as absent.
//
// Threads: main thread (the exchange answers on the main queue).
#include "PlatformNetworkExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <functional>

namespace plat {

PLAT_NETWORK_EXPORT extern const QString kOAuth2ErrorDomain; // "plat.OAuth2"
enum OAuth2Error : qint64 {
    kOAuth2NoPendingRequestError = 1, // a redirect arrived while no sign-in was pending
    kOAuth2StateMismatchError = 2, // the redirect's state is not the pending one (forged or replayed)
    kOAuth2ServiceRefusedError = 3, // the redirect or the token answer carried an "error"
    kOAuth2NoCodeError = 4,
    kOAuth2BadTokenAnswerError = 5,
    // The token endpoint refused the grant (a 400 or 401 answer, or
    // "invalid_grant"): the code or the refresh token is no longer good.
    // Any other failure (no network, a server fault) says nothing about it.
    kOAuth2GrantRefusedError = 6,
};

struct PLAT_NETWORK_EXPORT OAuth2Configuration
{
    QString clientId;
    QString clientSecret;
    QStringList scopes;
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QUrl redirectUrl;
};

struct PLAT_NETWORK_EXPORT OAuth2Tokens
{
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // invalid: unknown
    QString tokenType;

    bool isExpired() const { return expiresAt.isValid() && QDateTime::currentDateTimeUtc() >= expiresAt; }
    // Fields of a JSON token answer, type-checked.
    static OAuth2Tokens fromJson(const QByteArray &json, ErrorPtr *error = nullptr);
};

class PLAT_NETWORK_EXPORT OAuth2CodeFlow
{
public:
    using TokenHandler = std::function<void(bool ok, const OAuth2Tokens &tokens, const ErrorPtr &error)>;

    OAuth2CodeFlow() = default;
    explicit OAuth2CodeFlow(OAuth2Configuration configuration);

    const OAuth2Configuration &configuration() const { return m_configuration; }
    void setConfiguration(const OAuth2Configuration &configuration) { m_configuration = configuration; }
    void setRedirectUrl(const QUrl &url) { m_configuration.redirectUrl = url; }

    // A new pending request: a fresh state; the address to open in the browser.
    QUrl beginAuthorization();
    bool isPending() const { return !m_pendingState.isEmpty(); }
    void cancelPending()
    {
        m_pendingState.clear();
        m_codeVerifier.clear();
    }

    // Checks a redirect's query: a pending request and its state, then either
    // the service's "error" or a "code". The pending request ends either way
    // when the state matched; a mismatched state leaves it pending.
    bool takeRedirect(const QUrlQuery &query, QString *code, ErrorPtr *error = nullptr);

    void exchangeCode(const QString &code, TokenHandler handler) const;
    void refresh(const QString &refreshToken, TokenHandler handler) const;

    static QString newState();
    // The PKCE challenge of a verifier: base64url(SHA-256(verifier)), unpadded.
    static QString codeChallenge(const QString &verifier);
    // True for an error that says the service refused the grant itself.
    static bool isGrantRefused(const ErrorPtr &error);

private:
    void requestTokens(const QList<QPair<QString, QString>> &form, TokenHandler handler) const;

    OAuth2Configuration m_configuration;
    QString m_pendingState;
    QString m_codeVerifier; // of the latest authorisation address, until its code is exchanged
};

} // namespace plat
