#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"

#include "QLXAVFoundation/Source/Capture Impl/ApplicationAudioDevicePrivate.h"
#include "QLXAVFoundation/Source/Capture Impl/CameraFormatSelection.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"
#include "QLXSharedModern/Classes/SleepControl.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Capture/CaptureMovieFileOutput.h"
#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

const QString kUseMovieFileOutputForiOSRecording = QStringLiteral("useMovieFileOutputForiOSRecording");
const QString kIncludeMicAndAppAudioWhenUsingMFOForiOSRecording = QStringLiteral(
    "includeMicAndAppAudioWhenUsingMOFForiOSRecording");

namespace {

const QString kCaptureImplAppErrorDomain = QStringLiteral("v3AppErrorDomain");
const QString kCaptureImplAVFErrorDomain = QStringLiteral("QLXAVF");

QString captureImplSizeText(QSizeF size) { return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height()); }

QString captureImplRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Causes of buffers the capture object did not hand to the recorder.
const QString kCaptureImplLossHeldBound = QStringLiteral("held during set-up, bound reached");
const QString kCaptureImplLossUnplugged = QStringLiteral("device unplugged");
const QString kCaptureImplLossGrabMissed = QStringLiteral("missed by the grab");
const QString kCaptureImplLossDeliveryBusy = QStringLiteral("delivery queue busy");
const QString kCaptureImplLossHeldAtStop = QStringLiteral("held when the recorder stopped");

// When the buffer was captured, on the host clock: the source's own stamp
// (an attachment, else its presentation time, which every capture source
// here stamps in host-clock ticks); the arrival time only for a buffer
// without either.
plat::MediaTime captureImplHostTimeOfBuffer(const plat::SampleBuffer &buffer)
{
    const QVariant attached = buffer.attachment(kCMBufferAttachment_HostTime);
    if (attached.isValid())
        return plat::captureHostTime(std::uint64_t(attached.toLongLong()));
    const plat::MediaTime stamp = buffer.presentationTimeStamp();
    if (stamp.isNumeric())
        return stamp;
    return plat::captureHostTime(plat::HostClock::now());
}

plat::ErrorPtr startAbandonedError()
{
    return ErrorQLXAdditions::errorWithDomain(kCaptureImplAppErrorDomain,
                                              "The recording was stopped before any frames arrived");
}

bool captureImplIsAudioTrack(const QString &name)
{
    return name == kTrackNameMicrophone || name == kTrackNameApplicationAudio || name == kTrackNameiOSAudio;
}

// A plain copy of a picture (same size and format), so that the source's
// few pooled buffers go back to it at once; null when it cannot be made.
plat::PixelBufferPtr captureImplCopyPicture(const plat::PixelBuffer &source)
{
    plat::PixelBufferPtr copy = plat::PixelBuffer::create(source.width(), source.height(), source.pixelFormatType());
    if (!copy)
        return nullptr;
    auto &readable = const_cast<plat::PixelBuffer &>(source);
    if (!readable.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return nullptr;
    copy->lockBaseAddress();
    for (int plane = 0; plane < source.planeCount(); ++plane) {
        const std::uint8_t *from = source.baseAddressOfPlane(plane);
        std::uint8_t *to = copy->baseAddressOfPlane(plane);
        const std::size_t row = std::min(source.bytesPerRowOfPlane(plane), copy->bytesPerRowOfPlane(plane));
        for (int y = 0; from && to && y < source.heightOfPlane(plane); ++y)
            std::memcpy(to + std::size_t(y) * copy->bytesPerRowOfPlane(plane),
                        from + std::size_t(y) * source.bytesPerRowOfPlane(plane), row);
    }
    copy->unlockBaseAddress();
    readable.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    source.propagateAttachments(*copy);
    return copy;
}

std::size_t captureImplPictureBytes(const plat::SampleBuffer &buffer)
{
    const plat::PixelBufferPtr &image = buffer.imageBuffer();
    return image ? std::size_t(image->width()) * std::size_t(image->height()) * 4u : 0u;
}

} // namespace

void QLXAVCaptureImpl::registerDefaults()
{
    const std::shared_ptr<const Version> system = Utils::systemVersion();
    const bool yosemiteOrAbove = !system || system->isYosemiteOrAbove();
    plat::UserDefaults::standardUserDefaults().registerDefaults(
        {{kUseMovieFileOutputForiOSRecording, true},
         {kIncludeMicAndAppAudioWhenUsingMFOForiOSRecording, yosemiteOrAbove}});
}

bool QLXAVCaptureImpl::useMovieFileOutputForiOSRecording() const
{
    return plat::UserDefaults::standardUserDefaults().boolForKey(kUseMovieFileOutputForiOSRecording);
}

bool QLXAVCaptureImpl::includeMicAndAppAudioWhenUsingMOFForiOSRecording() const
{
    return plat::UserDefaults::standardUserDefaults().boolForKey(kIncludeMicAndAppAudioWhenUsingMFOForiOSRecording);
}

std::shared_ptr<QLXAVCaptureImpl> QLXAVCaptureImpl::create()
{
    registerDefaults();
    auto capture = std::shared_ptr<QLXAVCaptureImpl>(new QLXAVCaptureImpl);
    capture->setupStandardSessions();
    capture->m_sessionData->setDelegate(
        std::static_pointer_cast<QLXSessionDataDelegate>(std::static_pointer_cast<QLXAVCaptureImpl>(capture)));
    capture->setUseMovieFileOutputRecorderForiOSDevice(capture->useMovieFileOutputForiOSRecording());
    return capture;
}

QLXAVCaptureImpl::QLXAVCaptureImpl()
    : m_sessionData(QLXSessionData::create())
{
    setRecordInRetinaResolution(true);
}

QLXAVCaptureImpl::~QLXAVCaptureImpl() { cleanUp(); }

std::weak_ptr<QLXAVCaptureImpl> QLXAVCaptureImpl::weakCaptureImpl()
{
    // Empty while the object is being destroyed (its clean-up still runs).
    return std::static_pointer_cast<QLXAVCaptureImpl>(weak_from_this().lock());
}

void QLXAVCaptureImpl::start()
{
    {
        std::lock_guard lock(m_cacheMutex);
        m_trackNameCache.clear();
    }
    if (running())
        return;
    resetExpectations();
    AbstractCaptureImpl::start();
}

void QLXAVCaptureImpl::cleanUp()
{
    stop();
    stopRecordingWhenDoneCall(nullptr);
    m_sessionData->cleanUp();
    {
        std::lock_guard lock(m_lock);
        m_recorder.reset();
    }
    AbstractCaptureImpl::cleanUp();
}

// --- expectations ---------------------------------------------------------------------

std::vector<plat::CaptureOutputPtr> QLXAVCaptureImpl::expectedOutputs() const
{
    std::vector<plat::CaptureOutputPtr> outputs;
    const QLXAVSessionPtr screen = screenSession();
    const QLXAVSessionPtr camera = cameraSession();
    const QLXAVSessionPtr ios = iosSession();
    if (screen && displayID() != 0)
        outputs.push_back(screen->videoDataOutput());
    if (screen && recordApplicationAudio())
        outputs.push_back(screen->audioDataOutput());
    if (camera && haveMicrophoneToRecord())
        outputs.push_back(camera->audioDataOutput());
    if (camera && haveCameraToRecord())
        outputs.push_back(camera->videoDataOutput());
    if (ios && haveiOSDeviceToRecord() && !isRecordingFromiOSDeviceUsingMovieFileOutputRecorder()) {
        if (recordIOSAudio())
            outputs.push_back(ios->audioDataOutput());
        outputs.push_back(ios->videoDataOutput());
    }
    std::erase(outputs, nullptr);
    return outputs;
}

bool QLXAVCaptureImpl::expectationsAreIrrelevant() const
{
    return expectedOutputs().empty() && isRecordingFromiOSDeviceUsingMovieFileOutputRecorder();
}

bool QLXAVCaptureImpl::isRecordingFromiOSDeviceUsingMovieFileOutputRecorder() const
{
    std::lock_guard lock(m_lock);
    return useMovieFileOutputRecorderForiOSDevice() && haveiOSDeviceToRecord();
}

void QLXAVCaptureImpl::resetExpectations()
{
    m_sessionData->resetCollectedData();
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    sessionQueue()->serialize([&] {
        m_haveSeenFirstFrames.store(false);
        m_letSamplesThrough.store(false);
        m_startedWaitingForExpectations.store(plat::HostClock::now());
        const std::uint64_t generation = ++m_expectationGeneration;
        const double timeout = expectationTimeout();
        // Without a time-out the wait is still bounded (firstFramesWaitLimit;
        // looked at a little after it, so the limit has surely passed).
        const double limit = firstFramesWaitLimit();
        const double check = timeout > 0 ? timeout : (limit > 0 ? limit + 0.05 : 0.0);
        if (check > 0 && !expectationsAreIrrelevant()) {
            // Noticed even when no buffer arrives; a later reset makes this one stale.
            sessionQueue()->asyncAfter(check, [weakSelf, generation] {
                const auto self = weakSelf.lock();
                if (self && self->m_expectationGeneration.load() == generation && self->haveMetBufferExpectations())
                    self->beginAssetWriterSetup();
            });
        }
    });
}

