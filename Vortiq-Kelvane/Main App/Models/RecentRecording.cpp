#include "Models/RecentRecording.h"

#include "App/AppFolders.h"
#include "Presets/Preset.h"
#include "Recording/KelvaneAssetResolver.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/AppKit/FileManagerModern.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <cmath>
#include <utility>

const QString RecentRecording::kClassName = QStringLiteral("RecentRecording");
const QString RecentRecording::kFormerClassName = QStringLiteral("KelvaneProject");
const QString RecentRecording::kUUIDKey = QStringLiteral("self.uuid");
const QString RecentRecording::kPresetDataKey = QStringLiteral("self.presetData");
const QString RecentRecording::kMovieFileKey = QStringLiteral("self.movieFile");
const QString RecentRecording::kRecordedTimeKey = QStringLiteral("self.recordedTime");
const QString RecentRecording::kLastGoodNameKey = QStringLiteral("self.lastGoodName");
const QString RecentRecording::kThumbnailImageKey = QStringLiteral("self.thumbnailImage");
const QString RecentRecording::kDurationKey = QStringLiteral("self.duration");
const QString RecentRecording::kEditingProjectDataKey = QStringLiteral("self.editingProjectData");
const QString RecentRecording::kPresetKey = QStringLiteral("self.preset");

RecentRecordingEncoder::~RecentRecordingEncoder() = default;

namespace {

[[maybe_unused]] const bool kRecentRecordingRegistered = plat::registerArchiveClassWhenLoaded<RecentRecording>(
    QStringLiteral("RecentRecording"));

std::mutex &alertRunnerLock()
{
    static std::mutex lock;
    return lock;
}

RecentRecording::AlertRunner &alertRunnerSlot()
{
    static RecentRecording::AlertRunner runner;
    return runner;
}

QString localized(const char *text) { return QCoreApplication::translate("RecentRecording", text); }

QByteArray tiffDataOf(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot write the thumbnail as TIFF: %@", writer.errorString());
        return {};
    }
    return data;
}

// The picture as an image of its own pixels.
QImage imageOfPixelBuffer(const plat::PixelBufferPtr &buffer)
{
    if (!buffer || buffer->isPlanar())
        return {};
    buffer->lockBaseAddress();
    const QImage view(buffer->baseAddress(), buffer->width(), buffer->height(),
                      static_cast<qsizetype>(buffer->bytesPerRow()), QImage::Format_ARGB32);
    QImage copy = view.copy();
    buffer->unlockBaseAddress();
    return copy;
}

} // namespace

// --- Life ---------------------------------------------------------------

RecentRecording::RecentRecording() { registerArchiveClass(); }

RecentRecording::~RecentRecording()
{
    std::unique_ptr<plat::ImageGenerator> generator;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        generator = std::move(m_thumbnailGenerator);
    }
}

void RecentRecording::registerArchiveClass()
{
    plat::KeyedUnarchiver::setGlobalClass(QStringLiteral("RecentRecording"), QStringLiteral("KelvaneProject"));
}

QStringList RecentRecording::archiveClasses() { return {kClassName, BookmarkablePath::kArchiveClassName}; }

std::shared_ptr<RecentRecording> RecentRecording::projectWithPreset(const std::shared_ptr<Preset> &preset,
                                                                    const QString &moviePath,
                                                                    const QDateTime &recordedTime)
{
    auto recording = std::make_shared<RecentRecording>();
    recording->m_uuid = QUuid::createUuid();
    recording->setPreset(preset ? preset->copy() : nullptr);
    recording->m_videoCodec = plat::kVideoCodecH264;
    recording->m_lastGoodName = QFileInfo(moviePath).completeBaseName();
    plat::ErrorPtr error;
    auto movie = BookmarkablePath::bookmarkablePathFromString(moviePath, &error);
    if (!movie || !movie->isValid()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error resolving file to bookmarkable path: %@", moviePath);
        movie = nullptr;
    }
    recording->m_movieFile = movie;
    recording->m_recordedTime = recordedTime;
    recording->m_duration = plat::MediaTime::invalid();
    recording->createThumbnailImage();
    return recording;
}

QString RecentRecording::projectsDirectory() { return AppFolders::vortiqProjectsPath(); }

