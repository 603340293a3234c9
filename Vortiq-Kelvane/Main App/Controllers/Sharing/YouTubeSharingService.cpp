#include "Controllers/Sharing/YouTubeSharingService.h"

#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"
#include "UI/Sharing/YouTubeSharingSheetController.h"
#include "UI/Sharing/YouTubeSignInSheetController.h"
#include "UI/Sharing/YouTubeUploadingSheetController.h"

#include "QLXAVFoundation/Source/Audio/MovieAAC2chDownmixer.h"
#include "QLXSharedModern/Categories/ArrayBlockAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"
#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Network/OAuth2CodeFlow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

#include <cmath>

const QString YouTubeSharingService::kKeychainItemName = QStringLiteral("Vortiq Kelvane: YouTube");
const QString YouTubeSharingService::kUploadParts = QStringLiteral("snippet,status");
const QString YouTubeSharingService::kCategoryQueryParts = QStringLiteral("snippet,id");

namespace {

QString youTubeText(const char *text) { return QCoreApplication::translate("YouTubeSharingService", text); }

std::optional<QVariantList> &categoryCache()
{
    static std::optional<QVariantList> cache; // main thread; kept for the process
    return cache;
}

// An error's text for the log, with anything that looks like a token, a
// code or a secret taken out.
QString scrubbedForLog(const plat::ErrorPtr &error)
{
    if (!error)
        return QStringLiteral("(no error)");
    QString text = error->description();
    static const QRegularExpression pairs(
        QStringLiteral("((?:access_token|refresh_token|id_token|code|client_secret|code_verifier)[\"']?\\s*[=:]\\s*"
                       "[\"']?)[^\"'&\\s,}]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)\\S+"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(pairs, QStringLiteral("\\1…"));
    text.replace(bearer, QStringLiteral("\\1…"));
    return text;
}

bool isSignInRejection(const plat::HttpResponse &response)
{
    return (response.isHttp && response.status == 401) || plat::OAuth2CodeFlow::isGrantRefused(response.error);
}

} // namespace

YouTubeSharingService::YouTubeSharingService(std::shared_ptr<YoutubePublishingEndPoint> endPoint)
    : plat::SharingService(QString(), youTubeText("YouTube"))
    , m_endPoint(std::move(endPoint))
{
    setMenuItemTitle(title());
}

const std::shared_ptr<YoutubePublishingEndPoint> &YouTubeSharingService::youTubeService()
{
    // Made at the first share: making it reads the Secret Service.
    if (!m_endPoint)
        m_endPoint = std::dynamic_pointer_cast<YoutubePublishingEndPoint>(
            EndPointFactory::factory().endPointWithName(QStringLiteral("YouTube"), nullptr));
    return m_endPoint;
}

YouTubeSharingService::~YouTubeSharingService()
{
    if (m_downmixer)
        cleanupDownmixer();
}

QString YouTubeSharingService::title() const { return youTubeText("YouTube"); }

QImage YouTubeSharingService::image() const
{
    return SharingSheetParts::menuImage(QStringLiteral("youtube-sharing-icon"));
}

bool YouTubeSharingService::canPerformWithItems(const QVariantList &items) const { return allItemsAreURLs(items); }

std::optional<QVariantList> YouTubeSharingService::cachedCategories() { return categoryCache(); }

void YouTubeSharingService::clearCategoryCacheForTesting() { categoryCache().reset(); }

bool YouTubeSharingService::canAuthorize() const
{
    const auto authorizer = m_endPoint ? m_endPoint->oAuth2Authentication() : nullptr;
    return authorizer && authorizer->canAuthorize();
}

// --- Starting ------------------------------------------------------------------------------

void YouTubeSharingService::performWithItems(const QVariantList &items)
{
    if (items.isEmpty())
        return;
    plat::ErrorPtr refusal;
    if (items.size() > 1)
        ErrorDomain::setError(&refusal, "Cannot share more than one item at the same time.");
    else if (items.first().typeId() != QMetaType::QUrl)
        ErrorDomain::setError(&refusal, "Can only share instances of NSURL.");
    if (refusal) {
        tellDidFail(items, refusal);
        return;
    }
    signInIfNeededThenShareItem(items.first().toUrl());
}

void YouTubeSharingService::signInIfNeededThenShareItem(const QUrl &item)
{
    if (!youTubeService()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "The YouTube service is not available.");
        tellDidFail({item}, error);
        return;
    }
    // The saved authorisation is read once per service.
    if (!m_triedSavedSignIn) {
        m_triedSavedSignIn = true;
        if (!canAuthorize())
            m_endPoint->restoreAuthFromKeychain();
    }
    if (canAuthorize())
        promptForDetailsForItem(item);
    else
        showSignInPromptThenShareItem(item);
}

void YouTubeSharingService::showSignInPromptThenShareItem(const QUrl &item)
{
    std::weak_ptr<plat::SharingService> weak = shared_from_this();
    auto sheet = std::make_shared<YouTubeSignInSheetController>(
        m_endPoint,
        [weak, item](const std::shared_ptr<YouTubeAuthentication> &authorizer, const plat::ErrorPtr &error) {
            const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
            if (!self)
                return;
            if (authorizer) {
                self->promptForDetailsForItem(item);
                return;
            }
            QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Error authenticating with YouTube: %@",
                         scrubbedForLog(error));
            const bool quiet = error
                               && (error->code() == YouTubeSignInSheetController::kSignInClosedError
                                   || error->code() == YouTubeSignInSheetController::kSignInFailedError);
            if (!quiet)
                self->tellDidFail({item}, error);
        });
    m_signInSheet = sheet;
    SharingSheetHost::presentSheet(sheet);
    sheet->start();
}

