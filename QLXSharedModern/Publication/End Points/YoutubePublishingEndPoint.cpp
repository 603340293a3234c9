#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"
#include "QLXSharedModern/Publication/End Points/YouTubeVersion2CategoryLister.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Trust/HelpPageOpener.h"
#include "QLXShared/Source/Utils/QLXAlert.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/SecretStore.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrlQuery>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <algorithm>
#include <mutex>

const QString YoutubePublishingEndPoint::kClassName = QStringLiteral("YoutubePublishingEndPoint");
const QString YoutubePublishingEndPoint::kUploadedVideoSettingsKey = QStringLiteral("uploadedYouTubeVideoJSON");
const QString YoutubePublishingEndPoint::kRequestLoggingCustomValueKey = QStringLiteral("logHTTPRequests");

namespace {

[[maybe_unused]] const bool kYoutubeEndPointRegistered =
    plat::registerArchiveClassWhenLoaded<YoutubePublishingEndPoint>(YoutubePublishingEndPoint::kClassName,
                                                                    QStringLiteral("PublishingEndPoint"));

std::mutex &authorizerLock()
{
    static std::mutex lock;
    return lock;
}

YouTubeAuthenticationPtr &authorizerSlot()
{
    static YouTubeAuthenticationPtr slot; // guarded by authorizerLock()
    return slot;
}

const char *const kOkTemplate =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title><!--TITLE--></title>"
    "<link rel=\"stylesheet\" href=\"<!--ROOT-->authentication.css\"></head><body>"
    "<h1><!--TITLE--></h1><p>You are signed in to <!--SERVICE_NAME-->. You can close this page and return to "
    "<!--APP_NAME-->.</p></body></html>";
const char *const kFailedTemplate =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title><!--TITLE--></title>"
    "<link rel=\"stylesheet\" href=\"<!--ROOT-->authentication.css\"></head><body>"
    "<h1><!--TITLE--></h1><p><!--SERVICE_NAME--> did not sign you in: <!--ERROR_STRING--></p>"
    "<p>Return to <!--APP_NAME--> to try again.</p></body></html>";
const char *const kStyleSheet = "body{font-family:sans-serif;margin:3em;color:#222}h1{font-weight:500}";

QString resourceText(const QString &name, const QString &type, const char *fallback)
{
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("%1.%2").arg(name, type));
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll());
    return QString::fromUtf8(fallback);
}

QJsonObject objectAt(const QJsonValue &value) { return value.isObject() ? value.toObject() : QJsonObject(); }
QString textAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

// --- Authentication -------------------------------------------------------------------

void YouTubeAuthentication::reset()
{
    tokens = {};
    userID.clear();
    userEmail.clear();
    userEmailIsVerified.clear();
}

QByteArray YouTubeAuthentication::persistenceData() const
{
    QJsonObject object {{QStringLiteral("access_token"), tokens.accessToken},
                        {QStringLiteral("refresh_token"), tokens.refreshToken},
                        {QStringLiteral("email"), userEmail},
                        {QStringLiteral("userID"), userID},
                        {QStringLiteral("isVerified"), userEmailIsVerified}};
    if (tokens.expiresAt.isValid())
        object.insert(QStringLiteral("expires_at"), double(tokens.expiresAt.toSecsSinceEpoch()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool YouTubeAuthentication::restoreFromPersistenceData(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    tokens.accessToken = textAt(object, "access_token");
    tokens.refreshToken = textAt(object, "refresh_token");
    tokens.expiresAt = object.value(QLatin1String("expires_at")).isDouble() ? QDateTime::fromSecsSinceEpoch(
                           qint64(object.value(QLatin1String("expires_at")).toDouble()), Qt::UTC)
                                                                            : QDateTime();
    userEmail = textAt(object, "email");
    userID = textAt(object, "userID");
    userEmailIsVerified = textAt(object, "isVerified");
    return canAuthorize();
}

YouTubeAuthenticationPtr YoutubePublishingEndPoint::serviceAuthorizer()
{
    std::lock_guard guard(authorizerLock());
    return authorizerSlot();
}

void YoutubePublishingEndPoint::setServiceAuthorizer(const YouTubeAuthenticationPtr &authentication)
{
    std::lock_guard guard(authorizerLock());
    authorizerSlot() = authentication;
}

bool YoutubePublishingEndPoint::isServiceAddress(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    QList<QUrl> origins = PublishingServiceSettings::hosts(PublishingServiceSettings::kYouTubeUploadHostsKey);
    for (const QString &key :
         {PublishingServiceSettings::kYouTubeUserInfoAddressKey, PublishingServiceSettings::kYouTubeDataAPIAddressKey,
          PublishingServiceSettings::kYouTubeUploadAddressKey})
        origins.append(PublishingServiceSettings::address(key));
    return std::any_of(origins.cbegin(), origins.cend(), [&url](const QUrl &origin) {
        return origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 && origin.port(443) == url.port(443);
    });
}

// --- Set-up -----------------------------------------------------------------------------

YoutubePublishingEndPoint::YoutubePublishingEndPoint()
    : m_oAuth2Authentication(std::make_shared<YouTubeAuthentication>())
{}

YoutubePublishingEndPoint::~YoutubePublishingEndPoint()
{
    stopLocalHTTPServer();
    if (m_uploadFileTicket)
        m_uploadFileTicket->cancel();
}

void YoutubePublishingEndPoint::commonInit()
{
    OAuthEndPoint::commonInit();
    if (!m_serializer)
        m_serializer = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.v3.youtube"));
    m_serviceAuthURL = PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeAuthorizationAddressKey);
    setSupportsPrivacy(true);
    setSupportsCategories(true);
    m_serverListenPortNumber = kFirstPort;
}

void YoutubePublishingEndPoint::setServiceDescription(const ServiceDescriptionPtr &description)
{
    OAuthEndPoint::setServiceDescription(description);
    const auto oauth = oAuthServiceDescription();
    m_oAuth2Authentication = std::make_shared<YouTubeAuthentication>();
    m_oAuth2Authentication->clientId = oauth ? oauth->consumerKey() : QString();
    m_oAuth2Authentication->clientSecret = oauth ? oauth->consumerSecret() : QString();
    plat::OAuth2Configuration configuration;
    configuration.clientId = m_oAuth2Authentication->clientId;
    configuration.clientSecret = m_oAuth2Authentication->clientSecret;
    configuration.scopes = {QStringLiteral("https://www.googleapis.com/auth/youtube"), QStringLiteral("email")};
    configuration.authorizationUrl = m_serviceAuthURL;
    configuration.tokenUrl = PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeTokenAddressKey);
    m_flow.setConfiguration(configuration);
    setServiceAuthorizer(m_oAuth2Authentication);
    restoreAuthFromKeychain();
    const QVariant logging = oauth ? oauth->customValue(kRequestLoggingCustomValueKey) : QVariant();
    m_logRequests = logging.typeId() == QMetaType::Bool                                      ? logging.toBool()
                    : logging.canConvert<double>() && logging.typeId() != QMetaType::QString ? logging.toDouble() != 0
                                                                                             : false;
}

// --- Archive ------------------------------------------------------------------------------

void YoutubePublishingEndPoint::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    OAuthEndPoint::encodeWithCoder(coder);
    if (!m_uploadedVideo.isEmpty())
        coder.encodeVariantMap(m_uploadedVideo, QStringLiteral("uploadedVideoJSON"));
}