QString RecentRecording::archivePathForUUID(const QUuid &uuid)
{
    const QString folder = projectsDirectory();
    if (folder.isEmpty() || uuid.isNull())
        return {};
    return QDir(folder).filePath(uuid.toString(QUuid::WithoutBraces).toUpper());
}

std::shared_ptr<RecentRecording> RecentRecording::loadProjectWithUUID(const QString &uuidString, plat::ErrorPtr *error)
{
    registerArchiveClass();
    const QUuid uuid = QUuid::fromString(uuidString);
    const QString path = archivePathForUUID(uuid);
    plat::ErrorPtr readError;
    std::shared_ptr<RecentRecording> recording;
    if (!path.isEmpty()) {
        const QVariant root = plat::KeyedUnarchiver::unarchiveObjectWithFile(path, archiveClasses(), &readError);
        recording = plat::objectFromVariant<RecentRecording>(root);
    }
    if (!recording) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error reading project from %@", path.isEmpty() ? uuidString : path);
        if (error)
            *error = readError;
        return nullptr;
    }
    if (recording->m_needsRewrite) {
        // An archive of the older form: store it at once in the current form.
        recording->m_needsRewrite = false;
        recording->save();
    }
    return recording;
}

// --- Archive ------------------------------------------------------------

void RecentRecording::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    QUuid uuid;
    std::shared_ptr<BookmarkablePath> movie;
    QDateTime recorded;
    plat::MediaTime duration;
    QImage thumbnail;
    QByteArray tiff;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        uuid = m_uuid;
        movie = m_movieFile;
        recorded = m_recordedTime;
        duration = m_duration;
        thumbnail = m_thumbnailImage;
        tiff = m_thumbnailData;
    }
    if (tiff.isEmpty())
        tiff = tiffDataOf(thumbnail);
    coder.encodeString(uuid.toString(QUuid::WithoutBraces).toUpper(), kUUIDKey);
    coder.encodeData(m_presetData, kPresetDataKey);
    coder.encodeObject(movie, kMovieFileKey);
    coder.encodeDate(recorded, kRecordedTimeKey);
    coder.encodeString(name(), kLastGoodNameKey);
    if (!tiff.isEmpty())
        coder.encodeData(tiff, kThumbnailImageKey);
    plat::encodeMediaTime(coder, duration, kDurationKey);
    if (!m_editingProjectData.isEmpty())
        coder.encodeData(m_editingProjectData, kEditingProjectDataKey);
}

bool RecentRecording::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const QUuid uuid = QUuid::fromString(coder.decodeString(kUUIDKey));
    if (uuid.isNull()) {
        coder.failWithError(plat::Error::make(kClassName, 1, QStringLiteral("The recording has no identity.")));
        return false;
    }
    m_presetData = coder.decodeData(kPresetDataKey);
    auto movie = coder.decodeObjectOfClass<BookmarkablePath>(kMovieFileKey);
    const QDateTime recorded = coder.decodeDate(kRecordedTimeKey);
    const QString lastGoodName = coder.decodeString(kLastGoodNameKey);
    const QByteArray tiff = coder.decodeData(kThumbnailImageKey);
    const plat::MediaTime duration = plat::decodeMediaTime(coder, kDurationKey);
    m_editingProjectData = coder.decodeData(kEditingProjectDataKey);
    if (m_presetData.isEmpty() && coder.containsValueForKey(kPresetKey)) {
        const QVariant old = coder.decodeObjectOfClasses(kPresetKey, Preset::archiveClasses());
        if (auto preset = plat::objectFromVariant<Preset>(old)) {
            setPreset(preset);
            m_needsRewrite = true;
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_uuid = uuid;
    m_movieFile = std::move(movie);
    m_recordedTime = recorded;
    m_lastGoodName = lastGoodName;
    m_thumbnailImage = QImage();
    m_thumbnailData = tiff;
    m_duration = duration;
    return true;
}

plat::CodingPtr RecentRecording::awakeAfterDecoding(plat::KeyedUnarchiver &) { return nullptr; }

QByteArray RecentRecording::archivedProjectData() const
{
    if (!m_editingProject)
        return m_editingProjectData;
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(m_editingProject, &error);
    if (data.isEmpty()) {
        // Keep the last project that could be written rather than none.
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot archive the project of %@: %@", name(), error);
        return m_editingProjectData;
    }
    return data;
}

bool RecentRecording::save(plat::ErrorPtr *error)
{
    m_editingProjectData = archivedProjectData();
    const QString path = archivePathForUUID(uuid());
    plat::ErrorPtr saveError;
    bool saved = false;
    if (path.isEmpty())
        ErrorDomain::setError(&saveError, "There is no folder for the projects.");
    else
        saved = plat::KeyedArchiver::archiveRootObject(shared_from_this(), path, &saveError);
    if (saved) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Saved project to %@", path);
    } else {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error saving project to %@", path);
        if (error)
            *error = saveError;
    }
    return saved;
}

