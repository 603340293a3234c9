#include "QLXShared/Source/CoreAudio/CAAudioHardwareStream.h"

#include "QLXShared/Source/CoreAudio/CAException.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace plat::audio;

namespace {

struct TerminalGroup
{
    quint32 first;
    std::initializer_list<const char *> names;
};

const TerminalGroup kTerminalGroups[] = {
    {0x100, {"Null Output", "Null Input"}},
    {0x200,
     {"Undefined Input", "Microphone", "Desktop Microphone", "Personal Microphone", "Omnidirectional Microphone",
      "Microphone Array", "Processing Microphone Array", "Modem"}},
    {0x300,
     {"Undefined Output", "Speaker", "Headphones", "Head-Monted Display", "Desktop Speaker", "Room Speaker",
      "Communication Speaker", "LFE Speaker"}},
    {0x400,
     {"Undefined Bidirectional", "Handset", "Headset", "Speakerphone w/o Echo Reduction",
      "Speakerphone w/ Echo Suppression", "Speakerphone w/ Echo Cacellation"}},
    {0x500, {"Undefined telephony", "Telephone Line", "Telephone", "Down Line Telephone"}},
    {0x600,
     {"Undefined External", "Analog", "Digital Interface", "Line", "Legacy", "SPDIF", "1394 Digital Audio",
      "1394 Digital Video"}},
    {0x700,
     {"Undefined Embedded",
      "Level Calibration Noise Source",
      "Equalization Noise",
      "CD Player",
      "DAT",
      "DCC",
      "Minidisk",
      "Analog Tape",
      "Phonograph",
      "VCR",
      "Video Disc",
      "DVD",
      "TV Tuner",
      "Satellite Receiver",
      "Cable Tuner",
      "DSS",
      "Radio Receiver",
      "Radio Transmitter",
      "Mutitrack Recorder",
      "Synthesizer"}},
    {0x800, {"Undefined Processor", "General Processor"}},
};

} // namespace

CAAudioHardwareStream::CAAudioHardwareStream(CAAudioObjectID streamID)
    : m_streamID(streamID)
{}

CAPropertyAddress CAAudioHardwareStream::AddressForProperty(quint32 property, quint32 channel)
{
    return CAPropertyAddress {property, kScopeGlobal, channel};
}

quint32 CAAudioHardwareStream::GetPropertyDataSize(quint32 channel, quint32 property) const
{
    quint32 size = 0;
    CAException::throwIfError(
        AudioHardware::getPropertyDataSize(m_streamID, AddressForProperty(property, channel), 0, nullptr, &size));
    return size;
}

void CAAudioHardwareStream::GetPropertyData(quint32 channel, quint32 property, quint32 &ioDataSize, void *outData) const
{
    CAException::throwIfError(AudioHardware::getPropertyData(m_streamID, AddressForProperty(property, channel), 0,
                                                             nullptr, &ioDataSize, outData));
}

void CAAudioHardwareStream::SetPropertyData(quint32 channel, quint32 property, quint32 dataSize, const void *data,
                                            const HardwareTimeStamp *)
{
    CAException::throwIfError(
        AudioHardware::setPropertyData(m_streamID, AddressForProperty(property, channel), 0, nullptr, dataSize, data));
}

bool CAAudioHardwareStream::HasProperty(quint32 channel, quint32 property) const
{
    return AudioHardware::hasProperty(m_streamID, AddressForProperty(property, channel));
}

bool CAAudioHardwareStream::PropertyIsSettable(quint32 channel, quint32 property) const
{
    bool settable = false;
    CAException::throwIfError(
        AudioHardware::isPropertySettable(m_streamID, AddressForProperty(property, channel), &settable));
    return settable;
}

quint32 CAAudioHardwareStream::readWord(quint32 property) const
{
    quint32 value = 0;
    quint32 size = sizeof(value);
    GetPropertyData(0, property, size, &value);
    return value;
}

