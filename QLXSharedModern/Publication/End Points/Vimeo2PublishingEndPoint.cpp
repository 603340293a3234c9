#include "QLXSharedModern/Publication/End Points/Vimeo2PublishingEndPoint.h"

#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

const QString Vimeo2PublishingEndPoint::kClassName = QStringLiteral("Vimeo2PublishingEndPoint");

namespace {
[[maybe_unused]] const bool kVimeo2EndPointRegistered = plat::registerArchiveClassWhenLoaded<Vimeo2PublishingEndPoint>(
    Vimeo2PublishingEndPoint::kClassName, QStringLiteral("PublishingEndPoint"));
} // namespace

Vimeo2PublishingEndPoint::Vimeo2PublishingEndPoint() { setKeepsVideoID(true); }
Vimeo2PublishingEndPoint::~Vimeo2PublishingEndPoint() = default;

void Vimeo2PublishingEndPoint::commonInit()
{
    PublishingEndPoint::commonInit();
    // One uploader per end point, also when decoding runs the set-up again.
    if (!m_vimeo)
        m_vimeo = Vimeo2Uploader::create();
    setSupportsCategories(true);
    setShareButtonEnabled(true);
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("hasDisplayableUserNameForSignOutButton"));
}

void Vimeo2PublishingEndPoint::discoverCategories()
{
    if (!isSignedIn()) {
        setHaveDiscoveredCategories(false, true, nullptr);
        return;
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    getAuthTokensOrSignIn([weak](const PublishingEndPointPtr &, bool signedIn, const plat::ErrorPtr &error) {
        auto strong = std::static_pointer_cast<Vimeo2PublishingEndPoint>(weak.lock());
        if (!strong)
            return;
        if (!signedIn) {
            strong->setHaveDiscoveredCategories(false, true, error);
            return;
        }
        strong->m_vimeo->getVideoCategories([weak](bool success, const QVariantMap &json,
                                                   const plat::ErrorPtr &failure) {
            auto endPoint = std::static_pointer_cast<Vimeo2PublishingEndPoint>(weak.lock());
            if (!endPoint)
                return;
            if (success) {
                QVariantList list;
                for (const QVariant &entry : json.value(QStringLiteral("data")).toList()) {
                    const QVariantMap category = entry.toMap();
                    const QVariant value = category.value(QStringLiteral("resource_key"));
                    const QVariant name = category.value(QStringLiteral("name"));
                    // Entries without both texts cannot be shown or chosen.
                    if (value.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString)
                        continue;
                    list.append(QVariantMap {{QStringLiteral("value"), value}, {QStringLiteral("description"), name}});
                }
                endPoint->setCategoriesList(list);
            }
            endPoint->setHaveDiscoveredCategories(success, true, failure);
        });
    });
}

bool Vimeo2PublishingEndPoint::isSignedIn() const
{
    const bool valid = m_vimeo && m_vimeo->hasValidAccount();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Vimeo2 has valid account: %d", valid ? 1 : 0);
    return valid;
}

QString Vimeo2PublishingEndPoint::signedInUsername() const
{
    const QString name = m_vimeo ? m_vimeo->signedInUsername() : QString();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Vimeo2 username: %@", name);
    return name;
}

bool Vimeo2PublishingEndPoint::isSignedInWithName() const { return isSignedIn() && !signedInUsername().isEmpty(); }

void Vimeo2PublishingEndPoint::publishFilePath(const QString &path, PublishingHandler handler)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    auto self = std::static_pointer_cast<Vimeo2PublishingEndPoint>(shared_from_this());
    // One finished report per publication: a closing progress report after a
    // failure is not passed on.
    auto finished = std::make_shared<bool>(false);
    m_vimeo->uploadFile(
        QUrl::fromLocalFile(path),
        [weak, handler, finished](bool done, float fraction) {
            auto strong = weak.lock();
            if (!strong || *finished || !handler)
                return;
            if (done)
                return;
            handler(strong, double(fraction), false, true, nullptr);
        },
        [self, weak, handler, finished](bool success, const QVariantMap &, const QString &videoID,
                                        const plat::ErrorPtr &error) {
            if (*finished)
                return;
            if (!success) {
                *finished = true;
                if (handler)
                    handler(self, 1.0, true, false, error);
                return;
            }
            if (!videoID.isEmpty()) {
                self->setPublicationURL(PublishingServiceSettings::join(
                    PublishingServiceSettings::address(PublishingServiceSettings::kVimeoSiteAddressKey),
                    QString::fromLatin1(plat::HttpClient::percentEncodeUnreserved(videoID))));
                self->setVideoID(videoID);
            }
            self->m_vimeo->setMedataData(videoID, self->uploadTitle(), self->uploadDescription(), self->lastUsedTags(),
                                         self->makePrivate(),
                                         [weak, handler, finished](bool ok, const plat::ErrorPtr &failure) {
                                             auto strong = weak.lock();
                                             if (!strong || *finished)
                                                 return;
                                             *finished = true;
                                             if (handler)
                                                 handler(strong, 1.0, true, ok, failure);
                                         });
        });
}

