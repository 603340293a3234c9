#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsSessionPrivate.h"

#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsDevicePrivate.h"

#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Capture/CaptureDeviceInput.h"

namespace AudioLevelsSessionPrivate {

void collectLevels(const plat::CaptureSession &session, const std::function<float(float decibels)> &scale,
                   int maxRecordChannels, std::vector<std::shared_ptr<AudioDevice>> *result)
{
    for (const plat::CaptureOutputPtr &output : session.outputs()) {
        for (const plat::CaptureConnectionPtr &connection : output->connections()) {
            const auto input = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(connection->input());
            if (!input)
                continue;
            const std::vector<plat::CaptureAudioChannelLevel> measured = connection->audioChannels();
            if (measured.empty())
                continue;
            std::vector<AudioLevelsDevicePrivate::ChannelLevels> levels;
            levels.reserve(measured.size());
            for (const plat::CaptureAudioChannelLevel &channel : measured)
                levels.push_back({scale(channel.averagePowerLevel), scale(channel.peakHoldLevel)});
            if (auto device = AudioLevelsDevicePrivate::applyLevels(input->device()->uniqueID(), levels,
                                                                    maxRecordChannels))
                result->push_back(std::move(device));
        }
    }
}

void MonitorState::makeTimer(const QString &name, float interval, std::function<void()> tick)
{
    auto timer = QLXDispatchTimer::dispatchTimerWithName(
        QStringLiteral("com.quillobrantex.qlxavf.audioLevels.%1").arg(name),
        plat::DispatchQueue::global(plat::DispatchQueue::Priority::Default),
        [tick = std::move(tick)](const std::shared_ptr<QLXDispatchTimer> &) { tick(); });
    timer->setInterval(interval);
    std::lock_guard lock(mutex);
    levelsTimer = std::move(timer);
}

bool MonitorState::isRunning() const
{
    std::lock_guard lock(mutex);
    return running;
}

QLXAVAudioLevelsMonitor::LevelsCallback MonitorState::callback() const
{
    std::lock_guard lock(mutex);
    return levelsCallback;
}

void MonitorState::setCallback(QLXAVAudioLevelsMonitor::LevelsCallback callback)
{
    std::lock_guard lock(mutex);
    levelsCallback = std::move(callback);
}

void MonitorState::cleanUp(QLXAVAudioLevelsMonitor &monitor)
{
    {
        std::lock_guard lock(mutex);
        if (cleanedUp)
            return;
        levelsCallback = nullptr;
    }
    if (monitor.isMonitorRunning())
        monitor.stopLevelsMonitor();
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(mutex);
        cleanedUp = true;
        timer = std::move(levelsTimer);
    }
    if (timer) {
        timer->stop();
        timer->cleanUp();
    }
}

} // namespace AudioLevelsSessionPrivate
