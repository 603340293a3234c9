#include "QLXSharedModern/Publication/End Points/Vimeo2Uploader.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Trust/HelpPageOpener.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Network/UrlSchemeEvents.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

const QString Vimeo2Uploader::kAccountType = QStringLiteral("Vimeo");
const QString Vimeo2Uploader::kKeychainServiceName = QStringLiteral("Vortiq Zephro 2: Vimeo");
const QString Vimeo2Uploader::kKeychainGroup = QStringLiteral("Vortiq Zephro 2");
const QString Vimeo2Uploader::kRedirectURL = QStringLiteral("%1://vortiq-zephro-two-auth").arg("zephro");
const QByteArray Vimeo2Uploader::kAcceptHeader = "application/vnd.vimeo.*+json;version=3.2";

namespace {

plat::HttpHeaders ticketHeaders()
{
    return {{"Accept", Vimeo2Uploader::kAcceptHeader}, {"Content-Type", "application/x-www-form-urlencoded"}};
}

QString pathSegment(const QString &text)
{
    return QString::fromLatin1(plat::HttpClient::percentEncodeUnreserved(text));
}

qint64 fileSize(const QString &path, plat::ErrorPtr *error)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        ErrorDomain::setError(error, "File %@ does not exist at path", path);
        return -1;
    }
    return info.size();
}

// The store's address of an error, for a failed verification's log line.
QString describe(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription() : QStringLiteral("(null)");
}

} // namespace

Vimeo2Uploader::Vimeo2Uploader() = default;

Vimeo2Uploader::~Vimeo2Uploader()
{
    plat::UrlSchemeEvents::clearHandler(m_urlHandlerToken);
    if (m_uploadOperation)
        m_uploadOperation->cancel();
}

std::shared_ptr<Vimeo2Uploader> Vimeo2Uploader::create()
{
    std::shared_ptr<Vimeo2Uploader> uploader(new Vimeo2Uploader());
    uploader->setupOAuth2();
    return uploader;
}

// --- Requests -------------------------------------------------------------------

QUrl Vimeo2Uploader::addressForEndpoint(const QString &endpoint)
{
    return PublishingServiceSettings::join(
        PublishingServiceSettings::address(PublishingServiceSettings::kVimeoAPIAddressKey), endpoint);
}

bool Vimeo2Uploader::makeAuthenticatedRequestType(const QByteArray &method, const QString &endpoint,
                                                  const plat::OAuth2AccountPtr &account, const QVariantMap &parameters,
                                                  const plat::HttpHeaders &headers, RequestHandler handler)
{
    if (!account) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No account specified, can't perform authenticated request");
        if (handler) {
            plat::HttpResponse none;
            none.error = error;
            handler(none);
        }
        return false;
    }
    startAuthenticatedRequest(method, endpoint, account, parameters, headers, std::move(handler));
    return true;
}

plat::HttpOperationPtr Vimeo2Uploader::startAuthenticatedRequest(const QByteArray &method, const QString &endpoint,
                                                                 const plat::OAuth2AccountPtr &account,
                                                                 const QVariantMap &parameters,
                                                                 const plat::HttpHeaders &headers,
                                                                 RequestHandler handler)
{
    const QUrl address = addressForEndpoint(endpoint);
    QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync, "Making %@ call: %@", QString::fromLatin1(method),
                 address.adjusted(QUrl::RemoveQuery));
    return plat::OAuth2AccountStore::sharedStore().performRequest(
        method, address, parameters, headers, account,
        [](qint64 sent, qint64 expected) {
            QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync, "Sent %lld of %lld", sent, expected);
        },
        std::move(handler));
}

