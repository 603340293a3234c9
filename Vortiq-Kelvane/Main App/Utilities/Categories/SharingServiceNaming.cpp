#include "Utilities/Categories/SharingServiceNaming.h"

#include "Platform/Desktop/SharingService.h"

namespace SharingServiceNaming {

bool matchesName(const plat::SharingService &service, const QString &serviceName)
{
    const plat::SharingServicePtr named = plat::SharingService::sharingServiceNamed(serviceName);
    return named && service.title() == named->title();
}

} // namespace SharingServiceNaming
