#include "Platform/Power/UserActivity.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Power/PowerRequestsPrivate.h"

namespace plat {

bool UserActivity::declare(const QString &reason, quint32 *assertionID, ErrorPtr *error)
{
    return declare(PowerServices::standard(), reason, assertionID, error);
}

bool UserActivity::declare(const PowerServices &services, const QString &reason, quint32 *assertionID, ErrorPtr *error)
{
    ErrorPtr failure;
    const auto reply = power_detail::callService(
        services.sessionBus(), QStringLiteral("session"), power_detail::screenSaverService(),
        QStringLiteral("SimulateUserActivity"), {}, services.replyTimeoutMs(), &failure);
    if (!reply) {
        QVariantMap info = failure->userInfo();
        info.insert(kLocalizedDescriptionKey,
                    format("Could not declare user activity (%@). %@", reason, failure->localizedDescription()));
        return fail(error, Error::make(failure->domain(), failure->code(), info));
    }
    if (assertionID && *assertionID == 0)
        *assertionID = power_detail::nextAssertionID();
    return true;
}

} // namespace plat
