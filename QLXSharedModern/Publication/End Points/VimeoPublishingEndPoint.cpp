#include "QLXSharedModern/Publication/End Points/VimeoPublishingEndPoint.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Trust/HelpPageOpener.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Network/UrlSchemeEvents.h"
#include "Platform/Security/SecretStore.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>

#include <memory>

const QString VimeoPublishingEndPoint::kClassName = QStringLiteral("VimeoPublishingEndPoint");
const QString VimeoPublishingEndPoint::kErrorDomain = QStringLiteral("Vortiq/Vimeo");

namespace {

[[maybe_unused]] const bool kVimeoEndPointRegistered = plat::registerArchiveClassWhenLoaded<VimeoPublishingEndPoint>(
    VimeoPublishingEndPoint::kClassName, QStringLiteral("PublishingEndPoint"));

QVariantMap parseJson(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

QVariantMap mapAt(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// A JSON number, or a text of digits (the service sends both).
std::optional<qint64> integerAt(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    bool ok = false;
    const qint64 number = value.typeId() == QMetaType::QString  ? value.toString().toLongLong(&ok)
                          : value.typeId() == QMetaType::Double ? qint64(value.toDouble())
                                                                : 0;
    if (value.typeId() == QMetaType::Double)
        ok = true;
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

// --- Authentication ------------------------------------------------------------------

QByteArray VimeoPublishingEndPoint::Authentication::persistenceResponseString() const
{
    QList<QPair<QString, QString>> pairs {{QStringLiteral("oauth_token"), signer.token},
                                          {QStringLiteral("oauth_token_secret"), signer.tokenSecret}};
    for (const char *key : {"serviceProvider", "email", "isVerified"})
        if (extra.contains(QLatin1String(key)))
            pairs.append({QLatin1String(key), extra.value(QLatin1String(key)).toString()});
    QByteArray text;
    for (const auto &pair : pairs) {
        if (!text.isEmpty())
            text += '&';
        text += plat::HttpClient::percentEncodeUnreserved(pair.first) + '='
                + plat::HttpClient::percentEncodeUnreserved(pair.second);
    }
    return text;
}

void VimeoPublishingEndPoint::Authentication::setKeysForResponseString(const QString &response)
{
    const QVariantMap pairs = OAuthEndPoint::parseResponse(response);
    signer.token = pairs.value(QStringLiteral("oauth_token")).toString();
    signer.tokenSecret = pairs.value(QStringLiteral("oauth_token_secret")).toString();
    for (const char *key : {"serviceProvider", "email", "isVerified"})
        if (pairs.contains(QLatin1String(key)))
            extra.insert(QLatin1String(key), pairs.value(QLatin1String(key)));
}

void VimeoPublishingEndPoint::Authentication::reset()
{
    signer.token.clear();
    signer.tokenSecret.clear();
    signer.verifier.clear();
    hasAccessToken = false;
    extra.clear();
}

// --- Set-up ---------------------------------------------------------------------------

VimeoPublishingEndPoint::VimeoPublishingEndPoint() { setKeepsVideoID(true); }

VimeoPublishingEndPoint::~VimeoPublishingEndPoint()
{
    plat::UrlSchemeEvents::clearHandler(m_urlHandlerToken);
    if (m_uploadOperation)
        m_uploadOperation->cancel();
}

QUrl VimeoPublishingEndPoint::webAddress(const QString &path) const
{
    return PublishingServiceSettings::join(
        PublishingServiceSettings::address(PublishingServiceSettings::kVimeoWebAddressKey), path);
}

void VimeoPublishingEndPoint::commonInit()
{
    OAuthEndPoint::commonInit();
    m_serviceAuthorizeURL = webAddress(QStringLiteral("oauth/authorize"));
    m_serviceAuthorizeURL.setQuery(QStringLiteral("permission=delete"));
    m_serviceAccessURL = webAddress(QStringLiteral("oauth/access_token"));
    m_serviceRequestURL = webAddress(QStringLiteral("oauth/request_token"));
}

void VimeoPublishingEndPoint::setServiceDescription(const ServiceDescriptionPtr &description)
{
    OAuthEndPoint::setServiceDescription(description);
    const auto oauth = oAuthServiceDescription();
    m_authentication = Authentication();
    m_authentication.signer.consumerKey = oauth ? oauth->consumerKey() : QString();
    m_authentication.signer.consumerSecret = oauth ? oauth->consumerSecret() : QString();
    {
        std::lock_guard guard(m_nameLock);
        m_vimeoUserDisplayName.clear();
    }
    setSupportsPrivacy(true);
    setSupportsCategories(true);
    restoreAuthFromKeychain();
}

QString VimeoPublishingEndPoint::signedInUsername() const
{
    std::lock_guard guard(m_nameLock);
    return m_vimeoUserDisplayName;
}

QString VimeoPublishingEndPoint::publishingActionDescription() const
{
    return publishingLocalized(QStringLiteral("Uploading..."));
}

// --- Keychain ----------------------------------------------------------------------------

bool VimeoPublishingEndPoint::saveParamsToKeychain(plat::ErrorPtr *error)
{
    const auto oauth = oAuthServiceDescription();
    if (!oauth)
        return false;
    removeParamsFromKeychain();
    if (!m_authentication.canAuthorize())
        return false;
    if (!plat::SecretStore::store({oauth->keychainServiceName(), oauth->keychainAccountName(), kSecretGroup},
                                  m_authentication.persistenceResponseString(), oauth->keychainServiceName(), error))
        return false;
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setBool(true, prefsKeyForName(oauth->keychainServiceName()));
    defaults.synchronize();
    return true;
}

bool VimeoPublishingEndPoint::removeParamsFromKeychain()
{
    const auto oauth = oAuthServiceDescription();
    if (!oauth)
        return true;
    const plat::SecretItemKey key {oauth->keychainServiceName(), oauth->keychainAccountName(), kSecretGroup};
    if (!plat::SecretStore::lookup(key).has_value())
        return true;
    const bool removed = plat::SecretStore::remove(key);
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(prefsKeyForName(oauth->keychainServiceName()));
    return removed;
}

bool VimeoPublishingEndPoint::restoreAuthFromKeychain()
{
    m_authentication.signer.token.clear();
    m_authentication.hasAccessToken = false;
    const auto oauth = oAuthServiceDescription();
    if (!oauth || !plat::UserDefaults::standardUserDefaults().boolForKey(prefsKeyForName(oauth->keychainServiceName())))
        return false;
    const auto secret = plat::SecretStore::lookup(
        {oauth->keychainServiceName(), oauth->keychainAccountName(), kSecretGroup});
    if (!secret || secret->isEmpty())
        return false;
    m_authentication.setKeysForResponseString(QString::fromUtf8(*secret));
    m_authentication.hasAccessToken = true;
    if (!m_authentication.canAuthorize())
        return false;
    if (signedInUsername().isEmpty())
        updateLoggedInUser();
    return true;
}

void VimeoPublishingEndPoint::removeCredentialsFromKeychain() { removeParamsFromKeychain(); }

void VimeoPublishingEndPoint::updateLoggedInUser()
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedVimeoMethod(
        QStringLiteral("vimeo.people.getInfo"), {{QStringLiteral("user_id"), m_authentication.signer.token}},
        [](const PublishingEndPointPtr &, double, bool, bool, const plat::ErrorPtr &) { return false; },
        [weak](const QVariantMap &answer) {
            auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
            const QVariantMap person = mapAt(answer, "person");
            if (!strong || person.isEmpty())
                return;
            {
                std::lock_guard guard(strong->m_nameLock);
                strong->m_vimeoUserDisplayName = person.value(QStringLiteral("display_name")).toString();
            }
            ObjectAdditions::changedValueForKeyOnMainThread(strong, QStringLiteral("isSignedIn"));
            ObjectAdditions::changedValueForKeyOnMainThread(strong, QStringLiteral("signedInUsername"));
        });
}

// --- Requests ------------------------------------------------------------------------------

QUrl VimeoPublishingEndPoint::restAddress(const QString &call, const QList<QPair<QString, QString>> &parameters) const
{
    QUrl url = webAddress(QStringLiteral("api/rest/v2"));
    QByteArray query = "format=json&method=" + plat::HttpClient::percentEncodeUnreserved(call);
    for (const auto &pair : parameters)
        query += '&' + plat::HttpClient::percentEncodeUnreserved(pair.first) + '='
                 + plat::HttpClient::percentEncodeUnreserved(pair.second);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

bool VimeoPublishingEndPoint::performAuthenticatedRequest(const QString &call,
                                                          const QList<QPair<QString, QString>> &parameters,
                                                          FetchHandler handler)
{
    const QUrl url = restAddress(call, parameters);
    if (!url.isValid()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Unable to form a URL using: %@", call);
        handler({}, error);
        return false;
    }
    plat::HttpRequest request;
    request.url = m_authentication.signer.signedUrl("GET", url);
    OAuthEndPoint::setRequestUserAgent(request.headers);
    plat::HttpClient::start(request, {}, [handler](const plat::HttpResponse &response) {
        if (!response.isHttp || response.status >= 400) {
            plat::ErrorPtr error = response.error;
            if (!error)
                ErrorDomain::setError(&error, "The service answered with status %d", response.status);
            handler({}, error);
            return;
        }
        handler(response.body, nullptr);
    });
    return true;
}

bool VimeoPublishingEndPoint::checkForVimeoError(const QVariantMap &answer, plat::ErrorPtr *error)
{
    const QVariant stat = answer.value(QStringLiteral("stat"));
    if (!stat.isValid() || stat.toString() == QLatin1String("ok"))
        return true;
    QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync, "Failed with: %@", answer);
    const QVariantMap err = mapAt(answer, "err");
    qint64 code = 0;
    QString message = QStringLiteral("An operation on Vimeo failed");
    QString explanation = QStringLiteral("Error unknown");
    if (answer.contains(QStringLiteral("err"))) {
        explanation = err.value(QStringLiteral("expl")).toString();
        message = err.value(QStringLiteral("msg")).toString();
        code = err.value(QStringLiteral("code")).toString().toLongLong();
    }
    if (error)
        *error = ErrorQLXAdditions::errorWithDomainCode(kErrorDomain, code, "Unable to perform vimeo call: %@, %@",
                                                        message, explanation);
    return false;
}

void VimeoPublishingEndPoint::performAuthenticatedVimeoMethod(const QString &call,
                                                              const QList<QPair<QString, QString>> &parameters,
                                                              PublishingHandler progressHandler,
                                                              DataHandler dataHandler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedRequest(
        call, parameters, [weak, progressHandler, dataHandler](const QByteArray &data, const plat::ErrorPtr &error) {
            auto strong = weak.lock();
            if (!strong)
                return;
            if (error) {
                if (progressHandler)
                    progressHandler(strong, 1.0, true, false, error);
                return;
            }
            const QVariantMap answer = parseJson(data);
            plat::ErrorPtr serviceError;
            if (!checkForVimeoError(answer, &serviceError)) {
                if (progressHandler)
                    progressHandler(strong, 1.0, true, false, serviceError);
                return;
            }
            if (dataHandler)
                dataHandler(answer);
        });
}

// --- Sign-in ------------------------------------------------------------------------------

void VimeoPublishingEndPoint::verifyExistingTokens(TokenCheckHandler handler)
{
    m_tokensRejected = false;
    if (!m_authentication.canAuthorize() && !restoreAuthFromKeychain()) {
        handler(false, 0);
        return;
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedRequest(QStringLiteral("vimeo.oauth.checkAccessToken"), {},
                                [weak, handler](const QByteArray &data, const plat::ErrorPtr &error) {
                                    auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
                                    if (error) {
                                        handler(false, 0); // no answer: the stored sign-in stays
                                        return;
                                    }
                                    const bool ok = parseJson(data).value(QStringLiteral("stat")).toString()
                                                    == QLatin1String("ok");
                                    if (strong && !ok)
                                        strong->m_tokensRejected = true;
                                    handler(ok, 0);
                                });
}

bool VimeoPublishingEndPoint::beginOAuthSignInProcess(plat::ErrorPtr *error)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    m_urlHandlerToken = plat::UrlSchemeEvents::setHandler([weak](const QUrl &url) {
        if (auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock()))
            strong->getUrl(url);
    });
    m_authentication.signer.callback = callbackURLWithDefaultDefinedScheme().toString();
    plat::ErrorPtr failure;
    bool ok = true;
    if (needRequestToken())
        ok = getRequestToken(&failure);
    if (ok)
        ok = getAuthenticated(&failure);
    if (!ok) {
        if (error)
            *error = failure;
        if (auto handler = signInHandler())
            handler(shared_from_this(), false, failure);
    }
    return ok;
}

bool VimeoPublishingEndPoint::getRequestToken(plat::ErrorPtr *error)
{
    plat::OAuth1Signer signer = m_authentication.signer;
    signer.token.clear();
    signer.tokenSecret.clear();
    signer.verifier.clear();
    plat::HttpRequest request;
    request.url = signer.signedUrl("GET", m_serviceRequestURL);
    OAuthEndPoint::setRequestUserAgent(request.headers);
    const plat::HttpResponse response = plat::HttpClient::sendSync(request);
    if (!response.isSuccess()) {
        plat::ErrorPtr failure = response.error;
        if (!failure)
            ErrorDomain::setError(&failure, "The request token was refused with status %d", response.status);
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Error sending request: %@", failure);
        if (error)
            *error = failure;
        return false;
    }
    const QVariantMap pairs = parseResponse(QString::fromUtf8(response.body));
    if (!pairs.contains(QStringLiteral("oauth_token")) || !pairs.contains(QStringLiteral("oauth_token_secret"))) {
        ErrorDomain::setError(error, "The service did not hand out a request token");
        return false;
    }
    m_oauthToken = pairs.value(QStringLiteral("oauth_token")).toString();
    m_oauthTokenSecret = pairs.value(QStringLiteral("oauth_token_secret")).toString();
    return true;
}

bool VimeoPublishingEndPoint::getAuthenticated(plat::ErrorPtr *error)
{
    QUrl page = m_serviceAuthorizeURL;
    page.setQuery(page.query(QUrl::FullyEncoded) + QStringLiteral("&oauth_token=")
                      + QString::fromLatin1(plat::HttpClient::percentEncodeUnreserved(m_oauthToken)),
                  QUrl::StrictMode);
    m_signInPending = true;
    aboutToPerformExternalAuth();
    if (!HelpPageOpener::openURL(page, error)) {
        m_signInPending = false;
        return false;
    }
    return true;
}

void VimeoPublishingEndPoint::getUrl(const QUrl &url)
{
    const QVariantMap pairs = parseResponse(url.query(QUrl::FullyEncoded));
    const QString token = pairs.value(QStringLiteral("oauth_token")).toString();
    const QUrl expected = callbackURLWithDefaultDefinedScheme();
    // Only the callback of the pending sign-in, carrying its request token, counts.
    if (!m_signInPending || url.scheme() != expected.scheme() || url.host() != expected.host() || token.isEmpty()
        || token != m_oauthToken) {
        QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync, "Ignored an unexpected sign-in callback: %@",
                     url.adjusted(QUrl::RemoveQuery));
        return;
    }
    m_signInPending = false;
    m_authentication.signer.token = token;
    m_authentication.signer.verifier = pairs.value(QStringLiteral("oauth_verifier")).toString();
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    plat::DispatchQueue::main()->async([weak] {
        auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
        if (!strong)
            return;
        plat::ErrorPtr error;
        const bool ok = strong->getAccessToken(&error);
        // The browser step is told its outcome after the token exchange.
        strong->externalAuthenticationCompleted(ok, error);
        if (auto handler = strong->signInHandler())
            handler(strong, ok, error);
    });
}

bool VimeoPublishingEndPoint::getAccessToken(plat::ErrorPtr *error)
{
    plat::OAuth1Signer signer = m_authentication.signer;
    signer.tokenSecret = m_oauthTokenSecret;
    signer.callback.clear();
    plat::HttpRequest request;
    request.method = "POST";
    request.url = signer.signedUrl("POST", m_serviceAccessURL);
    OAuthEndPoint::setRequestUserAgent(request.headers);
    const plat::HttpResponse response = plat::HttpClient::sendSync(request);
    // A request token is good for one exchange.
    m_oauthToken.clear();
    m_oauthTokenSecret.clear();
    m_authentication.signer.verifier.clear();
    if (!response.isSuccess()) {
        plat::ErrorPtr failure = response.error;
        if (!failure)
            ErrorDomain::setError(&failure, "The access token was refused with status %d", response.status);
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Error sending request: %@", failure);
        if (error)
            *error = failure;
        m_authentication.signer.token.clear();
        return false;
    }
    const QVariantMap pairs = parseResponse(QString::fromUtf8(response.body));
    if (!pairs.contains(QStringLiteral("oauth_token")) || !pairs.contains(QStringLiteral("oauth_token_secret"))) {
        ErrorDomain::setError(error, "The service did not hand out an access token");
        m_authentication.signer.token.clear();
        return false;
    }
    m_authentication.setKeysForResponseString(QString::fromUtf8(response.body));
    m_authentication.hasAccessToken = true;
    if (isSignedIn())
        saveParamsToKeychain();
    else
        removeParamsFromKeychain();
    updateLoggedInUser();
    return true;
}

void VimeoPublishingEndPoint::signOut()
{
    m_authentication.reset();
    {
        std::lock_guard guard(m_nameLock);
        m_vimeoUserDisplayName.clear();
    }
    removeCredentialsFromKeychain();
    OAuthEndPoint::signOut();
}

// --- Categories -----------------------------------------------------------------------------

QVariantList VimeoPublishingEndPoint::buildFullCategoryListFrom(const QVariantList &categories)
{
    QVariantList list;
    for (const QVariant &entry : categories) {
        const QVariantMap category = entry.toMap();
        if (category.isEmpty())
            continue;
        const QString name = category.value(QStringLiteral("name")).toString();
        list.append(QVariantMap {{QStringLiteral("value"), category.value(QStringLiteral("word"))},
                                 {QStringLiteral("description"), name}});
        const QVariant sub = mapAt(category, "subcategories").value(QStringLiteral("subcategory"));
        QVariantList subs;
        if (sub.typeId() == QMetaType::QVariantList)
            subs = sub.toList();
        else if (sub.typeId() == QMetaType::QVariantMap)
            subs = {sub};
        for (const QVariant &child : subs) {
            if (child.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap subcategory = child.toMap();
            list.append(
                QVariantMap {{QStringLiteral("value"), subcategory.value(QStringLiteral("word"))},
                             {QStringLiteral("description"),
                              plat::format("%@ - %@", name, subcategory.value(QStringLiteral("name")).toString())}});
        }
    }
    return list;
}

void VimeoPublishingEndPoint::discoverCategories()
{
    // Signed by the application alone: no account token.
    plat::OAuth1Signer signer;
    signer.consumerKey = m_authentication.signer.consumerKey;
    signer.consumerSecret = m_authentication.signer.consumerSecret;
    signer.callback = callbackURLWithDefaultDefinedScheme().toString();
    QUrl url = webAddress(QStringLiteral("api/rest/v2"));
    url.setQuery(QStringLiteral("method=vimeo.categories.getAll&format=json"));
    plat::HttpRequest request;
    request.url = signer.signedUrl("GET", url);
    OAuthEndPoint::setRequestUserAgent(request.headers);
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    plat::HttpClient::start(request, {}, [weak](const plat::HttpResponse &response) {
        auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
        if (!strong)
            return;
        if (!response.isHttp) {
            strong->setHaveDiscoveredCategories(false, true, response.error);
            return;
        }
        const QVariant list = mapAt(parseJson(response.body), "categories").value(QStringLiteral("category"));
        strong->setCategoriesList(buildFullCategoryListFrom(list.toList()));
        strong->setHaveDiscoveredCategories(true, false, nullptr);
    });
}

// --- Upload ------------------------------------------------------------------------------------

void VimeoPublishingEndPoint::fail(const PublishingHandler &handler, const plat::ErrorPtr &error)
{
    m_uploadOperation = nullptr;
    handler(shared_from_this(), 1.0, true, false, error);
}

void VimeoPublishingEndPoint::publishFilePath(const QString &path, PublishingHandler handler)
{
    if (!handler)
        plat::Exception::raise(QStringLiteral("NoHanlder"),
                               "Must specify a publishing progress handler - it isn't optional");
    ++m_publication;
    m_publishingPathToPublish = path;
    const QFileInfo info(path);
    m_publishingPathLengthInBytes = info.isFile() ? info.size() : 0;
    checkUploadQuota(handler);
}

void VimeoPublishingEndPoint::checkUploadQuota(PublishingHandler handler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedVimeoMethod(
        QStringLiteral("vimeo.videos.upload.getQuota"), {}, handler, [weak, handler](const QVariantMap &answer) {
            auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
            if (!strong)
                return;
            const QVariantMap space = mapAt(mapAt(answer, "user"), "upload_space");
            if (!space.isEmpty()) {
                const auto max = integerAt(space, "max");
                const auto free = integerAt(space, "free");
                const quint64 limit = quint64(qMax<qint64>(0, max.value_or(0)));
                const quint64 available = free ? qMin<quint64>(quint64(qMax<qint64>(0, *free)), limit) : limit;
                if (quint64(strong->m_publishingPathLengthInBytes) > available) {
                    plat::ErrorPtr error;
                    ErrorDomain::setError(&error,
                                          "Vimeo is reporting a maximum space available of %dkb. The video is "
                                          "%dkb, and won't fit",
                                          qint64(available >> 10), strong->m_publishingPathLengthInBytes / 1024);
                    strong->fail(handler, error);
                    return;
                }
            }
            strong->createUploadTicket(handler);
        });
}

void VimeoPublishingEndPoint::createUploadTicket(PublishingHandler handler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedVimeoMethod(
        QStringLiteral("vimeo.videos.upload.getTicket"), {{QStringLiteral("upload_method"), QStringLiteral("post")}},
        handler, [weak, handler](const QVariantMap &answer) {
            auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
            if (!strong)
                return;
            const QVariantMap ticket = mapAt(answer, "ticket");
            if (ticket.isEmpty()) {
                plat::ErrorPtr error;
                ErrorDomain::setError(&error, "Unable to get the ticket from Vimeo upload ticket");
                strong->fail(handler, error);
                return;
            }
            strong->m_uploadTicket = ticket;
            QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Got upload ticket: %@",
                         ticket.value(QStringLiteral("id")).toString());
            strong->performUpload(handler);
        });
}

void VimeoPublishingEndPoint::performUpload(PublishingHandler handler)
{
    const QUrl endpoint(m_uploadTicket.value(QStringLiteral("endpoint")).toString(), QUrl::StrictMode);
    if (endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Unable to get the ticket from Vimeo upload ticket");
        fail(handler, error);
        return;
    }
    plat::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.parts.append({QStringLiteral("file_data"),
                          {},
                          m_publishingPathToPublish,
                          QFileInfo(m_publishingPathToPublish).fileName(),
                          "application/octet-stream"});
    OAuthEndPoint::setRequestUserAgent(request.headers);
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    const qint64 size = m_publishingPathLengthInBytes;
    const quint64 publication = m_publication;
    m_uploadOperation = plat::HttpClient::start(
        request,
        [weak, handler, size](qint64 sent, qint64) {
            if (auto strong = weak.lock())
                handler(strong, size == 0 ? 0.0 : qMin(1.0, double(sent) / double(size)), false, true, nullptr);
        },
        [weak, handler, publication](const plat::HttpResponse &response) {
            auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
            if (!strong || publication != strong->m_publication || response.cancelled)
                return; // a cancel is not reported by the end point
            strong->m_uploadOperation = nullptr;
            if (!response.isSuccess()) {
                plat::ErrorPtr error = response.error;
                if (!error)
                    ErrorDomain::setError(&error, "The upload was refused with status %d", response.status);
                strong->fail(handler, error);
                return;
            }
            strong->verifyUpload(handler);
        });
}

void VimeoPublishingEndPoint::verifyUpload(PublishingHandler handler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedVimeoMethod(
        QStringLiteral("vimeo.videos.upload.verifyChunks"),
        {{QStringLiteral("ticket_id"), m_uploadTicket.value(QStringLiteral("id")).toString()}}, handler,
        [weak, handler](const QVariantMap &answer) {
            auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
            if (!strong)
                return;
            const auto size = integerAt(mapAt(mapAt(mapAt(answer, "ticket"), "chunks"), "chunk"), "size");
            if (answer.value(QStringLiteral("stat")).toString() == QLatin1String("ok") && size
                && *size == strong->m_publishingPathLengthInBytes) {
                strong->completeUpload(handler);
                return;
            }
            plat::ErrorPtr error;
            ErrorDomain::setError(&error, "Failed upload, the upload did not complete successfully");
            strong->fail(handler, error);
        });
}

void VimeoPublishingEndPoint::completeUpload(PublishingHandler handler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    performAuthenticatedVimeoMethod(
        QStringLiteral("vimeo.videos.upload.complete"),
        {{QStringLiteral("ticket_id"), m_uploadTicket.value(QStringLiteral("id")).toString()},
         {QStringLiteral("filename"), QFileInfo(m_publishingPathToPublish).fileName()}},
        handler, [weak, handler](const QVariantMap &answer) {
            auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(weak.lock());
            if (!strong)
                return;
            QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Upload completed with: %@",
                         answer.value(QStringLiteral("stat")).toString());
            const QVariantMap ticket = mapAt(answer, "ticket");
            if (ticket.isEmpty()) {
                strong->fail(handler, ErrorQLXAdditions::errorWithDomain(QString(),
                                                                         "No ticket provided by Vimeo, upload failed"));
                return;
            }
            strong->setVideoID(ticket.value(QStringLiteral("video_id")).toString());
            strong->updateMetadata(handler);
        });
}

