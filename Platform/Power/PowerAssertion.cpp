#include "Platform/Power/PowerAssertion.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Power/PowerError.h"
#include "Platform/Power/PowerRequestsPrivate.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace plat {

const QString PowerAssertion::kPreventUserIdleDisplaySleep = QStringLiteral("PreventUserIdleDisplaySleep");
const QString PowerAssertion::kPreventUserIdleSystemSleep = QStringLiteral("PreventUserIdleSystemSleep");

namespace {

const QString kSessionBusTitle = QStringLiteral("session");
const QString kSystemBusTitle = QStringLiteral("system");

ErrorPtr malformedReply(const power_detail::ServiceObject &object, const QString &method)
{
    return Error::make(
        kPowerErrorDomain, kPowerRequestRefusedError,
        format("%@ answered %@ with something other than what it is documented to answer.", object.title, method));
}

// The first failure's domain and code, described by every failure in turn.
ErrorPtr combinedFailure(const QString &type, const QString &reason, const QList<ErrorPtr> &failures)
{
    QStringList texts;
    for (const ErrorPtr &failure : failures)
        texts.append(failure->localizedDescription());
    return Error::make(
        kPowerErrorDomain, failures.first()->code(),
        format("Could not take the power assertion %@ (%@). %@", type, reason, texts.join(QLatin1Char(' '))));
}

} // namespace

bool PowerAssertion::isKnownType(const QString &type)
{
    return type == kPreventUserIdleDisplaySleep || type == kPreventUserIdleSystemSleep;
}

std::shared_ptr<PowerAssertion> PowerAssertion::create(const QString &type, const QString &reason, ErrorPtr *error)
{
    return create(PowerServices::standard(), type, reason, error);
}

std::shared_ptr<PowerAssertion> PowerAssertion::create(const PowerServices &services, const QString &type,
                                                       const QString &reason, ErrorPtr *error)
{
    if (!isKnownType(type)) {
        fail(error, Error::make(kPowerErrorDomain, kPowerUnknownAssertionTypeError,
                                format("There is no power assertion of the type \"%@\".", type)));
        return nullptr;
    }
    auto assertion = std::make_shared<PowerAssertion>(ConstructionKey(), services, type, reason);
    if (!assertion->take(error))
        return nullptr;
    return assertion;
}

PowerAssertion::PowerAssertion(ConstructionKey, PowerServices services, QString type, QString reason)
    : m_services(std::move(services))
    , m_type(std::move(type))
    , m_reason(std::move(reason))
{}

PowerAssertion::~PowerAssertion() { release(); }

bool PowerAssertion::take(ErrorPtr *error)
{
    // The requests are made with no lock held; what they granted is stored
    // under the mutex afterwards.
    QList<ErrorPtr> failures;
    std::optional<quint32> cookie;
    int loginInhibitorFd = -1;
    if (m_type == kPreventUserIdleDisplaySleep) {
        if (ErrorPtr failure = takeScreenSaverInhibition(&cookie))
            failures.append(failure);
        if (ErrorPtr failure = takeLoginInhibitor(QStringLiteral("idle"), &loginInhibitorFd))
            failures.append(failure);
    } else if (ErrorPtr failure = takeLoginInhibitor(QStringLiteral("sleep"), &loginInhibitorFd)) {
        failures.append(failure);
    }
    if (!cookie && loginInhibitorFd < 0)
        return fail(error, combinedFailure(m_type, m_reason, failures));
    std::lock_guard lock(m_mutex);
    m_screenSaverCookie = cookie;
    m_loginInhibitorFd = loginInhibitorFd;
    m_assertionID = power_detail::nextAssertionID();
    return true;
}

