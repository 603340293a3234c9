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
// The declaration itself is a D-Bus call that may wait up to the services'
// reply time-out; no lock is held across it. While one is under way other
// callers find the interval claimed and answer at once. Capture threads use
// declareUserActivityInBackground(), which never waits for the services.
//
// Threads: the state lives in a block shared with the background queue
// ("com.qlx.power.declarations", one per object) and is owned by that block's
// mutex, taken alone and never across a call to the services. Callers on
// several threads may share one object.
#include "QLXSharedExport.h"

#include "Platform/Power/PowerServices.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>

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
    // The same interval test, but a due declaration is sent from a queue of
    // this object and the call returns at once: false only when the last
    // finished declaration failed (its failure is logged when it comes in).
    // For threads that must never wait, such as capture threads (it may
    // allocate, so not for audio or render callbacks).
    bool declareUserActivityInBackground();

    float minimumTimeBetweenUserActivityDeclarations() const;
    void setMinimumTimeBetweenUserActivityDeclarations(float seconds);

    // When activity was last declared; a null QDateTime before the first time.
    QDateTime lastIOPMAssertionDeclareUserActivity() const;
    void setLastIOPMAssertionDeclareUserActivity(const QDateTime &date);

    // The identifier the first declaration gave; 0 before it.
    quint32 screenCaptureAssertion() const;

private:
    struct State;
    enum class Claim { NotDue, Claimed };

    static Claim claimIfDue(State &state, bool regardless);
    static bool declareClaimed(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
};
