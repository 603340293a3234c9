#include "Platform/Security/OAuth2AccountStore.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Security/SecretStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>
#include <QtGui/QDesktopServices>

namespace plat {

const QString OAuth2AccountStore::kAccountsDidChangeNotification = QStringLiteral(
    "OAuth2AccountStoreAccountsDidChangeNotification");
const QString OAuth2AccountStore::kDidFailToRequestAccessNotification = QStringLiteral(
    "OAuth2AccountStoreDidFailToRequestAccessToAccountNotification");
const QString OAuth2AccountStore::kNewAccountKey = QStringLiteral("NewAccount");
const QString OAuth2AccountStore::kErrorKey = QStringLiteral("Error");
const QString OAuth2AccountStore::kErrorDomain = QStringLiteral("plat.OAuth2AccountStore");

namespace {

QByteArray secretOf(const QString &type, const OAuth2Tokens &tokens)
{
    QJsonObject object {{QStringLiteral("type"), type},
                        {QStringLiteral("access_token"), tokens.accessToken},
                        {QStringLiteral("refresh_token"), tokens.refreshToken},
                        {QStringLiteral("token_type"), tokens.tokenType}};
    if (tokens.expiresAt.isValid())
        object.insert(QStringLiteral("expires_at"), double(tokens.expiresAt.toSecsSinceEpoch()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString textField(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

bool sameRedirect(const QUrl &configured, const QUrl &received)
{
    return configured.scheme().compare(received.scheme(), Qt::CaseInsensitive) == 0
           && configured.host().compare(received.host(), Qt::CaseInsensitive) == 0
           && configured.port() == received.port()
           && (configured.path().isEmpty() ? QStringLiteral("/") : configured.path())
                  == (received.path().isEmpty() ? QStringLiteral("/") : received.path());
}

} // namespace

QString OAuth2Account::description() const
{
    return plat::format("<OAuth2Account %@ type %@>", m_identifier, m_accountType);
}

OAuth2AccountStore::OAuth2AccountStore()
    : m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{}

OAuth2AccountStore &OAuth2AccountStore::sharedStore()
{
    static OAuth2AccountStore *shared = new OAuth2AccountStore();
    return *shared;
}

void OAuth2AccountStore::setConfiguration(const QString &accountType, const OAuth2Configuration &configuration)
{
    m_configurations.insert(accountType, configuration);
}

std::optional<OAuth2Configuration> OAuth2AccountStore::configuration(const QString &accountType) const
{
    if (!m_configurations.contains(accountType))
        return std::nullopt;
    return m_configurations.value(accountType);
}

QList<OAuth2AccountPtr> OAuth2AccountStore::accounts(ErrorPtr *error) const
{
    QList<OAuth2AccountPtr> result;
    const auto stored = SecretStore::items(m_group, m_serviceName, error);
    if (!stored)
        return result;
    for (const auto &item : *stored) {
        const QJsonDocument document = QJsonDocument::fromJson(item.secret);
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        auto account = std::make_shared<OAuth2Account>();
        account->m_identifier = item.key.account;
        account->m_created = item.created;
        account->m_accountType = textField(object, "type");
        account->m_tokens.accessToken = textField(object, "access_token");
        account->m_tokens.refreshToken = textField(object, "refresh_token");
        account->m_tokens.tokenType = textField(object, "token_type");
        if (object.value(QLatin1String("expires_at")).isDouble())
            account->m_tokens.expiresAt = QDateTime::fromSecsSinceEpoch(
                qint64(object.value(QLatin1String("expires_at")).toDouble()), Qt::UTC);
        result.append(account);
    }
    return result;
}

QList<OAuth2AccountPtr> OAuth2AccountStore::accountsWithAccountType(const QString &accountType, ErrorPtr *error) const
{
    QList<OAuth2AccountPtr> result;
    for (const auto &account : accounts(error))
        if (account->accountType() == accountType)
            result.append(account);
    return result;
}

bool OAuth2AccountStore::removeAccount(const OAuth2AccountPtr &account, ErrorPtr *error)
{
    if (!account)
        return true;
    return SecretStore::remove({m_serviceName, account->identifier(), m_group}, error);
}

bool OAuth2AccountStore::saveAccount(const OAuth2AccountPtr &account, ErrorPtr *error)
{
    return SecretStore::store({m_serviceName, account->identifier(), m_group},
                              secretOf(account->accountType(), account->m_tokens),
                              plat::format("%@ sign-in", m_serviceName), error);
}

void OAuth2AccountStore::postFailure(const ErrorPtr &error)
{
    NotificationCenter::defaultCenter().post(kDidFailToRequestAccessNotification, this,
                                             {{kErrorKey, QVariant::fromValue(error)}});
}

void OAuth2AccountStore::requestAccessToAccountWithType(const QString &accountType)
{
    const auto config = configuration(accountType);
    if (!config) {
        postFailure(
            Error::make(kErrorDomain, 1, plat::format("No configuration for accounts of type %@", accountType)));
        return;
    }
    auto flow = std::make_shared<OAuth2CodeFlow>(*config);
    const QUrl address = flow->beginAuthorization();
    m_pending = Pending {accountType, flow};
    if (!m_opener || !m_opener(address)) {
        m_pending.reset();
        postFailure(Error::make(kErrorDomain, 2, QStringLiteral("The sign-in page could not be opened")));
    }
}

bool OAuth2AccountStore::isAccessRequestPending() const { return m_pending && m_pending->flow->isPending(); }

bool OAuth2AccountStore::handleRedirectURL(const QUrl &url, ErrorPtr *error)
{
    if (!isAccessRequestPending()) {
        if (error)
            *error = Error::make(kOAuth2ErrorDomain, kOAuth2NoPendingRequestError,
                                 QStringLiteral("No sign-in is pending"));
        return false;
    }
    if (!sameRedirect(m_pending->flow->configuration().redirectUrl, url)) {
        if (error)
            *error = Error::make(kOAuth2ErrorDomain, kOAuth2StateMismatchError,
                                 QStringLiteral("The address is not the sign-in redirect"));
        return false;
    }
    QString code;
    ErrorPtr redirectError;
    if (!m_pending->flow->takeRedirect(QUrlQuery(url), &code, &redirectError)) {
        if (error)
            *error = redirectError;
        if (redirectError && redirectError->code() != kOAuth2StateMismatchError) {
            // The right state with the service's refusal (or no code): the
            // request is over.
            m_pending.reset();
            postFailure(redirectError);
        }
        return false;
    }
    const Pending pending = *m_pending;
    m_pending.reset();
    pending.flow->exchangeCode(code, [this, pending](bool ok, const OAuth2Tokens &tokens, const ErrorPtr &failure) {
        if (!ok) {
            postFailure(failure);
            return;
        }
        auto account = std::make_shared<OAuth2Account>();
        account->m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        account->m_accountType = pending.accountType;
        account->m_tokens = tokens;
        ErrorPtr saveError;
        if (!saveAccount(account, &saveError)) {
            postFailure(saveError);
            return;
        }
        NotificationCenter::defaultCenter().post(kAccountsDidChangeNotification, this,
                                                 {{kNewAccountKey, QVariant::fromValue(account)}});
    });
    return true;
}

HttpOperationPtr OAuth2AccountStore::performRequest(const QByteArray &method, const QUrl &url,
                                                    const QVariantMap &parameters, const HttpHeaders &headers,
                                                    const OAuth2AccountPtr &account, HttpClient::Progress sendProgress,
                                                    ResponseHandler handler)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    QList<QPair<QString, QString>> pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs.append({it.key(), it.value().toString()});
    if (method == "GET" || method == "DELETE") {
        QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        for (const auto &pair : pairs) {
            if (!query.isEmpty())
                query += '&';
            query += HttpClient::percentEncodeUnreserved(pair.first) + '='
                     + HttpClient::percentEncodeUnreserved(pair.second);
        }
        request.url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    } else if (!pairs.isEmpty()) {
        request.setFormBody(pairs);
    }
    for (const auto &header : headers)
        request.setHeader(header.first, header.second);
    if (!account || account->m_tokens.accessToken.isEmpty()) {
        HttpResponse response;
        response.error = Error::make(kErrorDomain, 3, QStringLiteral("The account has no access token"));
        if (handler)
            handler(response);
        return nullptr;
    }
    if (account->m_tokens.isExpired() && !account->m_tokens.refreshToken.isEmpty()) {
        refreshAndSend(request, account, std::move(sendProgress), std::move(handler));
        return nullptr;
    }
    return send(request, account, true, std::move(sendProgress), std::move(handler));
}

HttpOperationPtr OAuth2AccountStore::send(HttpRequest request, const OAuth2AccountPtr &account, bool mayRefresh,
                                          HttpClient::Progress sendProgress, ResponseHandler handler)
{
    request.setHeader("Authorization", "Bearer " + account->m_tokens.accessToken.toUtf8());
    return HttpClient::start(request, sendProgress,
                             [this, request, account, mayRefresh, sendProgress, handler](const HttpResponse &response) {
                                 if (mayRefresh && response.isHttp && response.status == 401
                                     && !account->m_tokens.refreshToken.isEmpty()) {
                                     refreshAndSend(request, account, sendProgress, handler);
                                     return;
                                 }
                                 if (handler)
                                     handler(response);
                             });
}

void OAuth2AccountStore::refreshAndSend(const HttpRequest &request, const OAuth2AccountPtr &account,
                                        HttpClient::Progress sendProgress, ResponseHandler handler)
{
    const auto config = configuration(account->accountType());
    if (!config) {
        HttpResponse response;
        response.error = Error::make(kErrorDomain, 1, QStringLiteral("No configuration for the account's type"));
        if (handler)
            handler(response);
        return;
    }
    OAuth2CodeFlow flow(*config);
    flow.refresh(account->m_tokens.refreshToken, [this, request, account, sendProgress,
                                                  handler](bool ok, const OAuth2Tokens &tokens, const ErrorPtr &error) {
        if (!ok) {
            // Only the token endpoint's refusal of the refresh token says the
            // sign-in is over (answered as the service's 401); anything else
            // (no network, a server fault) is an error to try again later.
            HttpResponse response;
            if (OAuth2CodeFlow::isGrantRefused(error)) {
                response.isHttp = true;
                response.status = 401;
            }
            response.error = error;
            if (handler)
                handler(response);
            return;
        }
        account->m_tokens.accessToken = tokens.accessToken;
        account->m_tokens.expiresAt = tokens.expiresAt;
        if (!tokens.refreshToken.isEmpty())
            account->m_tokens.refreshToken = tokens.refreshToken;
        saveAccount(account, nullptr);
        HttpRequest again = request;
        send(again, account, false, sendProgress, handler);
    });
}

} // namespace plat
