#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"

#include "QLXAVFoundation/Source/Capture Impl/ApplicationAudioDevicePrivate.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Power.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QStorageInfo>

#include <algorithm>
#include <cmath>

void QLXAVCaptureDelegate::qlxAVCaptureLowDiskSpaceNotification(AbstractCaptureImpl &, const QString &, const QUrl &,
                                                                quint64)
{}

void QLXAVCaptureDelegate::qlxAVCaptureDroppedFrame(AbstractCaptureImpl &, const QString &) {}

namespace {

QString captureImplRectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The screen's size in points and backing scale; false when no screen (nor
// synthetic screen) has the identifier.
bool captureImplScreenFacts(plat::DisplayID displayID, QSizeF *pointSize, double *backingScale)
{
    plat::SyntheticScreen synthetic;
    if (plat::SyntheticScreen::findScreen(displayID, &synthetic)) {
        *backingScale = synthetic.backingScaleFactor;
        *pointSize = QSizeF(synthetic.pixelSize) / synthetic.backingScaleFactor;
        return true;
    }
    for (const plat::ScreenPtr &screen : plat::ScreenList::shared().current()->screens()) {
        if (screen->displayID == displayID) {
            *backingScale = screen->backingScaleFactor;
            *pointSize = screen->frame.size();
            return true;
        }
    }
    return false;
}

} // namespace

AbstractCaptureImpl::AbstractCaptureImpl()
    : m_sessionQueue(Serializer::serializerWithQueueName(QStringLiteral("com.quillobrantex.avf.sessionq")))
    , m_power(std::make_shared<Power>())
{}

AbstractCaptureImpl::~AbstractCaptureImpl() { cleanUp(); }

QLXAVSessionPtr AbstractCaptureImpl::makeSession(const QString &name)
{
    const std::weak_ptr<AbstractCaptureImpl> self = weak_from_this();
    return QLXAVSession::sessionWithName(name, self, self);
}

void AbstractCaptureImpl::setupStandardSessions()
{
    for (const QString &name : {kSessionNameScreen, kSessionNameCamera, kSessionNameiOS}) {
        QLXAVSessionPtr session = makeSession(name);
        session->setAlwaysDiscardsLateVideoFrames(true);
        std::lock_guard lock(m_lock);
        m_sessionsMap[name] = std::move(session);
    }
}

void AbstractCaptureImpl::cleanupStandardSessions()
{
    std::map<QString, QLXAVSessionPtr> sessions;
    {
        std::lock_guard lock(m_lock);
        sessions.swap(m_sessionsMap);
    }
    for (auto &[name, session] : sessions)
        session->cleanUp();
}

void AbstractCaptureImpl::cleanUp()
{
    {
        std::lock_guard lock(m_lock);
        if (m_cleanedUp)
            return;
        m_cleanedUp = true;
    }
    stop();
    stopRunningAllSessions();
    {
        std::lock_guard lock(m_callbackMutex);
        m_frameProcessorBlock = nullptr;
        m_everyFrameEventCallback = nullptr;
        m_captureDelegate.reset();
    }
    stopLowDiskSpaceChecks();
    cleanupStandardSessions();
}

QLXAVSessionPtr AbstractCaptureImpl::sessionNamed(const QString &name) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_sessionsMap.find(name);
    return it == m_sessionsMap.end() ? nullptr : it->second;
}

QLXAVSessionPtr AbstractCaptureImpl::screenSession() const { return sessionNamed(kSessionNameScreen); }

QLXAVSessionPtr AbstractCaptureImpl::cameraSession() const { return sessionNamed(kSessionNameCamera); }

QLXAVSessionPtr AbstractCaptureImpl::iosSession() const { return sessionNamed(kSessionNameiOS); }

QLXAVSessionPtr AbstractCaptureImpl::sessionForTrackName(const QString &trackName) const
{
    if (trackName == kTrackNameScreenInput || trackName == kTrackNameApplicationAudio)
        return screenSession();
    if (trackName == kTrackNameCamera || trackName == kTrackNameMicrophone)
        return cameraSession();
    if (trackName == kTrackNameiOSVideo || trackName == kTrackNameiOSAudio)
        return iosSession();
    return nullptr;
}

