#pragma once
// A level monitor: samples, fifteen times a second, the power and peak
// levels the capture layer measures for every audio channel of a session's
// connections, writes them into the record channels of the matching audio
// devices and hands the updated devices to a callback.
//
// Threads: start, stop and cleanUp are called by the owner's thread; ticks
// and the callback run on the default-priority global queue. The session,
// the running flag and the callback are guarded by the monitor's mutex (a
// leaf, never held while the callback runs).
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>
#include <vector>

class AudioDevice;

class QLXAVFOUNDATION_EXPORT QLXAVAudioLevelsMonitor
{
public:
    using LevelsCallback = std::function<void(const std::vector<std::shared_ptr<AudioDevice>> &devices)>;

    virtual ~QLXAVAudioLevelsMonitor() = default;
    virtual bool startLevelsMonitorOnSession(const plat::CaptureSessionPtr &session, plat::ErrorPtr *error) = 0;
    virtual void stopLevelsMonitor() = 0;
    virtual void cleanUp() = 0;
    virtual bool isMonitorRunning() const = 0;
    virtual LevelsCallback levelsCallback() const = 0;
    virtual void setLevelsCallback(LevelsCallback callback) = 0;
};