// --- Details ---------------------------------------------------------------------------------

void YouTubeSharingService::promptForDetailsForItem(const QUrl &item)
{
    const auto authorizer = m_endPoint->oAuth2Authentication();
    const QString account = authorizer ? authorizer->userEmail : QString();
    const QString proposedTitle = QFileInfo(item.toLocalFile()).completeBaseName();
    std::weak_ptr<plat::SharingService> weak = shared_from_this();
    auto sheet = std::make_shared<YouTubeSharingSheetController>(
        account, proposedTitle, [weak, item](int action, const QVariantMap &properties) {
            const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
            if (!self)
                return;
            if (action == YouTubeSharingSheetController::kChangeAccount)
                self->showSignInPromptThenShareItem(item);
            else if (action == YouTubeSharingSheetController::kUpload)
                self->shareItem(item, properties);
        });
    m_detailsSheet = sheet;
    if (const auto cached = categoryCache()) {
        sheet->setVideoCategories(*cached);
    } else {
        std::weak_ptr<YouTubeSharingSheetController> weakSheet = sheet;
        fetchVideoCategories(
            [weak, weakSheet, item](const std::optional<QVariantList> &categories, const plat::ErrorPtr &error) {
                const auto details = weakSheet.lock();
                if (categories) {
                    if (details)
                        details->setVideoCategories(*categories);
                    return;
                }
                SharingSheetHost::dismissSheet(details);
                QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                             "Error retrieving YouTube category list: %@", scrubbedForLog(error));
                if (const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock()))
                    self->tellDidFail({item}, error);
            });
    }
    SharingSheetHost::presentSheet(sheet);
}

QVariantList YouTubeSharingService::assignableCategories(const QByteArray &answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    const QJsonValue items = document.isObject() ? document.object().value(QLatin1String("items")) : QJsonValue();
    QVariantList kept;
    for (const QJsonValue &value : items.isArray() ? items.toArray() : QJsonArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject category = value.toObject();
        const QJsonValue snippet = category.value(QLatin1String("snippet"));
        const QJsonValue assignable = snippet.isObject() ? snippet.toObject().value(QLatin1String("assignable"))
                                                         : QJsonValue();
        // Only a value that says "no" drops the category.
        if ((assignable.isBool() && !assignable.toBool()) || (assignable.isDouble() && assignable.toDouble() == 0))
            continue;
        kept.append(category.toVariantMap());
    }
    return kept;
}

