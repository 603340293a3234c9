#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"

#include "QLXShared/Source/CoreAudio/CAAudioHardwareStream.h"
#include "QLXShared/Source/CoreAudio/CAException.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace plat::audio;

namespace {

constexpr quint32 kPlugInBundleID = plat::fourCharCode("oplg");
constexpr quint32 kConfigurationApplication = plat::fourCharCode("capp");
constexpr quint32 kPlugInStatus = plat::fourCharCode("plug");
constexpr quint32 kHogMode = plat::fourCharCode("oink");
constexpr quint32 kSupportsMixing = plat::fourCharCode("mix?");
constexpr quint32 kClockDomain = plat::fourCharCode("clkd");
constexpr quint32 kClockSource = plat::fourCharCode("csrc");
constexpr quint32 kClockSources = plat::fourCharCode("csc#");
constexpr quint32 kClockSourceNameForID = plat::fourCharCode("lcsn");
constexpr quint32 kSolo = plat::fourCharCode("solo");
constexpr quint32 kSubMute = plat::fourCharCode("smut");
constexpr quint32 kSubVolumeScalar = plat::fourCharCode("svlm");
constexpr quint32 kSubVolumeDecibels = plat::fourCharCode("svld");
constexpr quint32 kSubVolumeDecibelsToScalar = plat::fourCharCode("sd2v");
constexpr quint32 kSubVolumeScalarToDecibels = plat::fourCharCode("sv2d");
constexpr quint32 kISubOwnership = plat::fourCharCode("isub");
constexpr quint32 kPlayThru = plat::fourCharCode("thru");
constexpr quint32 kPlayThruSolo = plat::fourCharCode("thrs");
constexpr quint32 kPlayThruVolumeScalar = plat::fourCharCode("mvsc");
constexpr quint32 kPlayThruVolumeDecibels = plat::fourCharCode("mvdb");
constexpr quint32 kPlayThruVolumeScalarToDecibels = plat::fourCharCode("mv2d");
constexpr quint32 kPlayThruVolumeDecibelsToScalar = plat::fourCharCode("mv2s");
constexpr quint32 kPlayThruDestination = plat::fourCharCode("mdds");
constexpr quint32 kPlayThruDestinations = plat::fourCharCode("mdd#");
constexpr quint32 kPlayThruDestinationNameForID = plat::fourCharCode("mddc");
constexpr quint32 kPlayThruStereoPan = plat::fourCharCode("mspn");
constexpr quint32 kPlayThruStereoPanChannels = plat::fourCharCode("msp#");

constexpr quint32 kStreamUsageHeaderSize = 12;

} // namespace

CAAudioHardwareDevice::CAAudioHardwareDevice(CAAudioObjectID deviceID)
    : m_deviceID(deviceID)
{}

CAPropertyAddress CAAudioHardwareDevice::AddressForProperty(quint32 property, quint8 section, quint32 channel)
{
    return CAPropertyAddress {property, CAScopeForSection(section), channel};
}

// --- Core access -------------------------------------------------------------------

quint32 CAAudioHardwareDevice::GetPropertyDataSize(quint32 channel, quint8 section, quint32 property) const
{
    quint32 size = 0;
    CAException::throwIfError(AudioHardware::getPropertyDataSize(
        m_deviceID, AddressForProperty(property, section, channel), 0, nullptr, &size));
    return size;
}

void CAAudioHardwareDevice::GetPropertyData(quint32 channel, quint8 section, quint32 property, quint32 &ioDataSize,
                                            void *outData) const
{
    CAException::throwIfError(AudioHardware::getPropertyData(m_deviceID, AddressForProperty(property, section, channel),
                                                             0, nullptr, &ioDataSize, outData));
}

void CAAudioHardwareDevice::SetPropertyData(quint32 channel, quint8 section, quint32 property, quint32 dataSize,
                                            const void *data, const HardwareTimeStamp *)
{
    CAException::throwIfError(AudioHardware::setPropertyData(m_deviceID, AddressForProperty(property, section, channel),
                                                             0, nullptr, dataSize, data));
}

bool CAAudioHardwareDevice::HasProperty(quint32 channel, quint8 section, quint32 property) const
{
    return AudioHardware::hasProperty(m_deviceID, AddressForProperty(property, section, channel));
}

bool CAAudioHardwareDevice::PropertyIsSettable(quint32 channel, quint8 section, quint32 property) const
{
    bool settable = false;
    CAException::throwIfError(
        AudioHardware::isPropertySettable(m_deviceID, AddressForProperty(property, section, channel), &settable));
    return settable;
}

template <typename T> T CAAudioHardwareDevice::readValue(quint32 channel, quint8 section, quint32 property) const
{
    T value {};
    quint32 size = sizeof(T);
    GetPropertyData(channel, section, property, size, &value);
    return value;
}

template <typename T>
void CAAudioHardwareDevice::writeValue(quint32 channel, quint8 section, quint32 property, const T &value)
{
    SetPropertyData(channel, section, property, sizeof(T), &value);
}

bool CAAudioHardwareDevice::readFlag(quint32 channel, quint8 section, quint32 property) const
{
    return readValue<quint32>(channel, section, property) != 0;
}

void CAAudioHardwareDevice::writeFlag(quint32 channel, quint8 section, quint32 property, bool value)
{
    writeValue<quint32>(channel, section, property, value ? 1u : 0u);
}

QString CAAudioHardwareDevice::readText(quint32 channel, quint8 section, quint32 property) const
{
    QString text;
    quint32 size = sizeof(QString);
    GetPropertyData(channel, section, property, size, &text);
    return text;
}

