#pragma once
// One named power assertion that can be taken and released: while it is
// held the desktop does not put the display (PreventUserIdleDisplaySleep) or
// the system (PreventUserIdleSystemSleep) to sleep for want of user input.
// The power layer (plat::PowerAssertion) asks the desktop's screen saver
// service and logind over D-Bus.
//
// A pair that still holds its assertion releases it when it is destroyed.
//
// Threads: the state is guarded by the pair's mutex (a leaf, never held
// across the power layer's requests), so any thread may call; taking and
// releasing block for at most the services' reply time-out.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Power/PowerAssertion.h"
#include "Platform/Power/PowerServices.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT AssertionPair
{
public:
    // A pair on the standard services; nothing is taken yet.
    AssertionPair(QString assertionName, QString reasonForActivity);
    // A pair on the given services (tests hand in their own buses).
    AssertionPair(QString assertionName, QString reasonForActivity, plat::PowerServices services);
    ~AssertionPair();
    AssertionPair(const AssertionPair &) = delete;
    AssertionPair &operator=(const AssertionPair &) = delete;

    static std::shared_ptr<AssertionPair> pairWithAssertionName(const QString &assertionName,
                                                                const QString &reasonForActivity);

    // Takes the assertion; true at once when it is held already. False with
    // the error "We could not enable <name>." (the power layer's answer as
    // its cause) when no service granted it.
    bool enable(plat::ErrorPtr *error = nullptr);
    // Releases the assertion; true when nothing was held. False (the pair
    // stays enabled, to be tried again) when a service refused to let go.
    bool disable();

    QString assertionName() const;
    QString reasonForActivity() const;
    bool enabled() const;
    // The power layer's identifier while held; 0 when none.
    quint32 assertionID() const;

    // The assertion name.
    QString description() const { return assertionName(); }

private:
    const plat::PowerServices m_services;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QString m_assertionName;
    QString m_reasonForActivity;
    plat::PowerAssertionPtr m_assertion;
};

using AssertionPairPtr = std::shared_ptr<AssertionPair>;