bool Vimeo2Uploader::syncMakeAuthenticatedRequestType(const QByteArray &method, const QString &endpoint,
                                                      const plat::OAuth2AccountPtr &account,
                                                      const QVariantMap &parameters, const plat::HttpHeaders &headers,
                                                      RequestHandler handler)
{
    // What the answer may reach lives here, not in the caller's frame: the
    // caller's handler (which writes the caller's locals) is dropped when the
    // wait gives up, and an answer after that finds nothing to call.
    struct SyncCall
    {
        RequestHandler handler;
        bool done = false;
        bool givenUp = false;
    };
    if (!account) {
        // The handler hears at once that there is no account.
        makeAuthenticatedRequestType(method, endpoint, account, parameters, headers, std::move(handler));
        return true;
    }
    auto call = std::make_shared<SyncCall>();
    call->handler = std::move(handler);
    const plat::HttpOperationPtr operation = startAuthenticatedRequest(method, endpoint, account, parameters, headers,
                                                                       [call](const plat::HttpResponse &response) {
                                                                           if (call->givenUp)
                                                                               return;
                                                                           if (call->handler)
                                                                               call->handler(response);
                                                                           call->done = true;
                                                                       });
    plat::HttpClient::waitUntil([call] { return call->done; }, m_syncTimeout);
    if (call->done)
        return true;
    call->givenUp = true;
    call->handler = nullptr;
    if (operation)
        operation->cancel();
    QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync, "No answer to %@ %@ in time; it is given up",
                 QString::fromLatin1(method), endpoint);
    return false;
}

bool Vimeo2Uploader::extractJSONResponse(const plat::HttpResponse &response, QVariantMap *json, plat::ErrorPtr *error)
{
    if (!response.isHttp) {
        return !ErrorDomain::setError(error, "NSURLResponse not the expected HTTP response. Instead: %@",
                                      response.error ? response.error->localizedDescription()
                                                     : QStringLiteral("(null)"));
    }
    if (response.status != 200 && response.status != 201)
        return !ErrorDomain::setError(error, "Status code from Vimeo != 200. Instead: %d", response.status);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return !ErrorDomain::setError(error, "%@", parseError.errorString());
    if (!document.isObject())
        return !ErrorDomain::setError(error, "Didn't get an NSDictionary back from Vimeo. Got %@",
                                      QString::fromUtf8(response.body.left(200)));
    if (json)
        *json = document.object().toVariantMap();
    return true;
}

bool Vimeo2Uploader::checkDictionaryContains(const QVariantMap &dictionary, const QString &key, plat::ErrorPtr *error)
{
    const QVariant value = dictionary.value(key);
    if (!value.isValid() || value.isNull())
        return !ErrorDomain::setError(error, "The upload ticket doesn't contain a key '%@', which we need", key);
    return true;
}

QString Vimeo2Uploader::cleanTag(const QString &tag)
{
    static const QRegularExpression pattern(QStringLiteral("[/\\\\%^&* !%#*]"));
    QString cleaned = tag;
    cleaned.replace(pattern, QStringLiteral("-"));
    return cleaned;
}

// --- Upload ---------------------------------------------------------------------

void Vimeo2Uploader::uploadFile(const QUrl &fileURL, ProgressHandler progressHandler,
                                CompletionHandler completionHandler)
{
    plat::ErrorPtr error;
    if (!checkCurrentAccountWithinQuota(fileURL, &error)) {
        completionHandler(false, {}, QString(), error);
        return;
    }
    QVariantMap ticket;
    error = nullptr;
    if (!generateVimeoUploadTicket(&ticket, &error)) {
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Upload ticket creation error: %@", error);
        completionHandler(false, {}, QString(), error);
        return;
    }
    beginUploadFile(fileURL, ticket, std::move(completionHandler), std::move(progressHandler));
}

bool Vimeo2Uploader::checkCurrentAccountWithinQuota(const QUrl &fileURL, plat::ErrorPtr *error)
{
    const QString path = fileURL.toLocalFile();
    if (fileSize(path, nullptr) < 0)
        return !ErrorDomain::setError(error, "File %@ does not exist at path", fileURL);
    bool withinQuota = false;
    plat::ErrorPtr kept;
    const bool answered = syncMakeAuthenticatedRequestType(
        "GET", QStringLiteral("me"), m_account, {}, {}, [&](const plat::HttpResponse &response) {
            if (response.error && !response.isHttp) {
                kept = response.error;
                return;
            }
            QVariantMap json;
            plat::ErrorPtr extractError;
            if (!extractJSONResponse(response, &json, &extractError)) {
                kept = extractError;
                return;
            }
            const QVariant quota = json.value(QStringLiteral("upload_quota"));
            if (!quota.isValid()) {
                withinQuota = true;
                return;
            }
            const QVariant freeValue =
                quota.toMap().value(QStringLiteral("space")).toMap().value(QStringLiteral("free"));
            const quint64 freeSpace = freeValue.canConvert<double>() && freeValue.typeId() != QMetaType::QString
                                          ? quint64(qMax(0.0, freeValue.toDouble()))
                                          : 0;
            const qint64 size = qMax<qint64>(0, fileSize(path, nullptr));
            withinQuota = freeSpace >= quint64(size);
            if (!withinQuota)
                ErrorDomain::setError(&kept, "User quota exceeded. Want to upload %lld, but only have %lld free", size,
                                      qint64(freeSpace));
        });
    if (kept && error)
        *error = kept;
    return answered && withinQuota && !kept;
}

