#include "QLXSharedEditing/Source/Encoding/AVAssetWriterOSGSceneEncoder.h"

#include "QLXSharedEditing/Source/Encoding/EncoderUtilities.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Classes/BadFrameChecker.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/ExportOption.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <chrono>
#include <cmath>
#include <exception>

using plat::MediaTime;
using plat::MediaTimeRange;

const QString kDebuggingSaveEncodedPixelBuffers = QStringLiteral("kDebuggingSaveEncodedPixelBuffers");

const QString AVAssetWriterOSGSceneEncoder::kNilSceneException = QStringLiteral("NilScene");
const QString AVAssetWriterOSGSceneEncoder::kNoProjectException = QStringLiteral("No Project");
const QString AVAssetWriterOSGSceneEncoder::kNilHandlerException = QStringLiteral("NilHanlder");
const QString AVAssetWriterOSGSceneEncoder::kVideoInputName = QStringLiteral("video");

namespace {

QString sizeText(const QSizeF &size) { return plat::format("{%g, %g}", size.width(), size.height()); }

QString errorText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription() : QStringLiteral("(null)");
}

// A read-back frame saved for debugging: "<folder>/<pass>-<project>-encode.png".
// Only files of this encode are written; nothing in the folder is removed.
void dumpFrame(const plat::PixelBufferPtr &buffer, int pass, const QString &projectName)
{
    if (!buffer || !buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return;
    const QImage image(buffer->baseAddress(), int(buffer->width()), int(buffer->height()), int(buffer->bytesPerRow()),
                       QImage::Format_ARGB32);
    const QString folder = QDir::home().filePath(QStringLiteral("Desktop/OSGEncoding"));
    QDir().mkpath(folder);
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    image.copy().save(QDir(folder).filePath(plat::format("%d-%@-encode.png", pass, name)));
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
}

} // namespace

// --- Creation ----------------------------------------------------------------------

std::shared_ptr<AVAssetWriterOSGSceneEncoder> AVAssetWriterOSGSceneEncoder::initWithOSGProjectScene(
    const std::shared_ptr<OSGProjectScene> &scene)
{
    return std::make_shared<AVAssetWriterOSGSceneEncoder>(scene);
}

AVAssetWriterOSGSceneEncoder::AVAssetWriterOSGSceneEncoder(const std::shared_ptr<OSGProjectScene> &scene)
    : m_projectScene(scene)
    , m_encodingSerializer(Serializer::serializerWithQueueName(QStringLiteral("com.qlx.v3.encode.feeder")))
{
    if (!scene)
        throw plat::Exception(kNilSceneException, QStringLiteral("Can't pass in a nil scene. Be sensible please"));
    if (!scene->project())
        throw plat::Exception(kNoProjectException, QStringLiteral("Cannot render scene. No project specified"));
}

AVAssetWriterOSGSceneEncoder::~AVAssetWriterOSGSceneEncoder() = default;

std::shared_ptr<Project> AVAssetWriterOSGSceneEncoder::project() const
{
    const auto scene = projectScene();
    return scene ? scene->project() : nullptr;
}

// --- State ---------------------------------------------------------------------------

QString AVAssetWriterOSGSceneEncoder::finalURL() const
{
    std::lock_guard lock(m_mutex);
    return m_finalURL;
}

QString AVAssetWriterOSGSceneEncoder::videoURL() const
{
    std::lock_guard lock(m_mutex);
    return m_videoURL;
}

std::shared_ptr<ExportOption> AVAssetWriterOSGSceneEncoder::osgExportFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_osgExportFormat;
}

QSizeF AVAssetWriterOSGSceneEncoder::videoEncodingSize() const
{
    std::lock_guard lock(m_mutex);
    return m_videoEncodingSize;
}

MediaTime AVAssetWriterOSGSceneEncoder::encodingFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_encodingFrameDuration;
}

MediaTimeRange AVAssetWriterOSGSceneEncoder::encodingRange() const
{
    std::lock_guard lock(m_mutex);
    return m_encodingRange;
}

std::shared_ptr<QLXAVAssetWriterRecorder> AVAssetWriterOSGSceneEncoder::recorder() const
{
    std::lock_guard lock(m_mutex);
    return m_recorder;
}

