#include "QLXSharedEditing/Source/Encoding/AudioAndVideoOSGSceneEncoder.h"

#include "QLXSharedEditing/Source/Encoding/AVExportSessionAssetCombiner.h"
#include "QLXSharedEditing/Source/Encoding/AudioCreatorForOSGScene.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QElapsedTimer>

const QString AudioAndVideoOSGSceneEncoder::kBadURLException = QStringLiteral("BadURL");

namespace {

QString describe(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription() : QStringLiteral("(null)");
}

} // namespace

std::shared_ptr<AudioAndVideoOSGSceneEncoder> AudioAndVideoOSGSceneEncoder::sceneEncoderWith(
    const std::shared_ptr<OSGProjectScene> &scene)
{
    return std::make_shared<AudioAndVideoOSGSceneEncoder>(scene);
}

AudioAndVideoOSGSceneEncoder::AudioAndVideoOSGSceneEncoder(const std::shared_ptr<OSGProjectScene> &scene)
    : AVAssetWriterOSGSceneEncoder(scene)
    , m_project(scene->project())
{
    // Idle until an encode starts.
    setEncodingCompleted();
}

AudioAndVideoOSGSceneEncoder::~AudioAndVideoOSGSceneEncoder() = default;

void AudioAndVideoOSGSceneEncoder::setPassthroughAudioFromURL(const QString &url)
{
    if (url.isEmpty())
        throw plat::Exception(
            kBadURLException,
            QStringLiteral("No url specified for %1").arg(QStringLiteral("setPassthroughAudioFromURL")));
    {
        std::lock_guard lock(m_partsMutex);
        m_passthroughAudioSourceURL = url;
    }
    m_passthroughAudioEncoding = true;
}

QString AudioAndVideoOSGSceneEncoder::passthroughAudioSourceURL() const
{
    std::lock_guard lock(m_partsMutex);
    return m_passthroughAudioSourceURL;
}

std::shared_ptr<ExportOption> AudioAndVideoOSGSceneEncoder::finalVideoFormat() const
{
    std::lock_guard lock(m_partsMutex);
    return m_finalVideoFormat;
}

std::shared_ptr<IAudioCreatorForOSGScene> AudioAndVideoOSGSceneEncoder::audioEncoder() const
{
    std::lock_guard lock(m_partsMutex);
    return m_audioEncoder;
}

std::shared_ptr<AVExportSessionAssetCombiner> AudioAndVideoOSGSceneEncoder::flattener() const
{
    std::lock_guard lock(m_partsMutex);
    return m_flattener;
}

AVAssetWriterOSGSceneEncoder::ProgressHandler AudioAndVideoOSGSceneEncoder::originalInstalledProgressHandler() const
{
    std::lock_guard lock(m_partsMutex);
    return m_originalInstalledProgressHandler;
}

// --- The start's steps -------------------------------------------------------------

bool AudioAndVideoOSGSceneEncoder::_setOsgExportFormat(const std::shared_ptr<ExportOption> &format,
                                                       plat::ErrorPtr *error)
{
    if (!format) {
        ErrorDomain::setError(error, "osgExportFormat cannot be nil");
        return false;
    }
    {
        std::lock_guard lock(m_partsMutex);
        m_finalVideoFormat = format->constructPassthroughForThisFormat();
    }
    return AVAssetWriterOSGSceneEncoder::_setOsgExportFormat(format, error);
}

bool AudioAndVideoOSGSceneEncoder::_workOutFinalFilenames(plat::ErrorPtr *error)
{
    if (!AVAssetWriterOSGSceneEncoder::_workOutFinalFilenames(error))
        return false;
    plat::ErrorPtr creatorError;
    const std::shared_ptr<IAudioCreatorForOSGScene> creator = makeAudioCreator(&creatorError);
    if (!creator) {
        if (!creatorError)
            ErrorDomain::setError(&creatorError, "Cannot create the audio part of the encode");
        if (error)
            *error = creatorError;
        return false;
    }
    {
        std::lock_guard lock(m_partsMutex);
        m_audioEncoder = creator;
        m_flattener = nullptr;
        m_originalInstalledProgressHandler = encodingProgressHandler();
    }
    // The interposer: final reports and failures go to the caller as they
    // are, progress goes through the combined value.
    const std::weak_ptr<AudioAndVideoOSGSceneEncoder> weakSelf = std::static_pointer_cast<AudioAndVideoOSGSceneEncoder>(
        shared_from_this());
    setEncodingProgressHandler([weakSelf](AVAssetWriterOSGSceneEncoder &encoder, bool completed, bool unused,
                                          bool success, plat::ErrorPtr failure, double progress) {
        const auto self = weakSelf.lock();
        if (!self)
            return false;
        if (completed || !success) {
            if (ProgressHandler original = self->originalInstalledProgressHandler())
                original(encoder, completed, unused, success, failure, progress);
        }
        if (!completed)
            self->reportProgress();
        return !self->shouldCancelEncode();
    });
    return true;
}

