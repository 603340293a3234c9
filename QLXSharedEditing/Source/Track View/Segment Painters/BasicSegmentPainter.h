#pragma once
// Paints a segment's block with its colour set: the rim's gradient clipped to
// a rounded rectangle, and the face's gradient one device pixel inside it.
// Both gradients run from the top edge (the larger y of the painter's space)
// down. The owning track group makes one painter and keeps the references
// it is made with; painting does not use them.
//
// Threads: main thread (painting happens while the timeline's layers draw).
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QRectF>

#include <functional>
#include <memory>

class BasicSegment;
class QPainter;
class SegmentColor;
class TimelineMapper;
class TrackGroupingController;

class QLXSHAREDEDITING_EXPORT BasicSegmentPainter
{
public:
    // Adds to the painter's clip before anything is painted.
    using ClippingBlock = std::function<void(QPainter &painter)>;

    BasicSegmentPainter();
    BasicSegmentPainter(const std::weak_ptr<TrackGroupingController> &controller,
                        const std::weak_ptr<TimelineMapper> &mapper);
    virtual ~BasicSegmentPainter();

    static std::shared_ptr<BasicSegmentPainter> painterWithController(
        const std::weak_ptr<TrackGroupingController> &controller, const std::weak_ptr<TimelineMapper> &mapper);

    // Paints the segment's colour set into rect (nothing for an empty
    // rectangle; the clipping block is then not run either).
    void drawSegment(const BasicSegment &segment, QPainter &painter, const QRectF &rect, bool roundedCorners,
                     const ClippingBlock &clippingBlock) const;
    // The same without a clipping block; the range is not used.
    void drawSegment(const BasicSegment &segment, QPainter &painter, const QRectF &rect, bool roundedCorners,
                     const plat::MediaTimeRange &visualizationRange) const;
    // The painting itself, for a colour set (a null set paints nothing) at a
    // given device-pixel scale (at least 1).
    void drawColour(const SegmentColor *colour, QPainter &painter, const QRectF &rect, bool roundedCorners,
                    double scale, const ClippingBlock &clippingBlock) const;

    // A new painter of this base class with the same radius and references.
    std::shared_ptr<BasicSegmentPainter> copy() const;

    float segmentCornerRadius() const { return m_segmentCornerRadius; }
    void setSegmentCornerRadius(float radius) { m_segmentCornerRadius = radius; }
    std::shared_ptr<TrackGroupingController> controller() const { return m_controller.lock(); }
    std::shared_ptr<TimelineMapper> mapper() const { return m_mapper.lock(); }

    // The backing scale of the application's active window, at least 1 (1
    // without a window): one device pixel is 1 / scale points.
    static double mainWindowBackingScale();

private:
    float m_segmentCornerRadius = 4.0f;
    std::weak_ptr<TrackGroupingController> m_controller;
    std::weak_ptr<TimelineMapper> m_mapper;
};
