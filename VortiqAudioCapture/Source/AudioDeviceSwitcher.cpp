#include "AudioDeviceSwitcher.h"

#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythroughImpl.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Audio/Util/FourCharCode.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Power/LoginSession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <unistd.h>

namespace {

constexpr quint32 kSwitcherPropertyMute = plat::fourCharCode("mute");
constexpr quint32 kSwitcherPropertyVolume = plat::fourCharCode("volm");

bool switcherSameDevice(const AudioDevice::Ptr &a, const AudioDevice::Ptr &b)
{
    if (!a || !b)
        return a == b;
    return a == b || a->deviceUID() == b->deviceUID();
}

void switcherDeleteLoginSession(plat::LoginSession *session)
{
    if (!session)
        return;
    if (QThread::currentThread() == session->thread())
        delete session;
    else
        session->deleteLater();
}

} // namespace

AudioDeviceSwitcher::AudioDeviceSwitcher()
    : m_loginSession(nullptr, switcherDeleteLoginSession)
{}

AudioDeviceSwitcher::~AudioDeviceSwitcher()
{
    std::shared_ptr<AudioDevice> device;
    {
        std::lock_guard lock(m_previewMutex);
        m_daemonConnection.reset();
        device = m_delegatedDevice.lock();
    }
    if (device)
        device->setDelegate(nullptr);
}

void AudioDeviceSwitcher::init()
{
    connectToAudioDaemon();
    if (auto guard = std::dynamic_pointer_cast<AudioOutputGuard>(daemonConnection()))
        guard->restoreAbandonedSwitch();
    initAndObserveForAppTermination(false);
    becomeDelegateOfCaptureDevice();
    {
        std::lock_guard lock(m_previewMutex);
        if (!m_playthrough)
            m_playthrough = QLXAVFoundationSession::avfBasedAudioPlaythrough();
    }
    if (QCoreApplication::instance())
        watchLoginSession(plat::PowerServices::standard());
}

void AudioDeviceSwitcher::watchLoginSession(const plat::PowerServices &services)
{
    onMainThread([services](AudioDeviceSwitcher &self) {
        self.m_loginSession.reset();
        auto session = std::unique_ptr<plat::LoginSession, void (*)(plat::LoginSession *)>(
            new plat::LoginSession(services), switcherDeleteLoginSession);
        if (!session->isWatching())
            return;
        const std::weak_ptr<AudioDeviceSwitcher> weak = std::static_pointer_cast<AudioDeviceSwitcher>(
            self.shared_from_this());
        QObject::connect(session.get(), &plat::LoginSession::activeChanged, [weak](bool active) {
            if (const auto switcher = weak.lock()) {
                if (active)
                    switcher->userSwitchedIn();
                else
                    switcher->userSwitchedOut();
            }
        });
        const bool activeNow = session->isActive();
        self.m_loginSession = std::move(session);
        if (!activeNow)
            self.userSwitchedOut();
    });
}

bool AudioDeviceSwitcher::isWatchingLoginSession() const
{
    // Main thread.
    return m_loginSession && m_loginSession->isWatching();
}

std::shared_ptr<QLXAVAudioPlaythrough> AudioDeviceSwitcher::audioPlaythroughController() const
{
    std::lock_guard lock(m_previewMutex);
    return m_playthrough;
}

void AudioDeviceSwitcher::setAudioPlaythroughController(std::shared_ptr<QLXAVAudioPlaythrough> playthrough)
{
    std::lock_guard lock(m_previewMutex);
    m_playthrough = std::move(playthrough);
}

void AudioDeviceSwitcher::onMainThread(std::function<void(AudioDeviceSwitcher &)> block)
{
    if (plat::DispatchQueue::isMainThread()) {
        block(*this);
        return;
    }
    const std::weak_ptr<AudioDeviceSwitcher> weak = std::static_pointer_cast<AudioDeviceSwitcher>(shared_from_this());
    plat::DispatchQueue::main()->async([weak, block = std::move(block)] {
        if (const auto switcher = weak.lock())
            block(*switcher);
    });
}

