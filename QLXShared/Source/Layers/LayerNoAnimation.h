#pragma once
// Changing layers without implicit animation: every beginNoAnimation is
// paired by its caller with one endNoAnimation on the same thread; the
// pairs nest like transactions.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include "Platform/Layers/Layer.h"

namespace LayerNoAnimation {

// Flushes the open implicit transaction, then begins a transaction with
// animation duration 0 and actions disabled.
QLXSHARED_EXPORT void beginNoAnimation();
// Commits the transaction of beginNoAnimation.
QLXSHARED_EXPORT void endNoAnimation();

// Changes of "bounds" and "position" of the layer never animate (replaces
// its actions).
QLXSHARED_EXPORT void disableAnimationsForBoundsAndPosition(plat::Layer &layer);
QLXSHARED_EXPORT void beginNoAnimation(plat::Layer &layer);
QLXSHARED_EXPORT void endNoAnimation(plat::Layer &layer);
// Kept for callers; the host repaints changed layers by itself.
QLXSHARED_EXPORT void forceParentViewToRedraw(plat::Layer &layer);
// Begins a transaction with animation duration 0 (actions stay enabled);
// the caller commits it, e.g. with endNoAnimation.
QLXSHARED_EXPORT void noAnimationPlease(plat::Layer &layer);
// The topmost ancestor; the layer itself without a superlayer.
QLXSHARED_EXPORT plat::LayerPtr rootLayer(plat::Layer &layer);

} // namespace LayerNoAnimation
