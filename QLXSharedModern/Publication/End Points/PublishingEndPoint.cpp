#include "QLXSharedModern/Publication/End Points/PublishingEndPoint.h"

#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"

#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QHash>

#include <algorithm>

const QString kOpenNewEncodeInFinderWhenDone = QStringLiteral("kOpenNewEncodeInFinderWhenDone");
const QString PublishingEndPoint::kClassName = QStringLiteral("PublishingEndPoint");

namespace {
[[maybe_unused]] const bool kPublishingEndPointRegistered = plat::registerArchiveClassWhenLoaded<PublishingEndPoint>(
    PublishingEndPoint::kClassName);
} // namespace

QString publishingLocalized(const QString &key, const QString &defaultValue)
{
    return LocalizationBundle::mainBundle()->localizedStringForKey(key, defaultValue, QString());
}

PublishingEndPoint::PublishingEndPoint() = default;
PublishingEndPoint::~PublishingEndPoint() = default;

void PublishingEndPoint::initWithDescription(const QString &name, QWidget *windowForAuth,
                                             const ServiceDescriptionPtr &serviceDescription)
{
    setSignInWindow(windowForAuth);
    setEndpointName(name);
    commonInit();
    setServiceDescription(serviceDescription);
}

void PublishingEndPoint::commonInit()
{
    m_supportsCategories = false;
    m_supportsPrivacy = false;
    m_haveDiscoveredVideoCategories = false;
    m_shareButtonEnabled = true;
    m_uploadDescription = QString("");
    m_uploadTitle = QString("");
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("hasDisplayableUserNameForSignOutButton"));
}

QStringList PublishingEndPoint::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == QLatin1String("hasDisplayableUserNameForSignOutButton"))
        return {QStringLiteral("isSignedIn"), QStringLiteral("signedInUsername")};
    if (key == QLatin1String("signOutLabelTitle"))
        return {QStringLiteral("isSignedIn")};
    return plat::Observable::keyPathsForValuesAffectingValueForKey(key);
}

void PublishingEndPoint::setServiceDescription(const ServiceDescriptionPtr &description)
{
    m_serviceDescription = description;
}

QIcon PublishingEndPoint::iconValue() const { return m_serviceDescription ? m_serviceDescription->icon() : QIcon(); }

QImage PublishingEndPoint::icon() const
{
    const QIcon image = iconValue();
    if (image.isNull())
        return {};
    const QList<QSize> sizes = image.availableSizes();
    return image.pixmap(sizes.isEmpty() ? QSize(128, 128) : sizes.last()).toImage();
}

QString PublishingEndPoint::description() const
{
    return plat::format("<%@: ", className()) + plat::format("self.description=%@", m_endpointName) + ">";
}

bool PublishingEndPoint::isEqual(const PublishingEndPoint &other) const
{
    if (this == &other)
        return true;
    return className() == other.className() && m_endpointName == other.m_endpointName
           && supportsCategories() == other.supportsCategories() && supportsPrivacy() == other.supportsPrivacy();
}

bool PublishingEndPoint::isEqual(const std::shared_ptr<const PublishingTarget> &other) const
{
    const auto *endPoint = dynamic_cast<const PublishingEndPoint *>(other.get());
    return endPoint && isEqual(*endPoint);
}

std::uint64_t PublishingEndPoint::hash() const
{
    std::uint64_t h = qHash(m_endpointName);
    h = h * 31 + (supportsCategories() ? 1 : 0);
    h = h * 31 + (supportsPrivacy() ? 1 : 0);
    return h;
}

// --- Archive -------------------------------------------------------------------

void PublishingEndPoint::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_endpointName, QStringLiteral("self.endpointName"));
    coder.encodeBool(m_supportsCategories, QStringLiteral("self.supportsCategories"));
    coder.encodeBool(m_supportsPrivacy, QStringLiteral("self.supportsPrivacy"));
    coder.encodeInt32(m_numberOfNewlinesInsertedBeforeText, QStringLiteral("self.numberOfNewlinesInsertedBeforeText"));
    coder.encodeBool(m_haveDiscoveredVideoCategories, QStringLiteral("_haveDiscoveredVideoCategories"));
    coder.encodeVariantList(m_categoriesList, QStringLiteral("self.categoriesList"));
    coder.encodeVariant(m_selectedCategoryValue, QStringLiteral("self.selectedCategoryValue"));
    coder.encodeString(m_categoryToSelectWhenDiscoveryComplete,
                       QStringLiteral("self.categoryToSelectWhenDiscoveryComplete"));
    coder.encodeString(m_publicationURL.isEmpty() ? QString() : m_publicationURL.toString(QUrl::FullyEncoded),
                       QStringLiteral("_publicationURL"));
    coder.encodeObject(m_serviceDescription, QStringLiteral("_serviceDescription"));
    if (m_keepsVideoID)
        coder.encodeString(m_videoID, QStringLiteral("self.videoID"));
}