void VimeoPublishingEndPoint::updateMetadata(PublishingHandler handler)
{
    if (videoID().isEmpty()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error,
                              "Error updating Vimeo metadata, cannot proceed because I don't know what the videoID is");
        fail(handler, error);
        return;
    }
    struct Request
    {
        QString call;
        QList<QPair<QString, QString>> parameters;
        bool wantsInfo = false;
    };
    const QPair<QString, QString> video {QStringLiteral("video_id"), videoID()};
    QList<Request> queue {{QStringLiteral("vimeo.videos.getInfo"), {video}, true}};
    if (!lastUsedTags().isEmpty())
        queue.append(
            {QStringLiteral("vimeo.videos.addTags"), {video, {QStringLiteral("tags"), lastUsedTags().join(',')}}});
    if (!uploadDescription().isEmpty())
        queue.append({QStringLiteral("vimeo.videos.setDescription"),
                      {video, {QStringLiteral("description"), uploadDescription()}}});
    if (!uploadTitle().isEmpty())
        queue.append({QStringLiteral("vimeo.videos.setTitle"), {video, {QStringLiteral("title"), uploadTitle()}}});
    if (makePrivate())
        queue.append({QStringLiteral("vimeo.videos.setPrivacy"),
                      {video, {QStringLiteral("privacy"), QStringLiteral("nobody")}}});

    struct Shared
    {
        bool allSucceeded = true;
        plat::ErrorPtr lastError;
        int completed = 0;
    };
    auto shared = std::make_shared<Shared>();
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    for (const Request &request : queue) {
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Queue request: %@", request.call);
        performAuthenticatedVimeoMethod(
            request.call, request.parameters,
            [shared](const PublishingEndPointPtr &, double, bool, bool success, const plat::ErrorPtr &error) {
                if (!success) {
                    shared->allSucceeded = false;
                    shared->lastError = error;
                }
                ++shared->completed;
                return true;
            },
            [shared, weak, wantsInfo = request.wantsInfo, call = request.call](const QVariantMap &answer) {
                ++shared->completed;
                QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Executed request: %@. %d now completed.",
                             call, shared->completed);
                auto strong = weak.lock();
                if (!wantsInfo || !strong)
                    return;
                const QVariantList videos = answer.value(QStringLiteral("video")).toList();
                const QVariant urls = mapAt(videos.value(0).toMap(), "urls").value(QStringLiteral("url"));
                for (const QVariant &entry : urls.toList()) {
                    const QVariantMap url = entry.toMap();
                    if (url.value(QStringLiteral("type")).toString() != QLatin1String("video"))
                        continue;
                    const QUrl page(url.value(QStringLiteral("_content")).toString(), QUrl::StrictMode);
                    // An address from the answer is taken only when it is https.
                    if (page.scheme() == QLatin1String("https") && !page.host().isEmpty())
                        strong->setPublicationURL(page);
                    else
                        QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync,
                                     "Couldn't parse the thing '%@' into a URL for later use. Error: %@",
                                     url.value(QStringLiteral("_content")).toString(), QStringLiteral("not https"));
                    break;
                }
            });
    }
    const int expected = int(queue.size());
    const bool finished = plat::HttpClient::waitUntil([shared, expected] { return shared->completed >= expected; });
    auto strong = weak.lock();
    if (!strong)
        return;
    if (!finished) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "The video's details were not confirmed within 10 seconds");
        handler(strong, 1.0, true, false, error);
        return;
    }
    handler(strong, 1.0, true, shared->allSucceeded, shared->lastError);
}

