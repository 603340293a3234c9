#include "Platform/Power/PowerError.h"

namespace plat {

const QString kPowerErrorDomain = QStringLiteral("PlatformPowerErrorDomain");

} // namespace plat
