#pragma once
// The description of one audio stream: sample rate, format identifier and
// flags, the sizes of packets and frames, channels and bits per channel.
// Laid out as 40 bytes (a double, eight 32-bit words) because presets and
// hardware property values copy it byte for byte.
//
// Linear PCM frames are stored either interleaved (one plane holding every
// channel) or non-interleaved (one plane per channel); bytesPerFrame always
// describes one frame of one plane.
//
// Threads: a plain value; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/FourCharCode.h"

#include <QtCore/QtGlobal>

namespace plat {

inline constexpr quint32 kAudioFormatLinearPCM = fourCharCode("lpcm");
inline constexpr quint32 kAudioFormatAppleLossless = fourCharCode("alac");

// Flags of linear PCM formats.
inline constexpr quint32 kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr quint32 kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr quint32 kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr quint32 kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr quint32 kAudioFormatFlagIsAlignedHigh = 1u << 4;
inline constexpr quint32 kAudioFormatFlagIsNonInterleaved = 1u << 5;
inline constexpr quint32 kAudioFormatFlagIsNonMixable = 1u << 6;

// Native-endian, packed 32-bit float.
inline constexpr quint32 kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;

struct PLAT_AUDIO_EXPORT AudioStreamFormat
{
    double sampleRate = 0;
    quint32 formatID = 0;
    quint32 formatFlags = 0;
    quint32 bytesPerPacket = 0;
    quint32 framesPerPacket = 0;
    quint32 bytesPerFrame = 0;
    quint32 channelsPerFrame = 0;
    quint32 bitsPerChannel = 0;
    quint32 reserved = 0;

    // Packed native-endian 32-bit float linear PCM, non-interleaved unless
    // asked otherwise: the format every processing unit works in.
    static AudioStreamFormat canonical(double sampleRate, quint32 channels, bool interleaved = false);

    // Packed native-endian linear PCM of the given sample size (8, 16, 24
    // or 32 bits integer; 32 or 64 bits float).
    static AudioStreamFormat linearPCM(double sampleRate, quint32 channels, quint32 bitsPerChannel, bool isFloat,
                                       bool interleaved);

    bool isLinearPCM() const { return formatID == kAudioFormatLinearPCM; }
    bool isFloat() const { return (formatFlags & kAudioFormatFlagIsFloat) != 0; }
    bool isBigEndian() const { return (formatFlags & kAudioFormatFlagIsBigEndian) != 0; }
    bool isSignedInteger() const { return (formatFlags & kAudioFormatFlagIsSignedInteger) != 0; }
    bool isPacked() const { return (formatFlags & kAudioFormatFlagIsPacked) != 0; }
    bool isAlignedHigh() const { return (formatFlags & kAudioFormatFlagIsAlignedHigh) != 0; }
    bool isInterleaved() const { return (formatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }

    // Buffers a list of this format holds: one per channel when
    // non-interleaved, else one.
    quint32 planeCount() const;
    // Channels in each of those buffers.
    quint32 channelsPerPlane() const;

    // Bytes of one sample of one channel: bytesPerFrame over the channels
    // of a plane, 0 when that is not known (compressed formats).
    quint32 sampleWordSize() const;
    // Whether the sample word is wider than the bits it carries, so that
    // packing matters.
    bool packednessIsSignificant() const;
    // Whether the position of the bits inside the sample word matters.
    bool alignmentIsSignificant() const;

    // Bytes one plane needs for this many frames, from the format's own
    // sizes: bytes per frame for PCM, whole packets for packetised formats,
    // and, for formats that state neither, bytes per channel from the bits
    // per channel (4 when that is unknown as well).
    quint64 planeByteSize(quint64 frames) const;

    // Whether this is 32-bit native float linear PCM, non-interleaved.
    bool isCanonicalNonInterleavedFloat() const;

    bool operator==(const AudioStreamFormat &other) const;
    bool operator!=(const AudioStreamFormat &other) const { return !(*this == other); }
};

static_assert(sizeof(AudioStreamFormat) == 40, "AudioStreamFormat is copied as 40 bytes");

} // namespace plat