void YouTubeSharingService::fetchVideoCategories(CategoriesCompletion completion)
{
    const QLocale locale;
    QString region = QLocale::territoryToCode(locale.territory());
    QString language = QLocale::languageToCode(locale.language());
    if (region.isEmpty() || locale.territory() == QLocale::AnyTerritory)
        region = QStringLiteral("US");
    if (language.isEmpty() || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        language = QStringLiteral("en");
    plat::HttpRequest request;
    request.url = PublishingServiceSettings::join(
        PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeDataAPIAddressKey),
        QStringLiteral("videoCategories"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("part"), kCategoryQueryParts);
    query.addQueryItem(QStringLiteral("regionCode"), region);
    query.addQueryItem(QStringLiteral("hl"), language);
    request.url.setQuery(query);
    std::weak_ptr<plat::SharingService> weak = shared_from_this();
    m_endPoint->dataAPIRequest(request, [weak, completion](const plat::HttpResponse &response) {
        const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
        if (!response.isSuccess()) {
            plat::ErrorPtr error = response.error;
            if (!error)
                error = plat::Error::make(QStringLiteral("YouTubeDataAPI"), response.status,
                                          plat::format("The service answered with status %d", response.status));
            if (isSignInRejection(response) && self)
                error = self->clearerError(error, "rejected");
            if (completion)
                completion(std::nullopt, error);
            return;
        }
        const QVariantList categories = assignableCategories(response.body);
        categoryCache() = categories;
        if (completion)
            completion(categories, nullptr);
    });
}

plat::ErrorPtr YouTubeSharingService::clearerError(const plat::ErrorPtr &error, const char *)
{
    // The service no longer takes the saved sign-in: forget it, so the
    // next share signs in again, and say so once.
    m_endPoint->signOut();
    plat::ErrorPtr clearer;
    ErrorDomain::setErrorCausedBy(&clearer, error,
                                  "YouTube no longer accepts the saved sign-in. Share the movie again to sign in.");
    return clearer;
}

// --- Upload --------------------------------------------------------------------------------------

QVariantMap YouTubeSharingService::videoObjectForProperties(const QVariantMap &properties)
{
    QVariantMap snippet {{QStringLiteral("title"), properties.value(QStringLiteral("title")).toString()},
                         {QStringLiteral("categoryId"), properties.value(QStringLiteral("category")).toString()}};
    const QString description = properties.value(QStringLiteral("description")).toString();
    if (!description.isEmpty())
        snippet.insert(QStringLiteral("description"), description);
    const QStringList tags = ArrayBlockAdditions::filteredArrayUsingBlock(
        properties.value(QStringLiteral("tags")).toStringList(),
        [](const QString &tag) { return StringPascal::trimWhitespace(tag).size() > 1; });
    if (!tags.isEmpty())
        snippet.insert(QStringLiteral("tags"), tags);
    const QVariantMap status {{QStringLiteral("privacyStatus"), properties.value(QStringLiteral("visibility"))}};
    return {{QStringLiteral("snippet"), snippet}, {QStringLiteral("status"), status}};
}

void YouTubeSharingService::shareItem(const QUrl &item, const QVariantMap &properties)
{
    tellWillShare({item});
    uploadItem(item, videoObjectForProperties(properties));
}

QString YouTubeSharingService::MIMETypeForFilename(const QString &path, const QString &defaultMIMEType) const
{
    return YoutubePublishingEndPoint::MIMETypeForFilename(QFileInfo(path).fileName(), defaultMIMEType);
}

void YouTubeSharingService::uploadItem(const QUrl &item, const QVariantMap &video)
{
    QFile movie(item.toLocalFile());
    if (!QFileInfo(movie).isFile() || !movie.open(QIODevice::ReadOnly)) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Cannot read recording file.");
        tellDidFail({item}, error);
        return;
    }
    movie.close();
    std::weak_ptr<plat::SharingService> weak = shared_from_this();
    auto sheet = std::make_shared<YouTubeUploadingSheetController>([weak](int status) {
        const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
        if (!self || status != YouTubeUploadingSheetController::kCancelled)
            return;
        if (self->m_uploadRunning)
            self->m_endPoint->cancelPublishingOperation();
        self->m_uploadRunning = false;
        self->cleanupDownmixer();
        QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Cancelled YouTube upload.");
    });
    m_uploadingSheet = sheet;
    SharingSheetHost::presentSheet(sheet);
    sheet->setProgressTitle(youTubeText("Converting audio for YouTube..."));

    if (m_downmixer)
        cleanupDownmixer();
    const auto downmixer = MovieAAC2chDownmixer::create();
    m_downmixer = downmixer;
    std::weak_ptr<YouTubeUploadingSheetController> weakSheet = sheet;
    downmixer->setProgressHandler([weakSheet](float progress) {
        const quint64 percent = progress > 0 && std::isfinite(progress) ? quint64(progress * 100.0f) : 0;
        plat::DispatchQueue::main()->async([weakSheet, percent] {
            if (const auto shown = weakSheet.lock())
                shown->updateProgressBar(percent, 100);
        });
    });
    std::weak_ptr<MovieAAC2chDownmixer> weakDownmixer = downmixer;
    downmixer->downmixMovieTo2AudioChannels(
        item.toLocalFile(),
        [weak, weakDownmixer, sheet, item, video](bool success, const QString &converted, const plat::ErrorPtr &error) {
            plat::DispatchQueue::main()->async([weak, weakDownmixer, sheet, item, video, success, converted, error] {
                const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
                const auto downmixer = weakDownmixer.lock();
                // A cancelled conversion reports nothing.
                if (!self || !downmixer || self->m_downmixer != downmixer || sheet->isClosed())
                    return;
                if (!success) {
                    QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync,
                                 "Could not convert the sound for YouTube: %@", scrubbedForLog(error));
                    sheet->uploadFailed();
                    self->cleanupDownmixer();
                    self->tellDidFail({item}, error);
                    return;
                }
                self->uploadConvertedMovie(item, converted, video, sheet);
            });
        });
}

