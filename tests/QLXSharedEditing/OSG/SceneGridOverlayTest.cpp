// The alignment grid of a project scene drawn in its host view on the test
// X server's Mesa: the frame read back from the widget shows the lines
// through the world origin (found from the picture itself, where the
// quadrants meet) every spacing's length in pixels, at the grid's 0.3
// opacity; they follow the view to a new size, and the grid hides after its
// fade.
#include "OSGSceneViewTestSupport.h"

#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "tests/support/VkTest.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <osg/Viewport>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void gridOverlaySpin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The quadrant project (frame 0: red, blue, magenta and black quadrants, no
// green in them) in a project scene.
class GridOverlayQuadrants : public QuadrantSceneFixture<OSGProjectScene>
{
public:
    GridOverlayQuadrants()
        : QuadrantSceneFixture([](const std::shared_ptr<Project> &project, plat::ErrorPtr *error) {
            return OSGProjectScene::initWithProject(project, nullptr, error);
        })
    {}
};

// Where the grid's lines are expected in a window of the given size.
struct GridOverlayLayout
{
    int width = 0;
    int height = 0;
    int originColumn = 0; // first column right of the world origin
    int originRow = 0; // first row below it (top-down)
    int step = 0;
};

class SceneGridOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<GridOverlayQuadrants>();
        ASSERT_TRUE(fixture->host) << (fixture->error ? fixture->error->localizedDescription().toStdString() : "");
        ASSERT_TRUE(vktest::waitUntil([&] { return fixture->scene->numberOfNodesInScene() == 4; }));
        fixture->paintFrame(0);
        fixture->scene->makeOSGViewVisibleInstantly();
        window = std::make_unique<QWidget>();
        fixture->host->setParent(window.get());
        resizeTo(400, 240);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        fixture->host->setAlphaValue(1.0);
        ASSERT_TRUE(vktest::waitUntil([&] { return fixture->host->frameCount() > 0; }));
        hud = fixture->scene->hud();
        ASSERT_TRUE(hud) << "the project scene makes its overlay with its root";
    }
    void TearDown() override
    {
        hud.reset();
        window.reset();
        fixture.reset();
    }

    void resizeTo(int width, int height)
    {
        window->resize(width, height);
        fixture->host->setGeometry(0, 0, width, height);
    }

    // The frame buffer's colours as drawn: the grab divides them by the
    // alpha the blending left, which the screen never shows.
    QImage frame()
    {
        QImage image = fixture->host->grabFramebuffer().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.reinterpretAsFormat(QImage::Format_RGB32);
        return image;
    }

    // The origin where the quadrants meet (near the window's centre, beside
    // the centre marker's cones) and the spacing's length along x through
    // the scene's main camera.
    GridOverlayLayout layoutOf(const QImage &image, int spacing)
    {
        GridOverlayLayout layout;
        layout.width = image.width();
        layout.height = image.height();
        const int cx = image.width() / 2, cy = image.height() / 2;
        layout.originColumn = -1;
        for (int x = cx - 12; x <= cx + 12 && layout.originColumn < 0; ++x) {
            const QRgb p = image.pixel(x, cy - 8); // top left red, top right blue
            if (qBlue(p) > qRed(p))
                layout.originColumn = x;
        }
        layout.originRow = -1;
        for (int y = cy - 12; y <= cy + 12 && layout.originRow < 0; ++y) {
            const QRgb p = image.pixel(cx - 8, y); // top left red, bottom left magenta
            if (qBlue(p) > 100)
                layout.originRow = y;
        }
        osg::Camera *camera = fixture->controller->camera();
        // In single precision, as the overlay measures it.
        const float origin = float(OSGUtils::worldToScreen(osg::Vec3d(0, 0, 0), camera).x());
        const float along = float(OSGUtils::worldToScreen(osg::Vec3d(spacing, 0, 0), camera).x());
        layout.step = std::max(2, int(along - origin));
        return layout;
    }

    // The quadrants have no green and the view's background is grey: a
    // pixel with green that is not grey is the grid's.
    static bool isGrid(QRgb p)
    {
        return qGreen(p) > 40 && (std::abs(qGreen(p) - qRed(p)) > 12 || std::abs(qGreen(p) - qBlue(p)) > 12);
    }

    // Columns (or rows) whose pixel in the given row (or column) is the grid's.
    static std::vector<int> greenAlong(const QImage &image, bool alongRow, int fixed)
    {
        std::vector<int> found;
        const int count = alongRow ? image.width() : image.height();
        for (int i = 0; i < count; ++i) {
            const QRgb p = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
            if (isGrid(p))
                found.push_back(i);
        }
        return found;
    }

    // The lines through `origin` every `step` within [0, size).
    static std::vector<int> expectedLines(int origin, int step, int size)
    {
        std::vector<int> lines;
        int first = origin;
        while (first - step >= 0)
            first -= step;
        for (int at = first; at < size; at += step)
            lines.push_back(at);
        return lines;
    }

    // A row (or column) at least 3 pixels from every line and beyond the
    // centre marker (70 pixels from the origin).
    static int clearOf(const std::vector<int> &lines, int origin, int size)
    {
        for (int i = 2; i < size - 2; ++i) {
            const bool nearLine = std::any_of(lines.begin(), lines.end(), [&](int l) { return std::abs(l - i) < 3; });
            if (!nearLine && std::abs(i - origin) > 70)
                return i;
        }
        return -1;
    }

    static int throughOrigin(const std::vector<int> &lines, int boundary)
    {
        for (int line : lines) {
            if (line == boundary - 1 || line == boundary)
                return line;
        }
        ADD_FAILURE() << "no line at the origin's boundary " << boundary << ": " << ::testing::PrintToString(lines);
        return boundary;
    }

    static void expectLines(const std::vector<int> &found, const std::vector<int> &expected, const char *what)
    {
        ASSERT_EQ(found.size(), expected.size())
            << what << ": " << ::testing::PrintToString(found) << " against " << ::testing::PrintToString(expected);
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], expected[i]) << what << " line " << i;
    }

    // The lines of a shown grid: vertical ones through the origin's column
    // (a line at x = int(origin) + 0.5 covers one pixel), horizontal ones
    // on the row above the origin's edge, none elsewhere; green at 0.3 over
    // the quadrants.
    void expectGrid(const QImage &image, const GridOverlayLayout &layout)
    {
        ASSERT_GE(layout.originColumn, 0) << "the quadrants meet near the centre";
        ASSERT_GE(layout.originRow, 0);
        const std::vector<int> columns = expectedLines(layout.originColumn - 1, layout.step, layout.width);
        const std::vector<int> rows = expectedLines(layout.originRow - 1, layout.step, layout.height);
        const int sampleRow = clearOf(rows, layout.originRow, layout.height);
        const int sampleColumn = clearOf(columns, layout.originColumn, layout.width);
        ASSERT_GE(sampleRow, 0);
        ASSERT_GE(sampleColumn, 0);
        const std::vector<int> vertical = greenAlong(image, true, sampleRow);
        const std::vector<int> horizontal = greenAlong(image, false, sampleColumn);
        // The line through the origin is on the boundary's pixel or the one
        // before it (the origin is half a pixel either side of the boundary);
        // the others are whole steps from it.
        const int originLineX = throughOrigin(vertical, layout.originColumn);
        const int originLineY = throughOrigin(horizontal, layout.originRow);
        expectLines(vertical, expectedLines(originLineX, layout.step, layout.width), "vertical");
        expectLines(horizontal, expectedLines(originLineY, layout.step, layout.height), "horizontal");
        // One pixel wide, at the grid's opacity over a quadrant.
        for (int x : vertical) {
            if (x > layout.width / 4 && x < 3 * layout.width / 4 && std::abs(x - layout.originColumn) > 2) {
                const QRgb p = image.pixel(x, sampleRow);
                EXPECT_NEAR(qGreen(p), int(0.3 * 255), 12) << "line at " << x;
                EXPECT_FALSE(isGrid(image.pixel(x + 2, sampleRow)));
            }
        }
    }

    std::unique_ptr<GridOverlayQuadrants> fixture;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<HUD> hud;
};

} // namespace