bool QLXAVCaptureImpl::haveSeenBufferWithName(const QString &trackName)
{
    return m_sessionData->sampleCountForOutput(trackName) > 0;
}

void QLXAVCaptureImpl::failStartAfterTimeout(const QString &requiredTrack)
{
    const double timeout = expectationTimeout();
    const double waited = timeout > 0 ? timeout : firstFramesWaitLimit();
    QLXAVWorkHandler handler;
    QLXAVRecordingPtr recorder;
    {
        std::lock_guard lock(m_lock);
        handler = std::exchange(m_completionHandler, nullptr);
        if (!handler)
            return;
        // The caller is told the recording did not start: it must not start
        // all the same. The recorder goes, with the camera's locks.
        recorder = std::exchange(m_recorder, nullptr);
    }
    {
        std::lock_guard init(m_initLock);
        m_phase = kPhaseNone;
    }
    if (recorder)
        recorder->cancelRecording();
    unlockCameraDeviceForConfiguration();
    releaseSleepPrevention();
    handler(false, ErrorQLXAdditions::errorWithDomain(
                       kCaptureImplAppErrorDomain,
                       "Did not receive any frames from %@ within %0.f seconds. Please try again or contact support.",
                       requiredTrack, waited));
}

bool QLXAVCaptureImpl::haveMetBufferExpectations()
{
    if (m_haveSeenFirstFrames.load())
        return true;
    const double timeout = expectationTimeout();
    const double waited = plat::HostClock::toSeconds(plat::HostClock::now() - m_startedWaitingForExpectations.load());
    if (timeout > 0 && std::fabs(waited) > double(float(timeout))) {
        const QString required = requiredTrackNameToBeginWriting();
        WaitingForIOSFramesHandler waiting;
        {
            std::lock_guard lock(m_lock);
            waiting = m_waitingForIOSFramesHandler;
        }
        if (!required.isEmpty() && !haveSeenBufferWithName(required)) {
            if (required == kTrackNameiOSVideo) {
                if (waiting)
                    waiting(true);
                return false;
            }
            failStartAfterTimeout(required);
            return false;
        }
        m_haveSeenFirstFrames.store(true);
        if (required == kTrackNameiOSVideo && waiting)
            waiting(false);
        return true;
    }
    QStringList names;
    for (const plat::CaptureOutputPtr &output : expectedOutputs()) {
        const QString name = cachedTrackNameForCaptureOutput(*output);
        if (!name.isEmpty() && !names.contains(name))
            names.push_back(name);
    }
    bool met = false;
    QStringList missing;
    sessionQueue()->serialize([&] {
        for (const QString &name : names) {
            if (!haveSeenBufferWithName(name))
                missing.push_back(name);
        }
        met = missing.isEmpty();
        if (met && !m_haveSeenFirstFrames.exchange(true))
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                         "(%p) Have seen the first frames for outputs named: %@. Will begin writing all subsequent "
                         "frames to disk...",
                         static_cast<const void *>(this), names.join(QStringLiteral(", ")));
    });
    // Without a time-out a waiting start still gives up, with the names of
    // the inputs that sent nothing (an iOS device is waited for).
    const double limit = firstFramesWaitLimit();
    if (!met && timeout <= 0 && limit > 0 && std::fabs(waited) > limit
        && assetWriterInitializationPhase() == kPhaseWaiting) {
        if (missing.contains(kTrackNameiOSVideo)) {
            WaitingForIOSFramesHandler waiting;
            {
                std::lock_guard lock(m_lock);
                waiting = m_waitingForIOSFramesHandler;
            }
            if (waiting)
                waiting(true);
            return false;
        }
        failStartAfterTimeout(missing.join(QStringLiteral(", ")));
    }
    return met;
}

// --- start, set-up, stop, cancel ------------------------------------------------------------

bool QLXAVCaptureImpl::startRecordingToURL(const QUrl &url, const QString &containerType,
                                           const QLXAVWorkHandler &handler)
{
    AbstractCaptureImpl::startRecordingToURL(url, containerType, handler);
    auto sleep = std::make_shared<SleepControl>();
    sleep->preventSleepOrHaveScreensaverComeOn();
    {
        std::lock_guard lock(m_lock);
        m_sleepPrevention = std::move(sleep);
        m_assetWriterSetupHostTime = plat::MediaTime::invalid();
        m_writtenZero = plat::MediaTime::invalid();
    }
    {
        std::lock_guard init(m_initLock);
        m_phase = kPhaseNone;
        m_stopDeferred = false;
        m_deferredStopHandler = nullptr;
    }
    discardHeldBuffers();
    {
        std::lock_guard lock(m_lossMutex);
        m_lostBuffers.clear();
        m_recorderLostBuffers.clear();
    }
    m_reportedDroppedFrames.store(0);
    m_unplugReported.store(false);
    bool started = false;
    // A start that fails here lets the machine sleep again.
    const auto refuse = [this, &handler](const plat::ErrorPtr &error) {
        releaseSleepPrevention();
        if (handler)
            handler(false, error);
    };
    sessionQueue()->serialize([&] {
        const QLXAVRecorderServices services = QLXAVRecorderServices::installed();
        plat::ErrorPtr error;
        QLXAVRecordingPtr recorder = services.makeRecorder ? services.makeRecorder(url, containerType, &error)
                                                           : nullptr;
        if (!recorder) {
            refuse(
                error ? error
                      : ErrorQLXAdditions::errorWithDomain(kCaptureImplAVFErrorDomain, "No movie writer is available"));
            return;
        }
        {
            std::lock_guard lock(m_lock);
            recorder->setVideoPreset(m_videoPreset);
            recorder->setAudioPreset(m_audioPreset);
            m_recorder = recorder;
        }
        if (frameTimestampMultiplier() <= 0) {
            refuse(
                ErrorQLXAdditions::errorWithDomain(kCaptureImplAppErrorDomain, "The frameTimestampMultiplier is <= 0"));
            return;
        }
        recorder->setFrameTimestampMultiplier(frameTimestampMultiplier());
        m_sessionData->clearZeroOffsetForFirstWrittenBuffer();
        recorder->setSessionData(m_sessionData);
        if (isRecordingFromiOSDeviceUsingMovieFileOutputRecorder()) {
            plat::ErrorPtr iosError;
            if (!makeiOSMovieFileOutputRecorder(url, &iosError)) {
                refuse(iosError);
                return;
            }
        }
        if (!expectationsAreIrrelevant() && expectedOutputs().empty()) {
            refuse(ErrorQLXAdditions::errorWithDomain(
                kCaptureImplAVFErrorDomain, "No configured inputs on the capture object, can't record nothing!"));
            return;
        }
        resetExpectations();
        m_letSamplesThrough.store(requiredTrackNameToBeginWriting().isEmpty());
        {
            std::lock_guard lock(m_lock);
            m_completionHandler = handler;
        }
        {
            std::lock_guard init(m_initLock);
            m_phase = kPhaseWaiting;
        }
        started = true;
        if (expectationsAreIrrelevant())
            beginAssetWriterSetup();
    });
    return started;
}

bool QLXAVCaptureImpl::beginAssetWriterSetup()
{
    {
        std::lock_guard init(m_initLock);
        if (m_phase != kPhaseWaiting || !recorder())
            return false;
        // Buffers captured from now on belong to the recording; those that
        // arrive while the writer is set up are held for it.
        {
            std::lock_guard lock(m_lock);
            m_assetWriterSetupHostTime = plat::captureHostTime(plat::HostClock::now());
        }
        {
            std::lock_guard held(m_heldMutex);
            m_holdBuffers = true;
        }
        m_phase = kPhaseSettingUp;
        m_stopDeferred = false;
        m_deferredStopHandler = nullptr;
    }
    // Off the delivery queue of the buffer that met the expectations: the
    // grab goes on while the encoders open.
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    sessionQueue()->async([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->setupAssetWriterRecorder();
    });
    return true;
}