// --- Values -------------------------------------------------------------

QUuid RecentRecording::uuid() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_uuid;
}

void RecentRecording::setUuid(const QUuid &uuid)
{
    willChange(QStringLiteral("uuid"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_uuid = uuid;
    }
    didChange(QStringLiteral("uuid"));
}

std::shared_ptr<Preset> RecentRecording::preset()
{
    if (!m_preset && !m_presetData.isEmpty()) {
        plat::ErrorPtr error;
        const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(Preset::archiveClasses(), m_presetData,
                                                                               &error);
        m_preset = plat::objectFromVariant<Preset>(root);
        if (!m_preset)
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot read the preset of %@: %@", name(), error);
    }
    return m_preset;
}

void RecentRecording::setPreset(const std::shared_ptr<Preset> &preset)
{
    m_preset = preset;
    m_presetData = preset ? plat::KeyedArchiver::archivedDataWithRootObject(preset) : QByteArray();
}

std::shared_ptr<BookmarkablePath> RecentRecording::movieFile() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_movieFile;
}

void RecentRecording::setMovieFile(const std::shared_ptr<BookmarkablePath> &movieFile)
{
    willChange(QStringLiteral("movieFile"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_movieFile = movieFile;
    }
    didChange(QStringLiteral("movieFile"));
}

QDateTime RecentRecording::recordedTime() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_recordedTime;
}

void RecentRecording::setRecordedTime(const QDateTime &time)
{
    willChange(QStringLiteral("recordedTime"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_recordedTime = time;
    }
    didChange(QStringLiteral("recordedTime"));
}

plat::MediaTime RecentRecording::duration() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_duration;
}

void RecentRecording::setDuration(const plat::MediaTime &duration)
{
    willChange(QStringLiteral("duration"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_duration = duration;
    }
    didChange(QStringLiteral("duration"));
}

QString RecentRecording::lastGoodName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastGoodName;
}

void RecentRecording::setLastGoodName(const QString &name)
{
    willChange(QStringLiteral("lastGoodName"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lastGoodName = name;
    }
    didChange(QStringLiteral("lastGoodName"));
}

QImage RecentRecording::thumbnailImage() const
{
    QByteArray encoded;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_thumbnailImage.isNull() || m_thumbnailData.isEmpty())
            return m_thumbnailImage;
        encoded = m_thumbnailData;
    }
    // Decoded outside the lock; a picture stored meanwhile wins.
    const QImage decoded = QImage::fromData(encoded);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_thumbnailImage.isNull() && m_thumbnailData == encoded) {
        m_thumbnailImage = decoded;
        if (decoded.isNull())
            m_thumbnailData.clear(); // unreadable: not tried again, not written back
    }
    return m_thumbnailImage;
}

void RecentRecording::setThumbnailImage(const QImage &image)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_thumbnailImage = image;
    m_thumbnailData.clear();
}

void RecentRecording::setEditingProject(const std::shared_ptr<Project> &project)
{
    willChange(QStringLiteral("isEditingProjectAvailable"));
    m_editingProject = project;
    didChange(QStringLiteral("isEditingProjectAvailable"));
}

QString RecentRecording::name() const
{
    const auto movie = movieFile();
    if (movie && movie->isValid()) {
        const QString path = movie->path();
        if (!path.isEmpty())
            return QFileInfo(path).completeBaseName();
    }
    return lastGoodName();
}