std::shared_ptr<IAudioCreatorForOSGScene> AudioAndVideoOSGSceneEncoder::makeAudioCreator(plat::ErrorPtr *error)
{
    if (m_passthroughAudioEncoding.load())
        return PassthroughAudioCreator::passthroughCreatorFor(passthroughAudioSourceURL());
    return AudioCreatorForOSGScene::initWithOSGProject(project(), finalURL(), finalVideoFormat(), error);
}

bool AudioAndVideoOSGSceneEncoder::_beginVideoExport(ExportCompletion)
{
    m_videoCompleted = false;
    m_audioCompleted = false;
    m_endDecided = false;
    m_shouldRemoveAllFilesAtEnd = false;
    auto self = std::static_pointer_cast<AudioAndVideoOSGSceneEncoder>(shared_from_this());
    const bool began = AVAssetWriterOSGSceneEncoder::_beginVideoExport(
        [self](bool success, plat::ErrorPtr error) { self->videoAudioMergeCheck(true, success, std::move(error)); });
    if (!began)
        return false; // the failure is reported already
    const auto creator = audioEncoder();
    const std::weak_ptr<AudioAndVideoOSGSceneEncoder> weakSelf = self;
    creator->setProgressObserver([weakSelf](double) {
        if (const auto encoder = weakSelf.lock())
            encoder->reportProgress();
    });
    creator->beginAudioExport(
        [self](bool success, plat::ErrorPtr error) { self->videoAudioMergeCheck(false, success, std::move(error)); });
    return true;
}

void AudioAndVideoOSGSceneEncoder::_cleanupTemporaryFiles()
{
    AVAssetWriterOSGSceneEncoder::_cleanupTemporaryFiles();
    if (const auto creator = audioEncoder())
        creator->_cleanupTemporaryFiles();
}

// --- Progress ----------------------------------------------------------------------

double AudioAndVideoOSGSceneEncoder::combinedProgress() const
{
    if (encodingCompleted())
        return 0.0;
    const auto creator = audioEncoder();
    const double audio = 0.05 * (creator ? creator->audioProgress() : 1.0);
    const double video = 0.95 * encodingProgress();
    const auto combiner = flattener();
    const double merge = combiner ? 0.25 * combiner->flatteningProgress() : 0.0;
    return (audio + video) * 0.75 + merge;
}

void AudioAndVideoOSGSceneEncoder::reportProgress()
{
    if (finalReported())
        return;
    const double value = combinedProgress();
    const ProgressHandler original = originalInstalledProgressHandler();
    if (original && original(*this, false, false, true, nullptr, value))
        setShouldCancelEncode(true);
}

// --- The end ---------------------------------------------------------------------------

void AudioAndVideoOSGSceneEncoder::videoAudioMergeCheck(bool isVideo, bool success, plat::ErrorPtr error)
{
    bool decide = false;
    encodingSerializer()->serialize([&] {
        if (!success) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   isVideo ? "Error during video encoding: %@" : "Error during audio encoding: %@", describe(error));
            if (!error)
                ErrorDomain::setError(&error, kErrorEncodingProject);
            setEncodingErrorAndCancelEncoding(error);
        }
        if (isVideo)
            m_videoCompleted = true;
        else
            m_audioCompleted = true;
        const bool audioDone = !audioEncoder() || m_audioCompleted.load();
        // Decided once: the second part to end takes the decision.
        if (m_videoCompleted.load() && audioDone && !m_endDecided.exchange(true))
            decide = true;
    });
    if (!decide)
        return;
    const auto creator = audioEncoder();
    const plat::ErrorPtr audioError = creator ? creator->audioEncodingError() : nullptr;
    if (shouldCancelEncode() || encoderError() || audioError) {
        if (!encoderError() && audioError)
            setEncodingError(audioError);
        endCancelled();
        return;
    }
    beginMerge();
}