void QLXAVCaptureImpl::setupAssetWriterRecorder()
{
    const QLXAVRecordingPtr recorder = this->recorder();
    plat::ErrorPtr error;
    bool success = setupAssetWriterRecorderInputs(&error);
    bool stillOurs = false;
    {
        std::lock_guard lock(m_lock);
        stillOurs = recorder && m_recorder == recorder;
        if (!success && stillOurs)
            m_recorder.reset();
    }
    if (success && !stillOurs) {
        // Cancelled while it was set up: it must not write.
        if (recorder)
            recorder->cancelRecording();
        setRecordingInProgress(false);
        success = false;
        error = startAbandonedError();
    }
    if (!success) {
        discardHeldBuffers();
        unlockCameraDeviceForConfiguration();
        releaseSleepPrevention();
    }
    QLXAVWorkHandler handler;
    {
        std::lock_guard lock(m_lock);
        handler = std::exchange(m_completionHandler, nullptr);
    }
    bool stopDeferred = false;
    QLXAVWorkHandler stopHandler;
    {
        std::lock_guard init(m_initLock);
        m_phase = success ? kPhaseDone : kPhaseNone;
        stopDeferred = std::exchange(m_stopDeferred, false);
        stopHandler = std::exchange(m_deferredStopHandler, nullptr);
    }
    if (success) {
        std::lock_guard held(m_heldMutex);
        m_stopRequestedAt = plat::MediaTime::invalid();
        m_soundHeardUntil.clear();
        m_catchUpEnd = std::chrono::steady_clock::now()
                       + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(kHeldPicturesCatchUpSeconds));
    }
    // The recording has begun once its writer writes: the start is answered
    // now, not after the pictures held meanwhile are written (an encoder
    // slower than the grab would keep it waiting while the grab goes on).
    // No lock is held here: the handler may wait for any thread.
    if (handler)
        handler(success, error);
    if (success)
        releaseHeldBuffers();
    if (stopDeferred) {
        if (success)
            stopRecordingWhenDoneCall(stopHandler);
        else if (stopHandler)
            Serializer::asyncOnMain([stopHandler] { stopHandler(true, nullptr); });
    }
}

namespace {

// A video input's parameters with the rate its source delivers at (one
// picture every `frameDuration`): the encoder spaces its key frames by it
// and assumes 30 a second when not told.
QVariantMap withFrameRate(QVariantMap parameters, const plat::MediaTime &frameDuration)
{
    if (frameDuration.isNumeric() && frameDuration.seconds() > 0)
        parameters.insert(kAWRParameterExpectedSourceFrameRate, 1.0 / frameDuration.seconds());
    return parameters;
}

} // namespace

bool QLXAVCaptureImpl::setupAssetWriterRecorderInputs(plat::ErrorPtr *error)
{
    QLXAVRecordingPtr recorder;
    QVariantMap parameters {{kAWRParameterQuality, m_jpegQuality.load()}};
    QString sizeLog;
    {
        std::lock_guard lock(m_lock);
        recorder = m_recorder;
    }
    if (!recorder)
        return plat::fail(error, ErrorQLXAdditions::errorWithDomain(kCaptureImplAVFErrorDomain, "No recorder"));
    const QSizeF outputSize = outputVideoSizeInPixels();
    int inputsAdded = 0;

    // Screen.
    if (screenInput() && shouldCreateOutputFor(kWriterOutputScreen)) {
        const plat::ScreenPtr screen = plat::ScreenList::shared().current()->screenWithID(displayID());
        plat::SyntheticScreen synthetic;
        const bool isSynthetic = plat::SyntheticScreen::findScreen(displayID(), &synthetic);
        if (!screen && !isSynthetic)
            return plat::fail(error, ErrorQLXAdditions::errorWithDomain(kCaptureImplAppErrorDomain,
                                                                        "The screen cannot be found for displayID %ld",
                                                                        long(displayID())));
        const double backing = screen ? screen->backingScaleFactor : synthetic.backingScaleFactor;
        const QSizeF crop = screenCropRect().size();
        sizeLog += QStringLiteral("Display ID is %1, screen: %2\r\n")
                       .arg(displayID())
                       .arg(screen ? screen->name : QStringLiteral("synthetic"));
        sizeLog += QStringLiteral("Natural size starts as %1 with scaling %2\r\n")
                       .arg(captureImplSizeText(crop))
                       .arg(m_screenScaling.load(), 0, 'f', 2);
        QSizeF frameSize = crop;
        QSizeF naturalSize = crop;
        if (!outputSize.isEmpty()) {
            frameSize = naturalSize = outputSize;
            sizeLog += QStringLiteral("Output video size isn't empty. So natural size now: %1\r\n")
                           .arg(captureImplSizeText(outputSize));
        } else if (recordInRetinaResolution()) {
            frameSize = crop * backing;
            sizeLog +=
                QStringLiteral("Retina mode enabled. Frame size now: %1\r\n").arg(captureImplSizeText(frameSize));
        }
        const QRectF aperture = screenCleanAperture();
        if (!aperture.isEmpty()) {
            parameters.insert(kAWRParameterCleanAperture, aperture);
            sizeLog += QStringLiteral("Clean aperture set: %1\r\n").arg(captureImplRect(aperture));
        }
        plat::ErrorPtr writerError;
        if (!recorder->addVideoInput(frameSize, naturalSize, kTrackNameScreenInput, m_screenScaling.load(), QString(),
                                     withFrameRate(parameters, frameDuration()), true,
                                     CameraFormatSelection::kColourTypeITU709, &writerError))
            return plat::fail(error, ErrorQLXAdditions::errorWithDomainCausedBy(
                                         kCaptureImplAppErrorDomain, writerError,
                                         "Could not add video input.\r\nSize logging: %@\r\n", sizeLog));
        ++inputsAdded;
    }

    // Camera.
    const QLXAVSessionPtr camera = cameraSession();
    const plat::CaptureDevicePtr cameraDevice = camera ? camera->deviceOnInputOfType(plat::CaptureMediaType::Video)
                                                       : nullptr;
    if (shouldCreateOutputFor(kWriterOutputCamera) && cameraDevice) {
        const QSizeF size = CameraFormatSelection::getConstrainedCameraOutputSizeForDevice(cameraDevice, QSizeF(0, 0));
        plat::ErrorPtr reductionError;
        if (automaticallyManageCameraQuality()
            && !CameraFormatSelection::performAutomaticCameraReduction(*this, cameraDevice, &reductionError))
            return plat::fail(error, reductionError);
        if (!recorder->addVideoInput(size, size, kTrackNameCamera, 1.0, QString(),
                                     withFrameRate(parameters, cameraDevice->activeVideoMinFrameDuration()), true,
                                     expectedColourTypeForCamera(), error))
            return false;
        ++inputsAdded;
    }

    // Application audio.
    if (shouldCreateOutputFor(kWriterOutputApplicationAudio)) {
        const QLXAVSessionPtr screenSessionNow = screenSession();
        const plat::CaptureDevicePtr device = screenSessionNow
                                                  ? screenSessionNow->deviceOnInputOfType(plat::CaptureMediaType::Audio)
                                                  : nullptr;
        const std::shared_ptr<AudioDevice> audioDevice = device ? ApplicationAudioDevicePrivate::unmutedAudioDevice(
                                                             *device)
                                                                : nullptr;
        if (!audioDevice) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "No audio device attached to MAIN session, skipping.");
        } else {
            QVariantMap compression;
            {
                std::lock_guard lock(m_lock);
                compression = m_appAudioCompression;
            }
            if (!recorder->addAudioInput(audioDevice, kTrackNameApplicationAudio, compression, error))
                return false;
            ++inputsAdded;
        }
    }

    // Microphone.
    if (shouldCreateOutputFor(kWriterOutputMicrophone)) {
        const plat::CaptureDevicePtr device = camera ? camera->deviceOnInputOfType(plat::CaptureMediaType::Audio)
                                                     : nullptr;
        if (!device)
            return plat::fail(error, ErrorQLXAdditions::errorWithDomain(
                                         kCaptureImplAppErrorDomain,
                                         "Capture error - we should have a microphone, but there isn't one in the "
                                         "camera session"));
        const std::shared_ptr<AudioDevice> audioDevice = ApplicationAudioDevicePrivate::unmutedAudioDevice(*device);
        if (!audioDevice) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "No audio device attached to OTHER session, skipping.");
        } else {
            QVariantMap compression;
            {
                std::lock_guard lock(m_lock);
                compression = m_microphoneCompression;
            }
            if (!recorder->addAudioInput(audioDevice, kTrackNameMicrophone, compression, error))
                return false;
            ++inputsAdded;
        }
    }

    // iOS device (none exist on this desktop; the road stays for the day one does).
    const QLXAVSessionPtr ios = iosSession();
    if (ios && ios->deviceOnInputOfType(plat::CaptureMediaType::Muxed) && !useMovieFileOutputRecorderForiOSDevice()) {
        QSizeF size = m_sessionData->videoSizeForTrackNamed(kTrackNameiOSVideo);
        if (!outputSize.isEmpty())
            size = outputSize;
        if (size.isEmpty())
            return plat::fail(error, ErrorQLXAdditions::errorWithDomain(
                                         kCaptureImplAVFErrorDomain,
                                         "No video size data for the ios video track. I don't know what size video "
                                         "frame to use!"));
        QVariantMap iosParameters = parameters;
        if (const std::uint64_t rate = expectediOSCaptureFrameRateHint())
            iosParameters.insert(kAWRParameterExpectedSourceFrameRate, double(rate));
        if (!recorder->addiOSVideoInput(size, kTrackNameiOSVideo, 1.0, iosParameters, error))
            return false;
        if (recordIOSAudio() && !recorder->addiOSAudioInputWithName(kTrackNameiOSAudio, {}, error))
            return false;
    }

    startLowDiskSpaceChecks();
    if (!startWriters(recorder, inputsAdded > 0, error))
        return false;
    if (const auto timer = diskSpaceCheck())
        timer->start();
    setRecordingInProgress(true);
    return true;
}