ErrorPtr PowerAssertion::takeScreenSaverInhibition(std::optional<quint32> *cookie) const
{
    const power_detail::ServiceObject object = power_detail::screenSaverService();
    ErrorPtr failure;
    const auto reply = power_detail::callService(m_services.sessionBus(), kSessionBusTitle, object,
                                                 QStringLiteral("Inhibit"), {m_services.requesterName(), m_reason},
                                                 m_services.replyTimeoutMs(), &failure);
    if (!reply)
        return failure;
    if (reply->size() != 1 || reply->first().metaType().id() != QMetaType::UInt)
        return malformedReply(object, QStringLiteral("Inhibit"));
    *cookie = reply->first().toUInt();
    return nullptr;
}

ErrorPtr PowerAssertion::takeLoginInhibitor(const QString &what, int *loginInhibitorFd) const
{
    const power_detail::ServiceObject object = power_detail::loginManagerService();
    ErrorPtr failure;
    const auto reply = power_detail::callService(
        m_services.systemBus(), kSystemBusTitle, object, QStringLiteral("Inhibit"),
        {what, m_services.requesterName(), m_reason, QStringLiteral("block")}, m_services.replyTimeoutMs(), &failure);
    if (!reply)
        return failure;
    if (reply->size() != 1 || !reply->first().canConvert<QDBusUnixFileDescriptor>())
        return malformedReply(object, QStringLiteral("Inhibit"));
    const auto lock = reply->first().value<QDBusUnixFileDescriptor>();
    // The reply's copy closes with the reply; the lock needs one of its own.
    const int fd = lock.isValid() ? ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return malformedReply(object, QStringLiteral("Inhibit"));
    *loginInhibitorFd = fd;
    return nullptr;
}

bool PowerAssertion::isHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_assertionID != 0;
}

quint32 PowerAssertion::assertionID() const
{
    std::lock_guard lock(m_mutex);
    return m_assertionID;
}

std::optional<quint32> PowerAssertion::screenSaverCookie() const
{
    std::lock_guard lock(m_mutex);
    return m_screenSaverCookie;
}

bool PowerAssertion::holdsLoginInhibitor() const
{
    std::lock_guard lock(m_mutex);
    return m_loginInhibitorFd >= 0;
}

bool PowerAssertion::release(ErrorPtr *error)
{
    // What is held is taken out under the mutex and given back with no lock
    // held; a cookie the service refused to take back is put back.
    std::optional<quint32> cookie;
    int loginInhibitorFd = -1;
    quint32 assertionID = 0;
    {
        std::lock_guard lock(m_mutex);
        cookie = std::exchange(m_screenSaverCookie, std::nullopt);
        loginInhibitorFd = std::exchange(m_loginInhibitorFd, -1);
        assertionID = m_assertionID;
        if (!cookie)
            m_assertionID = 0;
    }
    if (loginInhibitorFd >= 0)
        ::close(loginInhibitorFd);
    if (!cookie)
        return true;
    ErrorPtr failure;
    const bool released = releaseScreenSaverInhibition(*cookie, &failure);
    std::lock_guard lock(m_mutex);
    if (!released) {
        // Another release that ran meanwhile found nothing held and counted
        // the assertion as gone; it is held again.
        m_screenSaverCookie = cookie;
        if (m_assertionID == 0)
            m_assertionID = assertionID;
        return fail(error, failure);
    }
    if (!m_screenSaverCookie)
        m_assertionID = 0;
    return true;
}

bool PowerAssertion::releaseScreenSaverInhibition(quint32 cookie, ErrorPtr *error) const
{
    ErrorPtr failure;
    const auto reply = power_detail::callService(m_services.sessionBus(), kSessionBusTitle,
                                                 power_detail::screenSaverService(), QStringLiteral("UnInhibit"),
                                                 {cookie}, m_services.replyTimeoutMs(), &failure);
    const bool serviceGone = failure
                             && (failure->code() == kPowerServiceUnavailableError
                                 || failure->code() == kPowerNoBusError);
    if (!reply && !serviceGone)
        return fail(error, failure);
    return true;
}

} // namespace plat