bool PublishingEndPoint::initWithCoder(plat::KeyedUnarchiver &coder)
{
    commonInit();
    setShareButtonEnabled(true);
    setEndpointName(coder.decodeString(QStringLiteral("self.endpointName")));
    setSupportsCategories(coder.decodeBool(QStringLiteral("self.supportsCategories")));
    setSupportsPrivacy(coder.decodeBool(QStringLiteral("self.supportsPrivacy")));
    setNumberOfNewlinesInsertedBeforeText(coder.decodeInt32(QStringLiteral("self.numberOfNewlinesInsertedBeforeText")));
    storeHaveDiscoveredVideoCategories(coder.decodeBool(QStringLiteral("_haveDiscoveredVideoCategories")));
    // Category entries are outside input: keep only dictionaries.
    QVariantList categories;
    for (const QVariant &entry : coder.decodeVariantList(QStringLiteral("self.categoriesList")))
        if (entry.typeId() == QMetaType::QVariantMap)
            categories.append(entry);
    setCategoriesList(categories);
    const QVariant selected = coder.decodeVariant(QStringLiteral("self.selectedCategoryValue"));
    setSelectedCategoryValue(selected.typeId() == QMetaType::QString || selected.canConvert<qint64>() ? selected
                                                                                                      : QVariant());
    setCategoryToSelectWhenDiscoveryComplete(
        coder.decodeString(QStringLiteral("self.categoryToSelectWhenDiscoveryComplete")));
    const QString url = coder.decodeString(QStringLiteral("_publicationURL"));
    setPublicationURL(url.isEmpty() ? QUrl() : QUrl(url, QUrl::StrictMode));
    auto description = coder.decodeObjectOfClass<ServiceDescription>(QStringLiteral("_serviceDescription"));
    // The client secret is not archived: refill it from the registrations.
    if (auto oauth = std::dynamic_pointer_cast<OAuthServiceDescription>(description))
        EndPointFactory::factory().fillInConsumerKeysFor(oauth, m_endpointName);
    setServiceDescription(description);
    if (m_keepsVideoID) {
        const QString videoID = coder.decodeString(QStringLiteral("self.videoID"));
        m_videoID = videoID.isEmpty() ? QString() : videoID;
    }
    return true;
}

void PublishingEndPoint::reloadFromDictionary(const QVariantMap &dictionary)
{
    if (m_keepsVideoID) {
        const QVariant videoID = dictionary.value(QStringLiteral("videoID"));
        if (videoID.typeId() == QMetaType::QString)
            m_videoID = videoID.toString();
    }
    const QVariant value = dictionary.value(QStringLiteral("selectedCategoryValue"));
    if (value.typeId() == QMetaType::QString)
        setCategoryToSelectWhenDiscoveryComplete(value.toString());
}

void PublishingEndPoint::saveToDictionary(QVariantMap &dictionary) const
{
    if (m_keepsVideoID && !m_videoID.isEmpty())
        dictionary.insert(QStringLiteral("videoID"), m_videoID);
    dictionary.insert(QStringLiteral("selectedCategoryValue"),
                      m_selectedCategoryValue.isValid() ? m_selectedCategoryValue : QVariant::fromValue(nullptr));
}

// --- Categories ------------------------------------------------------------------

void PublishingEndPoint::setSupportsCategories(bool supports)
{
    m_supportsCategories = supports;
    if (supports) {
        const QVariantMap first = m_categoriesList.isEmpty() ? QVariantMap() : m_categoriesList.first().toMap();
        m_selectedCategoryValue = first.value(QStringLiteral("value"));
    }
}

void PublishingEndPoint::setHaveDiscoveredVideoCategories(bool discovered)
{
    m_haveDiscoveredVideoCategories = discovered;
    if (!discovered || !supportsCategories())
        return;
    for (const QVariant &entry : m_categoriesList) {
        const QVariantMap category = entry.toMap();
        const QVariant value = category.value(QStringLiteral("value"));
        if (value.typeId() == QMetaType::Nullptr)
            continue;
        QString text;
        if (value.typeId() == QMetaType::QString)
            text = value.toString();
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                 || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong
                 || value.typeId() == QMetaType::Double)
            text = QString::number(value.toLongLong());
        if (text.isNull()) {
            QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync,
                         "Don't know how to interperet category %@ as a string", category);
            continue;
        }
        if (text == m_categoryToSelectWhenDiscoveryComplete) {
            m_selectedCategoryValue = text;
            return;
        }
    }
    if (m_categoriesList.isEmpty())
        return;
    QVariantList sorted = m_categoriesList;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("description")).toString()
               < b.toMap().value(QStringLiteral("description")).toString();
    });
    m_selectedCategoryValue = sorted.first().toMap().value(QStringLiteral("value"));
}

void PublishingEndPoint::setHaveDiscoveredCategories(bool success, bool retry, const plat::ErrorPtr &error)
{
    Q_UNUSED(retry);
    Q_UNUSED(error);
    if (!success)
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync,
                     "%@ should requeue it's attempt to get the categories", m_endpointName);
    setHaveDiscoveredVideoCategories(success);
}

// --- Sign-in ------------------------------------------------------------------------

