#pragma once
// Writing measured levels into the audio device model, kept apart from the
// capture layer's headers (the audio and media layers' headers both define a
// four-character-code helper).
//
// Any thread; channel levels are written without a lock (as the device
// model allows for meters).
#include <QtCore/QString>

#include <memory>
#include <vector>

class AudioDevice;

namespace AudioLevelsDevicePrivate {

struct ChannelLevels
{
    float level = 0; // 0 ... 100
    float peak = 0;
};

// The registered audio device of the capture device's unique identifier
// with its record channels updated from `levels` (at most the device's
// recording channel count); null when there is none, or when it has more
// than maxRecordChannels record channels.
std::shared_ptr<AudioDevice> applyLevels(const QString &uniqueID, const std::vector<ChannelLevels> &levels,
                                         int maxRecordChannels);

} // namespace AudioLevelsDevicePrivate
