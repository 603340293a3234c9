#include "Platform/Capture/MicrophoneHardwarePrivate.h"

#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Foundation/HostClock.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat::microphonehw {

namespace {

using namespace plat::audio;

QString microphoneStringProperty(AudioObjectId object, quint32 selectorCode)
{
    QString value;
    quint32 size = sizeof(QString);
    if (AudioHardware::getPropertyData(object, {selectorCode, kScopeGlobal, kElementMaster}, 0, nullptr, &size, &value)
        != kHardwareNoError)
        return {};
    return value;
}

bool microphoneHasOutputSide(AudioObjectId object)
{
    quint32 size = 0;
    return AudioHardware::getPropertyDataSize(object, {selector::kStreams, kScopeOutput, kElementMaster}, 0, nullptr,
                                              &size)
               == kHardwareNoError
           && size > 0;
}

struct RecordingClient
{
    BlockHandler handler;
    void *client;
    FillHandler fill = nullptr;
};

// The procedures' clients by procedure; written by start and stop only,
// never while a procedure of the entry can run. Never destroyed: a
// procedure may still run while the process exits (the audio thread is not
// stopped at exit), and the owner that stops it may be a static object
// destroyed after these would be.
std::mutex &recordingClientsMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

HardwareStatus microphoneIOProc(AudioObjectId, const HardwareTimeStamp *, const HardwareBufferList *inputData,
                                const HardwareTimeStamp *inputTime, HardwareBufferList *outputData,
                                const HardwareTimeStamp *, void *clientData)
{
    const auto *client = static_cast<const RecordingClient *>(clientData);
    if (client->fill) {
        if (outputData && outputData->numberBuffers > 0 && outputData->buffers[0].data
            && outputData->buffers[0].channelCount > 0) {
            AudioPlane &plane = outputData->buffers[0];
            client->fill(client->client, static_cast<float *>(plane.data), plane.channelCount,
                         plane.byteSize / (quint32(sizeof(float)) * plane.channelCount));
        }
        return kHardwareNoError;
    }
    if (!inputData || inputData->numberBuffers == 0 || inputData->buffers[0].channelCount == 0)
        return kHardwareNoError;
    const AudioPlane &plane = inputData->buffers[0];
    const quint32 frames = plane.byteSize / (quint32(sizeof(float)) * plane.channelCount);
    client->handler(client->client, static_cast<const float *>(plane.data), plane.channelCount, frames,
                    inputTime ? inputTime->hostTime : HostClock::now());
    return kHardwareNoError;
}

// Clients live from start to stop; owned here so the procedure's client
// data stays valid while it runs, at exit too (never destroyed, as above).
// Guarded by recordingClientsMutex().
std::unordered_map<quintptr, std::unique_ptr<RecordingClient>> &recordingClients()
{
    static auto *clients = new std::unordered_map<quintptr, std::unique_ptr<RecordingClient>>;
    return *clients;
}

} // namespace

std::vector<InputDeviceFacts> inputDevices()
{
    std::vector<InputDeviceFacts> found;
    if (!AudioHardware::isServerAvailable())
        return found;
    quint32 size = 0;
    const PropertyAddress devicesAddress {selector::kDevices, kScopeGlobal, kElementMaster};
    if (AudioHardware::getPropertyDataSize(kSystemObjectId, devicesAddress, 0, nullptr, &size) != kHardwareNoError)
        return found;
    std::vector<AudioObjectId> ids(size / sizeof(AudioObjectId));
    if (AudioHardware::getPropertyData(kSystemObjectId, devicesAddress, 0, nullptr, &size, ids.data())
        != kHardwareNoError)
        return found;
    ids.resize(size / sizeof(AudioObjectId));
    for (AudioObjectId id : ids) {
        const int channels = inputChannels(id);
        if (channels <= 0)
            continue;
        found.push_back({id, microphoneStringProperty(id, selector::kDeviceUID),
                         microphoneStringProperty(id, selector::kName), sampleRate(id), channels});
    }
    return found;
}

std::shared_ptr<void> watchDevices(const DispatchQueuePtr &queue, std::function<void()> changed)
{
    const PropertyAddress address {selector::kDevices, kScopeGlobal, kElementMaster};
    auto block = std::make_shared<const PropertyListenerBlock>(
        [changed = std::move(changed)](quint32, const PropertyAddress *) { changed(); });
    if (AudioHardware::addPropertyListenerBlock(kSystemObjectId, address, queue, block) != kHardwareNoError)
        return nullptr;
    // The watch is the block itself; its end removes the listener.
    return std::shared_ptr<void>(new int(0), [queue, block, address](int *marker) {
        AudioHardware::removePropertyListenerBlock(kSystemObjectId, address, queue, block);
        delete marker;
    });
}

quint32 defaultInputDevice()
{
    AudioObjectId id = 0;
    quint32 size = sizeof(id);
    if (AudioHardware::getPropertyData(kSystemObjectId, {selector::kDefaultInputDevice, kScopeGlobal, kElementMaster},
                                       0, nullptr, &size, &id)
        != kHardwareNoError)
        return 0;
    return id;
}