bool Vimeo2Uploader::generateVimeoUploadTicket(QVariantMap *ticket, plat::ErrorPtr *error)
{
    plat::ErrorPtr requestError;
    plat::ErrorPtr extractError;
    bool gotAnswer = false;
    QVariantMap received;
    const bool answered = syncMakeAuthenticatedRequestType(
        "POST", QStringLiteral("me/videos"), m_account, {{QStringLiteral("type"), QStringLiteral("streaming")}},
        ticketHeaders(), [&](const plat::HttpResponse &response) {
            if (response.error && !response.isHttp) {
                requestError = response.error;
                return;
            }
            if (extractJSONResponse(response, &received, &extractError)) {
                gotAnswer = true;
            } else {
                received.clear();
                QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                             "Failed to extract vimeo ticket object: %@", extractError);
            }
        });
    if (gotAnswer) {
        for (const QString &key : {QStringLiteral("uri"), QStringLiteral("complete_uri"), QStringLiteral("ticket_id"),
                                   QStringLiteral("upload_link_secure")}) {
            if (!checkDictionaryContains(received, key, error))
                return false;
        }
        // The transfer address comes from the answer: it must be https.
        const QUrl link(received.value(QStringLiteral("upload_link_secure")).toString(), QUrl::StrictMode);
        if (received.value(QStringLiteral("upload_link_secure")).typeId() != QMetaType::QString
            || link.scheme() != QLatin1String("https") || link.host().isEmpty())
            return !ErrorDomain::setError(error, "The upload ticket doesn't contain a key '%@', which we need",
                                          QStringLiteral("upload_link_secure"));
        if (ticket)
            *ticket = received;
        if (requestError && error)
            *error = requestError;
        return answered && !requestError;
    }
    if (error)
        *error = requestError ? requestError : extractError;
    return false;
}

void Vimeo2Uploader::beginUploadFile(const QUrl &fileURL, const QVariantMap &ticket, CompletionHandler uploadHandler,
                                     ProgressHandler progressHandler)
{
    plat::ErrorPtr error;
    if (!checkDictionaryContains(ticket, QStringLiteral("upload_link_secure"), &error)
        || !checkDictionaryContains(ticket, QStringLiteral("complete_uri"), &error)) {
        uploadHandler(false, ticket, QString(), error);
        return;
    }
    const QString path = fileURL.toLocalFile();
    const qint64 size = fileSize(path, &error);
    if (size < 0) {
        uploadHandler(false, ticket, QString(), error);
        return;
    }
    const QUrl link(ticket.value(QStringLiteral("upload_link_secure")).toString(), QUrl::StrictMode);
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Upload %@ to %@", fileURL,
                 link.adjusted(QUrl::RemoveQuery));
    plat::HttpRequest request;
    request.method = "PUT";
    request.url = link;
    request.setHeader("Content-Length", QByteArray::number(size));
    request.setHeader("Content-Type", "video/mp4");
    request.bodyFilePath = path;

    std::weak_ptr<Vimeo2Uploader> weak = shared_from_this();
    auto operationHolder = std::make_shared<plat::HttpOperationPtr>();
    auto operation = plat::HttpClient::start(
        request,
        [progressHandler, size](qint64 sent, qint64) {
            if (progressHandler)
                progressHandler(false, size == 0 ? 0.0f : float(sent) / float(size));
        },
        [weak, ticket, uploadHandler, progressHandler, operationHolder](const plat::HttpResponse &response) {
            auto strong = weak.lock();
            const plat::HttpOperationPtr operation = *operationHolder;
            if (strong && strong->m_uploadOperation == operation)
                strong->m_uploadOperation = nullptr;
            const bool cancelled = response.cancelled || (operation && operation->isCancelled());
            if (!cancelled && response.isSuccess()) {
                if (strong)
                    strong->verifyUploadUsingVimeoTicket(ticket, uploadHandler);
                return;
            }
            plat::ErrorPtr failure = response.error;
            if (!failure)
                ErrorDomain::setError(&failure, "The upload was refused with status %d", response.status);
            if (!cancelled)
                QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Upload failed: %@", failure);
            uploadHandler(false, ticket, QString(), failure);
            if (progressHandler)
                progressHandler(true, 1.0f);
        });
    *operationHolder = operation;
    m_uploadOperation = operation;
}

