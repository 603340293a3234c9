#include "Platform/Power/DisplayPowerState.h"

namespace plat {

QString displayPowerStateName(DisplayPowerState state)
{
    switch (state) {
    case DisplayPowerState::On: return QStringLiteral("on");
    case DisplayPowerState::Standby: return QStringLiteral("standby");
    case DisplayPowerState::Suspend: return QStringLiteral("suspend");
    case DisplayPowerState::Off: return QStringLiteral("off");
    }
    return QStringLiteral("unknown");
}

} // namespace plat
