#include "Platform/GL/GLDisplayMasks.h"

#include "Platform/Display/ScreenList.h"

namespace plat {

std::uint32_t GLDisplayMasks::allDisplaysMask()
{
    std::uint32_t mask = 0;
    for (const DisplayInfo &display : ScreenList::shared().current()->displays())
        mask |= display.openGLDisplayMask;
    return mask;
}

std::uint32_t GLDisplayMasks::maskForDisplay(DisplayID displayID)
{
    return displayID == 0 ? 0 : ScreenList::shared().current()->openGLDisplayMask(displayID);
}

DisplayID GLDisplayMasks::displayForMask(std::uint32_t displayMask)
{
    const DisplayConfigurationPtr configuration = ScreenList::shared().current();
    for (std::uint32_t bit = 1; bit != 0 && bit <= displayMask; bit <<= 1) {
        if ((displayMask & bit) == 0)
            continue;
        for (const DisplayInfo &display : configuration->displays())
            if (display.openGLDisplayMask == bit)
                return display.displayID;
    }
    return 0;
}

} // namespace plat