namespace {

// Hands the buffers of the iOS device's movie-file output to the capture
// object's routing; holds it weakly (the capture object holds the recorder
// that holds this).
class CaptureImplFileOutputForwarder final : public plat::CaptureOutputDelegate
{
public:
    explicit CaptureImplFileOutputForwarder(std::weak_ptr<QLXAVCaptureImpl> capture)
        : m_capture(std::move(capture))
    {}
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override
    {
        if (const auto capture = m_capture.lock())
            capture->captureOutputDidOutputSampleBuffer(output, sample, connection);
    }

private:
    const std::weak_ptr<QLXAVCaptureImpl> m_capture;
};

} // namespace

bool QLXAVCaptureImpl::makeiOSMovieFileOutputRecorder(const QUrl &url, plat::ErrorPtr *error)
{
    const QLXAVSessionPtr ios = iosSession();
    const QLXAVRecorderServices services = QLXAVRecorderServices::installed();
    if (!ios || !services.makeMovieFileOutputRecorder)
        return plat::fail(error, ErrorQLXAdditions::errorWithDomain(kCaptureImplAVFErrorDomain,
                                                                    "No movie-file output recorder is available"));
    if (!url.isLocalFile())
        return plat::fail(error, ErrorQLXAdditions::errorWithDomain(kCaptureImplAVFErrorDomain,
                                                                    "Movies are written to files only, not to %@",
                                                                    url.toString()));
    // The device's own output takes its pictures and sound: the session's
    // data outputs go until the stop puts them back.
    ios->removeAllConnectedOutputs();
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    // Its sound is AAC: the device's movie is an MPEG-4 file (".m4v"),
    // which cannot hold linear PCM as captured.
    QLXAVMovieFileOutputOptions options;
    options.audioAsPassthrough = false;
    options.bufferDelegate = std::make_shared<CaptureImplFileOutputForwarder>(weakSelf);
    options.recordingHandler = [weakSelf](bool success, plat::ErrorPtr recordingError) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        FrameProcessorErrorBlock block;
        {
            std::lock_guard lock(self->m_lock);
            block = self->m_frameProcessorErrorBlock;
        }
        if (block)
            block(*self, success, recordingError);
    };
    const QUrl iosURL = QUrl::fromLocalFile(QLXAVSystem::iosMovieURLFromNormalURL(url.toLocalFile()));
    const QLXAVRecordingPtr iosRecorder = services.makeMovieFileOutputRecorder(iosURL, ios->session(), options, error);
    if (!iosRecorder)
        return false;
    std::lock_guard lock(m_lock);
    m_iOSMovieFileOutputRecorder = iosRecorder;
    m_recorderStartedBesideiOS = false;
    return true;
}

bool QLXAVCaptureImpl::startWriters(const QLXAVRecordingPtr &recorder, bool recorderHasInputs, plat::ErrorPtr *error)
{
    const QLXAVRecordingPtr ios = isRecordingFromiOSDeviceUsingMovieFileOutputRecorder() ? iOSMovieFileOutputRecorder()
                                                                                         : nullptr;
    // Beside the device's movie, a recorder without inputs (nothing but the
    // device is recorded) has no movie to make.
    const bool startRecorder = !ios || (includeMicAndAppAudioWhenUsingMOFForiOSRecording() && recorderHasInputs);
    if (ios) {
        plat::ErrorPtr iosError;
        if (!ios->startRecordingWithSessionStartTime(plat::MediaTime::invalid(), &iosError))
            return plat::fail(error, iosError);
    }
    if (!startRecorder)
        return true;
    plat::ErrorPtr startError;
    if (!recorder->startRecordingWithSessionStartTime(plat::MediaTime::invalid(), &startError)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Epic Fail. Writer doesn't want to write: %@",
               startError ? startError->description() : QString());
        // The device's movie ends with the start that failed.
        if (ios)
            ios->cancelRecording();
        return plat::fail(error, startError);
    }
    std::lock_guard lock(m_lock);
    m_recorderStartedBesideiOS = ios != nullptr;
    return true;
}

QLXAVRecordingPtr QLXAVCaptureImpl::iOSMovieFileOutputRecorder() const
{
    std::lock_guard lock(m_lock);
    return m_iOSMovieFileOutputRecorder;
}

QLXAVWorkHandler QLXAVCaptureImpl::takeWaitingStartHandler()
{
    std::lock_guard init(m_initLock);
    if (m_phase != kPhaseWaiting)
        return nullptr;
    m_phase = kPhaseNone;
    std::lock_guard lock(m_lock);
    return std::exchange(m_completionHandler, nullptr);
}

void QLXAVCaptureImpl::stopRecordingWhenDoneCall(const QLXAVWorkHandler &handler)
{
    // A start still waiting for its first frames (with no time-out it would
    // wait for ever) is answered: it did not start, and nothing was written,
    // so there is nothing to finish either.
    if (const QLXAVWorkHandler waitingStart = takeWaitingStartHandler()) {
        cancelRecording();
        waitingStart(false, startAbandonedError());
        if (handler)
            handler(true, nullptr);
        return;
    }
    // A writer still being set up is stopped as soon as it writes (the
    // set-up answers its start first); nothing waits for it here.
    bool deferred = false;
    {
        std::lock_guard init(m_initLock);
        if (m_phase == kPhaseSettingUp) {
            m_stopDeferred = true;
            m_deferredStopHandler = handler;
            deferred = true;
        }
    }
    QLXAVRecordingPtr recorder;
    {
        std::lock_guard lock(m_lock);
        m_frameEventCallback = nullptr;
        m_requiredTrackName.clear();
        recorder = m_recorder;
    }
    setExpectationTimeout(0);
    releaseSleepPrevention();
    if (deferred)
        return;
    bool handingOver = false;
    {
        std::lock_guard held(m_heldMutex);
        m_stopRequestedAt = plat::captureHostTime(plat::HostClock::now());
        handingOver = m_holdBuffers;
    }
    if (recorder && (handingOver || soundStillToCome())) {
        // Pictures held for a busy input were grabbed before this stop: the
        // hand-over on the configuration queue puts them in first (it ends
        // with the catch-up at the latest). Sound captured before the stop
        // may still be on its way from its source: it goes in too.
        queueStopOnceSoundIsIn(handler,
                               std::chrono::steady_clock::now()
                                   + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(kStopWaitsForSoundSeconds)),
                               0);
        return;
    }
    if (recorder)
        sendStopMessageToWriter(handler);
    else if (handler)
        handler(true, nullptr);
}

void QLXAVCaptureImpl::queueStopOnceSoundIsIn(const QLXAVWorkHandler &handler,
                                              std::chrono::steady_clock::time_point giveUpAt, double delaySeconds)
{
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    sessionQueue()->asyncAfter(delaySeconds, [weakSelf, handler, giveUpAt] {
        if (const auto self = weakSelf.lock())
            self->sendStopOnceSoundIsIn(handler, giveUpAt);
        else if (handler)
            Serializer::asyncOnMain([handler] { handler(true, nullptr); });
    });
}

void QLXAVCaptureImpl::sendStopOnceSoundIsIn(const QLXAVWorkHandler &handler,
                                             std::chrono::steady_clock::time_point giveUpAt)
{
    if (!recorder()) {
        if (handler)
            Serializer::asyncOnMain([handler] { handler(true, nullptr); });
        return;
    }
    const bool behind = soundStillToCome();
    if (behind && std::chrono::steady_clock::now() < giveUpAt) {
        queueStopOnceSoundIsIn(handler, giveUpAt, 0.005);
        return;
    }
    if (behind)
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                     "A sound source has not delivered the sound up to the stop in %@ s: its track ends in silence",
                     QString::number(kStopWaitsForSoundSeconds));
    sendStopMessageToWriter(handler);
}

bool QLXAVCaptureImpl::soundStillToCome() const
{
    if (recordingPaused())
        return false;
    std::vector<QString> behind;
    {
        std::lock_guard lock(m_heldMutex);
        if (!m_stopRequestedAt.isValid())
            return false;
        for (const auto &[name, until] : m_soundHeardUntil)
            if (until < m_stopRequestedAt)
                behind.push_back(name);
    }
    if (behind.empty())
        return false;
    // An unplugged device's sound ends where it went away.
    const auto lost = lostBufferCounts();
    return std::any_of(behind.begin(), behind.end(), [&lost](const QString &name) {
        const auto unplugged = lost.find({kCaptureImplLossUnplugged, name});
        return unplugged == lost.end() || unplugged->second == 0;
    });
}

