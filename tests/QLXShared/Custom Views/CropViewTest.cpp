// The crop view filling its own window on the test X server: hit areas,
// drags as tables of cases, the repaint timer, dirty regions and drawing.
#include "QLXShared/Source/Custom Views/NSCropView.h"

#include "tests/QLXShared/Custom Views/WidgetTestSupport.h"
#include "tests/support/VkTest.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the hooks and records the regions painted.
class ProbeCropView : public NSCropView
{
public:
    int repaintTicks = 0;
    int dragEvents = 0;
    QRegion painted;
    int paints = 0;

    void repaintTimerFired() override { ++repaintTicks; }
    void mouseDraggedFired() override { ++dragEvents; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        ++paints;
        NSCropView::paintEvent(event);
    }
};

const QRectF kStart(50, 40, 200, 100);

class CropView : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        view = std::make_unique<ProbeCropView>();
        view->setGeometry(100, 100, 400, 300);
        view->show();
        ASSERT_TRUE(vktest::waitUntil([this] { return view->isVisible() && view->windowHandle(); }));
        ASSERT_TRUE(view->setCroppingRectAndRedrawRectInPoints(kStart));
    }

    std::unique_ptr<ProbeCropView> view;
};

struct DragCase
{
    const char *name;
    int area; // the hit area entered before the press
    QPointF down; // press location (window)
    QPointF pointer; // drag location (window)
    double deltaX, deltaY;
    QRectF expected;
};

} // namespace

TEST_F(CropView, HitAreasFollowTheRectangle)
{
    const QRectF expected[NSCropView::kAreaCount] = {
        {50, 40, 10, 10},  {240, 40, 10, 10},  {240, 130, 10, 10}, {50, 130, 10, 10}, {60, 50, 180, 80},
        {60, 40, 180, 10}, {60, 130, 180, 10}, {50, 50, 10, 80},   {240, 50, 10, 80},
    };
    for (int i = 0; i < NSCropView::kAreaCount; ++i)
        EXPECT_EQ(view->cornerRect(i), expected[i]) << "area " << i;
    // No tracking while cropping is off; distinct tags once it is on.
    EXPECT_EQ(view->trackingTag(0), 0);
    view->setCroppingEnabled(true);
    QSet<int> tags;
    for (int i = 0; i < NSCropView::kAreaCount; ++i)
        tags.insert(view->trackingTag(i));
    EXPECT_EQ(tags.size(), NSCropView::kAreaCount);
    EXPECT_FALSE(tags.contains(0));
}

TEST_F(CropView, DragsFollowTheTable)
{
    const DragCase cases[] = {
        {"move", 4, {100, 80}, {0, 0}, 10, 5, {60, 35, 200, 100}},
        {"moveStopsAtTheLowerLimits", 4, {100, 80}, {0, 0}, -100, 100, {0, 0, 200, 100}},
        {"moveStopsAtTheUpperLimits", 4, {100, 80}, {0, 0}, 1000, -1000, {200, 200, 200, 100}},
        {"topRight", 2, {245, 135}, {300, 200}, 0, 0, {50, 40, 250, 160}},
        {"topRightBeyondTheFrame", 2, {245, 135}, {1000, 1000}, 0, 0, {50, 40, 350, 260}},
        {"topLeft", 3, {55, 135}, {20, 180}, 0, 0, {20, 40, 230, 140}},
        {"bottomLeft", 0, {55, 45}, {60, 50}, 0, 0, {60, 50, 190, 90}},
        {"bottomLeftBelowZero", 0, {55, 45}, {-10, -10}, 0, 0, {0, 0, 250, 140}},
        {"bottomRight", 1, {245, 45}, {120, 20}, 0, 0, {50, 20, 70, 120}},
        {"tooNarrowIsDropped", 1, {245, 45}, {70, 20}, 0, 0, kStart},
        {"tooLowIsDropped", 2, {245, 135}, {300, 60}, 0, 0, kStart},
        {"pressOutsideDoesNotMove", 4, {10, 10}, {0, 0}, 10, 5, kStart},
    };
    view->setCroppingEnabled(true);
    for (const DragCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view->setCroppingRectAndRedrawRectInPoints(kStart));
        view->mouseEntered(view->trackingTag(c.area));
        view->mouseDown(c.down);
        view->mouseDragged(c.pointer, c.deltaX, c.deltaY);
        EXPECT_EQ(view->croppingRect(), c.expected);
        view->mouseUp();
        EXPECT_EQ(view->theCorner(), NSCropView::None);
    }
}

TEST_F(CropView, SmallestDraggedRectangleIsThreeHandles)
{
    view->setCroppingEnabled(true);
    view->mouseEntered(view->trackingTag(1));
    view->mouseDown({245, 45});
    view->mouseDragged({80, 70}, 0, 0);
    EXPECT_EQ(view->croppingRect(), QRectF(50, 70, 30, 70));
    view->mouseUp();

    // A rectangle already below the limit cannot even be moved.
    ASSERT_TRUE(view->setCroppingRectAndRedrawRectInPoints(QRectF(50, 40, 20, 20)));
    view->mouseEntered(view->trackingTag(4));
    view->mouseDown({55, 45});
    view->mouseDragged({0, 0}, 10, 0);
    EXPECT_EQ(view->croppingRect(), QRectF(50, 40, 20, 20));
}

