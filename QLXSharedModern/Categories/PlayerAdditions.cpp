#include "QLXSharedModern/Categories/PlayerAdditions.h"

namespace PlayerAdditions {

QString stringForStatus(std::int64_t status)
{
    switch (status) {
    case kPlayerStatusUnknown: return QStringLiteral("AVPlayerStatusUnknown");
    case kPlayerStatusReadyToPlay: return QStringLiteral("AVPlayerStatusReadyToPlay");
    case kPlayerStatusFailed: return QStringLiteral("AVPlayerStatusFailed");
    default: return QStringLiteral("<unknown status>");
    }
}

} // namespace PlayerAdditions
