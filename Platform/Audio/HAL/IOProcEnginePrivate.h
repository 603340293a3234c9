#pragma once
// I/O procedures of the hardware layer: each started procedure gets a
// playback stream on its device's sink and/or a record stream on its source
// (32-bit float, interleaved, the side's rate and channel map), and is called
// from the stream callbacks on the streams connection's loop thread (the
// audio thread), which holds no lock of the device model: a procedure may
// read device properties or meter levels while other threads do the same.
// A callback hands over at most the device's buffer frame size. Time stamps
// are host times of the one host clock: input at capture (callback time
// minus the stream's latency), output at presentation (callback time plus
// the stream's latency). Device time counts the frames a running procedure
// has handled.
//
// Threads: every record and its stream belong to the streams connection's
// lock (PulseConnection::streams()); the model connection's lock is never
// held while it is taken.
#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Audio/HAL/HardwareModelPrivate.h"

#include "Platform/Audio/Pulse/PulseStream.h"

#include <map>
#include <memory>
#include <vector>

namespace plat::audio::detail {

class PulseBackendPrivate;

class IOProcEnginePrivate
{
public:
    static IOProcEnginePrivate &instance();

    HardwareStatus create(AudioObjectId device, IOProc proc, void *clientData, IOProcId *outId);
    HardwareStatus destroy(AudioObjectId device, IOProcId procId);
    HardwareStatus start(AudioObjectId device, IOProcId procId);
    HardwareStatus stop(AudioObjectId device, IOProcId procId);
    HardwareStatus currentTime(AudioObjectId device, HardwareTimeStamp *outTime);
    HardwareStatus translateTime(AudioObjectId device, const HardwareTimeStamp *inTime, HardwareTimeStamp *outTime);

    // The stream-usage record of a procedure ('suse'): procedure id (8 bytes),
    // stream count, one on/off word per stream of the scope's side.
    HardwareStatus streamUsageSize(AudioObjectId device, quint32 scope, quint32 *outSize);
    HardwareStatus getStreamUsage(AudioObjectId device, quint32 scope, quint32 *ioSize, void *data);
    HardwareStatus setStreamUsage(AudioObjectId device, quint32 scope, quint32 size, const void *data);

    struct ProcRecord : pulse::PulseStreamClient
    {
        void playbackBlock(float *interleaved, quint32 frames, quint64 hostTime) override;
        void recordedBlock(const float *interleaved, quint32 frames, quint64 hostTime) override;

        IOProcId id = 0;
        AudioObjectId device = 0;
        IOProc proc = nullptr;
        void *clientData = nullptr;
        bool outputEnabled = true;
        bool inputEnabled = true;
        pulse::PulseStream stream;
        quint32 rate = 0;
        quint32 channels = 0;
        double anchorSampleTime = 0; // the sample time at anchorHostTime
        quint64 anchorHostTime = 0;
        bool running = false;
    };

private:
    IOProcEnginePrivate();
    HardwareStatus startLocked(ProcRecord &record, const DeviceRecord &device);
    void stopLocked(ProcRecord &record);
    ProcRecord *runningRecordLocked(AudioObjectId device);
    ProcRecord *recordLocked(AudioObjectId device, IOProcId procId);

    PulseBackendPrivate &m_backend;
    pulse::PulseConnection &m_streams;
    std::map<IOProcId, std::unique_ptr<ProcRecord>> m_records; // streams connection lock
};

} // namespace plat::audio::detail