bool YoutubePublishingEndPoint::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!OAuthEndPoint::initWithCoder(coder))
        return false;
    if (coder.containsValueForKey(QStringLiteral("uploadedVideoJSON")))
        m_uploadedVideo = coder.decodeVariantMap(QStringLiteral("uploadedVideoJSON"));
    return true;
}

void YoutubePublishingEndPoint::reloadFromDictionary(const QVariantMap &dictionary)
{
    const QVariant video = dictionary.value(kUploadedVideoSettingsKey);
    if (video.typeId() == QMetaType::QVariantMap)
        m_uploadedVideo = video.toMap();
    OAuthEndPoint::reloadFromDictionary(dictionary);
}

void YoutubePublishingEndPoint::saveToDictionary(QVariantMap &dictionary) const
{
    OAuthEndPoint::saveToDictionary(dictionary);
    if (!m_uploadedVideo.isEmpty())
        dictionary.insert(kUploadedVideoSettingsKey, m_uploadedVideo);
}

// --- Sign-in state ---------------------------------------------------------------------------

QString YoutubePublishingEndPoint::signedInUsername() const
{
    QString name;
    auto read = [&] {
        const auto authorizer = serviceAuthorizer();
        if (authorizer && authorizer->canAuthorize() && !authorizer->userEmail.isEmpty())
            name = authorizer->userEmail;
    };
    if (!m_serializer || m_serializer->isCurrent())
        read();
    else
        m_serializer->sync(read);
    return name;
}

bool YoutubePublishingEndPoint::isSignedIn() const { return !signedInUsername().isNull(); }

QUrl YoutubePublishingEndPoint::callbackURLWithDefaultDefinedScheme() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The address the redirect server binds: a name could resolve to the
    // IPv6 loopback, where another program may listen on the same port.
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_serverListenPortNumber);
    return url;
}

bool YoutubePublishingEndPoint::saveAuthToKeychain(plat::ErrorPtr *error)
{
    const auto oauth = oAuthServiceDescription();
    if (!oauth)
        return false;
    return plat::SecretStore::store({oauth->keychainServiceName(), oauth->keychainAccountName(), kSecretGroup},
                                    m_oAuth2Authentication->persistenceData(), oauth->keychainServiceName(), error);
}

bool YoutubePublishingEndPoint::restoreAuthFromKeychain()
{
    const auto oauth = oAuthServiceDescription();
    if (!oauth || oauth->keychainServiceName().isEmpty())
        return false;
    bool restored = false;
    auto restore = [&] {
        plat::ErrorPtr error;
        const auto secret = plat::SecretStore::lookup(
            {oauth->keychainServiceName(), oauth->keychainAccountName(), kSecretGroup}, &error);
        if (!secret)
            return;
        restored = m_oAuth2Authentication->restoreFromPersistenceData(*secret);
    };
    if (m_serializer->isCurrent())
        restore();
    else
        m_serializer->sync(restore);
    if (restored) {
        setServiceAuthorizer(m_oAuth2Authentication);
        if (signedInUsername().isNull())
            fetchUserInfo(nullptr);
    }
    return restored;
}

void YoutubePublishingEndPoint::logRequest(const plat::HttpRequest &request) const
{
    // Method and address without its query: never a header, token or code.
    if (m_logRequests)
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "HTTP %@ %@", QString::fromLatin1(request.method),
                     request.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
}