float CAAudioHardwareDevice::translateFloat(quint32 channel, quint8 section, quint32 property, float value) const
{
    quint32 size = sizeof(float);
    GetPropertyData(channel, section, property, size, &value);
    return value;
}

quint32 CAAudioHardwareDevice::countOf(quint32 channel, quint8 section, quint32 property, quint32 elementSize) const
{
    return GetPropertyDataSize(channel, section, property) / elementSize;
}

void CAAudioHardwareDevice::readSortedIDs(quint32 channel, quint8 section, quint32 property, quint32 &ioCount,
                                          quint32 *outIDs) const
{
    const quint32 count = std::min(ioCount, countOf(channel, section, property, sizeof(quint32)));
    quint32 size = count * quint32(sizeof(quint32));
    if (count > 0)
        GetPropertyData(channel, section, property, size, outIDs);
    ioCount = size / quint32(sizeof(quint32));
    std::sort(outIDs, outIDs + ioCount);
}

quint32 CAAudioHardwareDevice::idAtIndex(quint32 channel, quint8 section, quint32 property, quint32 index) const
{
    const quint32 count = countOf(channel, section, property, sizeof(quint32));
    if (count == 0 || index >= count)
        return 0;
    std::vector<quint32> ids(count);
    quint32 size = count * quint32(sizeof(quint32));
    GetPropertyData(channel, section, property, size, ids.data());
    return index < size / sizeof(quint32) ? ids[index] : 0;
}

QString CAAudioHardwareDevice::nameForID(quint32 channel, quint8 section, quint32 property, quint32 id) const
{
    QString name;
    ValueTranslation translation {&id, sizeof(id), &name, sizeof(QString)};
    quint32 size = sizeof(translation);
    GetPropertyData(channel, section, property, size, &translation);
    return name;
}

// --- Identity and state ----------------------------------------------------------------

QString CAAudioHardwareDevice::CopyName() const
{
    try {
        return readText(0, kCASectionGlobal, selector::kName);
    } catch (const CAException &) {
        return QString();
    }
}

QString CAAudioHardwareDevice::CopyManufacturer() const
{
    return readText(0, kCASectionGlobal, selector::kManufacturer);
}
QString CAAudioHardwareDevice::CopyOwningPlugInBundleID() const
{
    return readText(0, kCASectionGlobal, kPlugInBundleID);
}
QString CAAudioHardwareDevice::CopyUID() const { return readText(0, kCASectionGlobal, selector::kDeviceUID); }
QString CAAudioHardwareDevice::CopyConfigurationApplicationBundleID() const
{
    return readText(0, kCASectionGlobal, kConfigurationApplication);
}
bool CAAudioHardwareDevice::HasModelUID() const { return HasProperty(0, kCASectionGlobal, selector::kModelUID); }
QString CAAudioHardwareDevice::CopyModelUID() const { return readText(0, kCASectionGlobal, selector::kModelUID); }
quint32 CAAudioHardwareDevice::GetTransportType() const
{
    return readValue<quint32>(0, kCASectionGlobal, selector::kTransportType);
}

bool CAAudioHardwareDevice::CanBeDefaultDevice(quint8 section, bool isSystem) const
{
    return readFlag(0, section, isSystem ? selector::kCanBeDefaultSystemDevice : selector::kCanBeDefaultDevice);
}

bool CAAudioHardwareDevice::HasDevicePlugInStatus() const { return HasProperty(0, kCASectionGlobal, kPlugInStatus); }
qint32 CAAudioHardwareDevice::GetDevicePlugInStatus() const
{
    return readValue<qint32>(0, kCASectionGlobal, kPlugInStatus);
}

bool CAAudioHardwareDevice::IsAlive() const
{
    if (!HasProperty(0, kCASectionGlobal, selector::kIsAlive))
        return false;
    return readFlag(0, kCASectionGlobal, selector::kIsAlive);
}

bool CAAudioHardwareDevice::IsRunning() const { return readFlag(0, kCASectionGlobal, selector::kIsRunning); }
void CAAudioHardwareDevice::SetIsRunning(bool isRunning)
{
    writeFlag(0, kCASectionGlobal, selector::kIsRunning, isRunning);
}
bool CAAudioHardwareDevice::IsRunningSomewhere() const
{
    return readFlag(0, kCASectionGlobal, selector::kIsRunningSomewhere);
}
qint32 CAAudioHardwareDevice::GetHogModeOwner() const { return readValue<qint32>(0, kCASectionGlobal, kHogMode); }

bool CAAudioHardwareDevice::TakeHogMode()
{
    qint32 owner = 0;
    SetPropertyData(0, kCASectionGlobal, kHogMode, sizeof(owner), &owner);
    owner = GetHogModeOwner();
    return owner == qint32(::getpid());
}

void CAAudioHardwareDevice::ReleaseHogMode()
{
    const qint32 none = -1;
    SetPropertyData(0, kCASectionGlobal, kHogMode, sizeof(none), &none);
}

bool CAAudioHardwareDevice::SupportsChangingMixability() const
{
    return HasProperty(0, kCASectionGlobal, kSupportsMixing)
           && PropertyIsSettable(0, kCASectionGlobal, kSupportsMixing);
}

bool CAAudioHardwareDevice::IsMixable() const
{
    if (!HasProperty(0, kCASectionGlobal, kSupportsMixing))
        return true;
    return readFlag(0, kCASectionGlobal, kSupportsMixing);
}