void QLXAVCaptureImpl::noteSoundHeard(const QString &name, const plat::SampleBufferPtr &buffer,
                                      const plat::MediaTime &hostTime)
{
    const plat::FormatDescriptionPtr format = buffer ? buffer->formatDescription() : nullptr;
    const auto rate = format ? std::int32_t(std::lround(format->sampleRate())) : 0;
    if (!hostTime.isNumeric() || rate <= 0)
        return;
    const plat::MediaTime end = hostTime + plat::MediaTime::make(buffer->numSamples(), rate);
    std::lock_guard lock(m_heldMutex);
    plat::MediaTime &until = m_soundHeardUntil[name];
    if (!until.isValid() || until < end)
        until = end;
}

void QLXAVCaptureImpl::sendStopMessageToWriter(const QLXAVWorkHandler &handler)
{
    QLXAVRecordingPtr recorder = this->recorder();
    if (!recorder)
        return;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "stopRecording called on %@", recorder->url());
    // The recording ends at the stop, on the timeline its buffers are on:
    // every sound track lasts until then, whatever its source gave, but for
    // that of an unplugged device, which ends where its sound did.
    QStringList unplugged;
    for (const auto &[key, count] : lostBufferCounts()) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Track %@ lost %ld buffers before the recorder (%@)", key.second, long(count), key.first);
        if (key.first == kCaptureImplLossUnplugged && count > 0)
            unplugged << key.second;
    }
    plat::MediaTime stopAt;
    plat::MediaTime zero;
    {
        std::lock_guard lock(m_heldMutex);
        stopAt = m_stopRequestedAt;
    }
    {
        std::lock_guard lock(m_lock);
        zero = m_writtenZero;
    }
    if (stopAt.isNumeric() && zero.isNumeric())
        recorder->setRecordingEnd(stopAt - zero, stopAt, unplugged);
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    stopLowDiskSpaceChecks();
    const QLXAVRecording::StopCompletion done = [weakSelf, recorder, handler](bool success, plat::ErrorPtr error) {
        if (const auto self = weakSelf.lock()) {
            self->unlockCameraDeviceForConfiguration();
            const auto lost = recorder->lostBufferCounts();
            std::lock_guard lock(self->m_lossMutex);
            self->m_recorderLostBuffers = lost;
        }
        Serializer::asyncOnMain([weakSelf, recorder, handler, success, error] {
            const auto self = weakSelf.lock();
            if (self)
                self->setRecordingInProgress(false);
            if (handler)
                handler(success, error);
            if (self) {
                std::lock_guard lock(self->m_lock);
                if (self->m_recorder == recorder)
                    self->m_recorder.reset();
            }
        });
    };
    // The iOS device's own movie ends first, then the recorder beside it;
    // a recorder that never started beside it is let go, and the stop
    // answers with the device's movie.
    QLXAVRecordingPtr ios;
    bool recorderBeside = false;
    {
        std::lock_guard lock(m_lock);
        if (m_iOSMovieFileOutputRecorder && m_iOSMovieFileOutputRecorder->readyForMedia()
            && !m_iOSMovieFileOutputRecorder->isStopping())
            ios = m_iOSMovieFileOutputRecorder;
        recorderBeside = m_recorderStartedBesideiOS;
    }
    if (ios) {
        ios->stopRecordingWhenDoneCall([recorder, recorderBeside, done](bool iosSuccess, plat::ErrorPtr iosError) {
            if (!recorderBeside) {
                recorder->cancelRecording();
                done(iosSuccess, iosError);
                return;
            }
            recorder->stopRecordingWhenDoneCall([done, iosSuccess, iosError](bool success, plat::ErrorPtr error) {
                done(success && iosSuccess, iosError ? iosError : error);
            });
        });
    } else {
        recorder->stopRecordingWhenDoneCall(done);
    }
    addAudioAndVideoOutputsToSession();
}

void QLXAVCaptureImpl::cancelRecording()
{
    const QLXAVWorkHandler waitingStart = takeWaitingStartHandler();
    QLXAVRecordingPtr recorder;
    {
        std::lock_guard lock(m_lock);
        m_frameEventCallback = nullptr;
        recorder = std::exchange(m_recorder, nullptr);
        m_requiredTrackName.clear();
    }
    discardHeldBuffers();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "cancelRecording called on %@",
           recorder ? recorder->url() : QStringLiteral("(null)"));
    if (recorder)
        recorder->cancelRecording();
    // An iOS device's own movie-file output ends with the recording it belongs to.
    if (const QLXAVRecordingPtr ios = iOSMovieFileOutputRecorder(); ios && ios->readyForMedia() && !ios->isStopping())
        ios->cancelRecording();
    stopLowDiskSpaceChecks();
    setRecordingInProgress(false);
    setExpectationTimeout(0);
    // A cancelled recording lets the machine sleep again ...
    releaseSleepPrevention();
    // ... and leaves the camera unlocked.
    unlockCameraDeviceForConfiguration();
    if (waitingStart)
        waitingStart(false, startAbandonedError());
}

void QLXAVCaptureImpl::releaseSleepPrevention()
{
    std::shared_ptr<SleepControl> sleep;
    {
        std::lock_guard lock(m_lock);
        sleep = std::move(m_sleepPrevention);
    }
    if (sleep)
        sleep->allowSleepAndScreensaverAgain();
}

void QLXAVCaptureImpl::unlockCameraDeviceForConfiguration()
{
    const QLXAVSessionPtr camera = cameraSession();
    if (const plat::CaptureDevicePtr device = camera ? camera->deviceOnInputOfType(plat::CaptureMediaType::Video)
                                                     : nullptr)
        decrementDeviceLockedForConfiguration(device, true);
}

void QLXAVCaptureImpl::addAudioAndVideoOutputsToSession()
{
    for (const QLXAVSessionPtr &session : {cameraSession(), iosSession(), screenSession()}) {
        if (session)
            session->addAudioAndVideoOutputsToSession();
    }
}

int QLXAVCaptureImpl::assetWriterInitializationPhase() const
{
    std::lock_guard init(m_initLock);
    return m_phase;
}

QLXAVRecordingPtr QLXAVCaptureImpl::recorder() const
{
    std::lock_guard lock(m_lock);
    return m_recorder;
}

// --- routing --------------------------------------------------------------------------

QString QLXAVCaptureImpl::trackNameForCaptureOutput(const plat::CaptureOutput &output) const
{
    const plat::CaptureOutputPtr shared = std::const_pointer_cast<plat::CaptureOutput>(output.shared_from_this());
    const std::pair<QLXAVSessionPtr, std::pair<QString, QString>> table[] = {
        {screenSession(), {kTrackNameScreenInput, kTrackNameApplicationAudio}},
        {cameraSession(), {kTrackNameCamera, kTrackNameMicrophone}},
        {iosSession(), {kTrackNameiOSVideo, kTrackNameiOSAudio}},
    };
    for (const auto &[session, names] : table) {
        if (!session)
            continue;
        if (session->ownsVideoOutput(shared))
            return names.first;
        if (session->ownsAudioOutput(shared))
            return names.second;
    }
    return QString(QLatin1String(""));
}

QString QLXAVCaptureImpl::cachedTrackNameForCaptureOutput(const plat::CaptureOutput &output)
{
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_trackNameCache.find(&output);
        if (it != m_trackNameCache.end() && !it->second.first.expired())
            return it->second.second;
    }
    const QString name = trackNameForCaptureOutput(output);
    std::lock_guard lock(m_cacheMutex);
    std::erase_if(m_trackNameCache, [](const auto &entry) { return entry.second.first.expired(); });
    m_trackNameCache[&output] = {output.shared_from_this(), name};
    return name;
}

plat::SampleBufferPtr QLXAVCaptureImpl::adjustVolume(float volume, const plat::SampleBufferPtr &buffer)
{
    if (volume == 1.0f || !buffer || !buffer->formatDescription() || !buffer->formatDescription()->isAudio())
        return buffer;
    QByteArray data = buffer->audioData();
    data.detach();
    const plat::FormatDescription &format = *buffer->formatDescription();
    if (format.sampleFormat() == plat::FormatDescription::AudioSampleFormat::Float32) {
        auto *samples = reinterpret_cast<float *>(data.data());
        const qsizetype count = data.size() / qsizetype(sizeof(float));
        for (qsizetype i = 0; i < count; ++i)
            samples[i] *= volume;
    } else {
        auto *samples = reinterpret_cast<qint16 *>(data.data());
        const qsizetype count = data.size() / qsizetype(sizeof(qint16));
        for (qsizetype i = 0; i < count; ++i)
            samples[i] = qint16(std::clamp(std::lround(float(samples[i]) * volume), -32768L, 32767L));
    }
    plat::ErrorPtr error;
    plat::SampleBufferPtr scaled = plat::SampleBuffer::createForAudio(
        data, buffer->numSamples(), buffer->formatDescription(), buffer->timing(), &error);
    if (!scaled) {
        QLXLogInArea(kLoggingQLXAVFoundation | kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                     "Error setting volume of sample buffer: %@", error ? error->description() : QString());
        return buffer;
    }
    const QVariantMap attachments = buffer->attachments();
    for (auto it = attachments.constBegin(); it != attachments.constEnd(); ++it)
        scaled->setAttachment(it.key(), it.value());
    return scaled;
}

