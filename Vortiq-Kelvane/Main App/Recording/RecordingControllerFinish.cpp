// Finishing a recording: the movie's name and folder, a finished movie turned
// into a recent recording or a failure, low disk space, and the clean-up that
// ends every recording and rebuilds the live scene for the preview.
#include "Recording/RecordingController.h"

#include "Presets/Preset.h"
#include "Recording/BackgroundReplacer.h"
#include "Recording/CameraPIPController.h"
#include "Recording/RecordingMessageWindow.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXShared/Source/Categories/FileManagerFolderChecks.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <map>

namespace {

// What sound each track of the recording lost, by track name: the loss
// counts of its sound tracks only. Silence a source gave no sound for is
// none: the recorder writes it as silence.
std::map<QString, QStringList> recordingSoundLosses(const std::map<std::pair<QString, QString>, quint64> &lost)
{
    std::map<QString, QStringList> losses;
    for (const auto &[key, count] : lost) {
        const auto &[cause, track] = key;
        if (count == 0
            || (track != kTrackNameMicrophone && track != kTrackNameApplicationAudio && track != kTrackNameiOSAudio))
            continue;
        const QString amount = count == 1 ? QCoreApplication::translate("RecordingController", "1 buffer")
                                          : QCoreApplication::translate("RecordingController", "%1 buffers").arg(count);
        losses[track] << QCoreApplication::translate("RecordingController", "%1 lost (%2)").arg(amount, cause);
    }
    return losses;
}

QString soundTrackTitle(const QString &trackName)
{
    if (trackName == kTrackNameMicrophone)
        return QCoreApplication::translate("RecordingController", "the microphone");
    if (trackName == kTrackNameApplicationAudio)
        return QCoreApplication::translate("RecordingController", "the computer's sound");
    if (trackName == kTrackNameiOSAudio)
        return QCoreApplication::translate("RecordingController", "the iOS device's sound");
    return trackName;
}

void tellLostSound(const QString &moviePath, const std::map<QString, QStringList> &losses)
{
    // A movie that plays stays a success when some of its sound was lost;
    // the user is told once which sound and why.
    if (losses.empty())
        return;
    QStringList told;
    for (const auto &[track, causes] : losses) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync, "Track %@ of %@ lost sound: %@", track,
                     moviePath, causes.join(QStringLiteral(", ")));
        told << QCoreApplication::translate("RecordingController", "%1: %2")
                    .arg(soundTrackTitle(track), causes.join(QStringLiteral(", ")));
    }
    RecordingController::Alert alert;
    alert.style = RecordingController::AlertStyle::Warning;
    alert.message = QCoreApplication::translate("RecordingController", "Sound is missing from your recording");
    alert.informative = QCoreApplication::translate("RecordingController",
                                                    "The movie was kept, but some of the sound it should hold was "
                                                    "lost on its way into it (%1).")
                            .arg(told.join(QStringLiteral("; ")));
    RecordingController::runAlert(alert);
}

} // namespace

QUrl RecordingController::finalRecordingDestination(plat::ErrorPtr *error) const
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    const std::shared_ptr<BookmarkablePath> destination = preset ? preset->outputFileDestination() : nullptr;
    const QString folder = destination ? destination->path() : QString();
    if (!folder.isEmpty())
        FileManagerNameForTempFile::ensureDirectoryExists(folder);
    const QDateTime time = m_recordingStartDate.isValid() ? m_recordingStartDate : QDateTime::currentDateTime();
    // The name from the preset's pattern, reserved in the folder (never a
    // path outside it) so that two recordings cannot share it.
    const QString path = preset && !folder.isEmpty() ? preset->reserveOutputFilePathForRecordingTime(time) : QString();
    if (path.isEmpty()) {
        ErrorDomain::setError(error, "Unable to create recording file.");
        return {};
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (!url.isValid() || url.toLocalFile().isEmpty()) {
        ErrorDomain::setError(error, "Unable to create recording file: %@", path);
        return {};
    }
    return url;
}

