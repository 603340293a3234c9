#pragma once
// OpenGL display masks of the desktop's displays: one bit per display, by
// its position in the display layer's list (plat::DisplayConfiguration), so
// a mask can name several displays and every display has one bit.
//
// Stateless; reads the current configuration of plat::ScreenList, so any
// thread may call.
#include "PlatformGLExport.h"

#include "Platform/Display/DisplayIdentity.h"

#include <cstdint>

namespace plat {

class PLAT_GL_EXPORT GLDisplayMasks
{
public:
    GLDisplayMasks() = delete;

    // The bits of every display; 0 without displays.
    static std::uint32_t allDisplaysMask();
    // The bit of one display; 0 for a display the desktop does not have.
    static std::uint32_t maskForDisplay(DisplayID displayID);
    // The display of the lowest bit of the mask that names one; 0 when no
    // bit does.
    static DisplayID displayForMask(std::uint32_t displayMask);
};

} // namespace plat