// --- Deleting and cancelling --------------------------------------------------------------------

void VimeoPublishingEndPoint::deleteFromServer(DeleteHandler handler)
{
    if (videoID().isEmpty()) {
        if (handler)
            handler(shared_from_this(), false,
                    ErrorQLXAdditions::errorWithDomain(kClassName, "We don't have a video-id to delete - aborted"));
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "No video ID - cannot delete from Vimeo");
        return;
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    deleteOnceSignedIn(handler, [weak, handler](const PublishingEndPointPtr &endPoint) {
        auto strong = std::static_pointer_cast<VimeoPublishingEndPoint>(endPoint);
        const QString videoID = strong->videoID();
        strong->performAuthenticatedVimeoMethod(
            QStringLiteral("vimeo.videos.delete"), {{QStringLiteral("video_id"), videoID}},
            [handler](const PublishingEndPointPtr &endPoint, double, bool, bool, const plat::ErrorPtr &failure) {
                if (handler)
                    handler(endPoint, false, failure);
                return false;
            },
            [weak, handler, videoID](const QVariantMap &) {
                QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Deleted %@ from Vimeo", videoID);
                if (auto endPoint = weak.lock(); endPoint && handler)
                    handler(endPoint, true, nullptr);
            });
    });
}

void VimeoPublishingEndPoint::cancelPublishingOperation()
{
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Cancelling vimeo upload");
    ++m_publication;
    if (m_uploadOperation && !m_uploadOperation->isCancelled())
        m_uploadOperation->cancel();
    m_uploadOperation = nullptr;
    OAuthEndPoint::cancelPublishingOperation();
}
