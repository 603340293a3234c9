#pragma once
// Drawing helpers for custom surfaces.
//
// Threads: stateless; used on the thread that owns the painter.
#include "QLXSharedExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

class QPainter;

class QLXSHARED_EXPORT CGUtils
{
public:
    // Adds a closed rounded rectangle to path, built in a space the painter
    // is moved into first: translated to the rectangle's origin and scaled
    // by the oval size (the painter keeps that transform; callers that need
    // theirs save and restore around the call). Answers false and changes
    // nothing when the oval width or height is 0 or not a number.
    static bool createRoundedPath(QPainter &painter, QPainterPath &path, const QRectF &rect, float ovalWidth,
                                  float ovalHeight);

    // Adds an arc of the radius that touches the line from the current
    // point to `corner` and the line from `corner` to `towards`, joined by a
    // line from the current point (the arc-to-point of drawing contexts).
    static void addArcToPoint(QPainterPath &path, const QPointF &corner, const QPointF &towards, double radius);
};
