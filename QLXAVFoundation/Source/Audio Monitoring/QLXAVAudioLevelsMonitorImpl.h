#pragma once
// The level monitor of a named session (see QLXAVAudioLevelsMonitor): its
// timer "com.quillobrantex.qlxavf.audioLevels.<name>" ticks every 1/15 s
// on the default-priority global queue; levels go through the meter table
// (minimum -80 dB, 800 entries, root 1.5) to 0 ... 100.
//
// Threads: see QLXAVAudioLevelsMonitor.h.
#include "QLXAVFoundation/Source/Audio Monitoring/MeterTable.h"
#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsSessionPrivate.h"
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitor.h"

#include <QtCore/QString>

class QLXDispatchTimer;

class QLXAVFOUNDATION_EXPORT QLXAVAudioLevelsMonitorImpl final
    : public QLXAVAudioLevelsMonitor,
      public std::enable_shared_from_this<QLXAVAudioLevelsMonitorImpl>
{
public:
    static constexpr int kMaximumRecordChannels = 256;

    static std::shared_ptr<QLXAVAudioLevelsMonitorImpl> monitorWithName(const QString &name);
    explicit QLXAVAudioLevelsMonitorImpl(const QString &name);
    ~QLXAVAudioLevelsMonitorImpl() override;

    bool startLevelsMonitorOnSession(const plat::CaptureSessionPtr &session, plat::ErrorPtr *error) override;
    void stopLevelsMonitor() override;
    void cleanUp() override;
    bool isMonitorRunning() const override;
    LevelsCallback levelsCallback() const override;
    void setLevelsCallback(LevelsCallback callback) override;

    // One tick (what the timer runs).
    void tick();
    const QString &name() const { return m_name; }
    QString description() const;

private:
    const QString m_name;
    const MeterTable m_meterTable;

    // The timer, running flag and callback, and the mutex that guards them.
    AudioLevelsSessionPrivate::MonitorState m_state;
    // Guarded by m_state.mutex.
    plat::CaptureSessionPtr m_session;
};
