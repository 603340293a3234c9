#include "QLXShared/Source/QLXAudio/QLXAUHal.h"

#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>
#include <vector>

namespace {

constexpr quint32 kOutputElement = 0;
constexpr quint32 kInputElement = 1;
const QString kHalExceptionName = QStringLiteral("AUHAl");

QString sectionName(quint8 section)
{
    switch (section) {
    case 0: return QStringLiteral("output");
    case 1: return QStringLiteral("input");
    case 2: return QStringLiteral("global");
    case 255: return QStringLiteral("Wildcard");
    default: return QStringLiteral("Unknown");
    }
}

quint32 idOf(const std::shared_ptr<AudioDevice> &device) { return device ? device->deviceID() : 0; }

} // namespace

plat::UnitDescription QLXAUHal::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeOutput, plat::kUnitSubTypeHardwareIO, plat::kUnitManufacturerBuiltIn,
                                  0, 0};
}

QLXAUHal::QLXAUHal(const std::shared_ptr<AudioDevice> &device, bool forRecording)
    : QLXAUClass(componentDescription())
    , m_deviceIDToSet(idOf(device))
    , m_forRecording(forRecording)
{}

QLXAUHal::QLXAUHal(const std::shared_ptr<QLXAUGraph> &graph, const std::shared_ptr<AudioDevice> &device,
                   bool forRecording)
    : QLXAUClass(graph, componentDescription())
    , m_deviceIDToSet(idOf(device))
    , m_forRecording(forRecording)
{}

std::shared_ptr<QLXAUHal> QLXAUHal::initWithDevice(const std::shared_ptr<AudioDevice> &device, bool forRecording)
{
    return std::make_shared<QLXAUHal>(device, forRecording);
}

std::shared_ptr<QLXAUHal> QLXAUHal::initWithAUGraphAndDevice(const std::shared_ptr<QLXAUGraph> &graph,
                                                             const std::shared_ptr<AudioDevice> &device,
                                                             bool forRecording)
{
    return std::make_shared<QLXAUHal>(graph, device, forRecording);
}

// --- set-up -----------------------------------------------------------------------

void QLXAUHal::enableIO(bool enable)
{
    const quint32 input = (enable && m_forRecording) ? 1 : 0;
    checkError(caAudioUnit()->setProperty(plat::kUnitPropertyEnableIO, plat::UnitScope::Input, kInputElement, &input,
                                          sizeof(input)),
               "Cannot setup the input value on the AUHal");
    const quint32 output = (enable && !m_forRecording) ? 1 : 0;
    checkError(caAudioUnit()->setProperty(plat::kUnitPropertyEnableIO, plat::UnitScope::Output, kOutputElement, &output,
                                          sizeof(output)),
               "Cannot setup the output value on the AUHal");
}

void QLXAUHal::setDeviceProperty(quint32 deviceID)
{
    checkError(caAudioUnit()->setProperty(plat::kUnitPropertyCurrentDevice, plat::UnitScope::Global, 0, &deviceID,
                                          sizeof(deviceID)),
               "Unable to setup the input/output device on the HAL");
}

void QLXAUHal::setupAudioUnit()
{
    const std::shared_ptr<AudioDevice> target = deviceFromDeviceIDToSet();
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Initializing %@ from %@",
                       m_forRecording ? "recording" : "playback", target);
    enableIO(true);
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Setup %@ to use %@", nameField(), target);
    setDeviceProperty(idOf(target));
}

void QLXAUHal::instantiateAudioUnit()
{
    QLXAUClass::instantiateAudioUnit();
    setupAudioUnit();
}

std::shared_ptr<AudioDevice> QLXAUHal::deviceFromDeviceIDToSet() const
{
    return AudioDevice::deviceForCoreAudioID(m_deviceIDToSet);
}