plat::HttpOperationPtr YoutubePublishingEndPoint::authorizedRequest(
    plat::HttpRequest request, plat::HttpClient::Progress progress,
    std::function<void(const plat::HttpResponse &)> handler, bool mayRefresh)
{
    if (!isServiceAddress(request.url)) {
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Not sending the sign-in to %@",
                     request.url.adjusted(QUrl::RemoveQuery | QUrl::RemovePath | QUrl::RemoveUserInfo));
        plat::HttpResponse refused;
        ErrorDomain::setError(&refused.error, "The address %@ is not one of the service's",
                              request.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        handler(refused);
        return nullptr;
    }
    const auto auth = m_oAuth2Authentication;
    request.setHeader("Authorization", "Bearer " + auth->tokens.accessToken.toUtf8());
    QList<QPair<QByteArray, QByteArray>> agent;
    setRequestUserAgent(agent);
    request.setHeader(agent.first().first, agent.first().second);
    logRequest(request);
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    return plat::HttpClient::start(
        request, progress, [weak, request, progress, handler, mayRefresh, auth](const plat::HttpResponse &response) {
            auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
            if (strong && mayRefresh && response.isHttp && response.status == 401
                && !auth->tokens.refreshToken.isEmpty()) {
                strong->m_flow.refresh(auth->tokens.refreshToken, [weak, request, progress,
                                                                   handler](bool ok, const plat::OAuth2Tokens &tokens,
                                                                            const plat::ErrorPtr &error) {
                    auto again = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
                    if (!ok || !again) {
                        // Only the token endpoint's refusal is the service's
                        // 401; no network or a server fault is an error to
                        // retry, not a rejected sign-in.
                        plat::HttpResponse failed;
                        if (plat::OAuth2CodeFlow::isGrantRefused(error)) {
                            failed.isHttp = true;
                            failed.status = 401;
                        }
                        failed.error = error;
                        handler(failed);
                        return;
                    }
                    again->adoptRenewedTokens(tokens);
                    again->authorizedRequest(request, progress, handler, false);
                });
                return;
            }
            handler(response);
        });
}

void YoutubePublishingEndPoint::adoptRenewedTokens(const plat::OAuth2Tokens &tokens)
{
    const auto auth = m_oAuth2Authentication;
    auth->tokens.accessToken = tokens.accessToken;
    auth->tokens.expiresAt = tokens.expiresAt;
    if (!tokens.refreshToken.isEmpty())
        auth->tokens.refreshToken = tokens.refreshToken;
    saveAuthToKeychain();
}

void YoutubePublishingEndPoint::fetchUserInfo(std::function<void()> completion)
{
    plat::HttpRequest request;
    request.url = PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeUserInfoAddressKey);
    request.setHeader("Cache-Control", "no-cache");
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    authorizedRequest(request, {}, [weak, completion](const plat::HttpResponse &response) {
        auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
        if (strong) {
            if (!response.isSuccess()) {
                QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync, "Error getting user info: %@",
                             response.error ? response.error->localizedDescription()
                                            : QStringLiteral("status %1").arg(response.status));
            } else {
                const QJsonDocument document = QJsonDocument::fromJson(response.body);
                if (document.isObject()) {
                    const QJsonObject info = document.object();
                    auto auth = strong->m_oAuth2Authentication;
                    auth->userID = textAt(info, "id");
                    auth->userEmail = textAt(info, "email");
                    const QJsonValue verified = info.value(QLatin1String("verified_email"));
                    auth->userEmailIsVerified = verified.isBool() ? QString::number(int(verified.toBool()))
                                                : verified.isString()
                                                    ? QString::number(int(verified.toString() == QLatin1String("true")))
                                                    : QString();
                    ObjectAdditions::changedValueForKeyOnMainThread(strong, QStringLiteral("isSignedIn"));
                    ObjectAdditions::changedValueForKeyOnMainThread(strong, QStringLiteral("signedInUsername"));
                }
            }
        }
        if (completion)
            completion();
    });
}

void YoutubePublishingEndPoint::verifyExistingTokens(TokenCheckHandler handler)
{
    m_tokensRejected = false;
    const auto authorizer = serviceAuthorizer();
    const bool usable = (authorizer && authorizer->canAuthorize()) || restoreAuthFromKeychain();
    if (!usable) {
        handler(false, 0);
        return;
    }
    const auto auth = m_oAuth2Authentication;
    if (auth->tokens.accessToken.isEmpty()) {
        handler(!auth->tokens.refreshToken.isEmpty() && isSignedIn(), 0);
        return;
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    auto check = [weak, handler] {
        if (auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock()))
            strong->checkAccessToken(handler, true);
        else
            handler(false, 0);
    };
    if (!signedInUsername().isNull())
        check();
    else
        fetchUserInfo(check);
}

