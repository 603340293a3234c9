#include "Platform/Network/OAuth2CodeFlow.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Network/HttpClient.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>

namespace plat {

const QString kOAuth2ErrorDomain = QStringLiteral("plat.OAuth2");

namespace {

ErrorPtr oauthError(qint64 code, const QString &message) { return Error::make(kOAuth2ErrorDomain, code, message); }

} // namespace

OAuth2Tokens OAuth2Tokens::fromJson(const QByteArray &json, ErrorPtr *error)
{
    OAuth2Tokens tokens;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        if (error)
            *error = oauthError(kOAuth2BadTokenAnswerError, QStringLiteral("The token answer was not a JSON object"));
        return tokens;
    }
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("access_token")).isString())
        tokens.accessToken = object.value(QLatin1String("access_token")).toString();
    if (object.value(QLatin1String("refresh_token")).isString())
        tokens.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    if (object.value(QLatin1String("token_type")).isString())
        tokens.tokenType = object.value(QLatin1String("token_type")).toString();
    if (object.value(QLatin1String("expires_in")).isDouble()) {
        const double seconds = object.value(QLatin1String("expires_in")).toDouble();
        if (seconds > 0 && seconds < 1e9)
            tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(qint64(seconds));
    }
    if (tokens.accessToken.isEmpty() && error) {
        const QString serviceError = object.value(QLatin1String("error")).isString()
                                         ? object.value(QLatin1String("error")).toString()
                                         : QStringLiteral("no access token");
        *error = oauthError(kOAuth2BadTokenAnswerError,
                            plat::format("The service did not grant a token: %@", serviceError));
    }
    return tokens;
}

OAuth2CodeFlow::OAuth2CodeFlow(OAuth2Configuration configuration)
    : m_configuration(std::move(configuration))
{}

QString OAuth2CodeFlow::codeChallenge(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool OAuth2CodeFlow::isGrantRefused(const ErrorPtr &error)
{
    return error && error->domain() == kOAuth2ErrorDomain && error->code() == kOAuth2GrantRefusedError;
}

QString OAuth2CodeFlow::newState()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl OAuth2CodeFlow::beginAuthorization()
{
    m_pendingState = newState();
    // 32 random bytes: a verifier of 43 characters of the unreserved set.
    QByteArray verifierBytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(verifierBytes.data()), verifierBytes.size() / 4);
    m_codeVerifier = QString::fromLatin1(
        verifierBytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QUrl url = m_configuration.authorizationUrl;
    QList<QPair<QString, QString>> items {{QStringLiteral("response_type"), QStringLiteral("code")},
                                          {QStringLiteral("client_id"), m_configuration.clientId},
                                          {QStringLiteral("redirect_uri"), m_configuration.redirectUrl.toString()}};
    if (!m_configuration.scopes.isEmpty())
        items.append({QStringLiteral("scope"), m_configuration.scopes.join(' ')});
    items.append({QStringLiteral("state"), m_pendingState});
    items.append({QStringLiteral("code_challenge"), codeChallenge(m_codeVerifier)});
    items.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &item : items) {
        if (!query.isEmpty())
            query += '&';
        query += HttpClient::percentEncodeUnreserved(item.first) + '='
                 + HttpClient::percentEncodeUnreserved(item.second);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

bool OAuth2CodeFlow::takeRedirect(const QUrlQuery &query, QString *code, ErrorPtr *error)
{
    if (m_pendingState.isEmpty()) {
        if (error)
            *error = oauthError(kOAuth2NoPendingRequestError, QStringLiteral("No sign-in is pending"));
        return false;
    }
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (state.isEmpty() || state.size() != m_pendingState.size() || state != m_pendingState) {
        if (error)
            *error = oauthError(kOAuth2StateMismatchError,
                                QStringLiteral("The sign-in answer does not belong to the pending sign-in"));
        return false;
    }
    m_pendingState.clear();
    const QString serviceError = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!serviceError.isEmpty()) {
        if (error)
            *error = oauthError(kOAuth2ServiceRefusedError, plat::format("The service refused: %@", serviceError));
        return false;
    }
    const QString received = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (received.isEmpty()) {
        if (error)
            *error = oauthError(kOAuth2NoCodeError, QStringLiteral("The sign-in answer carried no code"));
        return false;
    }
    if (code)
        *code = received;
    return true;
}

void OAuth2CodeFlow::exchangeCode(const QString &code, TokenHandler handler) const
{
    QList<QPair<QString, QString>> form {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("redirect_uri"), m_configuration.redirectUrl.toString()},
                                         {QStringLiteral("client_id"), m_configuration.clientId},
                                         {QStringLiteral("client_secret"), m_configuration.clientSecret}};
    if (!m_codeVerifier.isEmpty())
        form.append({QStringLiteral("code_verifier"), m_codeVerifier});
    requestTokens(form, std::move(handler));
}

void OAuth2CodeFlow::refresh(const QString &refreshToken, TokenHandler handler) const
{
    requestTokens({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                   {QStringLiteral("refresh_token"), refreshToken},
                   {QStringLiteral("client_id"), m_configuration.clientId},
                   {QStringLiteral("client_secret"), m_configuration.clientSecret}},
                  std::move(handler));
}

void OAuth2CodeFlow::requestTokens(const QList<QPair<QString, QString>> &form, TokenHandler handler) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_configuration.tokenUrl;
    request.setFormBody(form);
    request.setHeader("Accept", "application/json");
    HttpClient::start(request, {}, [handler = std::move(handler)](const HttpResponse &response) {
        if (response.error) {
            handler(false, {}, response.error);
            return;
        }
        ErrorPtr error;
        const OAuth2Tokens tokens = OAuth2Tokens::fromJson(response.body, &error);
        const bool ok = response.isSuccess() && !tokens.accessToken.isEmpty();
        if (!ok) {
            const QJsonDocument answer = QJsonDocument::fromJson(response.body);
            const QJsonValue serviceError = answer.isObject() ? answer.object().value(QLatin1String("error"))
                                                              : QJsonValue();
            const bool refused = (response.isHttp && (response.status == 400 || response.status == 401))
                                 || (serviceError.isString()
                                     && serviceError.toString() == QLatin1String("invalid_grant"));
            const QString message = error ? error->localizedDescription()
                                          : plat::format("The token request failed with status %d", response.status);
            error = oauthError(refused ? kOAuth2GrantRefusedError : kOAuth2BadTokenAnswerError, message);
        }
        handler(ok, ok ? tokens : OAuth2Tokens {}, ok ? ErrorPtr() : error);
    });
}

} // namespace plat