void CAAudioHardwareDevice::SetIsMixable(bool isMixable) { writeFlag(0, kCASectionGlobal, kSupportsMixing, isMixable); }
bool CAAudioHardwareDevice::HasIsConnectedStatus(quint8 section) const
{
    return HasProperty(0, section, selector::kIsConnected);
}
bool CAAudioHardwareDevice::GetIsConnectedStatus(quint8 section) const
{
    return readFlag(0, section, selector::kIsConnected);
}
bool CAAudioHardwareDevice::HasPreferredStereoChannels(quint8 section) const
{
    return HasProperty(0, section, selector::kPreferredStereoChannels);
}

void CAAudioHardwareDevice::GetPreferredStereoChannels(quint8 section, quint32 &left, quint32 &right) const
{
    quint32 pair[2] = {0, 0};
    quint32 size = sizeof(pair);
    GetPropertyData(0, section, selector::kPreferredStereoChannels, size, pair);
    left = pair[0];
    right = pair[1];
}

void CAAudioHardwareDevice::SetPreferredStereoChannels(quint8 section, quint32 left, quint32 right)
{
    const quint32 pair[2] = {left, right};
    SetPropertyData(0, section, selector::kPreferredStereoChannels, sizeof(pair), pair);
}

quint32 CAAudioHardwareDevice::GetNumberRelatedDevices() const
{
    if (!HasProperty(0, kCASectionGlobal, selector::kRelatedDevices))
        return 0;
    return countOf(0, kCASectionGlobal, selector::kRelatedDevices, sizeof(CAAudioObjectID));
}

void CAAudioHardwareDevice::GetRelatedDevices(quint32 &ioCount, CAAudioObjectID *outIDs) const
{
    const quint32 count = std::min(ioCount, GetNumberRelatedDevices());
    quint32 size = count * quint32(sizeof(CAAudioObjectID));
    if (count > 0)
        GetPropertyData(0, kCASectionGlobal, selector::kRelatedDevices, size, outIDs);
    ioCount = size / quint32(sizeof(CAAudioObjectID));
}

CAAudioObjectID CAAudioHardwareDevice::GetRelatedDeviceByIndex(quint32 index) const
{
    if (GetNumberRelatedDevices() == 0)
        return 0;
    return idAtIndex(0, kCASectionGlobal, selector::kRelatedDevices, index);
}

quint32 CAAudioHardwareDevice::GetLatency(quint8 section) const
{
    return readValue<quint32>(0, section, selector::kLatency);
}
quint32 CAAudioHardwareDevice::GetSafetyOffset(quint8 section) const
{
    return readValue<quint32>(0, section, selector::kSafetyOffset);
}
bool CAAudioHardwareDevice::HasClockDomain() const { return HasProperty(0, kCASectionGlobal, kClockDomain); }
quint32 CAAudioHardwareDevice::GetClockDomain() const { return readValue<quint32>(0, kCASectionGlobal, kClockDomain); }

// --- Clock, rate and buffer size -------------------------------------------------------------

bool CAAudioHardwareDevice::HasClockSourceControl() const { return HasProperty(0, kCASectionGlobal, kClockSource); }
bool CAAudioHardwareDevice::ClockSourceControlIsSettable() const
{
    return PropertyIsSettable(0, kCASectionGlobal, kClockSource);
}
quint32 CAAudioHardwareDevice::GetCurrentClockSourceID() const
{
    return readValue<quint32>(0, kCASectionGlobal, kClockSource);
}
void CAAudioHardwareDevice::SetCurrentClockSourceByID(quint32 id) { writeValue(0, kCASectionGlobal, kClockSource, id); }

quint32 CAAudioHardwareDevice::GetNumberAvailableClockSources() const
{
    if (!HasClockSourceControl())
        return 0;
    return countOf(0, kCASectionGlobal, kClockSources, sizeof(quint32));
}

void CAAudioHardwareDevice::GetAvailableClockSources(quint32 &ioCount, quint32 *outIDs) const
{
    if (!HasClockSourceControl()) {
        ioCount = 0;
        return;
    }
    readSortedIDs(0, kCASectionGlobal, kClockSources, ioCount, outIDs);
}

quint32 CAAudioHardwareDevice::GetAvailableClockSourceByIndex(quint32 index) const
{
    if (GetNumberAvailableClockSources() == 0)
        return 0;
    return idAtIndex(0, kCASectionGlobal, kClockSources, index);
}

QString CAAudioHardwareDevice::CopyClockSourceNameForID(quint32 id) const
{
    return nameForID(0, kCASectionGlobal, kClockSourceNameForID, id);
}

double CAAudioHardwareDevice::GetActualSampleRate() const
{
    return readValue<double>(0, kCASectionGlobal, selector::kActualSampleRate);
}
double CAAudioHardwareDevice::GetNominalSampleRate() const
{
    return readValue<double>(0, kCASectionGlobal, selector::kNominalSampleRate);
}
void CAAudioHardwareDevice::SetNominalSampleRate(double rate)
{
    writeValue(0, kCASectionGlobal, selector::kNominalSampleRate, rate);
}

quint32 CAAudioHardwareDevice::GetNumberNominalSampleRateRanges() const
{
    return countOf(0, kCASectionGlobal, selector::kAvailableNominalSampleRates, sizeof(ValueRange));
}

void CAAudioHardwareDevice::GetNominalSampleRateRanges(quint32 &ioCount, ValueRange *outRanges) const
{
    quint32 size = ioCount * quint32(sizeof(ValueRange));
    GetPropertyData(0, kCASectionGlobal, selector::kAvailableNominalSampleRates, size, outRanges);
    ioCount = size / quint32(sizeof(ValueRange));
}