AVAssetWriterOSGSceneEncoder::ProgressHandler AVAssetWriterOSGSceneEncoder::encodingProgressHandler() const
{
    std::lock_guard lock(m_mutex);
    return m_encodingProgressHandler;
}

void AVAssetWriterOSGSceneEncoder::setEncodingProgressHandler(ProgressHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_encodingProgressHandler = std::move(handler);
}

plat::ErrorPtr AVAssetWriterOSGSceneEncoder::encoderError() const
{
    std::lock_guard lock(m_mutex);
    return m_encoderError;
}

void AVAssetWriterOSGSceneEncoder::setWriterWait(double seconds, int waits)
{
    m_writerWaitSeconds = std::isfinite(seconds) && seconds > 0.0 ? seconds : double(kWriterWaitSeconds);
    m_maximumWriterWaits = std::max(1, waits);
}

std::shared_ptr<QLXAVAssetWriterRecorder> AVAssetWriterOSGSceneEncoder::makeVideoRecorder(const QString &path) const
{
    return std::make_shared<QLXAVAssetWriterRecorder>(path, false, plat::kFileTypeQuickTimeMovie);
}

MediaTime AVAssetWriterOSGSceneEncoder::frameDurationForRate(double framesPerSecond)
{
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0.0)
        return MediaTime::invalid();
    return MediaTime::make(1000, static_cast<std::int32_t>(std::lround(framesPerSecond * 1000.0)));
}

// --- Reporting ---------------------------------------------------------------------

void AVAssetWriterOSGSceneEncoder::report(bool completed, bool success, plat::ErrorPtr error, double progress)
{
    // Nothing follows the final report.
    if (completed ? m_finalReported.exchange(true) : m_finalReported.load())
        return;
    if (ProgressHandler handler = encodingProgressHandler())
        handler(*this, completed, false, success, std::move(error), progress);
}

void AVAssetWriterOSGSceneEncoder::setEncodingProgress(double progress)
{
    m_encodingProgress = progress;
    report(false, true, nullptr, progress);
}

void AVAssetWriterOSGSceneEncoder::reportEncodingSuccess() { report(true, true, nullptr, 1.0); }

void AVAssetWriterOSGSceneEncoder::reportEncodingFailed(plat::ErrorPtr error)
{
    // A failure always carries an error.
    if (!error)
        ErrorDomain::setError(&error, kErrorEncodingProject);
    report(true, false, std::move(error), 1.0);
}

void AVAssetWriterOSGSceneEncoder::setEncodingErrorAndCancelEncoding(plat::ErrorPtr error)
{
    setEncodingError(std::move(error));
    m_shouldCancelEncode = true;
}

void AVAssetWriterOSGSceneEncoder::setEncodingError(plat::ErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    m_encoderError = std::move(error);
}

void AVAssetWriterOSGSceneEncoder::setEncodingCompleted()
{
    {
        std::lock_guard lock(m_mutex);
        m_encodingCompleted = true;
    }
    m_completedChanged.notify_all();
}

void AVAssetWriterOSGSceneEncoder::notifyEncodingCompletedWaiters() { m_completedChanged.notify_all(); }

bool AVAssetWriterOSGSceneEncoder::waitForEncodingCompleted(double seconds) const
{
    std::unique_lock lock(m_mutex);
    return m_completedChanged.wait_for(lock, std::chrono::duration<double>(seconds),
                                       [this] { return m_encodingCompleted.load(); });
}

bool AVAssetWriterOSGSceneEncoder::encodingShouldContinue() const
{
    std::lock_guard lock(m_mutex);
    const auto scene = m_projectScene.lock();
    return scene && scene->encoding() && !m_shouldCancelEncode.load();
}

void AVAssetWriterOSGSceneEncoder::cancelEncodingAndPublishing(CancelHandler handler)
{
    m_shouldCancelEncode = true;
    if (const auto writer = recorder())
        writer->cancelRecording();
    if (handler)
        handler(false);
}

// --- Starting ------------------------------------------------------------------------

void AVAssetWriterOSGSceneEncoder::encodeSceneTo(const QString &finalURL, const std::shared_ptr<ExportOption> &format,
                                                 ProgressHandler progress)
{
    encodeSceneTo(finalURL, plat::DispatchQueue::main(), format, MediaTimeRange::invalid(), std::move(progress));
}