// Asks the service about the access token. An expired or refused token is
// renewed with the refresh token once (when `mayRenew`) and checked again:
// only a refused renewal, a token of another client or a refused token
// without a refresh token counts as a rejected sign-in.
void YoutubePublishingEndPoint::checkAccessToken(TokenCheckHandler handler, bool mayRenew)
{
    const auto auth = m_oAuth2Authentication;
    const bool renewable = mayRenew && !auth->tokens.refreshToken.isEmpty();
    if (renewable && auth->tokens.isExpired()) {
        renewAccessTokenAndCheck(std::move(handler));
        return;
    }
    QUrl url = PublishingServiceSettings::join(
        PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeTokenInfoAddressKey),
        QStringLiteral("oauth2/v1/tokeninfo"));
    url.setQuery(QStringLiteral("access_token=")
                     + QString::fromLatin1(plat::HttpClient::percentEncodeUnreserved(auth->tokens.accessToken)),
                 QUrl::StrictMode);
    plat::HttpRequest request;
    request.url = url;
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    plat::HttpClient::start(request, {}, [weak, handler, renewable](const plat::HttpResponse &response) {
        auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
        if (!response.isHttp) {
            handler(false, 0);
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        const QString audience = document.isObject() ? textAt(document.object(), "audience") : QString();
        const auto oauth = strong ? strong->oAuthServiceDescription() : nullptr;
        if (response.status == 200 && oauth && !audience.isEmpty() && audience == oauth->consumerKey()) {
            handler(true, 0);
            return;
        }
        if (strong && renewable && (response.status == 400 || response.status == 401)) {
            strong->renewAccessTokenAndCheck(handler);
            return;
        }
        // The service answered: the token is not ours or no longer valid.
        if (strong)
            strong->m_tokensRejected = response.status < 500;
        handler(false, response.status);
    });
}

void YoutubePublishingEndPoint::renewAccessTokenAndCheck(TokenCheckHandler handler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    m_flow.refresh(m_oAuth2Authentication->tokens.refreshToken,
                   [weak, handler](bool ok, const plat::OAuth2Tokens &tokens, const plat::ErrorPtr &error) {
                       auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
                       if (!strong) {
                           handler(false, 0);
                           return;
                       }
                       if (!ok) {
                           QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync,
                                        "The sign-in could not be renewed: %@", error);
                           strong->m_tokensRejected = plat::OAuth2CodeFlow::isGrantRefused(error);
                           handler(false, 0);
                           return;
                       }
                       strong->adoptRenewedTokens(tokens);
                       strong->checkAccessToken(handler, false);
                   });
}

// --- Sign-in -------------------------------------------------------------------------------------

bool YoutubePublishingEndPoint::startWebServer(plat::ErrorPtr *error)
{
    stopLocalHTTPServer();
    m_serverListenPortNumber = kFirstPort;
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    auto server = std::make_unique<plat::LoopbackRedirectServer>([weak](const QString &path, const QUrlQuery &query) {
        auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
        return strong ? strong->answerRequest(path, query) : plat::LoopbackAnswer {};
    });
    plat::ErrorPtr listenError;
    if (!server->listen(quint16(kFirstPort), quint16(kLastPort), &listenError,
                        [this](quint16 port) { m_serverListenPortNumber = qint32(port) + 1; })) {
        ErrorDomain::setError(
            error,
            "Can't create server to listen for oAuth2 responses - couldn't allocate a port (and I tried a few!)");
        return false;
    }
    m_serverListenPortNumber = server->port();
    m_localHTTPServer = std::move(server);
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync,
                 "Started HTTP server on port %d to listen for oAuth2 responses - sigh", m_serverListenPortNumber);
    return true;
}

void YoutubePublishingEndPoint::stopLocalHTTPServer() { m_localHTTPServer.reset(); }

bool YoutubePublishingEndPoint::beginOAuthSignInProcess(plat::ErrorPtr *error)
{
    plat::ErrorPtr startError;
    if (!startWebServer(&startError)) {
        if (error)
            *error = startError;
        if (auto handler = signInHandler())
            handler(shared_from_this(), false, startError);
        return false;
    }
    m_oAuth2Authentication->reset();
    m_oAuth2Authentication->redirectUri = callbackURLWithDefaultDefinedScheme();
    m_flow.setRedirectUrl(m_oAuth2Authentication->redirectUri);
    const QUrl address = m_flow.beginAuthorization();
    aboutToPerformExternalAuth();
    if (!HelpPageOpener::openURL(address)) {
        m_flow.cancelPending();
        stopLocalHTTPServer();
        plat::ErrorPtr openError;
        ErrorDomain::setError(&openError, "The sign-in page could not be opened in the browser");
        if (error)
            *error = openError;
        if (auto handler = signInHandler())
            handler(shared_from_this(), false, openError);
        return false;
    }
    return true;
}

