#pragma once
// What the driver says about the renderer of a context or of the X screen:
// its name, vendor and version strings and, through GLX_MESA_query_renderer,
// its vendor and device numbers, whether it is accelerated and its video
// memory.
//
// Plain value; copied freely between threads.
#include "PlatformGLExport.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace plat {

struct PLAT_GL_EXPORT GLRendererInfo
{
    QString renderer; // GL_RENDERER of a context (empty for the screen query)
    QString vendor;
    QString version;
    bool hasRendererQuery = false; // the driver answered GLX_MESA_query_renderer
    bool accelerated = false;
    std::uint32_t vendorID = 0;
    std::uint32_t deviceID = 0;
    std::int32_t videoMemoryMegabytes = 0;

    // The renderer of the context current on the calling thread; nullopt
    // without one.
    static std::optional<GLRendererInfo> forCurrentContext();
    // The renderer of the default X screen (no context needed); nullopt
    // without an X display or without the renderer query.
    static std::optional<GLRendererInfo> forDefaultScreen();
};

} // namespace plat
