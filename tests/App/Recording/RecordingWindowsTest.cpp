// The recording's windows on the test X server: the capture guide (when it
// shows, its colour per status, its frame, above normal windows), the desktop
// cover (its colour, picture or the desktop's own picture under normal
// windows, its handlers and refusals) and the recording message window (its
// frame and plate). Colours are read back from the screen by a grab of the
// root window; stacking from the server's window list.
#include "Recording/BackgroundReplacer.h"
#include "Recording/CaptureGuide.h"
#include "Recording/RecordingMessageWindow.h"

#include "QLXShared/Source/Windowing/TransparentWindow.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Selection/BorderRectWindow.h"

#include "Platform/Display/DesktopPicture.h"
#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Input/WindowList.h"
#include "Platform/Layers/TextLayer.h"

#include "tests/App/Recording/LastReferenceElsewhere.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace {

plat::ScreenPtr windowsTestScreen()
{
    const auto screens = plat::ScreenList::shared().current()->screens();
    return screens.empty() ? nullptr : screens.front();
}

// The colour the screen shows at a global (top-left, y down) point.
QColor screenColorAt(QPoint global)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return image.isNull() ? QColor() : QColor(image.pixel(0, 0));
}

bool sameColor(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Waits until the screen shows the colour at the point.
bool screenShows(QPoint global, const QColor &color, int timeoutMs = 3000)
{
    return vktest::waitUntil([&] { return sameColor(screenColorAt(global), color); }, timeoutMs);
}

// Where a window stands in the server's stack, front first; -1 when absent.
int stackIndexOf(const QWidget &window)
{
    const auto windows = plat::WindowList::onScreenWindows();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].windowID == std::uint32_t(window.winId()))
            return int(i);
    }
    return -1;
}

// A plain, normal window of one colour.
class WindowsTestPlainWindow : public QWidget
{
public:
    WindowsTestPlainWindow(const QRect &geometry, const QColor &color)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , m_color(color)
    {
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

CaptureGuideSettings guideSettings(bool before, bool during)
{
    CaptureGuideSettings settings;
    settings.showCaptureGuideBeforeRecording = before;
    settings.showCaptureGuideDuringRecording = during;
    settings.captureGuideWidth = 6;
    settings.captureGuideColorIdle = QColor(0, 200, 0);
    settings.captureGuideColorPaused = QColor(230, 180, 0);
    settings.captureGuideColorRecording = QColor(220, 0, 0);
    return settings;
}

CaptureGuideArea guideArea(const plat::ScreenPtr &screen)
{
    CaptureGuideArea area;
    area.captureFromDisplay = true;
    area.selectedScreen = screen;
    area.selectedArea = QRectF(200, 150, 640, 360);
    return area;
}

// The guide's top edge, in the middle, in global coordinates.
QPoint guideTopEdge(const BorderRectWindow &window)
{
    return window.geometry().topLeft() + QPoint(window.width() / 2, 2);
}

TEST(RecordingCaptureGuide, ShowsPerSettingAndStatusInItsColours)
{
    VK_REQUIRE_DISPLAY();
    const auto screen = windowsTestScreen();
    ASSERT_TRUE(screen);
    CaptureGuide guide;

    // Both settings off: no window is ever made.
    for (unsigned status : {0u, 1u, 2u, 3u})
        guide.updateCaptureGuide(guideArea(screen), guideSettings(false, false), status);
    EXPECT_EQ(guide.captureGuideWindow(), nullptr);

    // Only during recording.
    const CaptureGuideSettings during = guideSettings(false, true);
    guide.updateCaptureGuide(guideArea(screen), during, 0);
    EXPECT_EQ(guide.captureGuideWindow(), nullptr);
    struct Step
    {
        unsigned status;
        QColor color;
    };
    for (const Step &step : {Step {1, during.captureGuideColorPaused}, Step {2, during.captureGuideColorRecording},
                             Step {3, during.captureGuideColorPaused}, Step {6, during.captureGuideColorIdle}}) {
        SCOPED_TRACE(step.status);
        guide.updateCaptureGuide(guideArea(screen), during, step.status);
        BorderRectWindow *window = guide.captureGuideWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->borderColor(), step.color);
        EXPECT_TRUE(screenShows(guideTopEdge(*window), step.color)) << "the outline shows the status's colour";
    }
    BorderRectWindow *made = guide.captureGuideWindow();
    guide.updateCaptureGuide(guideArea(screen), during, 0);
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(guide.captureGuideWindow(), made) << "the window is kept";

    // A preset without a display hides it whatever the settings.
    guide.updateCaptureGuide(guideArea(screen), guideSettings(true, true), 0);
    EXPECT_TRUE(made->isVisible());
    CaptureGuideArea camera = guideArea(screen);
    camera.captureFromDisplay = false;
    guide.updateCaptureGuide(camera, guideSettings(true, true), 2);
    EXPECT_FALSE(made->isVisible());
}

TEST(RecordingCaptureGuide, FullScreenAreaAndWidthAndStacking)
{
    VK_REQUIRE_DISPLAY();
    const auto screen = windowsTestScreen();
    ASSERT_TRUE(screen);
    CaptureGuide guide;
    CaptureGuideSettings settings = guideSettings(true, false);
    CaptureGuideArea area = guideArea(screen);
    area.selectedAreaIsFullscreen = true;
    area.selectedArea = QRectF(0, 0, 100, 100);
    guide.updateCaptureGuide(area, settings, 0);
    BorderRectWindow *window = guide.captureGuideWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->area(), QRectF(QPointF(0, 0), screen->frame.size()));

