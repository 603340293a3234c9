#pragma once
// A deallocation-tracking session: weak references to the objects registered
// with it and, every reporting interval (2 s), a report in the log of how many
// of them are still alive and which, until none is left, when the session
// ends itself and leaves its manager.
//
// Threads: the records are guarded by the session's mutex, so objects may be
// registered from any thread. The reporting timer "allocation.tracking" ticks
// on the default-priority global queue and does its work (counting, logging,
// ending) on the main queue. The timer's handler keeps the session alive
// until cleanUp(). A session started under an application object ends
// when that object is destroyed (on the main thread, as it goes): no main
// loop is left to tick on. Reports reach the log only when the area
// kLoggingDeallocDebugging is on; they are built only then.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationTrackedObject.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ObjectDeallocationManager;

class QLXSHAREDMODERN_EXPORT ObjectDeallocationTrackingSession
    : public std::enable_shared_from_this<ObjectDeallocationTrackingSession>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr float kDefaultReportingIntervalSeconds = 2.0f;
    static const QString kReportingTimerName; // "allocation.tracking"

    // A running session reporting to the manager; a null manager throws
    // plat::Exception "BadArg" ("Can't pass nil for reporter").
    static std::shared_ptr<ObjectDeallocationTrackingSession> trackingSessionWithReporter(
        const std::shared_ptr<ObjectDeallocationManager> &reporter);

    ObjectDeallocationTrackingSession(ConstructionKey, const std::shared_ptr<ObjectDeallocationManager> &reporter);
    ~ObjectDeallocationTrackingSession();
    ObjectDeallocationTrackingSession(const ObjectDeallocationTrackingSession &) = delete;
    ObjectDeallocationTrackingSession &operator=(const ObjectDeallocationTrackingSession &) = delete;

    // Ends the session once: cleans the timer up, leaves the manager and
    // forgets it. Later calls do nothing.
    void cleanUp();
    void destroyExplicit() { cleanUp(); }

    // Logs "Session ID: %d, objects: %@" at info level in the
    // deallocation-debugging area.
    void logTrackedObjects() const;

    // Registers the object: false for null or an object already registered.
    template <typename T> bool trackObject(const std::shared_ptr<T> &object)
    {
        if (!object)
            return false;
        return trackRecord(ObjectDeallocationTrackedObject::trackedObjectForSession(weak_from_this(), object));
    }
    bool trackRecord(const ObjectDeallocationTrackedObjectPtr &record);
    // Removes every record of the object.
    void untrackObject(const void *object);
    template <typename T> void untrackObject(const std::shared_ptr<T> &object)
    {
        untrackObject(static_cast<const void *>(object.get()));
    }

    std::vector<ObjectDeallocationTrackedObjectPtr> trackedObjectsCopy() const;
    int trackedObjectCount() const;
    int aliveObjectCount() const;

    // "" when no object is alive; otherwise "There are %d alive objects" and
    // " - <description>" for each alive object in order, on one line.
    QString reportObjectState() const;
    // "<ObjectDeallocationTrackingSession: self.sessionID=%i, Alive: %d/%d>"
    QString description() const;

    float reportingInterval() const;
    void setReportingInterval(float intervalSeconds);
    bool onlyLogOnDemand() const { return m_onlyLogOnDemand.load(); }
    void setOnlyLogOnDemand(bool onlyOnDemand) { m_onlyLogOnDemand.store(onlyOnDemand); }
    int sessionID() const { return m_sessionID; }
    std::shared_ptr<QLXDispatchTimer> reportingTimer() const;
    // Null once the session has ended.
    std::shared_ptr<ObjectDeallocationManager> reporter() const;

private:
    void startReporting();
    // One tick, on the main queue.
    void tick();

    const int m_sessionID;
    std::atomic<bool> m_onlyLogOnDemand {false};
    // Set before the timer starts: the session ends with the application.
    std::atomic<bool> m_endsWithApplication {false};

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<ObjectDeallocationTrackedObjectPtr> m_trackedObjects;
    std::shared_ptr<QLXDispatchTimer> m_reportingTimer;
    std::weak_ptr<ObjectDeallocationManager> m_reporter;
};

using ObjectDeallocationTrackingSessionPtr = std::shared_ptr<ObjectDeallocationTrackingSession>;
