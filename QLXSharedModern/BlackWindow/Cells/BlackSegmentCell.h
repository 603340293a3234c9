#pragma once
// The dark segmented control cell (QLXSegmentedControl): rounded and small
// square styles filled with the theme table's textured gradients (the
// selected segment highlighted), separators between segments, labels and
// images centred. Each click is one undo step (start after the control
// has begun tracking, end after its release). With themes switched off
// the control keeps the platform's drawing.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include <QtGui/QPainterPath>

class QLXSegmentedControl;

namespace black_segment_geometry {

// The control's outline rectangle F: (x + 1.5, y + 0.5, w - 3, h - 2) for
// the rounded style, h - 3 otherwise.
QLXSHAREDMODERN_EXPORT QRectF outlineRect(const QRectF &frame, int style);
// Segment i of n: its drawn rectangle (the last one 3 narrower when no
// segment has text) and its path (rounded ends on the outer segments of
// the rounded style).
QLXSHAREDMODERN_EXPORT QRectF drawnSegmentRect(const QRectF &platformRect, int index, int count, int style,
                                               bool anyText);
QLXSHAREDMODERN_EXPORT QPainterPath segmentPath(const QRectF &drawn, int index, int count, int style);
// Centred text, never left of x = 3.
QLXSHAREDMODERN_EXPORT QRectF textRect(const QRectF &segment, const QSizeF &textSize);
// The image size after proportional scaling down (scaling 0: height h - 4).
QLXSHAREDMODERN_EXPORT QSizeF scaledImageSize(const QSizeF &imageSize, double segmentHeight, int scaling);
// Image and text side by side (5 apart) and centred; the text rectangle is
// empty without a label.
struct SegmentContent
{
    QRectF image;
    QRectF text;
};
QLXSHAREDMODERN_EXPORT SegmentContent imageAndTextRects(const QRectF &segment, const QSizeF &imageSize,
                                                        const QSizeF &textSize, bool hasLabel);

} // namespace black_segment_geometry

class QLXSHAREDMODERN_EXPORT BlackSegmentCell : public QLXDarkCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    explicit BlackSegmentCell(QLXSegmentedControl *control);
    ~BlackSegmentCell() override;

    QLXSegmentedControl *segmentedControl() const;
    const QString &themeKey() const { return m_themeKey; }
    void setThemeKey(const QString &key) { m_themeKey = key; }
    BlackSegmentCell *copyForControl(QLXSegmentedControl *control) const;

    // Passes rounded (1) and small square (6) to the control; other styles
    // are ignored.
    void setSegmentStyle(int style);
    // Any segment has a non-empty label.
    bool hasText() const;

    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    const QString &keyPath() const { return m_tracking.keyPath(); }

    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsControlElement(QStyle::ControlElement element) const override;
    // Each segment's button is drawn by the whole control's drawing (on
    // the first segment); the rest draw nothing.
    void drawControlElement(QPainter &painter, const QRectF &frame, QStyle::ControlElement element) override;
    void drawSegment(QPainter &painter, int index, const QRectF &outline);
    void drawInteriorForSegment(QPainter &painter, int index, const QRectF &rect);

protected:
    void afterControlTracking(TrackingPhase phase) override;

private:
    QString m_themeKey;
    ZephroCustomUndoTrackingState m_tracking;
};
