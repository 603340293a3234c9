#include "Platform/Audio/HAL/HardwareModelPrivate.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/HAL/ObjectIdTablePrivate.h"
#include "Platform/Audio/Pulse/PulseSampleFormat.h"

#include <pulse/def.h>

#include <algorithm>
#include <cmath>

namespace plat::audio::detail {

namespace {

// Our I/O procedures are called every 10 ms unless the process asks otherwise.
constexpr quint32 kDefaultBufferDurationDivisor = 100;

bool isInputScope(quint32 scope) { return scope == kScopeInput; }
bool isSideScope(quint32 scope) { return scope == kScopeInput || scope == kScopeOutput; }

const SideRecord *sideForSideScope(const DeviceRecord &device, quint32 scope)
{
    return isSideScope(scope) ? device.side(isInputScope(scope)) : nullptr;
}

const SideRecord &primarySide(const DeviceRecord &device) { return device.output ? *device.output : *device.input; }

quint32 transportTypeOf(const DeviceRecord &device)
{
    const SideRecord &side = primarySide(device);
    if (device.isCaptureDevice || side.isNullSink())
        return kTransportTypeVirtual;
    if (side.bus == QLatin1String("usb"))
        return kTransportTypeUSB;
    if (side.bus == QLatin1String("bluetooth"))
        return kTransportTypeBluetooth;
    if (side.bus == QLatin1String("firewire"))
        return kTransportTypeFireWire;
    if (side.bus == QLatin1String("pci") || side.bus == QLatin1String("isa"))
        return kTransportTypeBuiltIn;
    const bool isNetwork = side.isSink ? (side.flags & PA_SINK_NETWORK) : (side.flags & PA_SOURCE_NETWORK);
    if (isNetwork)
        return kTransportTypeNetwork;
    const bool isHardware = side.isSink ? (side.flags & PA_SINK_HARDWARE) : (side.flags & PA_SOURCE_HARDWARE);
    return isHardware ? kTransportTypeBuiltIn : kTransportTypeOther;
}

// USB-style terminal types, by the form factor the server reports.
quint32 terminalTypeOf(const SideRecord &side, bool isInput)
{
    if (isInput) {
        if (side.formFactor == QLatin1String("microphone") || side.formFactor == QLatin1String("webcam"))
            return 0x201;
        if (side.formFactor == QLatin1String("headset"))
            return 0x402;
        if (side.formFactor == QLatin1String("handset"))
            return 0x401;
        return 0x200;
    }
    if (side.formFactor == QLatin1String("speaker") || side.formFactor == QLatin1String("internal"))
        return 0x301;
    if (side.formFactor == QLatin1String("headphone"))
        return 0x302;
    if (side.formFactor == QLatin1String("headset"))
        return 0x402;
    if (side.formFactor == QLatin1String("handset"))
        return 0x401;
    return 0x300;
}

quint32 framesOfMicroseconds(quint64 usec, quint32 rate)
{
    return quint32(std::min<quint64>((usec * rate) / 1000000u, 0xFFFFFFFFu));
}

bool isRunning(const SideRecord &side)
{
    return side.isSink ? side.state == PA_SINK_RUNNING : side.state == PA_SOURCE_RUNNING;
}

std::optional<float> channelScalar(const SideRecord &side, quint32 element)
{
    if (element == kElementMaster)
        return scalarOfVolume(pa_cvolume_max(&side.volume));
    if (element <= side.volume.channels)
        return scalarOfVolume(side.volume.values[element - 1]);
    return std::nullopt;
}

PropertyValue preferredLayout(const SideRecord &side)
{
    const quint32 count = side.map.channels;
    QByteArray bytes(qsizetype(channelLayoutByteSize(count)), '\0');
    auto *layout = reinterpret_cast<ChannelLayout *>(bytes.data());
    layout->channelLayoutTag = kChannelLayoutTagUseChannelDescriptions;
    layout->numberChannelDescriptions = count;
    for (quint32 i = 0; i < count; ++i)
        layout->channelDescriptions[i].channelLabel = channelLabelOfPosition(side.map.map[i]);
    PropertyValue value;
    value.bytes = bytes;
    return value;
}

PropertyValue stereoPair(const SideRecord &side)
{
    quint32 pair[2] = {0, 0};
    for (quint32 i = 0; i < side.map.channels; ++i) {
        if (side.map.map[i] == PA_CHANNEL_POSITION_FRONT_LEFT && pair[0] == 0)
            pair[0] = i + 1;
        if (side.map.map[i] == PA_CHANNEL_POSITION_FRONT_RIGHT && pair[1] == 0)
            pair[1] = i + 1;
    }
    if (pair[0] == 0 || pair[1] == 0)
        return PropertyValue::failure(kHardwareUnknownPropertyError);
    PropertyValue value;
    value.bytes = QByteArray(reinterpret_cast<const char *>(pair), sizeof(pair));
    return value;
}

PropertyValue streamConfiguration(const SideRecord *side)
{
    QByteArray bytes(qsizetype(hardwareBufferListByteSize(1)), '\0');
    auto *list = reinterpret_cast<HardwareBufferList *>(bytes.data());
    if (side) {
        list->numberBuffers = 1;
        list->buffers[0].channelCount = side->channelCount();
    } else {
        bytes.resize(qsizetype(hardwareBufferListByteSize(0)));
    }
    PropertyValue value;
    value.bytes = bytes;
    return value;
}

std::vector<quint32> dataSourceIds(const SideRecord &side)
{
    std::vector<quint32> ids;
    for (std::size_t i = 0; i < side.ports.size(); ++i)
        ids.push_back(quint32(i + 1));
    return ids;
}

PropertyValue readSideCommon(const SideRecord &side, const PropertyAddress &address)
{
    switch (address.selector) {
    case selector::kLatency: return PropertyValue::ofValue(framesOfMicroseconds(side.latencyUsec, side.spec.rate));
    case selector::kIsConnected:
        if (side.activePort < 0 || side.ports[std::size_t(side.activePort)].availability == PA_PORT_AVAILABLE_UNKNOWN)
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofValue(
            quint32(side.ports[std::size_t(side.activePort)].availability == PA_PORT_AVAILABLE_YES ? 1 : 0));
    case selector::kDataSource:
        if (side.ports.empty())
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofValue(quint32(side.activePort + 1));
    case selector::kDataSources:
        if (side.ports.empty())
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofList(dataSourceIds(side));
    case selector::kDataSourceNameForID:
        if (side.ports.empty())
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofValue(ValueTranslation {});
    default: return PropertyValue::failure(kHardwareUnknownPropertyError);
    }
}

PropertyValue readVolume(const SideRecord *side, const PropertyAddress &address)
{
    if (!side)
        return PropertyValue::failure(kHardwareUnknownPropertyError);
    const std::optional<float> scalar = channelScalar(*side, address.element);
    if (!scalar)
        return PropertyValue::failure(kHardwareUnknownPropertyError);
    switch (address.selector) {
    case selector::kVolumeScalar: return PropertyValue::ofValue(*scalar);
    case selector::kVolumeDecibels:
        if (!side->hasDecibelVolume())
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofValue(decibelsOfScalar(*scalar));
    default: // the two translations: present with one float of data
        if (!side->hasDecibelVolume())
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofValue(0.0f);
    }
}

PropertyValue readSystem(const DeviceView &view, const PropertyAddress &address)
{
    switch (address.selector) {
    case selector::kDevices: {
        std::vector<AudioObjectId> ids;
        for (const DeviceRecord &device : view.devices)
            ids.push_back(device.id);
        return PropertyValue::ofList(ids);
    }
    case selector::kDefaultOutputDevice:
    case selector::kDefaultSystemOutputDevice: return PropertyValue::ofValue(view.defaultOutput);
    case selector::kDefaultInputDevice: return PropertyValue::ofValue(view.defaultInput);
    case selector::kTranslateUIDToDevice: return PropertyValue::ofValue(ValueTranslation {});
    default: return PropertyValue::failure(kHardwareUnknownPropertyError);
    }
}

std::vector<AudioObjectId> relatedDevices(const DeviceView &view, const DeviceRecord &device)
{
    const quint32 card = primarySide(device).card;
    if (card == PA_INVALID_INDEX)
        return {device.id};
    std::vector<AudioObjectId> ids;
    for (const DeviceRecord &other : view.devices) {
        if (primarySide(other).card == card)
            ids.push_back(other.id);
    }
    return ids;
}

PropertyValue readDevice(const DeviceView &view, const DeviceRecord &device, const PropertyAddress &address)
{
    const SideRecord &primary = primarySide(device);
    switch (address.selector) {
    case selector::kName: return PropertyValue::ofText(device.name);
    case selector::kManufacturer:
        return primary.vendor.isEmpty() ? PropertyValue::failure(kHardwareUnknownPropertyError)
                                        : PropertyValue::ofText(primary.vendor);
    case selector::kDeviceUID: return PropertyValue::ofText(device.uid);
    case selector::kModelUID:
        return primary.product.isEmpty() ? PropertyValue::failure(kHardwareUnknownPropertyError)
                                         : PropertyValue::ofText(primary.product);
    case selector::kTransportType: return PropertyValue::ofValue(transportTypeOf(device));
    case selector::kCanBeDefaultDevice:
    case selector::kCanBeDefaultSystemDevice:
        return PropertyValue::ofValue(
            quint32(isSideScope(address.scope) ? (device.side(isInputScope(address.scope)) ? 1 : 0) : 1));
    case selector::kIsAlive: return PropertyValue::ofValue(quint32(1));
    case selector::kIsRunning:
    case selector::kIsRunningSomewhere:
        return PropertyValue::ofValue(quint32(
            ((device.output && isRunning(*device.output)) || (device.input && isRunning(*device.input))) ? 1 : 0));
    case selector::kNominalSampleRate:
    case selector::kActualSampleRate: return PropertyValue::ofValue(double(primary.spec.rate));
    case selector::kAvailableNominalSampleRates:
        return PropertyValue::ofList(std::vector<ValueRange> {{double(primary.spec.rate), double(primary.spec.rate)}});
    case selector::kBufferFrameSize: return PropertyValue::ofValue(device.bufferFrameSize);
    case selector::kRelatedDevices: return PropertyValue::ofList(relatedDevices(view, device));
    case selector::kStreams: {
        std::vector<AudioObjectId> streams;
        const bool wantsOutput = address.scope != kScopeInput;
        const bool wantsInput = address.scope != kScopeOutput;
        if (wantsOutput && device.output)
            streams.push_back(device.outputStream);
        if (wantsInput && device.input)
            streams.push_back(device.inputStream);
        std::sort(streams.begin(), streams.end());
        return PropertyValue::ofList(streams);
    }
    case selector::kStreamConfiguration:
        return streamConfiguration(
            isSideScope(address.scope) || address.scope == kScopeGlobal ? device.sideForScope(address.scope) : nullptr);
    case selector::kPreferredChannelLayout: {
        const SideRecord *side = device.sideForScope(address.scope);
        return side ? preferredLayout(*side) : PropertyValue::failure(kHardwareUnknownPropertyError);
    }
    case selector::kPreferredStereoChannels: {
        const SideRecord *side = sideForSideScope(device, address.scope);
        return side ? stereoPair(*side) : PropertyValue::failure(kHardwareUnknownPropertyError);
    }
    case selector::kMute: {
        const SideRecord *side = sideForSideScope(device, address.scope);
        if (!side || address.element != kElementMaster)
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return PropertyValue::ofValue(quint32(side->mute ? 1 : 0));
    }
    case selector::kVolumeScalar:
    case selector::kVolumeDecibels:
    case selector::kVolumeDecibelsToScalar:
    case selector::kVolumeScalarToDecibels: return readVolume(sideForSideScope(device, address.scope), address);
    default: {
        const SideRecord *side = sideForSideScope(device, address.scope);
        if (!side)
            return PropertyValue::failure(kHardwareUnknownPropertyError);
        return readSideCommon(*side, address);
    }
    }
}

PropertyValue readStream(const DeviceRecord &device, bool isInput, const PropertyAddress &address)
{
    const SideRecord &side = *device.side(isInput);
    switch (address.selector) {
    case selector::kName: return PropertyValue::ofText(side.description);
    case selector::kOwningDevice: return PropertyValue::ofValue(device.id);
    case selector::kDirection: return PropertyValue::ofValue(quint32(isInput ? 1 : 0));
    case selector::kTerminalType: return PropertyValue::ofValue(terminalTypeOf(side, isInput));
    case selector::kStartingChannel: return PropertyValue::ofValue(quint32(1));
    case selector::kVirtualFormat: return PropertyValue::ofValue(pulse::floatStreamFormatOfSampleSpec(side.spec));
    case selector::kAvailableVirtualFormats:
        return PropertyValue::ofList(std::vector<AudioStreamFormat> {pulse::floatStreamFormatOfSampleSpec(side.spec)});
    case selector::kPhysicalFormat: return PropertyValue::ofValue(pulse::streamFormatOfSampleSpec(side.spec));
    case selector::kAvailablePhysicalFormats:
        return PropertyValue::ofList(std::vector<AudioStreamFormat> {pulse::streamFormatOfSampleSpec(side.spec)});
    default: {
        return readSideCommon(side, address);
    }
    }
}

bool sameVolume(const pa_cvolume &a, const pa_cvolume &b) { return pa_cvolume_equal(&a, &b) != 0; }

void diffSide(const SideRecord &before, const SideRecord &after, quint32 scope, std::vector<PropertyAddress> *out,
              std::vector<PropertyAddress> *streamOut)
{
    if (before.spec.rate != after.spec.rate) {
        out->push_back({selector::kNominalSampleRate, kScopeGlobal, kElementMaster});
        out->push_back({selector::kActualSampleRate, kScopeGlobal, kElementMaster});
    }
    if (!pa_sample_spec_equal(&before.spec, &after.spec)) {
        out->push_back({selector::kStreamConfiguration, scope, kElementMaster});
        streamOut->push_back({selector::kVirtualFormat, kScopeGlobal, kElementMaster});
        streamOut->push_back({selector::kPhysicalFormat, kScopeGlobal, kElementMaster});
    }
    if (!sameVolume(before.volume, after.volume)) {
        out->push_back({selector::kVolumeScalar, scope, kElementMaster});
        out->push_back({selector::kVolumeDecibels, scope, kElementMaster});
        const quint32 channels = std::min<quint32>(before.volume.channels, after.volume.channels);
        for (quint32 i = 0; i < channels; ++i) {
            if (before.volume.values[i] != after.volume.values[i]) {
                out->push_back({selector::kVolumeScalar, scope, i + 1});
                out->push_back({selector::kVolumeDecibels, scope, i + 1});
            }
        }
    }
    if (before.mute != after.mute)
        out->push_back({selector::kMute, scope, kElementMaster});
    if (before.ports != after.ports)
        out->push_back({selector::kDataSources, scope, kElementMaster});
    if (before.activePort != after.activePort) {
        out->push_back({selector::kDataSource, scope, kElementMaster});
        streamOut->push_back({selector::kDataSource, kScopeGlobal, kElementMaster});
    }
    if (isRunning(before) != isRunning(after)) {
        out->push_back({selector::kIsRunning, kScopeGlobal, kElementMaster});
        out->push_back({selector::kIsRunningSomewhere, kScopeGlobal, kElementMaster});
    }
}

void diffDevice(const DeviceRecord &before, const DeviceRecord &after, std::vector<ChangeBatch> *batches)
{
    std::vector<PropertyAddress> changes;
    if (before.name != after.name)
        changes.push_back({selector::kName, kScopeGlobal, kElementMaster});
    if (before.bufferFrameSize != after.bufferFrameSize)
        changes.push_back({selector::kBufferFrameSize, kScopeGlobal, kElementMaster});
    for (const bool isInput : {false, true}) {
        const quint32 scope = isInput ? kScopeInput : kScopeOutput;
        const SideRecord *b = before.side(isInput);
        const SideRecord *a = after.side(isInput);
        if (bool(b) != bool(a)) {
            changes.push_back({selector::kStreams, scope, kElementMaster});
            changes.push_back({selector::kStreamConfiguration, scope, kElementMaster});
            continue;
        }
        if (!a)
            continue;
        std::vector<PropertyAddress> streamChanges;
        diffSide(*b, *a, scope, &changes, &streamChanges);
        if (!streamChanges.empty())
            batches->push_back({isInput ? after.inputStream : after.outputStream, streamChanges});
    }
    if (!changes.empty())
        batches->push_back({after.id, changes});
}

} // namespace

bool SideRecord::isNullSink() const { return driver.startsWith("module-null-sink"); }

bool SideRecord::hasDecibelVolume() const
{
    return isSink ? (flags & PA_SINK_DECIBEL_VOLUME) : (flags & PA_SOURCE_DECIBEL_VOLUME);
}

const SideRecord *DeviceRecord::sideForScope(quint32 scope) const
{
    if (isSideScope(scope))
        return side(isInputScope(scope));
    return output ? &*output : (input ? &*input : nullptr);
}

const DeviceRecord *DeviceView::device(AudioObjectId id) const
{
    for (const DeviceRecord &d : devices) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

const DeviceRecord *DeviceView::deviceOfStream(AudioObjectId streamId, bool *outIsInput) const
{
    for (const DeviceRecord &d : devices) {
        if (d.output && d.outputStream == streamId) {
            *outIsInput = false;
            return &d;
        }
        if (d.input && d.inputStream == streamId) {
            *outIsInput = true;
            return &d;
        }
    }
    return nullptr;
}

const DeviceRecord *DeviceView::deviceWithUID(const QString &uid) const
{
    for (const DeviceRecord &d : devices) {
        if (d.uid == uid)
            return &d;
    }
    return nullptr;
}

DeviceView buildDeviceView(const ServerState &state, ObjectIdTablePrivate &ids,
                           const std::map<AudioObjectId, quint32> &bufferFrameSizes)
{
    DeviceView view;
    auto finish = [&](DeviceRecord &device) {
        const SideRecord &primary = primarySide(device);
        device.id = ids.idFor("device:" + primary.paName);
        device.name = primary.description.isEmpty() ? QString::fromUtf8(primary.paName) : primary.description;
        if (device.output)
            device.outputStream = ids.idFor("stream:" + device.output->paName);
        if (device.input)
            device.inputStream = ids.idFor("stream:" + device.input->paName);
        const auto chosen = bufferFrameSizes.find(device.id);
        device.bufferFrameSize = chosen != bufferFrameSizes.end()
                                     ? chosen->second
                                     : std::max<quint32>(1, primary.spec.rate / kDefaultBufferDurationDivisor);
        view.devices.push_back(std::move(device));
    };
    for (const auto &[index, sink] : state.sinks) {
        DeviceRecord device;
        device.output = sink;
        if (sink.paName == kCaptureSinkName) {
            device.isCaptureDevice = true;
            device.uid = QString::fromLatin1(kCaptureDeviceUID);
            for (const auto &[sourceIndex, source] : state.sources) {
                if (source.monitorOfSink == index)
                    device.input = source;
            }
        } else {
            device.uid = QString::fromUtf8(sink.paName);
        }
        finish(device);
    }
    for (const auto &[index, source] : state.sources) {
        if (source.monitorOfSink != PA_INVALID_INDEX)
            continue;
        DeviceRecord device;
        device.input = source;
        device.uid = QString::fromUtf8(source.paName);
        finish(device);
    }
    for (const DeviceRecord &device : view.devices) {
        if (device.output && device.output->paName == state.defaultSinkName)
            view.defaultOutput = device.id;
        if (device.input && device.input->paName == state.defaultSourceName)
            view.defaultInput = device.id;
    }
    return view;
}

std::vector<ChangeBatch> diffDeviceViews(const DeviceView &before, const DeviceView &after)
{
    std::vector<ChangeBatch> batches;
    for (const DeviceRecord &old : before.devices) {
        const DeviceRecord *now = after.device(old.id);
        if (!now) {
            batches.push_back({old.id, {{selector::kIsAlive, kScopeGlobal, kElementMaster}}});
            continue;
        }
        diffDevice(old, *now, &batches);
    }
    std::vector<PropertyAddress> system;
    std::vector<AudioObjectId> beforeIds, afterIds;
    for (const DeviceRecord &d : before.devices)
        beforeIds.push_back(d.id);
    for (const DeviceRecord &d : after.devices)
        afterIds.push_back(d.id);
    if (beforeIds != afterIds)
        system.push_back({selector::kDevices, kScopeGlobal, kElementMaster});
    if (before.defaultOutput != after.defaultOutput) {
        system.push_back({selector::kDefaultOutputDevice, kScopeGlobal, kElementMaster});
        system.push_back({selector::kDefaultSystemOutputDevice, kScopeGlobal, kElementMaster});
    }
    if (before.defaultInput != after.defaultInput)
        system.push_back({selector::kDefaultInputDevice, kScopeGlobal, kElementMaster});
    if (!system.empty())
        batches.push_back({kSystemObjectId, system});
    return batches;
}

PropertyValue PropertyValue::failure(HardwareStatus status)
{
    PropertyValue v;
    v.status = status;
    return v;
}

PropertyValue PropertyValue::ofText(const QString &text)
{
    PropertyValue v;
    v.isText = true;
    v.text = text;
    return v;
}

PropertyValue readProperty(const DeviceView &view, AudioObjectId object, const PropertyAddress &address)
{
    if (object == kSystemObjectId)
        return readSystem(view, address);
    if (const DeviceRecord *device = view.device(object))
        return readDevice(view, *device, address);
    bool isInput = false;
    if (const DeviceRecord *device = view.deviceOfStream(object, &isInput))
        return readStream(*device, isInput, address);
    return PropertyValue::failure(kHardwareBadObjectError);
}

bool hasProperty(const DeviceView &view, AudioObjectId object, const PropertyAddress &address)
{
    return readProperty(view, object, address).status == kHardwareNoError;
}

HardwareStatus propertySettable(const DeviceView &view, AudioObjectId object, const PropertyAddress &address,
                                bool *outSettable)
{
    const PropertyValue value = readProperty(view, object, address);
    if (value.status != kHardwareNoError)
        return value.status;
    bool settable = false;
    if (object == kSystemObjectId) {
        settable = address.selector == selector::kDefaultOutputDevice
                   || address.selector == selector::kDefaultInputDevice;
    } else if (view.device(object)) {
        settable = address.selector == selector::kVolumeScalar || address.selector == selector::kVolumeDecibels
                   || address.selector == selector::kMute || address.selector == selector::kDataSource
                   || address.selector == selector::kBufferFrameSize;
    } else {
        settable = address.selector == selector::kDataSource;
    }
    if (outSettable)
        *outSettable = settable;
    return kHardwareNoError;
}

float scalarOfVolume(pa_volume_t volume)
{
    return std::clamp(float(double(volume) / double(PA_VOLUME_NORM)), 0.0f, 1.0f);
}

pa_volume_t volumeOfScalar(float scalar)
{
    const double clamped = std::isnan(scalar) ? 0.0 : std::clamp(double(scalar), 0.0, 1.0);
    return pa_volume_t(std::lround(clamped * double(PA_VOLUME_NORM)));
}

float decibelsOfScalar(float scalar) { return float(pa_sw_volume_to_dB(volumeOfScalar(scalar))); }

float scalarOfDecibels(float decibels)
{
    if (std::isnan(decibels))
        return 0.0f;
    return scalarOfVolume(pa_sw_volume_from_dB(double(decibels)));
}

quint32 channelLabelOfPosition(pa_channel_position_t position)
{
    switch (position) {
    case PA_CHANNEL_POSITION_MONO: return kChannelLabelMono;
    case PA_CHANNEL_POSITION_FRONT_LEFT: return kChannelLabelLeft;
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return kChannelLabelRight;
    case PA_CHANNEL_POSITION_FRONT_CENTER: return kChannelLabelCenter;
    case PA_CHANNEL_POSITION_LFE: return kChannelLabelLFEScreen;
    case PA_CHANNEL_POSITION_REAR_LEFT: return kChannelLabelLeftSurround;
    case PA_CHANNEL_POSITION_REAR_RIGHT: return kChannelLabelRightSurround;
    case PA_CHANNEL_POSITION_REAR_CENTER: return kChannelLabelCenterSurround;
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return kChannelLabelLeftCenter;
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return kChannelLabelRightCenter;
    case PA_CHANNEL_POSITION_SIDE_LEFT: return kChannelLabelLeftSurroundDirect;
    case PA_CHANNEL_POSITION_SIDE_RIGHT: return kChannelLabelRightSurroundDirect;
    case PA_CHANNEL_POSITION_TOP_CENTER: return kChannelLabelTopCenterSurround;
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT: return kChannelLabelVerticalHeightLeft;
    case PA_CHANNEL_POSITION_TOP_FRONT_CENTER: return kChannelLabelVerticalHeightCenter;
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT: return kChannelLabelVerticalHeightRight;
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return kChannelLabelTopBackLeft;
    case PA_CHANNEL_POSITION_TOP_REAR_CENTER: return kChannelLabelTopBackCenter;
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return kChannelLabelTopBackRight;
    default:
        if (position >= PA_CHANNEL_POSITION_AUX0 && position <= PA_CHANNEL_POSITION_AUX31)
            return discreteChannelLabel(quint32(position - PA_CHANNEL_POSITION_AUX0));
        return kChannelLabelUnknown;
    }
}

} // namespace plat::audio::detail