std::vector<QLXAVSessionPtr> AbstractCaptureImpl::sessions() const
{
    std::vector<QLXAVSessionPtr> all;
    std::lock_guard lock(m_lock);
    for (const auto &[name, session] : m_sessionsMap)
        all.push_back(session);
    return all;
}

void AbstractCaptureImpl::startRunningAllSessions()
{
    for (const QLXAVSessionPtr &session : sessions())
        session->startRunning();
}

void AbstractCaptureImpl::stopRunningAllSessions()
{
    for (const QLXAVSessionPtr &session : sessions())
        session->stopRunning();
}

void AbstractCaptureImpl::start()
{
    m_frameCounter.store(0);
    // Configuration work queued before has finished once this returns.
    m_sessionQueue->serialize([] {});
    if (!m_running.load()) {
        startRunningAllSessions();
        m_running.store(true);
    }
    std::lock_guard lock(m_lock);
    m_startTime = QDateTime::currentDateTime();
}

void AbstractCaptureImpl::stop()
{
    m_sessionQueue->serialize([] {});
    if (m_running.exchange(false))
        stopRunningAllSessions();
}

QDateTime AbstractCaptureImpl::startTime() const
{
    std::lock_guard lock(m_lock);
    return m_startTime;
}

bool AbstractCaptureImpl::startRecordingToURL(const QUrl &url, const QLXAVWorkHandler &handler)
{
    return startRecordingToURL(url, QString(), handler);
}

bool AbstractCaptureImpl::startRecordingToURL(const QUrl &, const QString &, const QLXAVWorkHandler &)
{
    if (!m_running.load()) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Starting session graph(s)...");
        start();
    }
    return true;
}

void AbstractCaptureImpl::stopRecordingWhenDoneCall(const QLXAVWorkHandler &) {}

void AbstractCaptureImpl::cancelRecording() {}

std::vector<QUrl> AbstractCaptureImpl::destinationURLsGivenURL(const QUrl &url) const { return {url}; }

bool AbstractCaptureImpl::shouldCreateOutputFor(qint32 bits) const
{
    return (m_writerOutputSetupMask.load() & bits) == bits;
}

void AbstractCaptureImpl::setWriterOutputMask(qint32 mask) { m_writerOutputSetupMask.store(mask); }

void AbstractCaptureImpl::addToWriterOutputMask(qint32 value)
{
    // A bitwise or: adding a bit that is already set must not carry into the
    // next output's bit.
    m_writerOutputSetupMask.fetch_or(value);
}

bool AbstractCaptureImpl::incrementDeviceLockedForConfiguration(const plat::CaptureDevicePtr &device,
                                                                plat::ErrorPtr *error)
{
    if (!device || device->uniqueID().isEmpty())
        return true;
    std::lock_guard lock(m_lock);
    if (!device->lockForConfiguration(error))
        return false;
    ++m_lockedForConfigurationTracking[device->uniqueID()];
    return true;
}

void AbstractCaptureImpl::decrementDeviceLockedForConfiguration(const plat::CaptureDevicePtr &device,
                                                                bool unlockCompletely)
{
    if (!device || device->uniqueID().isEmpty())
        return;
    std::lock_guard lock(m_lock);
    const auto it = m_lockedForConfigurationTracking.find(device->uniqueID());
    if (it == m_lockedForConfigurationTracking.end())
        return;
    if (!unlockCompletely) {
        device->unlockForConfiguration();
        --it.value();
    } else {
        for (int i = 0; i < it.value(); ++i) {
            try {
                device->unlockForConfiguration();
            } catch (const std::exception &exception) {
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Could not unlock for configuration device: %@, %@",
                       device->description(), QString::fromUtf8(exception.what()));
            }
        }
        it.value() = 0;
    }
    if (it.value() < 1)
        m_lockedForConfigurationTracking.erase(it);
}

int AbstractCaptureImpl::lockCountForDevice(const QString &uniqueID) const
{
    std::lock_guard lock(m_lock);
    return m_lockedForConfigurationTracking.value(uniqueID, 0);
}

