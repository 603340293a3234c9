#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using plat::ModifierFlags;

namespace {

constexpr ModifierFlags::Flags kHeldShift = ModifierFlags::kShift;
constexpr ModifierFlags::Flags kHeldControl = ModifierFlags::kControl;
constexpr ModifierFlags::Flags kHeldOption = ModifierFlags::kOption;
constexpr ModifierFlags::Flags kHeldCommand = ModifierFlags::kCommand;

// Holds the keys through the modifier override and restores the snapping
// default afterwards.
class KeyModifiersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedSnapping = plat::UserDefaults::standardUserDefaults().objectForKey(kSegmentSnappingEnabled);
    }
    void TearDown() override
    {
        ModifierFlags::overrideCurrent(std::nullopt);
        plat::UserDefaults::standardUserDefaults().setObject(m_savedSnapping, kSegmentSnappingEnabled);
    }
    static void hold(ModifierFlags::Flags flags) { ModifierFlags::overrideCurrent(flags); }

private:
    QVariant m_savedSnapping;
};

} // namespace

TEST_F(KeyModifiersTest, EachMeaningFollowsItsKey)
{
    struct Meaning
    {
        const char *name;
        std::function<bool()> query;
        ModifierFlags::Flags key;
        bool whenHeld;
    };
    const Meaning meanings[] = {
        {"isShiftBeingHeld", KeyModifiers::isShiftBeingHeld, kHeldShift, true},
        {"isControlBeingHeld", KeyModifiers::isControlBeingHeld, kHeldControl, true},
        {"isAltBeingHeld", KeyModifiers::isAltBeingHeld, kHeldOption, true},
        {"isCmdBeingHeld", KeyModifiers::isCmdBeingHeld, kHeldCommand, true},
        {"shortcutAddToExistingSelection", KeyModifiers::shortcutAddToExistingSelection, kHeldShift, true},
        {"shortcutDraggedSegmentsHavePriority", KeyModifiers::shortcutDraggedSegmentsHavePriority, kHeldShift, true},
        {"isMoveLeftRightMultiplierHeld", KeyModifiers::isMoveLeftRightMultiplierHeld, kHeldShift, true},
        {"shortcutMovePlayheadByDraggingInTracKView", KeyModifiers::shortcutMovePlayheadByDraggingInTracKView,
         kHeldCommand, true},
        {"isSnappingActive", KeyModifiers::isSnappingActive, kHeldControl, true},
        {"isSnappingToTargetCornersActive", KeyModifiers::isSnappingToTargetCornersActive, kHeldCommand, true},
        {"isCopyingSegmentsActive", KeyModifiers::isCopyingSegmentsActive, kHeldOption, true},
        {"isRippleDeleteActive", KeyModifiers::isRippleDeleteActive, kHeldOption, false},
    };
    const ModifierFlags::Flags all = kHeldShift | kHeldControl | kHeldOption | kHeldCommand;
    for (const Meaning &m : meanings) {
        hold(0);
        EXPECT_EQ(m.query(), !m.whenHeld) << m.name << " with nothing held";
        hold(m.key);
        EXPECT_EQ(m.query(), m.whenHeld) << m.name << " with its key held";
        // Every other key, with Caps Lock and Fn: only its own key counts.
        hold((all & ~m.key) | ModifierFlags::kCapsLock | ModifierFlags::kFunction);
        EXPECT_EQ(m.query(), !m.whenHeld) << m.name << " with the other keys held";
    }
}

TEST_F(KeyModifiersTest, AllModifiersMeansAllFourWhateverElseIsHeld)
{
    const ModifierFlags::Flags all = kHeldShift | kHeldControl | kHeldOption | kHeldCommand;
    hold(all);
    EXPECT_TRUE(KeyModifiers::areAllModifiersBeingHeld());
    hold(all | ModifierFlags::kCapsLock | ModifierFlags::kFunction);
    EXPECT_TRUE(KeyModifiers::areAllModifiersBeingHeld());
    for (ModifierFlags::Flags missing : {kHeldShift, kHeldControl, kHeldOption, kHeldCommand}) {
        hold((all & ~missing) | ModifierFlags::kCapsLock | ModifierFlags::kFunction);
        EXPECT_FALSE(KeyModifiers::areAllModifiersBeingHeld()) << std::hex << missing;
    }
}