void RecordingController::recordingSucceeded(const QString &moviePath, Handler completion)
{
    if (moviePath.isEmpty()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "The recording failed, no destination file path was set (possible AVF failure?)");
        recordingFailed(error);
        // The stop series waits for this: it ends, failed, instead of
        // holding every later series back.
        if (completion)
            completion(false, error);
        return;
    }
    QString path = moviePath;
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    if (capture && capture->isRecordingFromiOSDeviceUsingMovieFileOutputRecorder()) {
        const QFileInfo info(moviePath);
        const QString iosPath = info.dir().filePath(info.completeBaseName() + QStringLiteral("-iOS.m4v"));
        if (QFile::remove(moviePath)) {
            if (QFile::rename(iosPath, moviePath)) {
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Moved the iOS recording from %@ -> %@", iosPath, moviePath);
            } else {
                QLXLog(kQLXLogFlagError, kQLXLogAsync,
                       "Couldn't move the iOS recording to it's correct name (From %@ -> %@). Got: %@", iosPath,
                       moviePath, QStringLiteral("rename failed"));
                path = iosPath;
            }
        } else {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Couldn't remove the empty 'other' (non iOS) movie, from %@. Got: %@", moviePath,
                   QStringLiteral("remove failed"));
            path = iosPath;
        }
    }
    // Sound the recording lost on its way to the movie (the stop has ended,
    // so the recorder's losses are in).
    const std::map<QString, QStringList> soundLosses = capture
                                                           ? recordingSoundLosses(capture->recordingLostBufferCounts())
                                                           : std::map<QString, QStringList>();
    // The movie is opened off the main thread; the rest goes on there.
    const auto self = shared_from_this();
    plat::DispatchQueue::global()->async([self, path, completion, soundLosses] {
        plat::ErrorPtr openError;
        const std::shared_ptr<const plat::MediaAsset> asset = plat::MediaAsset::assetWithPath(path, &openError);
        plat::ErrorPtr usableError = openError;
        const bool usable = asset && AssetManager::isThisAssetUsable(asset, &usableError);
        Serializer::asyncOnMain([self, path, completion, usable, usableError, soundLosses] {
            self->finishMovie(path, usable, usableError, completion);
            if (usable)
                tellLostSound(path, soundLosses);
        });
    });
}

void RecordingController::finishMovie(const QString &moviePath, bool usable, const plat::ErrorPtr &assetError,
                                      const Handler &completion)
{
    const RecordingCompletionHandler handler = recordingCompletionHandler();
    if (usable) {
        setRecordingStatus(kRecordingStatusSucceeded);
        updateCaptureGuide();
        const std::shared_ptr<RecentRecording> recording = makeRecentRecording(moviePath);
        if (handler)
            handler(true, recording, nullptr);
        cleanupRecordingState();
        if (completion)
            completion(true, nullptr);
        return;
    }
    setRecordingStatus(kRecordingStatusFailed);
    updateCaptureGuide();
    plat::ErrorPtr error = assetError;
    if (!error)
        ErrorDomain::setError(&error, "No frames were recorded after %d seconds", int(recordingDuration().seconds()));
    if (handler)
        handler(false, nullptr, error);
    cleanupRecordingState();
    if (completion)
        completion(false, error);
}

void RecordingController::recordingFailed(const plat::ErrorPtr &error)
{
    recordingFailed(error, kRecordingStatusFailed);
}

void RecordingController::recordingFailed(const plat::ErrorPtr &error, qint32 status)
{
    // Failures come from the capture object's queues as well.
    if (!plat::DispatchQueue::isMainThread()) {
        const auto self = shared_from_this();
        {
            std::lock_guard lock(m_stateMutex);
            m_recordingFailedLastObservedError = error;
        }
        Serializer::asyncOnMain([self, error, status] { self->recordingFailed(error, status); });
        return;
    }
    cancelPendingStopRecordingMessage();
    cancelPendingHintSoundMessage();
    setRecordingStatus(status);
    RecordingCompletionHandler handler;
    {
        std::lock_guard lock(m_stateMutex);
        m_recordingFailedLastObservedError = error;
        handler = m_recordingCompletionHandler;
    }
    updateCaptureGuide();
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (handler)
        handler(false, nullptr, error);
    cleanupRecordingState();
    returnFromOfflineMode(preset);
}

