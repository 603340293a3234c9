#pragma once
// The definitions of the transition kinds as plain C++ functions, the
// reference the rendering tests compare the GPU's pictures with: A is the
// from picture, B the to picture (premultiplied, transparent when absent),
// T the renderer time, every rule of the one-sided forms included (which
// images are swapped, which time each filter is given). docs/transitions.md
// writes the same definitions out.
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace transition_reference {

struct Colour
{
    double r = 0, g = 0, b = 0, a = 0;
};

inline Colour mix(const Colour &x, const Colour &y, double t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline Colour scaled(const Colour &x, double s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }

inline Colour premultiplied(const QColor &c)
{
    return {c.redF() * c.alphaF(), c.greenF() * c.alphaF(), c.blueF() * c.alphaF(), c.alphaF()};
}

// A picture: a function of the pixel (integer coordinates, row 0 at the bottom).
using Picture = std::function<Colour(int x, int y)>;

struct Frame
{
    int width = 1280;
    int height = 720;
    Picture from; // null: no from side
    Picture to; // null: no to side
};

// Nothing where the frame has no pixel or no picture.
inline Colour at(const Frame &frame, const Picture &picture, double x, double y)
{
    if (!picture || x < 0 || y < 0 || x >= frame.width || y >= frame.height)
        return {};
    return picture(int(std::floor(x)), int(std::floor(y)));
}

// The mean of the (2R + 1)² box about the pixel, coordinates clamped to the frame.
inline Colour box(const Frame &frame, const Picture &picture, int x, int y, int radius)
{
    if (!picture)
        return {};
    Colour sum;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const Colour c = picture(std::clamp(x + dx, 0, frame.width - 1), std::clamp(y + dy, 0, frame.height - 1));
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
        }
    return scaled(sum, 1.0 / double((2 * radius + 1) * (2 * radius + 1)));
}

// The kind's picture at pixel (x, y), or nullopt where the pixel lies too
// near an edge of the kind's bands or holes to be compared.
std::optional<Colour> expected(const QString &kind, const Frame &frame, double time, int x, int y);

} // namespace transition_reference
