#pragma once
// Values of the audio hardware layer: object ids, property addresses, status
// codes, selectors, and the fixed-layout records that property data carry.
//
// Objects: the system object (id 1), devices and streams, each with a 32-bit
// id. A property is addressed by (selector, scope, element); selectors and
// scopes are four-character codes read as big-endian numbers ('lnam' is
// 0x6C6E616D). Element 0 is the master element, 1..n the channels.
//
// Threads: plain data; any thread.
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Audio/Util/FourCharCode.h"

#include <QtCore/QtGlobal>

#include <cstddef>

namespace plat::audio {

using plat::fourCharCode;
using AudioObjectId = quint32;
using HardwareStatus = qint32;

inline constexpr AudioObjectId kUnknownObjectId = 0;
inline constexpr AudioObjectId kSystemObjectId = 1;

// --- Status codes -------------------------------------------------------------
inline constexpr HardwareStatus kHardwareNoError = 0;
inline constexpr HardwareStatus kHardwareNotRunningError = HardwareStatus(fourCharCode("stop"));
inline constexpr HardwareStatus kHardwareUnspecifiedError = HardwareStatus(fourCharCode("what"));
inline constexpr HardwareStatus kHardwareUnknownPropertyError = HardwareStatus(fourCharCode("who?"));
inline constexpr HardwareStatus kHardwareBadPropertySizeError = HardwareStatus(fourCharCode("!siz"));
inline constexpr HardwareStatus kHardwareIllegalOperationError = HardwareStatus(fourCharCode("nope"));
inline constexpr HardwareStatus kHardwareBadObjectError = HardwareStatus(fourCharCode("!obj"));
inline constexpr HardwareStatus kHardwareBadDeviceError = HardwareStatus(fourCharCode("!dev"));
inline constexpr HardwareStatus kHardwareBadStreamError = HardwareStatus(fourCharCode("!str"));
inline constexpr HardwareStatus kHardwareUnsupportedOperationError = HardwareStatus(fourCharCode("unop"));
// The sound server refused a request (its reason is logged).
inline constexpr HardwareStatus kHardwareServerRefusedError = HardwareStatus(fourCharCode("refu"));

// --- Scopes and elements ---------------------------------------------------------
inline constexpr quint32 kScopeGlobal = fourCharCode("glob");
inline constexpr quint32 kScopeInput = fourCharCode("inpt");
inline constexpr quint32 kScopeOutput = fourCharCode("outp");
inline constexpr quint32 kScopePlayThrough = fourCharCode("ptru");
inline constexpr quint32 kScopeWildcard = fourCharCode("****");
inline constexpr quint32 kElementMaster = 0;
inline constexpr quint32 kElementWildcard = 0xFFFFFFFF;
inline constexpr quint32 kSelectorWildcard = fourCharCode("****");

struct PropertyAddress
{
    quint32 selector = 0;
    quint32 scope = kScopeGlobal;
    quint32 element = kElementMaster;