void QLXAVCaptureImpl::recordActiveOutputTimestamp(const plat::MediaTime &hostTime, const QString &name,
                                                   const plat::SampleBufferPtr &buffer)
{
    if (name.isNull())
        return;
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    m_sessionData->asyncRecordActiveOutputTimestamp(hostTime, buffer, name,
                                                    [weakSelf, name, buffer](bool first, QVariant) {
                                                        if (!first)
                                                            return;
                                                        const auto self = weakSelf.lock();
                                                        if (!self)
                                                            return;
                                                        FrameEventCallback callback;
                                                        {
                                                            std::lock_guard lock(self->m_lock);
                                                            callback = self->m_frameEventCallback;
                                                        }
                                                        if (callback)
                                                            callback(name, false, buffer);
                                                    });
}

void QLXAVCaptureImpl::captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output,
                                                          const plat::SampleBufferPtr &sample,
                                                          plat::CaptureConnection &connection)
{
    AbstractCaptureImpl::captureOutputDidOutputSampleBuffer(output, sample, connection);
    const QString name = cachedTrackNameForCaptureOutput(output);
    if (name == kTrackNameiOSAudio && !recordIOSAudio())
        return;
    if (name == kTrackNameCamera && m_expectedColourTypeForCamera.load() == 0) {
        const int type = CameraFormatSelection::deriveColourTypeForCameraFrame(sample);
        m_expectedColourTypeForCamera.store(type);
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Camera is delivering frames of type: %d",
                     type);
    }
    const plat::MediaTime hostTime = captureImplHostTimeOfBuffer(*sample);
    // Sound still arriving for an unplugged microphone comes from another
    // source (the sound server moved the stream): it never enters the track.
    if (name == kTrackNameMicrophone && noticeUnpluggedDevice(name))
        return;
    recordActiveOutputTimestamp(hostTime, name, sample);
    const bool met = haveMetBufferExpectations();
    if (met)
        beginAssetWriterSetup();
    // The iOS device's movie-file output writes its own file.
    bool pass = !(dynamic_cast<const plat::CaptureMovieFileOutput *>(&output)
                  && isRecordingiOSAndRecordingUsingMovieOutputRecorder());
    plat::SampleBufferPtr buffer = sample;
    if (name == kTrackNameApplicationAudio || name == kTrackNameiOSAudio)
        buffer = adjustVolume(applicationAudioVolume(), buffer);
    else if (name == kTrackNameMicrophone)
        buffer = adjustVolume(microphoneAudioVolume(), buffer);
    SampleBufferSyphon syphon;
    {
        std::lock_guard lock(m_lock);
        syphon = m_syphon;
    }
    if (syphon)
        syphon(name, buffer, &pass, *this);
    if (met && pass)
        sendBufferToWriter(buffer, name, hostTime);
}

bool QLXAVCaptureImpl::feedSampleBufferToWriter(const QString &trackName, const plat::SampleBufferPtr &buffer)
{
    // A buffer the application made carries the capture time it stands for (a
    // composed picture the time of the capture it shows, processed sound the
    // time of its first sample); one without a time takes the time of the
    // track's latest capture.
    const plat::MediaTime own = buffer ? buffer->presentationTimeStamp() : plat::MediaTime::invalid();
    sendBufferToWriter(buffer, trackName, own.isValid() ? own : m_sessionData->hostTimeOfLastFrame(trackName));
    return true;
}

void QLXAVCaptureImpl::sendBufferToWriter(const plat::SampleBufferPtr &buffer, const QString &name,
                                          const plat::MediaTime &hostTime)
{
    if (name == kTrackNameMicrophone && !shouldCreateOutputFor(kWriterOutputMicrophone)) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Skipping mic audio; we don't want to record it");
        return;
    }
    if (name == kTrackNameApplicationAudio && !shouldCreateOutputFor(kWriterOutputApplicationAudio)) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Skipping app audio; we don't want to record it");
        return;
    }
    if (!haveMetBufferExpectations()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Dropping %@ frame; haven't met buffer expectations yet", name);
        return;
    }
    // Sound counts towards the stop's wait whether or not it is written.
    if (captureImplIsAudioTrack(name))
        noteSoundHeard(name, buffer, hostTime);
    if (grabbedAfterStopRequest(hostTime))
        return;
    if (holdBufferDuringSetup(buffer, name, hostTime))
        return;
    if (holdPictureForBusyInput(buffer, name, hostTime))
        return;
    writeBufferToRecorder(buffer, name, hostTime);
}

bool QLXAVCaptureImpl::grabbedAfterStopRequest(const plat::MediaTime &hostTime) const
{
    std::lock_guard lock(m_heldMutex);
    return m_stopRequestedAt.isValid() && hostTime.isValid() && hostTime > m_stopRequestedAt;
}

bool QLXAVCaptureImpl::holdPictureForBusyInput(const plat::SampleBufferPtr &buffer, const QString &name,
                                               const plat::MediaTime &hostTime)
{
    if (captureImplIsAudioTrack(name) || captureImplPictureBytes(*buffer) == 0)
        return false;
    {
        std::lock_guard lock(m_heldMutex);
        if (m_stopRequestedAt.isValid() || std::chrono::steady_clock::now() >= m_catchUpEnd)
            return false;
    }
    const QLXAVRecordingPtr recorder = this->recorder();
    if (!recorder || !recorder->readyForMedia() || recorder->isStopping() || recorder->recordingPaused()
        || recorder->waitForInputToBeReady(name, 0.0f))
        return false;
    // Held like the pictures of the set-up, so every later picture of the
    // track follows it; the hand-over feeds them as the input takes them.
    bool startHandOver = false;
    {
        std::lock_guard lock(m_heldMutex);
        if (!m_holdBuffers) {
            m_holdBuffers = true;
            startHandOver = true;
        }
    }
    const bool held = holdBufferDuringSetup(buffer, name, hostTime);
    if (startHandOver) {
        const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
        sessionQueue()->async([weakSelf] {
            if (const auto self = weakSelf.lock())
                self->releaseHeldBuffers();
        });
    }
    return held;
}

bool QLXAVCaptureImpl::holdBufferDuringSetup(const plat::SampleBufferPtr &buffer, const QString &name,
                                             const plat::MediaTime &hostTime)
{
    {
        std::lock_guard lock(m_heldMutex);
        if (!m_holdBuffers)
            return false;
    }
    const plat::MediaTime setup = assetWriterSetupHostTime();
    if (setup.isValid() && hostTime.isValid() && hostTime <= setup)
        return true; // captured before the recording began: not part of it
    // A held picture is copied: the grabber's few buffers go back to it.
    plat::SampleBufferPtr kept = buffer;
    const std::size_t pictureBytes = captureImplPictureBytes(*buffer);
    bool overBound = false;
    {
        std::lock_guard lock(m_heldMutex);
        overBound = m_heldPictureBytes + pictureBytes > kMaximumHeldPictureBytes
                    || m_heldPerTrack[name] >= kMaximumHeldBuffersPerTrack;
    }
    if (pictureBytes > 0 && !overBound) {
        plat::PixelBufferPtr copy = captureImplCopyPicture(*buffer->imageBuffer());
        kept = copy ? plat::SampleBuffer::createForImageBuffer(copy, buffer->timing()) : nullptr;
        if (kept) {
            const QVariantMap attachments = buffer->attachments();
            for (auto it = attachments.constBegin(); it != attachments.constEnd(); ++it)
                kept->setAttachment(it.key(), it.value());
        } else {
            overBound = true;
        }
    }
    {
        std::lock_guard lock(m_heldMutex);
        if (!m_holdBuffers)
            return false; // the writer took the held ones meanwhile: this one follows them
        if (!overBound) {
            m_heldBuffers.push_back({kept, name, hostTime});
            m_heldPictureBytes += pictureBytes;
            ++m_heldPerTrack[name];
            return true;
        }
    }
    countLoss(kCaptureImplLossHeldBound, name);
    if (!captureImplIsAudioTrack(name))
        reportDroppedFrame(name);
    return true;
}