bool AbstractCaptureImpl::setDeviceFormat(const plat::CaptureDeviceFormat &format, double wantedFrameRate,
                                          const plat::CaptureDevicePtr &device, plat::ErrorPtr *error)
{
    if (!device || device->uniqueID().isEmpty())
        return true;
    if (!incrementDeviceLockedForConfiguration(device, error))
        return false;
    if (!device->setActiveFormat(format, error))
        return false;
    std::vector<plat::CaptureFrameRateRange> ranges = format.frameRateRanges;
    std::sort(ranges.begin(), ranges.end(),
              [](const auto &a, const auto &b) { return a.maxFrameRate < b.maxFrameRate; });
    for (const plat::CaptureFrameRateRange &range : ranges) {
        if (range.maxFrameRate >= wantedFrameRate) {
            device->setActiveVideoMinFrameDuration(range.minFrameDuration());
            break;
        }
    }
    return true;
}

void AbstractCaptureImpl::setAudioDataOutputSettingsForMicrophoneDevice(const QVariantMap &settings)
{
    setAudioDataOutputSettingsForSessionHavingTrackName(kTrackNameMicrophone, settings);
}

void AbstractCaptureImpl::setAudioDataOutputSettingsForAppAudioDevice(const QVariantMap &settings)
{
    setAudioDataOutputSettingsForSessionHavingTrackName(kTrackNameApplicationAudio, settings);
}

void AbstractCaptureImpl::setAudioDataOutputSettingsForSessionHavingTrackName(const QString &trackName,
                                                                              const QVariantMap &settings)
{
    const QLXAVSessionPtr session = sessionForTrackName(trackName);
    if (!session)
        return;
    if (session->setAudioOutputSettings(settings) && session->running()) {
        Serializer::asyncOnMain([session, trackName] {
            QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "Restarting session owning: %@", trackName);
            session->startStopSession();
        });
    }
}

// --- preview layers -------------------------------------------------------------------

void AbstractCaptureImpl::attachPreviewLayerToCurrentCameraSession(const plat::CaptureVideoPreviewLayerPtr &layer)
{
    attachPreviewLayer(layer, cameraSession());
}

void AbstractCaptureImpl::attachPreviewLayerToCurrentiOSSession(const plat::CaptureVideoPreviewLayerPtr &layer)
{
    attachPreviewLayer(layer, iosSession());
}

void AbstractCaptureImpl::attachPreviewLayerToCurrentScreenSession(const plat::CaptureVideoPreviewLayerPtr &layer)
{
    attachPreviewLayer(layer, screenSession());
}

void AbstractCaptureImpl::attachPreviewLayer(const plat::CaptureVideoPreviewLayerPtr &layer,
                                             const QLXAVSessionPtr &session)
{
    if (!session || !layer)
        return;
    plat::CaptureSessionPtr platformSession;
    bool attached = false;
    m_sessionQueue->serialize([&] {
        platformSession = session->session();
        attached = platformSession && layer->session() == platformSession;
    });
    if (attached) {
        QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                     "Request to attach ignored, we're already attached to %@", session->description());
        return;
    }
    if (!platformSession)
        return;
    const SerializerPtr queue = m_sessionQueue;
    Serializer::asyncOnMain([layer, platformSession, queue] {
        for (const plat::CaptureInputPtr &input : platformSession->inputs()) {
            if (input->mediaType() != plat::CaptureMediaType::Video
                && input->mediaType() != plat::CaptureMediaType::Muxed)
                continue;
            if (layer->session() != platformSession)
                layer->setSessionWithNoConnection(platformSession);
            queue->async([layer, input, platformSession] {
                // A preview layer shows one input: its current connection
                // (also one queued for an earlier video input) gives way. The
                // change runs here, not on the main thread, which would wait
                // for the session's sources to settle.
                if (const plat::CaptureConnectionPtr earlier = layer->connection())
                    platformSession->removeConnection(earlier);
                if (const plat::CaptureConnectionPtr connection = plat::CaptureVideoPreviewLayer::connectionWithInput(
                        input, layer))
                    platformSession->addConnection(connection);
            });
        }
    });
}

// --- screen ------------------------------------------------------------------------

void AbstractCaptureImpl::setDisplayID(plat::DisplayID displayID, const QLXAVInputOutcomeHandler &handler)
{
    setDisplayID(displayID, frameDuration(), handler);
}

