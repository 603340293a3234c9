// Beginning a recording: fresh per-recording state and the input-event
// recorder, desktop hiding, the countdown, and the capture object starting to
// write; when the writer began, the start time, status 2 and the timed stop
// and hint sound.
#include "Recording/RecordingController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/BackgroundReplacer.h"
#include "Recording/CameraPIPController.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingOSGHelper.h"
#include "Recording/RecordingSceneAndProject.h"
#include "Recording/ScheduledKelvaneRecording.h"
#include "Utilities/Categories/SoundCoreAudio.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"
#include "QLXSharedEditing/Source/OSG/FBO/WriteImageDrawCallback.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/Visualization/RealtimeMouseCursorManager.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Display/Screen.h"

#include <QtCore/QCoreApplication>

#include <cmath>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace {

// The writer holds several composed pictures while it starts (its encoder
// setting up): the read-back makes the buffers lent to them before the
// recording, not one by one in its first frames, where each (cleared by the
// driver: 8 MB at 1080p) held a drawing tick up by tens of milliseconds on a
// busy machine. An eighth of a second of frames, as many as it was seen to
// make in the first second at 30 frames a second.
void readBackBuffersAheadForRecording(const Preset &preset, const std::shared_ptr<OSGProjectScene> &scene)
{
    const std::shared_ptr<OSGViewController> controller = scene ? scene->osgViewController() : nullptr;
    const osg::ref_ptr<OSGPostRenderCamera> post = controller ? controller->postRenderCamera() : nullptr;
    const osg::ref_ptr<WriteImageDrawCallback> write = post ? post->writeCallback() : nullptr;
    const double rate = preset.videoCaptureFrameRate();
    if (write && std::isfinite(rate) && rate > 0)
        write->setBuffersAhead(int(std::ceil(rate / 8.0)));
}

constexpr qint64 kPosixInputOutputError = 5;
constexpr qint64 kUnknownMediaError = -11800;

// The writer's input/output failure: code 0, caused by the media framework's
// unknown error, itself caused by POSIX EIO.
bool isWriteInputOutputError(const plat::ErrorPtr &error)
{
    if (!error || error->code() != 0)
        return false;
    const plat::ErrorPtr media = error->underlyingError();
    if (!media || media->code() != kUnknownMediaError)
        return false;
    const plat::ErrorPtr posix = media->underlyingError();
    return posix && posix->domain() == plat::kPosixErrorDomain && posix->code() == kPosixInputOutputError;
}

// How long a recording's start waits for the live scene's first composed
// picture before it starts the writer all the same.
constexpr double kWriterWaitsForTheSceneSeconds = 30.0;
constexpr int kSceneReadyPollMilliseconds = 10;

// Calls `then` on the main thread once `ready` answers true, at the latest
// after `seconds`; at once when it is ready now.
void callWhenReadyOrAfter(const std::function<bool()> &ready, const std::function<void()> &then, double seconds)
{
    if (ready()) {
        then();
        return;
    }
    QLXLogInArea(kLoggingCapture, kQLXLogFlagInfo, kQLXLogAsync,
                 "The writer starts once the live scene has composed its first picture");
    auto *poll = new QTimer(qApp);
    poll->setInterval(kSceneReadyPollMilliseconds);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, then, waited, seconds] {
        const bool isReady = ready();
        if (!isReady && double(waited.elapsed()) < seconds * 1000.0)
            return;
        poll->stop();
        poll->deleteLater();
        if (!isReady)
            QLXLogInArea(kLoggingCapture, kQLXLogFlagWarning, kQLXLogAsync,
                         "The live scene composed no picture in %d s: the writer starts without one", int(seconds));
        then();
    });
    poll->start();
}

} // namespace