    // A normal window over the area: the guide stays in front of it.
    area = guideArea(screen);
    settings.captureGuideWidth = 12;
    WindowsTestPlainWindow normal(QRect(100, 100, 1000, 700), QColor(0, 0, 255));
    normal.show();
    normal.raise();
    ASSERT_TRUE(vktest::waitUntil([&] { return stackIndexOf(normal) >= 0; }));
    guide.updateCaptureGuide(area, settings, 0);
    EXPECT_EQ(window->borderWidth(), 12u) << "a new width takes effect at the next update";
    // The server's stack follows once Qt's requests are flushed.
    EXPECT_TRUE(vktest::waitUntil([&] {
        const int guideIndex = stackIndexOf(*window);
        return guideIndex >= 0 && guideIndex < stackIndexOf(normal);
    })) << "the guide is in front of the normal window";
    EXPECT_TRUE(screenShows(guideTopEdge(*window), settings.captureGuideColorIdle));
    // Inside the area the normal window shows through the shaped guide.
    EXPECT_TRUE(screenShows(window->geometry().center(), QColor(0, 0, 255)));
    guide.hideCaptureGuide();
    EXPECT_FALSE(window->isVisible());
}

// --- Desktop cover -------------------------------------------------------------------------------

// Publishes a desktop picture of one colour on the root window, as desktop
// programs do, and takes it away again.
class WindowsTestRootPicture
{
public:
    explicit WindowsTestRootPicture(const QColor &color)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, screen->root_depth, m_pixmap, m_root, screen->width_in_pixels,
                          screen->height_in_pixels);
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        const std::uint32_t pixel = color.rgb() & 0xFFFFFF;
        xcb_create_gc(m_connection, gc, m_pixmap, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t all {0, 0, screen->width_in_pixels, screen->height_in_pixels};
        xcb_poly_fill_rectangle(m_connection, m_pixmap, gc, 1, &all);
        xcb_free_gc(m_connection, gc);
        m_atom = atom("_XROOTPMAP_ID");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_atom, XCB_ATOM_PIXMAP, 32, 1, &m_pixmap);
        xcb_aux_sync();
    }
    ~WindowsTestRootPicture()
    {
        xcb_delete_property(m_connection, m_root, m_atom);
        xcb_free_pixmap(m_connection, m_pixmap);
        xcb_aux_sync();
        xcb_disconnect(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_pixmap_t m_pixmap = XCB_NONE;
    xcb_atom_t m_atom = XCB_NONE;
};

struct CoverHandlerCalls
{
    int calls = 0;
    bool success = false;
    bool overlayVisibleAtCall = false;
};

BackgroundReplacer::Handler coverHandler(CoverHandlerCalls &calls, const BackgroundReplacer &replacer)
{
    return [&calls, &replacer](bool success, const plat::ErrorPtr &error) {
        ++calls.calls;
        calls.success = success && !error;
        calls.overlayVisibleAtCall = replacer.overlayWindow()->isVisible();
    };
}

TEST(RecordingDesktopCover, ASolidColourCoversTheDesktopUnderNormalWindows)
{
    VK_REQUIRE_DISPLAY();
    const auto screen = windowsTestScreen();
    ASSERT_TRUE(screen);
    WindowsTestPlainWindow normal(QRect(300, 300, 200, 200), QColor(0, 0, 255));
    normal.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return stackIndexOf(normal) >= 0; }));

    BackgroundReplacer replacer;
    CoverHandlerCalls calls;
    // The same value: the handler at once, nothing on screen.
    replacer.setEnabled(false, coverHandler(calls, replacer));
    EXPECT_EQ(calls.calls, 1);
    EXPECT_TRUE(calls.success);
    EXPECT_FALSE(replacer.overlayWindow()->isVisible());

    const QColor green(20, 200, 40);
    replacer.setBackgroundReplacementType(BackgroundReplacer::kReplacementSolidColor);
    replacer.setCustomSolidColor(green);
    replacer.setHideIcons(true);
    replacer.setScreen(screen); // not yet enabled: nothing shows
    EXPECT_FALSE(replacer.overlayWindow()->isVisible());
    replacer.setEnabled(true, coverHandler(calls, replacer));
    ASSERT_TRUE(vktest::waitUntil([&] { return calls.calls == 2; }));
    EXPECT_TRUE(calls.success);
    EXPECT_TRUE(replacer.overlayWindow()->isVisible());
    EXPECT_EQ(replacer.overlayAlpha(), 1.0);
    EXPECT_EQ(replacer.overlayWindow()->windowTitle(), QStringLiteral("Background Replacer"));
    EXPECT_EQ(replacer.overlayWindow()->geometry().size(), screen->frame.size().toSize());
    EXPECT_EQ(WindowLevels::level(replacer.overlayWindow()), BackgroundReplacer::kDesktopIconWindowLevel);
    EXPECT_TRUE(plat::DesktopPicture::isOnAllDesktops(std::uint32_t(replacer.overlayWindow()->winId())))
        << "on every workspace";

    EXPECT_TRUE(screenShows(QPoint(50, 50), green)) << "the desktop is covered";
    EXPECT_TRUE(screenShows(QPoint(400, 400), QColor(0, 0, 255))) << "normal windows stay in front";
    EXPECT_TRUE(vktest::waitUntil([&] { return stackIndexOf(*replacer.overlayWindow()) > stackIndexOf(normal); }))
        << "the cover is behind the normal window";

    // A window shown later comes in front as well.
    WindowsTestPlainWindow later(QRect(700, 300, 200, 200), QColor(255, 0, 0));
    later.show();
    EXPECT_TRUE(screenShows(QPoint(800, 400), QColor(255, 0, 0)));

    // Disabling orders it out before the handler runs.
    replacer.setEnabled(false, coverHandler(calls, replacer));
    ASSERT_TRUE(vktest::waitUntil([&] { return calls.calls == 3; }));
    EXPECT_TRUE(calls.success);
    EXPECT_FALSE(calls.overlayVisibleAtCall);
    EXPECT_FALSE(screenShows(QPoint(50, 50), green, 300));
}

