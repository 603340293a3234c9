#include "QLXSharedModern/Classes/AssertionPair.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

AssertionPair::AssertionPair(QString assertionName, QString reasonForActivity)
    : AssertionPair(std::move(assertionName), std::move(reasonForActivity), plat::PowerServices::standard())
{
}

AssertionPair::AssertionPair(QString assertionName, QString reasonForActivity, plat::PowerServices services)
    : m_services(std::move(services))
    , m_assertionName(std::move(assertionName))
    , m_reasonForActivity(std::move(reasonForActivity))
{
}

AssertionPair::~AssertionPair()
{
    disable();
}

std::shared_ptr<AssertionPair> AssertionPair::pairWithAssertionName(const QString &assertionName,
                                                                    const QString &reasonForActivity)
{
    return std::make_shared<AssertionPair>(assertionName, reasonForActivity);
}

bool AssertionPair::enable(plat::ErrorPtr *error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_assertion)
        return true;
    plat::ErrorPtr powerError;
    m_assertion = plat::PowerAssertion::create(m_services, m_assertionName, m_reasonForActivity, &powerError);
    if (!m_assertion) {
        ErrorDomain::setErrorCausedBy(error, powerError, "We could not enable %@.", m_assertionName);
        return false;
    }
    return true;
}

bool AssertionPair::disable()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_assertion || m_assertion->assertionID() == 0) {
        m_assertion.reset();
        return true;
    }
    if (!m_assertion->release())
        return false;
    m_assertion.reset();
    return true;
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
