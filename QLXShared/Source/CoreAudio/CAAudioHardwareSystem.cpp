#include "QLXShared/Source/CoreAudio/CAAudioHardwareSystem.h"

#include "QLXShared/Source/CoreAudio/CAException.h"

#include <vector>

using namespace plat::audio;

namespace {

constexpr quint32 kRunLoop = plat::fourCharCode("rnlp");
constexpr quint32 kBootChimeDecibels = plat::fourCharCode("bbvd");
constexpr quint32 kBootChimeScalar = plat::fourCharCode("bbvs");
constexpr quint32 kBootChimeDecibelRange = plat::fourCharCode("bbd#");
constexpr quint32 kBootChimeScalarToDecibels = plat::fourCharCode("bv2d");
constexpr quint32 kBootChimeDecibelsToScalar = plat::fourCharCode("bd2v");
constexpr quint32 kSleepingIsAllowed = plat::fourCharCode("slep");

template <typename T> T readValue(quint32 property)
{
    T value {};
    quint32 size = sizeof(T);
    CAAudioHardwareSystem::GetPropertyData(property, size, &value);
    return value;
}

template <typename T> void writeValue(quint32 property, const T &value)
{
    CAAudioHardwareSystem::SetPropertyData(property, sizeof(T), &value);
}

float translate(quint32 property, float value)
{
    quint32 size = sizeof(value);
    CAAudioHardwareSystem::GetPropertyData(property, size, &value);
    return value;
}

std::vector<CAAudioObjectID> deviceList()
{
    const quint32 count = CAAudioHardwareSystem::GetNumberDevices();
    std::vector<CAAudioObjectID> ids(count);
    quint32 size = count * quint32(sizeof(CAAudioObjectID));
    if (count > 0)
        CAAudioHardwareSystem::GetPropertyData(selector::kDevices, size, ids.data());
    ids.resize(size / sizeof(CAAudioObjectID));
    return ids;
}

quint32 defaultSelector(bool isInput, bool isSystem)
{
    if (isInput)
        return selector::kDefaultInputDevice;
    return isSystem ? selector::kDefaultSystemOutputDevice : selector::kDefaultOutputDevice;
}

} // namespace

CAPropertyAddress CAAudioHardwareSystem::AddressForProperty(quint32 property)
{
    return CAPropertyAddress {property, kScopeGlobal, kElementMaster};
}

quint32 CAAudioHardwareSystem::GetPropertyDataSize(quint32 property)
{
    quint32 size = 0;
    CAException::throwIfError(
        AudioHardware::getPropertyDataSize(kSystemObjectId, AddressForProperty(property), 0, nullptr, &size));
    return size;
}

void CAAudioHardwareSystem::GetPropertyData(quint32 property, quint32 &ioDataSize, void *outData)
{
    CAException::throwIfError(AudioHardware::getPropertyData(kSystemObjectId, AddressForProperty(property), 0, nullptr,
                                                             &ioDataSize, outData));
}

void CAAudioHardwareSystem::SetPropertyData(quint32 property, quint32 dataSize, const void *data)
{
    CAException::throwIfError(
        AudioHardware::setPropertyData(kSystemObjectId, AddressForProperty(property), 0, nullptr, dataSize, data));
}

bool CAAudioHardwareSystem::HasProperty(quint32 property)
{
    return AudioHardware::hasProperty(kSystemObjectId, AddressForProperty(property));
}

bool CAAudioHardwareSystem::PropertyIsSettable(quint32 property)
{
    bool settable = false;
    CAException::throwIfError(
        AudioHardware::isPropertySettable(kSystemObjectId, AddressForProperty(property), &settable));
    return settable;
}

quint32 CAAudioHardwareSystem::GetNumberDevices()
{
    return GetPropertyDataSize(selector::kDevices) / quint32(sizeof(CAAudioObjectID));
}

CAAudioObjectID CAAudioHardwareSystem::GetDeviceAtIndex(quint32 index)
{
    const std::vector<CAAudioObjectID> ids = deviceList();
    return index < ids.size() ? ids[index] : 0;
}

quint32 CAAudioHardwareSystem::GetIndexForDevice(CAAudioObjectID deviceID)
{
    const std::vector<CAAudioObjectID> ids = deviceList();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == deviceID)
            return quint32(i);
    }
    return 0xFFFFFFFF;
}

