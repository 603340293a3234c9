#include "QLXShared/Source/Audio/SoundflowerSwitcher.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyTable.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>

namespace {

constexpr quint8 kSwitcherOutputSection = 0;
constexpr quint8 kSwitcherInputSection = 1;
constexpr quint32 kNormalisedElements = 3;

std::mutex &sharedLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<SoundflowerSwitcher> &sharedInstance()
{
    static std::shared_ptr<SoundflowerSwitcher> instance;
    return instance;
}

} // namespace

SoundflowerSwitcher::SoundflowerSwitcher() = default;

SoundflowerSwitcher::~SoundflowerSwitcher()
{
    m_devicesChangedToken.cancel();
    QObject::disconnect(m_quitConnection);
}

std::shared_ptr<SoundflowerSwitcher> SoundflowerSwitcher::sharedSwitcherMadeBy(
    const std::function<std::shared_ptr<SoundflowerSwitcher>()> &factory)
{
    std::lock_guard<std::mutex> guard(sharedLock());
    if (!sharedInstance())
        sharedInstance() = factory();
    return sharedInstance();
}

std::shared_ptr<SoundflowerSwitcher> SoundflowerSwitcher::sharedSwitcher()
{
    return sharedSwitcherOfClass<SoundflowerSwitcher>();
}

void SoundflowerSwitcher::releaseSharedSwitcher()
{
    std::shared_ptr<SoundflowerSwitcher> released;
    {
        std::lock_guard<std::mutex> guard(sharedLock());
        released.swap(sharedInstance());
    }
}

bool SoundflowerSwitcher::sameDevice(const AudioDevice::Ptr &a, const AudioDevice::Ptr &b)
{
    return a && a->isEqual(b.get());
}

void SoundflowerSwitcher::init() { initAndObserveForAppTermination(true); }

void SoundflowerSwitcher::initAndObserveForAppTermination(bool observe)
{
    setCaptureDevice(defaultCaptureDevice());
    setDeviceBeforeSwitch(AudioDevice::defaultOutputDevice());
    if (deviceToSwitchBackToIsCaptureDevice())
        setDeviceBeforeSwitch(AudioDevice::firstAppleOutputDevice());
    setShouldSwitchBackToDefault(false);
    std::weak_ptr<SoundflowerSwitcher> weakSelf = weak_from_this();
    m_devicesChangedToken = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioDevicesChanged, nullptr, [weakSelf](const plat::Notification &notification) {
            if (auto self = weakSelf.lock())
                self->updateCaptureDevice(notification);
        });
    if (observe && QCoreApplication::instance()) {
        m_quitConnection = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->appBeingClosed();
        });
    }
}

AudioDevice::Ptr SoundflowerSwitcher::defaultCaptureDevice() { return AudioDevice::soundflower2ch(); }

void SoundflowerSwitcher::updateCaptureDevice(const plat::Notification &)
{
    AudioDevice::Ptr capture = defaultCaptureDevice();
    // Only a capture device that has gone puts the remembered output back. A
    // change of the device list while there is no capture device at all (a
    // headset plugged in, another program's sink) leaves the user's output
    // alone: without this, every process holding a switcher made the output
    // it saw at start the default again at each change.
    if (!capture && captureDevice()) {
        switchOutputToPreviousDefaultDevice(false);
        if (AudioDevice::Ptr previous = deviceBeforeSwitch())
            previous->makeDefaultOutputDevice();
    }
    setCaptureDevice(capture);
}

void SoundflowerSwitcher::appBeingClosed()
{
    if (!isSwitched())
        return;
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                       "App being closed - switch back to other audio device");
    switchOutputToPreviousDefaultDevice(false);
}

bool SoundflowerSwitcher::canSwitch() const { return captureDevice() != nullptr; }

bool SoundflowerSwitcher::isSwitched() const
{
    const AudioDevice::Ptr current = AudioDevice::defaultOutputDevice();
    return current && sameDevice(current, captureDevice());
}

bool SoundflowerSwitcher::deviceToSwitchBackToIsCaptureDevice() const
{
    return canSwitch() && sameDevice(deviceBeforeSwitch(), captureDevice());
}

void SoundflowerSwitcher::switchOutputToSomeAppleOutputDevice()
{
    if (AudioDevice::Ptr builtIn = AudioDevice::firstAppleOutputDevice())
        builtIn->makeDefaultOutputDevice();
    setShouldSwitchBackToDefault(false);
}

void SoundflowerSwitcher::setDeviceToSwitchBackToFromDefaults()
{
    if (!deviceBeforeSwitch())
        setDeviceBeforeSwitch(AudioDevice::defaultOutputDevice());
}

void SoundflowerSwitcher::setDeviceToSwitchTo(const AudioDevice::Ptr &device) { setDeviceBeforeSwitch(device); }

bool SoundflowerSwitcher::switchOutputToSoundflower() { return switchOutputToCaptureDevice(); }

bool SoundflowerSwitcher::switchOutputToCaptureDevice()
{
    if (!canSwitch())
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (isSwitched()) {
            if (!checkDefaultOutputDeviceIsSane())
                return false;
            if (isSwitched()) {
                QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                                   "Ignoring request to switch. Already on capture device with a device to switch back "
                                   "to of %@",
                                   deviceBeforeSwitch());
                setShouldSwitchBackToDefault(true);
                return true;
            }
            // The check moved the output to a built-in device: switch afresh
            // from there rather than claim to be on the capture device.
        }
        setDeviceBeforeSwitch(AudioDevice::defaultOutputDevice());
        if (AudioDevice::Ptr capture = captureDevice())
            capture->makeDefaultOutputDevice();
        setShouldSwitchBackToDefault(true);
    }
    normalizeCaptureDeviceVolume();
    return true;
}