plat::LoopbackAnswer YoutubePublishingEndPoint::answerRequest(const QString &path, const QUrlQuery &query)
{
    plat::LoopbackAnswer answer;
    QStringList components = path.split(QLatin1Char('/'));
    while (!components.isEmpty() && components.first().isEmpty())
        components.removeFirst();
    if (!components.isEmpty() && components.last().isEmpty())
        components.removeLast();
    if (components.size() == 1) {
        if (components.first() == QLatin1String("applicationIcon.png")) {
            QIcon icon = QGuiApplication::windowIcon();
            if (icon.isNull())
                if (const auto oauth = oAuthServiceDescription())
                    icon = oauth->appIcon();
            if (!icon.isNull()) {
                QBuffer buffer(&answer.body);
                buffer.open(QIODevice::WriteOnly);
                icon.pixmap(128, 128).toImage().save(&buffer, "PNG");
            }
            answer.contentType = "image/png";
        } else if (components.first() == QLatin1String("authentication.css")) {
            answer.body = resourceText(QStringLiteral("authentication"), QStringLiteral("css"), kStyleSheet).toUtf8();
            answer.contentType = "text/css";
        }
        return answer;
    }
    if (!components.isEmpty())
        return answer;

    // The redirect: it counts only for the pending sign-in and its state.
    QString code;
    plat::ErrorPtr redirectError;
    const bool accepted = m_flow.takeRedirect(query, &code, &redirectError);
    const bool ours = accepted
                      || (redirectError && redirectError->code() != plat::kOAuth2NoPendingRequestError
                          && redirectError->code() != plat::kOAuth2StateMismatchError);
    if (!ours) {
        answer.status = 400;
        answer.body = QByteArrayLiteral(
            "<!DOCTYPE html><html><body><p>This sign-in page has expired.</p></body></html>");
        return answer;
    }
    const QString errorText = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const bool failed = !accepted;
    QString page = failed
                       ? resourceText(QStringLiteral("authentication_failed"), QStringLiteral("html"), kFailedTemplate)
                       : resourceText(QStringLiteral("authentication_ok"), QStringLiteral("html"), kOkTemplate);
    const QString title = failed ? publishingLocalized(QStringLiteral("Authentication Failed"))
                                 : publishingLocalized(QStringLiteral("Authentication was a roaring success!"));
    const QString shownError = failed ? (errorText.isEmpty() && redirectError ? redirectError->localizedDescription()
                                                                              : errorText)
                                      : QString();
    page.replace(QStringLiteral("<!--ERROR_STRING-->"), shownError.toHtmlEscaped());
    page.replace(QStringLiteral("<!--SERVICE_NAME-->"), endpointName().toHtmlEscaped());
    page.replace(QStringLiteral("<!--TITLE-->"), title.toHtmlEscaped());
    page.replace(QStringLiteral("<!--ROOT-->"), QString());
    page.replace(QStringLiteral("<!--APP_NAME-->"),
                 EndPointFactory::factory().getNameOfHostingApplication().toHtmlEscaped());
    answer.body = page.toUtf8();
    answer.stopListening = true;

    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    if (failed) {
        const plat::ErrorPtr error = ErrorQLXAdditions::errorWithDomain(
            QStringLiteral("VortiqAuth"),
            publishingLocalized(QStringLiteral("Authentication to Google failed with %@")), shownError);
        // The sign-in is over: the completion callback and the sign-in
        // handler each hear the failure once.
        plat::DispatchQueue::main()->async([weak, error] {
            if (auto strong = weak.lock()) {
                strong->externalAuthenticationCompleted(false, error);
                if (auto handler = strong->signInHandler())
                    handler(strong, false, error);
            }
        });
        return answer;
    }
    plat::DispatchQueue::main()->async([weak, code] {
        if (auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock()))
            strong->exchangeCodeForAccessToken(code);
    });
    return answer;
}

void YoutubePublishingEndPoint::exchangeCodeForAccessToken(const QString &code)
{
    if (code.isEmpty()) {
        QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync,
                     "Can't exchange code for access token, we don't have a code! %@", QStringLiteral("(no code)"));
        return;
    }
    m_accessTokenExchangeRunning = true;
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    m_flow.exchangeCode(code, [weak](bool ok, const plat::OAuth2Tokens &tokens, const plat::ErrorPtr &error) {
        if (auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock()))
            strong->authFinished(ok, tokens, error);
    });
}

void YoutubePublishingEndPoint::authFinished(bool ok, const plat::OAuth2Tokens &tokens, const plat::ErrorPtr &error)
{
    m_accessTokenExchangeRunning = false;
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "We're finished with sign in. Error: %@", error);
    auto report = [this, ok, error] {
        setServiceAuthorizer(m_oAuth2Authentication);
        externalAuthenticationCompleted(ok, error);
        if (auto handler = signInHandler())
            handler(shared_from_this(), ok, error);
    };
    if (!ok) {
        report();
        return;
    }
    m_oAuth2Authentication->tokens = tokens;
    plat::ErrorPtr saveError;
    if (!saveAuthToKeychain(&saveError))
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "The sign-in could not be kept: %@", saveError);
    setServiceAuthorizer(m_oAuth2Authentication);
    // The account's name is fetched before the outcome is told, so a signed-in
    // end point can show it at once.
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    fetchUserInfo([weak, report] {
        if (weak.lock())
            report();
    });
}

void YoutubePublishingEndPoint::signOut()
{
    if (const auto oauth = oAuthServiceDescription())
        plat::SecretStore::remove({oauth->keychainServiceName(), oauth->keychainAccountName(), kSecretGroup});
    m_oAuth2Authentication->reset();
    setServiceAuthorizer(nullptr);
    OAuthEndPoint::signOut();
}

// --- Categories ---------------------------------------------------------------------------------

void YoutubePublishingEndPoint::discoverCategories()
{
    restoreAuthFromKeychain();
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync,
                 "Getting original list of 'safe to use' categories...");
    auto lister = std::make_shared<YouTubeVersion2CategoryLister>();
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    lister->getCategories([weak](bool success, const QVariantList &categories, const plat::ErrorPtr &error) {
        plat::DispatchQueue::main()->async([weak, success, categories, error] {
            auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
            if (!strong)
                return;
            if (!success) {
                QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync, "Failed to get YouTube categories: %@",
                             error);
                strong->setHaveDiscoveredCategories(false, true, error);
                return;
            }
            strong->discoverCategoriesUsingDataAPI(categories);
        });
    });
}