void CAAudioHardwareDevice::GetNominalSampleRateRangeByIndex(quint32 index, double &minimum, double &maximum) const
{
    quint32 count = GetNumberNominalSampleRateRanges();
    if (index >= count)
        throw CAException(kHardwareIllegalOperationError);
    std::vector<ValueRange> ranges(count);
    GetNominalSampleRateRanges(count, ranges.data());
    if (index >= count)
        throw CAException(kHardwareIllegalOperationError);
    minimum = ranges[index].minimum;
    maximum = ranges[index].maximum;
}

bool CAAudioHardwareDevice::IsValidNominalSampleRate(double rate) const
{
    quint32 count = GetNumberNominalSampleRateRanges();
    if (count == 0)
        return false;
    std::vector<ValueRange> ranges(count);
    GetNominalSampleRateRanges(count, ranges.data());
    for (quint32 i = 0; i < count; ++i) {
        if (ranges[i].minimum <= rate && rate <= ranges[i].maximum)
            return true;
    }
    return false;
}

quint32 CAAudioHardwareDevice::GetIOBufferSize() const
{
    return readValue<quint32>(0, kCASectionGlobal, selector::kBufferFrameSize);
}
void CAAudioHardwareDevice::SetIOBufferSize(quint32 frames)
{
    writeValue(0, kCASectionGlobal, selector::kBufferFrameSize, frames);
}
bool CAAudioHardwareDevice::UsesVariableIOBufferSizes() const
{
    return HasProperty(0, kCASectionGlobal, selector::kUsesVariableBufferFrameSizes);
}
quint32 CAAudioHardwareDevice::GetMaximumVariableIOBufferSize() const
{
    return readValue<quint32>(0, kCASectionGlobal, selector::kUsesVariableBufferFrameSizes);
}

void CAAudioHardwareDevice::GetIOBufferSizeRange(quint32 &minimum, quint32 &maximum) const
{
    ValueRange range;
    quint32 size = sizeof(range);
    GetPropertyData(0, kCASectionGlobal, selector::kBufferFrameSizeRange, size, &range);
    minimum = quint32(range.minimum);
    maximum = quint32(range.maximum);
}

// --- I/O procedures and time ---------------------------------------------------------

IOProcId CAAudioHardwareDevice::CreateIOProcID(IOProc proc, void *clientData)
{
    IOProcId procID = 0;
    CAException::throwIfError(AudioHardware::createIOProcId(m_deviceID, proc, clientData, &procID));
    return procID;
}

void CAAudioHardwareDevice::DestroyIOProcID(IOProcId procID)
{
    CAException::throwIfError(AudioHardware::destroyIOProcId(m_deviceID, procID));
}

void CAAudioHardwareDevice::AddIOProc(IOProc proc, void *clientData) { m_ioProcID = CreateIOProcID(proc, clientData); }

void CAAudioHardwareDevice::RemoveIOProc(IOProc)
{
    CAException::throwIfError(AudioHardware::destroyIOProcId(m_deviceID, m_ioProcID));
}

void CAAudioHardwareDevice::StartIOProc(IOProcId procID)
{
    CAException::throwIfError(AudioHardware::deviceStart(m_deviceID, procID));
}
void CAAudioHardwareDevice::StopIOProc(IOProcId procID)
{
    CAException::throwIfError(AudioHardware::deviceStop(m_deviceID, procID));
}

void CAAudioHardwareDevice::StartIOProcAtTime(IOProcId procID, HardwareTimeStamp &ioStartTime, bool isInput,
                                              bool ignoreHardware)
{
    const quint32 flags = (isInput ? kStartTimeFlagIsInput : 0)
                          | (ignoreHardware ? kStartTimeFlagDontConsultDevice : 0);
    CAException::throwIfError(AudioHardware::deviceStartAtTime(m_deviceID, procID, &ioStartTime, flags));
}

void CAAudioHardwareDevice::GetCurrentTime(HardwareTimeStamp &outTime) const
{
    CAException::throwIfError(AudioHardware::deviceGetCurrentTime(m_deviceID, &outTime));
}

void CAAudioHardwareDevice::TranslateTime(const HardwareTimeStamp &inTime, HardwareTimeStamp &outTime) const
{
    CAException::throwIfError(AudioHardware::deviceTranslateTime(m_deviceID, &inTime, &outTime));
}

void CAAudioHardwareDevice::GetNearestStartTime(HardwareTimeStamp &ioTime, bool isInput, bool ignoreHardware) const
{
    const quint32 flags = (isInput ? kStartTimeFlagIsInput : 0)
                          | (ignoreHardware ? kStartTimeFlagDontConsultDevice : 0);
    CAException::throwIfError(AudioHardware::deviceGetNearestStartTime(m_deviceID, &ioTime, flags));
}

void CAAudioHardwareDevice::GetIOProcStreamUsage(IOProcId procID, quint8 section, bool *outStreamIsOn) const
{
    const quint32 streams = GetNumberStreams(section);
    QByteArray record(qsizetype(kStreamUsageHeaderSize + 4 * streams), '\0');
    std::memcpy(record.data(), &procID, sizeof(procID));
    std::memcpy(record.data() + 8, &streams, sizeof(streams));
    quint32 size = quint32(record.size());
    GetPropertyData(0, section, selector::kIOProcStreamUsage, size, record.data());
    quint32 returned = 0;
    std::memcpy(&returned, record.constData() + 8, sizeof(returned));
    for (quint32 i = 0; i < std::min(returned, streams); ++i) {
        quint32 word = 0;
        std::memcpy(&word, record.constData() + kStreamUsageHeaderSize + 4 * i, sizeof(word));
        outStreamIsOn[i] = word != 0;
    }
}

