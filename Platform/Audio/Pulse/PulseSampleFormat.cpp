#include "Platform/Audio/Pulse/PulseSampleFormat.h"

#include "Platform/Audio/HAL/AudioHardwareTypes.h"

namespace plat::audio::pulse {

AudioStreamFormat streamFormatOfSampleSpec(const pa_sample_spec &spec)
{
    AudioStreamFormat format;
    format.sampleRate = spec.rate;
    format.channelsPerFrame = spec.channels;
    if (!pa_sample_format_valid(unsigned(spec.format)))
        return format;
    const quint32 sampleBytes = quint32(pa_sample_size_of_format(spec.format));
    format.formatID = kAudioFormatLinearPCM;
    format.framesPerPacket = 1;
    format.bytesPerFrame = sampleBytes * spec.channels;
    format.bytesPerPacket = format.bytesPerFrame;
    format.bitsPerChannel = sampleBytes * 8;
    switch (spec.format) {
    case PA_SAMPLE_U8: format.formatFlags = kAudioFormatFlagIsPacked; break;
    case PA_SAMPLE_ALAW: format.formatID = kAudioFormatALaw; break;
    case PA_SAMPLE_ULAW: format.formatID = kAudioFormatULaw; break;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: format.formatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked; break;
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
        // 24 significant bits in the low bytes of a 32-bit word.
        format.formatFlags = kAudioFormatFlagIsSignedInteger;
        format.bitsPerChannel = 24;
        break;
    default: // S16, S24 (packed), S32
        format.formatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        break;
    }
    if (pa_sample_format_is_be(spec.format) == 1)
        format.formatFlags |= kAudioFormatFlagIsBigEndian;
    return format;
}

AudioStreamFormat floatStreamFormatOfSampleSpec(const pa_sample_spec &spec)
{
    AudioStreamFormat format;
    format.sampleRate = spec.rate;
    format.formatID = kAudioFormatLinearPCM;
    format.formatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    format.framesPerPacket = 1;
    format.channelsPerFrame = spec.channels;
    format.bytesPerFrame = quint32(sizeof(float) * spec.channels);
    format.bytesPerPacket = format.bytesPerFrame;
    format.bitsPerChannel = 32;
    return format;
}

} // namespace plat::audio::pulse
