#pragma once
// The shape (type 4, "Gesture") that shows one touch gesture on the canvas
// for a stretch of the timeline. The gesture, the touch size and the touch
// colour live in the property bag ("gesture", "touchSize", "gestureColour"),
// so they travel with the project's archive and with copies. Its length
// follows the gesture: giving it another gesture rescales it by the ratio of
// the two durations and moves it to the lowest free track at or above its
// own when it would overlap.
//
// The default gesture is the loaded one named "Swipe" (any case) with one
// touch, else the first loaded, else none (GestureLoader).
//
// Archived under "GestureSegment" (the segment base's keys; the gesture with
// its own keys inside the bag).
//
// Threads: as the segment base; setGesture() talks to the owning group and
// the redraw queue, so it runs where the project is edited.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Gestures/Gesture.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

QLXSHAREDEDITING_EXPORT extern const QString kGesture; // "gesture"
QLXSHAREDEDITING_EXPORT extern const QString kGestureSegmentColour; // "gestureColour"
QLXSHAREDEDITING_EXPORT extern const QString kGestureSegmentTouchSize; // "touchSize"

class QLXSHAREDEDITING_EXPORT GestureSegment : public ShapeSegment
{
public:
    static const QString kClassName; // "GestureSegment"

    GestureSegment();
    ~GestureSegment() override;

    // A segment as long as the gesture (timescale 10000) from start, holding it.
    static std::shared_ptr<GestureSegment> gestureSegmentAtStartTime(const plat::MediaTime &start,
                                                                     const GesturePtr &gesture);
    static GesturePtr defaultGesture();
    // The default gesture's duration; 0 without one.
    static double defaultDurationForNewSegment();
    // Cyan with alpha 0.7.
    static QColor defaultGestureColour();

    plat::MediaTimeRange validSourceTimeRangeOfSegment() const override;
    // (touch size × most touches) or the gesture's extents, whichever is
    // larger on each axis; 0 × 0 without a gesture.
    std::shared_ptr<ZephroSize> sizeForGesture(const GesturePtr &gesture);
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;

    // Store the default first when the bag has no value.
    double touchSize();
    void setTouchSize(double size);
    QColor gestureColour();
    void setGestureColour(const QColor &colour);
    GesturePtr gesture() const;
    void setGesture(const GesturePtr &gesture);

    QVariantMap projectIndependentDefaults() override;
    void setProjectDependentDefaults() override;
    QStringList observablePropertiesIndicatingNeedsRedraw() const override;
    QStringList namesOfKeysForOSGUndo() const override;

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
};