// The cover's last reference let go on another thread while the main thread
// waits for that thread without serving its queue: the thread does not wait
// for the main thread, and the cover's window is deleted on the main thread
// once it serves its queue again, never on the other. Real threads, with a
// time-out.
TEST(RecordingDesktopCover, ItsWindowGoesOnTheMainThreadWhenItsLastReferenceGoesElsewhere)
{
    VK_REQUIRE_DISPLAY();
    auto replacer = std::make_shared<BackgroundReplacer>();
    const QPointer<NSTransparentWindow> window = replacer->overlayWindow();
    ASSERT_TRUE(window);
    const auto deletedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    QObject::connect(window, &QObject::destroyed, [deletedOn] { deletedOn->store(QThread::currentThread()); });
    LastReferenceElsewhere release(std::exchange(replacer, nullptr));
    EXPECT_TRUE(release.waitWithoutServingTheMainQueue(std::chrono::seconds(10)))
        << "letting the cover go waited for the main thread";
    EXPECT_EQ(deletedOn->load(), nullptr) << "the window was deleted on another thread";
    EXPECT_TRUE(vktest::waitUntil([&] { return deletedOn->load() != nullptr; }, 10000)) << "the window never went";
    EXPECT_EQ(deletedOn->load(), QCoreApplication::instance()->thread());
    EXPECT_TRUE(release.waitServingTheMainQueue(10000));
}