void CAAudioHardwareDevice::SetIOProcStreamUsage(IOProcId procID, quint8 section, const bool *streamIsOn)
{
    const quint32 streams = GetNumberStreams(section);
    QByteArray record(qsizetype(kStreamUsageHeaderSize + 4 * streams), '\0');
    std::memcpy(record.data(), &procID, sizeof(procID));
    std::memcpy(record.data() + 8, &streams, sizeof(streams));
    for (quint32 i = 0; i < streams; ++i) {
        const quint32 word = streamIsOn[i] ? 1 : 0;
        std::memcpy(record.data() + kStreamUsageHeaderSize + 4 * i, &word, sizeof(word));
    }
    SetPropertyData(0, section, selector::kIOProcStreamUsage, quint32(record.size()), record.constData());
}

// --- Streams and formats -------------------------------------------------------------

quint32 CAAudioHardwareDevice::GetNumberStreams(quint8 section) const
{
    return countOf(0, section, selector::kStreams, sizeof(CAAudioObjectID));
}

bool CAAudioHardwareDevice::HasSection(quint8 section) const { return GetNumberStreams(section) != 0; }

void CAAudioHardwareDevice::GetStreams(quint8 section, quint32 &ioCount, CAAudioObjectID *outIDs) const
{
    readSortedIDs(0, section, selector::kStreams, ioCount, outIDs);
}

CAAudioObjectID CAAudioHardwareDevice::GetStreamByIndex(quint8 section, quint32 index) const
{
    const quint32 count = GetNumberStreams(section);
    if (count == 0 || index >= count)
        return 0;
    std::vector<CAAudioObjectID> ids(count);
    quint32 got = count;
    GetStreams(section, got, ids.data());
    return index < got ? ids[index] : 0;
}

quint32 CAAudioHardwareDevice::GetTotalNumberChannels(quint8 section) const
{
    const quint32 size = GetPropertyDataSize(0, section, selector::kStreamConfiguration);
    std::vector<quint64> storage((size + sizeof(quint64) - 1) / sizeof(quint64) + 1, 0);
    quint32 ioSize = size;
    GetPropertyData(0, section, selector::kStreamConfiguration, ioSize, storage.data());
    const auto *list = reinterpret_cast<const HardwareBufferList *>(storage.data());
    quint32 total = 0;
    if (ioSize >= sizeof(quint32)) {
        const std::size_t fits = (ioSize - offsetof(HardwareBufferList, buffers)) / sizeof(HardwareBuffer);
        for (quint32 i = 0; i < list->numberBuffers && i < fits; ++i)
            total += list->buffers[i].channelCount;
    }
    return total;
}

void CAAudioHardwareDevice::readFormats(quint8 section, quint32 &ioCount, plat::AudioStreamFormat *outFormats,
                                        bool physical) const
{
    ioCount = std::min(ioCount, GetNumberStreams(section));
    for (quint32 i = 0; i < ioCount; ++i) {
        const CAAudioHardwareStream stream(GetStreamByIndex(section, i));
        if (physical)
            stream.GetCurrentPhysicalFormat(outFormats[i]);
        else
            stream.GetCurrentIOProcFormat(outFormats[i]);
    }
}

void CAAudioHardwareDevice::GetCurrentIOProcFormats(quint8 section, quint32 &ioCount,
                                                    plat::AudioStreamFormat *outFormats) const
{
    readFormats(section, ioCount, outFormats, false);
}

void CAAudioHardwareDevice::GetCurrentPhysicalFormats(quint8 section, quint32 &ioCount,
                                                      plat::AudioStreamFormat *outFormats) const
{
    readFormats(section, ioCount, outFormats, true);
}

// --- Controls ---------------------------------------------------------------------------

bool CAAudioHardwareDevice::HasMuteControl(quint32 c, quint8 s) const { return HasProperty(c, s, selector::kMute); }
bool CAAudioHardwareDevice::MuteControlIsSettable(quint32 c, quint8 s) const
{
    return PropertyIsSettable(c, s, selector::kMute);
}
bool CAAudioHardwareDevice::GetMuteControlValue(quint32 c, quint8 s) const { return readFlag(c, s, selector::kMute); }
void CAAudioHardwareDevice::SetMuteControlValue(quint32 c, quint8 s, bool v) { writeFlag(c, s, selector::kMute, v); }
bool CAAudioHardwareDevice::HasSoloControl(quint32 c, quint8 s) const { return HasProperty(c, s, kSolo); }
bool CAAudioHardwareDevice::SoloControlIsSettable(quint32 c, quint8 s) const { return PropertyIsSettable(c, s, kSolo); }
bool CAAudioHardwareDevice::GetSoloControlValue(quint32 c, quint8 s) const { return readFlag(c, s, kSolo); }
void CAAudioHardwareDevice::SetSoloControlValue(quint32 c, quint8 s, bool v) { writeFlag(c, s, kSolo, v); }