TEST_F(SceneGridOverlayTest, TheGridIsDrawnThroughTheOriginFollowsTheViewsSizeAndHides)
{
    OSGProjectScene &scene = *fixture->scene;
    const QImage plain = frame();
    ASSERT_EQ(plain.size(), QSize(400, 240));
    for (int x = 0; x < plain.width(); ++x)
        ASSERT_FALSE(isGrid(plain.pixel(x, 60))) << "no grid before it is shown, at " << x;

    // The scene's own command: 250 world units are wider than this view, so
    // only the lines through the origin show.
    scene.toggleStaticGridVisibility();
    EXPECT_TRUE(hud->staticGridIsVisible());
    EXPECT_EQ(hud->pixelSpacing(), 250);
    gridOverlaySpin(700);
    QImage shown = frame();
    GridOverlayLayout layout = layoutOf(shown, 250);
    EXPECT_GT(layout.step, 400);
    expectGrid(shown, layout);

    // A finer grid: lines every 16 world units (80 pixels here).
    hud->setShowStaticGrid(16);
    gridOverlaySpin(700);
    shown = frame();
    layout = layoutOf(shown, 16);
    EXPECT_NEAR(layout.step, 80, 1);
    expectGrid(shown, layout);

    // A new size moves the origin and changes the zoom; the HUD's
    // projection follows the window.
    resizeTo(300, 300);
    ASSERT_TRUE(vktest::waitUntil([&] { return hud->windowSize() == QSizeF(300, 300); }));
    EXPECT_EQ(hud->getHUDRoot()->getName(), "HUD Camera 300x300");
    gridOverlaySpin(200);
    shown = frame();
    ASSERT_EQ(shown.size(), QSize(300, 300));
    const GridOverlayLayout resized = layoutOf(shown, 16);
    EXPECT_LT(resized.step, layout.step) << "the canvas is drawn smaller";
    expectGrid(shown, resized);

    // Hidden after the fade, through the main queue.
    scene.toggleStaticGridVisibility();
    EXPECT_TRUE(hud->staticGridIsVisible()) << "visible while it fades out";
    ASSERT_TRUE(vktest::waitUntil([&] { return !hud->staticGridIsVisible(); }, 3000));
    const QImage hidden = frame();
    for (int x = 0; x < hidden.width(); ++x)
        ASSERT_FALSE(isGrid(hidden.pixel(x, 60))) << "no grid left at " << x;
    for (int y = 0; y < hidden.height(); ++y)
        ASSERT_FALSE(isGrid(hidden.pixel(60, y))) << "no grid left at row " << y;
}
