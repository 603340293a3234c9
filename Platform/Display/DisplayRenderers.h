#pragma once
// The OpenGL renderers that drive the desktop's screens, as the driver
// reports them through GLX_MESA_query_renderer. All screens of the X display
// are drawn by the renderers of its one X screen, so every display mask that
// names a display gets the same list.
//
// The libraries of the window system's OpenGL are loaded when first needed
// (by their fixed system names), so programs that never ask do not load
// them. The facts are read once per process: renderers do not change while
// it runs. Loading the driver takes tens of milliseconds, so a program may
// start the reading on a thread of its own early (startReadingInBackground);
// whoever asks meanwhile waits for that reading's answer.
//
// Threads: any thread may call. One reading runs at a time, outside the
// mutex that guards the facts; callers that come while it runs wait for it.
#include "PlatformDisplayExport.h"

#include "Platform/Display/RendererFacts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plat {

class PLAT_DISPLAY_EXPORT DisplayRenderers
{
public:
    DisplayRenderers() = delete;

    // The renderers of the X display; empty when there is no X display, no
    // GLX or no renderer query. Waits for a reading that is under way; when
    // none found the renderers yet, reads them (a failed reading is tried
    // again by the next caller).
    static std::vector<RendererFacts> renderers();
    // Starts reading the renderers on a thread of its own, once per process,
    // and returns at once; does nothing once they are known or while a
    // reading runs. The thread is joined when the process exits normally.
    static void startReadingInBackground();
    // The renderers that drive the displays of a mask; empty for mask 0.
    static std::vector<RendererFacts> renderersForDisplayMask(std::uint32_t displayMask);
    // A stable positive identifier for a renderer from the driver's vendor
    // and device numbers and its name.
    static std::int32_t rendererIDFor(std::uint32_t vendorID, std::uint32_t deviceID, const QString &name);

    // Tests: replaces the driver query (an empty function restores it) and
    // forgets the facts once any running reading has ended.
    using Query = std::function<std::optional<std::vector<RendererFacts>>()>;
    static void setQueryForTesting(Query query);
    // Tests: how many readings have started in this process.
    static int readingsStartedForTesting();
};

} // namespace plat