bool PublishingEndPoint::hasDisplayableUserNameForSignOutButton() const
{
    return isSignedIn() && !signedInUsername().isEmpty();
}

QString PublishingEndPoint::signedInUsername() const
{
    std::lock_guard guard(m_lock);
    return m_signedInUsername;
}

void PublishingEndPoint::setSignedInUsername(const QString &name)
{
    std::lock_guard guard(m_lock);
    m_signedInUsername = name;
}

QString PublishingEndPoint::signOutLabelTitle() const
{
    return plat::format(publishingLocalized(QStringLiteral("Sign out %@"), QStringLiteral("")), signedInUsername());
}

void PublishingEndPoint::setExternalAuthBeginCallback(ExternalAuthBeginCallback callback)
{
    std::lock_guard guard(m_lock);
    m_externalAuthBeginCallback = std::move(callback);
}

void PublishingEndPoint::setExternalAuthCompletedCallback(ExternalAuthCompletedCallback callback)
{
    std::lock_guard guard(m_lock);
    m_externalAuthCompletedCallback = std::move(callback);
}

void PublishingEndPoint::aboutToPerformExternalAuth()
{
    ExternalAuthBeginCallback callback;
    {
        std::lock_guard guard(m_lock);
        callback = m_externalAuthBeginCallback;
    }
    if (callback)
        callback(shared_from_this());
}

void PublishingEndPoint::externalAuthenticationCompleted(bool success, const plat::ErrorPtr &error)
{
    ExternalAuthCompletedCallback callback;
    {
        std::lock_guard guard(m_lock);
        callback = m_externalAuthCompletedCallback;
    }
    if (callback)
        callback(shared_from_this(), success, error);
}

void PublishingEndPoint::notifyChangeToSignIn()
{
    ObjectAdditions::changedValueForKeyOnMainThread(shared_from_this(), QStringLiteral("isSignedIn"));
}

void PublishingEndPoint::deleteOnceSignedIn(DeleteHandler handler,
                                            std::function<void(const PublishingEndPointPtr &)> work)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    getAuthTokensOrSignIn([weak, handler = std::move(handler), work = std::move(work)](
                              const PublishingEndPointPtr &, bool signedIn, const plat::ErrorPtr &error) {
        auto strong = weak.lock();
        if (!strong)
            return;
        if (!signedIn) {
            if (handler)
                handler(strong, false, error);
            return;
        }
        work(strong);
    });
}

void PublishingEndPoint::getAuthTokensOrSignIn(SignInHandler handler)
{
    if (!handler)
        throw plat::Exception(QStringLiteral("Handler isn't optional"),
                              QStringLiteral("You must specify a sign in handler block"));
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    m_signInHandler = [weak, handler](const PublishingEndPointPtr &endPoint, bool signedIn,
                                      const plat::ErrorPtr &error) {
        if (auto strong = weak.lock())
            strong->notifyChangeToSignIn();
        handler(endPoint, signedIn, error);
    };
    verifyExistingTokens([weak](bool valid, qint32) {
        auto strong = weak.lock();
        if (!strong)
            return;
        if (valid) {
            if (auto signInHandler = strong->m_signInHandler)
                signInHandler(strong, true, nullptr);
            return;
        }
        strong->notifyChangeToSignIn();
        if (strong->tokensWereRejected())
            strong->removeCredentialsFromKeychain();
        strong->beginOAuthSignInProcess(nullptr);
    });
}

void PublishingEndPoint::removeCredentialsFromKeychain() { notifyChangeToSignIn(); }

void PublishingEndPoint::verifyExistingTokens(TokenCheckHandler handler)
{
    if (handler)
        handler(true, 0);
}

bool PublishingEndPoint::beginOAuthSignInProcess(plat::ErrorPtr *)
{
    if (auto handler = m_signInHandler)
        handler(shared_from_this(), true, nullptr);
    return true;
}

void PublishingEndPoint::signOut()
{
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("isSignedIn"));
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("signedInUsername"));
    m_signInHandler = nullptr;
}

// --- Publishing -------------------------------------------------------------------

void PublishingEndPoint::setTitle(const QString &title, const QString &description, const QStringList &tags,
                                  bool makePrivate)
{
    m_uploadTitle = title;
    m_uploadDescription = description;
    m_lastUsedTags = tags;
    m_makePrivate = makePrivate;
}

void PublishingEndPoint::publishFilePath(const QString &path, PublishingHandler handler)
{
    m_publicationURL = QUrl::fromLocalFile(path);
    if (plat::UserDefaults::standardUserDefaults().boolForKey(kOpenNewEncodeInFinderWhenDone))
        plat::Opener::shared()->openFile(path);
    if (handler)
        handler(shared_from_this(), 1.0, true, true, nullptr);
}

void PublishingEndPoint::deleteFromServer(DeleteHandler handler)
{
    if (handler)
        handler(shared_from_this(), true, nullptr);
}

QString PublishingEndPoint::publishingActionDescription() const
{
    return publishingLocalized(QStringLiteral("Saving..."), QStringLiteral(""));
}
