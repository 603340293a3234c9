#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/VirtualKey.h"

using plat::ModifierFlags;
using plat::VirtualKey;

const QString kSegmentSnappingEnabled = QStringLiteral("kSegmentSnappingEnabled");

namespace {

bool modifiersHeld(ModifierFlags::Flags mask) { return (ModifierFlags::current() & mask) == mask; }

} // namespace

bool KeyModifiers::isShiftBeingHeld() { return modifiersHeld(ModifierFlags::kShift); }
bool KeyModifiers::isControlBeingHeld() { return modifiersHeld(ModifierFlags::kControl); }
bool KeyModifiers::isAltBeingHeld() { return modifiersHeld(ModifierFlags::kOption); }
bool KeyModifiers::isCmdBeingHeld() { return modifiersHeld(ModifierFlags::kCommand); }

bool KeyModifiers::areAllModifiersBeingHeld()
{
    return modifiersHeld(ModifierFlags::kShift | ModifierFlags::kControl | ModifierFlags::kOption
                         | ModifierFlags::kCommand);
}

bool KeyModifiers::shortcutAddToExistingSelection() { return isShiftBeingHeld(); }
bool KeyModifiers::shortcutDraggedSegmentsHavePriority() { return isShiftBeingHeld(); }
bool KeyModifiers::isMoveLeftRightMultiplierHeld() { return modifiersHeld(moveLeftRightMultiplierModifierMask()); }
bool KeyModifiers::shortcutMovePlayheadByDraggingInTracKView()
{
    return modifiersHeld(movePlayheadByDraggingInTrackViewMask());
}
bool KeyModifiers::isSnappingActive() { return modifiersHeld(mainViewSnappingModifierMask()); }
bool KeyModifiers::isSnappingToTargetCornersActive() { return isCmdBeingHeld(); }
bool KeyModifiers::isCopyingSegmentsActive() { return modifiersHeld(copyingSegmentsModifierMask()); }
bool KeyModifiers::isRippleDeleteActive() { return !isAltBeingHeld(); }

bool KeyModifiers::isSnappingSegmentsActive()
{
    const bool controlHeld = modifiersHeld(trackSnappingDisableModifierMask());
    const QVariant enabled = plat::UserDefaults::standardUserDefaults().objectForKey(kSegmentSnappingEnabled);
    if (!enabled.isValid())
        return !controlHeld;
    return controlHeld != enabled.toBool();
}

std::uint16_t KeyModifiers::keycodeTogglePlayPause() { return VirtualKey::kSpace; }
std::uint16_t KeyModifiers::keycodeDeleteObject() { return VirtualKey::kDelete; }
std::uint16_t KeyModifiers::keycodeShowPZGrid() { return VirtualKey::kG; }
std::uint16_t KeyModifiers::keycodeToggleEncoderFBOEnabled() { return VirtualKey::kF; }
std::uint16_t KeyModifiers::keycodeMoveLeft() { return VirtualKey::kLeftArrow; }
std::uint16_t KeyModifiers::keycodeMoveRight() { return VirtualKey::kRightArrow; }
std::uint16_t KeyModifiers::keycodeMoveUp() { return VirtualKey::kUpArrow; }
std::uint16_t KeyModifiers::keycodeMoveDown() { return VirtualKey::kDownArrow; }
std::uint16_t KeyModifiers::keycodeAddMarker() { return VirtualKey::kM; }
std::uint16_t KeyModifiers::keycodeDumpSceneGraph() { return VirtualKey::kD; }
std::uint16_t KeyModifiers::keycodeToggleEncodingModeOnPlayers() { return VirtualKey::kC; }
std::uint16_t KeyModifiers::keycodeToggleColourCorrection() { return VirtualKey::kC; }
std::uint16_t KeyModifiers::keycodeCycleSamplingModes() { return VirtualKey::kKeypadMultiply; }
std::uint16_t KeyModifiers::keycodeCycleMultisamplingAmount() { return VirtualKey::kKeypadPlus; }
std::uint16_t KeyModifiers::keycodeMainEnterKey() { return VirtualKey::kReturn; }
std::uint16_t KeyModifiers::keycodeSecondaryEnterKey() { return VirtualKey::kKeypadEnter; }
std::uint16_t KeyModifiers::keycodePlayReverse() { return VirtualKey::kJ; }
std::uint16_t KeyModifiers::keycodeStartPlayback() { return VirtualKey::kL; }
std::uint16_t KeyModifiers::keycodeStopPlayback() { return VirtualKey::kK; }
std::uint16_t KeyModifiers::keycodeStartPlaybackWithSelection() { return VirtualKey::kSlash; }
std::uint32_t KeyModifiers::startRecordingKeycode() { return VirtualKey::k1; }
std::uint32_t KeyModifiers::stopRecordingKeycode() { return VirtualKey::k2; }