void Vimeo2Uploader::verifyUploadUsingVimeoTicket(const QVariantMap &ticket, const CompletionHandler &uploadHandler)
{
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Upload complete ... verify it (finish it)");
    plat::ErrorPtr kept;
    QString identifier;
    const QString completeURI = ticket.value(QStringLiteral("complete_uri")).toString();
    const bool answered = syncMakeAuthenticatedRequestType(
        "DELETE", completeURI, m_account, {}, {}, [&](const plat::HttpResponse &response) {
            if (!response.isHttp) {
                if (response.error) {
                    kept = response.error;
                    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Failed to complete, with: %@", kept);
                } else {
                    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                                 "Huh. Verification received %@, unexpected", QStringLiteral("nothing"));
                }
                return;
            }
            if (response.status < 200 || response.status >= 300) {
                ErrorDomain::setError(&kept, "Status code from Vimeo != 200. Instead: %d", response.status);
                QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Failed to complete, with: %@", kept);
                return;
            }
            QStringList names;
            for (const auto &pair : response.headers)
                names.append(QString::fromLatin1(pair.first));
            QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync, "Verification received headers: %@", names);
            const QString location = QString::fromUtf8(response.header("Location"));
            if (location.isEmpty())
                return;
            const qsizetype at = location.indexOf(QLatin1String("/videos/"));
            identifier = at >= 0 ? location.mid(at + 8) : location;
        });
    if (kept) {
        uploadHandler(false, ticket, QString(), kept);
        return;
    }
    if (!answered) {
        uploadHandler(false, ticket, QString(), nullptr);
        return;
    }
    uploadHandler(true, ticket, identifier, nullptr);
}

void Vimeo2Uploader::setMedataData(const QString &videoID, const QString &title, const QString &description,
                                   const QStringList &tags, bool isPrivate, const MetadataHandler &handler)
{
    const QString videoPath = QStringLiteral("videos/%1").arg(pathSegment(videoID));
    for (const QString &tag : tags) {
        const QString cleaned = cleanTag(tag);
        syncMakeAuthenticatedRequestType("PUT", QStringLiteral("%1/tags/%2").arg(videoPath, pathSegment(cleaned)),
                                         m_account, {}, {}, [cleaned](const plat::HttpResponse &response) {
                                             if (!response.isHttp)
                                                 QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync,
                                                              "Tag %@ was not set, %@", cleaned, response.error);
                                             QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync,
                                                          "Set tag: %@ = %@", cleaned, response.status);
                                         });
    }
    QVariantMap properties;
    if (!description.isEmpty())
        properties.insert(QStringLiteral("description"), description);
    if (!title.isEmpty())
        properties.insert(QStringLiteral("name"), title);
    if (isPrivate)
        properties.insert(QStringLiteral("privacy"), QStringLiteral("nobody"));
    bool result = true;
    if (!properties.isEmpty()) {
        int status = 0;
        const bool answered = syncMakeAuthenticatedRequestType(
            "PATCH", videoPath, m_account, properties, ticketHeaders(), [&](const plat::HttpResponse &response) {
                QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Set properties on %@ = %@", videoPath,
                             properties.keys());
                status = response.isHttp ? response.status : 0;
            });
        result = answered && status >= 200 && status <= 204;
    }
    if (handler)
        handler(result, nullptr);
}

