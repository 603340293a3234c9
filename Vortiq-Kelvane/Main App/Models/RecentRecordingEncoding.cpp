// Re-encoding of a recent recording: the recording's project rendered into a
// new movie beside the source, always on a copy that takes the new movie.
//
// Threads: start, cancel and finish run on the main thread (or the thread of
// the project load's answer, which is the main thread). The encoder reports
// on its worker; that report touches only the progress (thread-safe) and the
// shared running flag, and queues the rest on the main thread.
#include "Models/RecentRecording.h"

#include "App/KelvaneApp.h"
#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QMainWindow>

#include <cmath>

namespace {

std::mutex &encoderMakerLock()
{
    static std::mutex lock;
    return lock;
}

RecentRecording::EncoderMaker &encoderMakerSlot()
{
    static RecentRecording::EncoderMaker maker;
    return maker;
}

// The source path without its last extension, and that extension.
std::pair<QString, QString> splitExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return {path, QString()};
    return {path.left(path.size() - suffix.size() - 1), suffix};
}

QString withExtension(const QString &base, const QString &extension)
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

std::shared_ptr<plat::Progress> progressForEncoding()
{
    if (VortiqMainWindowController *main = KelvaneApp::mainWindowController())
        return main->createProgressForEncoding();
    return plat::Progress::progressWithTotalUnitCount(100);
}

} // namespace

void RecentRecording::setEncoderMaker(EncoderMaker maker)
{
    std::lock_guard<std::mutex> lock(encoderMakerLock());
    encoderMakerSlot() = std::move(maker);
}

double RecentRecording::progressAsDouble() const
{
    return m_encodingProgress ? m_encodingProgress->fractionCompleted() : 0.0;
}

QString RecentRecording::encodingDestinationPathForSource(const QString &sourcePath)
{
    const auto [base, extension] = splitExtension(sourcePath);
    const QString first = withExtension(base + QStringLiteral("-encoded"), extension);
    if (!QFileInfo::exists(first))
        return first;
    const QString firstBase = splitExtension(first).first;
    for (unsigned long n = 2;; ++n) {
        const QString candidate = withExtension(QStringLiteral("%1-%2").arg(firstBase).arg(n), extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString RecentRecording::reserveEncodingDestinationForSource(const QString &sourcePath, plat::ErrorPtr *error)
{
    // Exclusive creation: a name another process takes between the test and
    // the creation is skipped rather than overwritten.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString candidate = encodingDestinationPathForSource(sourcePath);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        if (!QFileInfo::exists(candidate)) {
            ErrorDomain::setError(error, "Cannot create the movie %@: %@", candidate, file.errorString());
            return {};
        }
    }
    ErrorDomain::setError(error, "Cannot find a free name for the encoded movie of %@", sourcePath);
    return {};
}

std::shared_ptr<RecentRecording> RecentRecording::copyForEncoding()
{
    m_editingProjectData = archivedProjectData();
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(shared_from_this(), &error);
    auto copy = data.isEmpty() ? nullptr
                               : plat::objectFromVariant<RecentRecording>(
                                   plat::KeyedUnarchiver::unarchivedObjectOfClasses(archiveClasses(), data, &error));
    if (!copy) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot copy the recording %@ for encoding: %@", name(), error);
        return nullptr;
    }
    copy->m_uuid = QUuid::createUuid();
    copy->m_recordedTime = QDateTime::currentDateTimeUtc();
    copy->m_sourceForEncoding = shared_from_this();
    return copy;
}

void RecentRecording::kickOffEditedProjectEncoding(EncodingHandler completion, EncodingHandler finished)
{
    if (isEditingProjectAvailable()) {
        continueEncodingWithCompletionHandler(std::move(completion), std::move(finished));
        return;
    }
    auto self = shared_from_this();
    m_cancelledBeforeStart = false;
    loadEditingProjectAndResolveAssets(
        [self, completion, finished](bool ok, const plat::ErrorPtr &error, const QVariantMap &) {
            if (self->m_cancelledBeforeStart)
                return; // cancelled while the project loaded: nothing starts, nothing is reported
            if (ok) {
                self->continueEncodingWithCompletionHandler(completion, finished);
                return;
            }
            if (completion)
                completion(false, error);
            if (finished)
                finished(false, error);
        });
}

