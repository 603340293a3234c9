#pragma once
// The attributes of pixel-format attribute lists, by the numbers the
// callers store and exchange (lists are plain arrays of 32-bit integers
// ending in 0; an attribute that takes a value is followed by it).
//
// Constants; usable on every thread.
#include "PlatformGLExport.h"

#include <QtCore/QString>

#include <cstdint>

namespace plat {

enum class GLAttribute : std::int32_t {
    AllRenderers = 1,
    TripleBuffer = 3,
    DoubleBuffer = 5,
    Stereo = 6,
    AuxBuffers = 7, // value
    ColorSize = 8, // value: red + green + blue + alpha bits
    AlphaSize = 11, // value
    DepthSize = 12, // value
    StencilSize = 13, // value
    AccumSize = 14, // value
    MinimumPolicy = 51,
    MaximumPolicy = 52,
    FullScreen = 54,
    SampleBuffers = 55, // value
    Samples = 56, // value
    AuxDepthStencil = 57,
    ColorFloat = 58,
    Multisample = 59,
    Supersample = 60,
    SampleAlpha = 61,
    SingleRenderer = 71,
    NoRecovery = 72,
    Accelerated = 73,
    ClosestPolicy = 74,
    BackingStore = 76,
    Window = 80,
    Compliant = 83,
    DisplayMask = 84, // value
    PixelBuffer = 90,
    VirtualScreenCount = 128 // value (read only)
};

// Whether the attribute is followed by a value in an attribute list.
PLAT_GL_EXPORT bool glAttributeTakesValue(GLAttribute attribute);
// Whether the number names an attribute of the list above.
PLAT_GL_EXPORT bool isKnownGLAttribute(std::int32_t number);

} // namespace plat
