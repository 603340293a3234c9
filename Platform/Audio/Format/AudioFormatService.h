#pragma once
// The audio format service: answers questions about channels and layouts by
// property, the way callers of the hardware layer ask questions of objects.
//
//   property 'cnam' (kFormatPropertyChannelName)
//       specifier: one ChannelDescription (20 bytes)
//       data:      a QString (data points to a QString object; size sizeof(QString))
//   property 'mmap' (kFormatPropertyMatrixMixMap)
//       specifier: two const ChannelLayout pointers {input, output} (16 bytes)
//       data:      I × O floats, row-major (row = input channel, column =
//                  output channel), I and O the layouts' channel counts
//
// Mix maps come from libswresample's matrix builder (centre and surround
// at -3 dB, LFE dropped, rows normalised so no output clips) when every
// channel of both layouts has a speaker position; identical layouts, and
// layouts of discrete channels on both sides, map channel i to channel i.
// Other pairs (unknown or unused labels, a position given twice) are refused
// with kFormatUnsupportedLayoutError: callers choose their own fallback.
//
// Threads: stateless; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Format/AudioChannelLayout.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>
#include <vector>

namespace plat::audio {

using FormatStatus = qint32;

inline constexpr quint32 kFormatPropertyChannelName = 0x636E616D; // 'cnam'
inline constexpr quint32 kFormatPropertyMatrixMixMap = 0x6D6D6170; // 'mmap'

inline constexpr FormatStatus kFormatNoError = 0;
inline constexpr FormatStatus kFormatUnspecifiedError = 0x77686174; // 'what'
inline constexpr FormatStatus kFormatUnsupportedPropertyError = 0x70726F70; // 'prop'
inline constexpr FormatStatus kFormatBadPropertySizeError = 0x2173697A; // '!siz'
inline constexpr FormatStatus kFormatBadSpecifierSizeError = 0x21737063; // '!spc'
inline constexpr FormatStatus kFormatUnknownFormatError = 0x21666D74; // '!fmt'
inline constexpr FormatStatus kFormatUnsupportedLayoutError = 0x216C6179; // '!lay'

class PLAT_AUDIO_EXPORT AudioFormatService
{
public:
    // The byte size of the property's data for the specifier.
    static FormatStatus getPropertyInfo(quint32 property, quint32 specifierSize, const void *specifier,
                                        quint32 *outDataSize);
    // Fills data (ioDataSize bytes available; set to the bytes written).
    static FormatStatus getProperty(quint32 property, quint32 specifierSize, const void *specifier, quint32 *ioDataSize,
                                    void *outData);

    // Typed forms of the two properties.
    static FormatStatus channelName(const ChannelDescription &description, QString *outName);
    static FormatStatus matrixMixMap(const ChannelLayout &input, const ChannelLayout &output,
                                     std::vector<float> *outGains);
};

} // namespace plat::audio