bool Vimeo2Uploader::deleteVideoWithID(const QString &videoID, plat::ErrorPtr *)
{
    bool deleted = false;
    const bool answered = syncMakeAuthenticatedRequestType(
        "DELETE", QStringLiteral("/videos/%1").arg(pathSegment(videoID)), m_account, {}, {},
        [&](const plat::HttpResponse &response) {
            deleted = response.isHttp && response.status == 204;
            QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Delete returned : %@, %@", response.status,
                         response.error);
        });
    return answered && deleted;
}

void Vimeo2Uploader::getVideoCategories(CategoriesHandler handler)
{
    if (!m_account) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No account on Vimeo2Upload. That needs to be set first");
        handler(false, {}, error);
        return;
    }
    makeAuthenticatedRequestType("GET", QStringLiteral("categories"), m_account, {}, {},
                                 [handler](const plat::HttpResponse &response) {
                                     if (response.isHttp && response.status == 200) {
                                         QVariantMap json;
                                         plat::ErrorPtr error;
                                         const bool ok = extractJSONResponse(response, &json, &error);
                                         handler(ok, ok ? json : QVariantMap(), error);
                                         return;
                                     }
                                     handler(false, {}, response.error);
                                 });
}

void Vimeo2Uploader::cancelUploadOperation()
{
    if (m_uploadOperation)
        m_uploadOperation->cancel();
}

// --- Accounts -----------------------------------------------------------------------

void Vimeo2Uploader::setupOAuth2()
{
    const QUrl base = PublishingServiceSettings::address(PublishingServiceSettings::kVimeoAPIAddressKey);
    plat::OAuth2Configuration configuration;
    configuration.clientId = PublishingServiceSettings::text(PublishingServiceSettings::kVimeoClientIdentifierKey);
    configuration.clientSecret = PublishingServiceSettings::text(PublishingServiceSettings::kVimeoClientSecretKey);
    configuration.scopes = {QStringLiteral("upload"), QStringLiteral("delete"), QStringLiteral("edit")};
    configuration.authorizationUrl = PublishingServiceSettings::join(base, QStringLiteral("oauth/authorize"));
    configuration.tokenUrl = PublishingServiceSettings::join(base, QStringLiteral("oauth/access_token"));
    configuration.redirectUrl = QUrl(kRedirectURL);
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync,
                 "Setup Redirect URL so that app can handle Vimeo2 response redirect");

    std::weak_ptr<Vimeo2Uploader> weak = weak_from_this();
    m_urlHandlerToken = plat::UrlSchemeEvents::setHandler([weak](const QUrl &url) {
        if (auto strong = weak.lock())
            strong->getUrl(url);
    });
    auto &center = plat::NotificationCenter::defaultCenter();
    auto &store = plat::OAuth2AccountStore::sharedStore();
    m_accountsChangedToken = center.addObserver(
        plat::OAuth2AccountStore::kAccountsDidChangeNotification, &store, [weak](const plat::Notification &note) {
            auto strong = weak.lock();
            if (!strong)
                return;
            QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync, "New account: %@", note.name());
            const auto account =
                note.userInfo().value(plat::OAuth2AccountStore::kNewAccountKey).value<plat::OAuth2AccountPtr>();
            if (!account)
                return;
            plat::ErrorPtr error;
            const bool verified = strong->verifyAccount(account, &error);
            if (auto handler = strong->m_OAuth2AccessTokenHandler) {
                strong->m_OAuth2AccessTokenHandler = nullptr;
                handler(verified, error);
            }
        });
    m_accessFailedToken = center.addObserver(
        plat::OAuth2AccountStore::kDidFailToRequestAccessNotification, &store, [weak](const plat::Notification &note) {
            auto strong = weak.lock();
            if (!strong)
                return;
            if (auto handler = strong->m_OAuth2AccessTokenHandler) {
                strong->m_OAuth2AccessTokenHandler = nullptr;
                handler(false, note.userInfo().value(plat::OAuth2AccountStore::kErrorKey).value<plat::ErrorPtr>());
            }
        });
    store.setKeychainServiceName(kKeychainServiceName);
    store.setKeychainGroup(kKeychainGroup);
    store.setConfiguration(kAccountType, configuration);
    store.setAuthorizationOpener([](const QUrl &url) { return HelpPageOpener::openURL(url); });
}

