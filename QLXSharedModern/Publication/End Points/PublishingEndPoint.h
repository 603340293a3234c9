#pragma once
// A destination for an encoded movie: a plain movie file, an animated image,
// or a video service that needs the user to sign in. End points are shared
// (the factory keeps one per name; copying gives the same end point); they
// carry a service description, the upload metadata, the sign-in state with its
// callbacks, the categories the service offers and the address of the last
// publication.
//
// Sign-in state is observed through the keys "isSignedIn", "signedInUsername",
// "hasDisplayableUserNameForSignOutButton" and "signOutLabelTitle".
//
// Threads: main thread, except where a member says otherwise;
// notifyChangeToSignIn() announces on the main queue. The external-auth
// callbacks and the signed-in name are guarded by m_lock (never held across a
// call out).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackTextFieldCell.h"
#include "QLXSharedModern/Publication/PublishingTarget.h"
#include "QLXSharedModern/Publication/Services/ServiceDescription.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class ExportOption;
class PublishingEndPoint;
using PublishingEndPointPtr = std::shared_ptr<PublishingEndPoint>;

// (end point, signed-in flag, error)
using SignInHandler = std::function<void(const PublishingEndPointPtr &, bool, const plat::ErrorPtr &)>;
// (end point, progress 0-1, finished, success, error) -> a flag no end point reads
using PublishingHandler =
    std::function<bool(const PublishingEndPointPtr &, double, bool, bool, const plat::ErrorPtr &)>;
// (valid flag, status)
using TokenCheckHandler = std::function<void(bool, qint32)>;
// (end point, success flag, error)
using DeleteHandler = std::function<void(const PublishingEndPointPtr &, bool, const plat::ErrorPtr &)>;
using ExternalAuthBeginCallback = std::function<void(const PublishingEndPointPtr &)>;
using ExternalAuthCompletedCallback = std::function<void(const PublishingEndPointPtr &, bool, const plat::ErrorPtr &)>;

// Settings key: reveal or open a new encode when it is published.
QLXSHAREDMODERN_EXPORT extern const QString kOpenNewEncodeInFinderWhenDone; // "kOpenNewEncodeInFinderWhenDone"