bool CAAudioHardwareDevice::HasVolumeControl(quint32 c, quint8 s) const
{
    return HasProperty(c, s, selector::kVolumeScalar);
}
bool CAAudioHardwareDevice::VolumeControlIsSettable(quint32 c, quint8 s) const
{
    return PropertyIsSettable(c, s, selector::kVolumeScalar);
}
float CAAudioHardwareDevice::GetVolumeControlScalarValue(quint32 c, quint8 s) const
{
    return readValue<float>(c, s, selector::kVolumeScalar);
}
void CAAudioHardwareDevice::SetVolumeControlScalarValue(quint32 c, quint8 s, float v)
{
    writeValue(c, s, selector::kVolumeScalar, v);
}
float CAAudioHardwareDevice::GetVolumeControlDecibelValue(quint32 c, quint8 s) const
{
    return readValue<float>(c, s, selector::kVolumeDecibels);
}
void CAAudioHardwareDevice::SetVolumeControlDecibelValue(quint32 c, quint8 s, float v)
{
    writeValue(c, s, selector::kVolumeDecibels, v);
}
float CAAudioHardwareDevice::GetVolumeControlScalarForDecibelValue(quint32 c, quint8 s, float dB) const
{
    return translateFloat(c, s, selector::kVolumeDecibelsToScalar, dB);
}
float CAAudioHardwareDevice::GetVolumeControlDecibelForScalarValue(quint32 c, quint8 s, float v) const
{
    return translateFloat(c, s, selector::kVolumeScalarToDecibels, v);
}

namespace {
// 1 − f, formed in double precision and rounded to single.
float oneMinus(float floorScalar) { return float(1.0 - double(floorScalar)); }
} // namespace

float CAAudioHardwareDevice::GetVolumeControlScalarValueClamped(quint32 c, quint8 s, float minDB) const
{
    const float f = GetVolumeControlScalarForDecibelValue(c, s, minDB);
    const float current = GetVolumeControlScalarValue(c, s);
    return current >= f ? (current - f) / oneMinus(f) : 0.0f;
}

void CAAudioHardwareDevice::SetVolumeControlScalarValueClamped(quint32 c, quint8 s, float v, float minDB)
{
    const float f = GetVolumeControlScalarForDecibelValue(c, s, minDB);
    SetVolumeControlScalarValue(c, s, v > 0 ? f + oneMinus(f) * v : 0.0f);
}

float CAAudioHardwareDevice::GetVolumeControlDecibelValueClamped(quint32 c, quint8 s, float minDB) const
{
    const float d = GetVolumeControlDecibelValue(c, s);
    return minDB > d ? GetVolumeControlDecibelForScalarValue(c, s, 0.0f) : d;
}

void CAAudioHardwareDevice::SetVolumeControlDecibelValueClamped(quint32 c, quint8 s, float v, float minDB)
{
    SetVolumeControlDecibelValue(c, s, v < minDB ? GetVolumeControlDecibelForScalarValue(c, s, 0.0f) : v);
}

float CAAudioHardwareDevice::GetVolumeControlScalarForDecibelValueClamped(quint32 c, quint8 s, float dB,
                                                                          float minDB) const
{
    if (!(dB >= minDB))
        return 0.0f;
    const float f = GetVolumeControlScalarForDecibelValue(c, s, minDB);
    return (GetVolumeControlScalarForDecibelValue(c, s, dB) - f) / oneMinus(f);
}

float CAAudioHardwareDevice::GetVolumeControlDecibelForScalarValueClamped(quint32 c, quint8 s, float v,
                                                                          float minDB) const
{
    if (!(v > 0))
        return GetVolumeControlDecibelForScalarValue(c, s, v);
    const float f = GetVolumeControlScalarForDecibelValue(c, s, minDB);
    return GetVolumeControlDecibelForScalarValue(c, s, f + oneMinus(f) * v);
}

bool CAAudioHardwareDevice::HasDataSourceControl(quint32 c, quint8 s) const
{
    return HasProperty(c, s, selector::kDataSource);
}
bool CAAudioHardwareDevice::DataSourceControlIsSettable(quint32 c, quint8 s) const
{
    return PropertyIsSettable(c, s, selector::kDataSource);
}
quint32 CAAudioHardwareDevice::GetCurrentDataSourceID(quint32 c, quint8 s) const
{
    return readValue<quint32>(c, s, selector::kDataSource);
}
void CAAudioHardwareDevice::SetCurrentDataSourceByID(quint32 c, quint8 s, quint32 id)
{
    writeValue(c, s, selector::kDataSource, id);
}
quint32 CAAudioHardwareDevice::GetNumberAvailableDataSources(quint32 c, quint8 s) const
{
    if (!HasDataSourceControl(c, s))
        return 0;
    return countOf(c, s, selector::kDataSources, sizeof(quint32));
}
void CAAudioHardwareDevice::GetAvailableDataSources(quint32 c, quint8 s, quint32 &ioCount, quint32 *outIDs) const
{
    if (!HasDataSourceControl(c, s)) {
        ioCount = 0;
        return;
    }
    readSortedIDs(c, s, selector::kDataSources, ioCount, outIDs);
}
quint32 CAAudioHardwareDevice::GetAvailableDataSourceByIndex(quint32 c, quint8 s, quint32 index) const
{
    if (GetNumberAvailableDataSources(c, s) == 0)
        return 0;
    return idAtIndex(c, s, selector::kDataSources, index);
}
QString CAAudioHardwareDevice::CopyDataSourceNameForID(quint32 c, quint8 s, quint32 id) const
{
    return nameForID(c, s, selector::kDataSourceNameForID, id);
}