void AbstractCaptureImpl::setDisplayID(plat::DisplayID displayID, const plat::MediaTime &frameDuration,
                                       const QLXAVInputOutcomeHandler &handler)
{
    setDisplayID(displayID, frameDuration, QRectF(), handler);
}

void AbstractCaptureImpl::setDisplayID(plat::DisplayID displayID, const plat::MediaTime &duration,
                                       const QRectF &cropRect, const QLXAVInputOutcomeHandler &handler)
{
    QSizeF pointSize;
    double backingScale = 0;
    const bool haveScreen = displayID != 0 && captureImplScreenFacts(displayID, &pointSize, &backingScale);
    const QRectF effectiveCrop = cropRect.width() > 0 && cropRect.height() > 0
                                     ? cropRect
                                     : (haveScreen ? QRectF(QPointF(0, 0), pointSize) : QRectF());
    const QLXAVSessionPtr session = screenSession();
    plat::CaptureScreenInputPtr currentInput;
    bool unchanged = false;
    bool cursor = true;
    {
        std::lock_guard lock(m_lock);
        cursor = m_recordMouseCursor;
        currentInput = m_screenInput;
        unchanged = displayID == m_displayID && duration == m_frameDuration
                    && m_recordInRetinaResolution.load() == m_lastRetinaValue
                    && (!haveScreen || backingScale == m_lastBackingScale) && effectiveCrop == m_screenCropRect;
        if (!unchanged) {
            m_displayID = displayID;
            m_lastRetinaValue = m_recordInRetinaResolution.load();
            m_lastBackingScale = haveScreen ? backingScale : 0;
        }
    }
    if (!session) {
        if (handler)
            handler(false, false, ErrorQLXAdditions::errorWithDomainCode(className(), -1, "No screen session"));
        return;
    }
    if (unchanged) {
        if (!currentInput || currentInput->capturesCursor() == cursor) {
            if (handler)
                handler(true, false, nullptr);
            return;
        }
        session->doWork(
            [currentInput, cursor](plat::ErrorPtr *) {
                currentInput->setCapturesCursor(cursor);
                return true;
            },
            m_sessionQueue,
            [handler](bool success, plat::ErrorPtr error) {
                if (handler)
                    handler(success, true, error);
            });
        return;
    }
    const std::weak_ptr<AbstractCaptureImpl> weakSelf = weak_from_this();
    const bool retina = m_recordInRetinaResolution.load();
    session->doWork(
        [weakSelf, session, displayID, duration, effectiveCrop, haveScreen, backingScale, pointSize,
         retina](plat::ErrorPtr *error) {
            const auto self = weakSelf.lock();
            if (!self)
                return false;
            plat::CaptureScreenInputPtr old;
            {
                std::lock_guard lock(self->m_lock);
                old = std::move(self->m_screenInput);
            }
            if (old)
                session->removeInput(old);
            if (displayID == 0)
                return true;
            plat::CaptureScreenInputPtr input = plat::CaptureScreenInput::screenInputWithDisplayID(displayID);
            if (!input) {
                if (error)
                    *error = ErrorQLXAdditions::errorWithDomainCode(
                        self->className(), -1, "Unable to set screen. Could not create new input.");
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set screen to %@. Could not create new input.",
                       QString::number(displayID));
                return false;
            }
            bool cursorWanted = true;
            {
                std::lock_guard lock(self->m_lock);
                self->m_frameDuration = duration;
                self->m_screenCropRect = effectiveCrop;
                cursorWanted = self->m_recordMouseCursor;
            }
            input->setMinFrameDuration(duration);
            input->setCapturesMouseClicks(false);
            input->setCapturesCursor(cursorWanted);
            input->setCropRect(effectiveCrop);
            input->setScaleFactor(1.0);
            const double pixelScale = retina || !haveScreen || backingScale <= 1 ? 1.0 : 1.0 / backingScale;
            if (pixelScale != 1.0)
                input->setScaleFactor(pixelScale);
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                         "Switched to display at %@, rect: %@ (recording mouse cursor: %@)",
                         captureImplRectText(QRectF(QPointF(0, 0), pointSize)), captureImplRectText(effectiveCrop),
                         cursorWanted ? QStringLiteral("Yes") : QStringLiteral("No"));
            {
                std::lock_guard lock(self->m_lock);
                self->m_screenInput = input;
            }
            session->addInput(input);
            return true;
        },
        m_sessionQueue,
        [weakSelf, displayID, handler](bool success, plat::ErrorPtr error) {
            if (success && displayID == 0) {
                if (const auto self = weakSelf.lock()) {
                    std::lock_guard lock(self->m_lock);
                    self->m_screenCropRect = QRectF();
                }
            }
            if (handler)
                handler(success, true, error);
        });
}

