#include "Platform/Media/FFmpegFiltersPrivate.h"

extern "C" {
#include <libavfilter/version.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <optional>

namespace plat::ffmpeg {

namespace {

template <typename Function> bool loadFilterFunction(void *library, const char *name, Function &out)
{
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

std::optional<FilterLibrary> loadFilterLibrary()
{
    // The major version this code was built against: the same interface.
    void *library = dlopen("libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    FilterLibrary f;
    const bool loaded = loadFilterFunction(library, "avfilter_graph_alloc", f.graphAlloc)
                        && loadFilterFunction(library, "avfilter_graph_free", f.graphFree)
                        && loadFilterFunction(library, "avfilter_get_by_name", f.getByName)
                        && loadFilterFunction(library, "avfilter_graph_create_filter", f.graphCreateFilter)
                        && loadFilterFunction(library, "avfilter_inout_alloc", f.inoutAlloc)
                        && loadFilterFunction(library, "avfilter_inout_free", f.inoutFree)
                        && loadFilterFunction(library, "avfilter_graph_parse_ptr", f.graphParse)
                        && loadFilterFunction(library, "avfilter_graph_config", f.graphConfig)
                        && loadFilterFunction(library, "av_buffersrc_add_frame_flags", f.sourceAddFrame)
                        && loadFilterFunction(library, "av_buffersink_get_frame", f.sinkGetFrame);
    if (!loaded)
        return std::nullopt; // kept loaded: dlclose of FFmpeg's libraries is not safe
    return f;
}

} // namespace

const FilterLibrary *filterLibrary()
{
    static const std::optional<FilterLibrary> library = loadFilterLibrary();
    return library ? &*library : nullptr;
}

} // namespace plat::ffmpeg