QString CAAudioHardwareStream::CopyName() const
{
    QString name;
    quint32 size = sizeof(QString);
    GetPropertyData(0, selector::kName, size, &name);
    return name;
}

CAAudioObjectID CAAudioHardwareStream::GetOwningDevice() const { return readWord(selector::kOwningDevice); }
quint8 CAAudioHardwareStream::GetSection() const { return readWord(selector::kDirection) != 0 ? 1 : 0; }
quint32 CAAudioHardwareStream::GetTerminalType() const { return readWord(selector::kTerminalType); }
quint32 CAAudioHardwareStream::GetStartingDeviceChannel() const { return readWord(selector::kStartingChannel); }
bool CAAudioHardwareStream::HasIsConnectedStatus() const { return HasProperty(0, selector::kIsConnected); }
bool CAAudioHardwareStream::GetIsConnectedStatus() const { return readWord(selector::kIsConnected) != 0; }

bool CAAudioHardwareStream::HasDataSourceControl() const { return HasProperty(0, selector::kDataSource); }
bool CAAudioHardwareStream::DataSourceControlIsSettable() const { return PropertyIsSettable(0, selector::kDataSource); }
quint32 CAAudioHardwareStream::GetCurrentDataSourceID() const { return readWord(selector::kDataSource); }
void CAAudioHardwareStream::SetCurrentDataSourceByID(quint32 id)
{
    SetPropertyData(0, selector::kDataSource, sizeof(id), &id);
}

quint32 CAAudioHardwareStream::GetNumberAvailableDataSources() const
{
    if (!HasDataSourceControl())
        return 0;
    return GetPropertyDataSize(0, selector::kDataSources) / quint32(sizeof(quint32));
}

void CAAudioHardwareStream::GetAvailableDataSources(quint32 &ioCount, quint32 *outIDs) const
{
    if (!HasDataSourceControl()) {
        ioCount = 0;
        return;
    }
    const quint32 count = std::min(ioCount, GetNumberAvailableDataSources());
    quint32 size = count * quint32(sizeof(quint32));
    if (count > 0)
        GetPropertyData(0, selector::kDataSources, size, outIDs);
    ioCount = size / quint32(sizeof(quint32));
    std::sort(outIDs, outIDs + ioCount);
}

quint32 CAAudioHardwareStream::GetAvailableDataSourceByIndex(quint32 index) const
{
    quint32 count = GetNumberAvailableDataSources();
    if (count == 0 || index >= count)
        return 0;
    std::vector<quint32> ids(count);
    GetAvailableDataSources(count, ids.data());
    return index < count ? ids[index] : 0;
}

QString CAAudioHardwareStream::CopyDataSourceNameForID(quint32 id) const
{
    QString name;
    ValueTranslation translation {&id, sizeof(id), &name, sizeof(QString)};
    quint32 size = sizeof(translation);
    GetPropertyData(0, selector::kDataSourceNameForID, size, &translation);
    return name;
}

void CAAudioHardwareStream::readFormat(quint32 property, plat::AudioStreamFormat &outFormat) const
{
    outFormat = plat::AudioStreamFormat {};
    quint32 size = sizeof(outFormat);
    GetPropertyData(0, property, size, &outFormat);
}

void CAAudioHardwareStream::readFormats(quint32 property, quint32 &ioCount, plat::AudioStreamFormat *outFormats) const
{
    quint32 size = ioCount * quint32(sizeof(plat::AudioStreamFormat));
    GetPropertyData(0, property, size, outFormats);
    ioCount = size / quint32(sizeof(plat::AudioStreamFormat));
}

void CAAudioHardwareStream::formatAtIndex(quint32 property, quint32 index, plat::AudioStreamFormat &outFormat) const
{
    quint32 count = GetPropertyDataSize(0, property) / quint32(sizeof(plat::AudioStreamFormat));
    if (index >= count)
        throw CAException(kHardwareIllegalOperationError);
    std::vector<plat::AudioStreamFormat> formats(count);
    readFormats(property, count, formats.data());
    if (index >= count)
        throw CAException(kHardwareIllegalOperationError);
    outFormat = formats[index];
}