void RecordingController::setupInternalRecordingStateFor(const std::shared_ptr<Preset> &preset, bool offline)
{
    bool recreateRecorder = offline != isSceneOffline() || !recordingSceneAndProject();
    setRecordingStartTimeInHostTime(plat::MediaTime::invalid());
    setRecordingPauseTimeInHostTime(plat::MediaTime::invalid());
    m_recordingStartDate = QDateTime();
    m_canSendFramesToEncoder.store(false);
    setFirstMicrophoneSyphonTime(plat::MediaTime::invalid());
    setMicrophoneSyphonTimeIncrement(plat::MediaTime::invalid());
    const auto averageOverOneSecond = [] {
        auto average = std::make_shared<MovingAverageOverTime>();
        average->setTimeWidth(1.0);
        return average;
    };
    m_encodingRateAverage = averageOverOneSecond();
    m_incomingFrameRateAverage = averageOverOneSecond();
    m_drawRateAverage = averageOverOneSecond();
    m_osgDrawTimeAverage = std::make_shared<MovingAverage>();
    m_bufferCreationFromOSGAverage = std::make_shared<MovingAverage>();
    m_averageReportingTimer = QDateTime::currentDateTime();

    const std::shared_ptr<Preset> old = recordingPreset();
    if (preset != old) {
        if (old)
            stopListeningToPreset(old);
        setRecordingPreset(preset);
        if (preset)
            startListeningToPreset(preset);
        recreateRecorder = true;
    }
    if (recordingCamera()) {
        if (!preset->haveCameraPIPState())
            preset->setupCameraPIPStateFromCameraFormat();
        // A move of the preview still running stops where it is.
        if (m_cameraPIP)
            m_cameraPIP->cancelCameraAnimation();
        if (preset->haveCameraPIPState()) {
            setCameraPosition(preset->recordCameraStartPosition());
            animateCameraToCurrentPresetPosition(preset->recordCameraStartPosition());
        }
    } else {
        setCameraPosition(StatusItemRecorder::kHidden);
    }
    if (recreateRecorder)
        resetMetadataRecorderForPreset(preset);
}

void RecordingController::resetMetadataRecorder() { resetMetadataRecorderForPreset(recordingPreset()); }

void RecordingController::resetMetadataRecorderForPreset(const std::shared_ptr<Preset> &preset)
{
    if (m_metadataRecorder) {
        m_metadataRecorder->endRecording();
        m_metadataRecorder->setEventHandler(nullptr);
    }
    m_metadataRecorder.reset();
    m_mouseCursorManager.reset();
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    if (!preset || !preset->selectedScreen() || !preset->captureFromDisplay()) {
        if (capture)
            capture->setFrameProcessorBlock(nullptr);
        return;
    }
    auto recorder = std::make_shared<RealtimeMetadataRecorder>();
    recorder->setEventHandler(realtimeEventHandler());
    recorder->beginRecording(preset->selectedScreen(), 1.0, preset->selectedArea(),
                             preset->outputUseRetinaResolution());
    m_metadataRecorder = recorder;
    // The live screen item draws the pointer from this recorder's cursor samples.
    m_mouseCursorManager = std::make_shared<RealtimeMouseCursorManager>(recorder);
    updateKeyListening();
    if (capture) {
        // Every display frame samples the pointer; the recorder outlives a
        // reset only as long as a frame still holds it.
        const std::weak_ptr<RealtimeMetadataRecorder> weakRecorder = recorder;
        capture->setFrameProcessorBlock([weakRecorder](AbstractCaptureImpl &, const plat::SampleBufferPtr &frame) {
            if (const auto live = weakRecorder.lock())
                live->captureNewCursorData(frame.get());
        });
    }
}

void RecordingController::updateKeyListening()
{
    const std::shared_ptr<RealtimeMetadataRecorder> recorder = m_metadataRecorder;
    if (!recorder)
        return;
    // Keys are heard only while a recording that shows them is under way.
    const std::shared_ptr<Preset> preset = recordingPreset();
    const bool keys = preset && isStartingOrHasStartedRecording()
                      && (preset->visualiseKeyPresses() || preset->showKeypressesNearMouse());
    recorder->setEventMask(MetadataRecorder::kPointerEventMask | (keys ? MetadataRecorder::kKeyEventMask : 0));
}

void RecordingController::sortOutDesktopHiding(bool switchOff, Handler completionHandler)
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!switchOff && preset && preset->captureFromDisplay()) {
        hideDesktopAndIcons(preset, std::move(completionHandler));
        return;
    }
    if (m_desktopReplacer)
        m_desktopReplacer->setEnabled(false);
    if (completionHandler)
        completionHandler(true, nullptr);
}

void RecordingController::hideDesktopAndIcons(const std::shared_ptr<Preset> &preset, Handler completionHandler)
{
    const std::shared_ptr<BackgroundReplacer> replacer = m_desktopReplacer;
    Serializer::asyncOnMain([replacer, preset, completionHandler] {
        if (!replacer) {
            if (completionHandler)
                completionHandler(true, nullptr);
            return;
        }
        if (preset->hideDesktopIcons() || preset->changeDesktopBackgroundType() != 0) {
            if (preset->changeDesktopBackgroundToImage()) {
                const std::shared_ptr<BookmarkablePath> picture = preset->desktopBackground();
                replacer->setCustomBackground(picture ? picture->path() : QString());
                replacer->setBackgroundReplacementType(2);
            } else if (preset->changeDesktopBackgroundToSolidColor()) {
                replacer->setCustomSolidColor(preset->desktopBackgroundSolidColor());
                replacer->setBackgroundReplacementType(1);
            } else {
                replacer->setBackgroundReplacementType(0);
            }
            replacer->setScreen(preset->selectedScreen());
            replacer->setHideIcons(preset->hideDesktopIcons());
            replacer->setEnabled(true, completionHandler);
            return;
        }
        replacer->setEnabled(false, completionHandler);
    });
}

