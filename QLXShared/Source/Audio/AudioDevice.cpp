#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Util/FourCharCode.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Audio/DefaultSystemOutputAudioDevice.h"
#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareSystem.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>

#include <atomic>
#include <mutex>
#include <typeinfo>

using plat::audio::PropertyAddress;

const QString kAudioDevicesChanged = QStringLiteral("kAudioDevicesChanged");
const QString kAudioDevicesDefaultOutputChanged = QStringLiteral("kAudioDevicesDefaultOutputChanged");
const QString kPropertyChangeChannelNumber = QStringLiteral("channel");
const QString kPropertyChangeIsInput = QStringLiteral("isInput");
const QString kPropertyChangePropertyID = QStringLiteral("propertyID");
const QString kDontShowPutBackOutputDeviceWarning = QStringLiteral("dontShowPutBackOutputDeviceWarning");

namespace {

constexpr quint32 kIllegalOperation = plat::fourCharCode("nope");
constexpr quint32 kBadObject = plat::fourCharCode("!obj");
constexpr quint32 kProcessorOverload = plat::fourCharCode("over");
constexpr quint32 kVolumeScalar = plat::fourCharCode("volm");
constexpr quint32 kWildcardProperty = plat::fourCharCode("****");

const QString kCaptureDeviceUID = QString::fromLatin1(plat::audio::kCaptureDeviceUID);
const QString kSoundflower2chUID = QStringLiteral("SoundflowerEngine:0");
const QString kSoundflower2chOldUID = QStringLiteral("Soundflower_AudioEngine:0");
const QString kSoundflower16chUID = QStringLiteral("SoundflowerEngine:1");
const QString kSoundflower16chOldUID = QStringLiteral("Soundflower_AudioEngine:1");
const QString kOSStatusErrorDomain = QStringLiteral("OSStatus");

// Process-wide state of the device model; lives until the process ends.
struct ClassState
{
    std::recursive_mutex registryLock;
    std::map<QString, AudioDevice::Ptr> registry; // registryLock
    plat::DispatchQueuePtr queue = plat::DispatchQueue::createSerial(
        QStringLiteral("com.quillobrantex.audio.notifications"));
    std::atomic<bool> captureDriverFlag {false};
    std::atomic<bool> fallbackFlag {false};
    std::atomic<bool> debugDisappearSoundflower {false};
    plat::audio::PropertyListenerBlockPtr devicesListener;
    plat::audio::PropertyListenerBlockPtr defaultOutputListener;
};

ClassState &classState()
{
    static ClassState *state = new ClassState();
    return *state;
}

AudioDevice::Ptr registerProxyLocked()
{
    ClassState &state = classState();
    std::lock_guard<std::recursive_mutex> lock(state.registryLock);
    const QString key = DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID();
    const auto found = state.registry.find(key);
    if (found != state.registry.end())
        return found->second;
    auto proxy = std::make_shared<DefaultSystemOutputAudioDevice>(
        QCoreApplication::translate("AudioDevice", "Default Output"));
    state.registry.emplace(key, proxy);
    return proxy;
}

void installSystemListeners()
{
    ClassState &state = classState();
    state.devicesListener = std::make_shared<const plat::audio::PropertyListenerBlock>(
        [](quint32, const PropertyAddress *) { HarwarePropertyNotification(0, nullptr); });
    try {
        CAAudioHardwareSystem::AddPropertyListenerBlock(plat::audio::selector::kDevices, state.devicesListener,
                                                        state.queue);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error registering audio listener, %d", e.GetError());
    }
    state.defaultOutputListener = std::make_shared<const plat::audio::PropertyListenerBlock>(
        [](quint32, const PropertyAddress *) {
            plat::NotificationCenter::defaultCenter().post(kAudioDevicesDefaultOutputChanged);
        });
    try {
        CAAudioHardwareSystem::AddPropertyListenerBlock(plat::audio::selector::kDefaultOutputDevice,
                                                        state.defaultOutputListener, state.queue);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error registering audio listener, %d", e.GetError());
    }
}

void ensureClassInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        classState();
        try {
            registerProxyLocked();
        } catch (const std::exception &e) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Can't register fake audio devices, %@",
                         QString::fromUtf8(e.what()));
        }
        installSystemListeners();
    });
}