void AVAssetWriterOSGSceneEncoder::encodeSceneTo(const QString &finalURL, const std::shared_ptr<ExportOption> &format,
                                                 const MediaTimeRange &timeRange, ProgressHandler progress)
{
    encodeSceneTo(finalURL, plat::DispatchQueue::main(), format, timeRange, std::move(progress));
}

void AVAssetWriterOSGSceneEncoder::encodeSceneTo(const QString &finalURL, const plat::DispatchQueuePtr &renderQueue,
                                                 const std::shared_ptr<ExportOption> &format, ProgressHandler progress)
{
    encodeSceneTo(finalURL, renderQueue, format, MediaTimeRange::invalid(), std::move(progress));
}

void AVAssetWriterOSGSceneEncoder::failStart(plat::ErrorPtr error)
{
    // Nothing of the encode stays behind: the scene leaves encoding mode and
    // a placeholder this encode made goes again.
    if (const auto scene = projectScene(); scene && scene->encoding())
        Serializer::dispatchSyncOnMainIfRequired([scene] { scene->encodingCompleted(); });
    removeFinalPlaceholderIfOwn();
    reportEncodingFailed(std::move(error));
}

void AVAssetWriterOSGSceneEncoder::encodeSceneTo(const QString &finalURL, const plat::DispatchQueuePtr &renderQueue,
                                                 const std::shared_ptr<ExportOption> &format,
                                                 const MediaTimeRange &timeRange, ProgressHandler progress)
{
    if (!progress)
        throw plat::Exception(kNilHandlerException, QStringLiteral("Must call encodeSceneTo with a non-nil handler"));
    setEncodingProgressHandler(std::move(progress));
    m_finalReported = false;
    m_createdFinalPlaceholder = false;
    if (finalURL.isEmpty() || !format) {
        plat::ErrorPtr error;
        ErrorDomain::setErrorWithFormat(&error, kErrorEncodingRendererSetup,
                                        finalURL.isEmpty()
                                            ? QStringLiteral("Can't pass in a nil URL. Be sensible please.")
                                            : QStringLiteral("Can't pass in a nil exportFormat. Be sensible please."));
        reportEncodingFailed(error);
        return;
    }
    const auto owner = project();
    const auto scene = projectScene();
    if (!owner || !scene) {
        plat::ErrorPtr error;
        ErrorDomain::setErrorWithFormat(&error, kErrorEncodingRendererSetup,
                                        QStringLiteral("The scene or its project has gone away."));
        reportEncodingFailed(error);
        return;
    }
    m_shouldCancelEncode = false;
    {
        std::lock_guard lock(m_mutex);
        m_finalURL = finalURL;
        m_renderQueue = renderQueue;
        m_encoderError = nullptr;
    }
    plat::ErrorPtr error;
    if (!_setOsgExportFormat(format, &error)) {
        reportEncodingFailed(error);
        return;
    }
    const MediaTime formatDuration = format->frameDuration();
    const bool usable = formatDuration.isNumeric() && formatDuration > MediaTime::zero();
    const MediaTime frameDuration = usable ? formatDuration : frameDurationForRate(format->fps());
    if (!frameDuration.isNumeric() || frameDuration <= MediaTime::zero()) {
        ErrorDomain::setErrorWithFormat(&error, kErrorEncodingRendererSetup,
                                        QStringLiteral("The export format has no frame rate."));
        reportEncodingFailed(error);
        return;
    }
    const bool rangeUsable = timeRange.start().isNumeric() && timeRange.duration().isNumeric()
                             && timeRange.duration().epoch() == 0 && timeRange.duration().value() >= 0;
    const MediaTimeRange range = rangeUsable ? timeRange : owner->durationOfSegmentsAsRange();
    {
        std::lock_guard lock(m_mutex);
        m_videoEncodingSize = format->size();
        m_encodingFrameDuration = frameDuration;
        m_encodingRange = range;
    }
    if (!QFileInfo::exists(finalURL)) {
        QFile placeholder(finalURL);
        if (!placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            ErrorDomain::setErrorWithFormat(
                &error, kErrorEncodingRendererSetup,
                plat::format("Cannot create the movie %@: %@", finalURL, placeholder.errorString()));
            reportEncodingFailed(error);
            return;
        }
        m_createdFinalPlaceholder = true;
    }
    if (!_workOutFinalFilenames(&error)) {
        failStart(error);
        return;
    }
    // The players read ahead by the encode's own frame duration.
    scene->setEncodingFrameDuration(frameDuration);
    const std::shared_ptr<ZephroRect> crop = owner->cropRect();
    const QSizeF renderSize = crop ? crop->sizeInPixels() : format->size();
    if (scene->offline()) {
        // A scene that was never shown has not fitted its camera to the
        // canvas yet: its view takes the rendered size now.
        Serializer::dispatchSyncOnMainIfRequired([scene, renderSize] {
            if (const auto controller = scene->osgViewController()) {
                // The view's own picture is not used by an encode: a small
                // view keeps its drawing cheap.
                if (OSGHostView *host = controller->hostView())
                    host->resize(QSizeF(64, 64));
                controller->resize(renderSize);
            }
        });
    }
    if (!scene->prepareForEncoding(range.start(), renderSize, &error)) {
        failStart(error);
        return;
    }
    m_encodingCompleted = false;
    std::weak_ptr<AVAssetWriterOSGSceneEncoder> weakSelf = weak_from_this();
    _beginVideoExport([weakSelf](bool success, plat::ErrorPtr exportError) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (success)
            self->reportEncodingSuccess();
        else
            self->reportEncodingFailed(exportError);
    });
}

