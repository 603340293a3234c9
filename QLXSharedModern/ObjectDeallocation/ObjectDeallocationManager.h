#pragma once
// The keeper of deallocation-tracking sessions: classes register long-lived
// instances (scene items, timeline layers, windows, colour corrections) with
// ObjectDeallocationManager::trackObject() when they are made, and log their
// end with DeallocationLogging::QLXLogDeallocation() in their destructor.
// Registrations go to the current session, made on demand; a session that
// finds all its objects gone ends and leaves the manager, and the next
// registration starts a new one.
//
// Threads: the shared manager is made once, thread-safely; its current
// session and session list are guarded by its mutex (registrations may come
// from any thread). No session method is called while that mutex is held.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationTrackingSession.h"

#include <memory>
#include <mutex>
#include <vector>

class QLXSHAREDMODERN_EXPORT ObjectDeallocationManager : public std::enable_shared_from_this<ObjectDeallocationManager>
{
public:
    ObjectDeallocationManager();
    ~ObjectDeallocationManager();
    ObjectDeallocationManager(const ObjectDeallocationManager &) = delete;
    ObjectDeallocationManager &operator=(const ObjectDeallocationManager &) = delete;

    // The shared manager (made on first call).
    static std::shared_ptr<ObjectDeallocationManager> instance();

    // Registers the object with the shared manager's current session (made
    // when needed); false for null or an object that session already tracks.
    template <typename T> static bool trackObject(const std::shared_ptr<T> &object)
    {
        if (!object)
            return false;
        return instance()->currentSession()->trackObject(object);
    }
    // Sets the flag on the shared manager's current session.
    static void setOnlyLogOnDemand(bool onlyOnDemand);
    // Logs the shared manager's current session.
    static void logTrackedObjects();

    // A new session reporting here; it becomes current and joins sessions().
    ObjectDeallocationTrackingSessionPtr createNewSession();
    // A new session that joins sessions() without becoming current.
    ObjectDeallocationTrackingSessionPtr createNewUnregisteredSession();
    // The current session, made with createNewSession() when there is none.
    ObjectDeallocationTrackingSessionPtr currentSession();
    void setCurrentSession(const ObjectDeallocationTrackingSessionPtr &session);

    // Forgets the session (no longer current, out of the list) and logs
    // "Removed tracking session: %@" in the deallocation-debugging area.
    void removeSession(const ObjectDeallocationTrackingSessionPtr &session);
    // Ends every session (destroyExplicit), clearing the current one first.
    void destroyAllSessions();

    int sessionCount() const;
    std::vector<ObjectDeallocationTrackingSessionPtr> sessions() const;

private:
    ObjectDeallocationTrackingSessionPtr makeSession(bool makeCurrent);

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    ObjectDeallocationTrackingSessionPtr m_currentSession;
    std::vector<ObjectDeallocationTrackingSessionPtr> m_sessions;
};