AudioDevice::Ptr defaultDevice(bool isInput, bool isSystem)
{
    CAAudioObjectID deviceID = 0;
    try {
        deviceID = CAAudioHardwareSystem::GetDefaultDevice(isInput, isSystem);
    } catch (const CAException &e) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Unable to get the default device: %@", e);
        return nullptr;
    }
    return deviceID == 0 ? nullptr : AudioDevice::deviceForCoreAudioID(deviceID);
}

AudioDevice::Ptr firstDeviceForUIDs(std::initializer_list<QString> uids)
{
    for (const QString &uid : uids) {
        if (AudioDevice::Ptr device = AudioDevice::deviceForCoreAudioUID(uid))
            return device;
    }
    return nullptr;
}

QString translated(const char *text) { return QCoreApplication::translate("AudioDevice", text); }

} // namespace

void HarwarePropertyNotification(quint32 propertyCode, void *)
{
    ClassState &state = classState();
    try {
        {
            std::lock_guard<std::recursive_mutex> lock(state.registryLock);
            const std::map<QString, AudioDevice::Ptr> devices = state.registry;
            const QString proxyKey = DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID();
            for (const auto &[key, device] : devices) {
                if (key == proxyKey || device->isAlive())
                    continue;
                QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Removed %@ (%@) - it's no longer alive", device,
                             plat::fourCharCodeText(propertyCode));
                device->removeNotificationListener();
                state.registry.erase(device->singletonKey());
            }
        }
        // Observers run without the registry lock, so they may look devices up
        // or wait for other threads that do.
        plat::NotificationCenter::defaultCenter().post(kAudioDevicesChanged);
    } catch (const std::exception &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error during hardware change notification, %@",
                     QString::fromUtf8(e.what()));
    }
}

AudioDevice::AudioDevice() = default;

AudioDevice::~AudioDevice()
{
    try {
        removeNotificationListener();
    } catch (const std::exception &) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error removing property listeners from core audio device.");
    }
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    m_recordChannels.clear();
    m_retiredMeteredChannels = m_meteredChannels.exchange(nullptr);
    m_playbackChannels.clear();
    m_coreAudioDevice.reset();
    m_propertyListenerBlocks.reset();
}

// --- Registry and lookups --------------------------------------------------------------

const QStringList &AudioDevice::defaultSampleRates()
{
    static const QStringList rates = {QStringLiteral("8000.0"),  QStringLiteral("11025.0"), QStringLiteral("12000.0"),
                                      QStringLiteral("16000.0"), QStringLiteral("22050.0"), QStringLiteral("24000.0"),
                                      QStringLiteral("32000.0"), QStringLiteral("44100.0"), QStringLiteral("48000.0"),
                                      QStringLiteral("64000.0"), QStringLiteral("88200.0"), QStringLiteral("96000.0"),
                                      QStringLiteral("192000.0")};
    return rates;
}

plat::DispatchQueuePtr AudioDevice::notificationQueue() { return classState().queue; }

QString AudioDevice::singletonKeyForAudioDeviceID(quint32 deviceID) { return QString::number(deviceID); }

AudioDevice::Ptr AudioDevice::initWithCoreAudioDevice(quint32 deviceID)
{
    auto device = std::make_shared<AudioDevice>();
    return device->setUpWithCoreAudioDevice(deviceID) ? device : nullptr;
}

AudioDevice::Ptr AudioDevice::deviceForCoreAudioID(quint32 deviceID)
{
    ensureClassInitialised();
    ClassState &state = classState();
    std::lock_guard<std::recursive_mutex> lock(state.registryLock);
    const QString key = singletonKeyForAudioDeviceID(deviceID);
    const auto found = state.registry.find(key);
    if (found != state.registry.end())
        return found->second;
    Ptr device = initWithCoreAudioDevice(deviceID);
    if (device) {
        state.registry.emplace(key, device);
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "Added %@ - it's alive!", device);
    }
    return device;
}