bool AVAssetWriterOSGSceneEncoder::_setOsgExportFormat(const std::shared_ptr<ExportOption> &format,
                                                       plat::ErrorPtr *error)
{
    if (format && format == osgExportFormat())
        return true;
    if (!format) {
        ErrorDomain::setError(error, "osgExportFormat cannot be nil");
        return false;
    }
    if (!format->verifyIsSuitableForAVAssetWriterUsage(error))
        return false;
    std::lock_guard lock(m_mutex);
    m_osgExportFormat = format;
    return true;
}

bool AVAssetWriterOSGSceneEncoder::_workOutFinalFilenames(plat::ErrorPtr *)
{
    // A file already at the temporary name is somebody's: a free name is
    // taken instead ("-video-2", "-video-3", ...).
    const QString final = finalURL();
    const auto format = osgExportFormat();
    const QString candidate = EncoderUtilities::unusedTemporaryURLUsingBase(final, QStringLiteral("video"), format);
    std::lock_guard lock(m_mutex);
    m_videoURL = candidate;
    return true;
}

bool AVAssetWriterOSGSceneEncoder::_beginVideoExport(ExportCompletion completion)
{
    const auto format = osgExportFormat();
    const QString video = videoURL();
    std::shared_ptr<QLXAVAssetWriterRecorder> writer;
    plat::ErrorPtr error;
    try {
        writer = makeVideoRecorder(video);
    } catch (const plat::Exception &exception) {
        ErrorDomain::setErrorWithFormatCausedByException(&error, kErrorEncodingRendererSetup, exception,
                                                         QStringLiteral("Cannot create the movie writer"));
        failStart(error);
        return false;
    }
    writer->setVideoPreset(format->avfCodec());
    {
        std::lock_guard lock(m_mutex);
        m_recorder = writer;
    }
    plat::ErrorPtr writerError;
    if (!writer->addVideoInput(format->size(), kVideoInputName, 1.0, format->scalingMode(),
                               format->qualityOptions().value_or(QVariantMap()), false,
                               QLXAVAssetWriterRecorder::kColourTypeITU709, &writerError)) {
        ErrorDomain::setErrorWithFormatCausedBy(
            &error, kErrorEncodingRendererSetup, writerError,
            plat::format("Cannot add the video input (size %@) to the recorder", sizeText(format->size())));
        writer->cleanUp();
        {
            std::lock_guard lock(m_mutex);
            m_recorder = nullptr;
        }
        QFile::remove(video);
        failStart(error);
        return false;
    }
    if (!writer->startRecordingWithSessionStartTime(MediaTime::zero(), &writerError)) {
        ErrorDomain::setErrorWithFormatCausedBy(&error, kErrorEncodingRendererSetup, writerError,
                                                QStringLiteral("Cannot start recording"));
        writer->cancelRecording();
        writer->cleanUp();
        {
            std::lock_guard lock(m_mutex);
            m_recorder = nullptr;
        }
        QFile::remove(video);
        failStart(error);
        return false;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "OSG Export settings: %@", format->description());
    exportVideoWithCompletionHandler(std::move(completion));
    return true;
}

