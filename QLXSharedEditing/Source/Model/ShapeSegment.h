#pragma once
// The vector overlays a user draws on the canvas: lines, arrows, rectangles
// and circles; also the base of text and touch-gesture overlays. No state of
// its own: every property lives in the property bag under the shape key
// constants (Segment.h), so archives, copies, comparison and undo work on
// shapes unchanged.
//
// Shape types ("shapeType"): 0 line, 1 arrow, 2 rectangle, 3 circle,
// 4 touch gesture, 5 text. New lines and arrows never get a background or a
// border; circles start with butt line caps, every other shape square caps
// and miter joins. Colours, thicknesses and backgrounds come from the "shape"
// settings domain.
//
// Archived under "ShapeSegment" (the segment base's keys); shapes archived
// before the line styles existed get the new-segment values of the two
// styles when decoded.
//
// Threads: as the segment base (the bag lock guards every property).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <QtCore/QSizeF>
#include <QtGui/QColor>

class QLXSHAREDEDITING_EXPORT ShapeSegment : public BasicSegment
{
public:
    static const QString kClassName; // "ShapeSegment"
    enum ShapeType : int {
        kLineShape = 0,
        kArrowShape = 1,
        kRectangleShape = 2,
        kCircleShape = 3,
        kGestureShape = 4,
        kTextShape = 5
    };
    static constexpr int kDefaultShapeSide = 256;

    ShapeSegment();
    ~ShapeSegment() override;

    // A new T (ShapeSegment or a kind of it) of the type over (start, duration).
    template <class T = ShapeSegment>
    static std::shared_ptr<T> shapeSegmentOfType(int type, const plat::MediaTime &start,
                                                 const plat::MediaTime &duration)
    {
        auto segment = std::make_shared<T>();
        segment->initWithTimeRange(plat::MediaTimeRange(start, duration), type);
        return segment;
    }
    // The base initialiser, then the type, then the new-segment values again
    // (some depend on the type).
    void initWithTimeRange(const plat::MediaTimeRange &range, int shapeType);
    using BasicSegment::initWithTimeRange;

    // The display name of a type ("Line" … "Text"; "<unknown>" otherwise), localised.
    static QString descriptionOfShape(int type);

    virtual int shapeType() const;
    void setShapeType(int type);
    QColor foreground() const;
    void setForeground(const QColor &colour);
    QColor strokeColour() const;
    void setStrokeColour(const QColor &colour);
    float lineThickness() const;
    void setLineThickness(float thickness);
    float strokeThickness() const;
    void setStrokeThickness(float thickness);
    int backgroundMode() const;
    void setBackgroundMode(int mode);
    QColor backgroundTop() const;
    void setBackgroundTop(const QColor &colour);
    QColor backgroundBottom() const;
    void setBackgroundBottom(const QColor &colour);
    double backgroundColourStop() const;
    void setBackgroundColourStop(double stop);
    unsigned lineCapStyle() const;
    void setLineCapStyle(unsigned style);
    unsigned lineJoinStyle() const;
    void setLineJoinStyle(unsigned style);
    bool etchedText() const;
    void setEtchedText(bool etched);
    // The canvas's starting scale factors for a shape just drawn.
    QSizeF scaleWhenObjectCreated() const;

    // Returns the four background properties to their new-segment values in
    // one step the project's undo manager can take back (the values before
    // are answered too).
    QVariantMap resetBackgroundColour();

    // Both the same class (or a kind of it) and the same shape type.
    bool isSameKindOfShapeAs(const BasicSegment &other) const;

    QVariantMap projectIndependentDefaults() override;
    bool isExtendedInFreezeFrame() const override;
    QSizeF naturalSize() const override;
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;
    // The project the segment belongs to (through its groups); null outside one.
    std::shared_ptr<Project> owningProject() const;
    // The backing scale of the recorded screen of the segment's project (1
    // when none is known).
    virtual double recordedScreenBackingScale() const;
    // The base's step, then fills line styles missing from an older archive.
    void upgradeObjectPropertiesAfterInitWithCoder() override;

    QStringList observablePropertiesIndicatingNeedsRedraw() const override;
    QStringList observablePropertiesIndicatingShadowNeedsRedraw() const override;

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
};
