#include "QLXShared/Source/Logging/LoggingAreaTable.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"

#include <array>

namespace {

constexpr std::array<LoggingAreaTable::Entry, 48> kEntries {{
    {kLoggingAudio, "kLoggingAudio"},
    {kLoggingVideo, "kLoggingVideo"},
    {kLoggingDebug, "kLoggingDebug"},
    {kLoggingCapture, "kLoggingCapture"},
    {kLoggingProjectTrackScrollerBallistics, "kLoggingProjectTrackScrollerBallistics"},
    {kLoggingAssetRenderer, "kLoggingAssetRenderer"},
    {kLoggingSegmentModifications, "kLoggingSegmentModifications"},
    {kLoggingTrackSnapping, "kLoggingTrackSnapping"},
    {kLoggingTrackSnappingLeftRightChoice, "kLoggingTrackSnappingLeftRightChoice"},
    {kLoggingOSGSynchronization, "kLoggingOSGSynchronization"},
    {kLoggingOSGOpenGL, "kLoggingOSGOpenGL"},
    {kLoggingZOrderSnapping, "kLoggingZOrderSnapping"},
    {kLoggingRedrawQueueDispatch, "kLoggingRedrawQueueDispatch"},
    {kLoggingHTTPMessaging, "kLoggingHTTPMessaging"},
    {kLoggingQLXAVFoundation, "kLoggingQLXAVFoundation"},
    {kLoggingDeallocDebugging, "kLoggingDeallocDebugging"},
    {kLoggingAVFOutputPlayer, "kLoggingAVFOutputPlayer"},
    {kLoggingUIState, "kLoggingUIState"},
    {kLoggingColourCorrection, "kLoggingColourCorrection"},
    {kLoggingTrackLayout, "kLoggingTrackLayout"},
    {kLoggingAVFAudio, "kLoggingAVFAudio"},
    {kLoggingAVFConversion, "kLoggingAVFConversion"},
    {kLoggingKeyboardCompositing, "kLoggingKeyboardCompositing"},
    {kLoggingPersistence, "kLoggingPersistence"},
    {kLoggingRedrawOptimization, "kLoggingRedrawOptimization"},
    {kLoggingPromotion, "kLoggingPromotion"},
    {kLoggingQLXUndo, "kLoggingQLXUndo"},
    {kLoggingAssetResolution, "kLoggingAssetResolution"},
    {kLoggingBlackControls, "kLoggingBlackControls"},
    {kLoggingRecordingTimer, "kLoggingRecordingTimer"},
    {kLoggingPrerolling, "kLoggingPrerolling"},
    {kLoggingSharing, "kLoggingSharing"},
    {kLoggingPropertyAnimation, "kLoggingPropertyAnimation"},
    {kLoggingGestures, "kLoggingGestures"},
    {kLoggingPropertiesObservation, "kLoggingPropertiesObservation"},
    {kLoggingVortiqAudioCapture, "kLoggingVortiqAudioCapture"},
    {kLoggingOSGCamera, "kLoggingOSGCamera"},
    {kLoggingSuperQueue, "kLoggingSuperQueue"},
    {kLoggingSuperQueueSeries, "kLoggingSuperQueueSeries"},
    {kLoggingStatisticsCollection, "kLoggingStatisticsCollection"},
    {kLoggingOSGRender, "kLoggingOSGRender"},
    {kLoggingPresetSync, "kLoggingPresetSync"},
    {kLoggingTransitions, "kLoggingTransitions"},
    {kLoggingShadow, "kLoggingShadow"},
    {kLoggingTrackingRectangles, "kLoggingTrackingRectangles"},
    {kLoggingCoordinates, "kLoggingOSGCoords"},
    {kLoggingAudioChanged, "kLoggingAudioChanged"},
    {kLoggingCameraPIP, "kLoggingCameraPIP"},
}};

} // namespace

std::span<const LoggingAreaTable::Entry> LoggingAreaTable::entries() { return kEntries; }

const char *LoggingAreaTable::keyForBit(quint64 bit)
{
    for (const Entry &entry : kEntries) {
        if (entry.bit == bit)
            return entry.key;
    }
    return nullptr;
}