void AVAssetWriterOSGSceneEncoder::_cleanupTemporaryFiles()
{
    const QString video = videoURL();
    if (!video.isEmpty())
        QFile::remove(video);
}

void AVAssetWriterOSGSceneEncoder::removeFinalPlaceholderIfOwn()
{
    const QString final = finalURL();
    if (final.isEmpty())
        return;
    const QFileInfo info(final);
    // Never a movie: only this encode's placeholder, or an empty file.
    if (info.exists() && info.isFile() && info.size() == 0)
        QFile::remove(final);
}

// --- The frame loop --------------------------------------------------------------------

void AVAssetWriterOSGSceneEncoder::exportVideoWithCompletionHandler(ExportCompletion completion)
{
    m_numberOfBadBuffersSeen = 0;
    setEncodingProgress(0.0);
    m_frameNumber = 0;
    {
        std::lock_guard lock(m_mutex);
        m_lastFrameNumber = 0;
        m_lastReportedFPSDate = QDateTime::currentDateTimeUtc();
    }
    m_dumpFrames = plat::UserDefaults::standardUserDefaults().boolForKey(kDebuggingSaveEncodedPixelBuffers);
    m_isPrimingPBOs = true;
    m_checkForBadBuffers = true;
    const MediaTimeRange range = encodingRange();
    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync, "Encoding range: %@, beginning at time: %@",
                 plat::format("%@ - %@", range.start().description(), range.end().description()),
                 range.start().description());
    if (!m_loopQueue)
        m_loopQueue = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.v3.encode.render"));
    auto self = shared_from_this();
    m_loopQueue->async([self, completion = std::move(completion)]() mutable { self->runFrameLoop(completion); });
}

bool AVAssetWriterOSGSceneEncoder::renderPass(const MediaTime &time, plat::ErrorPtr *error)
{
    const auto scene = projectScene();
    if (!scene)
        return ErrorDomain::setError(error, "The scene has gone away") && false;
    plat::DispatchQueuePtr queue;
    {
        std::lock_guard lock(m_mutex);
        queue = m_renderQueue;
    }
    bool rendered = false;
    // The scene takes the next target buffer itself before it renders.
    auto render = [&] { rendered = scene->renderRightNowAtTime(time.seconds(), error); };
    if (queue && !queue->isCurrent())
        queue->sync(render);
    else
        render();
    return rendered;
}

bool AVAssetWriterOSGSceneEncoder::appendFrame(const std::shared_ptr<QLXAVAssetWriterRecorder> &writer,
                                               const MediaTime &stamp, const plat::PixelBufferPtr &pixels,
                                               plat::ErrorPtr *error)
{
    plat::SampleBuffer::Timing timing {encodingFrameDuration(), stamp, MediaTime::invalid()};
    plat::ErrorPtr wrapError;
    const plat::SampleBufferPtr sample = QLXCMSampleBuffer::wrapImageBufferInCMSampleBuffer(pixels, &timing,
                                                                                            &wrapError);
    if (!sample)
        return ErrorDomain::setErrorCausedByError(error, kErrorEncodingProject, wrapError) && false;
    // A frame keeps its time until the writer takes it; a writer that takes
    // nothing for long fails the encode.
    const double waitSeconds = m_writerWaitSeconds.load();
    const int waits = m_maximumWriterWaits.load();
    for (int wait = 0; wait < waits; ++wait) {
        if (!writer->waitForInputToBeReady(kVideoInputName, float(waitSeconds))) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Error - input didn't become ready in %gs. Encoder is having a bit of a hard time (and we will "
                   "try this frame again)...",
                   waitSeconds);
            if (!encodingShouldContinue())
                return true; // cancelled meanwhile: the loop ends at its next look
            continue;
        }
        QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "Sending frame #%d to the writer",
                     m_frameNumber.load());
        plat::ErrorPtr appendError;
        if (writer->recordSampleBuffer(sample, kVideoInputName, &appendError))
            return true;
        if (appendError && appendError->code() == QLXAVAssetWriterRecorder::kFrameDroppedCode)
            continue; // the input filled up again: offer the frame again
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't record video buffer: %@", errorText(appendError));
        return ErrorDomain::setErrorCausedByError(error, kErrorEncodingProject, appendError) && false;
    }
    ErrorDomain::setError(error, kErrorEncodingProject, "The movie writer took no frame for %g seconds",
                          waitSeconds * waits);
    return false;
}

