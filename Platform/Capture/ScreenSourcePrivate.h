#pragma once
// Sources of screen inputs: the X server's root window grabbed over XShm,
// or a registered synthetic screen. Both crop and scale through
// ScreenFrameScalerPrivate into pooled, shared-memory-backed pixel buffers.
//
// Threads: each running source owns one grab thread (real-time pacing) that
// alone touches its X connection, segments, scaler and pool; a scripted
// synthetic screen grabs on the thread that calls SyntheticScreen::emitNext
// instead, serialised by the source's grab mutex.
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSourcePrivate.h"

#include <memory>

namespace plat {

std::unique_ptr<CaptureSourcePrivate> makeScreenSource(std::shared_ptr<const CaptureScreenInput> input,
                                                       ErrorPtr *error);

} // namespace plat
