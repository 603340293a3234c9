#pragma once
// Keeping chosen layers sharp when their window moves to a screen of another
// backing scale (see BackingScaleObserver).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/AppKit/BackingScaleObserver.h"

#include <memory>
#include <vector>

namespace WindowQLXModernAdditions {

// Registers anew at each call; the caller keeps the token and passes it to
// stopListeningForBackingScaleChanges() when the layers no longer need it.
// Null for a null window.
QLXSHAREDMODERN_EXPORT std::shared_ptr<BackingScaleObserver> adjustLayerContentsScaleWhenWindowBackingChanges(
    QWidget *window, const std::vector<std::shared_ptr<plat::Layer>> &layers);
// Ends a registration; null does nothing.
QLXSHAREDMODERN_EXPORT void stopListeningForBackingScaleChanges(const std::shared_ptr<BackingScaleObserver> &token);

} // namespace WindowQLXModernAdditions