void RecordingController::startCountdownTimer(Handler handler)
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!preset || !preset->showCountdownTimer()) {
        if (handler)
            handler(true, nullptr);
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (const plat::ScreenPtr selected = preset->selectedScreen())
        for (QScreen *candidate : QGuiApplication::screens())
            if (candidate->name() == selected->name)
                screen = candidate;
    const QString shortcut = VortiqKelvanePreferences::stringForShortcut(kShortcutStopRecording);
    m_countdownTimer = CountdownTimer::initWithTime(kCountdownTime, screen, shortcut, [handler] {
        if (handler)
            handler(true, nullptr);
    });
    m_countdownTimer->go();
}

bool RecordingController::beginRecordingAfterCountdownFinished(const std::shared_ptr<SuperQueueSeries> &series,
                                                               plat::ErrorPtr *error)
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!capture || !preset) {
        ErrorDomain::setError(error, "No capture session, cant do setup");
        return false;
    }
    QLXLogInArea(kLoggingCapture, kQLXLogFlagInfo, kQLXLogAsync, "Using video codec: %@, and quality: %f",
                 preset->outputVideoCodecActual(), double(preset->outputVideoQuality() / 100.0f));
    const QString container = preset->outputFileContainer();
    const QUrl location = finalRecordingDestination(error);
    if (location.isEmpty())
        return false;
    // The name was reserved with an empty file; the writer makes the movie
    // itself and never writes over a file that exists.
    const QFileInfo reserved(location.toLocalFile());
    if (reserved.exists() && reserved.size() == 0)
        QFile::remove(reserved.filePath());
    const SuperQueueSeries::Completion fence = series->appendStandardCompletionHandlerFenceNamed(
        QStringLiteral("recording to begin"));
    capture->setStopRecordingWhenLowOnSpaceThreshold(
        VortiqKelvanePreferences::defaultController().stopRecordingWhenLowOnSpaceThreshold());
    capture->setExpectationTimeout(kExpectationTimeoutSeconds);
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    capture->setFrameProcessorErrorBlock([weakSelf](AbstractCaptureImpl &impl, bool ok, plat::ErrorPtr failure) {
        if (ok || !isWriteInputOutputError(failure))
            return;
        impl.cancelRecording();
        if (const auto self = weakSelf.lock())
            self->recordingFailed(plat::Error::make(QStringLiteral("QLXAVF"), 0,
                                                    QStringLiteral("There was an error writing to the output file.")));
    });
    const QString mainSource = preset->captureFromDisplay() ? kTrackNameScreenInput : kTrackNameiOSVideo;
    capture->setFrameEventCallback(
        [weakSelf, mainSource](const QString &name, bool timedOut, const plat::SampleBufferPtr &) {
            if (!timedOut || name != mainSource)
                return;
            if (const auto self = weakSelf.lock())
                self->stopRecording();
        });
    updateKeyListening();
    setupDrawingTimer(true);
    // The ticks before the writer starts draw into the recording's target:
    // a marker's and the labels' first drawings are prepared there, not at
    // the first click or key press.
    if (const std::shared_ptr<RecordingSceneAndProject> live = recordingSceneAndProject()) {
        RecordingOSGHelper::primeClickMarkerDrawing(*preset, live->scene(), live->project());
        RecordingOSGHelper::primeLabelDrawing(*preset, live->scene(), live->project());
        readBackBuffersAheadForRecording(*preset, live->scene());
    }
    const quint64 generation = ++m_recordingGeneration;
    const auto startWriter = [weakSelf, generation, location, container, fence] {
        const auto self = weakSelf.lock();
        // An abort while the scene was being drawn has cleaned up already.
        if (!self || generation != self->m_recordingGeneration.load()) {
            fence(false, nullptr);
            return;
        }
        const std::shared_ptr<QLXAVCaptureImpl> writing = self->qlxCaptureImpl();
        if (!writing) {
            plat::ErrorPtr error;
            ErrorDomain::setError(&error, "No capture session, cant do setup");
            self->recordingStarted(generation, location, false, error, fence);
            return;
        }
        self->m_writerStartRequested = self->getCurrentCMTime();
        writing->startRecordingToURL(
            location, container, [weakSelf, generation, location, fence](bool ok, const plat::ErrorPtr &failure) {
                Serializer::dispatchOnMainIfRequired([weakSelf, generation, location, fence, ok, failure] {
                    const auto owner = weakSelf.lock();
                    if (!owner) {
                        fence(false, failure);
                        return;
                    }
                    owner->recordingStarted(generation, location, ok, failure, fence);
                });
            });
    };
    // The movie's time starts when the writer is set up, and its sound is
    // kept only from its first composed picture on. The live scene's first
    // drawings of a recording (its programs built, its read-back primed)
    // take a good part of a second, and many seconds on a busy machine: the
    // writer is asked to start once the scene has a picture to hand it, so
    // that the movie does not begin with seconds of sound thrown away and no
    // picture. A scene that cannot draw holds the start back for a while
    // only.
    const auto sceneComposes = [weakSelf, generation] {
        const auto self = weakSelf.lock();
        if (!self || generation != self->m_recordingGeneration.load())
            return true;
        const auto live = self->recordingSceneAndProject();
        const auto scene = live ? live->scene() : nullptr;
        return !scene || scene->pboOutputPrimed();
    };
    callWhenReadyOrAfter(sceneComposes, startWriter, kWriterWaitsForTheSceneSeconds);
    return true;
}

