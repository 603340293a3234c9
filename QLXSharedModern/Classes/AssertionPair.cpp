#include "QLXSharedModern/Classes/AssertionPair.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

AssertionPair::AssertionPair(QString assertionName, QString reasonForActivity)
    : AssertionPair(std::move(assertionName), std::move(reasonForActivity), plat::PowerServices::standard())
{}

AssertionPair::AssertionPair(QString assertionName, QString reasonForActivity, plat::PowerServices services)
    : m_services(std::move(services))
    , m_assertionName(std::move(assertionName))
    , m_reasonForActivity(std::move(reasonForActivity))
{}

AssertionPair::~AssertionPair() { disable(); }

std::shared_ptr<AssertionPair> AssertionPair::pairWithAssertionName(const QString &assertionName,
                                                                    const QString &reasonForActivity)
{
    return std::make_shared<AssertionPair>(assertionName, reasonForActivity);
}

bool AssertionPair::enable(plat::ErrorPtr *error)
{
    QString assertionName;
    QString reasonForActivity;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_assertion)
            return true;
        assertionName = m_assertionName;
        reasonForActivity = m_reasonForActivity;
    }
    // The power layer's requests are made with no lock held.
    plat::ErrorPtr powerError;
    plat::PowerAssertionPtr assertion = plat::PowerAssertion::create(m_services, assertionName, reasonForActivity,
                                                                     &powerError);
    if (!assertion) {
        ErrorDomain::setErrorCausedBy(error, powerError, "We could not enable %@.", assertionName);
        return false;
    }
    plat::PowerAssertionPtr surplus;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // An enable on another thread may have won meanwhile: keep its
        // assertion and give this one back below, outside the lock.
        if (m_assertion)
            surplus = std::move(assertion);
        else
            m_assertion = std::move(assertion);
    }
    if (surplus)
        surplus->release();
    return true;
}

bool AssertionPair::disable()
{
    plat::PowerAssertionPtr assertion;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        assertion = std::move(m_assertion);
    }
    // Released (or, when it holds nothing, dropped) with no lock held.
    if (!assertion || assertion->assertionID() == 0)
        return true;
    if (assertion->release())
        return true;
    // The pair stays enabled, to be tried again; an enable that ran meanwhile
    // keeps its own assertion and this one is given back when it goes.
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_assertion)
        m_assertion = std::move(assertion);
    return false;
}

QString AssertionPair::assertionName() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_assertionName;
}

QString AssertionPair::reasonForActivity() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_reasonForActivity;
}

bool AssertionPair::enabled() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_assertion != nullptr;
}

quint32 AssertionPair::assertionID() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_assertion ? m_assertion->assertionID() : 0;
}
