#pragma once
// Types shared by the processing units and their graphs: scopes, status
// codes, property and parameter identifiers, render flags, render times and
// the render-callback record.
//
// A unit has elements (buses) in its input and output scopes and one global
// element; properties and parameters are addressed by (identifier, scope,
// element). Statuses are signed 32-bit numbers, 0 for success.
//
// Threads: plain values; any thread.
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/FourCharCode.h"

#include <QtCore/QtGlobal>

namespace plat {

using UnitStatus = qint32;

enum class UnitScope : quint32 {
    Global = 0,
    Input = 1,
    Output = 2,
};

// Statuses of units and graphs.
inline constexpr UnitStatus kUnitNoError = 0;
inline constexpr UnitStatus kUnitErrorBadParameter = -50;
inline constexpr UnitStatus kUnitErrorOutOfMemory = -108;
inline constexpr UnitStatus kUnitErrorInvalidProperty = -10879;
inline constexpr UnitStatus kUnitErrorInvalidParameter = -10878;
inline constexpr UnitStatus kUnitErrorInvalidElement = -10877;
inline constexpr UnitStatus kUnitErrorNoConnection = -10876;
inline constexpr UnitStatus kUnitErrorFailedInitialization = -10875;
inline constexpr UnitStatus kUnitErrorTooManyFramesToProcess = -10874;
inline constexpr UnitStatus kUnitErrorFormatNotSupported = -10868;
inline constexpr UnitStatus kUnitErrorUninitialized = -10867;
inline constexpr UnitStatus kUnitErrorInvalidScope = -10866;
inline constexpr UnitStatus kUnitErrorPropertyNotWritable = -10865;
inline constexpr UnitStatus kUnitErrorCannotDoInCurrentContext = -10863;
inline constexpr UnitStatus kUnitErrorInvalidPropertyValue = -10851;
inline constexpr UnitStatus kUnitErrorComponentNotFound = -2005;
inline constexpr UnitStatus kGraphErrorNodeNotFound = -10860;
inline constexpr UnitStatus kGraphErrorInvalidConnection = -10861;
inline constexpr UnitStatus kGraphErrorOutputNodeError = -10862;
inline constexpr UnitStatus kGraphErrorInvalidUnit = -10864;
// The device is held exclusively by another client.
inline constexpr UnitStatus kUnitErrorDeviceExclusiveAccess = qint32(0xE00002C5u);
// The sound server refused or lost the stream.
inline constexpr UnitStatus kUnitErrorDeviceUnavailable = fourCharCode("nope");

// Properties (identifier: scope, element → value).
using UnitPropertyId = quint32;
inline constexpr UnitPropertyId kUnitPropertyMakeConnection = 1; // input, bus → UnitConnection
inline constexpr UnitPropertyId kUnitPropertyStreamFormat = 8; // input/output, bus → AudioStreamFormat
inline constexpr UnitPropertyId kUnitPropertyElementCount = 11; // input/output → quint32
inline constexpr UnitPropertyId kUnitPropertyMaximumFramesPerSlice = 14; // global → quint32
inline constexpr UnitPropertyId kUnitPropertyBypassEffect = 21; // global → quint32 (0/1)
inline constexpr UnitPropertyId kUnitPropertySetRenderCallback = 23; // input, bus → UnitRenderCallbackRecord
inline constexpr UnitPropertyId kUnitPropertyCurrentDevice = 2000; // global → quint32 device id
inline constexpr UnitPropertyId kUnitPropertyIsRunning = 2001; // global → quint32 (0/1)
inline constexpr UnitPropertyId kUnitPropertyEnableIO = 2003; // input bus 1 / output bus 0 → quint32
inline constexpr UnitPropertyId kUnitPropertySetInputCallback = 2005; // global → UnitRenderCallbackRecord
inline constexpr UnitPropertyId kUnitPropertyMatrixLevels = 3006; // global → floats
inline constexpr UnitPropertyId kUnitPropertyMeteringMode = 3007; // global → quint32 (0/1)
inline constexpr UnitPropertyId kUnitPropertyMatrixDimensions = 3009; // global → two quint32
inline constexpr UnitPropertyId kUnitPropertyBufferFrameSize = fourCharCode("fsiz"); // global → quint32

// Parameters (identifier: scope, element → float).
using UnitParameterId = quint32;

// Render flags passed to and from render calls and render notifications.
using UnitRenderFlags = quint32;
inline constexpr UnitRenderFlags kUnitRenderPreRender = 1u << 2;
inline constexpr UnitRenderFlags kUnitRenderPostRender = 1u << 3;
inline constexpr UnitRenderFlags kUnitRenderOutputIsSilence = 1u << 4;
inline constexpr UnitRenderFlags kUnitRenderPostRenderError = 1u << 8;

// When a render call happens: the sample time of its first frame on the
// caller's running count, and the host time (HostClock ticks) it stands for.
struct UnitRenderTime
{
    double sampleTime = 0;
    quint64 hostTime = 0;
};

// A render callback: fills `data` (planes of the format of the input it is
// installed on, sized for `frames` frames) and answers a status. Also the
// shape of input callbacks (which are told that input has arrived; `data`
// is null for them) and render notifications (called before and after each
// render with kUnitRenderPreRender or kUnitRenderPostRender set).
// Runs on the render thread: must not block or allocate.
using UnitRenderCallback = UnitStatus (*)(void *refCon, UnitRenderFlags *flags, const UnitRenderTime *time, quint32 bus,
                                          quint32 frames, AudioPlaneList *data);

struct UnitRenderCallbackRecord
{
    UnitRenderCallback function = nullptr;
    void *refCon = nullptr;
};

class ProcessingUnit;

// What the make-connection property carries: the source unit and its output
// bus that feed an input bus of the receiving unit (a null source
// disconnects).
struct UnitConnection
{
    ProcessingUnit *sourceUnit = nullptr;
    quint32 sourceOutputNumber = 0;
    quint32 destinationInputNumber = 0;
};

} // namespace plat
