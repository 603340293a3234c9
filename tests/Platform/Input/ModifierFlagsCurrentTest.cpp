// The modifier keys held now, read from the test X server while keys are
// held through its test extension, and the override that tests use instead.
#include "XTestInjector.h"

#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using plat::KeyCodeTable;
using plat::ModifierFlags;
using plat::VirtualKey;
using vktest::XTestInjector;

namespace {

std::uint8_t heldModifierXKey(VirtualKey::Code code)
{
    const auto keycode = KeyCodeTable::evdevXKeycodeForCode(code);
    EXPECT_TRUE(keycode.has_value()) << "virtual key " << code;
    return keycode ? std::uint8_t(*keycode) : 0;
}

bool currentFlagsBecome(ModifierFlags::Flags wanted)
{
    return vktest::waitUntil([wanted] {
        QCoreApplication::processEvents();
        return (ModifierFlags::current() & ModifierFlags::kDeviceIndependentMask) == wanted;
    });
}

} // namespace

TEST(ModifierFlagsCurrent, FollowsTheKeysHeldOnTheServer)
{
    VK_REQUIRE_DISPLAY();
    XTestInjector injector;
    ASSERT_TRUE(injector.isValid()) << "the test X server has no test extension";
    ASSERT_TRUE(currentFlagsBecome(0));

    struct Case
    {
        VirtualKey::Code key;
        ModifierFlags::Flags flag;
    };
    // Super is the Command key.
    const Case cases[] = {{VirtualKey::kShift, ModifierFlags::kShift},
                          {VirtualKey::kControl, ModifierFlags::kControl},
                          {VirtualKey::kOption, ModifierFlags::kOption},
                          {VirtualKey::kCommand, ModifierFlags::kCommand}};
    for (const Case &c : cases) {
        const std::uint8_t key = heldModifierXKey(c.key);
        injector.keyDown(key);
        EXPECT_TRUE(currentFlagsBecome(c.flag)) << "virtual key " << c.key;
        injector.keyUp(key);
        EXPECT_TRUE(currentFlagsBecome(0)) << "virtual key " << c.key;
    }

    const std::uint8_t shift = heldModifierXKey(VirtualKey::kShift);
    const std::uint8_t control = heldModifierXKey(VirtualKey::kControl);
    injector.keyDown(shift);
    injector.keyDown(control);
    EXPECT_TRUE(currentFlagsBecome(ModifierFlags::kShift | ModifierFlags::kControl));

    // The override wins while set, whatever is held.
    ModifierFlags::overrideCurrent(ModifierFlags::kCommand);
    EXPECT_EQ(ModifierFlags::current(), ModifierFlags::kCommand);
    ModifierFlags::overrideCurrent(0);
    EXPECT_EQ(ModifierFlags::current(), 0u);
    ModifierFlags::overrideCurrent(std::nullopt);
    EXPECT_TRUE(currentFlagsBecome(ModifierFlags::kShift | ModifierFlags::kControl));
    injector.keyUp(control);
    injector.keyUp(shift);
    EXPECT_TRUE(currentFlagsBecome(0));
}
