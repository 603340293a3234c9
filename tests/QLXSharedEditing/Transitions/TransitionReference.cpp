#include "tests/QLXSharedEditing/Transitions/TransitionReference.h"

#include <QtCore/QtMath>

namespace transition_reference {

namespace {

constexpr double kEdge = 1.5; // pixels on either side of an edge left out

bool nearEdge(double value, double edge, double margin = kEdge) { return std::abs(value - edge) < margin; }

// The picture the renderer gives a filter as "inputImage" and
// "inputTargetImage", with the swaps of each kind.
struct Sides
{
    Picture input;
    Picture target;
};

Sides sidesOf(const Frame &frame, bool swap)
{
    return swap ? Sides {frame.to, frame.from} : Sides {frame.from, frame.to};
}

} // namespace

std::optional<Colour> expected(const QString &kind, const Frame &frame, double time, int x, int y)
{
    const bool fromOnly = frame.from && !frame.to;
    const bool toOnly = frame.to && !frame.from;
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double w = frame.width;
    const double h = frame.height;
    const QPointF centre(w / 2, h / 2);
    const double diagonal = std::hypot(w, h);

    if (kind == QStringLiteral("crossfade")) {
        if (frame.from && frame.to)
            return mix(at(frame, frame.from, x, y), at(frame, frame.to, x, y), time);
        return scaled(at(frame, frame.from ? frame.from : frame.to, x, y), time);
    }
    if (kind == QStringLiteral("push")) {
        // Right: the from picture moved by T w, the to picture by (T - 1) w;
        // one side: (1 - T) w, negated for the to side.
        if (frame.from && frame.to) {
            const double fromShift = time * w;
            const double toShift = (time - 1) * w;
            if (nearEdge(px, fromShift) || nearEdge(px, w + toShift))
                return std::nullopt;
            if (px >= fromShift && px < fromShift + w)
                return at(frame, frame.from, px - fromShift, y);
            if (px >= toShift && px < toShift + w)
                return at(frame, frame.to, px - toShift, y);
            return Colour {};
        }
        const double shift = (1 - time) * (toOnly ? -w : w);
        if (nearEdge(px, shift) || nearEdge(px, shift + w))
            return std::nullopt;
        return at(frame, frame.from ? frame.from : frame.to, px - shift, y);
    }
    if (kind == QStringLiteral("crossfade_blur")) {
        const double xClamped = std::clamp(time, 0.02, 0.98);
        const int radius = int(std::floor(200 * std::min(xClamped, 1 - xClamped) + 0.5));
        // Swapped unless from only; the dissolve runs at 1 - x.
        const Sides sides = sidesOf(frame, !fromOnly);
        return mix(box(frame, sides.input, x, y, radius), box(frame, sides.target, x, y, radius), 1 - xClamped);
    }
    if (kind.startsWith(QStringLiteral("fade_to_"))) {
        const Colour colour = kind == QStringLiteral("fade_to_black")   ? Colour {0, 0, 0, 1}
                              : kind == QStringLiteral("fade_to_white") ? Colour {1, 1, 1, 1}
                                                                        : premultiplied(QColor::fromRgbF(1, 0.5, 0));
        if (frame.from && frame.to)
            return time < 0.5 ? mix(at(frame, frame.from, x, y), colour, 2 * time)
                              : mix(colour, at(frame, frame.to, x, y), 2 * (time - 0.5));
        return mix(colour, at(frame, frame.from ? frame.from : frame.to, x, y), time);
    }
    if (kind == QStringLiteral("flash")) {
        const Sides sides = sidesOf(frame, fromOnly);
        const Colour base = time < 0.5 ? at(frame, sides.input, x, y) : at(frame, sides.target, x, y);
        const double k = 1 - std::abs(2 * time - 1);
        if (k <= 0)
            return base;
        const double weight = std::max(0.0, 1 - std::hypot(px - centre.x(), py - centre.y()) / (k * diagonal));
        return mix(base, premultiplied(QColor::fromRgbF(1, 0.5, 0)), k * weight);
    }
    if (kind == QStringLiteral("bars_swipe")) {
        const Sides sides = sidesOf(frame, toOnly);
        const double t = fromOnly || toOnly ? 1 - time : time;
        const double angle = 3.14;
        const double value = (px * std::cos(angle) + py * std::sin(angle)) / 30;
        const double f = value - std::floor(value);
        if (nearEdge(f, t, 0.01) || f < 0.01 || f > 0.99)
            return std::nullopt;
        return f < t ? at(frame, sides.target, x, y) : at(frame, sides.input, x, y);
    }
    if (kind == QStringLiteral("copy_machine")) {
        const double t = fromOnly ? 1 - time : time;
        const double band = w / 10;
        const double s = t * (w + band) - band;
        if (nearEdge(px, s) || nearEdge(px, s + band))
            return std::nullopt;
        if (px < s)
            return at(frame, frame.to, x, y);
        if (px < s + band)
            return mix(at(frame, frame.from, x, y), Colour {0, 0, 1, 1}, 0.5);
        return at(frame, frame.from, x, y);
    }
    if (kind == QStringLiteral("mod")) {
        // The lattice squeezed across the angle by f = R / (R + compression).
        const double t = fromOnly ? 1 - time : time;
        const double radius = 150;
        const double angle = 2;
        const double squeeze = radius / (radius + 300);
        const double qx0 = px - centre.x();
        const double qy0 = py - centre.y();
        const double c = std::cos(-angle);
        const double s = std::sin(-angle);
        const double qx = c * qx0 - s * qy0;
        const double qy = (s * qx0 + c * qy0) / squeeze;
        const double cx = qx - 2 * radius * std::floor(qx / (2 * radius) + 0.5);
        const double cy = qy - 2 * radius * std::floor(qy / (2 * radius) + 0.5);
        const double hole = t * std::sqrt(2.0) * radius;
        const double distance = std::hypot(cx, cy);
        // Across the angle a pixel spans 1 / f of the lattice's units.
        if (nearEdge(distance, hole, kEdge / squeeze)
            || nearEdge(std::abs(qx / (2 * radius) - std::floor(qx / (2 * radius))), 0.5, 0.01)
            || nearEdge(std::abs(qy / (2 * radius) - std::floor(qy / (2 * radius))), 0.5, 0.01 / squeeze))
            return std::nullopt;
        return distance < hole ? at(frame, frame.to, x, y) : at(frame, frame.from, x, y);
    }
    if (kind == QStringLiteral("page_curl")) {
        // The filter's default shadow: half the radius wide, 0.7 at the curl.
        const Sides sides = sidesOf(frame, toOnly);
        const double t = fromOnly || toOnly ? 1 - time : time;
        const double angle = -3.14 / 3.8;
        const double radius = 100;
        const double shadowAmount = 0.7;
        const double shadowWidth = 0.5 * radius;
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        const double corners[] = {0, w * ux, h * uy, w * ux + h * uy};
        const double s0 = *std::min_element(std::begin(corners), std::end(corners));
        const double s1 = *std::max_element(std::begin(corners), std::end(corners));
        const double line = s1 - t * (s1 - s0 + radius + shadowWidth);
        const double d = px * ux + py * uy - line;
        if (nearEdge(d, 0) || nearEdge(d, radius) || nearEdge(d, radius + shadowWidth))
            return std::nullopt;
        if (d < 0)
            return at(frame, sides.input, x, y);
        if (d < radius) {
            const Colour a = at(frame, sides.input, x, y);
            const double shade = 1 - 0.4 * d / radius;
            return Colour {a.r * shade, a.g * shade, a.b * shade, a.a};
        }
        const Colour b = at(frame, sides.target, x, y);
        if (d >= radius + shadowWidth)
            return b;
        const double k = shadowAmount * (1 - (d - radius) / shadowWidth);
        return Colour {b.r * (1 - k), b.g * (1 - k), b.b * (1 - k), b.a * (1 - k) + k};
    }
    if (kind == QStringLiteral("ripple")) {
        const double t = fromOnly ? 1 - time : time;
        const double width = 400;
        const double radius = t * (diagonal + width);
        const double distance = std::hypot(px - centre.x(), py - centre.y());
        if (nearEdge(distance, radius) || nearEdge(distance, radius - width))
            return std::nullopt;
        if (distance < radius - width)
            return at(frame, frame.to, x, y);
        if (distance >= radius)
            return at(frame, frame.from, x, y);
        return std::nullopt; // the ring: lit by the shading picture, not compared here
    }
    return std::nullopt;
}

} // namespace transition_reference