bool CAAudioHardwareDevice::HasSubMuteControl(quint32 c, quint8 s) const { return HasProperty(c, s, kSubMute); }
bool CAAudioHardwareDevice::SubMuteControlIsSettable(quint32 c, quint8 s) const
{
    return PropertyIsSettable(c, s, kSubMute);
}
bool CAAudioHardwareDevice::GetSubMuteControlValue(quint32 c, quint8 s) const { return readFlag(c, s, kSubMute); }
void CAAudioHardwareDevice::SetSubMuteControlValue(quint32 c, quint8 s, bool v) { writeFlag(c, s, kSubMute, v); }
bool CAAudioHardwareDevice::HasSubVolumeControl(quint32 c, quint8 s) const
{
    return HasProperty(c, s, kSubVolumeScalar);
}
bool CAAudioHardwareDevice::SubVolumeControlIsSettable(quint32 c, quint8 s) const
{
    return PropertyIsSettable(c, s, kSubVolumeScalar);
}
float CAAudioHardwareDevice::GetSubVolumeControlScalarValue(quint32 c, quint8 s) const
{
    return readValue<float>(c, s, kSubVolumeScalar);
}
float CAAudioHardwareDevice::GetSubVolumeControlDecibelValue(quint32 c, quint8 s) const
{
    return readValue<float>(c, s, kSubVolumeDecibels);
}
void CAAudioHardwareDevice::SetSubVolumeControlScalarValue(quint32 c, quint8 s, float v)
{
    writeValue(c, s, kSubVolumeScalar, v);
}
void CAAudioHardwareDevice::SetSubVolumeControlDecibelValue(quint32 c, quint8 s, float v)
{
    writeValue(c, s, kSubVolumeDecibels, v);
}
float CAAudioHardwareDevice::GetSubVolumeControlScalarForDecibelValue(quint32 c, quint8 s, float dB) const
{
    return translateFloat(c, s, kSubVolumeDecibelsToScalar, dB);
}
float CAAudioHardwareDevice::GetSubVolumeControlDecibelForScalarValue(quint32 c, quint8 s, float v) const
{
    return translateFloat(c, s, kSubVolumeScalarToDecibels, v);
}

bool CAAudioHardwareDevice::HasISubOwnershipControl() const { return HasProperty(0, kCASectionOutput, kISubOwnership); }
bool CAAudioHardwareDevice::ISubOwnershipControlIsSettable() const
{
    return PropertyIsSettable(0, kCASectionOutput, kISubOwnership);
}
bool CAAudioHardwareDevice::GetISubOwnershipControlValue() const
{
    return readFlag(0, kCASectionOutput, kISubOwnership);
}
void CAAudioHardwareDevice::SetISubOwnershipControlValue(bool v) { writeFlag(0, kCASectionOutput, kISubOwnership, v); }

bool CAAudioHardwareDevice::HasPlayThruOnOffControl(quint32 c) const
{
    return HasProperty(c, kCASectionInput, kPlayThru);
}
bool CAAudioHardwareDevice::PlayThruOnOffControlIsSettable(quint32 c) const
{
    return PropertyIsSettable(c, kCASectionInput, kPlayThru);
}
bool CAAudioHardwareDevice::GetPlayThruOnOffControlValue(quint32 c) const
{
    return readFlag(c, kCASectionInput, kPlayThru);
}
void CAAudioHardwareDevice::SetPlayThruOnOffControlValue(quint32 c, bool v)
{
    writeFlag(c, kCASectionInput, kPlayThru, v);
}
bool CAAudioHardwareDevice::HasPlayThruSoloControl(quint32 c) const
{
    return HasProperty(c, kCASectionInput, kPlayThruSolo);
}
bool CAAudioHardwareDevice::PlayThruSoloControlIsSettable(quint32 c) const
{
    return PropertyIsSettable(c, kCASectionInput, kPlayThruSolo);
}
bool CAAudioHardwareDevice::GetPlayThruSoloControlValue(quint32 c) const
{
    return readFlag(c, kCASectionInput, kPlayThruSolo);
}
void CAAudioHardwareDevice::SetPlayThruSoloControlValue(quint32 c, bool v)
{
    writeFlag(c, kCASectionInput, kPlayThruSolo, v);
}
bool CAAudioHardwareDevice::HasPlayThruVolumeControl(quint32 c) const
{
    return HasProperty(c, kCASectionInput, kPlayThruVolumeScalar);
}
bool CAAudioHardwareDevice::PlayThruVolumeControlIsSettable(quint32 c) const
{
    return PropertyIsSettable(c, kCASectionInput, kPlayThruVolumeScalar);
}
float CAAudioHardwareDevice::GetPlayThruVolumeControlScalarValue(quint32 c) const
{
    return readValue<float>(c, kCASectionInput, kPlayThruVolumeScalar);
}
float CAAudioHardwareDevice::GetPlayThruVolumeControlDecibelValue(quint32 c) const
{
    return readValue<float>(c, kCASectionInput, kPlayThruVolumeDecibels);
}
void CAAudioHardwareDevice::SetPlayThruVolumeControlScalarValue(quint32 c, float v)
{
    writeValue(c, kCASectionInput, kPlayThruVolumeScalar, v);
}
void CAAudioHardwareDevice::SetPlayThruVolumeControlDecibelValue(quint32 c, float v)
{
    writeValue(c, kCASectionInput, kPlayThruVolumeDecibels, v);
}
float CAAudioHardwareDevice::GetPlayThruVolumeControlScalarForDecibelValue(quint32 c, float dB) const
{
    return translateFloat(c, kCASectionInput, kPlayThruVolumeDecibelsToScalar, dB);
}
float CAAudioHardwareDevice::GetPlayThruVolumeControlDecibelForScalarValue(quint32 c, float v) const
{
    return translateFloat(c, kCASectionInput, kPlayThruVolumeScalarToDecibels, v);
}
bool CAAudioHardwareDevice::HasPlayThruDataDestinationControl(quint32 c) const
{
    return HasProperty(c, kCASectionInput, kPlayThruDestination);
}
bool CAAudioHardwareDevice::PlayThruDataDestinationControlIsSettable(quint32 c) const
{
    return PropertyIsSettable(c, kCASectionInput, kPlayThruDestination);
}
quint32 CAAudioHardwareDevice::GetCurrentPlayThruDataDestinationID(quint32 c) const
{
    return readValue<quint32>(c, kCASectionInput, kPlayThruDestination);
}
void CAAudioHardwareDevice::SetCurrentPlayThruDataDestinationByID(quint32 c, quint32 id)
{
    writeValue(c, kCASectionInput, kPlayThruDestination, id);
}
quint32 CAAudioHardwareDevice::GetNumberAvailablePlayThruDataDestinations(quint32 c) const
{
    if (!HasPlayThruDataDestinationControl(c))
        return 0;
    return countOf(c, kCASectionInput, kPlayThruDestinations, sizeof(quint32));
}
void CAAudioHardwareDevice::GetAvailablePlayThruDataDestinations(quint32 c, quint32 &ioCount, quint32 *outIDs) const
{
    if (!HasPlayThruDataDestinationControl(c)) {
        ioCount = 0;
        return;
    }
    readSortedIDs(c, kCASectionInput, kPlayThruDestinations, ioCount, outIDs);
}
quint32 CAAudioHardwareDevice::GetAvailablePlayThruDataDestinationByIndex(quint32 c, quint32 index) const
{
    if (GetNumberAvailablePlayThruDataDestinations(c) == 0)
        return 0;
    return idAtIndex(c, kCASectionInput, kPlayThruDestinations, index);
}
QString CAAudioHardwareDevice::CopyPlayThruDataDestinationNameForID(quint32 c, quint32 id) const
{
    return nameForID(c, kCASectionInput, kPlayThruDestinationNameForID, id);
}
bool CAAudioHardwareDevice::HasPlayThruStereoPanControl(quint32 c) const
{
    return HasProperty(c, kCASectionInput, kPlayThruStereoPan);
}
bool CAAudioHardwareDevice::PlayThruStereoPanControlIsSettable(quint32 c) const
{
    return PropertyIsSettable(c, kCASectionInput, kPlayThruStereoPan);
}
float CAAudioHardwareDevice::GetPlayThruStereoPanControlValue(quint32 c) const
{
    return readValue<float>(c, kCASectionInput, kPlayThruStereoPan);
}
void CAAudioHardwareDevice::SetPlayThruStereoPanControlValue(quint32 c, float v)
{
    writeValue(c, kCASectionInput, kPlayThruStereoPan, v);
}
void CAAudioHardwareDevice::GetPlayThruStereoPanControlChannels(quint32 c, quint32 &left, quint32 &right) const
{
    quint32 pair[2] = {0, 0};
    quint32 size = sizeof(pair);
    GetPropertyData(c, kCASectionInput, kPlayThruStereoPanChannels, size, pair);
    left = pair[0];
    right = pair[1];
}