TEST(RecordingDesktopCover, RefusesWithoutScreenAndShowsPictures)
{
    VK_REQUIRE_DISPLAY();
    const auto screen = windowsTestScreen();
    ASSERT_TRUE(screen);
    BackgroundReplacer replacer;
    CoverHandlerCalls calls;

    // No screen: disabled again, the handler still reports success.
    replacer.setBackgroundReplacementType(BackgroundReplacer::kReplacementSolidColor);
    replacer.setCustomSolidColor(Qt::red);
    replacer.setEnabled(true, coverHandler(calls, replacer));
    EXPECT_EQ(calls.calls, 1);
    EXPECT_TRUE(calls.success);
    EXPECT_FALSE(replacer.enabled());
    EXPECT_FALSE(replacer.overlayWindow()->isVisible());

    // The desktop's own picture without one published: disabled.
    replacer.setBackgroundReplacementType(BackgroundReplacer::kReplacementNone);
    replacer.setScreen(screen);
    replacer.setEnabled(true, coverHandler(calls, replacer));
    EXPECT_EQ(calls.calls, 2);
    EXPECT_FALSE(replacer.enabled());
    EXPECT_FALSE(replacer.overlayWindow()->isVisible());

    {
        // With a published picture it is shown, over the icons.
        const QColor picture(180, 90, 200);
        WindowsTestRootPicture root(picture);
        replacer.setEnabled(true, coverHandler(calls, replacer));
        ASSERT_TRUE(vktest::waitUntil([&] { return calls.calls == 3; }));
        EXPECT_TRUE(replacer.enabled());
        EXPECT_TRUE(screenShows(QPoint(60, 60), picture));
        {
            // Another workspace's picture: a refresh shows it, still shown.
            const QColor other(30, 160, 160);
            WindowsTestRootPicture otherRoot(other);
            replacer.spaceChanged();
            EXPECT_TRUE(replacer.overlayWindow()->isVisible());
            EXPECT_TRUE(screenShows(QPoint(60, 60), other));
        }
        replacer.setEnabled(false);
        EXPECT_FALSE(replacer.overlayWindow()->isVisible());

        // Without hiding the icons the desktop's own picture shows nothing.
        replacer.setHideIcons(false);
        replacer.setEnabled(true, coverHandler(calls, replacer));
        EXPECT_EQ(calls.calls, 4);
        EXPECT_TRUE(calls.success);
        EXPECT_FALSE(replacer.overlayWindow()->isVisible());
        replacer.setEnabled(false);
    }

    // A custom picture fills the screen; one that cannot be loaded leaves
    // what was shown.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("orange.png"));
    QImage orange(64, 36, QImage::Format_RGB32);
    orange.fill(QColor(250, 140, 0));
    ASSERT_TRUE(orange.save(path));
    replacer.setHideIcons(true);
    replacer.setBackgroundReplacementType(BackgroundReplacer::kReplacementCustomImage);
    replacer.setCustomBackground(path);
    replacer.setEnabled(true);
    EXPECT_TRUE(screenShows(QPoint(60, 60), QColor(250, 140, 0)));
    EXPECT_TRUE(screenShows(QPoint(1800, 1000), QColor(250, 140, 0)));
    replacer.setCustomBackground(folder.filePath(QStringLiteral("missing.png")));
    replacer.spaceChanged();
    EXPECT_TRUE(replacer.overlayWindow()->isVisible());
    EXPECT_TRUE(screenShows(QPoint(60, 60), QColor(250, 140, 0)));
}

// --- Recording message window ----------------------------------------------------------------------

TEST(RecordingMessage, FrameFitsTheTextAndIsCentredOnItsScreen)
{
    VK_REQUIRE_DISPLAY();
    const QString text = QStringLiteral("To start recording the iOS device, please interact with the device.");
    const QFontMetricsF metrics(plat::TextLayer::layer()->effectiveFont());
    double width = std::ceil(metrics.horizontalAdvance(text));
    if (int(width) % 2)
        width += 1;
    const double height = std::ceil(metrics.ascent() + metrics.descent());

    auto offset = std::make_shared<plat::Screen>();
    offset->frame = QRectF(1920, 200, 1280, 1024);
    const QRectF frame = RecordingMessageWindow::frameForMessage(text, offset);
    EXPECT_EQ(frame.size(), QSizeF(width + 70, height + 100));
    EXPECT_EQ(int(frame.width()) % 2, 0);
    EXPECT_DOUBLE_EQ(frame.center().x(), 1920 + 640);
    EXPECT_DOUBLE_EQ(frame.center().y(), 200 + 512);
    EXPECT_EQ(RecordingMessageWindow::frameForMessage(text, nullptr).center(), QPointF(0, 0));

    const auto screen = windowsTestScreen();
    ASSERT_TRUE(screen);
    RecordingMessageWindow window(text, screen);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.accessibilityIsIgnored());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Recording Message"));
    EXPECT_EQ(WindowLevels::level(&window), WindowLevels::kFloatingLevel);
    ASSERT_NE(window.messageView(), nullptr);
    const auto message = window.messageView()->messageLayer();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->string(), text);

    // Shown, it is the dark plate centred on the screen, rounded at its corners.
    WindowsTestPlainWindow backdrop(QRect(QPoint(0, 0), screen->pixelBounds.size()), QColor(255, 255, 255));
    backdrop.show();
    window.show();
    window.raise();
    const QRect placed = window.geometry();
    EXPECT_EQ(placed.center(), QRect(QPoint(0, 0), screen->pixelBounds.size()).center());
    const QPoint plateEdge(placed.left() + 8, placed.center().y());
    EXPECT_TRUE(vktest::waitUntil([&] { return screenColorAt(plateEdge).lightness() < 100; })) << "the plate is dark";
    EXPECT_TRUE(screenShows(placed.topLeft() + QPoint(1, 1), QColor(255, 255, 255)))
        << "the rounded corner leaves the backdrop visible";
}

} // namespace