void RecentRecording::failToStart(const plat::ErrorPtr &error, const EncodingHandler &completion,
                                  const EncodingHandler &finished)
{
    if (m_encodingProgress)
        m_encodingProgress->cancel();
    m_progressObservations.clear();
    if (!m_reservedDestination.isEmpty()) {
        // Only the empty file reserved for this encode goes; never a movie.
        if (QFileInfo(m_reservedDestination).size() == 0)
            QFile::remove(m_reservedDestination);
        m_reservedDestination.clear();
        if (m_sourceForEncoding)
            setMovieFile(m_sourceForEncoding->movieFile());
    }
    m_encoder = nullptr;
    willChange(QStringLiteral("isEncoding"));
    m_isEncoding.store(false);
    m_encodingProgress = nullptr;
    didChange(QStringLiteral("isEncoding"));
    if (completion)
        completion(false, error);
    if (finished)
        finished(false, error);
}

bool RecentRecording::projectKeepsMovieTiming() const
{
    // The movie's own sound fits the picture only while the project shows the
    // whole movie from its start, at its speed, uncut.
    if (!m_editingProject || !m_sourceForEncoding)
        return false;
    const GroupSegment::SegmentList mainSegments = m_editingProject->lookupSegmentsWithName(
        kKelvaneSegmentMainProjectSegment);
    if (mainSegments.size() != 1)
        return false;
    const auto segment = std::dynamic_pointer_cast<BasicSegment>(mainSegments.front());
    if (!segment)
        return false;
    const plat::MediaTimeRange target = segment->targetTimeRange();
    const plat::MediaTimeRange source = segment->sourceTimeRange();
    if (target.start() != plat::MediaTime::zero() || source.start() != plat::MediaTime::zero())
        return false;
    const double frame = 0.05;
    if (std::abs(target.duration().seconds() - source.duration().seconds()) > frame)
        return false;
    const plat::MediaTime movieLength = m_sourceForEncoding->duration();
    if (movieLength.isNumeric() && std::abs(source.duration().seconds() - movieLength.seconds()) > frame)
        return false;
    const plat::MediaTimeRange whole = m_editingProject->targetTimeRangeOfGroup();
    return std::abs(whole.duration().seconds() - target.duration().seconds()) <= frame;
}

