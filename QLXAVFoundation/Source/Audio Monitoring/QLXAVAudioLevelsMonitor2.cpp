#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitor2.h"

#include "QLXAVFoundation/Source/Audio Monitoring/AudioLevelsSessionPrivate.h"
#include "QLXAVFoundation/Source/Audio Monitoring/MeterTable.h"
#include "QLXAVFoundation/Source/Audio Monitoring/PlaythroughDevicesPrivate.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Capture/CaptureAudioPreviewOutput.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QStringList>

namespace {

QString levelsMonitor2SessionsText(const std::vector<plat::CaptureSessionPtr> &sessions)
{
    QStringList names;
    for (const plat::CaptureSessionPtr &session : sessions) {
        for (const plat::CaptureInputPtr &input : session->inputs()) {
            if (const auto device = std::dynamic_pointer_cast<plat::CaptureDeviceInput>(input))
                names << device->device()->uniqueID();
        }
    }
    return QStringLiteral("(%1)").arg(names.join(QStringLiteral(", ")));
}

} // namespace

std::shared_ptr<QLXAVAudioLevelsMonitor2> QLXAVAudioLevelsMonitor2::monitorWithName(const QString &name)
{
    auto monitor = std::make_shared<QLXAVAudioLevelsMonitor2>(name);
    std::weak_ptr<QLXAVAudioLevelsMonitor2> weak = monitor;
    monitor->m_state.makeTimer(name, kTickInterval, [weak] {
        if (const auto self = weak.lock())
            self->tick();
    });
    return monitor;
}

QLXAVAudioLevelsMonitor2::QLXAVAudioLevelsMonitor2(const QString &name)
    : m_name(name)
{}

QLXAVAudioLevelsMonitor2::~QLXAVAudioLevelsMonitor2()
{
    cleanUp();
    QLXLogInArea(kLoggingDeallocDebugging, kQLXLogFlagInfo, kQLXLogAsync, "%@ deallocating", description());
}

QString QLXAVAudioLevelsMonitor2::description() const
{
    return QStringLiteral("<QLXAVAudioLevelsMonitor2 %1>").arg(m_name);
}

bool QLXAVAudioLevelsMonitor2::startLevelsMonitorOnSession(const plat::CaptureSessionPtr &, plat::ErrorPtr *)
{
    plat::Exception::raise(QStringLiteral("QLXAVAudioLevelsMonitor2"),
                           "%@ makes its own sessions: use startLevelsMonitorForDevices", description());
}

bool QLXAVAudioLevelsMonitor2::startLevelsMonitorForDevices(const std::vector<std::shared_ptr<AudioDevice>> &devices,
                                                            plat::ErrorPtr *)
{
    {
        std::lock_guard lock(m_state.mutex);
        if (m_state.running) {
            QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "Monitor %@ already running - not running twice", description());
            return true;
        }
        if (m_state.cleanedUp)
            return true;
    }
    const QString outputUID = PlaythroughDevicesPrivate::deviceUID(PlaythroughDevicesPrivate::defaultOutputDevice());
    std::vector<plat::CaptureSessionPtr> sessions;
    for (const std::shared_ptr<AudioDevice> &device : devices) {
        const plat::CaptureDevicePtr captureDevice = PlaythroughDevicesPrivate::captureDeviceFor(device);
        if (!captureDevice)
            continue;
        const plat::CaptureDeviceInputPtr input = plat::CaptureDeviceInput::deviceInputWithDevice(captureDevice);
        if (!input)
            continue;
        auto session = plat::CaptureSession::create();
        auto preview = std::make_shared<plat::CaptureAudioPreviewOutput>();
        preview->setOutputDeviceUniqueID(outputUID);
        session->addOutput(preview);
        preview->setVolume(0.0f);
        session->addInput(input);
        sessions.push_back(std::move(session));
    }
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_state.mutex);
        if (m_state.running || m_state.cleanedUp)
            return true; // another start or a clean-up came first
        m_sessions = sessions;
        m_state.running = true;
        timer = m_state.levelsTimer;
    }
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync, "Started monitoring: %@",
                 levelsMonitor2SessionsText(sessions));
    // Sessions start without the lock: starting waits for the sound server.
    for (const plat::CaptureSessionPtr &session : sessions)
        session->startRunning();
    bool stillOurs = false;
    {
        std::lock_guard lock(m_state.mutex);
        stillOurs = m_state.running && m_sessions == sessions;
    }
    if (!stillOurs) {
        // Stopped while the sessions were starting: the stop saw them before
        // they ran, so they are stopped here.
        for (const plat::CaptureSessionPtr &session : sessions)
            session->stopRunning();
        return true;
    }
    if (timer)
        timer->start();
    return true;
}

void QLXAVAudioLevelsMonitor2::stopLevelsMonitor()
{
    std::vector<plat::CaptureSessionPtr> sessions;
    std::shared_ptr<QLXDispatchTimer> timer;
    {
        std::lock_guard lock(m_state.mutex);
        if (!m_state.running) {
            QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync,
                         "Monitor %@ already stopped - not stopping twice", description());
            return;
        }
        sessions = std::move(m_sessions);
        m_sessions.clear();
        m_state.running = false;
        timer = m_state.levelsTimer;
    }
    QLXLogInArea(kLoggingAVFAudio, kQLXLogFlagInfo, kQLXLogAsync, "Stopping monitoring : %@",
                 levelsMonitor2SessionsText(sessions));
    if (timer)
        timer->stop();
    for (const plat::CaptureSessionPtr &session : sessions)
        session->stopRunning();
}

void QLXAVAudioLevelsMonitor2::cleanUp() { m_state.cleanUp(*this); }

bool QLXAVAudioLevelsMonitor2::isMonitorRunning() const { return m_state.isRunning(); }

QLXAVAudioLevelsMonitor::LevelsCallback QLXAVAudioLevelsMonitor2::levelsCallback() const { return m_state.callback(); }

void QLXAVAudioLevelsMonitor2::setLevelsCallback(LevelsCallback callback) { m_state.setCallback(std::move(callback)); }

std::vector<plat::CaptureSessionPtr> QLXAVAudioLevelsMonitor2::sessions() const
{
    std::lock_guard lock(m_state.mutex);
    return m_sessions;
}

void QLXAVAudioLevelsMonitor2::tick()
{
    std::vector<plat::CaptureSessionPtr> sessions;
    LevelsCallback callback;
    {
        std::lock_guard lock(m_state.mutex);
        if (!m_state.running)
            return;
        sessions = m_sessions;
        callback = m_state.levelsCallback;
    }
    std::vector<std::shared_ptr<AudioDevice>> result;
    for (const plat::CaptureSessionPtr &session : sessions)
        AudioLevelsSessionPrivate::collectLevels(
            *session, [](float decibels) { return float(100.0 * dbamp(double(decibels))); }, kMaximumRecordChannels,
            &result);
    if (callback)
        callback(result);
}