bool isAlive(quint32 objectID)
{
    quint32 alive = 0;
    quint32 size = sizeof(alive);
    return AudioHardware::getPropertyData(objectID, {selector::kIsAlive, kScopeGlobal, kElementMaster}, 0, nullptr,
                                          &size, &alive)
               == kHardwareNoError
           && alive != 0;
}

double sampleRate(quint32 objectID)
{
    double rate = 0;
    quint32 size = sizeof(rate);
    AudioHardware::getPropertyData(objectID, {selector::kNominalSampleRate, kScopeGlobal, kElementMaster}, 0, nullptr,
                                   &size, &rate);
    return rate;
}

// The channels of a device's streams on one side.
int streamChannels(quint32 objectID, quint32 scope)
{
    const PropertyAddress address {selector::kStreamConfiguration, scope, kElementMaster};
    quint32 size = 0;
    if (AudioHardware::getPropertyDataSize(objectID, address, 0, nullptr, &size) != kHardwareNoError
        || size < sizeof(HardwareBufferList))
        return 0;
    std::vector<char> storage(size);
    if (AudioHardware::getPropertyData(objectID, address, 0, nullptr, &size, storage.data()) != kHardwareNoError)
        return 0;
    const auto *list = reinterpret_cast<const HardwareBufferList *>(storage.data());
    int channels = 0;
    for (quint32 i = 0; i < list->numberBuffers && hardwareBufferListByteSize(i + 1) <= size; ++i)
        channels += int(list->buffers[i].channelCount);
    return channels;
}

int inputChannels(quint32 objectID) { return streamChannels(objectID, kScopeInput); }

quintptr startRecording(quint32 objectID, BlockHandler handler, void *client, qint32 *status)
{
    auto record = std::make_unique<RecordingClient>(RecordingClient {handler, client});
    IOProcId procId = 0;
    HardwareStatus result = AudioHardware::createIOProcId(objectID, &microphoneIOProc, record.get(), &procId);
    if (result == kHardwareNoError && microphoneHasOutputSide(objectID)) {
        // Record only: the procedure must not play into the device's sink.
        char usage[16] = {};
        const quint32 streamCount = 1;
        std::memcpy(usage, &procId, sizeof(procId));
        std::memcpy(usage + 8, &streamCount, 4);
        result = AudioHardware::setPropertyData(objectID, {selector::kIOProcStreamUsage, kScopeOutput, 0}, 0, nullptr,
                                                sizeof(usage), usage);
    }
    if (result == kHardwareNoError) {
        std::lock_guard lock(recordingClientsMutex());
        recordingClients()[procId] = std::move(record);
    }
    if (result == kHardwareNoError)
        result = AudioHardware::deviceStart(objectID, procId);
    if (result != kHardwareNoError) {
        if (procId != 0)
            stopRecording(objectID, procId);
        if (status)
            *status = result;
        return 0;
    }
    return procId;
}

void stopRecording(quint32 objectID, quintptr procID)
{
    AudioHardware::deviceStop(objectID, procID);
    AudioHardware::destroyIOProcId(objectID, procID);
    std::unique_ptr<RecordingClient> gone;
    std::lock_guard lock(recordingClientsMutex());
    const auto it = recordingClients().find(procID);
    if (it != recordingClients().end()) {
        gone = std::move(it->second);
        recordingClients().erase(it);
    }
}

quint32 outputDeviceForUID(const QString &uniqueID)
{
    if (uniqueID.isEmpty()) {
        AudioObjectId id = 0;
        quint32 size = sizeof(id);
        if (AudioHardware::getPropertyData(
                kSystemObjectId, {selector::kDefaultOutputDevice, kScopeGlobal, kElementMaster}, 0, nullptr, &size, &id)
            != kHardwareNoError)
            return 0;
        return id;
    }
    QString uid = uniqueID;
    AudioObjectId id = 0;
    ValueTranslation translation {&uid, sizeof(QString), &id, sizeof(id)};
    quint32 size = sizeof(translation);
    if (AudioHardware::getPropertyData(kSystemObjectId, {selector::kTranslateUIDToDevice, kScopeGlobal, kElementMaster},
                                       0, nullptr, &size, &translation)
        != kHardwareNoError)
        return 0;
    return id;
}

int outputChannels(quint32 objectID) { return streamChannels(objectID, kScopeOutput); }

quintptr startPlayback(quint32 objectID, FillHandler handler, void *client, qint32 *status)
{
    auto record = std::make_unique<RecordingClient>(RecordingClient {nullptr, client, handler});
    IOProcId procId = 0;
    HardwareStatus result = AudioHardware::createIOProcId(objectID, &microphoneIOProc, record.get(), &procId);
    if (result == kHardwareNoError) {
        std::lock_guard lock(recordingClientsMutex());
        recordingClients()[procId] = std::move(record);
    }
    if (result == kHardwareNoError)
        result = AudioHardware::deviceStart(objectID, procId);
    if (result != kHardwareNoError) {
        if (procId != 0)
            stopRecording(objectID, procId);
        if (status)
            *status = result;
        return 0;
    }
    return procId;
}

void stopPlayback(quint32 objectID, quintptr procID) { stopRecording(objectID, procID); }

} // namespace plat::microphonehw