void Vimeo2Uploader::getUrl(const QUrl &url)
{
    // The address carries the sign-in code: only its scheme and host are logged.
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Got URL request reply event: %@",
                 url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
    plat::ErrorPtr error;
    if (plat::OAuth2AccountStore::sharedStore().handleRedirectURL(url, &error))
        return;
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Failed to handle redirect URL: %@", error);
    // An address that does not belong to the pending sign-in is ignored: it
    // neither ends nor answers that sign-in.
    if (error && error->domain() == plat::kOAuth2ErrorDomain
        && (error->code() == plat::kOAuth2NoPendingRequestError || error->code() == plat::kOAuth2StateMismatchError))
        return;
    // The store has posted the failure for a refusal it took; the handler
    // hears it from that notification.
}

void Vimeo2Uploader::findOrAuthorizeUserAccount(AccountHandler handler)
{
    if (findUserWithUploadScope()) {
        handler(true, nullptr);
        return;
    }
    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                 "Failed to find user existing user ... request new access.");
    requestNewVimeoOAuth2Account(std::move(handler));
}

plat::OAuth2AccountPtr Vimeo2Uploader::findUserWithUploadScope()
{
    auto &store = plat::OAuth2AccountStore::sharedStore();
    for (const auto &candidate : store.accountsWithAccountType(kAccountType)) {
        plat::ErrorPtr error;
        bool rejected = false;
        if (verifyAccount(candidate, &error, &rejected))
            return candidate;
        if (rejected) {
            QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync,
                         "Error verifying %@, %@. This account will be removed.", candidate, describe(error));
            store.removeAccount(candidate);
        } else {
            // Offline, a time-out or a server fault says nothing about the
            // sign-in: it is kept for the next attempt.
            QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync, "Could not verify %@, %@; it is kept.",
                         candidate, describe(error));
        }
    }
    return nullptr;
}

void Vimeo2Uploader::requestNewVimeoOAuth2Account(AccountHandler handler)
{
    m_OAuth2AccessTokenHandler = std::move(handler);
    auto &store = plat::OAuth2AccountStore::sharedStore();
    store.requestAccessToAccountWithType(kAccountType);
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Made OAuth2 request... using store %@",
                 store.keychainServiceName());
}

bool Vimeo2Uploader::verifyAccount(const plat::OAuth2AccountPtr &account, plat::ErrorPtr *error, bool *rejected)
{
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Verifying account: %@", account);
    bool good = false;
    QVariantMap user;
    plat::ErrorPtr kept;
    int status = 0;
    const bool answered = syncMakeAuthenticatedRequestType(
        "GET", QStringLiteral("oauth/verify"), account, {}, {}, [&](const plat::HttpResponse &response) {
            if (response.error && !response.isHttp)
                kept = response.error;
            if (!response.isHttp)
                return;
            status = response.status;
            good = response.status == 200;
            QVariantMap json;
            plat::ErrorPtr extractError;
            if (extractJSONResponse(response, &json, &extractError)) {
                const QVariant record = json.value(QStringLiteral("user"));
                if (record.typeId() == QMetaType::QVariantMap)
                    user = record.toMap();
                else
                    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                                 "Could not get user from verify response");
            } else {
                QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                             "Couldn't parse the user account from the verify call");
            }
        });
    if (rejected)
        *rejected = answered && (status == 401 || status == 403);
    if (kept && error)
        *error = kept;
    const bool result = answered && good;
    if (result) {
        m_account = account;
        m_userAccount = user;
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Using account: %@",
                     user.value(QStringLiteral("name")).toString());
    }
    return result;
}

QString Vimeo2Uploader::signedInUsername() const
{
    if (!hasValidAccount())
        return QStringLiteral("");
    const QVariant name = m_userAccount.value(QStringLiteral("name"));
    return name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("");
}

void Vimeo2Uploader::removeAllAccountsFromAccountStore()
{
    auto &store = plat::OAuth2AccountStore::sharedStore();
    for (const auto &account : store.accounts())
        store.removeAccount(account);
}

void Vimeo2Uploader::signOut()
{
    m_account = nullptr;
    m_userAccount.clear();
}
