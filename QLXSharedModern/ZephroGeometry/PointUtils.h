#pragma once
// Maps a point from one frame to another, axis by axis:
//   (p - from.origin) x (to.size / from.size) + to.origin
// The input-event recorder maps global screen points from the latest screen
// frame to the first one with it. A zero-sized `from` frame gives the
// floating-point result of the division (inf or NaN).
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

class QLXSHAREDMODERN_EXPORT PointUtils
{
public:
    PointUtils() = delete;

    static QPointF convertPoint(QPointF point, const QRectF &fromFrame, const QRectF &toFrame);
};
