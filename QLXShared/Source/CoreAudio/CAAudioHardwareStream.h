#pragma once
// Typed access to one stream of a device of the audio hardware layer
// (channel 0, global scope unless a channel is given). Failing calls throw
// CAException; presence tests never throw. A value object holding the
// stream's id.
//
// Threads: no shared state; any thread.
#include "QLXSharedExport.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareTypes.h"

#include <QtCore/QString>

#include <cstddef>

class QLXSHARED_EXPORT CAAudioHardwareStream
{
public:
    explicit CAAudioHardwareStream(CAAudioObjectID streamID);

    CAAudioObjectID GetAudioStreamID() const { return m_streamID; }
    static CAPropertyAddress AddressForProperty(quint32 property, quint32 channel);

    quint32 GetPropertyDataSize(quint32 channel, quint32 property) const;
    void GetPropertyData(quint32 channel, quint32 property, quint32 &ioDataSize, void *outData) const;
    void SetPropertyData(quint32 channel, quint32 property, quint32 dataSize, const void *data,
                         const plat::audio::HardwareTimeStamp *when = nullptr);
    bool HasProperty(quint32 channel, quint32 property) const;
    bool PropertyIsSettable(quint32 channel, quint32 property) const;

    QString CopyName() const;
    CAAudioObjectID GetOwningDevice() const;
    // 1 (input) for a non-zero direction, else 0 (output).
    quint8 GetSection() const;
    quint32 GetTerminalType() const;
    quint32 GetStartingDeviceChannel() const;
    bool HasIsConnectedStatus() const;
    bool GetIsConnectedStatus() const;

    bool HasDataSourceControl() const;
    bool DataSourceControlIsSettable() const;
    quint32 GetCurrentDataSourceID() const;
    void SetCurrentDataSourceByID(quint32 id);
    quint32 GetNumberAvailableDataSources() const;
    void GetAvailableDataSources(quint32 &ioCount, quint32 *outIDs) const;
    quint32 GetAvailableDataSourceByIndex(quint32 index) const;
    QString CopyDataSourceNameForID(quint32 id) const;

    void GetCurrentIOProcFormat(plat::AudioStreamFormat &outFormat) const;
    void SetCurrentIOProcFormat(const plat::AudioStreamFormat &format);
    quint32 GetNumberAvailableIOProcFormats() const;
    void GetAvailableIOProcFormats(quint32 &ioCount, plat::AudioStreamFormat *outFormats) const;
    // Throws CAException 'nope' for an index not below the count.
    void GetAvailableIOProcFormatByIndex(quint32 index, plat::AudioStreamFormat &outFormat) const;
    void GetCurrentPhysicalFormat(plat::AudioStreamFormat &outFormat) const;
    void SetCurrentPhysicalFormat(const plat::AudioStreamFormat &format);
    quint32 GetNumberAvailablePhysicalFormats() const;
    void GetAvailablePhysicalFormats(quint32 &ioCount, plat::AudioStreamFormat *outFormats) const;
    void GetAvailablePhysicalFormatByIndex(quint32 index, plat::AudioStreamFormat &outFormat) const;

    void AddPropertyListener(quint32 channel, quint32 property, const plat::audio::PropertyListenerBlockPtr &block,
                             const plat::DispatchQueuePtr &queue);
    void RemovePropertyListener(quint32 channel, quint32 property, const plat::audio::PropertyListenerBlockPtr &block,
                                const plat::DispatchQueuePtr &queue);

    // The terminal's name ("Speaker", …; any other code as "0x%X"), written
    // NUL-terminated into text (capacity bytes, at least 33).
    static void GetNameForTerminalType(quint32 terminalType, char *text, std::size_t capacity = 33);
    static QString NameForTerminalType(quint32 terminalType);

private:
    quint32 readWord(quint32 property) const;
    void readFormat(quint32 property, plat::AudioStreamFormat &outFormat) const;
    void readFormats(quint32 property, quint32 &ioCount, plat::AudioStreamFormat *outFormats) const;
    void formatAtIndex(quint32 property, quint32 index, plat::AudioStreamFormat &outFormat) const;

    CAAudioObjectID m_streamID;
};
