#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsDevicePrivate.h"

#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

namespace AudioLevelsDevicePrivate {

std::shared_ptr<AudioDevice> applyLevels(const QString &uniqueID, const std::vector<ChannelLevels> &levels,
                                         int maxRecordChannels)
{
    if (uniqueID.isEmpty() || levels.empty())
        return nullptr;
    const AudioDevice::Ptr device = AudioDevice::deviceForCoreAudioUID(uniqueID);
    if (!device)
        return nullptr;
    const std::vector<std::shared_ptr<AudioChannel>> channels = device->recordChannels();
    if (int(channels.size()) > maxRecordChannels)
        return nullptr;
    if (channels.size() != levels.size())
        QLXLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                     "Channel count mismatch monitoring %@. We have %d record channels, and %d channels on the preview "
                     "output",
                     device->deviceUID(), int(channels.size()), int(levels.size()));
    const std::size_t usable = std::min<std::size_t>(channels.size(), device->recordingChannelCount());
    for (std::size_t k = 0; k < levels.size() && k < usable; ++k) {
        channels[k]->setLevelNoNotfy(levels[k].level);
        channels[k]->setPeakNoNotfy(levels[k].peak);
        if (k == 0)
            QLXLogInArea(kLoggingAVFAudio | kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "See level %2.2f on %@",
                         double(channels[0]->level()), device->deviceUID());
    }
    return device;
}

} // namespace AudioLevelsDevicePrivate