void AudioDeviceSwitcher::startPreview()
{
    onMainThread([](AudioDeviceSwitcher &self) {
        const auto playthrough = self.audioPlaythroughController();
        if (!playthrough)
            return;
        if (const AudioDevice::Ptr capture = self.defaultCaptureDevice())
            playthrough->addSourceAudioDevice(capture);
        plat::ErrorPtr error;
        if (!playthrough->startPlaythrough(&error))
            QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "Unable to start audio playthrough: %@",
                         error ? error->localizedDescription() : QStringLiteral("(null)"));
    });
}

void AudioDeviceSwitcher::stopPreview()
{
    onMainThread([](AudioDeviceSwitcher &self) {
        if (const auto playthrough = self.audioPlaythroughController()) {
            playthrough->stopPlaythrough();
            playthrough->removeAllAudioDevices();
        }
    });
}

void AudioDeviceSwitcher::setPreviewRunning(bool running)
{
    if (!isSwitched())
        return;
    const auto playthrough = audioPlaythroughController();
    if (!playthrough)
        return;
    const bool isRunning = playthrough->isPlaythroughRunning();
    if (running && !isRunning)
        startPreview();
    else if (!running && isRunning)
        stopPreview();
}

void AudioDeviceSwitcher::setPreviewVolume(float volume)
{
    onMainThread([volume](AudioDeviceSwitcher &self) {
        if (const auto playthrough = self.audioPlaythroughController())
            playthrough->setVolume(double(volume));
    });
}

AudioDevice::Ptr AudioDeviceSwitcher::defaultCaptureDevice() { return AudioDevice::VortiqAudioCaptureDevice(); }

void AudioDeviceSwitcher::connectToAudioDaemon()
{
    std::lock_guard lock(m_previewMutex);
    if (!m_daemonConnection)
        m_daemonConnection = std::make_shared<AudioOutputGuard>();
}

std::shared_ptr<AudioDaemonProtocol> AudioDeviceSwitcher::daemonConnection() const
{
    std::lock_guard lock(m_previewMutex);
    return m_daemonConnection;
}

void AudioDeviceSwitcher::setDaemonConnection(std::shared_ptr<AudioDaemonProtocol> connection)
{
    std::lock_guard lock(m_previewMutex);
    m_daemonConnection = std::move(connection);
}

void AudioDeviceSwitcher::becomeDelegateOfCaptureDevice()
{
    AudioDevice::Ptr capture = captureDevice();
    if (capture)
        capture->setDelegate(std::dynamic_pointer_cast<AudioDeviceNotificationDelegate>(shared_from_this()));
    std::lock_guard lock(m_previewMutex);
    m_delegatedDevice = capture;
}

void AudioDeviceSwitcher::updateCaptureDevice(const plat::Notification &notification)
{
    AudioDevice::Ptr held = captureDevice();
    if (held && !switcherSameDevice(held, defaultCaptureDevice()))
        held->setDelegate(nullptr);
    SoundflowerSwitcher::updateCaptureDevice(notification);
    becomeDelegateOfCaptureDevice();
}

bool AudioDeviceSwitcher::switchOutputToCaptureDevice()
{
    if (!SoundflowerSwitcher::switchOutputToCaptureDevice())
        return false;
    startPreview();
    connectToAudioDaemon();
    const AudioDevice::Ptr before = deviceBeforeSwitch();
    if (auto daemon = daemonConnection())
        daemon->registerApp(qint32(::getpid()), qint32(::getuid()), before ? before->deviceUID() : QString());
    return true;
}

bool AudioDeviceSwitcher::switchOutputToPreviousDefaultDevice(bool force)
{
    if (!SoundflowerSwitcher::switchOutputToPreviousDefaultDevice(force))
        return false;
    stopPreview();
    connectToAudioDaemon();
    if (auto daemon = daemonConnection())
        daemon->unregisterApp(qint32(::getpid()));
    return true;
}

