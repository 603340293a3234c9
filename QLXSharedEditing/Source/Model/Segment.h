#pragma once
// What every item of a project is: the `Segment` interface, implemented by
// BasicSegment (and so by every segment kind, groups and the project), and
// the key constants of segment properties.
//
// The key constants are property-bag keys (stored in project archives, so
// their texts never change), key-value observation keys of the scene items
// and the timeline, and the inspector's binding keys.
//
// Threads: the constants are immutable; see BasicSegment.h for the segment.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>

#include <memory>

class GroupSegment;

// --- Shape, text and background keys ----------------------------------------
QLXSHAREDEDITING_EXPORT extern const QString kShapeType; // "shapeType"
QLXSHAREDEDITING_EXPORT extern const QString kShapeForeground; // "foreground"
QLXSHAREDEDITING_EXPORT extern const QString kShapeLineThickness; // "lineThickness"
QLXSHAREDEDITING_EXPORT extern const QString kShapeStrokeColour; // "strokeColour"
QLXSHAREDEDITING_EXPORT extern const QString kShapeStrokeThickness; // "strokeThickness"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentEtchedText; // "etchedText"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentBackgroundMode; // "backgroundMode"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentBackgroundTop; // "backgroundTop"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentBackgroundBottom; // "backgroundBottom"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentBackgroundColourStop; // "backgroundColourStop"
QLXSHAREDEDITING_EXPORT extern const QString kShapeLineCapStyle; // "lineCapStyle"
QLXSHAREDEDITING_EXPORT extern const QString kShapeLineJoinStyle; // "lineJoinStyle"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentFont; // "font"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentFontSize; // "fontSize"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentText; // "text"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentHorizAlignment; // "horizontalAlignment"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentHorizAlignmentAsIndex; // "horizontalAlignmentAsIndex"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentVerticalAlignment; // "verticalAlignment"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentVerticalAlignmentAsIndex; // "verticalAlignmentAsIndex"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentFontSummary; // "fontSummary"
QLXSHAREDEDITING_EXPORT extern const QString kTextSegmentFontName; // "kTextSegmentFontName"

// --- Segment base keys -------------------------------------------------------
QLXSHAREDEDITING_EXPORT extern const QString kEffectsKey; // "effects"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentVisible; // "visible"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentSourceTimeRange; // "sourceTimeRange"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentTargetTimeRange; // "targetTimeRange"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentTargetTimeRangeStartOnly; // "targetTimeRangeStart"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentOpacityKey; // "opacity"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentIsBeingCreated; // "objectIsBeingCreated"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentSelected; // "selected"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentColorKey; // "color"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentZOrder; // "zOrder"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentThumbnailImage; // "thumbnailImage"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentIsBeingDragged; // "segmentIsBeingDragged"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentIsBeingResized; // "segmentIsBeingResized"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentDraggingOffsetInPixels; // "dragState.draggingOffsetInPixels"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentCollectionKey; // "collection"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentSnappedTargetTimeRange; // "dragState.snappedTargetTimeRange"
QLXSHAREDEDITING_EXPORT extern const QString
    kSegmentSnappedTargetTimeRangeStartOnly; // "dragState.snappedTargetTimeRangeStart"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentColorSpace; // "colorSpace"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentLocked; // "locked"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentSelectable; // "selectable"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentSize; // "size"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentNaturalSize; // "naturalSize"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentTranslation; // "translation"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentScale; // "scale"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentDraggerRotation; // "draggerRotation"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentReflectionEnabled; // "reflectionEnabled"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentReflectionAmount; // "reflectionAmount"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentFlipHorizontally; // "flipHorizontally"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentFlipVertically; // "flipVertically"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentFillColorKey; // "fillColor"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentBorderColorKey; // "borderColour"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentBorderWidthKey; // "borderWidth"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentCornerRadiusKey; // "borderRadius"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentShadowOffsetKey; // "shadowOffset"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentShadowOffsetValueKey; // "shadowOffsetValue"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentShadowColorKey; // "shadowColour"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentShadowRadiusKey; // "shadowRadius"
QLXSHAREDEDITING_EXPORT extern const QString kVisualChange; // "visualChange"
QLXSHAREDEDITING_EXPORT extern const QString kVisualChangeReason; // "kVisualChangeReason"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentOpacityEffect; // "opacityEffect"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentVolumeEffect; // "volumeEffect"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentMouseAnimationColor; // "mouseAnimationColor"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentMouseAnimationDuration; // "mouseAnimationDuration"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentMouseAnimationStyle; // "mouseAnimationStyle"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentMouseAnimationScale; // "mouseAnimationScale"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentInTransition; // "inTransition"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentOutTransition; // "outTransition"
QLXSHAREDEDITING_EXPORT extern const QString kSegmentMarkers; // "markers"

// Bag keys of the base that have no exported property name.
QLXSHAREDEDITING_EXPORT extern const QString kZOrderKey; // "kZOrderKey"
QLXSHAREDEDITING_EXPORT extern const QString kTargetTimeRangeKey; // "kTargetTimeRangeKey"

// The name of a segment that was never named: "<unassigned>".
QLXSHAREDEDITING_EXPORT extern const QString kNoTrackName;
// Tracks reserved for special segments (the pan/zoom segment lives on 12500).
inline constexpr int kSpecialSegmentIDStart = 12500;
inline constexpr int kSpecialSegmentIDEnd = 12502;

// The interface every segment offers to the project, the scene and the
// timeline. BasicSegment is its only direct implementation; everything else
// derives from BasicSegment.
class QLXSHAREDEDITING_EXPORT Segment
{
public:
    virtual ~Segment();

    virtual QString uid() const = 0;
    virtual QString name() const = 0;
    virtual int zOrder() const = 0;
    virtual bool visible() const = 0;
    virtual bool locked() const = 0;
    virtual bool selected() const = 0;

    virtual plat::MediaTimeRange targetTimeRange() const = 0;
    virtual bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) = 0;
    virtual plat::MediaTimeRange sourceTimeRange() const = 0;

    virtual bool hasVisualRepresentation() const = 0;
    virtual bool containsAudio() const = 0;
    virtual bool containsVideo() const = 0;

    virtual std::shared_ptr<GroupSegment> owningGroup() const = 0;
};
