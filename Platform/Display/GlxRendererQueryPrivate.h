#pragma once
// Reads the renderer facts of the default X screen through
// GLX_MESA_query_renderer on a display connection of its own, loading libX11
// and libGL by their fixed system names at run time.
//
// Threads: stateless; one query at a time (DisplayRenderers serialises the
// calls). Internal to PlatformDisplay.
#include "Platform/Display/RendererFacts.h"

#include <optional>
#include <vector>

namespace plat {

class GlxRendererQueryPrivate
{
public:
    GlxRendererQueryPrivate() = delete;

    // The facts; null when the libraries, the X display or the extension are
    // missing (the caller may ask again later).
    static std::optional<std::vector<RendererFacts>> query();
};

} // namespace plat