AudioDevice::Ptr AudioDevice::deviceForCoreAudioUID(const QString &uid)
{
    if (uid.isNull())
        return nullptr;
    ensureClassInitialised();
    if (Ptr registered = lookupDeviceInSingletonByName(uid))
        return registered;
    CAAudioObjectID deviceID = 0;
    try {
        deviceID = CAAudioHardwareSystem::GetDeviceForUID(uid);
    } catch (const CAException &e) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Unable to look up the device %@: %@", uid,
                           e);
        return nullptr;
    }
    return deviceID == 0 ? nullptr : deviceForCoreAudioID(deviceID);
}

AudioDevice::Ptr AudioDevice::lookupDeviceInSingletonByName(const QString &key)
{
    ensureClassInitialised();
    ClassState &state = classState();
    std::lock_guard<std::recursive_mutex> lock(state.registryLock);
    const auto found = state.registry.find(key);
    return found != state.registry.end() ? found->second : nullptr;
}

AudioDevice::Ptr AudioDevice::lookupDeviceInSingletons(quint32 deviceID)
{
    return lookupDeviceInSingletonByName(singletonKeyForAudioDeviceID(deviceID));
}

std::vector<AudioDevice::Ptr> AudioDevice::devicesWithSection(quint8 section)
{
    ensureClassInitialised();
    std::vector<Ptr> devices;
    quint32 count = 0;
    try {
        count = CAAudioHardwareSystem::GetNumberDevices();
    } catch (const CAException &e) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Unable to count the devices: %@", e);
        return devices;
    }
    for (quint32 index = 0; index < count; ++index) {
        try {
            const CAAudioObjectID deviceID = CAAudioHardwareSystem::GetDeviceAtIndex(index);
            if (deviceID == 0)
                continue;
            const CAAudioHardwareDevice hardware(deviceID);
            if (hardware.GetNumberStreams(section) == 0)
                continue;
            if (Ptr device = deviceForCoreAudioID(deviceID))
                devices.push_back(device);
            else
                QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Attempted to get device ID %ld (%@), got nil back",
                             deviceID, hardware.CopyName());
        } catch (const CAException &) {
            QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Error getting device at index %d",
                               index);
        }
    }
    return devices;
}

std::vector<AudioDevice::Ptr> AudioDevice::inputDevices() { return devicesWithSection(1); }
std::vector<AudioDevice::Ptr> AudioDevice::outputDevices() { return devicesWithSection(0); }
AudioDevice::Ptr AudioDevice::defaultOutputDevice()
{
    ensureClassInitialised();
    return defaultDevice(false, false);
}
AudioDevice::Ptr AudioDevice::defaultInputDevice()
{
    ensureClassInitialised();
    return defaultDevice(true, false);
}
AudioDevice::Ptr AudioDevice::systemOutputDevice()
{
    ensureClassInitialised();
    return defaultDevice(false, true);
}

AudioDevice::Ptr AudioDevice::proxiedDefaultSystemOutput()
{
    classState();
    return registerProxyLocked();
}

AudioDevice::Ptr AudioDevice::firstAppleOutputDevice()
{
    for (const Ptr &device : outputDevices()) {
        if (device->isApplicationAudioCaptureDevice() || !device->m_coreAudioDevice)
            continue;
        try {
            if (device->m_coreAudioDevice->GetTransportType() != plat::audio::kTransportTypeVirtual)
                return device;
        } catch (const CAException &) {
            continue;
        }
    }
    return nullptr;
}

AudioDevice::Ptr AudioDevice::VortiqAudioCaptureDevice() { return deviceForCoreAudioUID(kCaptureDeviceUID); }

AudioDevice::Ptr AudioDevice::soundflower2ch()
{
    if (classState().debugDisappearSoundflower.load())
        return nullptr;
    return firstDeviceForUIDs({kSoundflower2chUID, kSoundflower2chOldUID});
}

AudioDevice::Ptr AudioDevice::soundflower16ch()
{
    return firstDeviceForUIDs({kSoundflower16chUID, kSoundflower16chOldUID});
}

AudioDevice::Ptr AudioDevice::designatedApplicationAudioDevice()
{
    ClassState &state = classState();
    if (state.captureDriverFlag.load()) {
        if (Ptr capture = VortiqAudioCaptureDevice())
            return capture;
        if (!state.fallbackFlag.load())
            return nullptr;
    }
    return soundflower2ch();
}