class QLXSHAREDMODERN_EXPORT PublishingEndPoint : public plat::Observable,
                                                  public PublishingTarget,
                                                  public TableCellValue,
                                                  public std::enable_shared_from_this<PublishingEndPoint>
{
public:
    static const QString kClassName; // "PublishingEndPoint"

    PublishingEndPoint();
    ~PublishingEndPoint() override;

    // Makes an end point of class T and runs its initialiser.
    template <class T = PublishingEndPoint>
    static std::shared_ptr<T> endpointWithDescription(const QString &name, QWidget *window,
                                                      const ServiceDescriptionPtr &description)
    {
        auto made = std::make_shared<T>();
        made->initWithDescription(name, window, description);
        return made;
    }
    virtual void initWithDescription(const QString &name, QWidget *windowForAuth,
                                     const ServiceDescriptionPtr &serviceDescription);
    // Set-up shared by every initialiser, the decoder included; subclasses
    // extend it and call the base first.
    virtual void commonInit();

    // Copying an end point gives the same end point.
    PublishingEndPointPtr copy() { return shared_from_this(); }

    // --- Archive ------------------------------------------------------------
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    virtual void reloadFromDictionary(const QVariantMap &dictionary);
    virtual void saveToDictionary(QVariantMap &dictionary) const;

    // --- Identity -------------------------------------------------------------
    QString endpointName() const override { return m_endpointName; }
    void setEndpointName(const QString &name) { m_endpointName = name; }
    QString endPointFactoryName() const override { return m_endPointFactoryName; }
    void setEndPointFactoryName(const QString &name) { m_endPointFactoryName = name; }
    ServiceDescriptionPtr serviceDescription() const { return m_serviceDescription; }
    virtual void setServiceDescription(const ServiceDescriptionPtr &description);
    // The service description's icon.
    QImage icon() const override;
    QIcon iconValue() const override;
    QString stringValue() const override { return m_endpointName; }
    QString description() const;
    bool isEqual(const PublishingEndPoint &other) const;
    bool isEqual(const std::shared_ptr<const PublishingTarget> &other) const override;
    bool isEqualToPoint(const PublishingEndPoint &other) const { return isEqual(other); }
    std::uint64_t hash() const override;

    // --- Categories -----------------------------------------------------------
    virtual bool supportsCategories() const { return m_supportsCategories; }
    void setSupportsCategories(bool supports);
    virtual bool supportsPrivacy() const { return m_supportsPrivacy; }
    void setSupportsPrivacy(bool supports) { m_supportsPrivacy = supports; }
    bool haveDiscoveredVideoCategories() const { return m_haveDiscoveredVideoCategories; }
    void setHaveDiscoveredVideoCategories(bool discovered);
    QVariantList categoriesList() const { return m_categoriesList; }
    void setCategoriesList(const QVariantList &list) { m_categoriesList = list; }
    QVariant selectedCategoryValue() const { return m_selectedCategoryValue; }
    void setSelectedCategoryValue(const QVariant &value) { m_selectedCategoryValue = value; }
    QString categoryToSelectWhenDiscoveryComplete() const { return m_categoryToSelectWhenDiscoveryComplete; }
    void setCategoryToSelectWhenDiscoveryComplete(const QString &value)
    {
        m_categoryToSelectWhenDiscoveryComplete = value;
    }
    virtual void discoverCategories() {}
    void setHaveDiscoveredCategories(bool success, bool retry, const plat::ErrorPtr &error);

    // --- Layout values kept for the sharing panel -----------------------------
    qint32 numberOfNewlinesInsertedBeforeText() const { return m_numberOfNewlinesInsertedBeforeText; }
    void setNumberOfNewlinesInsertedBeforeText(qint32 count) { m_numberOfNewlinesInsertedBeforeText = count; }
    QWidget *signInWindow() const { return m_signInWindow.data(); }
    void setSignInWindow(QWidget *window) { m_signInWindow = window; }
    bool shareButtonEnabled() const { return m_shareButtonEnabled.load(); }
    void setShareButtonEnabled(bool enabled) { m_shareButtonEnabled = enabled; }

    // --- Sign-in --------------------------------------------------------------
    virtual bool isSignedIn() const { return true; }
    virtual bool supportsSignIn() const { return false; }
    virtual bool hasDisplayableUserNameForSignOutButton() const;
    virtual QString signedInUsername() const;
    void setSignedInUsername(const QString &name);
    virtual QString signOutLabelTitle() const;
    SignInHandler signInHandler() const { return m_signInHandler; }
    void setSignInHandler(SignInHandler handler) { m_signInHandler = std::move(handler); }
    void setExternalAuthBeginCallback(ExternalAuthBeginCallback callback);
    void setExternalAuthCompletedCallback(ExternalAuthCompletedCallback callback);
    void aboutToPerformExternalAuth();
    void externalAuthenticationCompleted(bool success, const plat::ErrorPtr &error);
    void notifyChangeToSignIn();
    void getAuthTokensOrSignIn(SignInHandler handler);
    virtual void removeCredentialsFromKeychain();
    virtual void verifyExistingTokens(TokenCheckHandler handler);
    virtual bool beginOAuthSignInProcess(plat::ErrorPtr *error = nullptr);
    virtual void signOut();

    // --- Publishing -----------------------------------------------------------
    QUrl publicationURL() const override { return m_publicationURL; }
    void setPublicationURL(const QUrl &url) { m_publicationURL = url; }
    std::shared_ptr<ExportOption> exportOption() const { return m_exportOption.lock(); }
    void setExportOption(const std::shared_ptr<ExportOption> &option) { m_exportOption = option; }
    QString uploadTitle() const override { return m_uploadTitle; }
    void setUploadTitle(const QString &title) { m_uploadTitle = title; }
    QString uploadDescription() const override { return m_uploadDescription; }
    void setUploadDescription(const QString &text) { m_uploadDescription = text; }
    QStringList lastUsedTags() const { return m_lastUsedTags; }
    void setLastUsedTags(const QStringList &tags) { m_lastUsedTags = tags; }
    bool makePrivate() const { return m_makePrivate; }
    void setMakePrivate(bool makePrivate) { m_makePrivate = makePrivate; }
    void setTitle(const QString &title, const QString &description, const QStringList &tags, bool makePrivate);

    virtual void publishFilePath(const QString &path, PublishingHandler handler);
    virtual void deleteFromServer(DeleteHandler handler);
    virtual bool verifyStateBeforeCommencingUpload() { return true; }
    void cancelPublishingOperation() override {}
    virtual bool deleteEncodedFileAfterPublish() const { return false; }
    virtual QString publishingActionDescription() const;
    virtual bool supportsAudio() const { return true; }
    virtual bool supportsiOS() const { return true; }
    virtual bool supportsCompressor() const { return true; }
    virtual qint32 defaultFrameRate() const { return 30; }
    virtual QString sharingTabType() const { return QStringLiteral("Basic"); }

    // "hasDisplayableUserNameForSignOutButton" follows "isSignedIn" and
    // "signedInUsername"; "signOutLabelTitle" follows "isSignedIn".
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    // The class name of the end point ("YoutubePublishingEndPoint", …).
    virtual QString className() const { return kClassName; }

    // The last uploaded video's identifier, for the end points that keep it.
    QString videoID() const { return m_videoID; }
    void setVideoID(const QString &videoID) { m_videoID = videoID; }

protected:
    // Whether the last failed token check was the service refusing the
    // stored sign-in (then, and only then, it is removed); a check that
    // failed for want of an answer keeps it.
    virtual bool tokensWereRejected() const { return true; }
    // End points that upload to a video service keep the last uploaded
    // video's identifier: in the archive under "self.videoID", and under
    // "videoID" of the settings dictionary (read only when it is text,
    // written only when there is one). Set from the constructor.
    void setKeepsVideoID(bool keeps) { m_keepsVideoID = keeps; }
    // A deletion's sign-in: once signed in (with the stored tokens or through
    // the browser), runs `work` with this end point; a failed sign-in ends the
    // deletion with its error. Nothing runs once the end point is gone.
    void deleteOnceSignedIn(DeleteHandler handler, std::function<void(const PublishingEndPointPtr &)> work);
    // Decoding without the base's side effects on categories.
    void storeHaveDiscoveredVideoCategories(bool discovered) { m_haveDiscoveredVideoCategories = discovered; }

private:
    QString m_videoID;
    bool m_keepsVideoID = false;
    QString m_endpointName;
    QString m_endPointFactoryName;
    ServiceDescriptionPtr m_serviceDescription;
    bool m_supportsCategories = false;
    bool m_supportsPrivacy = false;
    bool m_haveDiscoveredVideoCategories = false;
    QVariantList m_categoriesList;
    QVariant m_selectedCategoryValue;
    QString m_categoryToSelectWhenDiscoveryComplete;
    qint32 m_numberOfNewlinesInsertedBeforeText = 0;
    QPointer<QWidget> m_signInWindow;
    std::atomic<bool> m_shareButtonEnabled {true};
    QUrl m_publicationURL;
    std::weak_ptr<ExportOption> m_exportOption;
    QString m_uploadTitle;
    QString m_uploadDescription;
    QStringList m_lastUsedTags;
    bool m_makePrivate = false;
    SignInHandler m_signInHandler;

    mutable std::mutex m_lock;
    QString m_signedInUsername; // guarded by m_lock
    ExternalAuthBeginCallback m_externalAuthBeginCallback; // guarded by m_lock
    ExternalAuthCompletedCallback m_externalAuthCompletedCallback; // guarded by m_lock
};

// Text of the publishing end points, through the application's strings.
QLXSHAREDMODERN_EXPORT QString publishingLocalized(const QString &key, const QString &defaultValue = QString());
