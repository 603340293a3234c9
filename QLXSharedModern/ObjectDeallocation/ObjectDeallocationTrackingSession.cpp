#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationTrackingSession.h"

#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

const QString ObjectDeallocationTrackingSession::kReportingTimerName = QStringLiteral("allocation.tracking");

namespace {

// Session numbers of the run: the first session is 1.
std::atomic<int> s_nextSessionID {1};

} // namespace

std::shared_ptr<ObjectDeallocationTrackingSession> ObjectDeallocationTrackingSession::trackingSessionWithReporter(
    const std::shared_ptr<ObjectDeallocationManager> &reporter)
{
    if (!reporter)
        plat::Exception::raise(QStringLiteral("BadArg"), "Can't pass nil for reporter");
    auto session = std::make_shared<ObjectDeallocationTrackingSession>(ConstructionKey(), reporter);
    session->startReporting();
    return session;
}

ObjectDeallocationTrackingSession::ObjectDeallocationTrackingSession(
    ConstructionKey, const std::shared_ptr<ObjectDeallocationManager> &reporter)
    : m_sessionID(s_nextSessionID.fetch_add(1))
    , m_reporter(reporter)
{}

ObjectDeallocationTrackingSession::~ObjectDeallocationTrackingSession()
{
    if (m_reportingTimer)
        m_reportingTimer->cleanUp();
}

void ObjectDeallocationTrackingSession::startReporting()
{
    // The handler holds the session until cleanUp() drops the handler.
    std::shared_ptr<ObjectDeallocationTrackingSession> self = shared_from_this();
    // The ticks run on the main loop: the session ends with the application
    // object, on the main thread as it goes, rather than keep its timer
    // firing for nobody until the process exits.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        m_endsWithApplication = true;
        const std::weak_ptr<ObjectDeallocationTrackingSession> weakSelf = self;
        QObject::connect(application, &QObject::destroyed, [weakSelf] {
            if (const std::shared_ptr<ObjectDeallocationTrackingSession> session = weakSelf.lock())
                session->cleanUp();
        });
    }
    auto timer = QLXDispatchTimer::dispatchTimerWithName(kReportingTimerName, [self](const auto &) {
        try {
            plat::DispatchQueue::main()->async([self] { self->tick(); });
        } catch (const plat::DispatchQueue::UsageError &error) {
            // A firing while the application object goes, before its end
            // has reached the session: no loop is left to run the tick.
            if (error.name() != QStringLiteral("DispatchNoApplication") || !self->m_endsWithApplication)
                throw;
        }
    });
    timer->setInterval(kDefaultReportingIntervalSeconds);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_reportingTimer = timer;
    }
    timer->start();
}

void ObjectDeallocationTrackingSession::tick()
{
    if (aliveObjectCount() == 0) {
        cleanUp();
        return;
    }
    if (!onlyLogOnDemand())
        logTrackedObjects();
}

void ObjectDeallocationTrackingSession::cleanUp()
{
    std::shared_ptr<QLXDispatchTimer> timer;
    std::shared_ptr<ObjectDeallocationManager> reporter;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        reporter = m_reporter.lock();
        if (!reporter)
            return;
        m_reporter.reset();
        timer = m_reportingTimer;
    }
    // The session may be freed once the timer drops its handler: keep it for
    // the rest of this call.
    const std::shared_ptr<ObjectDeallocationTrackingSession> self = shared_from_this();
    if (timer) {
        timer->cleanUp();
        // The timer keeps its event block after clean-up; that block holds
        // this session.
        timer->setTimeDispatchBlock(nullptr);
    }
    reporter->removeSession(self);
}

void ObjectDeallocationTrackingSession::logTrackedObjects() const
{
    QLXLogInArea(kLoggingDeallocDebugging, kQLXLogFlagInfo, kQLXLogAsync, "Session ID: %d, objects: %@", m_sessionID,
                 reportObjectState());
}

bool ObjectDeallocationTrackingSession::trackRecord(const ObjectDeallocationTrackedObjectPtr &record)
{
    if (!record || !record->isAlive())
        return false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const bool present = std::any_of(
        m_trackedObjects.begin(), m_trackedObjects.end(),
        [&](const ObjectDeallocationTrackedObjectPtr &tracked) { return tracked->isEqual(*record); });
    if (present)
        return false;
    m_trackedObjects.push_back(record);
    return true;
}

void ObjectDeallocationTrackingSession::untrackObject(const void *object)
{
    if (!object)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_trackedObjects,
                  [object](const ObjectDeallocationTrackedObjectPtr &tracked) { return tracked->holdsObject(object); });
}

std::vector<ObjectDeallocationTrackedObjectPtr> ObjectDeallocationTrackingSession::trackedObjectsCopy() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_trackedObjects;
}

int ObjectDeallocationTrackingSession::trackedObjectCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_trackedObjects.size());
}

int ObjectDeallocationTrackingSession::aliveObjectCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return int(std::count_if(m_trackedObjects.begin(), m_trackedObjects.end(),
                             [](const ObjectDeallocationTrackedObjectPtr &tracked) { return tracked->isAlive(); }));
}

QString ObjectDeallocationTrackingSession::reportObjectState() const
{
    const std::vector<ObjectDeallocationTrackedObjectPtr> records = trackedObjectsCopy();
    QString objects;
    int alive = 0;
    for (const ObjectDeallocationTrackedObjectPtr &record : records) {
        if (!record->isAlive())
            continue;
        ++alive;
        objects += plat::format(" - %@", record->objectDescription());
    }
    if (alive == 0)
        return QString();
    return plat::format("There are %d alive objects", alive) + objects;
}

QString ObjectDeallocationTrackingSession::description() const
{
    return plat::format("<%@: ", QStringLiteral("ObjectDeallocationTrackingSession"))
           + plat::format("self.sessionID=%i", m_sessionID)
           + plat::format(", Alive: %d/%d", aliveObjectCount(), trackedObjectCount()) + QStringLiteral(">");
}

float ObjectDeallocationTrackingSession::reportingInterval() const
{
    const std::shared_ptr<QLXDispatchTimer> timer = reportingTimer();
    return timer ? timer->interval() : kDefaultReportingIntervalSeconds;
}

void ObjectDeallocationTrackingSession::setReportingInterval(float intervalSeconds)
{
    if (const std::shared_ptr<QLXDispatchTimer> timer = reportingTimer())
        timer->setInterval(intervalSeconds);
}

std::shared_ptr<QLXDispatchTimer> ObjectDeallocationTrackingSession::reportingTimer() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_reportingTimer;
}

std::shared_ptr<ObjectDeallocationManager> ObjectDeallocationTrackingSession::reporter() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_reporter.lock();
}