QString RecentRecording::summary() const
{
    if (m_encodingError)
        return m_encodingError->localizedDescription();
    // The date in the locale's short form and the time with its seconds.
    const QDateTime when = recordedTime().toLocalTime();
    const QLocale locale;
    const QString date = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                         + locale.toString(when.time(), QStringLiteral("HH:mm:ss"));
    const plat::MediaTime length = duration();
    if (length.isValid())
        return QStringLiteral("%1 (%2)").arg(date, StringCMTimeAdditions::formattedStringForCMTime(length, false));
    return date;
}

QImage RecentRecording::thumbnail() const { return canBeUsed() ? thumbnailImage() : QImage(); }

bool RecentRecording::canBeUsed() const
{
    const auto movie = movieFile();
    if (!movie || !movie->isValid())
        return false;
    const QString path = movie->path();
    if (path.isEmpty())
        return false;
    return !FileManagerModern::isFileInTheTrash(path);
}

QStringList RecentRecording::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == QLatin1String("name"))
        return {QStringLiteral("lastGoodName"), QStringLiteral("movieFile")};
    if (key == QLatin1String("summary"))
        return {QStringLiteral("recordedTime"), QStringLiteral("duration")};
    if (key == QLatin1String("canBeUsed"))
        return {QStringLiteral("movieFile")};
    if (key == QLatin1String("thumbnail"))
        return {QStringLiteral("canBeUsed")};
    return {};
}

// --- Project ------------------------------------------------------------

void RecentRecording::loadEditingProjectAndResolveAssets(LoadHandler handler)
{
    const auto answer = [handler](bool ok, const plat::ErrorPtr &error, const QVariantMap &result) {
        if (handler)
            handler(ok, error, result);
    };
    std::shared_ptr<Project> project;
    plat::ErrorPtr error;
    if (!m_editingProjectData.isEmpty()) {
        project = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(m_editingProjectData, &error);
        if (!project) {
            // The stored data stays as it is: a later version may read it.
            plat::ErrorPtr reported;
            ErrorDomain::setErrorCausedBy(&reported, error, "The project of the recording %@ could not be read.",
                                          name());
            answer(false, reported, {});
            return;
        }
    } else {
        project = createEditingProjectFromPreset(&error);
        if (!project) {
            answer(false, error, {});
            return;
        }
    }
    setEditingProject(project);
    project->setUndoManager(std::make_shared<plat::UndoManager>());
    project->setAssetManager(AssetManager::assetManagerUsingResolver(KelvaneAssetResolver::sharedResolver()));
    auto called = std::make_shared<std::atomic<bool>>(false);
    const bool started = project->resolveAssetsWithCompletionHandler(
        [answer, called](bool ok, const plat::ErrorPtr &e, const QVariantMap &result) {
            if (!called->exchange(true))
                answer(ok, e, result);
        });
    if (!started && !called->exchange(true)) {
        plat::ErrorPtr failed;
        ErrorDomain::setError(&failed, "The media of the recording %@ could not be resolved.", name());
        answer(false, failed, {});
    }
}

std::shared_ptr<Project> RecentRecording::createEditingProjectFromPreset(plat::ErrorPtr *error)
{
    auto project = Project::project();
    if (!Preset::setupOriginalProject(project, preset(), movieFile(), error, KelvaneAssetResolver::sharedResolver()))
        return nullptr;
    return project;
}

// --- Movie and thumbnail ----------------------------------------------

void RecentRecording::updateMovieFilePath()
{
    willChange(QStringLiteral("movieFile"));
    if (const auto movie = movieFile())
        movie->resolveBookmark();
    didChange(QStringLiteral("movieFile"));
}

void RecentRecording::updateMovieFile(const std::shared_ptr<BookmarkablePath> &movieFile)
{
    setMovieFile(movieFile);
    createThumbnailImage();
}

