#pragma once
// Paints a segment's background with its colour set: the rim's gradient in
// the rectangle (rounded with segmentRadius, or square), then the face's
// gradient in the rectangle inset by 1.5 points vertically (and 0.5
// horizontally when rounded). The track group reads segmentRadius.
//
// Threads: main thread (painting).
#include "QLXSharedEditingExport.h"

#include <QtCore/QRectF>

#include <functional>
#include <memory>

class BasicSegment;
class QPainter;
class TrackGroupingController;

class QLXSHAREDEDITING_EXPORT SegmentBackground
{
public:
    using ClippingBlock = std::function<void(QPainter &painter)>;

    static std::shared_ptr<SegmentBackground> segmentBackground();

    float segmentRadius() const { return m_segmentRadius; }
    void setSegmentRadius(float radius) { m_segmentRadius = radius; }

    // Nothing for an empty rectangle; the controller is not used.
    void drawInContext(QPainter &painter, const BasicSegment &segment, TrackGroupingController *controller,
                       const QRectF &segmentRect, bool useRoundedRect, const ClippingBlock &clippingBlock) const;

private:
    float m_segmentRadius = 3.0f;
};
