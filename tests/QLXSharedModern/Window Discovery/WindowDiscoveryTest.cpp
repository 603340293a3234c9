// Window discovery against the test X server: windows made through xcb come
// back front to back with their names, owners, process identifiers, layers
// and frames flipped to desktop points; the recording summary names the
// window under the pointer.
#include "tests/Platform/Input/XTestInjector.h"

#include "QLXSharedModern/Window Discovery/RecordingSummary.h"
#include "QLXSharedModern/Window Discovery/WindowDiscovery.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include "tests/support/VkTest.h"

#include <QtCore/QRectF>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Top-level windows of a connection of the test's own.
class WindowDiscoveryTestWindows
{
public:
    WindowDiscoveryTestWindows()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_screen = it.data;
    }
    ~WindowDiscoveryTestWindows()
    {
        for (xcb_window_t window : m_windows)
            xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }

    int rootHeight() const { return m_screen->height_in_pixels; }

    // Made and mapped at root pixels; empty texts leave the property out.
    xcb_window_t make(int x, int y, int width, int height, const std::string &title, const std::string &owner,
                      std::uint32_t pid, bool overrideRedirect = false)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        if (!title.empty())
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                std::uint32_t(title.size()), title.data());
        if (!owner.empty()) {
            const std::string wmClass = owner + '\0' + owner + '\0';
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                std::uint32_t(wmClass.size()), wmClass.data());
        }
        if (pid != 0)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &pid);
        xcb_map_window(m_connection, window);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); // round trip
        m_windows.push_back(window);
        return window;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    std::vector<xcb_window_t> m_windows;
};

// The entries whose name or owner carries the tag, in list order.
std::vector<QVariantMap> windowDiscoveryTagged(const QVariantList &entries, const QString &tag)
{
    std::vector<QVariantMap> tagged;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        if (entry.value(WindowDiscovery::kNameKey).toString().contains(tag)
            || entry.value(WindowDiscovery::kOwnerKey).toString().contains(tag))
            tagged.push_back(entry);
    }
    return tagged;
}

} // namespace

TEST(WindowDiscoveryList, WindowsComeFrontToBackWithNamesAndFlippedFrames)
{
    VK_REQUIRE_DISPLAY();
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const std::string t = tag.toStdString();
    WindowDiscoveryTestWindows windows;
    windows.make(10, 100, 300, 200, "Editor " + t, "Owner" + t, 4242);
    windows.make(20, 110, 100, 50, "", "Owner" + t, 0); // no title: the owner's name
    windows.make(30, 120, 100, 50, "", "", 0); // neither: "Unknown"
    windows.make(40, 130, 100, 50, "Editor " + t, "Owner" + t, 0); // same title, in front
    windows.make(50, 140, 60, 40, "Menu " + t, "Owner" + t, 0, true);

    const QVariantList all = WindowDiscovery::getWindowsList(false);
    const auto tagged = windowDiscoveryTagged(all, tag);
    ASSERT_EQ(tagged.size(), 4u);
    // Front to back: the last one mapped is in front.
    EXPECT_EQ(tagged[0].value(WindowDiscovery::kNameKey).toString(), QStringLiteral("Menu ") + tag);
    EXPECT_EQ(tagged[0].value(WindowDiscovery::kLayerKey).toInt(), 101); // bypasses the window manager
    EXPECT_EQ(tagged[1].value(WindowDiscovery::kNameKey).toString(), QStringLiteral("Editor ") + tag);
    EXPECT_EQ(tagged[2].value(WindowDiscovery::kNameKey).toString(), QStringLiteral("Owner") + tag);
    EXPECT_EQ(tagged[3].value(WindowDiscovery::kNameKey).toString(), QStringLiteral("Editor ") + tag);

    const QVariantMap &editor = tagged[3];
    EXPECT_EQ(editor.value(WindowDiscovery::kPidKey).toLongLong(), 4242);
    EXPECT_EQ(editor.value(WindowDiscovery::kLayerKey).toInt(), 0);
    EXPECT_TRUE(editor.value(WindowDiscovery::kOnScreenKey).toBool());
    EXPECT_EQ(editor.value(WindowDiscovery::kOwnerKey).toString(), QStringLiteral("Owner") + tag);
    // Root pixels (10, 100) 300x200 on a single 1x screen: y flips to
    // rootHeight - 100 - 200.
    const auto display = plat::ScreenList::shared().current();
    const QPointF bottomLeft = display->desktopPointFromRootPixel(QPointF(10, 300));
    EXPECT_EQ(editor.value(WindowDiscovery::kBoundsKey).toRectF(), QRectF(bottomLeft, QSizeF(300, 200)));
    if (display->screens().size() == 1 && display->screens().front()->backingScaleFactor == 1.0) {
        EXPECT_EQ(bottomLeft, QPointF(10, windows.rootHeight() - 300));
    }

    // The window named "Unknown" is listed too (untagged, so looked up by frame).
    bool sawUnknown = false;
    for (const QVariant &value : all) {
        const QVariantMap entry = value.toMap();
        if (entry.value(WindowDiscovery::kNameKey).toString() == WindowDiscovery::kUnknownName
            && entry.value(WindowDiscovery::kBoundsKey).toRectF().topLeft()
                   == display->desktopPointFromRootPixel(QPointF(30, 170))) {
            sawUnknown = true;
            EXPECT_FALSE(entry.contains(WindowDiscovery::kOwnerKey));
        }
    }
    EXPECT_TRUE(sawUnknown);

    // Unique names keep the front window of each name.
    const auto unique = windowDiscoveryTagged(WindowDiscovery::getWindowsList(true), tag);
    ASSERT_EQ(unique.size(), 3u);
    EXPECT_EQ(unique[1].value(WindowDiscovery::kBoundsKey).toRectF().left(), 40.0);
}

