#include "QLXShared/Source/Utils/Power.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Power/UserActivity.h"

#include <QtCore/QCoreApplication>

#include <cmath>
#include <mutex>

// Owned by: `mutex`, except the constant members. Shared with the blocks of
// `queue`, so a declaration under way outlives its Power object.
struct Power::State
{
    explicit State(plat::PowerServices s)
        : services(std::move(s))
    {}

    const plat::PowerServices services;
    std::mutex mutex;
    QDateTime lastDeclaration;
    float minimumSeconds = kDefaultMinimumTimeBetweenUserActivityDeclarations;
    quint32 assertionID = 0;
    bool backgroundUnderWay = false;
    bool lastBackgroundFailed = false;
    plat::DispatchQueuePtr queue; // made on the first background declaration
};

namespace {

// The name of the declarations, in the user's language where a translation
// exists.
QString screenCaptureAssertionName() { return QCoreApplication::translate("Power", "Capturing the screen"); }

} // namespace

Power::Power()
    : Power(plat::PowerServices::standard())
{}

Power::Power(plat::PowerServices services)
    : m_state(std::make_shared<State>(std::move(services)))
{}

Power::Claim Power::claimIfDue(State &state, bool regardless)
{
    if (!regardless && state.lastDeclaration.isValid()) {
        const qint64 sinceMs = state.lastDeclaration.msecsTo(QDateTime::currentDateTimeUtc());
        if (std::abs(double(sinceMs)) / 1000.0 < double(state.minimumSeconds))
            return Claim::NotDue;
    }
    // Taking the time now claims the interval: callers meanwhile find it
    // recent and do not declare again while this declaration is under way.
    state.lastDeclaration = QDateTime::currentDateTimeUtc();
    return Claim::Claimed;
}

bool Power::declareClaimed(const std::shared_ptr<State> &state)
{
    quint32 assertionID = 0;
    {
        std::lock_guard lock(state->mutex);
        assertionID = state->assertionID;
    }
    plat::ErrorPtr error;
    const bool declared = plat::UserActivity::declare(state->services, screenCaptureAssertionName(), &assertionID,
                                                      &error);
    {
        std::lock_guard lock(state->mutex);
        if (state->assertionID == 0)
            state->assertionID = assertionID;
        state->lastDeclaration = QDateTime::currentDateTimeUtc();
    }
    if (!declared) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Unable to declare user activity (power management assertion), error: %d", error->code());
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@", error->localizedDescription());
    }
    return declared;
}

bool Power::declareUserActivityRegardless()
{
    {
        std::lock_guard lock(m_state->mutex);
        claimIfDue(*m_state, true);
    }
    return declareClaimed(m_state);
}

bool Power::declareUserActivity()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (claimIfDue(*m_state, false) == Claim::NotDue)
            return true;
    }
    return declareClaimed(m_state);
}

bool Power::declareUserActivityInBackground()
{
    plat::DispatchQueuePtr queue;
    bool answer = true;
    {
        std::lock_guard lock(m_state->mutex);
        answer = !m_state->lastBackgroundFailed;
        if (m_state->backgroundUnderWay || claimIfDue(*m_state, false) == Claim::NotDue)
            return answer;
        m_state->backgroundUnderWay = true;
        if (!m_state->queue)
            m_state->queue = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.power.declarations"));
        queue = m_state->queue;
    }
    // Submitting starts at most a thread and takes no lock of ours.
    queue->async([state = m_state] {
        const bool declared = declareClaimed(state);
        std::lock_guard lock(state->mutex);
        state->lastBackgroundFailed = !declared;
        state->backgroundUnderWay = false;
    });
    return answer;
}

float Power::minimumTimeBetweenUserActivityDeclarations() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->minimumSeconds;
}

void Power::setMinimumTimeBetweenUserActivityDeclarations(float seconds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->minimumSeconds = seconds;
}

QDateTime Power::lastIOPMAssertionDeclareUserActivity() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastDeclaration;
}

void Power::setLastIOPMAssertionDeclareUserActivity(const QDateTime &date)
{
    std::lock_guard lock(m_state->mutex);
    m_state->lastDeclaration = date;
}

quint32 Power::screenCaptureAssertion() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->assertionID;
}