QStringList AudioDevice::applicationAudioCaptureDeviceIDs() { return {kSoundflower2chUID, kCaptureDeviceUID}; }

void AudioDevice::useTheNewVortiqAudioCaptureDevicePleaseFallback(bool fallback)
{
    classState().captureDriverFlag.store(true);
    classState().fallbackFlag.store(fallback);
}

void AudioDevice::_debug_toggleExistenceOfSoundflower()
{
    ClassState &state = classState();
    state.debugDisappearSoundflower.store(!state.debugDisappearSoundflower.load());
    plat::NotificationCenter::defaultCenter().post(kAudioDevicesChanged);
}

// --- Creation and identity ---------------------------------------------------------------

bool AudioDevice::setUpWithCoreAudioDevice(quint32 deviceID)
{
    m_deviceID = deviceID;
    m_coreAudioDevice = std::make_unique<CAAudioHardwareDevice>(deviceID);
    m_lastComputationTime = 0;
    m_deviceName = m_coreAudioDevice->CopyName();
    try {
        m_deviceUID = m_coreAudioDevice->CopyUID();
    } catch (const CAException &) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to get the UID of the device with Audio Device ID %d",
                     deviceID);
        return false;
    }
    try {
        m_hasPlaybackVolume = m_coreAudioDevice->HasVolumeControl(0, 0)
                              && m_coreAudioDevice->VolumeControlIsSettable(0, 0);
        m_hasRecordVolume = m_coreAudioDevice->HasVolumeControl(0, 1)
                            && m_coreAudioDevice->VolumeControlIsSettable(0, 1);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to read the volume controls of %@: %@", m_deviceName, e);
    }
    m_propertyListenerBlocks = std::make_unique<std::map<quint32, PropertyCallback>>();
    listenForNotifications();
    return true;
}

QString AudioDevice::deviceUID() const { return m_deviceUID; }
void AudioDevice::setDeviceUID(const QString &uid) { m_deviceUID = uid; }
quint32 AudioDevice::deviceID() const { return m_deviceID; }
void AudioDevice::setDeviceID(quint32 deviceID) { m_deviceID = deviceID; }
QString AudioDevice::deviceName() const { return m_deviceName; }
void AudioDevice::setDeviceName(const QString &name) { m_deviceName = name; }
QString AudioDevice::description() const { return deviceName(); }
QString AudioDevice::deviceDescriptionAndID() const { return plat::format("%@ - %@", deviceName(), deviceUID()); }
QString AudioDevice::singletonKey() const { return singletonKeyForAudioDeviceID(m_deviceID); }
CAAudioHardwareDevice *AudioDevice::coreAudioDevice() const { return m_coreAudioDevice.get(); }
std::shared_ptr<AudioDeviceNotificationDelegate> AudioDevice::delegate() const { return m_delegate.lock(); }
void AudioDevice::setDelegate(const std::shared_ptr<AudioDeviceNotificationDelegate> &delegate)
{
    m_delegate = delegate;
}
bool AudioDevice::hasPlaybackVolume() const { return m_hasPlaybackVolume; }
bool AudioDevice::hasRecordVolume() const { return m_hasRecordVolume; }
bool AudioDevice::mono() const { return m_mono; }
void AudioDevice::setMono(bool mono) { m_mono = mono; }

bool AudioDevice::isApplicationAudioCaptureDevice() const
{
    return applicationAudioCaptureDeviceIDs().contains(deviceUID());
}

bool AudioDevice::isAlive() const
{
    if (!m_coreAudioDevice)
        return false;
    try {
        return m_coreAudioDevice->IsAlive();
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to see if device is alive and running. Error %ld",
                     e.GetError());
        return false;
    }
}

bool AudioDevice::isEqual(const AudioDevice *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (typeid(*other) != typeid(*this)) {
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "%@ not AudioDevice, %@ - NO", other,
                           QString::fromLatin1(typeid(*other).name()));
        return false;
    }
    if (other->deviceID() == deviceID())
        return true;
    return other->deviceUID() == deviceUID();
}

