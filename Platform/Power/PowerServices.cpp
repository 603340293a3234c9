#include "Platform/Power/PowerServices.h"

#include <QtCore/QCoreApplication>

namespace plat {

PowerServices PowerServices::standard()
{
    return PowerServices(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                         QCoreApplication::applicationName());
}

PowerServices::PowerServices(QDBusConnection sessionBus, QDBusConnection systemBus, QString requesterName,
                             int replyTimeoutMs)
    : m_sessionBus(std::move(sessionBus))
    , m_systemBus(std::move(systemBus))
    , m_requesterName(std::move(requesterName))
    , m_replyTimeoutMs(replyTimeoutMs > 0 ? replyTimeoutMs : kDefaultReplyTimeoutMs)
{}

} // namespace plat