TEST_F(CropView, EnteringWhileTheButtonIsDownIsIgnored)
{
    view->setCroppingEnabled(true);
    view->mouseEntered(view->trackingTag(2));
    view->mouseDown({245, 135});
    view->mouseEntered(view->trackingTag(4));
    EXPECT_EQ(view->theCorner(), NSCropView::TopRight);
    view->mouseExited();
    EXPECT_EQ(view->theCorner(), NSCropView::TopRight);
    view->mouseUp();
    view->mouseEntered(view->trackingTag(4));
    EXPECT_EQ(view->theCorner(), NSCropView::Move);
    view->mouseExited();
    EXPECT_EQ(view->theCorner(), NSCropView::None);
    view->mouseEntered(12345678);
    EXPECT_EQ(view->theCorner(), NSCropView::None);
}

TEST_F(CropView, MouseEventsDragACorner)
{
    view->setCroppingEnabled(true);
    // Widget coordinates grow downwards: y = 300 - window y.
    widgettest::sendMouse(view.get(), QEvent::MouseMove, {245, 165}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->theCorner(), NSCropView::TopRight);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    widgettest::press(view.get(), {245, 165});
    EXPECT_TRUE(view->isMouseDown());
    widgettest::drag(view.get(), {300, 100});
    EXPECT_EQ(view->croppingRect(), QRectF(50, 40, 250, 160));
    EXPECT_EQ(view->dragEvents, 1);
    widgettest::release(view.get(), {300, 100});
    EXPECT_FALSE(view->isMouseDown());
    EXPECT_EQ(view->theCorner(), NSCropView::None);
}

TEST_F(CropView, ScreenRectanglesAreFlooredIntoWindowCoordinates)
{
    // The window's bottom-left corner in desktop points (origin at the
    // bottom-left of the primary screen, y up).
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QPoint windowBottomLeft = view->mapToGlobal(QPoint(0, view->height()));
    const QPointF origin(windowBottomLeft.x() - primary.x(), primary.y() + primary.height() - windowBottomLeft.y());
    view->setCroppingRect(QRectF(origin + QPointF(10.7, 10.2), QSizeF(100.9, 50.5)));
    EXPECT_EQ(view->croppingRect(), QRectF(10, 10, 100, 50));
}

TEST(CropViewWithoutWindow, SettingTheRectangleFails)
{
    NSCropView view;
    view.resize(100, 100);
    EXPECT_FALSE(view.setCroppingRectAndRedrawRectInPoints(QRectF(1, 2, 30, 40)));
    EXPECT_EQ(view.croppingRect(), QRectF());
    EXPECT_EQ(view.cornerRect(0), QRectF());
}

TEST_F(CropView, EnablingTwiceKeepsOneRepaintTimer)
{
    view->setCroppingEnabled(true);
    view->setCroppingEnabled(true);
    EXPECT_FLOAT_EQ(view->alpha(), 0.75f);
    vktest::spinEventLoop(1000);
    // Ten ticks a second from one timer (twenty from two).
    EXPECT_GE(view->repaintTicks, 3);
    EXPECT_LE(view->repaintTicks, 14);
    view->setCroppingEnabled(false);
    EXPECT_FALSE(view->isRepaintTimerActive());
    const int ticks = view->repaintTicks;
    vktest::spinEventLoop(300);
    EXPECT_EQ(view->repaintTicks, ticks);
}

TEST_F(CropView, OnlyTheChangedRegionIsRedrawn)
{
    ASSERT_TRUE(vktest::waitUntil([this] { return view->paints > 0; }));
    vktest::spinEventLoop(100);
    view->painted = QRegion();
    ASSERT_TRUE(view->setCroppingRectAndRedrawRectInPoints(QRectF(60, 50, 100, 80)));
    ASSERT_TRUE(vktest::waitUntil([this] { return !view->painted.isEmpty(); }));
    // The old rectangle (which holds the new one) plus one handle, in
    // widget coordinates: (40, 300 - 150, 220, 120).
    const QRect expected(40, 150, 220, 120);
    EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(view->painted.boundingRect()))
        << view->painted.boundingRect().x() << "," << view->painted.boundingRect().y() << " "
        << view->painted.boundingRect().width() << "x" << view->painted.boundingRect().height();
    EXPECT_EQ(view->unionRect(), QRectF(60, 50, 100, 80));
}

TEST_F(CropView, DrawsTheDarkenedSurroundAndAdvancesTheDashPhase)
{
    view->setCroppingEnabled(true);
    const int phase = view->phase();
    const QImage image = view->grab().toImage();
    EXPECT_GT(view->phase(), phase);
    const QColor outside = image.pixelColor(10, 10);
    const QColor inside = image.pixelColor(150, 300 - 90);
    EXPECT_LT(outside.lightness(), inside.lightness() - 60);
    // A corner handle is filled in white.
    const QColor handle = image.pixelColor(245, 300 - 135);
    EXPECT_GT(handle.lightness(), 150);
}