bool YoutubePublishingEndPoint::isCategoryAllowable(const QVariantMap &item, const QVariantList &allowableList)
{
    const QString title = item.value(QStringLiteral("snippet")).toMap().value(QStringLiteral("title")).toString();
    for (const QVariant &entry : allowableList)
        if (entry.toMap().value(QStringLiteral("description")).toString() == title)
            return true;
    return false;
}

void YoutubePublishingEndPoint::discoverCategoriesUsingDataAPI(const QVariantList &allowable)
{
    const auto oauth = oAuthServiceDescription();
    QUrl url = PublishingServiceSettings::join(
        PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeDataAPIAddressKey),
        QStringLiteral("videoCategories"));
    QByteArray query = "part=snippet,id&regionCode="
                       + plat::HttpClient::percentEncodeUnreserved(QLocale().name().section(QLatin1Char('_'), 1, 1));
    if (oauth && oauth->customValue(QStringLiteral("apiKey")).isValid())
        query += "&key="
                 + plat::HttpClient::percentEncodeUnreserved(oauth->customValue(QStringLiteral("apiKey")).toString());
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    setShareButtonEnabled(false);
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("isSignedIn"));
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("signedInUsername"));
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Getting list of video categories...");
    plat::HttpRequest request;
    request.url = url;
    logRequest(request);
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    plat::HttpClient::start(request, {}, [weak, allowable](const plat::HttpResponse &response) {
        auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
        if (!strong)
            return;
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        if (!response.isSuccess() || !document.isObject()) {
            QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync, "Could not fetch video category list: %@",
                         response.error ? response.error->localizedDescription()
                                        : QStringLiteral("status %1").arg(response.status));
        } else {
            QVariantList list;
            const QJsonValue items = document.object().value(QLatin1String("items"));
            for (const QJsonValue &value : items.isArray() ? items.toArray() : QJsonArray()) {
                const QJsonObject item = objectAt(value);
                const QString identifier = textAt(item, "id");
                if (textAt(item, "kind") != QLatin1String("youtube#videoCategory") || identifier.isEmpty()
                    || !isCategoryAllowable(item.toVariantMap(), allowable))
                    continue;
                list.append(QVariantMap {
                    {QStringLiteral("description"), textAt(objectAt(item.value(QLatin1String("snippet"))), "title")},
                    {QStringLiteral("value"), identifier}});
            }
            QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Got %d 'safe to use' category items",
                         int(list.size()));
            strong->setCategoriesList(list);
        }
        strong->setShareButtonEnabled(true);
        strong->setHaveDiscoveredCategories(true, false, nullptr);
    });
}

// --- Upload ----------------------------------------------------------------------------------------

bool YoutubePublishingEndPoint::verifyStateBeforeCommencingUpload()
{
    if (!uploadTitle().isEmpty())
        return OAuthEndPoint::verifyStateBeforeCommencingUpload();
    auto alert = QLXAlert::alertWithSingleButton(
        publishingLocalized(QStringLiteral("Title is required")), publishingLocalized(QStringLiteral("OK")), "%@",
        publishingLocalized(QStringLiteral("Please enter a title for the upload")));
    if (alert)
        alert->runModal();
    return false;
}

QString YoutubePublishingEndPoint::publishingActionDescription() const
{
    return publishingLocalized(QStringLiteral("Uploading..."));
}

QString YoutubePublishingEndPoint::MIMETypeForFilename(const QString &fileName, const QString &defaultMIMEType)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return defaultMIMEType;
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + suffix);
    return types.isEmpty() ? defaultMIMEType : types.first().name();
}

void YoutubePublishingEndPoint::publishFilePath(const QString &path, PublishingHandler handler)
{
    m_videoResource.clear();
    m_videoMimeType.clear();
    m_uploadProgress = nullptr;
    startUploadSession(path, std::move(handler));
}

void YoutubePublishingEndPoint::uploadVideo(const QString &path, const QVariantMap &video, const QString &mimeType,
                                            UploadProgress progress, PublishingHandler handler)
{
    m_videoResource = video;
    m_videoMimeType = mimeType;
    m_uploadProgress = std::move(progress);
    startUploadSession(path, std::move(handler));
}

plat::HttpOperationPtr YoutubePublishingEndPoint::dataAPIRequest(
    plat::HttpRequest request, std::function<void(const plat::HttpResponse &)> handler)
{
    return authorizedRequest(std::move(request), {}, std::move(handler));
}

