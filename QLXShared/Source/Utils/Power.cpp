#include "QLXShared/Source/Utils/Power.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Power/UserActivity.h"

#include <QtCore/QCoreApplication>

#include <cmath>

namespace {

// The name of the declarations, in the user's language where a translation
// exists.
QString screenCaptureAssertionName()
{
    return QCoreApplication::translate("Power", "Capturing the screen");
}

} // namespace

Power::Power()
    : Power(plat::PowerServices::standard())
{
}

Power::Power(plat::PowerServices services)
    : m_services(std::move(services))
{
}

bool Power::declareUserActivityRegardless()
{
    std::lock_guard lock(m_mutex);
    return declareLocked();
}

bool Power::declareUserActivity()
{
    std::lock_guard lock(m_mutex);
    if (m_lastIOPMAssertionDeclareUserActivity.isValid()) {
        const qint64 sinceMs = m_lastIOPMAssertionDeclareUserActivity.msecsTo(QDateTime::currentDateTimeUtc());
        if (std::abs(double(sinceMs)) / 1000.0 < double(m_minimumTimeBetweenUserActivityDeclarations))
            return true;
    }
    return declareLocked();
}

bool Power::declareLocked()
{
    plat::ErrorPtr error;
    const bool declared = plat::UserActivity::declare(m_services, screenCaptureAssertionName(),
                                                      &m_screenCaptureAssertion, &error);
    m_lastIOPMAssertionDeclareUserActivity = QDateTime::currentDateTimeUtc();
    if (!declared) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Unable to declare user activity (power management assertion), error: %d", error->code());
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@", error->localizedDescription());
    }
    return declared;
}

float Power::minimumTimeBetweenUserActivityDeclarations() const
{
    std::lock_guard lock(m_mutex);
    return m_minimumTimeBetweenUserActivityDeclarations;
}

void Power::setMinimumTimeBetweenUserActivityDeclarations(float seconds)
{
    std::lock_guard lock(m_mutex);
    m_minimumTimeBetweenUserActivityDeclarations = seconds;
}

QDateTime Power::lastIOPMAssertionDeclareUserActivity() const
{
    std::lock_guard lock(m_mutex);
    return m_lastIOPMAssertionDeclareUserActivity;
}

void Power::setLastIOPMAssertionDeclareUserActivity(const QDateTime &date)
{
    std::lock_guard lock(m_mutex);
    m_lastIOPMAssertionDeclareUserActivity = date;
}

quint32 Power::screenCaptureAssertion() const
{
    std::lock_guard lock(m_mutex);
    return m_screenCaptureAssertion;
}