TEST(WindowDiscoverySummary, PollNamesTheWindowUnderThePointer)
{
    VK_REQUIRE_DISPLAY();
    vktest::XTestInjector injector;
    ASSERT_TRUE(injector.isValid());
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    WindowDiscoveryTestWindows windows;
    windows.make(500, 300, 200, 200, ("Canvas " + tag).toStdString(), "Painter", 0);
    windows.make(560, 360, 50, 50, ("Tip " + tag).toStdString(), "Painter", 0, true); // layer 101: not counted

    RecordingSummary summary;
    EXPECT_TRUE(summary.mostHoveredOverWindow().isNull());
    injector.moveTo(580, 380); // over the tip, inside the canvas
    EXPECT_EQ(summary.nameOfWindowOverMouse(), QStringLiteral("Canvas ") + tag);
    const QString app = summary.frontmostAppName();
    const QString polled = summary.poll();
    EXPECT_EQ(polled, RecordingSummary::titleFor(app, QStringLiteral("Canvas ") + tag));
    summary.poll();
    EXPECT_EQ(summary.mostHoveredOverWindow(), polled);
    EXPECT_EQ(summary.countForTitle(polled), 2);
}

TEST(WindowDiscoverySummary, PollTextsAndMostHoveredOrder)
{
    struct Case
    {
        QString app;
        QString window;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("Notes"), QStringLiteral("Notes"), QStringLiteral("Notes")},
        {QStringLiteral("Notes"), QStringLiteral("Shopping"), QStringLiteral("Notes - Shopping")},
        {QString(), QStringLiteral("Shopping"), QStringLiteral("Shopping")},
        {QStringLiteral("Notes"), QString(), QStringLiteral("Notes")},
        {QString(), QString(), QStringLiteral("")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordingSummary::titleFor(c.app, c.window), c.text) << c.text.toStdString();

    RecordingSummary summary;
    summary.record(QStringLiteral("b"));
    summary.record(QStringLiteral("a"));
    summary.record(QStringLiteral("a"));
    summary.record(QStringLiteral("b"));
    EXPECT_EQ(summary.mostHoveredOverWindow(), QStringLiteral("b")); // equal counts: the first counted
    summary.record(QStringLiteral("a"));
    EXPECT_EQ(summary.mostHoveredOverWindow(), QStringLiteral("a"));
    summary.record(QString());
    EXPECT_EQ(summary.countForTitle(QStringLiteral("")), 1);
}
