#pragma once
// What the OpenGL driver says about one renderer that can draw on the
// desktop's screens: an identifier stable across runs, acceleration, sample
// modes, memory sizes and its name.
//
// Threads: plain value; copied freely between threads.
#include <QtCore/QString>

#include <cstdint>

namespace plat {

struct RendererFacts
{
    static constexpr std::int32_t kSampleModeSupersample = 1;
    static constexpr std::int32_t kSampleModeMultisample = 2;

    std::int32_t rendererID = 0; // positive; the same renderer keeps it across runs
    bool accelerated = false; // false for software renderers such as llvmpipe
    bool online = false; // it drives a screen now
    std::int32_t sampleModes = 0; // kSampleMode… bits
    std::int32_t alphaSamples = 0; // 1 when multisampled configurations carry alpha
    std::int32_t videoMemoryMegabytes = 0;
    std::int32_t textureMemoryMegabytes = 0; // the driver reports one memory size: the same as video memory
    QString name; // as the renderer string of a context on it reads
};

} // namespace plat