void AbstractCaptureImpl::setScreenCropRect(const QRectF &rect, const QLXAVInputOutcomeHandler &handler)
{
    const QLXAVSessionPtr session = screenSession();
    if (!session) {
        if (handler)
            handler(false, false, ErrorQLXAdditions::errorWithDomainCode(className(), -1, "No screen session"));
        return;
    }
    const std::weak_ptr<AbstractCaptureImpl> weakSelf = weak_from_this();
    session->doWork(
        [weakSelf, rect](plat::ErrorPtr *) {
            if (const auto self = weakSelf.lock()) {
                std::lock_guard lock(self->m_lock);
                if (self->m_screenInput)
                    self->m_screenInput->setCropRect(rect);
                self->m_screenCropRect = rect;
            }
            return true;
        },
        m_sessionQueue,
        [handler](bool success, plat::ErrorPtr error) {
            if (handler)
                handler(success, true, error);
        });
}

bool AbstractCaptureImpl::recordMouseCursor() const
{
    std::lock_guard lock(m_lock);
    return m_recordMouseCursor;
}

void AbstractCaptureImpl::setRecordMouseCursor(bool record)
{
    plat::CaptureScreenInputPtr input;
    {
        std::lock_guard lock(m_lock);
        if (m_recordMouseCursor == record)
            return;
        m_recordMouseCursor = record;
        input = m_screenInput;
    }
    const QLXAVSessionPtr session = screenSession();
    if (input && session && input->capturesCursor() != record) {
        session->doWork(
            [input, record](plat::ErrorPtr *) {
                input->setCapturesCursor(record);
                return true;
            },
            m_sessionQueue, nullptr);
    }
}

plat::DisplayID AbstractCaptureImpl::displayID() const
{
    std::lock_guard lock(m_lock);
    return m_displayID;
}

plat::MediaTime AbstractCaptureImpl::frameDuration() const
{
    std::lock_guard lock(m_lock);
    return m_frameDuration;
}

void AbstractCaptureImpl::setFrameDuration(const plat::MediaTime &duration)
{
    std::lock_guard lock(m_lock);
    m_frameDuration = duration;
}

QRectF AbstractCaptureImpl::screenCropRect() const
{
    std::lock_guard lock(m_lock);
    return m_screenCropRect;
}

plat::CaptureScreenInputPtr AbstractCaptureImpl::screenInput() const
{
    std::lock_guard lock(m_lock);
    return m_screenInput;
}

// --- application audio and devices ------------------------------------------------------