std::shared_ptr<AudioDevice> QLXAUHal::device() const
{
    quint32 deviceID = 0;
    quint32 size = sizeof(deviceID);
    checkError(
        caAudioUnit()->getProperty(plat::kUnitPropertyCurrentDevice, plat::UnitScope::Global, 0, &deviceID, &size),
        "Unable to get the current input device from the HAL");
    return AudioDevice::deviceForCoreAudioID(deviceID);
}

void QLXAUHal::setCurrentDevice(const std::shared_ptr<AudioDevice> &device)
{
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Changing device to: %@",
                       device ? device->deviceDescriptionAndID() : QString());
    setDeviceProperty(idOf(device));
    m_deviceIDToSet = idOf(device);
}

quint32 QLXAUHal::sourceOutputNumber() const { return kInputElement; }

// --- streams and formats -------------------------------------------------------------

void QLXAUHal::describeStreams(quint8 section) const
{
    const std::shared_ptr<AudioDevice> target = deviceFromDeviceIDToSet();
    const CAAudioHardwareDevice hardware(idOf(target));
    const QString name = sectionName(section);
    if (!hardware.HasSection(section)) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                           "Won't describe streams for section %d, %@ doesn't have this section", section, this);
        return;
    }
    quint32 count = hardware.GetNumberStreams(section);
    if (count == 0) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "The device has 0 %@ streams", name);
        return;
    }
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "The device %@ has %d %@ streams", target, count,
                       name);
    std::vector<plat::AudioStreamFormat> formats(count);
    hardware.GetCurrentIOProcFormats(section, count, formats.data());
    for (quint32 i = 0; i < count; ++i)
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Format of %@ stream %d: %@", name, i,
                           describeFormat(&formats[i]));
}

std::unique_ptr<plat::AudioStreamFormat> QLXAUHal::getFirstDeviceStreamDescription() const
{
    const std::shared_ptr<AudioDevice> target = deviceFromDeviceIDToSet();
    try {
        const CAAudioHardwareDevice hardware(idOf(target));
        describeStreams(1);
        describeStreams(0);
        const quint8 section = m_forRecording ? 1 : 0;
        quint32 count = 0;
        try {
            count = hardware.GetNumberStreams(section);
        } catch (const CAException &error) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                         "Cannot get the number of streams from %@, error %@, assuming ZERO.", target,
                         StringPascal::osTypeToString(std::uint32_t(error.GetError())));
            count = 0;
        } catch (const std::exception &) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Cannot get the number of streams from %@, assuming ZERO.",
                         target);
            count = 0;
        }
        count = std::min<quint32>(count, 1);
        auto format = std::make_unique<plat::AudioStreamFormat>();
        if (count > 0)
            hardware.GetCurrentIOProcFormats(section, count, format.get());
        return format;
    } catch (const CAException &error) {
        throw plat::Exception(kHalExceptionName,
                              plat::format("Cannot get the audio format of the HAL (%@), Core Audio Error %ld", target,
                                           error.GetError()));
    } catch (const std::exception &) {
        throw plat::Exception(kHalExceptionName, plat::format("Cannot get the audio format of the HAL (%@)", target));
    }
}

plat::AudioStreamFormat QLXAUHal::deviceAudioFormat() const { return *getFirstDeviceStreamDescription(); }

quint32 QLXAUHal::bufferFrameSize() const
{
    mustHaveValidAudioUnit();
    quint32 frames = 0;
    quint32 size = sizeof(frames);
    checkError(
        caAudioUnit()->getProperty(plat::kUnitPropertyBufferFrameSize, plat::UnitScope::Global, 0, &frames, &size),
        "Unable to get the buffer frame size");
    return frames;
}

void QLXAUHal::setOutputFormat(const plat::AudioStreamFormat &format, quint32 bus)
{
    mustHaveValidAudioUnit();
    checkError(caAudioUnit()->setStreamFormat(plat::UnitScope::Output, bus, format), "Unable to set output format");
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Set output format of %@ (bus %d) to %dch, %2f",
                       component() ? component()->name() : QString(), bus, format.channelsPerFrame, format.sampleRate);
}

void QLXAUHal::outputFormat(const plat::AudioStreamFormat &, quint32) {}