void YouTubeSharingService::uploadConvertedMovie(const QUrl &item, const QString &converted, const QVariantMap &video,
                                                 const std::shared_ptr<YouTubeUploadingSheetController> &sheet)
{
    const QUrl uploaded = QUrl::fromLocalFile(converted);
    QFile movie(converted);
    if (!movie.open(QIODevice::ReadOnly)) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Cannot read recording file.");
        sheet->uploadFailed();
        cleanupDownmixer();
        tellDidFail({item}, error);
        return;
    }
    movie.close();
    sheet->setProgressTitle(youTubeText("Uploading..."));
    sheet->updateProgressBar(0, 0);
    const QString mime = MIMETypeForFilename(converted, QStringLiteral("video/mp4"));
    m_uploadRunning = true;
    std::weak_ptr<plat::SharingService> weak = shared_from_this();
    std::weak_ptr<YouTubeUploadingSheetController> weakSheet = sheet;
    std::weak_ptr<MovieAAC2chDownmixer> weakDownmixer = m_downmixer;
    m_endPoint->uploadVideo(
        converted, video, mime,
        [weakSheet](qint64 sent, qint64 total) {
            QLXLogInArea(kLoggingSharing, kQLXLogFlagVerbose, kQLXLogAsync, "Uploaded %llu/%llu bytes.", quint64(sent),
                         quint64(total));
            if (const auto shown = weakSheet.lock())
                shown->updateProgressBar(quint64(sent), quint64(total));
        },
        [weak, weakSheet, weakDownmixer, uploaded](const PublishingEndPointPtr &endPoint, double, bool finished,
                                                   bool success, const plat::ErrorPtr &error) {
            if (!finished)
                return false;
            const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
            const auto shown = weakSheet.lock();
            if (self)
                self->m_uploadRunning = false;
            if (!success) {
                if (shown)
                    shown->uploadFailed();
                QLXLogInArea(kLoggingSharing, kQLXLogFlagError, kQLXLogAsync, "Error uploading file to YouTube: %@",
                             scrubbedForLog(error));
                if (self)
                    self->tellDidFail({uploaded}, error);
            } else {
                if (self)
                    self->m_lastPublicationURL = endPoint ? endPoint->publicationURL() : QUrl();
                if (shown) {
                    shown->setPublicationURL(endPoint ? endPoint->publicationURL() : QUrl());
                    shown->uploadComplete();
                }
                QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "Successfully uploaded item to YouTube.");
                QLXLogInArea(kLoggingSharing, kQLXLogFlagInfo, kQLXLogAsync, "The video is at %@",
                             endPoint ? endPoint->publicationURL() : QUrl());
                if (self)
                    self->tellDidShare({uploaded});
            }
            // The converted movie goes after the upload has read it.
            plat::DispatchQueue::main()->async([weak, weakDownmixer] {
                const auto self = std::static_pointer_cast<YouTubeSharingService>(weak.lock());
                const auto downmixer = weakDownmixer.lock();
                if (self && downmixer && self->m_downmixer == downmixer)
                    self->cleanupDownmixer();
            });
            return false;
        });
}

void YouTubeSharingService::cleanupDownmixer()
{
    const auto downmixer = std::move(m_downmixer);
    m_downmixer.reset();
    if (!downmixer)
        return;
    downmixer->setProgressHandler({});
    downmixer->cancel();
}
