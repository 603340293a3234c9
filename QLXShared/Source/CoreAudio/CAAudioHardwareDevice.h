#pragma once
// Typed access to one device of the audio hardware layer: every operation is
// one property read, write, size, existence or settability query, or
// listener registration on the device, addressed by (property, section,
// channel). A failing call throws CAException with its status; presence
// tests (Has…) never throw, and CopyName answers an empty text instead.
//
// A value object: it neither owns nor releases the device and stops or
// removes nothing when destroyed.
//
// Threads: no shared state; any thread (not from inside an I/O procedure).
#include "QLXSharedExport.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareTypes.h"

#include <QtCore/QString>

#include <cstddef>

class QLXSHARED_EXPORT CAAudioHardwareDevice
{
public:
    explicit CAAudioHardwareDevice(CAAudioObjectID deviceID);
    ~CAAudioHardwareDevice() = default;
    CAAudioHardwareDevice(const CAAudioHardwareDevice &) = default;
    CAAudioHardwareDevice &operator=(const CAAudioHardwareDevice &) = default;

    CAAudioObjectID GetAudioDeviceID() const { return m_deviceID; }
    plat::audio::IOProcId GetIOProcID() const { return m_ioProcID; }

    static CAPropertyAddress AddressForProperty(quint32 property, quint8 section, quint32 channel);

    // --- Core access ------------------------------------------------------------
    quint32 GetPropertyDataSize(quint32 channel, quint8 section, quint32 property) const;
    void GetPropertyData(quint32 channel, quint8 section, quint32 property, quint32 &ioDataSize, void *outData) const;
    // The time is accepted and not used: writes take effect at once.
    void SetPropertyData(quint32 channel, quint8 section, quint32 property, quint32 dataSize, const void *data,
                         const plat::audio::HardwareTimeStamp *when = nullptr);
    bool HasProperty(quint32 channel, quint8 section, quint32 property) const;
    bool PropertyIsSettable(quint32 channel, quint8 section, quint32 property) const;

    // --- Identity and state -------------------------------------------------------
    QString CopyName() const;
    QString CopyManufacturer() const;
    QString CopyOwningPlugInBundleID() const;
    QString CopyUID() const;
    QString CopyConfigurationApplicationBundleID() const;
    bool HasModelUID() const;
    QString CopyModelUID() const;
    quint32 GetTransportType() const;
    bool CanBeDefaultDevice(quint8 section, bool isSystem) const;
    bool HasDevicePlugInStatus() const;
    qint32 GetDevicePlugInStatus() const;
    bool IsAlive() const;
    bool IsRunning() const;
    void SetIsRunning(bool isRunning);
    bool IsRunningSomewhere() const;
    qint32 GetHogModeOwner() const;
    bool TakeHogMode();
    void ReleaseHogMode();
    bool SupportsChangingMixability() const;
    bool IsMixable() const;
    void SetIsMixable(bool isMixable);
    bool HasIsConnectedStatus(quint8 section) const;
    bool GetIsConnectedStatus(quint8 section) const;
    bool HasPreferredStereoChannels(quint8 section) const;
    void GetPreferredStereoChannels(quint8 section, quint32 &left, quint32 &right) const;
    void SetPreferredStereoChannels(quint8 section, quint32 left, quint32 right);
    quint32 GetNumberRelatedDevices() const;
    void GetRelatedDevices(quint32 &ioCount, CAAudioObjectID *outIDs) const;
    CAAudioObjectID GetRelatedDeviceByIndex(quint32 index) const;
    quint32 GetLatency(quint8 section) const;
    quint32 GetSafetyOffset(quint8 section) const;
    bool HasClockDomain() const;
    quint32 GetClockDomain() const;