void AbstractCaptureImpl::setRecordApplicationAudio(bool record, const QLXAVInputOutcomeHandler &handler)
{
    if (record == m_recordApplicationAudio.load()) {
        if (handler)
            handler(true, false, nullptr);
        return;
    }
    m_recordApplicationAudio.store(record);
    plat::CaptureDevicePtr captureDevice;
    if (!ApplicationAudioDevicePrivate::designatedApplicationAudioCaptureDevice(&captureDevice)) {
        if (handler)
            handler(false, false,
                    ErrorQLXAdditions::errorWithDomainCode(className(), -1, "Audio capture device is not installed"));
        return;
    }
    const QLXAVSessionPtr session = screenSession();
    if (!session) {
        if (handler)
            handler(false, false, ErrorQLXAdditions::errorWithDomainCode(className(), -1, "No screen session"));
        return;
    }
    const std::weak_ptr<AbstractCaptureImpl> weakSelf = weak_from_this();
    session->doWork(
        [weakSelf, session, captureDevice, record](plat::ErrorPtr *error) {
            const auto self = weakSelf.lock();
            if (!self)
                return false;
            try {
                const bool attached = captureDevice && session->isDeviceAttachedToSessionInput(captureDevice);
                if (record) {
                    if (attached) {
                        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                               "Hrm, the audio capture device is already attached, ignoring");
                    } else {
                        plat::ErrorPtr inputError;
                        plat::CaptureDeviceInputPtr input = plat::CaptureDeviceInput::deviceInputWithDevice(
                            captureDevice, &inputError);
                        if (!input || !session->addInput(input)) {
                            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to add audio capture device: %@",
                                   inputError ? inputError->description() : QString());
                            if (error)
                                *error = inputError;
                            return false;
                        }
                        std::lock_guard lock(self->m_lock);
                        self->m_applicationAudioInput = std::move(input);
                    }
                } else if (attached) {
                    plat::CaptureDeviceInputPtr input;
                    {
                        std::lock_guard lock(self->m_lock);
                        input = std::move(self->m_applicationAudioInput);
                    }
                    if (!input) {
                        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to remove soundflower device: %@",
                               captureDevice->description());
                        return false;
                    }
                    session->removeInput(input);
                } else {
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Hrm, the soundflower device wasn't attached, ignoring");
                }
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Recording of application audio is %@ABLED",
                       record ? QStringLiteral("EN") : QStringLiteral("DIS"));
                return true;
            } catch (const plat::Exception &exception) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error in %s, exception %@.", "setRecordApplicationAudio",
                       exception.reason());
                if (error)
                    *error = ErrorQLXAdditions::errorWithException(
                        exception, QStringLiteral("Failed to change application audio setting"), QStringLiteral("QLX"));
                return false;
            }
        },
        m_sessionQueue,
        [handler](bool success, plat::ErrorPtr error) {
            if (handler)
                handler(success, true, error);
        });
}

void AbstractCaptureImpl::stopRecordingApplicationAudio()
{
    plat::CaptureDeviceInputPtr input;
    {
        std::lock_guard lock(m_lock);
        input = std::move(m_applicationAudioInput);
    }
    if (input) {
        if (const QLXAVSessionPtr session = screenSession())
            session->removeInput(input);
    }
    m_recordApplicationAudio.store(false);
}

bool AbstractCaptureImpl::applicationAudioDeviceIs(const AudioDevice &device) const
{
    plat::CaptureDeviceInputPtr input;
    {
        std::lock_guard lock(m_lock);
        input = m_applicationAudioInput;
    }
    if (!input)
        return false;
    return ApplicationAudioDevicePrivate::captureDeviceIsAudioDevice(*input->device(), device);
}

bool AbstractCaptureImpl::replaceNamedDevice(const QString &trackName, const plat::CaptureDevicePtr &device,
                                             const QLXAVInputOutcomeHandler &handler)
{
    const QLXAVSessionPtr session = sessionForTrackName(trackName);
    if (!session) {
        if (handler)
            handler(false, false,
                    ErrorQLXAdditions::errorWithDomainCode(className(), 0,
                                                           "There is no session that can handle name: %@", trackName));
        return false;
    }
    if (session == screenSession()) {
        if (handler)
            handler(false, false,
                    ErrorQLXAdditions::errorWithDomainCode(className(), 0,
                                                           "Cannot modify device %@ - it's attached to main session",
                                                           device ? device->description() : QStringLiteral("(null)")));
        return false;
    }
    if (device)
        return session->replaceInputNamed(trackName, device, handler);
    return session->removeNamedInput(trackName, handler);
}

bool AbstractCaptureImpl::setRecordiOSDevice(const plat::CaptureDevicePtr &device,
                                             const QLXAVInputOutcomeHandler &handler)
{
    return replaceNamedDevice(kTrackNameiOSVideo, device, handler);
}

plat::CaptureDevicePtr AbstractCaptureImpl::audioDeviceForSession(const QString &trackName) const
{
    const QLXAVSessionPtr session = sessionForTrackName(trackName);
    return session ? session->deviceOnInputOfType(plat::CaptureMediaType::Audio) : nullptr;
}

plat::CaptureDevicePtr AbstractCaptureImpl::videoDeviceForSession(const QString &trackName) const
{
    const QLXAVSessionPtr session = sessionForTrackName(trackName);
    if (!session)
        return nullptr;
    if (plat::CaptureDevicePtr video = session->deviceOnInputOfType(plat::CaptureMediaType::Video))
        return video;
    return session->deviceOnInputOfType(plat::CaptureMediaType::Muxed);
}

