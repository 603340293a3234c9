#include "Platform/Audio/HAL/IOProcEnginePrivate.h"

#include "Platform/Audio/HAL/PulseBackendPrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <algorithm>
#include <cstring>

namespace plat::audio::detail {

namespace {

constexpr quint32 kUsageHeaderSize = 12; // procedure id (8) + stream count (4)

using IOProcStreamsLock = pulse::PulseConnection::Lock;

HardwareTimeStamp timeStampOf(double sampleTime, quint64 hostTime)
{
    HardwareTimeStamp stamp;
    stamp.sampleTime = sampleTime;
    stamp.hostTime = hostTime;
    stamp.rateScalar = 1.0;
    stamp.flags = kTimeStampSampleTimeValid | kTimeStampHostTimeValid | kTimeStampRateScalarValid;
    return stamp;
}

// The sample time at a host time, from a record's anchor (either may be later).
double ioProcSampleTimeAt(const IOProcEnginePrivate::ProcRecord &record, quint64 hostTime)
{
    const double seconds = (double(hostTime) - double(record.anchorHostTime)) / double(HostClock::kTicksPerSecond);
    return record.anchorSampleTime + seconds * double(record.rate);
}

} // namespace

// Both run on the audio thread: no lock, allocation or logging here. The
// block's first frame is anchored at the block's host time (heard then, or
// captured then); "now" is the sample time at the moment of the call.
void IOProcEnginePrivate::ProcRecord::playbackBlock(float *interleaved, quint32 frames, quint64 hostTime)
{
    anchorHostTime = hostTime;
    HardwareBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = HardwareBuffer {channels, quint32(frames * sizeof(float) * channels), interleaved};
    const quint64 host = HostClock::now();
    const HardwareTimeStamp now = timeStampOf(ioProcSampleTimeAt(*this, host), host);
    const HardwareTimeStamp outputTime = timeStampOf(anchorSampleTime, hostTime);
    proc(device, &now, nullptr, nullptr, &list, &outputTime, clientData);
    anchorSampleTime += double(frames);
    anchorHostTime = hostTime + quint64(double(frames) * double(HostClock::kTicksPerSecond) / double(rate));
}

void IOProcEnginePrivate::ProcRecord::recordedBlock(const float *interleaved, quint32 frames, quint64 hostTime)
{
    anchorHostTime = hostTime;
    if (interleaved) {
        HardwareBufferList list;
        list.numberBuffers = 1;
        list.buffers[0] = HardwareBuffer {channels, quint32(frames * sizeof(float) * channels),
                                          const_cast<float *>(interleaved)};
        const quint64 host = HostClock::now();
        const HardwareTimeStamp now = timeStampOf(ioProcSampleTimeAt(*this, host), host);
        const HardwareTimeStamp inputTime = timeStampOf(anchorSampleTime, hostTime);
        proc(device, &now, &list, &inputTime, nullptr, nullptr, clientData);
    }
    anchorSampleTime += double(frames);
    anchorHostTime = hostTime + quint64(double(frames) * double(HostClock::kTicksPerSecond) / double(rate));
}

namespace {

const SideRecord *sideOfScope(const DeviceRecord &device, quint32 scope)
{
    if (scope == kScopeOutput)
        return device.side(false);
    if (scope == kScopeInput)
        return device.side(true);
    return nullptr;
}

} // namespace

IOProcEnginePrivate &IOProcEnginePrivate::instance()
{
    static IOProcEnginePrivate *engine = new IOProcEnginePrivate();
    return *engine;
}

IOProcEnginePrivate::IOProcEnginePrivate()
    : m_backend(PulseBackendPrivate::instance())
    , m_streams(pulse::PulseConnection::streams())
{}

IOProcEnginePrivate::ProcRecord *IOProcEnginePrivate::recordLocked(AudioObjectId device, IOProcId procId)
{
    const auto found = m_records.find(procId);
    return (found != m_records.end() && found->second->device == device) ? found->second.get() : nullptr;
}

IOProcEnginePrivate::ProcRecord *IOProcEnginePrivate::runningRecordLocked(AudioObjectId device)
{
    for (auto &[id, record] : m_records) {
        if (record->device == device && record->running)
            return record.get();
    }
    return nullptr;
}

HardwareStatus IOProcEnginePrivate::create(AudioObjectId device, IOProc proc, void *clientData, IOProcId *outId)
{
    if (!proc || !outId)
        return kHardwareIllegalOperationError;
    if (!m_backend.ensureConnected() || !m_backend.view()->device(device))
        return kHardwareBadDeviceError;
    auto record = std::make_unique<ProcRecord>();
    record->device = device;
    record->proc = proc;
    record->clientData = clientData;
    record->id = reinterpret_cast<IOProcId>(record.get());
    IOProcStreamsLock lock(m_streams);
    *outId = record->id;
    m_records.emplace(record->id, std::move(record));
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::destroy(AudioObjectId device, IOProcId procId)
{
    if (!m_streams.hasLoop())
        return kHardwareNotRunningError;
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = recordLocked(device, procId);
    if (!record)
        return kHardwareIllegalOperationError;
    stopLocked(*record);
    m_records.erase(procId);
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::start(AudioObjectId device, IOProcId procId)
{
    if (!m_backend.ensureConnected())
        return kHardwareNotRunningError;
    const std::shared_ptr<const DeviceView> view = m_backend.view();
    const DeviceRecord *deviceRecord = view->device(device);
    if (!deviceRecord)
        return kHardwareBadDeviceError;
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = recordLocked(device, procId);
    if (!record)
        return kHardwareIllegalOperationError;
    if (record->running)
        return kHardwareNoError;
    return startLocked(*record, *deviceRecord);
}

HardwareStatus IOProcEnginePrivate::startLocked(ProcRecord &record, const DeviceRecord &device)
{
    const SideRecord &primary = device.output ? *device.output : *device.input;
    const bool usesOutput = device.output && record.outputEnabled;
    const bool usesInput = device.input && record.inputEnabled && !usesOutput;
    if (!usesOutput && !usesInput)
        return kHardwareIllegalOperationError;
    const SideRecord &side = usesOutput ? *device.output : *device.input;
    record.rate = primary.spec.rate;
    record.channels = primary.spec.channels;
    record.anchorSampleTime = 0;
    record.anchorHostTime = HostClock::now();
    pulse::PulseStream::Setup setup;
    setup.direction = usesOutput ? pulse::PulseStream::Direction::Playback : pulse::PulseStream::Direction::Record;
    setup.deviceName = side.paName;
    setup.rate = record.rate;
    setup.channels = record.channels;
    setup.map = &primary.map;
    setup.bufferFrames = std::max<quint32>(1, device.bufferFrameSize);
    if (!record.stream.openLocked(setup, &record))
        return m_streams.isReadyLocked() ? kHardwareUnspecifiedError : kHardwareNotRunningError;
    record.running = true;
    return kHardwareNoError;
}

void IOProcEnginePrivate::stopLocked(ProcRecord &record)
{
    record.stream.closeLocked();
    record.running = false;
}

HardwareStatus IOProcEnginePrivate::stop(AudioObjectId device, IOProcId procId)
{
    if (!m_streams.hasLoop())
        return kHardwareNotRunningError;
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = recordLocked(device, procId);
    if (!record)
        return kHardwareIllegalOperationError;
    stopLocked(*record);
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::currentTime(AudioObjectId device, HardwareTimeStamp *outTime)
{
    if (!outTime)
        return kHardwareIllegalOperationError;
    if (!m_streams.hasLoop())
        return kHardwareNotRunningError;
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = runningRecordLocked(device);
    if (!record)
        return kHardwareNotRunningError;
    const quint64 now = HostClock::now();
    *outTime = timeStampOf(ioProcSampleTimeAt(*record, now), now);
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::translateTime(AudioObjectId device, const HardwareTimeStamp *inTime,
                                                  HardwareTimeStamp *outTime)
{
    if (!inTime || !outTime)
        return kHardwareIllegalOperationError;
    if (!m_streams.hasLoop())
        return kHardwareNotRunningError;
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = runningRecordLocked(device);
    if (!record)
        return kHardwareNotRunningError;
    const double rate = double(record->rate);
    if (inTime->flags & kTimeStampSampleTimeValid) {
        const double seconds = (inTime->sampleTime - record->anchorSampleTime) / rate;
        const double host = double(record->anchorHostTime) + seconds * double(HostClock::kTicksPerSecond);
        *outTime = timeStampOf(inTime->sampleTime, host <= 0 ? 0 : quint64(host));
        return kHardwareNoError;
    }
    if (inTime->flags & kTimeStampHostTimeValid) {
        *outTime = timeStampOf(ioProcSampleTimeAt(*record, inTime->hostTime), inTime->hostTime);
        return kHardwareNoError;
    }
    return kHardwareIllegalOperationError;
}

HardwareStatus IOProcEnginePrivate::streamUsageSize(AudioObjectId device, quint32 scope, quint32 *outSize)
{
    const DeviceRecord *record = m_backend.view()->device(device);
    if (!record)
        return kHardwareBadObjectError;
    if (scope != kScopeOutput && scope != kScopeInput)
        return kHardwareUnknownPropertyError;
    *outSize = kUsageHeaderSize + (sideOfScope(*record, scope) ? 4 : 0);
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::getStreamUsage(AudioObjectId device, quint32 scope, quint32 *ioSize, void *data)
{
    quint32 size = 0;
    if (const HardwareStatus status = streamUsageSize(device, scope, &size))
        return status;
    if (*ioSize < kUsageHeaderSize)
        return kHardwareBadPropertySizeError;
    auto *bytes = static_cast<char *>(data);
    IOProcId procId = 0;
    std::memcpy(&procId, bytes, sizeof(procId));
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = recordLocked(device, procId);
    if (!record)
        return kHardwareIllegalOperationError;
    const quint32 streams = (size - kUsageHeaderSize) / 4;
    const quint32 written = std::min(streams, (*ioSize - kUsageHeaderSize) / 4);
    std::memcpy(bytes + 8, &written, 4);
    if (written > 0) {
        const quint32 on = (scope == kScopeOutput ? record->outputEnabled : record->inputEnabled) ? 1 : 0;
        std::memcpy(bytes + kUsageHeaderSize, &on, 4);
    }
    *ioSize = kUsageHeaderSize + 4 * written;
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::setStreamUsage(AudioObjectId device, quint32 scope, quint32 size, const void *data)
{
    quint32 needed = 0;
    if (const HardwareStatus status = streamUsageSize(device, scope, &needed))
        return status;
    if (size < needed)
        return kHardwareBadPropertySizeError;
    const auto *bytes = static_cast<const char *>(data);
    IOProcId procId = 0;
    std::memcpy(&procId, bytes, sizeof(procId));
    IOProcStreamsLock lock(m_streams);
    ProcRecord *record = recordLocked(device, procId);
    if (!record)
        return kHardwareIllegalOperationError;
    if (needed > kUsageHeaderSize) {
        quint32 on = 0;
        std::memcpy(&on, bytes + kUsageHeaderSize, 4);
        (scope == kScopeOutput ? record->outputEnabled : record->inputEnabled) = on != 0;
    }
    return kHardwareNoError;
}

} // namespace plat::audio::detail
