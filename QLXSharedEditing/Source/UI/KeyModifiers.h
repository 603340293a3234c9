#pragma once
// Which held modifier keys and which keys mean what while editing: whether a
// click adds to the selection, whether a drag copies or snaps, whether a
// drag in the track view moves the playhead, and the key codes of the
// editing shortcuts. No state: every query reads the modifier keys held at
// the moment of the call (plat::ModifierFlags::current(), Super being
// Command) or answers a constant. Flags and key codes are the platform's
// (plat::ModifierFlags, plat::VirtualKey).
//
// Threads: any thread; the system asks from the main thread while it
// handles events.
#include "QLXSharedEditingExport.h"

#include "Platform/Input/ModifierFlags.h"

#include <QtCore/QString>

#include <cstdint>

// The user default that switches snapping of segment drags on or off.
QLXSHAREDEDITING_EXPORT extern const QString kSegmentSnappingEnabled; // "kSegmentSnappingEnabled"

class QLXSHAREDEDITING_EXPORT KeyModifiers
{
public:
    KeyModifiers() = delete;

    // --- Held keys ----------------------------------------------------------
    static bool isShiftBeingHeld();
    static bool isControlBeingHeld();
    static bool isAltBeingHeld();
    static bool isCmdBeingHeld();
    // Shift, Control, Option and Command all held (other keys may be too).
    static bool areAllModifiersBeingHeld();

    // --- Meanings -----------------------------------------------------------
    // Shift: clicked or dragged-over segments join the selection.
    static bool shortcutAddToExistingSelection();
    // Shift: the dragged segments are laid down first when rows are re-mapped.
    static bool shortcutDraggedSegmentsHavePriority();
    // Shift: the step shortcuts move by 10 instead of 1.
    static bool isMoveLeftRightMultiplierHeld();
    // Command: a drag in the track view moves the playhead.
    static bool shortcutMovePlayheadByDraggingInTracKView();
    // Control: the scene's move and scale handles snap.
    static bool isSnappingActive();
    // Command: the scene's handles snap to the corners of targets.
    static bool isSnappingToTargetCornersActive();
    // Option: a segment drag copies the segments.
    static bool isCopyingSegmentsActive();
    // Option not held.
    static bool isRippleDeleteActive();
    // Snapping of segment drags and trims: Control held inverts the user
    // default "kSegmentSnappingEnabled"; without the default, Control not held.
    static bool isSnappingSegmentsActive();

    // --- Masks --------------------------------------------------------------
    static constexpr plat::ModifierFlags::Flags movePlayheadByDraggingInTrackViewMask()
    {
        return plat::ModifierFlags::kCommand;
    }
    static constexpr plat::ModifierFlags::Flags mainViewSnappingModifierMask() { return plat::ModifierFlags::kControl; }
    static constexpr plat::ModifierFlags::Flags trackSnappingDisableModifierMask()
    {
        return plat::ModifierFlags::kControl;
    }
    static constexpr plat::ModifierFlags::Flags copyingSegmentsModifierMask() { return plat::ModifierFlags::kOption; }
    static constexpr plat::ModifierFlags::Flags moveLeftRightMultiplierModifierMask()
    {
        return plat::ModifierFlags::kShift;
    }
    static constexpr plat::ModifierFlags::Flags startRecordingKeyflags()
    {
        return plat::ModifierFlags::kShift | plat::ModifierFlags::kCommand;
    }
    static constexpr plat::ModifierFlags::Flags stopRecordingKeyflags()
    {
        return plat::ModifierFlags::kShift | plat::ModifierFlags::kCommand;
    }

    // --- Key codes (US layout) ----------------------------------------------
    static std::uint16_t keycodeTogglePlayPause(); // Space
    static std::uint16_t keycodeDeleteObject(); // Delete (backspace)
    static std::uint16_t keycodeShowPZGrid(); // G
    static std::uint16_t keycodeToggleEncoderFBOEnabled(); // F
    static std::uint16_t keycodeMoveLeft(); // Left arrow
    static std::uint16_t keycodeMoveRight(); // Right arrow
    static std::uint16_t keycodeMoveUp(); // Up arrow
    static std::uint16_t keycodeMoveDown(); // Down arrow
    static std::uint16_t keycodeAddMarker(); // M
    static std::uint16_t keycodeDumpSceneGraph(); // D
    // The same key C as keycodeToggleColourCorrection.
    static std::uint16_t keycodeToggleEncodingModeOnPlayers();
    static std::uint16_t keycodeToggleColourCorrection(); // C
    static std::uint16_t keycodeCycleSamplingModes(); // keypad *
    static std::uint16_t keycodeCycleMultisamplingAmount(); // keypad +
    static std::uint16_t keycodeMainEnterKey(); // Return
    static std::uint16_t keycodeSecondaryEnterKey(); // keypad Enter
    static std::uint16_t keycodePlayReverse(); // J
    static std::uint16_t keycodeStartPlayback(); // L
    static std::uint16_t keycodeStopPlayback(); // K
    static std::uint16_t keycodeStartPlaybackWithSelection(); // /
    static std::uint32_t startRecordingKeycode(); // 1
    static std::uint32_t stopRecordingKeycode(); // 2
};
