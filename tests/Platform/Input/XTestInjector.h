#pragma once
// Synthetic input for tests only: moves the pointer, presses buttons and keys
// of the test X server through its test extension, over a connection of its
// own. The product never posts input; this helper lives with the tests.
//
// Every call returns once the server has carried it out. Keys and buttons
// still held are released when the injector goes, so one test cannot leave
// the next with a stuck modifier.
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <set>

namespace vktest {

// X key codes of the test server's keyboard (evdev + 8) for the modifiers
// and keys tests hold or tap by position.
inline constexpr std::uint8_t kXKeyEscape = 9;
inline constexpr std::uint8_t kXKeyControlL = 37;
inline constexpr std::uint8_t kXKeyShiftL = 50;
inline constexpr std::uint8_t kXKeyAltL = 64;
inline constexpr std::uint8_t kXKeyCapsLock = 66;
inline constexpr std::uint8_t kXKeyNumLock = 77;
inline constexpr std::uint8_t kXKeySuperL = 133;

// The X key code of a virtual key on the test keyboard.
inline std::uint8_t xKeycodeFor(plat::VirtualKey::Code code)
{
    return std::uint8_t(*plat::KeyCodeTable::evdevXKeycodeForCode(code));
}

class XTestInjector
{
public:
    XTestInjector();
    ~XTestInjector();
    XTestInjector(const XTestInjector &) = delete;
    XTestInjector &operator=(const XTestInjector &) = delete;

    // Connected to a server that has the test extension.
    bool isValid() const { return m_valid; }
    int rootWidth() const { return m_rootWidth; }
    int rootHeight() const { return m_rootHeight; }

    // Root-window pixels, origin top-left.
    void moveTo(int x, int y);
    // X buttons: 1 left, 2 middle, 3 right, 4/5 scroll, 8/9 extra.
    void buttonDown(std::uint8_t button);
    void buttonUp(std::uint8_t button);
    void click(std::uint8_t button);
    // X key codes (evdev + 8 on the test server).
    void keyDown(std::uint8_t xKeycode);
    void keyUp(std::uint8_t xKeycode);
    void tap(std::uint8_t xKeycode);

private:
    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_rootWidth = 0;
    int m_rootHeight = 0;
    bool m_valid = false;
    std::set<std::uint8_t> m_keysDown;
    std::set<std::uint8_t> m_buttonsDown;
};

} // namespace vktest