void RecordingController::recordingStarted(quint64 generation, const QUrl &location, bool success,
                                           const plat::ErrorPtr &error, const SuperQueueSeries::Completion &fence)
{
    if (generation != m_recordingGeneration.load()) {
        // An abort came between the start and its answer: the abort has
        // cleaned up already, and this answer must not bring the recording
        // back to life.
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Ignoring the start answer of an aborted recording (%@).",
               location.toLocalFile());
        // A writer that began after the abort's cancel is cancelled too,
        // unless a newer recording is under way.
        if (success && !isStartingOrHasStartedRecording())
            if (const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl())
                capture->cancelRecording();
        fence(false, error);
        return;
    }
    if (success) {
        m_recordingOutputURL = location;
        setRecordingStartTimeInHostTime(getCurrentCMTime());
        m_recordingStartDate = QDateTime::currentDateTime();
        setRecordingStatus(kRecordingStatusStarted);
        updateCaptureGuide();
        armTimedStopAndHint();
    } else {
        recordingFailed(error);
    }
    fence(success, error);
}

void RecordingController::armTimedStopAndHint()
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    const std::shared_ptr<ScheduledKelvaneRecording> schedule = m_recordingSchedule;
    if (!preset || !schedule)
        return;
    // A finish after a duration counts from the actual start of writing; a
    // finish at a clock time stays where it is.
    schedule->updateFinishTimeForStartTime(m_recordingStartDate);
    if (!schedule->hasFinishTime())
        return;
    const double seconds = double(m_recordingStartDate.msecsTo(schedule->finishTime())) / 1000.0;
    if (seconds <= 0)
        return;
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    cancelPendingStopRecordingMessage();
    auto *stop = new QTimer(qApp);
    stop->setSingleShot(true);
    QObject::connect(stop, &QTimer::timeout, stop, [weakSelf, stop] {
        stop->deleteLater();
        if (const auto self = weakSelf.lock())
            self->stopRecording();
    });
    stop->start(int(seconds * 1000));
    m_pendingStopRecording = stop;
    if (!preset->playStopRecordingHintSound())
        return;
    const double hint = seconds - double(preset->stopRecordingHintSecondsBefore());
    if (hint <= 0)
        return;
    cancelPendingHintSoundMessage();
    auto *sound = new QTimer(qApp);
    sound->setSingleShot(true);
    QObject::connect(sound, &QTimer::timeout, sound, [weakSelf, sound] {
        sound->deleteLater();
        if (const auto self = weakSelf.lock())
            self->playHintSound();
    });
    sound->start(int(hint * 1000));
    m_pendingHintSound = sound;
}

bool RecordingController::hasPendingStopRecordingMessage() const { return !m_pendingStopRecording.isNull(); }

bool RecordingController::hasPendingHintSoundMessage() const { return !m_pendingHintSound.isNull(); }

void RecordingController::playHintSound()
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!preset)
        return;
    const QString path = plat::Bundle::main().pathForResource(
        QStringLiteral("Sounds/%1.wav").arg(preset->stopRecordingHintSound()));
    if (path.isEmpty())
        return;
    // One second on the output the user monitors on.
    if (const std::shared_ptr<plat::Sound> sound = plat::Sound::soundWithContentsOfFile(path))
        SoundCoreAudio::playToAudioDeviceForDuration(*sound,
                                                     m_audioSetup ? m_audioSetup->audioPreviewDevice() : nullptr, 1.0);
}
