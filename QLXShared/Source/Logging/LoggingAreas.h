#pragma once
// Logging areas: one bit each of the 64-bit area mask
// (additionalApplicationLogLevel). An area site (QLXLogInArea,
// QLXSharedLogInArea) names one area, or an OR of several, and writes only
// while every bit of it is enabled.
//
// Several constants share a bit: the settings know one key per bit (see
// Logging::defaultsKeyForLoggingInteger), and that key switches every
// constant of its bit. Bits 3-7 and 30 are unused; kLoggingDocumentDeallocDebugging
// (bit 31) has no settings key.
//
// Threads: plain constants; usable on every thread.
#include <QtCore/QtGlobal>

inline constexpr quint64 kLoggingAudio = 1ull << 0;
inline constexpr quint64 kLoggingVideo = 1ull << 1;
inline constexpr quint64 kLoggingDebug = 1ull << 2;
inline constexpr quint64 kLoggingCapture = 1ull << 8;
inline constexpr quint64 kLoggingCompositing = 1ull << 9;
inline constexpr quint64 kLoggingProjectTrackScrollerBallistics = 1ull << 9;
inline constexpr quint64 kLoggingCompression = 1ull << 10;
inline constexpr quint64 kLoggingAssetRenderer = 1ull << 10;
inline constexpr quint64 kLoggingDiskStage = 1ull << 11;
inline constexpr quint64 kLoggingSegmentModifications = 1ull << 11;
inline constexpr quint64 kLoggingDatabase = 1ull << 12;
inline constexpr quint64 kLoggingTrackSnapping = 1ull << 12;
inline constexpr quint64 kLoggingOpenGL = 1ull << 13;
inline constexpr quint64 kLoggingTrackSnappingLeftRightChoice = 1ull << 13;
inline constexpr quint64 kLoggingResume = 1ull << 14;
inline constexpr quint64 kLoggingOSGSynchronization = 1ull << 14;
inline constexpr quint64 kLoggingQueueing = 1ull << 15;
inline constexpr quint64 kLoggingOSGOpenGL = 1ull << 15;
inline constexpr quint64 kLoggingQuartzUpdates = 1ull << 16;
inline constexpr quint64 kLoggingZOrderSnapping = 1ull << 16;
inline constexpr quint64 kLoggingHTTPDiscovery = 1ull << 17;
inline constexpr quint64 kLoggingRedrawQueueDispatch = 1ull << 17;
inline constexpr quint64 kLoggingHTTPMessaging = 1ull << 18;
inline constexpr quint64 kLoggingQLXAVFoundation = 1ull << 19;
inline constexpr quint64 kLoggingDeallocDebugging = 1ull << 20;
inline constexpr quint64 kLoggingAVFOutputPlayer = 1ull << 21;
inline constexpr quint64 kLoggingUIState = 1ull << 22;
inline constexpr quint64 kLoggingColourCorrection = 1ull << 23;
inline constexpr quint64 kLoggingTrackLayout = 1ull << 24;
inline constexpr quint64 kLoggingAVFAudio = 1ull << 25;
inline constexpr quint64 kLoggingAVFConversion = 1ull << 26;
inline constexpr quint64 kLoggingKeyboardCompositing = 1ull << 27;
inline constexpr quint64 kLoggingPersistence = 1ull << 28;
inline constexpr quint64 kLoggingRedrawOptimization = 1ull << 29;
inline constexpr quint64 kLoggingDocumentDeallocDebugging = 1ull << 31;
inline constexpr quint64 kLoggingPromotion = 1ull << 32;
inline constexpr quint64 kLoggingQLXUndo = 1ull << 33;
inline constexpr quint64 kLoggingAssetResolution = 1ull << 34;
inline constexpr quint64 kLoggingBlackControls = 1ull << 35;
inline constexpr quint64 kLoggingRecordingTimer = 1ull << 36;
inline constexpr quint64 kLoggingPrerolling = 1ull << 37;
inline constexpr quint64 kLoggingSharing = 1ull << 38;
inline constexpr quint64 kLoggingPropertyAnimation = 1ull << 39;
inline constexpr quint64 kLoggingGestures = 1ull << 40;
inline constexpr quint64 kLoggingPropertiesObservation = 1ull << 41;
inline constexpr quint64 kLoggingVortiqAudioCapture = 1ull << 42;
inline constexpr quint64 kLoggingOSGCamera = 1ull << 43;
inline constexpr quint64 kLoggingSuperQueue = 1ull << 44;
inline constexpr quint64 kLoggingSuperQueueSeries = 1ull << 45;
inline constexpr quint64 kLoggingStatisticsCollection = 1ull << 46;
inline constexpr quint64 kLoggingOSGRender = 1ull << 47;
inline constexpr quint64 kLoggingPresetSync = 1ull << 48;
inline constexpr quint64 kLoggingTransitions = 1ull << 49;
inline constexpr quint64 kLoggingShadow = 1ull << 50;
inline constexpr quint64 kLoggingTrackingRectangles = 1ull << 51;
inline constexpr quint64 kLoggingCoordinates = 1ull << 52;
inline constexpr quint64 kLoggingAudioChanged = 1ull << 53;
inline constexpr quint64 kLoggingCameraPIP = 1ull << 54;
