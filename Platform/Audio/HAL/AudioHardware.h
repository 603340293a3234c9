#pragma once
// The audio hardware layer: the system object (id 1), its devices and their
// streams, read, written and listened to by property address, backed by the
// PulseAudio server of the session.
//
// Devices are PulseAudio sinks (output side) and sources (input side); the
// capture device pairs its null sink with the sink's monitor (see
// AudioDeviceNames.h). Monitors of other sinks are not devices. A device's id
// is derived from its PulseAudio name and stays the same for the life of the
// process, also when the device goes away and comes back.
//
// Every function answers a status (kHardwareNoError on success). Properties
// PulseAudio has no counterpart for are absent (hasProperty false, reads
// kHardwareUnknownPropertyError). Reads are answered from the layer's copy of
// the server state, which the server's change events keep current; writes
// wait until the server has applied them, and a read that follows a write
// sees its result. Strings travel as QString objects: the data pointer points
// to a QString and the size is sizeof(QString).
//
// Listeners: a block listener is called on the queue it was registered with,
// a proc listener on the layer's serial notification queue, each with the
// concrete addresses that changed and match the listener's address (wildcard
// selector, scope and element match everything). Changes reach listeners in
// the order the server reported them. Removal names the same object,
// address, queue and block (compared by the block object's identity), or
// the same proc and client data; after removal returns the listener is not
// called again. Adding the same listener twice answers
// kHardwareIllegalOperationError, as does removing one that is not there.
//
// I/O procedures run on the layer's audio thread: on a device with an output
// side a procedure fills one interleaved 32-bit float buffer at the device's
// rate and channel count; on an input-only device, or once its output stream
// is turned off through the stream-usage property ('suse'), it receives one.
// A call hands over at most the device's buffer frame size ('fsiz'). The
// input time is when the block was captured and the output time when it will
// be heard (host clock; the stream's latency is accounted for). The audio
// thread holds no lock of the device model while a procedure runs.
// A device's time is known only while one of its procedures runs
// (kHardwareNotRunningError otherwise).
//
// Threads: every function may be called from any thread except from inside
// an I/O procedure (which must not block); the layer's state is guarded by
// its own locks, none of which is held while a listener or procedure runs.
#include "PlatformAudioExport.h"
#include "Platform/Audio/HAL/AudioHardwareTypes.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QtGlobal>

#include <functional>
#include <memory>

namespace plat::audio {

using PropertyListenerBlock = std::function<void(quint32 addressCount, const PropertyAddress *addresses)>;
using PropertyListenerBlockPtr = std::shared_ptr<const PropertyListenerBlock>;
using PropertyListenerProc = HardwareStatus (*)(AudioObjectId object, quint32 addressCount,
                                                const PropertyAddress *addresses, void *clientData);

using IOProc = HardwareStatus (*)(AudioObjectId device, const HardwareTimeStamp *now,
                                  const HardwareBufferList *inputData, const HardwareTimeStamp *inputTime,
                                  HardwareBufferList *outputData, const HardwareTimeStamp *outputTime,
                                  void *clientData);
// Identifies one registered I/O procedure; never 0 once created.
using IOProcId = quintptr;

// Flags of deviceStartAtTime and deviceGetNearestStartTime.
inline constexpr quint32 kStartTimeFlagIsInput = 1u << 0;
inline constexpr quint32 kStartTimeFlagDontConsultDevice = 1u << 1;

class PLAT_AUDIO_EXPORT AudioHardware
{
public:
    // --- Properties ---------------------------------------------------------
    static HardwareStatus getPropertyDataSize(AudioObjectId object, const PropertyAddress &address,
                                              quint32 qualifierSize, const void *qualifier, quint32 *outDataSize);
    static HardwareStatus getPropertyData(AudioObjectId object, const PropertyAddress &address, quint32 qualifierSize,
                                          const void *qualifier, quint32 *ioDataSize, void *outData);
    static HardwareStatus setPropertyData(AudioObjectId object, const PropertyAddress &address, quint32 qualifierSize,
                                          const void *qualifier, quint32 dataSize, const void *data);
    static bool hasProperty(AudioObjectId object, const PropertyAddress &address);
    static HardwareStatus isPropertySettable(AudioObjectId object, const PropertyAddress &address, bool *outIsSettable);

    // --- Listeners ----------------------------------------------------------
    static HardwareStatus addPropertyListenerBlock(AudioObjectId object, const PropertyAddress &address,
                                                   const DispatchQueuePtr &queue,
                                                   const PropertyListenerBlockPtr &block);
    static HardwareStatus removePropertyListenerBlock(AudioObjectId object, const PropertyAddress &address,
                                                      const DispatchQueuePtr &queue,
                                                      const PropertyListenerBlockPtr &block);
    static HardwareStatus addPropertyListener(AudioObjectId object, const PropertyAddress &address,
                                              PropertyListenerProc proc, void *clientData);
    static HardwareStatus removePropertyListener(AudioObjectId object, const PropertyAddress &address,
                                                 PropertyListenerProc proc, void *clientData);

    // --- I/O procedures and device time -------------------------------------
    static HardwareStatus createIOProcId(AudioObjectId device, IOProc proc, void *clientData, IOProcId *outId);
    static HardwareStatus destroyIOProcId(AudioObjectId device, IOProcId procId);
    static HardwareStatus deviceStart(AudioObjectId device, IOProcId procId);
    static HardwareStatus deviceStop(AudioObjectId device, IOProcId procId);
    // Starts now; ioRequestedStartTime receives the time the procedure starts at.
    static HardwareStatus deviceStartAtTime(AudioObjectId device, IOProcId procId,
                                            HardwareTimeStamp *ioRequestedStartTime, quint32 flags);
    static HardwareStatus deviceGetCurrentTime(AudioObjectId device, HardwareTimeStamp *outTime);
    static HardwareStatus deviceTranslateTime(AudioObjectId device, const HardwareTimeStamp *inTime,
                                              HardwareTimeStamp *outTime);
    static HardwareStatus deviceGetNearestStartTime(AudioObjectId device, HardwareTimeStamp *ioRequestedStartTime,
                                                    quint32 flags);

    // Whether the sound server can be reached (connects on first use and,
    // after the connection was lost, at most once a second).
    static bool isServerAvailable();
};

} // namespace plat::audio
