#pragma once
// A level monitor that listens to audio devices itself: for each device it
// makes a silent capture session of its own (the device's input into an
// audio preview output at volume 0 on the default output), and ten times a
// second writes the measured power and peak of every channel into the
// device's record channels as linear amplitudes times 100 (0 dB is 100, with
// no upper limit), then hands the updated devices to the callback.
//
// Its timer "com.quillobrantex.qlxavf.audioLevels.<name>" runs on the
// default-priority global queue and holds the monitor weakly. It cannot
// monitor a session made elsewhere: startLevelsMonitorOnSession raises.
//
// Threads: start, stop and cleanUp come from the owner's thread; ticks and
// the callback run on the global queue. The sessions, the running flag, the
// callback and the timer are guarded by the monitor's mutex (a leaf: never
// held while a session starts or stops, nor while the callback runs).
#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsSessionPrivate.h"
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitor.h"

#include <QtCore/QString>

class QLXDispatchTimer;

class QLXAVFOUNDATION_EXPORT QLXAVAudioLevelsMonitor2 final
    : public QLXAVAudioLevelsMonitor,
      public std::enable_shared_from_this<QLXAVAudioLevelsMonitor2>
{
public:
    static constexpr int kMaximumRecordChannels = 256;
    static constexpr float kTickInterval = 0.1f;

    static std::shared_ptr<QLXAVAudioLevelsMonitor2> monitorWithName(const QString &name);
    explicit QLXAVAudioLevelsMonitor2(const QString &name);
    ~QLXAVAudioLevelsMonitor2() override;

    // Raises: this monitor makes its own sessions (startLevelsMonitorForDevices).
    bool startLevelsMonitorOnSession(const plat::CaptureSessionPtr &session, plat::ErrorPtr *error) override;
    // Starts a session for every device that has a capture device and whose
    // input can be made (the others are skipped), then the timer. Always
    // true; *error is never written. A running monitor stays as it is.
    bool startLevelsMonitorForDevices(const std::vector<std::shared_ptr<AudioDevice>> &devices, plat::ErrorPtr *error);
    void stopLevelsMonitor() override;
    void cleanUp() override;
    bool isMonitorRunning() const override;
    LevelsCallback levelsCallback() const override;
    void setLevelsCallback(LevelsCallback callback) override;

    // The monitored sessions, one per device; empty when stopped.
    std::vector<plat::CaptureSessionPtr> sessions() const;
    // One tick (what the timer runs).
    void tick();
    const QString &name() const { return m_name; }
    QString description() const;

private:
    const QString m_name;

    // The timer, running flag and callback, and the mutex that guards them.
    AudioLevelsSessionPrivate::MonitorState m_state;
    // Guarded by m_state.mutex.
    std::vector<plat::CaptureSessionPtr> m_sessions;
};