void QLXAVCaptureImpl::releaseHeldBuffers()
{
    // Buffers that arrive meanwhile join the held ones, so each track's
    // buffers reach the recorder in order; the hold ends when none is left.
    // Held pictures may wait for room in their input only for a while: an
    // encoder slower than the grab never catches up while the grab goes on,
    // and this runs on the configuration queue, which a stop or tear-down
    // waits for. Past the catch-up time a picture its input cannot take at
    // once is dropped and reported, as a real-time input's would be, and the
    // hold ends within a few rounds. A recorder that stopped or went takes
    // nothing more: what is held then is let go.
    std::chrono::steady_clock::time_point catchUpEnd;
    {
        std::lock_guard lock(m_heldMutex);
        catchUpEnd = m_catchUpEnd;
    }
    for (;;) {
        std::deque<HeldBuffer> batch;
        {
            std::lock_guard lock(m_heldMutex);
            if (m_heldBuffers.empty()) {
                m_holdBuffers = false;
                m_heldPictureBytes = 0;
                m_heldPerTrack.clear();
                return;
            }
            batch.swap(m_heldBuffers);
            m_heldPictureBytes = 0;
            m_heldPerTrack.clear();
        }
        const QLXAVRecordingPtr recorder = this->recorder();
        if (!recorder || !recorder->readyForMedia() || recorder->isStopping()) {
            // Pictures held for the recording that no longer reach the movie.
            std::deque<HeldBuffer> left = discardHeldBuffers();
            batch.insert(batch.end(), std::make_move_iterator(left.begin()), std::make_move_iterator(left.end()));
            for (const HeldBuffer &held : batch) {
                if (captureImplIsAudioTrack(held.name))
                    continue;
                countLoss(kCaptureImplLossHeldAtStop, held.name);
                reportDroppedFrame(held.name);
            }
            return;
        }
        for (const HeldBuffer &held : batch) {
            // Held pictures come in a burst: each waits for room in its
            // input, as a real-time input would refuse it (more are held
            // meanwhile), while the catch-up lasts.
            const double left = std::chrono::duration<double>(catchUpEnd - std::chrono::steady_clock::now()).count();
            if (left > 0 && !captureImplIsAudioTrack(held.name))
                recorder->waitForInputToBeReady(held.name, float(std::min(1.0, left)));
            writeBufferToRecorder(held.buffer, held.name, held.hostTime);
        }
    }
}

std::deque<QLXAVCaptureImpl::HeldBuffer> QLXAVCaptureImpl::discardHeldBuffers()
{
    std::deque<HeldBuffer> dropped;
    std::lock_guard lock(m_heldMutex);
    m_holdBuffers = false;
    m_catchUpEnd = {};
    dropped.swap(m_heldBuffers);
    m_heldPictureBytes = 0;
    m_heldPerTrack.clear();
    return dropped;
}

void QLXAVCaptureImpl::countLoss(const QString &cause, const QString &trackName, quint64 count)
{
    std::lock_guard lock(m_lossMutex);
    m_lostBuffers[{cause, trackName}] += count;
}

std::map<std::pair<QString, QString>, quint64> QLXAVCaptureImpl::lostBufferCounts() const
{
    std::lock_guard lock(m_lossMutex);
    return m_lostBuffers;
}

std::map<std::pair<QString, QString>, quint64> QLXAVCaptureImpl::recordingLostBufferCounts() const
{
    std::lock_guard lock(m_lossMutex);
    std::map<std::pair<QString, QString>, quint64> lost = m_lostBuffers;
    for (const auto &[key, count] : m_recorderLostBuffers)
        lost[key] += count;
    return lost;
}

void QLXAVCaptureImpl::reportDroppedFrame(const QString &trackName)
{
    ++m_reportedDroppedFrames;
    const QLXAVSessionPtr session = sessionForTrackName(trackName);
    if (const auto delegate = captureDelegate())
        delegate->qlxAVCaptureDroppedFrame(*this, session ? session->name() : QString());
}

void QLXAVCaptureImpl::captureOutputDidDropSampleBuffer(plat::CaptureOutput &output,
                                                        const plat::SampleBufferPtr &sample, std::uint64_t hostTime,
                                                        plat::CaptureConnection &connection)
{
    // A frame missed before the recording began, after its stop was asked
    // for, or while it is paused is no frame missing from the movie.
    const int phase = assetWriterInitializationPhase();
    const plat::MediaTime setup = assetWriterSetupHostTime();
    if ((phase != kPhaseDone && phase != kPhaseSettingUp) || !recorder() || recordingPaused() || !setup.isValid()
        || plat::captureHostTime(hostTime) <= setup || grabbedAfterStopRequest(plat::captureHostTime(hostTime))) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                     "A frame was dropped outside a recording");
        return;
    }
    // A frame the source could not grab in time comes without a sample; one
    // grabbed but dropped because the previous one was still being handled
    // comes with it.
    countLoss(sample ? kCaptureImplLossDeliveryBusy : kCaptureImplLossGrabMissed,
              cachedTrackNameForCaptureOutput(output));
    ++m_reportedDroppedFrames;
    AbstractCaptureImpl::captureOutputDidDropSampleBuffer(output, sample, hostTime, connection);
}

void QLXAVCaptureImpl::writeBufferToRecorder(const plat::SampleBufferPtr &buffer, const QString &name,
                                             const plat::MediaTime &hostTime)
{
    const QLXAVRecordingPtr recorder = this->recorder();
    if (!recorder || !recorder->readyForMedia()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Dropping %@ frame; asset recorder not ready for more media", name);
        return;
    }
    if (assetWriterInitializationPhase() != kPhaseDone) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Dropping %@ frame; asset writer not ready for more media", name);
        return;
    }
    if (!hostTime.isValid()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Dropping %@ frame; it has no time", name);
        return;
    }
    if (hostTime <= assetWriterSetupHostTime()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "Dropping frame for track %@ because it is timestamped before asset writer setup time", name);
        return;
    }
    const QString required = requiredTrackNameToBeginWriting();
    if (!required.isEmpty() && !m_letSamplesThrough.load() && !haveSeenBufferWithName(required)) {
        QLXLog(
            kQLXLogFlagWarning, kQLXLogAsync,
            "Ignoring request to wait for samples of type %@. No such sample has been seen to date, and isn't expected",
            required);
        m_letSamplesThrough.store(true);
        setRequiredTrackNameToBeginWriting(QString());
    }
    if ((name == kTrackNameiOSAudio || name == kTrackNameiOSVideo) && useMovieFileOutputRecorderForiOSDevice())
        return;
    const QString requiredNow = requiredTrackNameToBeginWriting();
    if (!m_letSamplesThrough.load() && name != requiredNow) {
        if (requiredNow.isEmpty())
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "requiredTrackNameToBeginWriting is nil, yet letSamplesThroughToMovieWriter is NO");
        else
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                   "Caller requested first frame be of type %@. Discarding sample of type: %@", requiredNow, name);
        return;
    }
    // The source's own time on the host clock, less the recording's zero,
    // at full resolution. The zero is the moment the recording began (no
    // buffer of it is older), so every track counts from the same instant
    // and none starts before it.
    plat::MediaTime zero;
    {
        std::lock_guard lock(m_lock);
        zero = m_writtenZero;
    }
    if (!zero.isValid()) {
        zero = m_sessionData->zeroOffsetForFirstWrittenBufferTimeStamp(name, assetWriterSetupHostTime());
        std::lock_guard lock(m_lock);
        m_writtenZero = zero;
    }
    const plat::MediaTime newTime = hostTime - zero;
    plat::SampleBuffer::Timing timing = buffer->timing();
    timing.presentationTimeStamp = newTime;
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    const plat::SampleBufferPtr copy = buffer->copyWithNewTiming(timing);
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Sending %@ frame to writer with time %@", name,
           QString::number(newTime.seconds(), 'f', 5));
    plat::ErrorPtr error;
    if (recorder->recordSampleBuffer(copy, name, &error)) {
        if (!requiredNow.isEmpty() && !m_letSamplesThrough.load() && name == requiredNow)
            m_letSamplesThrough.store(true);
        return;
    }
    if (error && error->code() == QLXAVRecording::kFrameDroppedCode) {
        // The writer could not take the frame in time: a dropped frame.
        reportDroppedFrame(name);
        return;
    }
    if (error && error->code() == QLXAVRecording::kRecorderStoppedOrPausedCode)
        return;
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error passing sample buffer to recorder for stream named %@, %@", name,
           error ? error->description() : QString());
    FrameProcessorErrorBlock block;
    {
        std::lock_guard lock(m_lock);
        block = m_frameProcessorErrorBlock;
    }
    if (block)
        block(*this, false, error);
}

bool QLXAVCaptureImpl::captureOutputShouldProvideSampleAccurateRecordingStart(const plat::CaptureOutput &) const
{
    return false;
}

bool QLXAVCaptureImpl::isRecordingiOSAndRecordingUsingMovieOutputRecorder() const
{
    return haveiOSDeviceToRecord() && useMovieFileOutputRecorderForiOSDevice();
}