bool SoundflowerSwitcher::switchOutputToPreviousDefaultDevice() { return switchOutputToPreviousDefaultDevice(false); }

bool SoundflowerSwitcher::switchOutputToPreviousDefaultDevice(bool force)
{
    if (!canSwitch())
        return false;
    if (!force && !isSwitched())
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    setShouldSwitchBackToDefault(false);
    const bool rememberedIsCapture = deviceToSwitchBackToIsCaptureDevice();
    if (!checkDefaultOutputDeviceIsSane())
        return false;
    if (rememberedIsCapture) {
        // Going back to the capture device would undo the switch: the
        // built-in output the check moved to becomes the device to return to.
        setDeviceBeforeSwitch(AudioDevice::defaultOutputDevice());
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Switching default sound output back to %@",
                           deviceBeforeSwitch());
        return deviceBeforeSwitch() != nullptr;
    }
    AudioDevice::Ptr previous = deviceBeforeSwitch();
    if (!previous)
        return false;
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Switching default sound output back to %@",
                       previous);
    previous->makeDefaultOutputDevice();
    return true;
}

bool SoundflowerSwitcher::checkDefaultOutputDeviceIsSane()
{
    if (!deviceToSwitchBackToIsCaptureDevice())
        return true;
    switchOutputToSomeAppleOutputDevice();
    if (!isSwitched())
        return true;
    QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                 "Unable to put system into state whereby we can switch. Tried to switch to an Apple output device but "
                 "apparently that did nothing");
    return false;
}

void SoundflowerSwitcher::normalizeCaptureDeviceVolume()
{
    const AudioDevice::Ptr capture = captureDevice();
    CAAudioHardwareDevice *hardware = capture ? capture->coreAudioDevice() : nullptr;
    if (!hardware)
        return;
    try {
        for (quint32 element = 0; element < kNormalisedElements; ++element) {
            if (hardware->HasMuteControl(0, kSwitcherOutputSection)
                && hardware->MuteControlIsSettable(0, kSwitcherOutputSection))
                hardware->SetMuteControlValue(0, kSwitcherOutputSection, false);
            if (hardware->HasVolumeControl(element, kSwitcherOutputSection))
                hardware->SetVolumeControlScalarValue(element, kSwitcherOutputSection, 1.0f);
            if (hardware->HasVolumeControl(element, kSwitcherInputSection))
                hardware->SetVolumeControlScalarValue(element, kSwitcherInputSection, 1.0f);
        }
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to normalize volume on capture device, error: %d",
                     e.GetError());
    }
}

QString SoundflowerSwitcher::description() const
{
    return plat::format("Previous device: %@, Current default: %@", deviceBeforeSwitch(),
                        AudioDevice::defaultOutputDevice());
}

void SoundflowerSwitcher::setVolumesOnInputAndOutputOfSF2ch(bool includeMaster)
{
    setVolumesOnInputAndOutputOfCaptureDevice(includeMaster);
}

void SoundflowerSwitcher::setVolumesOnInputAndOutputOfCaptureDevice(bool includeMaster)
{
    const AudioDevice::Ptr capture = captureDevice();
    if (!capture)
        return;
    capture->setAllInputAndOutputChannelVolumesTo(1.0f, kSwitcherOutputSection, includeMaster);
    capture->setAllInputAndOutputChannelVolumesTo(1.0f, kSwitcherInputSection, true);
}

AudioDevice::Ptr SoundflowerSwitcher::captureDevice() const
{
    std::lock_guard<std::mutex> guard(m_propertyMutex);
    return m_captureDevice;
}

void SoundflowerSwitcher::setCaptureDevice(const AudioDevice::Ptr &device)
{
    willChange(QStringLiteral("captureDevice"));
    {
        std::lock_guard<std::mutex> guard(m_propertyMutex);
        m_captureDevice = device;
    }
    didChange(QStringLiteral("captureDevice"));
}

AudioDevice::Ptr SoundflowerSwitcher::deviceBeforeSwitch() const
{
    std::lock_guard<std::mutex> guard(m_propertyMutex);
    return m_deviceBeforeSwitch;
}

void SoundflowerSwitcher::setDeviceBeforeSwitch(const AudioDevice::Ptr &device)
{
    std::lock_guard<std::mutex> guard(m_propertyMutex);
    m_deviceBeforeSwitch = device;
}

bool SoundflowerSwitcher::shouldSwitchBackToDefault() const
{
    std::lock_guard<std::mutex> guard(m_propertyMutex);
    return m_shouldSwitchBackToDefault;
}

void SoundflowerSwitcher::setShouldSwitchBackToDefault(bool value)
{
    std::lock_guard<std::mutex> guard(m_propertyMutex);
    m_shouldSwitchBackToDefault = value;
}

const plat::PropertyTable *SoundflowerSwitcher::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add(QStringLiteral("captureDevice"), &SoundflowerSwitcher::captureDevice)
            .add(QStringLiteral("canSwitch"), &SoundflowerSwitcher::canSwitch);
        return t;
    }();
    return &table;
}

QStringList SoundflowerSwitcher::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == QLatin1String("canSwitch"))
        return {QStringLiteral("captureDevice")};
    return {};
}
