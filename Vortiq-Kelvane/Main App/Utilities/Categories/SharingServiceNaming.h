#pragma once
// Recognising a desktop sharing service by name: the desktop's service of
// that name is asked for, and the given service matches when its title is
// that service's title (so another instance of the same service matches).
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>

namespace plat {
class SharingService;
}

namespace SharingServiceNaming {

// False when the desktop offers no service of that name.
VORTIQKELVANEAPP_EXPORT bool matchesName(const plat::SharingService &service, const QString &serviceName);

} // namespace SharingServiceNaming
