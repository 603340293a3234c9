#include "Platform/Audio/HAL/AudioHardware.h"

#include "Platform/Audio/HAL/IOProcEnginePrivate.h"
#include "Platform/Audio/HAL/PulseBackendPrivate.h"

#include <cmath>
#include <cstring>

namespace plat::audio {

using namespace detail;

namespace {

PulseBackendPrivate &backend() { return PulseBackendPrivate::instance(); }

std::shared_ptr<const DeviceView> currentView()
{
    backend().ensureConnected();
    return backend().view();
}

bool isSideScope(quint32 scope) { return scope == kScopeOutput || scope == kScopeInput; }

// The side a device or stream object names with this scope (streams: their own side).
const SideRecord *sideOf(const DeviceView &view, AudioObjectId object, quint32 scope)
{
    if (const DeviceRecord *device = view.device(object))
        return isSideScope(scope) ? device->side(scope == kScopeInput) : nullptr;
    bool isInput = false;
    const DeviceRecord *device = view.deviceOfStream(object, &isInput);
    return device ? device->side(isInput) : nullptr;
}

HardwareStatus translateUID(const DeviceView &view, quint32 *ioDataSize, void *outData)
{
    if (*ioDataSize < sizeof(ValueTranslation))
        return kHardwareBadPropertySizeError;
    auto *translation = static_cast<ValueTranslation *>(outData);
    if (!translation->inputData || translation->inputDataSize != sizeof(QString) || !translation->outputData
        || translation->outputDataSize < sizeof(AudioObjectId))
        return kHardwareBadPropertySizeError;
    const QString &uid = *static_cast<const QString *>(translation->inputData);
    const DeviceRecord *device = view.deviceWithUID(uid);
    const AudioObjectId id = device ? device->id : kUnknownObjectId;
    std::memcpy(translation->outputData, &id, sizeof(id));
    translation->outputDataSize = sizeof(id);
    *ioDataSize = sizeof(ValueTranslation);
    return kHardwareNoError;
}

HardwareStatus translateDataSourceName(const SideRecord &side, quint32 *ioDataSize, void *outData)
{
    if (*ioDataSize < sizeof(ValueTranslation))
        return kHardwareBadPropertySizeError;
    auto *translation = static_cast<ValueTranslation *>(outData);
    if (!translation->inputData || translation->inputDataSize != sizeof(quint32) || !translation->outputData
        || translation->outputDataSize < sizeof(QString))
        return kHardwareBadPropertySizeError;
    quint32 sourceId = 0;
    std::memcpy(&sourceId, translation->inputData, sizeof(sourceId));
    if (sourceId == 0 || sourceId > side.ports.size())
        return kHardwareIllegalOperationError;
    *static_cast<QString *>(translation->outputData) = side.ports[sourceId - 1].description;
    translation->outputDataSize = sizeof(QString);
    *ioDataSize = sizeof(ValueTranslation);
    return kHardwareNoError;
}

HardwareStatus translateVolume(quint32 selector, quint32 *ioDataSize, void *outData)
{
    if (*ioDataSize < sizeof(float))
        return kHardwareBadPropertySizeError;
    float value = 0;
    std::memcpy(&value, outData, sizeof(value));
    value = selector == selector::kVolumeScalarToDecibels ? decibelsOfScalar(value) : scalarOfDecibels(value);
    std::memcpy(outData, &value, sizeof(value));
    *ioDataSize = sizeof(float);
    return kHardwareNoError;
}

HardwareStatus copyValue(const PropertyValue &value, quint32 *ioDataSize, void *outData)
{
    if (value.isText) {
        if (*ioDataSize < sizeof(QString))
            return kHardwareBadPropertySizeError;
        *static_cast<QString *>(outData) = value.text;
        *ioDataSize = sizeof(QString);
        return kHardwareNoError;
    }
    if (value.elementSize > 0) {
        const quint32 available = quint32(value.bytes.size()) / value.elementSize;
        const quint32 count = std::min(available, *ioDataSize / value.elementSize);
        std::memcpy(outData, value.bytes.constData(), std::size_t(count) * value.elementSize);
        *ioDataSize = count * value.elementSize;
        return kHardwareNoError;
    }
    if (*ioDataSize < quint32(value.bytes.size()))
        return kHardwareBadPropertySizeError;
    std::memcpy(outData, value.bytes.constData(), std::size_t(value.bytes.size()));
    *ioDataSize = quint32(value.bytes.size());
    return kHardwareNoError;
}

template <typename T> bool readInput(quint32 dataSize, const void *data, T *out)
{
    if (dataSize < sizeof(T) || !data)
        return false;
    std::memcpy(out, data, sizeof(T));
    return true;
}

HardwareStatus setDefaultDevice(const DeviceView &view, bool isInput, quint32 dataSize, const void *data)
{
    AudioObjectId id = 0;
    if (!readInput(dataSize, data, &id))
        return kHardwareBadPropertySizeError;
    const DeviceRecord *device = view.device(id);
    if (!device)
        return kHardwareBadDeviceError;
    const SideRecord *side = device->side(isInput);
    if (!side)
        return kHardwareIllegalOperationError;
    return backend().setDefaultDevice(*side);
}

HardwareStatus setVolume(const SideRecord &side, const PropertyAddress &address, float scalar)
{
    pa_cvolume volume = side.volume;
    const pa_volume_t target = volumeOfScalar(scalar);
    if (address.element == kElementMaster)
        pa_cvolume_scale(&volume, target);
    else
        volume.values[address.element - 1] = target;
    return backend().setVolume(side, volume);
}

HardwareStatus setDeviceProperty(const DeviceView &view, AudioObjectId object, const PropertyAddress &address,
                                 quint32 dataSize, const void *data)
{
    if (address.selector == selector::kBufferFrameSize) {
        quint32 frames = 0;
        if (!readInput(dataSize, data, &frames))
            return kHardwareBadPropertySizeError;
        if (frames == 0 || frames > 65536)
            return kHardwareIllegalOperationError;
        return backend().setBufferFrameSize(object, frames);
    }
    const SideRecord *side = sideOf(view, object, address.scope);
    if (!side)
        return kHardwareUnknownPropertyError;
    switch (address.selector) {
    case selector::kVolumeScalar:
    case selector::kVolumeDecibels: {
        float value = 0;
        if (!readInput(dataSize, data, &value))
            return kHardwareBadPropertySizeError;
        if (std::isnan(value))
            return kHardwareIllegalOperationError;
        return setVolume(*side, address, address.selector == selector::kVolumeScalar ? value : scalarOfDecibels(value));
    }
    case selector::kMute: {
        quint32 mute = 0;
        if (!readInput(dataSize, data, &mute))
            return kHardwareBadPropertySizeError;
        return backend().setMute(*side, mute != 0);
    }
    case selector::kDataSource: {
        quint32 sourceId = 0;
        if (!readInput(dataSize, data, &sourceId))
            return kHardwareBadPropertySizeError;
        if (sourceId == 0 || sourceId > side->ports.size())
            return kHardwareIllegalOperationError;
        return backend().setActivePort(*side, side->ports[sourceId - 1].name);
    }
    default: return kHardwareUnsupportedOperationError;
    }
}

} // namespace

HardwareStatus AudioHardware::getPropertyDataSize(AudioObjectId object, const PropertyAddress &address, quint32,
                                                  const void *, quint32 *outDataSize)
{
    if (!outDataSize)
        return kHardwareBadPropertySizeError;
    const std::shared_ptr<const DeviceView> view = currentView();
    if (address.selector == selector::kIOProcStreamUsage && view->device(object))
        return IOProcEnginePrivate::instance().streamUsageSize(object, address.scope, outDataSize);
    const PropertyValue value = readProperty(*view, object, address);
    if (value.status != kHardwareNoError)
        return value.status;
    *outDataSize = value.dataSize();
    return kHardwareNoError;
}

HardwareStatus AudioHardware::getPropertyData(AudioObjectId object, const PropertyAddress &address, quint32,
                                              const void *, quint32 *ioDataSize, void *outData)
{
    if (!ioDataSize || !outData)
        return kHardwareBadPropertySizeError;
    const std::shared_ptr<const DeviceView> view = currentView();
    if (address.selector == selector::kIOProcStreamUsage && view->device(object))
        return IOProcEnginePrivate::instance().getStreamUsage(object, address.scope, ioDataSize, outData);
    const PropertyValue value = readProperty(*view, object, address);
    if (value.status != kHardwareNoError)
        return value.status;
    switch (address.selector) {
    case selector::kTranslateUIDToDevice: return translateUID(*view, ioDataSize, outData);
    case selector::kDataSourceNameForID:
        return translateDataSourceName(*sideOf(*view, object, address.scope), ioDataSize, outData);
    case selector::kVolumeDecibelsToScalar:
    case selector::kVolumeScalarToDecibels: return translateVolume(address.selector, ioDataSize, outData);
    default: return copyValue(value, ioDataSize, outData);
    }
}

HardwareStatus AudioHardware::setPropertyData(AudioObjectId object, const PropertyAddress &address, quint32,
                                              const void *, quint32 dataSize, const void *data)
{
    const std::shared_ptr<const DeviceView> view = currentView();
    if (address.selector == selector::kIOProcStreamUsage && view->device(object))
        return IOProcEnginePrivate::instance().setStreamUsage(object, address.scope, dataSize, data);
    bool settable = false;
    if (const HardwareStatus status = propertySettable(*view, object, address, &settable))
        return status;
    if (!settable)
        return kHardwareUnsupportedOperationError;
    if (object == kSystemObjectId)
        return setDefaultDevice(*view, address.selector == selector::kDefaultInputDevice, dataSize, data);
    return setDeviceProperty(*view, object, address, dataSize, data);
}

bool AudioHardware::hasProperty(AudioObjectId object, const PropertyAddress &address)
{
    const std::shared_ptr<const DeviceView> view = currentView();
    if (address.selector == selector::kIOProcStreamUsage && view->device(object))
        return isSideScope(address.scope);
    return detail::hasProperty(*view, object, address);
}

HardwareStatus AudioHardware::isPropertySettable(AudioObjectId object, const PropertyAddress &address,
                                                 bool *outIsSettable)
{
    if (!outIsSettable)
        return kHardwareBadPropertySizeError;
    const std::shared_ptr<const DeviceView> view = currentView();
    if (address.selector == selector::kIOProcStreamUsage && view->device(object)) {
        *outIsSettable = isSideScope(address.scope);
        return *outIsSettable ? kHardwareNoError : kHardwareUnknownPropertyError;
    }
    return propertySettable(*view, object, address, outIsSettable);
}

HardwareStatus AudioHardware::addPropertyListenerBlock(AudioObjectId object, const PropertyAddress &address,
                                                       const DispatchQueuePtr &queue,
                                                       const PropertyListenerBlockPtr &block)
{
    const std::shared_ptr<const DeviceView> view = currentView();
    if (object != kSystemObjectId && !view->device(object)) {
        bool isInput = false;
        if (!view->deviceOfStream(object, &isInput))
            return kHardwareBadObjectError;
    }
    return backend().listeners().addBlock(object, address, queue, block);
}

HardwareStatus AudioHardware::removePropertyListenerBlock(AudioObjectId object, const PropertyAddress &address,
                                                          const DispatchQueuePtr &queue,
                                                          const PropertyListenerBlockPtr &block)
{
    return backend().listeners().removeBlock(object, address, queue, block);
}

HardwareStatus AudioHardware::addPropertyListener(AudioObjectId object, const PropertyAddress &address,
                                                  PropertyListenerProc proc, void *clientData)
{
    const std::shared_ptr<const DeviceView> view = currentView();
    if (object != kSystemObjectId && !view->device(object)) {
        bool isInput = false;
        if (!view->deviceOfStream(object, &isInput))
            return kHardwareBadObjectError;
    }
    return backend().listeners().addProc(object, address, proc, clientData);
}

HardwareStatus AudioHardware::removePropertyListener(AudioObjectId object, const PropertyAddress &address,
                                                     PropertyListenerProc proc, void *clientData)
{
    return backend().listeners().removeProc(object, address, proc, clientData);
}

HardwareStatus AudioHardware::createIOProcId(AudioObjectId device, IOProc proc, void *clientData, IOProcId *outId)
{
    return IOProcEnginePrivate::instance().create(device, proc, clientData, outId);
}

HardwareStatus AudioHardware::destroyIOProcId(AudioObjectId device, IOProcId procId)
{
    return IOProcEnginePrivate::instance().destroy(device, procId);
}

HardwareStatus AudioHardware::deviceStart(AudioObjectId device, IOProcId procId)
{
    return IOProcEnginePrivate::instance().start(device, procId);
}

HardwareStatus AudioHardware::deviceStop(AudioObjectId device, IOProcId procId)
{
    return IOProcEnginePrivate::instance().stop(device, procId);
}

HardwareStatus AudioHardware::deviceStartAtTime(AudioObjectId device, IOProcId procId,
                                                HardwareTimeStamp *ioRequestedStartTime, quint32)
{
    if (!ioRequestedStartTime)
        return kHardwareIllegalOperationError;
    if (const HardwareStatus status = deviceStart(device, procId))
        return status;
    return deviceGetCurrentTime(device, ioRequestedStartTime);
}

HardwareStatus AudioHardware::deviceGetCurrentTime(AudioObjectId device, HardwareTimeStamp *outTime)
{
    return IOProcEnginePrivate::instance().currentTime(device, outTime);
}

HardwareStatus AudioHardware::deviceTranslateTime(AudioObjectId device, const HardwareTimeStamp *inTime,
                                                  HardwareTimeStamp *outTime)
{
    return IOProcEnginePrivate::instance().translateTime(device, inTime, outTime);
}

HardwareStatus AudioHardware::deviceGetNearestStartTime(AudioObjectId device, HardwareTimeStamp *ioRequestedStartTime,
                                                        quint32)
{
    if (!ioRequestedStartTime)
        return kHardwareIllegalOperationError;
    return deviceGetCurrentTime(device, ioRequestedStartTime);
}

bool AudioHardware::isServerAvailable() { return backend().ensureConnected(); }

} // namespace plat::audio