void CAAudioHardwareStream::GetCurrentIOProcFormat(plat::AudioStreamFormat &outFormat) const
{
    readFormat(selector::kVirtualFormat, outFormat);
}
void CAAudioHardwareStream::SetCurrentIOProcFormat(const plat::AudioStreamFormat &format)
{
    SetPropertyData(0, selector::kVirtualFormat, sizeof(format), &format);
}
quint32 CAAudioHardwareStream::GetNumberAvailableIOProcFormats() const
{
    return GetPropertyDataSize(0, selector::kAvailableVirtualFormats) / quint32(sizeof(plat::AudioStreamFormat));
}
void CAAudioHardwareStream::GetAvailableIOProcFormats(quint32 &ioCount, plat::AudioStreamFormat *outFormats) const
{
    readFormats(selector::kAvailableVirtualFormats, ioCount, outFormats);
}
void CAAudioHardwareStream::GetAvailableIOProcFormatByIndex(quint32 index, plat::AudioStreamFormat &outFormat) const
{
    formatAtIndex(selector::kAvailableVirtualFormats, index, outFormat);
}
void CAAudioHardwareStream::GetCurrentPhysicalFormat(plat::AudioStreamFormat &outFormat) const
{
    readFormat(selector::kPhysicalFormat, outFormat);
}
void CAAudioHardwareStream::SetCurrentPhysicalFormat(const plat::AudioStreamFormat &format)
{
    SetPropertyData(0, selector::kPhysicalFormat, sizeof(format), &format);
}
quint32 CAAudioHardwareStream::GetNumberAvailablePhysicalFormats() const
{
    return GetPropertyDataSize(0, selector::kAvailablePhysicalFormats) / quint32(sizeof(plat::AudioStreamFormat));
}
void CAAudioHardwareStream::GetAvailablePhysicalFormats(quint32 &ioCount, plat::AudioStreamFormat *outFormats) const
{
    readFormats(selector::kAvailablePhysicalFormats, ioCount, outFormats);
}
void CAAudioHardwareStream::GetAvailablePhysicalFormatByIndex(quint32 index, plat::AudioStreamFormat &outFormat) const
{
    formatAtIndex(selector::kAvailablePhysicalFormats, index, outFormat);
}

void CAAudioHardwareStream::AddPropertyListener(quint32 channel, quint32 property,
                                                const PropertyListenerBlockPtr &block,
                                                const plat::DispatchQueuePtr &queue)
{
    CAException::throwIfError(
        AudioHardware::addPropertyListenerBlock(m_streamID, AddressForProperty(property, channel), queue, block));
}

void CAAudioHardwareStream::RemovePropertyListener(quint32 channel, quint32 property,
                                                   const PropertyListenerBlockPtr &block,
                                                   const plat::DispatchQueuePtr &queue)
{
    CAException::throwIfError(
        AudioHardware::removePropertyListenerBlock(m_streamID, AddressForProperty(property, channel), queue, block));
}

QString CAAudioHardwareStream::NameForTerminalType(quint32 terminalType)
{
    for (const TerminalGroup &group : kTerminalGroups) {
        if (terminalType >= group.first && terminalType < group.first + group.names.size())
            return QString::fromLatin1(group.names.begin()[terminalType - group.first]);
    }
    return QStringLiteral("0x%1")
        .arg(terminalType, 0, 16)
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

void CAAudioHardwareStream::GetNameForTerminalType(quint32 terminalType, char *text, std::size_t capacity)
{
    if (!text || capacity == 0)
        return;
    const QByteArray name = NameForTerminalType(terminalType).toLatin1();
    const std::size_t length = std::min<std::size_t>(std::size_t(name.size()), capacity - 1);
    std::memcpy(text, name.constData(), length);
    text[length] = '\0';
}