void AudioAndVideoOSGSceneEncoder::endCancelled()
{
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Encoding has been cancelled.");
    if (m_shouldRemoveAllFilesAtEnd.load()) {
        _cleanupTemporaryFiles();
        removeFinalPlaceholderIfOwn();
    }
    plat::ErrorPtr error = encoderError();
    if (!error)
        ErrorDomain::setError(&error, kErrorEncodingProject, "The encode was cancelled");
    setEncodingCompleted();
    reportEncodingFailed(error);
}

void AudioAndVideoOSGSceneEncoder::beginMerge()
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "All encoding complete. Time to merge!");
    const auto creator = audioEncoder();
    const auto option = exportOption();
    auto combiner = std::make_shared<AVExportSessionAssetCombiner>();
    combiner->setRemoveAudioAtEnd(!m_passthroughAudioEncoding.load());
    {
        std::lock_guard lock(m_partsMutex);
        m_flattener = combiner;
    }
    // The caller's cancel marks itself before it looks for the combiner, and
    // the combiner is published before the mark is read here: a cancel that
    // came after the decision but found no combiner yet still stops the
    // merge. (A progress answer asking to stop leaves the merge running.)
    if (m_shouldRemoveAllFilesAtEnd.load())
        combiner->cancelExport();
    auto self = std::static_pointer_cast<AudioAndVideoOSGSceneEncoder>(shared_from_this());
    combiner->flattenAudioAndVideo(
        videoEncodingSize(), videoURL(), creator ? creator->audioURL() : QString(), finalURL(),
        option ? option->avExportSessionPreset() : kExportPresetPassthrough,
        option ? option->avExportSessionOutputFileType() : QString(), encodingRange(),
        [self](AVExportSessionAssetCombiner &, bool completed, bool success, plat::ErrorPtr error) {
            self->reportProgress();
            if (!success) {
                if (!error)
                    ErrorDomain::setError(&error, kErrorEncodingProject, "The final movie could not be written");
                self->setEncodingError(error);
                // A cancel removes what this encode made; the final movie
                // was never put in place.
                if (completed && self->m_shouldRemoveAllFilesAtEnd.load()) {
                    self->_cleanupTemporaryFiles();
                    self->removeFinalPlaceholderIfOwn();
                }
                self->setEncodingCompleted();
                self->reportEncodingFailed(error);
                return true;
            }
            if (completed) {
                self->setEncodingCompleted();
                self->reportEncodingSuccess();
            }
            return true;
        });
}

// --- Cancelling ------------------------------------------------------------------------

void AudioAndVideoOSGSceneEncoder::cancelEncodingAndPublishing(CancelHandler handler)
{
    cancelEncodingAndWait(handler ? CancelWaitHandler([handler](bool timedOut, double) { handler(timedOut); })
                                  : CancelWaitHandler());
}

void AudioAndVideoOSGSceneEncoder::cancelEncodingAndWait(CancelWaitHandler handler)
{
    m_shouldRemoveAllFilesAtEnd = true;
    const std::weak_ptr<AudioAndVideoOSGSceneEncoder> weakSelf = std::static_pointer_cast<AudioAndVideoOSGSceneEncoder>(
        shared_from_this());
    AVAssetWriterOSGSceneEncoder::cancelEncodingAndPublishing([weakSelf](bool) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (const auto combiner = self->flattener())
            combiner->cancelExport();
        if (const auto creator = self->audioEncoder())
            creator->cancelExport();
        if (const auto option = self->exportOption())
            option->cancelPublishing();
    });
    if (!handler)
        return;
    plat::DispatchQueue::global()->async([weakSelf, handler] {
        QElapsedTimer waited;
        waited.start();
        bool completed = false;
        if (const auto self = weakSelf.lock()) {
            // Woken at the end; the log line comes every half second.
            while (!(completed = self->waitForEncodingCompleted(0.5)) && waited.elapsed() < kCancelWaitSeconds * 1000)
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Waiting for encoding to cancel and clean up...");
        } else {
            // Gone already: nothing will end it any more.
            completed = true;
        }
        const double seconds = waited.elapsed() / 1000.0;
        const bool timedOut = !completed && seconds > kCancelWaitSeconds;
        Serializer::asyncOnMain([handler, timedOut, seconds] { handler(timedOut, seconds); });
    });
}