plat::CaptureDevicePtr AbstractCaptureImpl::iosInputDevice() const
{
    const QLXAVSessionPtr session = iosSession();
    return session ? session->deviceOnInputOfType(plat::CaptureMediaType::Muxed) : nullptr;
}

bool AbstractCaptureImpl::haveMicrophoneToRecord() const
{
    const QLXAVSessionPtr session = cameraSession();
    return session && session->deviceOnInputOfType(plat::CaptureMediaType::Audio);
}

bool AbstractCaptureImpl::haveCameraToRecord() const
{
    const QLXAVSessionPtr session = cameraSession();
    return session && session->deviceOnInputOfType(plat::CaptureMediaType::Video);
}

// --- level monitors -------------------------------------------------------------------

bool AbstractCaptureImpl::startAudioLevelMonitoring(plat::ErrorPtr *error)
{
    bool all = true;
    for (const QLXAVSessionPtr &session : sessions()) {
        plat::ErrorPtr failure;
        if (!session->startAudioLevelsMonitor(&failure)) {
            all = false;
            if (error)
                *error = failure;
        }
    }
    return all;
}

void AbstractCaptureImpl::stopAudioLevelMonitoring()
{
    for (const QLXAVSessionPtr &session : sessions())
        session->stopAudioLevelMonitoring();
}

void AbstractCaptureImpl::setAudioLevelsCallbackBlock(const QLXAVAudioLevelsMonitor::LevelsCallback &callback)
{
    for (const QLXAVSessionPtr &session : sessions()) {
        if (const auto monitor = session->levelsMonitor())
            monitor->setLevelsCallback(callback);
    }
}

// --- per buffer -----------------------------------------------------------------------

void AbstractCaptureImpl::captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output,
                                                             const plat::SampleBufferPtr &sample,
                                                             plat::CaptureConnection &)
{
    if (m_preventSleepWhileRecording.load() && m_recordingInProgress.load())
        m_power->declareUserActivityInBackground();
    FrameProcessorBlock processor;
    EveryFrameEventCallback everyFrame;
    {
        std::lock_guard lock(m_callbackMutex);
        processor = m_frameProcessorBlock;
        everyFrame = m_everyFrameEventCallback;
    }
    if (processor) {
        const QLXAVSessionPtr screen = screenSession();
        if (screen && screen->ownsVideoOutput(output.shared_from_this()))
            processor(*this, sample);
    }
    const qint32 frame = m_frameCounter.fetch_add(1) + 1;
    if (everyFrame)
        everyFrame(frame, output);
}

void AbstractCaptureImpl::captureOutputDidDropSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &,
                                                           std::uint64_t, plat::CaptureConnection &connection)
{
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Capture output %@ (inputs:%@) dropped frame",
                 plat::captureMediaTypeName(output.mediaType()),
                 plat::captureMediaTypeName(connection.input()->mediaType()));
    const QLXAVSessionPtr session = identifyCaptureConnection(connection);
    if (const auto delegate = captureDelegate())
        delegate->qlxAVCaptureDroppedFrame(*this, session ? session->name() : QString());
}

QLXAVSessionPtr AbstractCaptureImpl::identifyCaptureConnection(const plat::CaptureConnection &connection) const
{
    const auto deviceInput = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(connection.input());
    if (!deviceInput)
        return nullptr;
    for (const QLXAVSessionPtr &session : sessions()) {
        const plat::CaptureSessionPtr platformSession = session->session();
        if (!platformSession)
            continue;
        for (const plat::CaptureInputPtr &input : platformSession->inputs()) {
            if (input == deviceInput)
                return session;
        }
    }
    return nullptr;
}

void AbstractCaptureImpl::startLowDiskSpaceChecks()
{
    m_lowDiskSpaceNotificationSent.store(false);
    m_minimumSpaceOnVolume.store(m_stopRecordingThreshold.load());
    const std::weak_ptr<AbstractCaptureImpl> weakSelf = weak_from_this();
    auto timer = QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("diskspace"),
                                                         [weakSelf](const std::shared_ptr<QLXDispatchTimer> &) {
                                                             if (const auto self = weakSelf.lock())
                                                                 self->checkForLowDiskSpaceAndNotify();
                                                         });
    timer->setInterval(float(kDiskSpaceCheckIntervalSeconds));
    std::shared_ptr<QLXDispatchTimer> previous;
    {
        std::lock_guard lock(m_lock);
        previous = std::exchange(m_diskSpaceCheck, std::move(timer));
    }
    if (previous)
        previous->cleanUp();
}