// --- Listening --------------------------------------------------------------------------------

void AudioDevice::addListenerForProperty(quint32 propertyID, PropertyCallback callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (m_propertyListenerBlocks)
        (*m_propertyListenerBlocks)[propertyID] = std::move(callback);
}

void AudioDevice::removeListenerForProperty(quint32 propertyID)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (m_propertyListenerBlocks)
        m_propertyListenerBlocks->erase(propertyID);
}

std::map<quint32, AudioDevice::PropertyCallback> AudioDevice::propertyListenerBlocks() const
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    return m_propertyListenerBlocks ? *m_propertyListenerBlocks : std::map<quint32, PropertyCallback> {};
}

void AudioDevice::setPropertyListenerBlocks(std::map<quint32, PropertyCallback> callbacks)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    m_propertyListenerBlocks = std::make_unique<std::map<quint32, PropertyCallback>>(std::move(callbacks));
}

plat::audio::PropertyListenerBlockPtr AudioDevice::wildcardListenerBlock()
{
    // The listener holds the device: a registered device lives until the
    // device-list scan removes the listener.
    Ptr self = shared_from_this();
    return std::make_shared<const plat::audio::PropertyListenerBlock>(
        [self](quint32 count, const PropertyAddress *addresses) { self->handleHardwareChanges(count, addresses); });
}

void AudioDevice::listenForNotifications()
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (!m_coreAudioDevice)
        return;
    m_listenerBlock = wildcardListenerBlock();
    try {
        m_coreAudioDevice->AddPropertyListenerBlock(kCAChannelWildcard, kCASectionWildcard, kWildcardProperty,
                                                    notificationQueue(), m_listenerBlock);
        m_listenerInstalled = true;
    } catch (const CAException &e) {
        if (quint32(e.GetError()) == kIllegalOperation) {
            QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync,
                         "Unable to add a listener: %ld. Probably already added for this device.", e.GetError());
            m_listenerInstalled = true;
            return;
        }
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Received error code %ld (%@) while adding notification listener",
                     e.GetError(), plat::Error::make(kOSStatusErrorDomain, e.GetError()));
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Previous error will probably cause app to fail from an audio perspective. It wont respond to "
                     "changing audio devices.");
    }
}

void AudioDevice::removeNotificationListener()
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (!m_coreAudioDevice || !m_listenerInstalled)
        return;
    if (m_listenerBlock) {
        try {
            m_coreAudioDevice->RemovePropertyListenerBlock(kCAChannelWildcard, kCASectionWildcard, kWildcardProperty,
                                                           notificationQueue(), m_listenerBlock);
        } catch (const CAException &e) {
            if (quint32(e.GetError()) == kIllegalOperation || quint32(e.GetError()) == kBadObject)
                QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync,
                             "Unable to remove listener: %ld. Probably already removed for this device.", e.GetError());
            else
                QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                             "Received error %ld (%@) while removing notification listener", e.GetError(),
                             plat::Error::make(kOSStatusErrorDomain, e.GetError()));
        }
        m_listenerBlock.reset();
    }
    m_listenerInstalled = false;
}

void AudioDevice::handleHardwareChanges(quint32 count, const PropertyAddress *addresses)
{
    // The device lock is taken per change and never held while callbacks run
    // or observers are told, so a callback may wait for a thread that needs
    // this device.
    try {
        for (quint32 i = 0; i < count; ++i)
            propertyListenerNotification(addresses[i].element, addresses[i].scope == plat::audio::kScopeInput,
                                         addresses[i].selector);
    } catch (const std::exception &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error in property listener handler: %@",
                     QString::fromUtf8(e.what()));
    }
}

