#pragma once
// The eight outline points of a rectangle (four corners, four edge
// midpoints) in any layer's coordinates: made from a layer's bounds,
// converted between layers and adjusted for whole- or half-pixel drawing.
// Outlines are drawn by moving to bottomLeft and adding lines through the
// first four entries of allCorners().
//
// Threads: each point is read under the object's lock; the owner adjusts the
// object on one thread (layers belong to the main thread).
#include "QLXSharedExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <array>
#include <mutex>

namespace plat {
class Layer;
}

class QLXSHARED_EXPORT CGCorners
{
public:
    // Indices into allCorners().
    enum Corner { BottomLeft, BottomRight, TopRight, TopLeft, BottomMid, RightMid, TopMid, LeftMid };

    // initWithCGRect: the points of the rectangle (x, y, w, h), y upwards.
    explicit CGCorners(const QRectF &rect);
    CGCorners(const CGCorners &other);
    CGCorners &operator=(const CGCorners &other);

    // Converts each point, in order, from one layer into another
    // (to->convertPointFromLayer(point, from)).
    void convertFromLayer(const plat::Layer *from, const plat::Layer *to);
    // From the layer into its root layer's coordinates.
    void convertToSuperlayCoords(plat::Layer &layer);
    // The eight points, contiguous, in the order of Corner; valid while the
    // object lives.
    const QPointF *allCorners() const { return m_points.data(); }
    void integralizeCorners();
    void sitOnHalfPixelBoundary();
    // The top and right edges move one unit inward, then integralizeCorners.
    void sitOnInside();
    // "bl:%1.0fx%1.0f, br: %1.0fx%1.0f, tr: %1.0fx%1.0f, tl: %1.0fx%1.0f"
    QString description() const;

    QPointF bottomLeft() const { return point(BottomLeft); }
    QPointF bottomRight() const { return point(BottomRight); }
    QPointF topLeft() const { return point(TopLeft); }
    QPointF topRight() const { return point(TopRight); }
    QPointF bottomMid() const { return point(BottomMid); }
    QPointF rightMid() const { return point(RightMid); }
    QPointF topMid() const { return point(TopMid); }
    QPointF leftMid() const { return point(LeftMid); }

private:
    QPointF point(Corner corner) const;

    mutable std::mutex m_mutex;
    std::array<QPointF, 8> m_points;
};