void RecentRecording::createThumbnailImage()
{
    const auto movie = movieFile();
    const QString path = movie ? movie->path() : QString();
    if (path.isEmpty())
        return;
    plat::ErrorPtr error;
    const auto asset = plat::MediaAsset::assetWithPath(path, &error);
    if (!asset) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot measure the movie %@: %@", path, error);
        return;
    }
    setDuration(asset->duration());
    const auto videoTracks = asset->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Video);
    if (videoTracks.empty() || !asset->duration().isNumeric())
        return;
    auto generator = plat::ImageGenerator::generatorForTrack(path, videoTracks.front()->trackID(), &error);
    if (!generator) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot make a thumbnail of %@: %@", path, error);
        return;
    }
    generator->setAppliesPreferredTrackTransform(true);
    // The recording keeps its generator until the picture has reached the main
    // thread, and a generator is never destroyed on its own worker: the
    // worker's answer holds the recording only weakly.
    plat::ImageGenerator *running = generator.get();
    std::unique_ptr<plat::ImageGenerator> previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        previous = std::exchange(m_thumbnailGenerator, std::move(generator));
    }
    previous.reset();
    const std::weak_ptr<RecentRecording> weakSelf = weak_from_this();
    running->generateImagesAsynchronouslyForTimes(
        {asset->duration().multiplyByFloat64(0.5)},
        [weakSelf, running](const plat::MediaTime &, const plat::PixelBufferPtr &image, const plat::MediaTime &,
                            plat::ImageGenerator::Result result, const plat::ErrorPtr &e) {
            QImage picture;
            if (result == plat::ImageGenerator::Result::Succeeded)
                picture = imageOfPixelBuffer(image);
            else
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "No thumbnail of a recent recording: %@", e);
            if (!QCoreApplication::instance())
                return; // the application is gone: nothing to show or save
            plat::DispatchQueue::main()->async([weakSelf, running, picture] {
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                if (!picture.isNull())
                    self->storeThumbnail(picture);
                std::unique_ptr<plat::ImageGenerator> done;
                {
                    std::lock_guard<std::mutex> lock(self->m_lock);
                    if (self->m_thumbnailGenerator.get() == running)
                        done = std::move(self->m_thumbnailGenerator);
                }
            });
        });
}

void RecentRecording::storeThumbnail(const QImage &image)
{
    const double width = image.width();
    const double height = image.height();
    if (width <= 0 || height <= 0)
        return;
    QSize size;
    if (width >= height)
        size = QSize(static_cast<int>(kThumbnailSide),
                     std::max(1, static_cast<int>(std::lround(kThumbnailSide * height / width))));
    else
        size = QSize(std::max(1, static_cast<int>(std::lround(kThumbnailSide * width / height))),
                     static_cast<int>(kThumbnailSide));
    QImage thumbnail(size, QImage::Format_ARGB32);
    thumbnail.fill(Qt::transparent);
    {
        QPainter painter(&thumbnail);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    willChange(QStringLiteral("thumbnail"));
    setThumbnailImage(thumbnail);
    didChange(QStringLiteral("thumbnail"));
    save();
}

// --- Removal ------------------------------------------------------------

void RecentRecording::setAlertRunnerForTesting(AlertRunner runner)
{
    std::lock_guard<std::mutex> lock(alertRunnerLock());
    alertRunnerSlot() = std::move(runner);
}

int RecentRecording::runAlert(const QString &message, const QString &informative, const QStringList &buttons)
{
    AlertRunner runner;
    {
        std::lock_guard<std::mutex> lock(alertRunnerLock());
        runner = alertRunnerSlot();
    }
    if (runner)
        return runner(message, informative, buttons);
    auto alert = QLXAlert::alertWithManyButtons(
        message, buttons.value(0), buttons.size() > 1 ? std::optional<QString>(buttons.at(1)) : std::nullopt,
        std::nullopt, "%@", informative);
    return alert->runModal();
}

bool RecentRecording::canBeDeleted(plat::ErrorPtr *)
{
    if (!isEncoding())
        return true;
    const auto movie = movieFile();
    const QString fileName = movie ? QFileInfo(movie->path()).fileName() : name();
    const int response = runAlert(
        localized("Stop encoding"),
        localized("The movie %1 is currently being encoded. Do you want to cancel this operation?").arg(fileName),
        {localized("Yes"), localized("No")});
    if (response == ModalAlert::kSecondButtonReturn)
        return false;
    cancelEncoding();
    return true;
}