void AudioDeviceSwitcher::normalizeCaptureDeviceVolume()
{
    AudioDevice::Ptr capture = captureDevice();
    AudioDevice::Ptr target = targetPreviewOutputDevice();
    if (!capture || !target || switcherSameDevice(capture, target))
        return;
    capture->setVolume(target->volume());
    capture->setMuted(target->muted());
}

void AudioDeviceSwitcher::propertyChangedOnDevice(const std::shared_ptr<AudioDevice> &device, const QVariantMap &info)
{
    AudioDevice::Ptr capture = captureDevice();
    if (!capture || !switcherSameDevice(device, capture) || !isSwitched())
        return;
    AudioDevice::Ptr target = targetPreviewOutputDevice();
    if (!target || switcherSameDevice(target, capture))
        return;
    const quint32 property = info.value(kPropertyChangePropertyID).toUInt();
    if (property == kSwitcherPropertyMute)
        target->setMuted(capture->muted());
    else if (property == kSwitcherPropertyVolume)
        target->setVolume(capture->volume());
}

void AudioDeviceSwitcher::userSwitchedOut()
{
    if (!isSwitched())
        return;
    AudioDevice::Ptr before = deviceBeforeSwitch();
    setDefaultDeviceBeforeUserSwitch(before);
    switchOutputToPreviousDefaultDevice(false);
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "User switched out: switching back to default output device: <%@>",
                 before ? before->deviceDescriptionAndID() : QStringLiteral("(null)"));
}

void AudioDeviceSwitcher::userSwitchedIn()
{
    AudioDevice::Ptr remembered = defaultDeviceBeforeUserSwitch();
    if (!remembered)
        return;
    setDeviceToSwitchTo(remembered);
    switchOutputToCaptureDevice();
    setDefaultDeviceBeforeUserSwitch(nullptr);
    AudioDevice::Ptr capture = captureDevice();
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                 "User switched in: switching back to capture device: <%@>",
                 capture ? capture->deviceDescriptionAndID() : QStringLiteral("(null)"));
}

void AudioDeviceSwitcher::setPreviewAudioDevice(const AudioDevice::Ptr &device)
{
    onMainThread([device](AudioDeviceSwitcher &self) { self.applyPreviewAudioDevice(device); });
}

void AudioDeviceSwitcher::applyPreviewAudioDevice(const AudioDevice::Ptr &device)
{
    const bool followsDefault = device && device == AudioDevice::proxiedDefaultSystemOutput();
    {
        std::lock_guard lock(m_previewMutex);
        m_previewFollowsDefault = followsDefault;
        m_previewDevice = followsDefault ? nullptr : device;
    }
    AudioDevice::Ptr used = targetPreviewOutputDevice();
    if (const auto playthrough = audioPlaythroughController()) {
        playthrough->setTargetDefaultOutput(followsDefault);
        playthrough->setTargetAudioDevice(used);
    }
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Application audio preview changed to: %@ (default: %d)",
                 used ? used->description() : QStringLiteral("(null)"), int(followsDefault));
}

AudioDevice::Ptr AudioDeviceSwitcher::targetPreviewOutputDevice() const
{
    {
        std::lock_guard lock(m_previewMutex);
        if (!m_previewFollowsDefault)
            return m_previewDevice;
    }
    return isSwitched() ? deviceBeforeSwitch() : nullptr;
}

bool AudioDeviceSwitcher::previewFollowsDefaultOutput() const
{
    std::lock_guard lock(m_previewMutex);
    return m_previewFollowsDefault;
}

AudioDevice::Ptr AudioDeviceSwitcher::defaultDeviceBeforeUserSwitch() const
{
    std::lock_guard lock(m_previewMutex);
    return m_defaultDeviceBeforeUserSwitch;
}

void AudioDeviceSwitcher::setDefaultDeviceBeforeUserSwitch(const AudioDevice::Ptr &device)
{
    std::lock_guard lock(m_previewMutex);
    m_defaultDeviceBeforeUserSwitch = device;
}