void AVAssetWriterOSGSceneEncoder::runFrameLoop(ExportCompletion completion)
{
    bool success = true;
    plat::ErrorPtr loopError;
    const auto scene = projectScene();
    const auto owner = project();
    const auto state = owner ? owner->uiState() : nullptr;
    const auto writer = recorder();
    const MediaTimeRange range = encodingRange();
    const MediaTime frame = encodingFrameDuration();
    const MediaTime end = range.end();
    const double halfFrame = frame.seconds() / 2.0;
    const QString projectName = owner ? owner->name() : QString();
    BadFrameChecker checker;
    // Frame i stands at range.start + i x frame; `nextWrite` is the next one
    // to be written, `nextRender` the one the next pass renders.
    std::int32_t nextWrite = 0;
    std::int32_t nextRender = 0;
    const auto frameTime = [&](std::int32_t index) { return range.start() + frame.multiply(index); };
    try {
        if (!scene || !state || !writer) {
            success = false;
            ErrorDomain::setError(&loopError, kErrorEncodingProject, "The scene went away before the encode began");
        }
        while (success && frameTime(nextWrite) < end && encodingShouldContinue()) {
            // Past the last frame the last one is rendered once more: its
            // picture is read back by this pass.
            const std::int32_t renderIndex = frameTime(nextRender) < end ? nextRender : std::max(0, nextWrite);
            const MediaTime time = frameTime(renderIndex);
            const bool wasReady = !m_isPrimingPBOs.load() && !m_checkForBadBuffers.load();
            state->setPlayheadPosition(time);
            scene->synchronizeWithOpenSceneGraph();
            plat::ErrorPtr passError;
            if (!scene->setForwardOnlyPlayedPositionOnPlayerLayers(time, &passError)) {
                success = false;
                ErrorDomain::setErrorCausedByError(&loopError, kErrorEncodingProject, passError);
                break;
            }
            QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "Render frame #%d at time %@",
                         m_frameNumber.load(), time.description());
            if (!renderPass(time, &passError)) {
                success = false;
                ErrorDomain::setErrorCausedByError(&loopError, kErrorEncodingProject, passError);
                break;
            }
            const bool primedBefore = !m_isPrimingPBOs.load();
            plat::PixelBufferPtr pixels;
            double shownSeconds = std::nan("");
            if (primedBefore) {
                pixels = scene->createPixelBufferFromLatestFrame(false, &passError);
                if (!pixels) {
                    success = false;
                    ErrorDomain::setErrorCausedByError(&loopError, kErrorEncodingProject, passError);
                    break;
                }
                if (const auto controller = scene->osgViewController())
                    shownSeconds = controller->currentTargetFrameTime();
                if (m_dumpFrames.load())
                    dumpFrame(pixels, m_frameNumber.load(), projectName);
            }
            // The picture read back now is the one due when it was rendered
            // for the next frame's time.
            const MediaTime due = frameTime(nextWrite);
            const bool isDue = pixels && std::isfinite(shownSeconds)
                               && std::abs(shownSeconds - due.seconds()) < halfFrame;
            if (wasReady && isDue) {
                if (!appendFrame(writer, due - range.start(), pixels, &passError)) {
                    success = false;
                    loopError = passError;
                    break;
                }
                if (!encodingShouldContinue())
                    break;
                ++nextWrite;
                setEncodingProgress(range.duration().seconds() > 0
                                        ? (frameTime(nextWrite) - range.start()).seconds() / range.duration().seconds()
                                        : 0.0);
            }
            // The black-frame check looks at the pictures read back once primed.
            if (primedBefore && m_checkForBadBuffers.load()) {
                if (checker.isPixelBufferBad(pixels, std::uint64_t(m_frameNumber.load()))) {
                    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagError, kQLXLogAsync,
                                 "*********** Found a bad frame ***********");
                    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagWarning, kQLXLogAsync,
                                 "FRAME %d is BLACK (bad frame!) .. try again", m_frameNumber.load());
                    if (++m_numberOfBadBuffersSeen > kMaximumBadBuffers) {
                        QLXLog(kQLXLogFlagError, kQLXLogAsync,
                               "Disabling bad frame check after %d black frames, something is quite wrong...",
                               kMaximumBadBuffers);
                        m_checkForBadBuffers = false;
                    }
                } else {
                    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                                 "Turned off bad frame checking on pass %d. Saw %d bad frames.", m_frameNumber.load(),
                                 m_numberOfBadBuffersSeen.load());
                    m_checkForBadBuffers = false;
                }
            }
            {
                const QDateTime now = QDateTime::currentDateTimeUtc();
                std::lock_guard lock(m_mutex);
                const double elapsed = m_lastReportedFPSDate.msecsTo(now) / 1000.0;
                if (elapsed > 1.0) {
                    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync, "Encoding at: %2.4lf fps",
                                 (m_frameNumber.load() - m_lastFrameNumber) / elapsed);
                    m_lastFrameNumber = m_frameNumber.load();
                    m_lastReportedFPSDate = now;
                }
            }
            const int pass = ++m_frameNumber;
            // The next pass renders the frame after the one this pass
            // rendered when that one will be written next; else the one due.
            if (wasReady)
                nextRender = renderIndex == nextWrite ? nextWrite + 1 : nextWrite;
            else
                QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync,
                             "Wasn't ready to write frame %d, time left as %@", pass, time.description());
            const bool wasPriming = m_isPrimingPBOs.load();
            m_isPrimingPBOs = !scene->pboOutputPrimed();
            if (wasPriming && !m_isPrimingPBOs.load())
                QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync, "PBOs were primed at render pass %d",
                             pass);
            const bool readyNow = !m_isPrimingPBOs.load() && !m_checkForBadBuffers.load();
            if (!wasReady && readyNow)
                QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                             "Became ready to write frames at render pass %d", pass);
            if (!readyNow && pass > kMaximumPrimingPasses) {
                success = false;
                ErrorDomain::setError(&loopError,
                                      "Serious error - could not prime the render phase in 100 frames (which is "
                                      "excessive)");
                break;
            }
        }
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "ERROR DURING ENCODE: %@", QString::fromUtf8(exception.what()));
        success = false;
        ErrorDomain::setErrorWithFormatCausedByException(
            &loopError, kErrorEncodingProject,
            plat::Exception(QStringLiteral("EncodeException"), QString::fromUtf8(exception.what())));
    }
    if (!success)
        m_shouldCancelEncode = true;
    finishVideoExport(success, loopError, std::move(completion));
}

