#pragma once
// Whether a video encoder for a codec can be opened here: hardware encoders
// (VA-API, NVENC, Quick Sync) first, then the software encoders that keep up
// in real time on this class of machine (libx264, libx265). Each codec is
// probed once per process; later calls answer the cached result.
//
// Threads: the cache is a one-time initialisation per codec; any thread.
#include "PlatformMediaExport.h"

namespace plat {

class PLAT_MEDIA_EXPORT EncoderProbe
{
public:
    static bool canEncodeH264();
    static bool canEncodeHEVC();
    // libx265 is present (software HEVC).
    static bool hasSoftwareHEVCEncoder();
};

} // namespace plat
