#pragma once
// The painters of bitmap items: each paints one segment into the item's
// bitmap through a QPainter whose coordinates are the bitmap's pixels, (0, 0)
// at the top left, y growing downwards. The family:
//   BasicRenderer     the common frame (inset rectangle, path, draw)
//   ShapeRenderer     background, outline stroke and line of a path
//   RectangleShape, CircleShape, LineShape, ArrowShape (a LineShape)
//   TextShape         background and text; KeypressShape (a TextShape)
//   CGImageRenderer   a picture at its own pixel size
//
// Threads: a renderer is used by its item under the scene's graph lock; it
// keeps no drawing state between calls.
#include "QLXSharedEditingExport.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QPainterPath>

#include <memory>

class BasicSegment;
class OSGImageMediaItem;
class QPainter;
class ShapeSegment;

class QLXSHAREDEDITING_EXPORT BasicRenderer
{
public:
    virtual ~BasicRenderer();

    std::shared_ptr<BasicSegment> segment() const { return m_segment.lock(); }
    void setSegment(const std::shared_ptr<BasicSegment> &segment) { m_segment = segment; }
    std::shared_ptr<OSGImageMediaItem> osgImageMediaItem() const { return m_item.lock(); }
    void setOsgImageMediaItem(const std::shared_ptr<OSGImageMediaItem> &item) { m_item = item; }
    std::shared_ptr<ShapeSegment> shapeSegment() const;

    void startDrawingIntoContext(QPainter &painter) const;
    void finishDrawingIntoContext(QPainter &painter) const;
    virtual float drawingInset() const { return 0.0f; }
    QRectF createInsetRectForSize(const QSizeF &size, float inset) const;
    virtual QPainterPath pathForShape(const QRectF &rect) const;
    // Paints the segment into a bitmap of the size.
    virtual void drawActualObjectIntoContext(QPainter &painter, const QSizeF &size);
    virtual void drawShapeWithPath(QPainter &painter, const QPainterPath &path, const QRectF &rect);
    float shadowInset() const;
    float shadowLineWidth() const { return 1.0f; }

private:
    std::weak_ptr<BasicSegment> m_segment;
    std::weak_ptr<OSGImageMediaItem> m_item;
};
