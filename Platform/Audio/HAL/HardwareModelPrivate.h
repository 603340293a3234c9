#pragma once
// The hardware layer's copy of the sound server's state and what it answers:
// sinks and sources as the server reported them, the devices made from them,
// property values, settability, and the property changes between two states.
//
// Threads: values only; the backend owns one current state under its model
// lock.
#include "Platform/Audio/HAL/AudioHardwareTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <pulse/channelmap.h>
#include <pulse/sample.h>
#include <pulse/volume.h>

#include <map>
#include <optional>
#include <vector>

namespace plat::audio::detail {

class ObjectIdTablePrivate;

struct PortRecord
{
    QByteArray name;
    QString description;
    int availability = 0; // PA_PORT_AVAILABLE_*

    friend bool operator==(const PortRecord &, const PortRecord &) = default;
};

// One sink or source as the server describes it.
struct SideRecord
{
    bool isSink = true;
    quint32 paIndex = 0;
    QByteArray paName;
    QString description;
    QByteArray driver;
    quint32 card = 0xFFFFFFFF;
    quint32 flags = 0;
    pa_sample_spec spec {};
    pa_channel_map map {};
    pa_cvolume volume {};
    bool mute = false;
    quint64 latencyUsec = 0;
    int state = 0; // PA_SINK_* / PA_SOURCE_* state
    std::vector<PortRecord> ports;
    int activePort = -1;
    quint32 monitorOfSink = 0xFFFFFFFF; // sources: the sink a monitor belongs to
    QString bus;
    QString formFactor;
    QString vendor;
    QString product;

    bool isNullSink() const;
    bool hasDecibelVolume() const;
    quint32 channelCount() const { return spec.channels; }
};

// A device of the layer: one or two sides.
struct DeviceRecord
{
    AudioObjectId id = 0;
    QString uid;
    QString name;
    bool isCaptureDevice = false;
    std::optional<SideRecord> output;
    std::optional<SideRecord> input;
    AudioObjectId outputStream = 0;
    AudioObjectId inputStream = 0;
    quint32 bufferFrameSize = 0;

    const SideRecord *side(bool isInput) const
    {
        return isInput ? (input ? &*input : nullptr) : (output ? &*output : nullptr);
    }
    // The side a scope names; for the global scope the output side, else the input side.
    const SideRecord *sideForScope(quint32 scope) const;
};

// What the server reported, keyed by the server's indexes.
struct ServerState
{
    std::map<quint32, SideRecord> sinks;
    std::map<quint32, SideRecord> sources;
    QByteArray defaultSinkName;
    QByteArray defaultSourceName;
};

// The devices made from one server state.
struct DeviceView
{
    std::vector<DeviceRecord> devices;
    AudioObjectId defaultOutput = 0;
    AudioObjectId defaultInput = 0;

    const DeviceRecord *device(AudioObjectId id) const;
    // The device owning a stream id, and which side the stream is.
    const DeviceRecord *deviceOfStream(AudioObjectId streamId, bool *outIsInput) const;
    const DeviceRecord *deviceWithUID(const QString &uid) const;
};

// Devices in server order: sinks by index, then sources that are not
// monitors by index; the capture sink takes its monitor as input side.
// bufferFrameSizes: frames the process chose per device id (else 10 ms).
DeviceView buildDeviceView(const ServerState &state, ObjectIdTablePrivate &ids,
                           const std::map<AudioObjectId, quint32> &bufferFrameSizes);

struct ChangeBatch
{
    AudioObjectId object = 0;
    std::vector<PropertyAddress> addresses;
};

// The property changes from `before` to `after`, device and stream changes
// first, the system object's last.
std::vector<ChangeBatch> diffDeviceViews(const DeviceView &before, const DeviceView &after);

// A property's value: raw bytes (fixed size or a list of elements) or a text.
struct PropertyValue
{
    HardwareStatus status = kHardwareNoError;
    QByteArray bytes;
    quint32 elementSize = 0; // 0: a fixed-size value; otherwise the size of one list element
    bool isText = false;
    QString text;

    static PropertyValue failure(HardwareStatus status);
    static PropertyValue ofText(const QString &text);
    template <typename T> static PropertyValue ofValue(const T &value)
    {
        PropertyValue v;
        v.bytes = QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
        return v;
    }
    template <typename T> static PropertyValue ofList(const std::vector<T> &values)
    {
        PropertyValue v;
        v.bytes = QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
        v.elementSize = sizeof(T);
        return v;
    }
    quint32 dataSize() const { return isText ? quint32(sizeof(QString)) : quint32(bytes.size()); }
};

// The plain (non-translating) value of a property.
PropertyValue readProperty(const DeviceView &view, AudioObjectId object, const PropertyAddress &address);
// Whether the property exists (translations included).
bool hasProperty(const DeviceView &view, AudioObjectId object, const PropertyAddress &address);
// Whether it can be written; a status for an object or property that is not there.
HardwareStatus propertySettable(const DeviceView &view, AudioObjectId object, const PropertyAddress &address,
                                bool *outSettable);

// Volume conversions: scalar 0..1 is the server's volume over its normal
// level (clamped), decibels as the server computes them.
float scalarOfVolume(pa_volume_t volume);
pa_volume_t volumeOfScalar(float scalar);
float decibelsOfScalar(float scalar);
float scalarOfDecibels(float decibels);

// The channel label of a server channel position.
quint32 channelLabelOfPosition(pa_channel_position_t position);

} // namespace plat::audio::detail