    // --- Clock, rate and buffer size ----------------------------------------------
    bool HasClockSourceControl() const;
    bool ClockSourceControlIsSettable() const;
    quint32 GetCurrentClockSourceID() const;
    void SetCurrentClockSourceByID(quint32 id);
    quint32 GetNumberAvailableClockSources() const;
    void GetAvailableClockSources(quint32 &ioCount, quint32 *outIDs) const;
    quint32 GetAvailableClockSourceByIndex(quint32 index) const;
    QString CopyClockSourceNameForID(quint32 id) const;
    double GetActualSampleRate() const;
    double GetNominalSampleRate() const;
    void SetNominalSampleRate(double rate);
    quint32 GetNumberNominalSampleRateRanges() const;
    void GetNominalSampleRateRanges(quint32 &ioCount, plat::audio::ValueRange *outRanges) const;
    void GetNominalSampleRateRangeByIndex(quint32 index, double &minimum, double &maximum) const;
    bool IsValidNominalSampleRate(double rate) const;
    quint32 GetIOBufferSize() const;
    void SetIOBufferSize(quint32 frames);
    bool UsesVariableIOBufferSizes() const;
    quint32 GetMaximumVariableIOBufferSize() const;
    void GetIOBufferSizeRange(quint32 &minimum, quint32 &maximum) const;

    // --- I/O procedures and time ----------------------------------------------------
    plat::audio::IOProcId CreateIOProcID(plat::audio::IOProc proc, void *clientData);
    void DestroyIOProcID(plat::audio::IOProcId procID);
    // Keeps the new id in the wrapper, replacing a kept one.
    void AddIOProc(plat::audio::IOProc proc, void *clientData);
    // Destroys the kept id; the argument is not consulted.
    void RemoveIOProc(plat::audio::IOProc proc);
    void StartIOProc(plat::audio::IOProcId procID);
    void StopIOProc(plat::audio::IOProcId procID);
    void StartIOProcAtTime(plat::audio::IOProcId procID, plat::audio::HardwareTimeStamp &ioStartTime, bool isInput,
                           bool ignoreHardware);
    void GetCurrentTime(plat::audio::HardwareTimeStamp &outTime) const;
    void TranslateTime(const plat::audio::HardwareTimeStamp &inTime, plat::audio::HardwareTimeStamp &outTime) const;
    void GetNearestStartTime(plat::audio::HardwareTimeStamp &ioTime, bool isInput, bool ignoreHardware) const;
    // One flag per stream of the section: whether the procedure uses it.
    void GetIOProcStreamUsage(plat::audio::IOProcId procID, quint8 section, bool *outStreamIsOn) const;
    void SetIOProcStreamUsage(plat::audio::IOProcId procID, quint8 section, const bool *streamIsOn);

    // --- Streams and formats --------------------------------------------------------
    quint32 GetNumberStreams(quint8 section) const;
    bool HasSection(quint8 section) const;
    void GetStreams(quint8 section, quint32 &ioCount, CAAudioObjectID *outIDs) const;
    CAAudioObjectID GetStreamByIndex(quint8 section, quint32 index) const;
    quint32 GetTotalNumberChannels(quint8 section) const;
    void GetCurrentIOProcFormats(quint8 section, quint32 &ioCount, plat::AudioStreamFormat *outFormats) const;
    void GetCurrentPhysicalFormats(quint8 section, quint32 &ioCount, plat::AudioStreamFormat *outFormats) const;

    // --- Controls -----------------------------------------------------------------
    bool HasMuteControl(quint32 channel, quint8 section) const;
    bool MuteControlIsSettable(quint32 channel, quint8 section) const;
    bool GetMuteControlValue(quint32 channel, quint8 section) const;
    void SetMuteControlValue(quint32 channel, quint8 section, bool value);
    bool HasSoloControl(quint32 channel, quint8 section) const;
    bool SoloControlIsSettable(quint32 channel, quint8 section) const;
    bool GetSoloControlValue(quint32 channel, quint8 section) const;
    void SetSoloControlValue(quint32 channel, quint8 section, bool value);