    friend bool operator==(const PropertyAddress &, const PropertyAddress &) = default;
};

// Whether a (possibly wildcard) listening address covers a concrete address.
constexpr bool addressMatches(const PropertyAddress &pattern, const PropertyAddress &address)
{
    return (pattern.selector == kSelectorWildcard || address.selector == kSelectorWildcard
            || pattern.selector == address.selector)
           && (pattern.scope == kScopeWildcard || address.scope == kScopeWildcard || pattern.scope == address.scope)
           && (pattern.element == kElementWildcard || address.element == kElementWildcard
               || pattern.element == address.element);
}

// --- Selectors the layer answers -------------------------------------------------
namespace selector {
// System object.
inline constexpr quint32 kDevices = fourCharCode("dev#");
inline constexpr quint32 kDefaultInputDevice = fourCharCode("dIn ");
inline constexpr quint32 kDefaultOutputDevice = fourCharCode("dOut");
inline constexpr quint32 kDefaultSystemOutputDevice = fourCharCode("sOut");
inline constexpr quint32 kTranslateUIDToDevice = fourCharCode("duid");
// Devices.
inline constexpr quint32 kName = fourCharCode("lnam");
inline constexpr quint32 kManufacturer = fourCharCode("lmak");
inline constexpr quint32 kDeviceUID = fourCharCode("uid ");
inline constexpr quint32 kModelUID = fourCharCode("muid");
inline constexpr quint32 kTransportType = fourCharCode("tran");
inline constexpr quint32 kCanBeDefaultDevice = fourCharCode("dflt");
inline constexpr quint32 kCanBeDefaultSystemDevice = fourCharCode("sflt");
inline constexpr quint32 kIsAlive = fourCharCode("livn");
inline constexpr quint32 kIsRunning = fourCharCode("goin");
inline constexpr quint32 kIsRunningSomewhere = fourCharCode("gone");
inline constexpr quint32 kIsConnected = fourCharCode("jack");
inline constexpr quint32 kPreferredStereoChannels = fourCharCode("dch2");
inline constexpr quint32 kPreferredChannelLayout = fourCharCode("srnd");
inline constexpr quint32 kRelatedDevices = fourCharCode("akin");
inline constexpr quint32 kLatency = fourCharCode("ltnc");
inline constexpr quint32 kSafetyOffset = fourCharCode("saft");
inline constexpr quint32 kActualSampleRate = fourCharCode("asrt");
inline constexpr quint32 kNominalSampleRate = fourCharCode("nsrt");
inline constexpr quint32 kAvailableNominalSampleRates = fourCharCode("nsr#");
inline constexpr quint32 kBufferFrameSize = fourCharCode("fsiz");
inline constexpr quint32 kBufferFrameSizeRange = fourCharCode("fsz#");
inline constexpr quint32 kUsesVariableBufferFrameSizes = fourCharCode("vfsz");
inline constexpr quint32 kStreams = fourCharCode("stm#");
inline constexpr quint32 kStreamConfiguration = fourCharCode("slay");
inline constexpr quint32 kIOProcStreamUsage = fourCharCode("suse");
inline constexpr quint32 kMute = fourCharCode("mute");
inline constexpr quint32 kVolumeScalar = fourCharCode("volm");
inline constexpr quint32 kVolumeDecibels = fourCharCode("vold");
inline constexpr quint32 kVolumeDecibelsToScalar = fourCharCode("db2v");
inline constexpr quint32 kVolumeScalarToDecibels = fourCharCode("v2db");
inline constexpr quint32 kDataSource = fourCharCode("ssrc");
inline constexpr quint32 kDataSources = fourCharCode("ssc#");
inline constexpr quint32 kDataSourceNameForID = fourCharCode("lscn");
inline constexpr quint32 kProcessorOverload = fourCharCode("over");
// Streams.
inline constexpr quint32 kOwningDevice = fourCharCode("stdv");
inline constexpr quint32 kDirection = fourCharCode("sdir");
inline constexpr quint32 kTerminalType = fourCharCode("term");
inline constexpr quint32 kStartingChannel = fourCharCode("schn");
inline constexpr quint32 kVirtualFormat = fourCharCode("sfmt");
inline constexpr quint32 kAvailableVirtualFormats = fourCharCode("sfm#");
inline constexpr quint32 kPhysicalFormat = fourCharCode("pft ");
inline constexpr quint32 kAvailablePhysicalFormats = fourCharCode("pft#");
} // namespace selector

// Transport types ('tran').
inline constexpr quint32 kTransportTypeUnknown = 0;
inline constexpr quint32 kTransportTypeBuiltIn = fourCharCode("bltn");
inline constexpr quint32 kTransportTypePCI = fourCharCode("pci ");
inline constexpr quint32 kTransportTypeUSB = fourCharCode("usb ");
inline constexpr quint32 kTransportTypeFireWire = fourCharCode("1394");
inline constexpr quint32 kTransportTypeNetwork = fourCharCode("ntwk");
inline constexpr quint32 kTransportTypeWireless = fourCharCode("wrls");
inline constexpr quint32 kTransportTypeOther = fourCharCode("othr");
inline constexpr quint32 kTransportTypeVirtual = fourCharCode("virt");
inline constexpr quint32 kTransportTypeBluetooth = fourCharCode("blue");

// --- Records carried as property data -------------------------------------------

// Stream formats ('sfmt', 'pft ', and their lists) are plat::AudioStreamFormat records.
static_assert(sizeof(AudioStreamFormat) == 40, "stream formats are 40-byte records");
inline constexpr quint32 kAudioFormatULaw = fourCharCode("ulaw");
inline constexpr quint32 kAudioFormatALaw = fourCharCode("alaw");

// A range of values, e.g. sample rates (16 bytes).
struct ValueRange
{
    double minimum = 0;
    double maximum = 0;
};

// In/out data of a translation property ('duid', 'lscn').
struct ValueTranslation
{
    void *inputData = nullptr;
    quint32 inputDataSize = 0;
    void *outputData = nullptr;
    quint32 outputDataSize = 0;
};

// One buffer of a buffer list (channels, bytes, data); data may be null in a
// stream configuration.
using HardwareBuffer = AudioPlane;

// A buffer list: a count, then that many buffers (the array runs on).
struct HardwareBufferList
{
    quint32 numberBuffers = 0;
    HardwareBuffer buffers[1];
};

constexpr std::size_t hardwareBufferListByteSize(std::size_t bufferCount)
{
    return offsetof(HardwareBufferList, buffers) + sizeof(HardwareBuffer) * bufferCount;
}

// A point in time of a device: sample time and host time (host clock ticks).
struct HardwareTimeStamp
{
    double sampleTime = 0;
    quint64 hostTime = 0;
    double rateScalar = 0;
    quint64 wordClockTime = 0;
    quint32 flags = 0;
    quint32 reserved = 0;
};
inline constexpr quint32 kTimeStampSampleTimeValid = 1u << 0;
inline constexpr quint32 kTimeStampHostTimeValid = 1u << 1;
inline constexpr quint32 kTimeStampRateScalarValid = 1u << 2;

} // namespace plat::audio