void QLXAVCaptureImpl::setRecordingPaused(bool paused, const QLXAVRecording::CompletionHandler &handler)
{
    // With an iOS device's own movie-file output, that recorder answers; the
    // recorder beside it pauses with it, so the movies stay in step.
    const bool viaFileOutput = isRecordingiOSAndRecordingUsingMovieOutputRecorder();
    QLXAVRecordingPtr answering;
    QLXAVRecordingPtr beside;
    {
        std::lock_guard lock(m_lock);
        answering = viaFileOutput ? m_iOSMovieFileOutputRecorder : m_recorder;
        if (viaFileOutput && m_recorderStartedBesideiOS)
            beside = m_recorder;
    }
    if (answering)
        answering->setRecordingPaused(paused, handler);
    if (beside)
        beside->setRecordingPaused(paused, nullptr);
}

QLXAVRecordingPtr QLXAVCaptureImpl::pausingRecorder() const
{
    const bool viaFileOutput = isRecordingiOSAndRecordingUsingMovieOutputRecorder();
    std::lock_guard lock(m_lock);
    return viaFileOutput ? m_iOSMovieFileOutputRecorder : m_recorder;
}

bool QLXAVCaptureImpl::recordingPaused() const
{
    const QLXAVRecordingPtr recorder = pausingRecorder();
    return recorder && recorder->recordingPaused();
}

plat::MediaTime QLXAVCaptureImpl::totalPauseTime() const
{
    const QLXAVRecordingPtr recorder = pausingRecorder();
    return recorder ? recorder->totalPauseTime() : plat::MediaTime::zero();
}

plat::MediaTime QLXAVCaptureImpl::timeWithTotalPauseSubtracted(const plat::MediaTime &time) const
{
    const QLXAVRecordingPtr recorder = pausingRecorder();
    return recorder ? recorder->timeWithTotalPauseSubtracted(time) : time;
}

QString QLXAVCaptureImpl::captureSummary() const
{
    std::lock_guard lock(m_lock);
    if (!screenSession())
        return QStringLiteral("No screen session");
    const plat::CaptureScreenInputPtr input = screenInput();
    if (!input)
        return QStringLiteral("No screen input");
    return QStringLiteral("Rect: %1").arg(captureImplRect(input->cropRect()));
}

QSizeF QLXAVCaptureImpl::videoSizeForTrackNamed(const QString &trackName) const
{
    return m_sessionData->videoSizeForTrackNamed(trackName);
}

double QLXAVCaptureImpl::averageWritingVideoFrameRate() const
{
    std::lock_guard lock(m_lock);
    return m_recorder ? m_recorder->averageVideoFrameRate() : 0.0;
}

QUrl QLXAVCaptureImpl::urlForDiskSpaceChecks() const
{
    const QLXAVRecordingPtr recorder = this->recorder();
    return recorder ? QUrl::fromLocalFile(recorder->url()) : QUrl();
}

QVariantMap QLXAVCaptureImpl::getWriterAudioSettings() const
{
    const QLXAVRecorderServices services = QLXAVRecorderServices::installed();
    QString preset;
    {
        std::lock_guard lock(m_lock);
        preset = m_audioPreset;
    }
    return services.audioSettingsForPreset ? services.audioSettingsForPreset(preset) : QVariantMap();
}

bool QLXAVCaptureImpl::replaceNamedDevice(const QString &trackName, const plat::CaptureDevicePtr &device,
                                          const QLXAVInputOutcomeHandler &handler)
{
    const std::weak_ptr<QLXAVCaptureImpl> weakSelf = weakCaptureImpl();
    return AbstractCaptureImpl::replaceNamedDevice(
        trackName, device, [weakSelf, trackName, handler](bool success, bool changed, plat::ErrorPtr error) {
            if (success) {
                if (const auto self = weakSelf.lock()) {
                    if (changed)
                        self->m_sessionData->removeCollectedDataFor(trackName);
                    if (trackName == kTrackNameCamera)
                        self->m_expectedColourTypeForCamera.store(0);
                    if (trackName == kTrackNameMicrophone)
                        self->m_unplugReported.store(false);
                }
            }
            if (handler)
                handler(success, changed, error);
        });
}

bool QLXAVCaptureImpl::noticeUnpluggedDevice(const QString &name)
{
    const QLXAVSessionPtr session = sessionForTrackName(name);
    const plat::CaptureDevicePtr device = session ? session->deviceOnInputOfType(plat::CaptureMediaType::Audio)
                                                  : nullptr;
    if (!device || device->isConnected())
        return false;
    countLoss(kCaptureImplLossUnplugged, name);
    if (m_unplugReported.exchange(true))
        return true;
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                 "The device of %@ was unplugged: its track ends here", name);
    FrameEventCallback callback;
    {
        std::lock_guard lock(m_lock);
        callback = m_frameEventCallback;
    }
    if (callback)
        callback(name, true, nullptr);
    return true;
}

bool QLXAVCaptureImpl::qlxSessionActiveOutputWithSessionName(const QString &name, const QVariantMap &)
{
    // The microphone is told of through its own device, with or without a camera.
    if (name == kTrackNameMicrophone)
        return noticeUnpluggedDevice(name);
    const plat::CaptureDevicePtr device = captureImplIsAudioTrack(name) ? nullptr : videoDeviceForSession(name);
    if (!device || device->isConnected())
        return false;
    FrameEventCallback callback;
    VideoSizeChangedHandler sizeHandler;
    {
        std::lock_guard lock(m_lock);
        callback = m_frameEventCallback;
        sizeHandler = m_videoSizeChangedHandler;
    }
    if (callback)
        callback(name, true, nullptr);
    if (sizeHandler)
        sizeHandler(name, QSizeF(0, 0));
    return true;
}

void QLXAVCaptureImpl::qlxSessionDataVideoSizeChanged(const QString &name, QSizeF, QSizeF newSize)
{
    VideoSizeChangedHandler handler;
    {
        std::lock_guard lock(m_lock);
        handler = m_videoSizeChangedHandler;
    }
    if (handler)
        handler(name, newSize);
}

// --- settings ---------------------------------------------------------------------------

QString QLXAVCaptureImpl::requiredTrackNameToBeginWriting() const
{
    std::lock_guard lock(m_lock);
    return m_requiredTrackName;
}

void QLXAVCaptureImpl::setRequiredTrackNameToBeginWriting(const QString &trackName)
{
    std::lock_guard lock(m_lock);
    m_requiredTrackName = trackName;
}

QRectF QLXAVCaptureImpl::screenCleanAperture() const
{
    std::lock_guard lock(m_lock);
    return m_screenCleanAperture;
}

void QLXAVCaptureImpl::setScreenCleanAperture(const QRectF &aperture)
{
    std::lock_guard lock(m_lock);
    m_screenCleanAperture = aperture;
}

void QLXAVCaptureImpl::setMicrophoneAdditionalCompressionParameters(const QVariantMap &parameters)
{
    std::lock_guard lock(m_lock);
    m_microphoneCompression = parameters;
}

void QLXAVCaptureImpl::setAppAudioAdditionalCompressionParameters(const QVariantMap &parameters)
{
    std::lock_guard lock(m_lock);
    m_appAudioCompression = parameters;
}

bool QLXAVCaptureImpl::isPreventingSleep() const
{
    std::lock_guard lock(m_lock);
    return bool(m_sleepPrevention);
}

plat::MediaTime QLXAVCaptureImpl::assetWriterSetupHostTime() const
{
    std::lock_guard lock(m_lock);
    return m_assetWriterSetupHostTime;
}

void QLXAVCaptureImpl::setOutputVideoSizeInPixels(QSizeF size)
{
    std::lock_guard lock(m_lock);
    m_outputVideoSizeInPixels = size;
}

QSizeF QLXAVCaptureImpl::outputVideoSizeInPixels() const
{
    std::lock_guard lock(m_lock);
    return m_outputVideoSizeInPixels;
}

void QLXAVCaptureImpl::setVideoSessionPresetKey(const QString &key)
{
    std::lock_guard lock(m_lock);
    m_videoPreset = key;
}

void QLXAVCaptureImpl::setAudioSessionPresetKey(const QString &key)
{
    std::lock_guard lock(m_lock);
    m_audioPreset = key;
}

void QLXAVCaptureImpl::setSampleBufferSyphon(SampleBufferSyphon syphon)
{
    std::lock_guard lock(m_lock);
    m_syphon = std::move(syphon);
}

void QLXAVCaptureImpl::setFrameEventCallback(FrameEventCallback callback)
{
    std::lock_guard lock(m_lock);
    m_frameEventCallback = std::move(callback);
}

void QLXAVCaptureImpl::setFrameProcessorErrorBlock(FrameProcessorErrorBlock block)
{
    std::lock_guard lock(m_lock);
    m_frameProcessorErrorBlock = std::move(block);
}

void QLXAVCaptureImpl::setVideoSizeChangedHandler(VideoSizeChangedHandler handler)
{
    std::lock_guard lock(m_lock);
    m_videoSizeChangedHandler = std::move(handler);
}

void QLXAVCaptureImpl::setWaitingForIOSFramesHandler(WaitingForIOSFramesHandler handler)
{
    std::lock_guard lock(m_lock);
    m_waitingForIOSFramesHandler = std::move(handler);
}