int AudioDevice::propertyListenerNotification(quint32 element, bool isInput, quint32 propertyID)
{
    const QVariantMap info {{kPropertyChangeChannelNumber, element},
                            {kPropertyChangeIsInput, isInput},
                            {kPropertyChangePropertyID, propertyID}};
    const QString propertyName = nameForPropertyID(propertyID);
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                       "Property %@ changed on device %@. Send to delegate: %@", propertyName, this,
                       delegate() ? QStringLiteral("yes") : QStringLiteral("(null)"));
    if (Ptr self = weak_from_this().lock()) {
        plat::DispatchQueue::main()->async([self, info, propertyID, propertyName] {
            self->notifyDelegateOfPropertyChange(info);
            if (propertyID == kProcessorOverload) {
                QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                                   "Device %@ reports kAudioDeviceProcessorOverload", self);
            } else if (propertyID == kVolumeScalar) {
                ObjectAdditions::changedValueForKey(*self, QStringLiteral("volume"));
                ObjectAdditions::changedValueForKey(*self, QStringLiteral("recordVolume"));
            } else {
                QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                                   "Property %@ changed on device %@. Send to delegate: %@", propertyName, self,
                                   self->delegate() ? QStringLiteral("yes") : QStringLiteral("(null)"));
            }
        });
    }
    PropertyCallback callback;
    {
        std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
        if (m_propertyListenerBlocks) {
            const auto found = m_propertyListenerBlocks->find(propertyID);
            if (found != m_propertyListenerBlocks->end())
                callback = found->second;
        }
    }
    if (callback)
        callback();
    return 0;
}

void AudioDevice::notifyDelegateOfPropertyChange(const QVariantMap &info)
{
    if (auto target = delegate())
        target->propertyChangedOnDevice(shared_from_this(), info);
}

