// QLXMatrixMixer: input volumes from an audio device's recording channels.
#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"

#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

void QLXMatrixMixer::setVolumesAndEnabledFrom(const std::shared_ptr<AudioDevice> &device)
{
    if (!device)
        return;
    for (const std::shared_ptr<AudioChannel> &channel : device->recordChannels()) {
        if (!channel)
            continue;
        float volume = 0.0f;
        if (channel->enabled())
            volume = channel->canSetInputVolume() ? 1.0f : channel->volume();
        setInputVolume(quint32(channel->index()), volume);
    }
}
