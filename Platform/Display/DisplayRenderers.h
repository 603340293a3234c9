#pragma once
// The OpenGL renderers that drive the desktop's screens, as the driver
// reports them through GLX_MESA_query_renderer. All screens of the X display
// are drawn by the renderers of its one X screen, so every display mask that
// names a display gets the same list.
//
// The libraries of the window system's OpenGL are loaded when first needed
// (by their fixed system names), so programs that never ask do not load
// them. The facts are read once per process: renderers do not change while
// it runs.
//
// Threads: the facts are guarded by a mutex; any thread may call.
#include "PlatformDisplayExport.h"

#include "Platform/Display/RendererFacts.h"

#include <cstdint>
#include <vector>

namespace plat {

class PLAT_DISPLAY_EXPORT DisplayRenderers
{
public:
    DisplayRenderers() = delete;

    // The renderers of the X display; empty when there is no X display, no
    // GLX or no renderer query.
    static std::vector<RendererFacts> renderers();
    // The renderers that drive the displays of a mask; empty for mask 0.
    static std::vector<RendererFacts> renderersForDisplayMask(std::uint32_t displayMask);
    // A stable positive identifier for a renderer from the driver's vendor
    // and device numbers and its name.
    static std::int32_t rendererIDFor(std::uint32_t vendorID, std::uint32_t deviceID, const QString &name);
};

} // namespace plat
