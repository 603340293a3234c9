#include "XTestInjector.h"

#include <xcb/xtest.h>

#include <cstdlib>

namespace vktest {

XTestInjector::XTestInjector()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_rootWidth = screen->width_in_pixels;
    m_rootHeight = screen->height_in_pixels;
    xcb_test_get_version_reply_t *version = xcb_test_get_version_reply(
        m_connection, xcb_test_get_version(m_connection, 2, 2), nullptr);
    m_valid = version != nullptr;
    std::free(version);
}

XTestInjector::~XTestInjector()
{
    if (m_valid) {
        for (std::uint8_t key : std::set<std::uint8_t>(m_keysDown))
            keyUp(key);
        for (std::uint8_t button : std::set<std::uint8_t>(m_buttonsDown))
            buttonUp(button);
    }
    xcb_disconnect(m_connection);
}

void XTestInjector::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y)
{
    if (!m_valid)
        return;
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, m_root, x, y, 0);
    // A round trip: the server has carried the request out when it answers.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XTestInjector::moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, std::int16_t(x), std::int16_t(y)); }

void XTestInjector::buttonDown(std::uint8_t button)
{
    fake(XCB_BUTTON_PRESS, button);
    m_buttonsDown.insert(button);
}

void XTestInjector::buttonUp(std::uint8_t button)
{
    fake(XCB_BUTTON_RELEASE, button);
    m_buttonsDown.erase(button);
}

void XTestInjector::click(std::uint8_t button)
{
    buttonDown(button);
    buttonUp(button);
}

void XTestInjector::keyDown(std::uint8_t xKeycode)
{
    fake(XCB_KEY_PRESS, xKeycode);
    m_keysDown.insert(xKeycode);
}

void XTestInjector::keyUp(std::uint8_t xKeycode)
{
    fake(XCB_KEY_RELEASE, xKeycode);
    m_keysDown.erase(xKeycode);
}

void XTestInjector::tap(std::uint8_t xKeycode)
{
    keyDown(xKeycode);
    keyUp(xKeycode);
}

} // namespace vktest
