#pragma once
// The dark slider cell (QSlider): a two-layer track from the theme table and
// a knob that is round without tick marks and points towards them with
// them, under a drop shadow (the heads-up focus shadow while dragged with
// focus). On a circular slider (QDial) it takes the dial's drawing and draws
// neither track nor knob. Every drag is one undo step: the start goes out before the slider
// starts tracking, the end before it stops.
//
// Geometry (bar, knob rectangle, knob shapes) lives in black_slider_geometry
// as pure functions, in the control's coordinates (y growing downwards).
// Tick mark positions are numbered 0 (below, or right of a vertical
// slider) and 1 (above, or left).
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

class QAbstractSlider;
class QSlider;

namespace plat {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace plat

namespace black_slider_geometry {

enum TickPosition : int { kTicksBelowOrRight = 0, kTicksAboveOrLeft = 1 };

// The drawn bar of a vertical slider from the passed rectangle; without
// tick marks the bar is centred on the rectangle.
QLXSHAREDMODERN_EXPORT QRectF verticalBarRect(const QRectF &rect, quint64 controlSize, bool hasTicks, int tickPosition);
// Outer and inner track of an enabled horizontal slider.
QLXSHAREDMODERN_EXPORT QRectF horizontalOuterTrack(const QRectF &bar);
QLXSHAREDMODERN_EXPORT QRectF horizontalInnerTrack(const QRectF &bar);
// The knob's drawn rectangle K from the passed knob rectangle.
QLXSHAREDMODERN_EXPORT QRectF knobRect(const QRectF &rect, quint64 controlSize, bool vertical, bool hasTicks,
                                       int tickPosition);
// The passed knob rectangle that places K around a centre (the platform's
// knob rectangle of that size class).
QLXSHAREDMODERN_EXPORT QRectF knobRectAround(const QPointF &centre, quint64 controlSize, bool vertical, bool hasTicks,
                                             int tickPosition);
// The knob's outline in K: an oval without tick marks, a pointed polygon
// with them.
QLXSHAREDMODERN_EXPORT QPainterPath knobShape(const QRectF &k, bool vertical, bool hasTicks, int tickPosition);
QLXSHAREDMODERN_EXPORT QPolygonF knobPolygon(const QRectF &k, bool vertical, int tickPosition);

// The knob's shadow: focus ring while highlighted with a default or
// exterior focus ring; otherwise the table's slider shadow (horizontal) or
// the heads-up drop shadow (vertical).
enum class KnobShadow { kFocusRing, kSliderDropShadow, kHUDDropShadow };
QLXSHAREDMODERN_EXPORT KnobShadow knobShadow(bool highlighted, int focusRingType, bool vertical);

} // namespace black_slider_geometry

class QLXSHAREDMODERN_EXPORT BlackSliderCell : public QLXDarkCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    static const QString kThemeKeyArchiveKey; // "themeKey"

    // A linear (QSlider) or circular (QDial) slider.
    explicit BlackSliderCell(QAbstractSlider *control);
    ~BlackSliderCell() override;

    // The linear slider; null on a circular one.
    QSlider *slider() const;
    bool isCircular() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const;
    // "themeKey" when it holds a text, otherwise "gradientTheme".
    void initWithCoder(plat::KeyedUnarchiver &coder);
    BlackSliderCell *copyForControl(QAbstractSlider *control) const;

    const QString &themeKey() const { return m_themeKey; }
    void setThemeKey(const QString &key) { m_themeKey = key; }
    int focusRingType() const { return m_focusRingType; }
    void setFocusRingType(int type) { m_focusRingType = type; }

    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    const QString &keyPath() const { return m_tracking.keyPath(); }

    // The platform's bar (groove) and knob (handle) rectangles.
    QRectF barRect() const;
    QRectF platformKnobRect() const;
    bool hasTickMarks() const;
    int tickMarkPosition() const;
    bool isVertical() const;

    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsComplexControl(QStyle::ComplexControl control) const override;
    void drawBarInside(QPainter &painter, const QRectF &rect);
    void drawKnob(QPainter &painter, const QRectF &knob);
    void drawHorizontalBarInFrame(QPainter &painter, const QRectF &rect);
    void drawVerticalBarInFrame(QPainter &painter, const QRectF &rect);
    void drawHorizontalKnobInFrame(QPainter &painter, const QRectF &rect);
    void drawVerticalKnobInFrame(QPainter &painter, const QRectF &rect);

protected:
    void beforeControlTracking(TrackingPhase phase) override;

private:
    void paintKnob(QPainter &painter, const QRectF &k, bool vertical);

    QString m_themeKey;
    int m_focusRingType = 0;
    ZephroCustomUndoTrackingState m_tracking;
};
