#include "Platform/Audio/HAL/IOProcEnginePrivate.h"

#include "Platform/Audio/HAL/PulseBackendPrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <cstring>

namespace plat::audio::detail {

namespace {

constexpr quint32 kUsageHeaderSize = 12; // procedure id (8) + stream count (4)

// Holds the main loop's lock for a scope.
class MainloopLock
{
public:
    explicit MainloopLock(pa_threaded_mainloop *mainloop)
        : m_mainloop(mainloop)
    {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }
    MainloopLock(const MainloopLock &) = delete;
    MainloopLock &operator=(const MainloopLock &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

HardwareTimeStamp timeStampOf(double sampleTime, quint64 hostTime)
{
    HardwareTimeStamp stamp;
    stamp.sampleTime = sampleTime;
    stamp.hostTime = hostTime;
    stamp.rateScalar = 1.0;
    stamp.flags = kTimeStampSampleTimeValid | kTimeStampHostTimeValid | kTimeStampRateScalarValid;
    return stamp;
}

void advance(IOProcEnginePrivate::ProcRecord &record, quint64 frames, quint64 hostTime)
{
    record.anchorSampleTime += double(frames);
    record.anchorHostTime = hostTime;
}

void writeCallback(pa_stream *stream, size_t bytes, void *userdata)
{
    auto &record = *static_cast<IOProcEnginePrivate::ProcRecord *>(userdata);
    const size_t frameBytes = sizeof(float) * record.channels;
    while (bytes >= frameBytes) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        size -= size % frameBytes;
        std::memset(data, 0, size);
        HardwareBufferList list;
        list.numberBuffers = 1;
        list.buffers[0] = HardwareBuffer{record.channels, quint32(size), data};
        const quint64 host = HostClock::now();
        const HardwareTimeStamp now = timeStampOf(record.anchorSampleTime, host);
        record.proc(record.device, &now, nullptr, nullptr, &list, &now, record.clientData);
        pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE);
        advance(record, size / frameBytes, host);
        bytes -= size;
    }
}

void readCallback(pa_stream *stream, size_t, void *userdata)
{
    auto &record = *static_cast<IOProcEnginePrivate::ProcRecord *>(userdata);
    const size_t frameBytes = sizeof(float) * record.channels;
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(stream, &data, &size) < 0 || size == 0)
            return;
        const quint64 host = HostClock::now();
        if (data) {
            HardwareBufferList list;
            list.numberBuffers = 1;
            list.buffers[0] = HardwareBuffer{record.channels, quint32(size), const_cast<void *>(data)};
            const HardwareTimeStamp now = timeStampOf(record.anchorSampleTime, host);
            record.proc(record.device, &now, &list, &now, nullptr, nullptr, record.clientData);
        }
        advance(record, size / frameBytes, host);
        pa_stream_drop(stream);
    }
}

void streamStateCallback(pa_stream *, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
}

// Waits (main loop lock held) until the stream is ready; false when it failed.
bool waitUntilReady(pa_threaded_mainloop *mainloop, pa_stream *stream)
{
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(mainloop);
    }
}

