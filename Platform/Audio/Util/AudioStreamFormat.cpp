#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <algorithm>

namespace plat {

AudioStreamFormat AudioStreamFormat::canonical(double sampleRate, quint32 channels, bool interleaved)
{
    return linearPCM(sampleRate, channels, 32, true, interleaved);
}

AudioStreamFormat AudioStreamFormat::linearPCM(double sampleRate, quint32 channels, quint32 bitsPerChannel,
                                               bool isFloat, bool interleaved)
{
    AudioStreamFormat format;
    format.sampleRate = sampleRate;
    format.formatID = kAudioFormatLinearPCM;
    format.formatFlags = kAudioFormatFlagIsPacked
                         | (isFloat ? kAudioFormatFlagIsFloat
                                    : (bitsPerChannel > 8 ? kAudioFormatFlagIsSignedInteger : 0u))
                         | (interleaved ? 0u : kAudioFormatFlagIsNonInterleaved);
    const quint32 bytesPerSample = (bitsPerChannel + 7) / 8;
    format.channelsPerFrame = channels;
    format.bitsPerChannel = bitsPerChannel;
    format.framesPerPacket = 1;
    format.bytesPerFrame = interleaved ? bytesPerSample * channels : bytesPerSample;
    format.bytesPerPacket = format.bytesPerFrame;
    return format;
}

quint32 AudioStreamFormat::planeCount() const { return isInterleaved() ? 1u : channelsPerFrame; }

quint32 AudioStreamFormat::channelsPerPlane() const { return isInterleaved() ? channelsPerFrame : 1u; }

quint32 AudioStreamFormat::sampleWordSize() const
{
    const quint32 channels = channelsPerPlane();
    return (bytesPerFrame > 0 && channels > 0) ? bytesPerFrame / channels : 0;
}

bool AudioStreamFormat::packednessIsSignificant() const { return (sampleWordSize() << 3) != bitsPerChannel; }

bool AudioStreamFormat::alignmentIsSignificant() const
{
    return packednessIsSignificant() || (bitsPerChannel & 7) != 0;
}

quint64 AudioStreamFormat::planeByteSize(quint64 frames) const
{
    if (bytesPerFrame > 0)
        return frames * bytesPerFrame;
    if (bytesPerPacket > 0 && framesPerPacket > 0)
        return (frames + framesPerPacket - 1) / framesPerPacket * bytesPerPacket;
    const quint64 bytesPerSample = bitsPerChannel > 0 ? (bitsPerChannel + 7) / 8 : 4;
    return frames * std::max<quint32>(channelsPerPlane(), 1) * bytesPerSample;
}

bool AudioStreamFormat::isCanonicalNonInterleavedFloat() const
{
    return isLinearPCM() && isFloat() && !isBigEndian() && !isInterleaved() && bitsPerChannel == 32
           && bytesPerFrame == 4;
}

bool AudioStreamFormat::operator==(const AudioStreamFormat &other) const
{
    return sampleRate == other.sampleRate && formatID == other.formatID && formatFlags == other.formatFlags
           && bytesPerPacket == other.bytesPerPacket && framesPerPacket == other.framesPerPacket
           && bytesPerFrame == other.bytesPerFrame && channelsPerFrame == other.channelsPerFrame
           && bitsPerChannel == other.bitsPerChannel;
}

} // namespace plat
