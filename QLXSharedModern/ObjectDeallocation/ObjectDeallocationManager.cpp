#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

ObjectDeallocationManager::ObjectDeallocationManager() = default;

ObjectDeallocationManager::~ObjectDeallocationManager() = default;

std::shared_ptr<ObjectDeallocationManager> ObjectDeallocationManager::instance()
{
    static const std::shared_ptr<ObjectDeallocationManager> shared = std::make_shared<ObjectDeallocationManager>();
    return shared;
}

void ObjectDeallocationManager::setOnlyLogOnDemand(bool onlyOnDemand)
{
    instance()->currentSession()->setOnlyLogOnDemand(onlyOnDemand);
}

void ObjectDeallocationManager::logTrackedObjects() { instance()->currentSession()->logTrackedObjects(); }

ObjectDeallocationTrackingSessionPtr ObjectDeallocationManager::makeSession(bool makeCurrent)
{
    ObjectDeallocationTrackingSessionPtr session = ObjectDeallocationTrackingSession::trackingSessionWithReporter(
        shared_from_this());
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (makeCurrent)
        m_currentSession = session;
    m_sessions.push_back(session);
    return session;
}

ObjectDeallocationTrackingSessionPtr ObjectDeallocationManager::createNewSession() { return makeSession(true); }

ObjectDeallocationTrackingSessionPtr ObjectDeallocationManager::createNewUnregisteredSession()
{
    return makeSession(false);
}

ObjectDeallocationTrackingSessionPtr ObjectDeallocationManager::currentSession()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_currentSession)
            return m_currentSession;
    }
    return createNewSession();
}

void ObjectDeallocationManager::setCurrentSession(const ObjectDeallocationTrackingSessionPtr &session)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_currentSession = session;
}

void ObjectDeallocationManager::removeSession(const ObjectDeallocationTrackingSessionPtr &session)
{
    if (!session)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_currentSession == session)
            m_currentSession.reset();
        std::erase(m_sessions, session);
    }
    QLXLogInArea(kLoggingDeallocDebugging, kQLXLogFlagInfo, kQLXLogAsync, "Removed tracking session: %@", session);
}

void ObjectDeallocationManager::destroyAllSessions()
{
    for (const ObjectDeallocationTrackingSessionPtr &session : sessions()) {
        bool wasCurrent = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            wasCurrent = m_currentSession == session;
            if (wasCurrent)
                m_currentSession.reset();
        }
        if (wasCurrent)
            QLXLogInArea(kLoggingDeallocDebugging, kQLXLogFlagInfo, kQLXLogAsync,
                         "Setting _currentSession tracking session to nil");
        session->destroyExplicit();
    }
}

int ObjectDeallocationManager::sessionCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_sessions.size());
}

std::vector<ObjectDeallocationTrackingSessionPtr> ObjectDeallocationManager::sessions() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions;
}