void YoutubePublishingEndPoint::startUploadSession(const QString &path, PublishingHandler handler)
{
    const quint64 publication = ++m_publication;
    auto self = std::static_pointer_cast<YoutubePublishingEndPoint>(shared_from_this());
    const QFileInfo info(path);
    QFile probe(path);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        plat::ErrorPtr error;
        ErrorDomain::setErrorWithFormat(&error, kErrorUploading,
                                        plat::format("The movie %@ could not be opened for reading", info.fileName()));
        if (handler)
            handler(self, 1.0, true, false, error);
        return;
    }
    probe.close();
    const qint64 total = info.size();
    const QString mime = !m_videoMimeType.isEmpty()
                             ? m_videoMimeType
                             : MIMETypeForFilename(info.fileName(), QStringLiteral("mime/%1").arg(info.suffix()));
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Beginning upload of: %@. resumeUploadLocationURL: %@",
                 info.fileName(), QStringLiteral("(none)"));
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "MIME Type: %@", mime);

    QJsonObject snippet {{QStringLiteral("title"), uploadTitle()},
                         {QStringLiteral("description"), uploadDescription()}};
    if (!lastUsedTags().isEmpty())
        snippet.insert(QStringLiteral("tags"), QJsonArray::fromStringList(lastUsedTags()));
    if (selectedCategoryValue().isValid() && !selectedCategoryValue().isNull()) {
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Uploading to category: '%@'",
                     selectedCategoryValue().toString());
        snippet.insert(QStringLiteral("categoryId"), selectedCategoryValue().toString());
    }
    const QJsonObject video = !m_videoResource.isEmpty()
                                  ? QJsonObject::fromVariantMap(m_videoResource)
                                  : QJsonObject {{QStringLiteral("snippet"), snippet},
                                                 {QStringLiteral("status"),
                                                  QJsonObject {{QStringLiteral("privacyStatus"),
                                                                makePrivate() ? QStringLiteral("private")
                                                                              : QStringLiteral("public")}}}};

    plat::HttpRequest request;
    request.method = "POST";
    request.url = PublishingServiceSettings::join(
        PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeUploadAddressKey),
        QStringLiteral("videos"));
    request.url.setQuery(QStringLiteral("uploadType=resumable&part=snippet,status"));
    request.body = QJsonDocument(video).toJson(QJsonDocument::Compact);
    request.setHeader("Content-Type", "application/json; charset=UTF-8");
    request.setHeader("X-Upload-Content-Length", QByteArray::number(total));
    request.setHeader("X-Upload-Content-Type", mime.toUtf8());
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Executing query: %@",
                 QStringLiteral("videos.insert"));
    if (handler)
        handler(self, 0.0, false, true, nullptr);
    m_uploadFileTicket = authorizedRequest(
        request, {}, [self, path, total, handler, publication](const plat::HttpResponse &response) {
            if (publication != self->m_publication)
                return;
            if (!response.isSuccess()) {
                self->finishUpload(response, handler);
                return;
            }
            const QUrl location(QString::fromUtf8(response.header("Location")), QUrl::StrictMode);
            if (!isServiceAddress(location)) {
                // The session address would get the access token: only one
                // of the service's own will do.
                plat::HttpResponse refused;
                ErrorDomain::setError(&refused.error, "The service gave an upload address that is not its own: %@",
                                      location.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
                self->finishUpload(refused, handler);
                return;
            }
            self->m_uploadLocationURL = location;
            QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Received upload location of: %@",
                         location.adjusted(QUrl::RemoveQuery));
            self->transfer(path, 0, total, 3, handler);
        });
}

void YoutubePublishingEndPoint::transfer(const QString &path, qint64 offset, qint64 total, int resumesLeft,
                                         PublishingHandler handler)
{
    const quint64 publication = m_publication;
    auto self = std::static_pointer_cast<YoutubePublishingEndPoint>(shared_from_this());
    std::weak_ptr<PublishingEndPoint> weak = self;
    plat::HttpRequest request;
    request.method = "PUT";
    request.url = m_uploadLocationURL;
    request.bodyFilePath = path;
    request.bodyFileOffset = offset;
    request.setHeader("Content-Length", QByteArray::number(total - offset));
    if (offset > 0)
        request.setHeader("Content-Range", "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(total - 1)
                                               + '/' + QByteArray::number(total));
    m_uploadFileTicket = authorizedRequest(
        request,
        [weak, handler, offset, total, bytes = m_uploadProgress](qint64 sent, qint64) {
            auto strong = weak.lock();
            if (strong && bytes)
                bytes(offset + sent, total);
            if (strong && handler && total > 0)
                handler(strong, double(float(offset + sent) / float(total)), false, true, nullptr);
        },
        [self, path, total, resumesLeft, handler, publication](const plat::HttpResponse &response) {
            if (publication != self->m_publication)
                return;
            // A file that can no longer be read is final; only the network's
            // failures are worth asking the service where it stopped.
            const bool localFailure = response.error && response.error->domain() == plat::kHttpClientErrorDomain
                                      && response.error->code() == plat::kHttpFileError;
            const bool interrupted = !response.isHttp && !response.cancelled && !localFailure;
            const bool serverHiccup = response.isHttp && response.status >= 500;
            if ((interrupted || serverHiccup) && resumesLeft > 0) {
                // Ask the service how much it has, then send the rest.
                plat::HttpRequest status;
                status.method = "PUT";
                status.url = self->m_uploadLocationURL;
                status.setHeader("Content-Range", "bytes */" + QByteArray::number(total));
                status.setHeader("Content-Length", "0");
                self->m_uploadFileTicket = self->authorizedRequest(
                    status, {},
                    [self, path, total, resumesLeft, handler, publication](const plat::HttpResponse &answer) {
                        if (publication != self->m_publication)
                            return;
                        if (answer.isHttp && answer.status == 308) {
                            const QByteArray range = answer.header("Range");
                            qint64 received = 0;
                            if (range.startsWith("bytes=0-"))
                                received = range.mid(8).toLongLong() + 1;
                            self->transfer(path, qBound<qint64>(0, received, total), total, resumesLeft - 1, handler);
                            return;
                        }
                        self->finishUpload(answer, handler);
                    });
                return;
            }
            self->finishUpload(response, handler);
        });
}

