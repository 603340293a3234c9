#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitorImpl.h"

#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsSessionPrivate.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

std::shared_ptr<QLXAVAudioLevelsMonitorImpl> QLXAVAudioLevelsMonitorImpl::monitorWithName(const QString &name)
{
    auto monitor = std::make_shared<QLXAVAudioLevelsMonitorImpl>(name);
    // The tick holds the monitor weakly: a monitor its owner dropped without
    // cleanUp() does not live on in its timer.
    std::weak_ptr<QLXAVAudioLevelsMonitorImpl> weak = monitor;
    monitor->m_state.makeTimer(name, 1.0f / 15.0f, [weak] {
        if (const auto self = weak.lock())
            self->tick();
    });
    return monitor;
}

QLXAVAudioLevelsMonitorImpl::QLXAVAudioLevelsMonitorImpl(const QString &name)
    : m_name(name)
    , m_meterTable(MeterTable::kMinimumDecibels, MeterTable::kTableSize, MeterTable::kRoot)
{}

QLXAVAudioLevelsMonitorImpl::~QLXAVAudioLevelsMonitorImpl() { cleanUp(); }

QString QLXAVAudioLevelsMonitorImpl::description() const
{
    return QStringLiteral("<QLXAVAudioLevelsMonitorImpl %1>").arg(m_name);
}

bool QLXAVAudioLevelsMonitorImpl::startLevelsMonitorOnSession(const plat::CaptureSessionPtr &session,
                                                              plat::ErrorPtr *error)
{
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_state.mutex);
        if (m_state.running) {
            QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "Monitor %@ already running - not running twice", description());
            return true;
        }
        if (!session) {
            if (error)
                *error = ErrorQLXAdditions::errorWithDomain(QStringLiteral("QLXAVAudioLevelsMonitorImpl"),
                                                            "No session specified. Level monitoring not started");
            return false;
        }
        if (m_state.cleanedUp || !m_state.levelsTimer)
            return false;
        m_session = session;
        m_state.running = true;
        timer = m_state.levelsTimer;
    }
    timer->start();
    return true;
}

void QLXAVAudioLevelsMonitorImpl::stopLevelsMonitor()
{
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_state.mutex);
        if (!m_state.running) {
            QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "Monitor %@ already stopped - not stopping twice", description());
            return;
        }
        m_state.running = false;
        m_session.reset();
        timer = m_state.levelsTimer;
    }
    if (timer)
        timer->stop();
}

void QLXAVAudioLevelsMonitorImpl::cleanUp() { m_state.cleanUp(*this); }

bool QLXAVAudioLevelsMonitorImpl::isMonitorRunning() const { return m_state.isRunning(); }

QLXAVAudioLevelsMonitor::LevelsCallback QLXAVAudioLevelsMonitorImpl::levelsCallback() const
{
    return m_state.callback();
}

void QLXAVAudioLevelsMonitorImpl::setLevelsCallback(LevelsCallback callback)
{
    m_state.setCallback(std::move(callback));
}

void QLXAVAudioLevelsMonitorImpl::tick()
{
    plat::CaptureSessionPtr session;
    LevelsCallback callback;
    {
        std::lock_guard lock(m_state.mutex);
        session = m_session;
        callback = m_state.levelsCallback;
    }
    if (!session)
        return;
    std::vector<std::shared_ptr<AudioDevice>> result;
    AudioLevelsSessionPrivate::collectLevels(
        *session, [this](float decibels) { return 100.0f * m_meterTable.valueAt(decibels); }, kMaximumRecordChannels,
        &result);
    if (callback)
        callback(result);
}