void Vimeo2PublishingEndPoint::removeCredentialsFromKeychain() { m_vimeo->removeAllAccountsFromAccountStore(); }

void Vimeo2PublishingEndPoint::verifyExistingTokens(TokenCheckHandler handler)
{
    // Only the stored accounts are checked here: a browser sign-in, when one
    // is needed, is started once, by the sign-in process that follows a NO.
    // The search has already removed the accounts the service rejected.
    const bool hadAccounts =
        !plat::OAuth2AccountStore::sharedStore().accountsWithAccountType(Vimeo2Uploader::kAccountType).isEmpty();
    if (m_vimeo->findUserWithUploadScope()) {
        handler(true, 0);
        return;
    }
    if (hadAccounts)
        QLXLogInArea(kLoggingSharing, kQLXLogFlagWarning, kQLXLogAsync,
                     "Unable to verify existing token for Vimeo2, %@", QStringLiteral("no stored account verified"));
    handler(false, 0);
}

bool Vimeo2PublishingEndPoint::beginOAuthSignInProcess(plat::ErrorPtr *)
{
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    m_vimeo->findOrAuthorizeUserAccount([weak](bool success, const plat::ErrorPtr &error) {
        auto strong = weak.lock();
        if (!strong)
            return;
        if (auto handler = strong->signInHandler())
            handler(strong, success, error);
    });
    return true;
}

void Vimeo2PublishingEndPoint::signOut()
{
    if (isSignedInWithName()) {
        m_vimeo->removeAllAccountsFromAccountStore();
        m_vimeo->signOut();
        PublishingEndPoint::signOut();
        return;
    }
    std::weak_ptr<PublishingEndPoint> weak = shared_from_this();
    getAuthTokensOrSignIn([weak](const PublishingEndPointPtr &, bool signedIn, const plat::ErrorPtr &) {
        auto strong = weak.lock();
        if (strong && signedIn && !strong->haveDiscoveredVideoCategories())
            strong->discoverCategories();
    });
}

QString Vimeo2PublishingEndPoint::signOutLabelTitle() const
{
    if (isSignedInWithName())
        return plat::format(publishingLocalized(QStringLiteral("Sign out %@"), QStringLiteral("")), signedInUsername());
    return publishingLocalized(QStringLiteral("Authenticate"));
}

void Vimeo2PublishingEndPoint::deleteFromServer(DeleteHandler handler)
{
    if (videoID().isEmpty()) {
        if (handler)
            handler(shared_from_this(), false,
                    ErrorQLXAdditions::errorWithDomain(kClassName, "We don't have a video-id to delete - aborted"));
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "No video ID - cannot delete from Vimeo");
        return;
    }
    deleteOnceSignedIn(handler, [handler](const PublishingEndPointPtr &endPoint) {
        auto strong = std::static_pointer_cast<Vimeo2PublishingEndPoint>(endPoint);
        const bool deleted = strong->m_vimeo->deleteVideoWithID(strong->videoID(), nullptr);
        if (handler)
            handler(strong, deleted, nullptr);
    });
}

void Vimeo2PublishingEndPoint::cancelPublishingOperation() { m_vimeo->cancelUploadOperation(); }