TEST_F(KeyModifiersTest, ControlInvertsTheSnappingDefault)
{
    struct Case
    {
        std::optional<bool> enabled; // nullopt: the default has no value
        bool controlHeld;
        bool snaps;
    };
    const Case cases[] = {
        {true, false, true}, {true, true, false},         {false, false, false},
        {false, true, true}, {std::nullopt, false, true}, {std::nullopt, true, false},
    };
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        if (c.enabled)
            defaults.setBool(*c.enabled, kSegmentSnappingEnabled);
        else
            defaults.removeObjectForKey(kSegmentSnappingEnabled);
        hold(c.controlHeld ? kHeldControl : kHeldShift);
        EXPECT_EQ(KeyModifiers::isSnappingSegmentsActive(), c.snaps)
            << "default " << (c.enabled ? int(*c.enabled) : -1) << ", control " << c.controlHeld;
    }
}

TEST_F(KeyModifiersTest, ShortcutsUseTheUsLayoutsKeyCodesAndMasks)
{
    struct Code
    {
        const char *name;
        std::uint32_t code;
        std::uint32_t expected;
    };
    const Code codes[] = {
        {"playPause", KeyModifiers::keycodeTogglePlayPause(), 49},
        {"delete", KeyModifiers::keycodeDeleteObject(), 51},
        {"grid", KeyModifiers::keycodeShowPZGrid(), 5},
        {"encoderFBO", KeyModifiers::keycodeToggleEncoderFBOEnabled(), 3},
        {"left", KeyModifiers::keycodeMoveLeft(), 123},
        {"right", KeyModifiers::keycodeMoveRight(), 124},
        {"up", KeyModifiers::keycodeMoveUp(), 126},
        {"down", KeyModifiers::keycodeMoveDown(), 125},
        {"marker", KeyModifiers::keycodeAddMarker(), 46},
        {"dump", KeyModifiers::keycodeDumpSceneGraph(), 2},
        {"encodingMode", KeyModifiers::keycodeToggleEncodingModeOnPlayers(), 8},
        {"colourCorrection", KeyModifiers::keycodeToggleColourCorrection(), 8},
        {"sampling", KeyModifiers::keycodeCycleSamplingModes(), 67},
        {"multisampling", KeyModifiers::keycodeCycleMultisamplingAmount(), 69},
        {"enter", KeyModifiers::keycodeMainEnterKey(), 36},
        {"keypadEnter", KeyModifiers::keycodeSecondaryEnterKey(), 76},
        {"reverse", KeyModifiers::keycodePlayReverse(), 38},
        {"play", KeyModifiers::keycodeStartPlayback(), 37},
        {"stop", KeyModifiers::keycodeStopPlayback(), 40},
        {"playSelection", KeyModifiers::keycodeStartPlaybackWithSelection(), 44},
        {"startRecording", KeyModifiers::startRecordingKeycode(), 18},
        {"stopRecording", KeyModifiers::stopRecordingKeycode(), 19},
    };
    for (const Code &c : codes)
        EXPECT_EQ(c.code, c.expected) << c.name;
    EXPECT_EQ(KeyModifiers::movePlayheadByDraggingInTrackViewMask(), 0x100000u);
    EXPECT_EQ(KeyModifiers::mainViewSnappingModifierMask(), 0x40000u);
    EXPECT_EQ(KeyModifiers::trackSnappingDisableModifierMask(), 0x40000u);
    EXPECT_EQ(KeyModifiers::copyingSegmentsModifierMask(), 0x80000u);
    EXPECT_EQ(KeyModifiers::moveLeftRightMultiplierModifierMask(), 0x20000u);
    EXPECT_EQ(KeyModifiers::startRecordingKeyflags(), 0x120000u);
    EXPECT_EQ(KeyModifiers::stopRecordingKeyflags(), 0x120000u);
}