void AVAssetWriterOSGSceneEncoder::finishVideoExport(bool loopSucceeded, plat::ErrorPtr loopError,
                                                     ExportCompletion completion)
{
    const auto writer = recorder();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Wrote %d video buffers",
           writer ? int(writer->numberOfVideoBuffersWritten()) : 0);
    setEncodingProgress(1.0);
    if (const auto scene = projectScene())
        Serializer::dispatchSyncOnMainIfRequired([scene] { scene->encodingCompleted(); });
    if (loopError || !loopSucceeded)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "The export process appeared to fail with: %@", errorText(loopError));
    if (!writer) {
        plat::ErrorPtr error;
        ErrorDomain::setErrorCausedByError(&error, kErrorEncodingProject, loopError);
        setEncodingError(error);
        if (completion)
            completion(false, error);
        return;
    }
    auto self = shared_from_this();
    writer->stopRecordingWhenDoneCall(
        [self, writer, loopSucceeded, loopError, completion](bool written, const plat::ErrorPtr &writerError) {
            if (!written)
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't complete the recording because: %@",
                       errorText(writerError));
            writer->cleanUp();
            {
                std::lock_guard lock(self->m_mutex);
                self->m_recorder = nullptr;
            }
            // A cancelled writer cannot finish; that alone is no failure.
            const bool cancelled = self->m_shouldCancelEncode.load() && loopSucceeded;
            const bool success = loopSucceeded && (written || cancelled);
            plat::ErrorPtr error;
            if (!success || loopError)
                ErrorDomain::setErrorCausedByError(&error, kErrorEncodingProject, loopError ? loopError : writerError);
            if (error)
                self->setEncodingError(error);
            if (completion)
                completion(success, error);
        });
}