plat::ErrorPtr YoutubePublishingEndPoint::finalUploadError(const QByteArray &body, const plat::ErrorPtr &received)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject errorObject = document.isObject() ? objectAt(document.object().value(QLatin1String("error")))
                                                        : QJsonObject();
    plat::ErrorPtr cause = received;
    if (errorObject.isEmpty()) {
        const QString described = received ? received->localizedDescription() : QStringLiteral("no answer");
        QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Upload failed: %@", described);
        plat::ErrorPtr error;
        ErrorDomain::setErrorWithFormatCausedBy(&error, kErrorUploading, cause,
                                                plat::format(", description: %@", described));
        return error;
    }
    const QJsonValue data = errorObject.value(QLatin1String("errors"));
    const QJsonArray entries = data.isArray() ? data.toArray() : QJsonArray();
    const QString message = textAt(errorObject, "message");
    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Upload error: code %@, message %@",
                 errorObject.value(QLatin1String("code")).toInt(), message);
    if (!cause)
        cause = plat::Error::make(QStringLiteral("YouTubeDataAPI"), errorObject.value(QLatin1String("code")).toInt(),
                                  message);
    if (entries.isEmpty())
        return cause;
    const QString reason = textAt(objectAt(entries.first()), "reason");
    QString text;
    if (reason == QLatin1String("youtubeSignupRequired"))
        text = publishingLocalized(
            QStringLiteral("YTUnlinkedAccount"),
            QStringLiteral(
                "Your YouTube account is 'unlinked'. Please log into YouTube via your browser and setup your "
                "account so that uploads are possible.\r\n\r\nYou'll only have to do this once, then YouTube "
                "upload should work fine."));
    else if (reason == QLatin1String("invalidTitle"))
        text = publishingLocalized(QStringLiteral("UploadVideNoTitle"),
                                   QStringLiteral("Upload has been refused because no title was specified"));
    else
        text = plat::format("An error occured during upload. Received message: %@, with reason: %@", message, reason);
    plat::ErrorPtr error;
    ErrorDomain::setErrorWithFormatCausedBy(&error, kErrorUploading, cause, text);
    return error;
}

void YoutubePublishingEndPoint::finishUpload(const plat::HttpResponse &response, PublishingHandler handler)
{
    m_uploadFileTicket = nullptr;
    auto self = std::static_pointer_cast<YoutubePublishingEndPoint>(shared_from_this());
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (response.isSuccess() && document.isObject() && !textAt(document.object(), "id").isEmpty()) {
        m_uploadedVideo = document.object().toVariantMap();
        const QString identifier = textAt(document.object(), "id");
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Uploaded: %@",
                     textAt(objectAt(document.object().value(QLatin1String("snippet"))), "title"));
        QUrl watch = PublishingServiceSettings::join(
            PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeWatchAddressKey),
            QStringLiteral("watch"));
        watch.setQuery(QStringLiteral("v=")
                           + QString::fromLatin1(plat::HttpClient::percentEncodeUnreserved(identifier)),
                       QUrl::StrictMode);
        setPublicationURL(watch);
        if (handler)
            handler(self, 1.0, true, true, nullptr);
        return;
    }
    if (response.cancelled)
        return; // a cancel is not reported by the end point
    plat::ErrorPtr received = response.error;
    if (!received && response.isHttp)
        received = plat::Error::make(QStringLiteral("YouTubeDataAPI"), response.status,
                                     plat::format("The service answered with status %d", response.status));
    if (handler)
        handler(self, 1.0, true, false, finalUploadError(response.body, received));
}

void YoutubePublishingEndPoint::cancelPublishingOperation()
{
    if (m_uploadFileTicket)
        m_uploadFileTicket->cancel();
    m_uploadFileTicket = nullptr;
    ++m_publication;
    QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Cancelled YouTube upload ticket");
    OAuthEndPoint::cancelPublishingOperation();
}

// --- Deleting ---------------------------------------------------------------------------------------

void YoutubePublishingEndPoint::deleteFromServer(DeleteHandler handler)
{
    const QString identifier = m_uploadedVideo.value(QStringLiteral("id")).toString();
    if (identifier.isEmpty()) {
        if (handler)
            handler(
                shared_from_this(), false,
                ErrorQLXAdditions::errorWithDomain(kClassName, "We don't have a video identity to delete - aborted"));
        return;
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    deleteOnceSignedIn(handler, [weak, handler, identifier](const PublishingEndPointPtr &endPoint) {
        auto strong = std::static_pointer_cast<YoutubePublishingEndPoint>(endPoint);
        plat::HttpRequest request;
        request.method = "DELETE";
        request.url = PublishingServiceSettings::join(
            PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeDataAPIAddressKey),
            QStringLiteral("videos"));
        request.url.setQuery(QStringLiteral("id=")
                                 + QString::fromLatin1(plat::HttpClient::percentEncodeUnreserved(identifier)),
                             QUrl::StrictMode);
        strong->authorizedRequest(request, {}, [weak, handler, identifier](const plat::HttpResponse &response) {
            auto endPoint = std::static_pointer_cast<YoutubePublishingEndPoint>(weak.lock());
            if (!endPoint)
                return;
            endPoint->m_uploadedVideo.clear();
            if (response.isSuccess()) {
                QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Video %@ deleted from YouTube",
                             identifier);
                if (handler)
                    handler(endPoint, true, nullptr);
                return;
            }
            plat::ErrorPtr error = response.error;
            if (!error)
                error = plat::Error::make(
                    kClassName, response.status,
                    plat::format("The service refused the deletion with status %d", response.status));
            if (handler)
                handler(endPoint, false, error);
        });
    });
}
