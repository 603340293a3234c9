#pragma once
// Names of a media player's status values for the playback log.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <cstdint>

namespace PlayerAdditions {

// Player status values.
enum PlayerStatus : std::int64_t {
    kPlayerStatusUnknown = 0,
    kPlayerStatusReadyToPlay = 1,
    kPlayerStatusFailed = 2,
};

// "AVPlayerStatusUnknown", "AVPlayerStatusReadyToPlay", "AVPlayerStatusFailed"
// for 0, 1, 2; "<unknown status>" for any other value.
QLXSHAREDMODERN_EXPORT QString stringForStatus(std::int64_t status);

} // namespace PlayerAdditions