CAAudioObjectID CAAudioHardwareSystem::GetDeviceForUID(const QString &uid)
{
    CAAudioObjectID deviceID = 0;
    QString input = uid;
    ValueTranslation translation {&input, sizeof(QString), &deviceID, sizeof(deviceID)};
    quint32 size = sizeof(translation);
    GetPropertyData(selector::kTranslateUIDToDevice, size, &translation);
    return deviceID;
}

CAAudioObjectID CAAudioHardwareSystem::GetDefaultDevice(bool isInput, bool isSystem)
{
    return readValue<CAAudioObjectID>(defaultSelector(isInput, isSystem));
}

void CAAudioHardwareSystem::SetDefaultDevice(bool isInput, bool isSystem, CAAudioObjectID deviceID)
{
    writeValue(defaultSelector(isInput, isSystem), deviceID);
}

CAAudioObjectID CAAudioHardwareSystem::GetDefaultInputDevice() { return GetDefaultDevice(true, false); }
CAAudioObjectID CAAudioHardwareSystem::GetDefaultOutputDevice() { return GetDefaultDevice(false, false); }
CAAudioObjectID CAAudioHardwareSystem::GetDefaultSystemOutputDevice() { return GetDefaultDevice(false, true); }

void *CAAudioHardwareSystem::CopyHALNotificationRunLoop() { return readValue<void *>(kRunLoop); }
void CAAudioHardwareSystem::SetHALNotificationRunLoop(void *runLoop) { writeValue(kRunLoop, runLoop); }

bool CAAudioHardwareSystem::HasBootChimeVolumeControl() { return HasProperty(kBootChimeDecibels); }
float CAAudioHardwareSystem::GetBootChimeVolumeControlValueAsScalar() { return readValue<float>(kBootChimeScalar); }
void CAAudioHardwareSystem::SetBootChimeVolumeControlValueAsScalar(float value) { writeValue(kBootChimeScalar, value); }
float CAAudioHardwareSystem::GetBootChimeVolumeControlValueAsDB() { return readValue<float>(kBootChimeDecibels); }
void CAAudioHardwareSystem::SetBootChimeVolumeControlValueAsDB(float value) { writeValue(kBootChimeDecibels, value); }

void CAAudioHardwareSystem::GetBootChimeVolumeControlDBRange(float &minimum, float &maximum)
{
    ValueRange range;
    quint32 size = sizeof(range);
    GetPropertyData(kBootChimeDecibelRange, size, &range);
    minimum = float(range.minimum);
    maximum = float(range.maximum);
}

float CAAudioHardwareSystem::ConvertBootChimeVolumeControlScalarValueToDB(float value)
{
    return translate(kBootChimeScalarToDecibels, value);
}

float CAAudioHardwareSystem::ConvertBootChimeVolumeControlDBValueToScalar(float value)
{
    return translate(kBootChimeDecibelsToScalar, value);
}

bool CAAudioHardwareSystem::AllowsIdleSleepDuringIO() { return readValue<quint32>(kSleepingIsAllowed) != 0; }
void CAAudioHardwareSystem::SetAllowsIdleSleepDuringIO(bool allows)
{
    writeValue<quint32>(kSleepingIsAllowed, allows ? 1 : 0);
}

void CAAudioHardwareSystem::AddPropertyListener(quint32 property, PropertyListenerProc proc, void *clientData)
{
    CAException::throwIfError(
        AudioHardware::addPropertyListener(kSystemObjectId, AddressForProperty(property), proc, clientData));
}

void CAAudioHardwareSystem::RemovePropertyListener(quint32 property, PropertyListenerProc proc, void *clientData)
{
    CAException::throwIfError(
        AudioHardware::removePropertyListener(kSystemObjectId, AddressForProperty(property), proc, clientData));
}

void CAAudioHardwareSystem::AddPropertyListenerBlock(quint32 property, const PropertyListenerBlockPtr &block,
                                                     const plat::DispatchQueuePtr &queue)
{
    CAException::throwIfError(
        AudioHardware::addPropertyListenerBlock(kSystemObjectId, AddressForProperty(property), queue, block));
}

void CAAudioHardwareSystem::RemovePropertyListenerBlock(quint32 property, const PropertyListenerBlockPtr &block,
                                                        const plat::DispatchQueuePtr &queue)
{
    CAException::throwIfError(
        AudioHardware::removePropertyListenerBlock(kSystemObjectId, AddressForProperty(property), queue, block));
}