void AbstractCaptureImpl::stopLowDiskSpaceChecks()
{
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_lock);
        timer = std::move(m_diskSpaceCheck);
    }
    if (timer)
        timer->cleanUp();
}

std::shared_ptr<QLXDispatchTimer> AbstractCaptureImpl::diskSpaceCheck() const
{
    std::lock_guard lock(m_lock);
    return m_diskSpaceCheck;
}

quint64 AbstractCaptureImpl::minimumFreeSpaceForVolume(quint64 totalBytes)
{
    const double onePercent = double(totalBytes) * 0.01;
    if (!std::isfinite(onePercent))
        return kMinimumFreeSpaceBytes;
    return std::max(kMinimumFreeSpaceBytes, quint64(onePercent));
}

bool AbstractCaptureImpl::volumeSpaceForPath(const QString &path, VolumeSpace *space, plat::ErrorPtr *error) const
{
    QStorageInfo storage(QFileInfo(path).absolutePath());
    if (!storage.isValid() || !storage.isReady()) {
        if (error)
            *error = plat::Error::make(className(), -1, QStringLiteral("No file system holds %1").arg(path));
        return false;
    }
    space->totalBytes = quint64(std::max<qint64>(0, storage.bytesTotal()));
    space->freeBytes = quint64(std::max<qint64>(0, storage.bytesAvailable()));
    return true;
}

QString AbstractCaptureImpl::volumeNameForURL(const QUrl &url, plat::ErrorPtr *error) const
{
    return Utils::volumeNameForURL(url, error);
}

bool AbstractCaptureImpl::checkForLowDiskSpaceAndNotify()
{
    const QUrl url = urlForDiskSpaceChecks();
    if (url.isEmpty())
        return true;
    if (m_lowDiskSpaceNotificationSent.load() || recordingPaused())
        return true;
    plat::ErrorPtr error;
    const QString volume = volumeNameForURL(url, &error);
    if (error) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't get volume name for URL %@, disk space check skipped",
               url.toString());
        return false;
    }
    VolumeSpace space;
    if (!volumeSpaceForPath(url.toLocalFile(), &space, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Cannot get attributes for filesystem, using path %@, disk space check skipped", url.toLocalFile());
        return false;
    }
    quint64 limit = m_minimumSpaceOnVolume.load();
    if (limit == 0) {
        limit = minimumFreeSpaceForVolume(space.totalBytes);
        m_minimumSpaceOnVolume.store(limit);
    }
    const bool low = space.freeBytes < limit;
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Free Space on %@ is %qiGb. Low limit is: %qiGb. Out?: %@", volume, qint64(space.freeBytes >> 30),
                 qint64(limit >> 30), low ? QStringLiteral("Yep") : QStringLiteral("Nope"));
    if (low) {
        if (const auto delegate = captureDelegate()) {
            delegate->qlxAVCaptureLowDiskSpaceNotification(*this, volume, url, space.freeBytes);
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Send low disk space notification to %@",
                   QStringLiteral("capture delegate"));
        }
        m_lowDiskSpaceNotificationSent.store(true);
    }
    return true;
}

void AbstractCaptureImpl::setFrameProcessorBlock(FrameProcessorBlock block)
{
    std::lock_guard lock(m_callbackMutex);
    m_frameProcessorBlock = std::move(block);
}

void AbstractCaptureImpl::setEveryFrameEventCallback(EveryFrameEventCallback callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_everyFrameEventCallback = std::move(callback);
}

void AbstractCaptureImpl::setCaptureDelegate(std::weak_ptr<QLXAVCaptureDelegate> delegate)
{
    std::lock_guard lock(m_callbackMutex);
    m_captureDelegate = std::move(delegate);
}

std::shared_ptr<QLXAVCaptureDelegate> AbstractCaptureImpl::captureDelegate() const
{
    std::lock_guard lock(m_callbackMutex);
    return m_captureDelegate.lock();
}
