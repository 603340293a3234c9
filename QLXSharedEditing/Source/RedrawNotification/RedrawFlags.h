#pragma once
// The flags of a redraw reason: what an edit changed, so that each view
// redraws only what it shows of it. A reason's flags are the OR of these.
#include <QtCore/QString>
#include <QtCore/QtGlobal>

using RedrawFlags = quint64;

inline constexpr RedrawFlags kRedrawTimelineMoved = 0x1;
inline constexpr RedrawFlags kRedrawTimelineScaled = 0x2;
inline constexpr RedrawFlags kRedrawPlayheadMoved = 0x4;
inline constexpr RedrawFlags kRedrawSegmentInsertedNew = 0x8;
inline constexpr RedrawFlags kRedrawSegmentInsertedInitial = 0x10;
inline constexpr RedrawFlags kRedrawSegmentInsertDueToCut = 0x20;
inline constexpr RedrawFlags kRedrawSegmentRemoved = 0x40;
inline constexpr RedrawFlags kRedrawSegmentsMoved = 0x80;
inline constexpr RedrawFlags kRedrawDraggingCompleted = 0x100;
inline constexpr RedrawFlags kRedrawUndo = 0x200;
inline constexpr RedrawFlags kRedrawTrim = 0x400;
inline constexpr RedrawFlags kRedrawRelayoutTracks = 0x800;
inline constexpr RedrawFlags kRedrawThumbnailsThrownAway = 0x1000;
inline constexpr RedrawFlags kRedrawChangedCollection = 0x2000;
inline constexpr RedrawFlags kRedrawRenderOSGScene = 0x4000;
inline constexpr RedrawFlags kRedrawSegmentsMovedInZOrder = 0x8000;
inline constexpr RedrawFlags kRedrawAudioTracksModified = 0x10000;
inline constexpr RedrawFlags kRedrawAudioVolumeChanged = 0x20000;
inline constexpr RedrawFlags kRedrawAudioVolumeChangedIncludingDurations = 0x40000;
inline constexpr RedrawFlags kRedrawTimelineDurationChanged = 0x80000;
inline constexpr RedrawFlags kRedrawRenderOSGSceneWithDelayedReshape = 0x100000;
inline constexpr RedrawFlags kRedrawPanZoomAnimationModified = 0x200000;
inline constexpr RedrawFlags kRedrawRemoveHelpfullArea = 0x400000;
inline constexpr RedrawFlags kRedrawSegmentsSelectionStateChanged = 0x800000;
inline constexpr RedrawFlags kRedrawThumbnailsMaybeChanged = 0x1000000;
inline constexpr RedrawFlags kRedrawThumbnailsForce = 0x2000000;
inline constexpr RedrawFlags kRedrawAll = ~RedrawFlags {0};

// User-info keys of a reason. Under the first: the segments an operation
// touched (a segment's timeline layer reacts only when its segment is listed
// or the list is missing or empty).
inline const QString kReasonUserInfoAffectedSegments = QStringLiteral("kReasonUserInfoAffectedSegments");
inline const QString kReasonUserInfoAffectedObject = QStringLiteral("kReasonUserInfoAffectedObject");