// --- Listeners ---------------------------------------------------------------------------

void CAAudioHardwareDevice::AddPropertyListener(quint32 channel, quint8 section, quint32 property,
                                                PropertyListenerProc proc, void *clientData)
{
    CAException::throwIfError(AudioHardware::addPropertyListener(
        m_deviceID, AddressForProperty(property, section, channel), proc, clientData));
}

void CAAudioHardwareDevice::RemovePropertyListener(quint32 channel, quint8 section, quint32 property,
                                                   PropertyListenerProc proc, void *clientData)
{
    CAException::throwIfError(AudioHardware::removePropertyListener(
        m_deviceID, AddressForProperty(property, section, channel), proc, clientData));
}

void CAAudioHardwareDevice::AddPropertyListenerBlock(quint32 channel, quint8 section, quint32 property,
                                                     const plat::DispatchQueuePtr &queue,
                                                     const PropertyListenerBlockPtr &block)
{
    CAException::throwIfError(AudioHardware::addPropertyListenerBlock(
        m_deviceID, AddressForProperty(property, section, channel), queue, block));
}

void CAAudioHardwareDevice::RemovePropertyListenerBlock(quint32 channel, quint8 section, quint32 property,
                                                        const plat::DispatchQueuePtr &queue,
                                                        const PropertyListenerBlockPtr &block)
{
    CAException::throwIfError(AudioHardware::removePropertyListenerBlock(
        m_deviceID, AddressForProperty(property, section, channel), queue, block));
}

QString CAAudioHardwareDevice::NameForTransportType(quint32 transportType)
{
    switch (transportType) {
    case kTransportTypeUnknown: return QStringLiteral("Unknown");
    case kTransportTypeBuiltIn: return QStringLiteral("Built-In");
    case kTransportTypePCI: return QStringLiteral("PCI");
    case kTransportTypeUSB: return QStringLiteral("USB");
    case kTransportTypeFireWire: return QStringLiteral("FireWire");
    case kTransportTypeNetwork: return QStringLiteral("Network");
    case kTransportTypeWireless: return QStringLiteral("Wireless");
    case kTransportTypeOther: return QStringLiteral("Other");
    case kTransportTypeVirtual: return QStringLiteral("Virtual");
    case kTransportTypeBluetooth: return QStringLiteral("Bluetooth");
    default: {
        const char text[4] = {char(transportType >> 24), char(transportType >> 16), char(transportType >> 8),
                              char(transportType)};
        return QString::fromLatin1(text, 4);
    }
    }
}

void CAAudioHardwareDevice::GetNameForTransportType(quint32 transportType, char *text, std::size_t capacity)
{
    if (!text || capacity == 0)
        return;
    const QByteArray name = NameForTransportType(transportType).toLatin1();
    const std::size_t length = std::min<std::size_t>(std::size_t(name.size()), capacity - 1);
    std::memcpy(text, name.constData(), length);
    text[length] = '\0';
}