void RecordingController::cancelPendingStopRecordingMessage()
{
    if (m_pendingStopRecording) {
        m_pendingStopRecording->stop();
        m_pendingStopRecording->deleteLater();
    }
    m_pendingStopRecording = nullptr;
}

void RecordingController::cancelPendingHintSoundMessage()
{
    if (m_pendingHintSound) {
        m_pendingHintSound->stop();
        m_pendingHintSound->deleteLater();
    }
    m_pendingHintSound = nullptr;
}

void RecordingController::qlxAVCaptureLowDiskSpaceNotification(AbstractCaptureImpl &, const QString &, const QUrl &,
                                                               quint64)
{
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Received low disk space notification, stopping recording.");
    stopRecording();
    Serializer::asyncOnMain([] {
        Alert alert;
        alert.style = AlertStyle::Warning;
        alert.message = QCoreApplication::translate("RecordingController", "Low on space");
        alert.informative = QCoreApplication::translate(
            "RecordingController", "Your recording has been stopped because the amount of space available is "
                                   "below the threshold configured in Preferences.");
        runAlert(alert);
    });
}

void RecordingController::cleanupRecordingState()
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Tearing down the recording session/state");
    m_writerStartRequested = plat::MediaTime::invalid();
    if (m_desktopReplacer)
        m_desktopReplacer->setEnabled(false);
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    if (capture)
        capture->stopLowDiskSpaceChecks();
    if (m_metadataRecorder)
        m_metadataRecorder->endRecording();
    m_metadataRecorder.reset();
    m_mouseCursorManager.reset();
    if (capture)
        capture->setFrameProcessorBlock(nullptr);
    m_keypressConstructor.reset();
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    m_countdownTimer.reset();
    if (m_messageWindow)
        m_messageWindow->hide();
    m_messageWindow.reset();
    if (m_drawingTimer)
        m_drawingTimer->cleanUp();
    m_drawingTimer.reset();
    m_encodingRateAverage.reset();
    m_incomingFrameRateAverage.reset();
    m_bufferCreationFromOSGAverage.reset();
    m_osgDrawTimeAverage.reset();
    setRecordingStartTimeInHostTime(plat::MediaTime::invalid());
    setRecordingPauseTimeInHostTime(plat::MediaTime::invalid());
    m_recordingStartDate = QDateTime();
    m_recordingOutputURL = QUrl();
    m_recordingSchedule.reset();
    setEncodingFeeder(nullptr);
    setRecordingStatus(kRecordingStatusIdle);
    updateCaptureGuide();
    setFirstMicrophoneSyphonTime(plat::MediaTime::invalid());
    setMicrophoneSyphonTimeIncrement(plat::MediaTime::invalid());
    setLastBufferPresentationTime(plat::MediaTime::invalid());
    {
        std::lock_guard lock(m_stateMutex);
        m_lastIOSDeviceFrames.clear();
    }
    if (recordingCamera() && m_cameraPIP)
        m_cameraPIP->deriveCameraTransformFromSegmentOrPreset();
    m_cameraPIPScale.reset();
    m_cameraPIPTranslation.reset();
    m_cameraPIPRotation.reset();
    m_cameraPIPOpacity = 0.0f;
    setRecordingCompletionHandler(nullptr);
    stopStatusItemFollowingRecorder();
    resetSceneGraph();
}

void RecordingController::resetSceneGraph()
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (preset)
        stopListeningToPreset(preset);
    setRecordingPreset(nullptr);
    setRecordingSceneAndProject(nullptr);
    if (m_previewWindow && m_previewWindow->osgPreviewHostViewChanged)
        m_previewWindow->osgPreviewHostViewChanged(nullptr, nullptr);
    if (!preset)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "After resetting scene graph the preset is to be set to nil!");
    switchPresetsAndSyncState(preset, [](bool success, const plat::ErrorPtr &error) {
        QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync, "resetSceneGraph --- RESULT: %d, %@",
                     int(success), error ? error->localizedDescription() : QString());
    });
}
