#pragma once
// The application's sharing service that uploads a movie to YouTube. It
// signs the user in when needed (the browser, back to a loopback address;
// the authorisation kept in the Secret Service under "Vortiq Kelvane:
// YouTube"), asks for the details in a sheet, converts the sound to two
// channels, uploads the (converted) movie with progress and Cancel, and tells
// its delegate the outcome; it shows no alert itself.
//
// Outcomes: shared (didShare), failed (didFail with the error), ended
// quietly (the user cancelled the sign-in or the service refused it, shown in
// the sign-in sheet; Cancel in the details or progress sheet). The first
// category list fetched is kept for the process. A saved sign-in that the
// service no longer accepts is forgotten and reported once.
//
// Threads: the main thread. The downmixer reports elsewhere and hops here.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Desktop/SharingService.h"
#include "Platform/Network/HttpClient.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class MovieAAC2chDownmixer;
class YoutubePublishingEndPoint;
class YouTubeSharingSheetController;
class YouTubeSignInSheetController;
class YouTubeUploadingSheetController;

class VORTIQKELVANEAPP_EXPORT YouTubeSharingService : public plat::SharingService
{
public:
    static const QString kKeychainItemName; // "Vortiq Kelvane: YouTube"
    static const QString kUploadParts; // "snippet,status"
    static const QString kCategoryQueryParts; // "snippet,id"
    using CategoriesCompletion =
        std::function<void(const std::optional<QVariantList> &categories, const plat::ErrorPtr &error)>;

    // The end point of the factory ("YouTube", made at the first share)
    // unless one is given.
    explicit YouTubeSharingService(std::shared_ptr<YoutubePublishingEndPoint> endPoint = nullptr);
    ~YouTubeSharingService() override;

    QString title() const override;
    QImage image() const override;
    QImage alternateImage() const override { return image(); }
    // True when every item is a URL (also for none).
    bool canPerformWithItems(const QVariantList &items) const override;
    void performWithItems(const QVariantList &items) override;

    void signInIfNeededThenShareItem(const QUrl &item);
    void showSignInPromptThenShareItem(const QUrl &item);
    void promptForDetailsForItem(const QUrl &item);
    void fetchVideoCategories(CategoriesCompletion completion);
    void shareItem(const QUrl &item, const QVariantMap &properties);
    void uploadItem(const QUrl &item, const QVariantMap &video);
    QString MIMETypeForFilename(const QString &path, const QString &defaultMIMEType) const;
    void cleanupDownmixer();

    // The video resource the properties of the details sheet give.
    static QVariantMap videoObjectForProperties(const QVariantMap &properties);
    // Categories of a "videoCategories.list" answer, without those the
    // service marks as not assignable.
    static QVariantList assignableCategories(const QByteArray &answer);

    // The data-API service object: the given end point, else the factory's
    // "YouTube" end point, made on first use.
    const std::shared_ptr<YoutubePublishingEndPoint> &youTubeService();
    std::shared_ptr<MovieAAC2chDownmixer> downmixer() const { return m_downmixer; }
    // The process-wide cache (empty until the first successful fetch).
    static std::optional<QVariantList> cachedCategories();
    static void clearCategoryCacheForTesting();
    // The address of the last video uploaded by this service.
    QUrl lastPublicationURL() const { return m_lastPublicationURL; }
    // The sheets of the share in progress (tests look at them).
    std::shared_ptr<YouTubeSignInSheetController> signInSheet() const { return m_signInSheet.lock(); }
    std::shared_ptr<YouTubeSharingSheetController> detailsSheet() const { return m_detailsSheet.lock(); }
    std::shared_ptr<YouTubeUploadingSheetController> uploadingSheet() const { return m_uploadingSheet.lock(); }

private:
    bool canAuthorize() const;
    plat::ErrorPtr clearerError(const plat::ErrorPtr &error, const char *context);
    void uploadConvertedMovie(const QUrl &item, const QString &converted, const QVariantMap &video,
                              const std::shared_ptr<YouTubeUploadingSheetController> &sheet);

    std::shared_ptr<YoutubePublishingEndPoint> m_endPoint;
    std::shared_ptr<MovieAAC2chDownmixer> m_downmixer;
    bool m_triedSavedSignIn = false;
    bool m_uploadRunning = false;
    QUrl m_lastPublicationURL;
    std::weak_ptr<YouTubeSignInSheetController> m_signInSheet;
    std::weak_ptr<YouTubeSharingSheetController> m_detailsSheet;
    std::weak_ptr<YouTubeUploadingSheetController> m_uploadingSheet;
};