void RecentRecording::continueEncodingWithCompletionHandler(EncodingHandler completion, EncodingHandler finished)
{
    willChange(QStringLiteral("isEncoding"));
    m_isEncoding.store(true);
    m_encodingError = nullptr;
    m_encodingProgress = progressForEncoding();
    didChange(QStringLiteral("isEncoding"));

    const auto sourceMovie = m_sourceForEncoding ? m_sourceForEncoding->movieFile() : nullptr;
    const QString sourcePath = sourceMovie && sourceMovie->isValid() ? sourceMovie->path() : QString();
    if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath)) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "There is no movie for this recording. Cannot encode. ");
        failToStart(error, completion, finished);
        return;
    }

    plat::ErrorPtr error;
    const QString destination = reserveEncodingDestinationForSource(sourcePath, &error);
    if (destination.isEmpty()) {
        failToStart(error, completion, finished);
        return;
    }
    m_reservedDestination = destination;
    plat::ErrorPtr bookmarkError;
    const auto destinationPath = BookmarkablePath::bookmarkablePathFromString(destination, &bookmarkError);
    if (!bookmarkError && destinationPath)
        setMovieFile(destinationPath);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Will encode from %@ -> %@", sourcePath, destination);

    // The fraction goes to observers of "progressAsDouble" on the main thread.
    std::weak_ptr<RecentRecording> weakSelf = weak_from_this();
    auto connection = std::make_shared<QMetaObject::Connection>(QObject::connect(
        m_encodingProgress.get(), &plat::Progress::fractionCompletedChanged, [weakSelf](double fraction) {
            plat::DispatchQueue::main()->async([weakSelf, fraction] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                self->willChange(QStringLiteral("progressAsDouble"));
                self->didChange(QStringLiteral("progressAsDouble"));
                if (const auto movie = self->movieFile())
                    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync, "Encode of %@ now %2.2f",
                                 movie->path(), fraction);
            });
        }));
    m_progressObservations.push_back(
        std::shared_ptr<void>(nullptr, [connection](void *) { QObject::disconnect(*connection); }));

    EncoderMaker maker;
    {
        std::lock_guard<std::mutex> lock(encoderMakerLock());
        maker = encoderMakerSlot();
    }
    const auto presetUsed = preset();
    std::shared_ptr<RecentRecordingEncoder> encoder;
    if (!maker)
        ErrorDomain::setError(&error, "No movie encoder is available to render the project of %@.", name());
    else
        encoder = maker(m_editingProject, presetUsed ? presetUsed->selectedScreen() : nullptr, &error);
    if (!encoder) {
        failToStart(error, completion, finished);
        return;
    }
    m_encoder = encoder;
    if ((!presetUsed || !presetUsed->mergeAudioTracks()) && projectKeepsMovieTiming())
        encoder->setPassthroughAudioFromURL(QUrl::fromLocalFile(sourcePath));

    const QString codec = m_videoCodec.isEmpty() ? plat::kVideoCodecH264 : m_videoCodec;
    const auto format = ExportOption::optionWithSize(
        presetUsed ? presetUsed->outputVideoSizeInPixels() : QSizeF(),
        presetUsed ? presetUsed->videoCaptureFrameDuration() : plat::MediaTime::zero(), codec,
        plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);

    const auto progress = m_encodingProgress;
    const auto running = std::shared_ptr<const std::atomic<bool>>(shared_from_this(), &m_isEncoding);
    const std::weak_ptr<const std::atomic<bool>> weakRunning = running;
    encoder->encodeSceneTo(
        QUrl::fromLocalFile(destination), format,
        [weakSelf, weakRunning, progress, destination, finished](bool ended, bool succeeded, const plat::ErrorPtr &e,
                                                                 double fraction) {
            if (!progress->isCancelled()) {
                if (ended) {
                    progress->setCompletedUnitCount(100);
                    progress->cancel();
                    plat::DispatchQueue::main()->async([weakSelf, destination, succeeded, e, finished] {
                        auto self = weakSelf.lock();
                        if (!self || !self->isEncoding())
                            return; // cancelled meanwhile: the cancellation finished it
                        self->finishEncodingOfDestinationPath(destination, succeeded, e);
                        if (finished)
                            finished(succeeded, e);
                    });
                } else {
                    progress->setCompletedUnitCount(static_cast<qint64>(std::floor(fraction * 100.0)));
                }
            }
            const auto flag = weakRunning.lock();
            return !flag || !flag->load();
        });
    if (completion)
        completion(true, nullptr);
}

void RecentRecording::cancelEncoding()
{
    const auto movie = movieFile();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Cancelling encoding of %@", movie ? movie->path() : name());
    m_cancelledBeforeStart = true;
    if (m_encodingProgress)
        m_encodingProgress->cancel();
    if (m_encoder) {
        auto self = shared_from_this();
        m_encoder->cancelEncodingAndPublishing(
            [self](bool, double) { self->finishEncodingOfDestinationPath(QString(), false, nullptr); });
        return;
    }
    finishEncodingOfDestinationPath(QString(), false, nullptr);
}

void RecentRecording::finishEncodingOfDestinationPath(const QString &destinationPath, bool success,
                                                      const plat::ErrorPtr &error)
{
    willChange(QStringLiteral("isEncoding"));
    willChange(QStringLiteral("summary"));
    m_isEncoding.store(false);
    m_progressObservations.clear();
    m_encodingProgress = nullptr;
    m_encodingError = error;
    m_reservedDestination.clear();
    didChange(QStringLiteral("summary"));
    didChange(QStringLiteral("isEncoding"));
    if (success) {
        plat::ErrorPtr bookmarkError;
        auto movie = BookmarkablePath::bookmarkablePathFromString(destinationPath, &bookmarkError);
        if (bookmarkError)
            Project::presentError(bookmarkError);
        if (movie)
            setMovieFile(movie);
        createThumbnailImage();
        save();
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Finished encoding of %@", name());
    if (const auto manager = RecentRecordingsManager::existingSharedManager())
        manager->fireChangeToRecentRecordings();
}
