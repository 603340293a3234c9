#pragma once
// What the level monitors share: the walk a tick makes over a capture
// session (the device input of every connection of every output, its
// measured channel levels put on the monitor's scale and written into the
// matching audio device), and the state every monitor keeps beside its
// sessions.
//
// collectLevels: any thread; no lock of its own (the session hands out
// copies of its lists). MonitorState: see there.
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitor.h"

#include "Platform/Capture/CaptureSession.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AudioDevice;
class QLXDispatchTimer;

namespace AudioLevelsSessionPrivate {

// Appends each updated device to *result, once per connection on which it
// was measured; `scale` turns a level in decibels into the stored value.
void collectLevels(const plat::CaptureSession &session, const std::function<float(float decibels)> &scale,
                   int maxRecordChannels, std::vector<std::shared_ptr<AudioDevice>> *result);

// A monitor's timer, running flag and callback. The mutex also guards the
// monitor's own session or sessions; it is a leaf, never held while a session
// starts or stops, while the timer stops, nor while the callback runs.
struct MonitorState
{
    mutable std::mutex mutex;
    // Guarded by mutex.
    std::shared_ptr<QLXDispatchTimer> levelsTimer;
    bool running = false;
    bool cleanedUp = false;
    QLXAVAudioLevelsMonitor::LevelsCallback levelsCallback;

    // Makes the timer "com.quillobrantex.qlxavf.audioLevels.<name>", on the
    // default-priority global queue, that runs `tick` every `interval`
    // seconds once started.
    void makeTimer(const QString &name, float interval, std::function<void()> tick);
    bool isRunning() const;
    QLXAVAudioLevelsMonitor::LevelsCallback callback() const;
    void setCallback(QLXAVAudioLevelsMonitor::LevelsCallback callback);
    // The first call drops the callback, stops `monitor` if it runs, then
    // stops and cleans up the timer; later calls do nothing.
    void cleanUp(QLXAVAudioLevelsMonitor &monitor);
};

} // namespace AudioLevelsSessionPrivate
