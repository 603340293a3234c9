// The area-selection manager with window discovery: the window under the
// pointer (moved through the test extension) becomes the selection, cut to
// the view; windows above the normal layers are passed over.
#include "tests/Platform/Input/XTestInjector.h"

#include "QLXSharedModern/Selection/AreaSelectionManager.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include "tests/support/VkTest.h"

#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// A mapped top-level window of another X connection (so another client).
class AreaSelectionForeignWindow
{
public:
    AreaSelectionForeignWindow(int x, int y, int width, int height, bool overrideRedirect)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        const char title[] = "Foreign";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(std::strlen(title)), title);
        xcb_map_window(m_connection, m_window);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~AreaSelectionForeignWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
};

} // namespace

TEST(AreaSelectionManagerPointer, WindowUnderThePointerBecomesTheSelection)
{
    VK_REQUIRE_DISPLAY();
    vktest::XTestInjector injector;
    ASSERT_TRUE(injector.isValid());
    // The overlay, then two windows of another client in front of it.
    AreaSelectionManager manager;
    manager.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    manager.setGeometry(0, 0, 600, 500);
    manager.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return manager.windowHandle() && manager.windowHandle()->isExposed(); }));
    AreaSelectionForeignWindow partlyOff(450, 100, 300, 200, false); // sticks out of the view on the right
    AreaSelectionForeignWindow menu(50, 50, 100, 100, true); // a menu-like window: layer 101

    manager.setSelectAreaUsingWindowDiscovery(true);
    ASSERT_TRUE(manager.hasWindowList());
    const auto display = plat::ScreenList::shared().current();
    const QPointF viewOrigin = manager.viewOriginInDesktop();

    injector.moveTo(500, 150);
    manager.updateSelectedWindow();
    // Cut to the view: root pixels x 450..600, y 100..300.
    const QPointF bottomLeft = display->desktopPointFromRootPixel(QPointF(450, 300));
    EXPECT_EQ(manager.selectionAreaInGlobalCoords(), QRectF(bottomLeft, QSizeF(150, 200)));
    EXPECT_EQ(manager.selectionLayer()->frame().topLeft(), bottomLeft - viewOrigin);

    // Over the menu-like window nothing changes.
    const QRectF before = manager.selectionAreaInGlobalCoords();
    injector.moveTo(80, 80);
    manager.updateSelectedWindow();
    EXPECT_EQ(manager.selectionAreaInGlobalCoords(), before);

    // Discovery off: moves leave the selection alone.
    manager.setSelectAreaUsingWindowDiscovery(false);
    EXPECT_FALSE(manager.hasWindowList());
    injector.moveTo(500, 150);
    manager.updateSelectedWindow();
    EXPECT_EQ(manager.selectionAreaInGlobalCoords(), before);
    manager.cleanUp();
}