    bool HasVolumeControl(quint32 channel, quint8 section) const;
    bool VolumeControlIsSettable(quint32 channel, quint8 section) const;
    float GetVolumeControlScalarValue(quint32 channel, quint8 section) const;
    void SetVolumeControlScalarValue(quint32 channel, quint8 section, float value);
    float GetVolumeControlDecibelValue(quint32 channel, quint8 section) const;
    void SetVolumeControlDecibelValue(quint32 channel, quint8 section, float value);
    float GetVolumeControlScalarForDecibelValue(quint32 channel, quint8 section, float decibels) const;
    float GetVolumeControlDecibelForScalarValue(quint32 channel, quint8 section, float scalar) const;
    // A 0..1 volume whose 0 stands for the floor minDB.
    float GetVolumeControlScalarValueClamped(quint32 channel, quint8 section, float minDB) const;
    void SetVolumeControlScalarValueClamped(quint32 channel, quint8 section, float value, float minDB);
    float GetVolumeControlDecibelValueClamped(quint32 channel, quint8 section, float minDB) const;
    void SetVolumeControlDecibelValueClamped(quint32 channel, quint8 section, float value, float minDB);
    float GetVolumeControlScalarForDecibelValueClamped(quint32 channel, quint8 section, float decibels,
                                                       float minDB) const;
    float GetVolumeControlDecibelForScalarValueClamped(quint32 channel, quint8 section, float scalar,
                                                       float minDB) const;

    bool HasDataSourceControl(quint32 channel, quint8 section) const;
    bool DataSourceControlIsSettable(quint32 channel, quint8 section) const;
    quint32 GetCurrentDataSourceID(quint32 channel, quint8 section) const;
    void SetCurrentDataSourceByID(quint32 channel, quint8 section, quint32 id);
    quint32 GetNumberAvailableDataSources(quint32 channel, quint8 section) const;
    void GetAvailableDataSources(quint32 channel, quint8 section, quint32 &ioCount, quint32 *outIDs) const;
    quint32 GetAvailableDataSourceByIndex(quint32 channel, quint8 section, quint32 index) const;
    QString CopyDataSourceNameForID(quint32 channel, quint8 section, quint32 id) const;

    bool HasSubMuteControl(quint32 channel, quint8 section) const;
    bool SubMuteControlIsSettable(quint32 channel, quint8 section) const;
    bool GetSubMuteControlValue(quint32 channel, quint8 section) const;
    void SetSubMuteControlValue(quint32 channel, quint8 section, bool value);
    bool HasSubVolumeControl(quint32 channel, quint8 section) const;
    bool SubVolumeControlIsSettable(quint32 channel, quint8 section) const;
    float GetSubVolumeControlScalarValue(quint32 channel, quint8 section) const;
    float GetSubVolumeControlDecibelValue(quint32 channel, quint8 section) const;
    void SetSubVolumeControlScalarValue(quint32 channel, quint8 section, float value);
    void SetSubVolumeControlDecibelValue(quint32 channel, quint8 section, float value);
    float GetSubVolumeControlScalarForDecibelValue(quint32 channel, quint8 section, float decibels) const;
    float GetSubVolumeControlDecibelForScalarValue(quint32 channel, quint8 section, float scalar) const;

    bool HasISubOwnershipControl() const;
    bool ISubOwnershipControlIsSettable() const;
    bool GetISubOwnershipControlValue() const;
    void SetISubOwnershipControlValue(bool value);

