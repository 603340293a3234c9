#pragma once
// Helpers of the preview suites: pictures of four coloured quadrants, and
// drawing a renderer into an offscreen frame buffer read back as rows.
#include "QLXAVFoundation/Source/OpenGL/QLXOpenGLIOSurfaceRenderer.h"

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSize>

#include <cstdint>
#include <vector>

namespace previewtest {

// 0xAARRGGBB of the quadrants: top left, top right, bottom left, bottom right
// (as the picture is seen, its first row at the top).
inline constexpr std::uint32_t kQuadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
inline constexpr std::uint32_t kOtherQuadrants[4] = {0xFF00FFFFu, 0xFFFF00FFu, 0xFF808080u, 0xFF000000u};

// A 'BGRA' (or converted) picture of the quadrants.
plat::PixelBufferPtr quadrants(QSize size, const std::uint32_t (&colours)[4] = kQuadrants,
                               std::uint32_t pixelFormat = plat::kPixelFormat32BGRA);
plat::SampleBufferPtr sampleOf(const plat::PixelBufferPtr &pixels);

// The renderer's draw into a frame buffer of `size`, read back with the top
// row first; 0xAARRGGBB pixels.
struct Picture
{
    QSize size;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)]; }
};
Picture drawAndRead(QLXOpenGLIOSurfaceRenderer &renderer, QSize size);

// Waits until the context manager is gone (its leak report ends on a thread
// of its own, which must be done before the test program ends).
bool waitForRelease(const std::weak_ptr<ContextManager> &manager);

// Whether two colours differ by at most `tolerance` in every channel.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 3);

} // namespace previewtest
