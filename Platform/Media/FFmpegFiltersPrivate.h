#pragma once
// FFmpeg's filter library, loaded at its first use: only the animated-image
// writer's palette filters need it, and it brings some thirty libraries of
// its own (speech synthesis, Vulkan, linear algebra) that every start of a
// program linking it would otherwise load and relocate.
//
// Threads: any thread; the library is loaded once and stays loaded.
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace plat::ffmpeg {

struct FilterLibrary
{
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
    decltype(&avfilter_inout_alloc) inoutAlloc = nullptr;
    decltype(&avfilter_inout_free) inoutFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) graphParse = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrame = nullptr;
    decltype(&av_buffersink_get_frame) sinkGetFrame = nullptr;
};

// The loaded library's functions; null when it cannot be loaded (or lacks
// one of them).
const FilterLibrary *filterLibrary();

} // namespace plat::ffmpeg