    // Play-through controls: always the input section.
    bool HasPlayThruOnOffControl(quint32 channel) const;
    bool PlayThruOnOffControlIsSettable(quint32 channel) const;
    bool GetPlayThruOnOffControlValue(quint32 channel) const;
    void SetPlayThruOnOffControlValue(quint32 channel, bool value);
    bool HasPlayThruSoloControl(quint32 channel) const;
    bool PlayThruSoloControlIsSettable(quint32 channel) const;
    bool GetPlayThruSoloControlValue(quint32 channel) const;
    void SetPlayThruSoloControlValue(quint32 channel, bool value);
    bool HasPlayThruVolumeControl(quint32 channel) const;
    bool PlayThruVolumeControlIsSettable(quint32 channel) const;
    float GetPlayThruVolumeControlScalarValue(quint32 channel) const;
    float GetPlayThruVolumeControlDecibelValue(quint32 channel) const;
    void SetPlayThruVolumeControlScalarValue(quint32 channel, float value);
    void SetPlayThruVolumeControlDecibelValue(quint32 channel, float value);
    float GetPlayThruVolumeControlScalarForDecibelValue(quint32 channel, float decibels) const;
    float GetPlayThruVolumeControlDecibelForScalarValue(quint32 channel, float scalar) const;
    bool HasPlayThruDataDestinationControl(quint32 channel) const;
    bool PlayThruDataDestinationControlIsSettable(quint32 channel) const;
    quint32 GetCurrentPlayThruDataDestinationID(quint32 channel) const;
    void SetCurrentPlayThruDataDestinationByID(quint32 channel, quint32 id);
    quint32 GetNumberAvailablePlayThruDataDestinations(quint32 channel) const;
    void GetAvailablePlayThruDataDestinations(quint32 channel, quint32 &ioCount, quint32 *outIDs) const;
    quint32 GetAvailablePlayThruDataDestinationByIndex(quint32 channel, quint32 index) const;
    QString CopyPlayThruDataDestinationNameForID(quint32 channel, quint32 id) const;
    bool HasPlayThruStereoPanControl(quint32 channel) const;
    bool PlayThruStereoPanControlIsSettable(quint32 channel) const;
    float GetPlayThruStereoPanControlValue(quint32 channel) const;
    void SetPlayThruStereoPanControlValue(quint32 channel, float value);
    void GetPlayThruStereoPanControlChannels(quint32 channel, quint32 &left, quint32 &right) const;

    // --- Listeners ------------------------------------------------------------------
    void AddPropertyListener(quint32 channel, quint8 section, quint32 property, plat::audio::PropertyListenerProc proc,
                             void *clientData);
    void RemovePropertyListener(quint32 channel, quint8 section, quint32 property,
                                plat::audio::PropertyListenerProc proc, void *clientData = nullptr);
    void AddPropertyListenerBlock(quint32 channel, quint8 section, quint32 property,
                                  const plat::DispatchQueuePtr &queue,
                                  const plat::audio::PropertyListenerBlockPtr &block);
    void RemovePropertyListenerBlock(quint32 channel, quint8 section, quint32 property,
                                     const plat::DispatchQueuePtr &queue,
                                     const plat::audio::PropertyListenerBlockPtr &block);

    // The transport's name ("Built-In", …; an unknown code as its four
    // characters), written NUL-terminated into text (capacity bytes, at least 10).
    static void GetNameForTransportType(quint32 transportType, char *text, std::size_t capacity = 10);
    static QString NameForTransportType(quint32 transportType);

private:
    template <typename T> T readValue(quint32 channel, quint8 section, quint32 property) const;
    template <typename T> void writeValue(quint32 channel, quint8 section, quint32 property, const T &value);
    bool readFlag(quint32 channel, quint8 section, quint32 property) const;
    void writeFlag(quint32 channel, quint8 section, quint32 property, bool value);
    QString readText(quint32 channel, quint8 section, quint32 property) const;
    float translateFloat(quint32 channel, quint8 section, quint32 property, float value) const;
    quint32 countOf(quint32 channel, quint8 section, quint32 property, quint32 elementSize) const;
    void readSortedIDs(quint32 channel, quint8 section, quint32 property, quint32 &ioCount, quint32 *outIDs) const;
    quint32 idAtIndex(quint32 channel, quint8 section, quint32 property, quint32 index) const;
    QString nameForID(quint32 channel, quint8 section, quint32 property, quint32 id) const;
    void readFormats(quint8 section, quint32 &ioCount, plat::AudioStreamFormat *outFormats, bool physical) const;

    CAAudioObjectID m_deviceID;
    plat::audio::IOProcId m_ioProcID = 0;
};
