#include "QLXSharedModern/Audio/Nodes/QLXAudioBufferOutputDevice.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXAudio/QLXAUHal.h"

#include "Platform/Audio/Units/HardwareIOUnit.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

std::shared_ptr<QLXAudioBufferOutputDevice> QLXAudioBufferOutputDevice::initWithAudioDevice(
    const std::shared_ptr<AudioDevice> &device)
{
    std::shared_ptr<QLXAudioBufferOutputDevice> node(new QLXAudioBufferOutputDevice);
    node->setOutputDevice(device ? device : AudioDevice::defaultOutputDevice());
    return node;
}

QLXAudioBufferOutputDevice::~QLXAudioBufferOutputDevice()
{
    plat::NotificationCenter::removeObserver(m_devicesChangedToken);
}

plat::UnitDescription QLXAudioBufferOutputDevice::componentDescription() const
{
    return QLXAUHal::componentDescription();
}

std::shared_ptr<QLXAUClass> QLXAudioBufferOutputDevice::auObject() const { return m_outputHAL; }

void QLXAudioBufferOutputDevice::setOutputDevice(const std::shared_ptr<AudioDevice> &device)
{
    m_outputDevice = device;
    if (m_outputHAL && device)
        m_outputHAL->setName(device->deviceName());
    m_outputDeviceUID = device ? device->deviceUID() : QString();
    m_outputDeviceGone = false;
}

bool QLXAudioBufferOutputDevice::instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph,
                                                               plat::ErrorPtr *error)
{
    if (!m_outputDevice) {
        ErrorDomain::setError(error, "No outputDevice has been specified. Cannot instantiate the output node");
        return false;
    }
    auto hal = std::make_shared<QLXAUHal>(graph, m_outputDevice, false);
    hal->setName(m_outputDevice->deviceName());
    const auto deviceFormat = hal->getFirstDeviceStreamDescription();
    if (!deviceFormat || deviceFormat->channelsPerFrame == 0) {
        ErrorDomain::setError(error, "No ASBD could be returned/found for %@", m_outputDevice->description());
        return false;
    }
    m_outputHAL = hal;
    auto description = std::make_shared<QLXAudioStreamBasicDescription>(*deviceFormat);
    description->setCanonical(description->channels(), false);
    m_outputAudioDescription = description;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Output to device %@ in format %@",
                 m_outputDevice->description(), description->description());
    hal->instantiateAudioUnit();
    const quint32 frames = 4096;
    if (const plat::UnitStatus status = hal->audioUnit()->setPropertyValue(plat::kUnitPropertyMaximumFramesPerSlice,
                                                                           plat::UnitScope::Global, 0, frames);
        status != plat::kUnitNoError) {
        ErrorDomain::setError(error, status, "Unable to increase mMaxFramesPerSlice for output HAL");
        return false;
    }
    const std::weak_ptr<QLXAudioEngineNode> weak = shared_from_this();
    m_devicesChangedToken = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioDevicesChanged, {}, [weak](const plat::Notification &) {
            plat::DispatchQueue::main()->async([weak] {
                if (auto node = std::static_pointer_cast<QLXAudioBufferOutputDevice>(weak.lock()))
                    node->checkForCorrectDevice();
            });
        });
    return true;
}

float QLXAudioBufferOutputDevice::volume() const
{
    auto *target = m_outputHAL ? m_outputHAL->audioUnit() : nullptr;
    float value = 1.0f;
    if (!target
        || target->getParameter(plat::HardwareIOUnit::kParamVolume, plat::UnitScope::Output, 0, &value)
               != plat::kUnitNoError)
        return 1.0f;
    return value;
}

void QLXAudioBufferOutputDevice::setVolume(float volume)
{
    if (auto *target = m_outputHAL ? m_outputHAL->audioUnit() : nullptr)
        target->setParameter(plat::HardwareIOUnit::kParamVolume, plat::UnitScope::Output, 0, volume);
}

void QLXAudioBufferOutputDevice::checkForCorrectDevice()
{
    const auto found = m_lookup ? m_lookup(m_outputDeviceUID) : AudioDevice::deviceForCoreAudioUID(m_outputDeviceUID);
    if (found && found->isAlive()) {
        if (!m_outputDeviceGone)
            return;
        m_outputDeviceGone = false;
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "The output device %@ is here! It's back!",
                     found->deviceDescriptionAndID());
        if (m_outputHAL) {
            const auto current = m_outputHAL->device();
            if (!current || current->deviceUID() != found->deviceUID()) {
                QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                             "HAL thinks we're using %@. Setting the HAL to playback to %@.",
                             current ? current->deviceDescriptionAndID() : QStringLiteral("(null)"),
                             found->deviceDescriptionAndID());
                // Runs on the main queue outside any guarded step: a unit that
                // refuses the device is logged and the node keeps waiting.
                try {
                    m_outputHAL->setCurrentDevice(found);
                    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Well, that went well");
                } catch (const plat::Exception &exception) {
                    QLXLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync,
                                 "Could not point the output at the returned device: %@", exception.reason());
                }
            }
        }
        if (found != m_outputDevice) {
            QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "Updated our internal output device ptr, we've got a new one now");
            m_outputDevice = found;
        }
        return;
    }
    if (!m_outputDeviceGone) {
        m_outputDeviceGone = true;
        QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync, "Ohoh, our output device has gone!");
    }
}

bool QLXAudioBufferOutputDevice::changeDeviceTo(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error)
{
    setOutputDevice(device);
    return guarded(error,
                   plat::format("Unable to change the output device to %@", device ? device->description() : QString()),
                   [&] {
                       if (m_outputHAL)
                           m_outputHAL->setCurrentDevice(device);
                       return true;
                   });
}

bool QLXAudioBufferOutputDevice::setSampleRateOnInputAndOutput(double sampleRate, plat::ErrorPtr *error)
{
    auto input = inputFormat(error);
    if (!input)
        return false;
    input->setRate(sampleRate);
    return setInputFormat(*input, error);
}

bool QLXAudioBufferOutputDevice::setupFormatsOnNodeForConnectionToGraph(const QLXAudioStreamBasicDescription &format,
                                                                        plat::ErrorPtr *error)
{
    return setInputFormat(format, error);
}
