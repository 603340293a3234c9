// QLXAudioUtils: buffer sizing between two devices.
#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

quint32 QLXAudioUtils::bufferFramesForSource(const std::shared_ptr<AudioDevice> &source,
                                             const std::shared_ptr<AudioDevice> &destination,
                                             const plat::AudioStreamFormat *inFormat,
                                             const plat::AudioStreamFormat *outFormat, float seconds)
{
    const quint32 sourceFrames = source ? source->deviceMaxVariableBufferSizeInFrames() : 0;
    const quint32 destinationFrames = destination ? destination->deviceMaxVariableBufferSizeInFrames() : 0;
    return bufferFramesForMaximumBufferSizes(sourceFrames, destinationFrames, inFormat ? inFormat->sampleRate : 0,
                                             outFormat ? outFormat->sampleRate : 0, seconds);
}