void releaseStream(pa_stream *&stream)
{
    if (!stream)
        return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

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
{
}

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
    MainloopLock lock(m_backend.mainloop());
    *outId = record->id;
    m_records.emplace(record->id, std::move(record));
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::destroy(AudioObjectId device, IOProcId procId)
{
    if (!m_backend.mainloop())
        return kHardwareNotRunningError;
    MainloopLock lock(m_backend.mainloop());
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
    MainloopLock lock(m_backend.mainloop());
    ProcRecord *record = recordLocked(device, procId);
    if (!record)
        return kHardwareIllegalOperationError;
    if (record->running)
        return kHardwareNoError;
    return startLocked(*record, *deviceRecord);
}

HardwareStatus IOProcEnginePrivate::startLocked(ProcRecord &record, const DeviceRecord &device)
{
    pa_context *context = m_backend.readyContext();
    if (!context)
        return kHardwareNotRunningError;
    const SideRecord &primary = device.output ? *device.output : *device.input;
    record.rate = primary.spec.rate;
    record.channels = primary.spec.channels;
    record.anchorSampleTime = 0;
    record.anchorHostTime = HostClock::now();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, record.rate, quint8(record.channels)};
    const quint32 bufferBytes = device.bufferFrameSize * quint32(sizeof(float)) * record.channels;
    pa_buffer_attr attributes;
    attributes.maxlength = quint32(-1);
    attributes.tlength = bufferBytes * 2;
    attributes.prebuf = quint32(-1);
    attributes.minreq = bufferBytes;
    attributes.fragsize = bufferBytes;
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    const bool usesOutput = device.output && record.outputEnabled;
    const bool usesInput = device.input && record.inputEnabled && !usesOutput;
    pa_stream *stream = pa_stream_new(context, "Vortiq Kelvane I/O", &spec, &primary.map);
    if (!stream)
        return kHardwareUnspecifiedError;
    pa_stream_set_state_callback(stream, &streamStateCallback, m_backend.mainloop());
    int rc = -1;
    if (usesOutput) {
        pa_stream_set_write_callback(stream, &writeCallback, &record);
        rc = pa_stream_connect_playback(stream, device.output->paName.constData(), &attributes, flags, nullptr,
                                        nullptr);
        record.playback = stream;
    } else if (usesInput) {
        pa_stream_set_read_callback(stream, &readCallback, &record);
        rc = pa_stream_connect_record(stream, device.input->paName.constData(), &attributes, flags);
        record.record = stream;
    } else {
        pa_stream_unref(stream);
        return kHardwareIllegalOperationError;
    }
    if (rc < 0 || !waitUntilReady(m_backend.mainloop(), stream)) {
        stopLocked(record);
        return kHardwareUnspecifiedError;
    }
    record.running = true;
    return kHardwareNoError;
}

void IOProcEnginePrivate::stopLocked(ProcRecord &record)
{
    releaseStream(record.playback);
    releaseStream(record.record);
    record.running = false;
}

HardwareStatus IOProcEnginePrivate::stop(AudioObjectId device, IOProcId procId)
{
    if (!m_backend.mainloop())
        return kHardwareNotRunningError;
    MainloopLock lock(m_backend.mainloop());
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
    if (!m_backend.mainloop())
        return kHardwareNotRunningError;
    MainloopLock lock(m_backend.mainloop());
    ProcRecord *record = runningRecordLocked(device);
    if (!record)
        return kHardwareNotRunningError;
    const quint64 now = HostClock::now();
    const double elapsedFrames = HostClock::toSeconds(now - record->anchorHostTime) * record->rate;
    *outTime = timeStampOf(record->anchorSampleTime + elapsedFrames, now);
    return kHardwareNoError;
}

HardwareStatus IOProcEnginePrivate::translateTime(AudioObjectId device, const HardwareTimeStamp *inTime,
                                                  HardwareTimeStamp *outTime)
{
    if (!inTime || !outTime)
        return kHardwareIllegalOperationError;
    if (!m_backend.mainloop())
        return kHardwareNotRunningError;
    MainloopLock lock(m_backend.mainloop());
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
        const double seconds = (double(inTime->hostTime) - double(record->anchorHostTime))
            / double(HostClock::kTicksPerSecond);
        *outTime = timeStampOf(record->anchorSampleTime + seconds * rate, inTime->hostTime);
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
    MainloopLock lock(m_backend.mainloop());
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

HardwareStatus IOProcEnginePrivate::setStreamUsage(AudioObjectId device, quint32 scope, quint32 size,
                                                   const void *data)
{
    quint32 needed = 0;
    if (const HardwareStatus status = streamUsageSize(device, scope, &needed))
        return status;
    if (size < needed)
        return kHardwareBadPropertySizeError;
    const auto *bytes = static_cast<const char *>(data);
    IOProcId procId = 0;
    std::memcpy(&procId, bytes, sizeof(procId));
    MainloopLock lock(m_backend.mainloop());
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