QString AudioDevice::nameForPropertyID(quint32 propertyID)
{
    struct Entry
    {
        const char code[5];
        const char *name;
    };
    static const Entry kNames[] = {
        {"akin", "kAudioDevicePropertyRelatedDevices"},
        {"asrt", "kAudioDevicePropertyActualSampleRate"},
        {"bsiz", "kAudioDevicePropertyBufferSize"},
        {"bsz#", "kAudioDevicePropertyBufferSizeRange"},
        {"capp", "kAudioDevicePropertyConfigurationApplication"},
        {"ccna", "kAudioDevicePropertyChannelCategoryName"},
        {"chip", "kAudioDevicePropertyHighPassFilterSettingNameForID"},
        {"chnm", "kAudioDevicePropertyChannelName"},
        {"clkd", "kAudioDevicePropertyClockDomain"},
        {"cnlv", "kAudioDevicePropertyChannelNominalLineLevelNameForID"},
        {"cnum", "kAudioDevicePropertyChannelNumberName"},
        {"cscn", "kAudioDevicePropertyClockSourceNameForID"},
        {"dch2", "kAudioDevicePropertyPreferredChannelsForStereo"},
        {"dflt", "kAudioDevicePropertyDeviceCanBeDefaultDevice"},
        {"diff", "kAudioDevicePropertyDeviceHasChanged"},
        {"fsiz", "kAudioDevicePropertyBufferFrameSize"},
        {"fsz#", "kAudioDevicePropertyBufferFrameSizeRange"},
        {"goin", "kAudioDevicePropertyDeviceIsRunning"},
        {"gone", "kAudioDevicePropertyDeviceIsRunningSomewhere"},
        {"hidn", "kAudioDevicePropertyIsHidden"},
        {"icon", "kAudioDevicePropertyIcon"},
        {"inpt", "kAudioDevicePropertyScopeInput"},
        {"isub", "kAudioDevicePropertyDriverShouldOwniSub"},
        {"lccn", "kAudioDevicePropertyChannelCategoryNameCFString"},
        {"lchn", "kAudioDevicePropertyChannelNameCFString"},
        {"lcnm", "kAudioDevicePropertyChannelNumberNameCFString"},
        {"livn", "kAudioDevicePropertyDeviceIsAlive"},
        {"lmak", "kAudioDevicePropertyDeviceManufacturerCFString"},
        {"lnam", "kAudioDevicePropertyDeviceNameCFString"},
        {"ltnc", "kAudioDevicePropertyLatency"},
        {"makr", "kAudioDevicePropertyDeviceManufacturer"},
        {"mddn", "kAudioDevicePropertyPlayThruDestinationNameForID"},
        {"mix?", "kAudioDevicePropertySupportsMixing"},
        {"muid", "kAudioDevicePropertyModelUID"},
        {"mvtf", "kAudioDevicePropertyPlayThruVolumeDecibelsToScalarTransferFunction"},
        {"name", "kAudioDevicePropertyDeviceName"},
        {"ncyc", "kAudioDevicePropertyIOCycleUsage"},
        {"nsr#", "kAudioDevicePropertyAvailableNominalSampleRates"},
        {"nsrt", "kAudioDevicePropertyNominalSampleRate"},
        {"oink", "kAudioDevicePropertyHogMode"},
        {"outp", "kAudioDevicePropertyScopeOutput"},
        {"over", "kAudioDeviceProcessorOverload"},
        {"plug", "kAudioDevicePropertyPlugIn"},
        {"ptru", "kAudioDevicePropertyScopePlayThrough"},
        {"rbuf", "kAudioDevicePropertyRegisterBufferList"},
        {"saft", "kAudioDevicePropertySafetyOffset"},
        {"sflt", "kAudioDevicePropertyDeviceCanBeDefaultSystemDevice"},
        {"sfm#", "kAudioDevicePropertyStreamFormats"},
        {"sfm?", "kAudioDevicePropertyStreamFormatSupported"},
        {"sfmm", "kAudioDevicePropertyStreamFormatMatch"},
        {"sfmt", "kAudioDevicePropertyStreamFormat"},
        {"slay", "kAudioDevicePropertyStreamConfiguration"},
        {"srnd", "kAudioDevicePropertyPreferredChannelLayout"},
        {"stm#", "kAudioDevicePropertyStreams"},
        {"suse", "kAudioDevicePropertyIOProcStreamUsage"},
        {"svtf", "kAudioDevicePropertySubVolumeDecibelsToScalarTransferFunction"},
        {"tran", "kAudioDevicePropertyTransportType"},
        {"uid ", "kAudioDevicePropertyDeviceUID"},
        {"vctf", "kAudioDevicePropertyVolumeDecibelsToScalarTransferFunction"},
        {"vfsz", "kAudioDevicePropertyUsesVariableBufferFrameSizes"},
        {"vold", "kAudioDevicePropertyVolumeDecibels"},
        {"volm", "kAudioDevicePropertyVolumeScalar"},
    };
    for (const Entry &entry : kNames) {
        if (plat::fourCharCode(entry.code) == propertyID)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("<unknown>");
}

// --- Default output ------------------------------------------------------------------------

void AudioDevice::makeDefaultOutputDevice()
{
    const quint32 targetID = deviceID();
    if (targetID == 0) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "We couldn't make %@ the default output device - the device ID is zero", this);
        return;
    }
    try {
        try {
            CAAudioHardwareSystem::SetDefaultDevice(false, false, targetID);
        } catch (const CAException &e) {
            plat::Exception::raise(QStringLiteral("Audio"), "CoreAudio exception , code %d", e.GetError());
        }
    } catch (const plat::Exception &failure) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Exception occured while attempting to set %@ as the default output device. %@", this,
                     failure.reason());
        if (!plat::UserDefaults::standardUserDefaults().boolForKey(kDontShowPutBackOutputDeviceWarning)) {
            Ptr self = shared_from_this();
            plat::DispatchQueue::main()->async([self, failure] { self->showMakeDefaultWarning(failure); });
        } else {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set the default output device back to %@, %@", this,
                         failure.reason());
        }
    }
}

void AudioDevice::showMakeDefaultWarning(const plat::Exception &failure)
{
    const QString message = plat::format(
        translated("Unable to set the default output device to %@ (%@).  If you don't hear sound any more please "
                   "check your system preferences"),
        deviceName(), failure.reason());
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Without a window system there is nobody to ask; the line stays in the log.
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "%@", message);
        return;
    }
    QMessageBox alert;
    alert.setWindowTitle(translated("Unable to restore sound setting"));
    alert.setText(translated("Unable to restore sound setting"));
    alert.setInformativeText(message);
    alert.addButton(translated("OK"), QMessageBox::AcceptRole);
    auto *suppression = new QCheckBox(translated("Don't show this again"));
    alert.setCheckBox(suppression);
    alert.exec();
    plat::UserDefaults &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setBool(suppression->isChecked(), kDontShowPutBackOutputDeviceWarning);
    defaults.synchronize();
}
