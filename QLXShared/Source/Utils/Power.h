#pragma once
// Keeps the displays awake while the screen is captured: declares to the
// desktop that the user is active (plat::UserActivity), at most once per
// minimum interval, so a caller may declare on every captured frame without
// flooding the desktop's services. Each owner keeps its own object, so the
// interval is per owner.
//
// Declarations are named "Capturing the screen" (localised); the first one
// gives the object its assertion identifier, later ones renew it.
//
// Owned by: the object's mutex; callers on several threads may share one
// object (the interval test and the declaration happen under the lock, and a
// declaration blocks at most the services' reply time-out).
#include "QLXSharedExport.h"

#include "Platform/Power/PowerServices.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <mutex>

class QLXSHARED_EXPORT Power
{
public:
    static constexpr float kDefaultMinimumTimeBetweenUserActivityDeclarations = 30.0f;

    // Declares on the desktop's standard services.
    Power();
    // Declares on the given services.
    explicit Power(plat::PowerServices services);

    // Declares user activity now. The time of the attempt is remembered also
    // when it fails; a failure is logged and answers false.
    bool declareUserActivityRegardless();
    // Answers true without declaring when the last declaration lies less than
    // the minimum interval from now (in either direction); otherwise
    // declareUserActivityRegardless().
    bool declareUserActivity();

    float minimumTimeBetweenUserActivityDeclarations() const;
    void setMinimumTimeBetweenUserActivityDeclarations(float seconds);

    // When activity was last declared; a null QDateTime before the first time.
    QDateTime lastIOPMAssertionDeclareUserActivity() const;
    void setLastIOPMAssertionDeclareUserActivity(const QDateTime &date);

    // The identifier the first declaration gave; 0 before it.
    quint32 screenCaptureAssertion() const;

private:
    bool declareLocked();

    const plat::PowerServices m_services;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QDateTime m_lastIOPMAssertionDeclareUserActivity;
    float m_minimumTimeBetweenUserActivityDeclarations = kDefaultMinimumTimeBetweenUserActivityDeclarations;
    quint32 m_screenCaptureAssertion = 0;
};
