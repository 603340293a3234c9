// The selection layer: which handle a point grabs, moving, resizing (also
// keeping the ratio) and drawing the rectangle through mouse-down, tracking
// and mouse-up, the delegate's constraint, and the dimming and outline it
// draws.
#include "QLXSharedModern/Selection/SelectionLayer.h"

#include "QLXShared/Source/Layers/CGCorners.h"

#include "Platform/Layers/Layer.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

class SelectionLayerRecordingDelegate : public SelectionLayerDelegate
{
public:
    std::optional<QRectF> constrainFrame(const QRectF &frame, bool draggingACorner) override
    {
        calls.push_back({frame, draggingACorner});
        if (!clipTo)
            return std::nullopt;
        return draggingACorner ? frame : frame.intersected(*clipTo);
    }
    std::vector<std::pair<QRectF, bool>> calls;
    std::optional<QRectF> clipTo;
};

class SelectionLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = plat::Layer::layer();
        m_root->setBounds(QRectF(0, 0, 400, 300));
        m_selected = plat::Layer::layer();
        m_selected->setName(QStringLiteral("selection"));
        m_selected->setFrame(QRectF(50, 50, 200, 100));
        m_root->addSublayer(m_selected);
        m_layer = SelectionLayer::create();
        m_layer->setName(QStringLiteral("selectionBox"));
        m_layer->setFrame(m_root->bounds());
        m_root->addSublayer(m_layer);
        m_layer->setShowSelectionHandles(true);
        m_layer->setDarkenAroundSelectionArea(true);
        m_layer->setSelectedLayer(m_selected);
        settle();
    }

    // Lays out and draws the tree, which also places the handles.
    QImage settle() { return m_root->renderToImage(1.0); }

    // One drag from `from` to `to`.
    bool drag(QPointF from, QPointF to)
    {
        m_layer->mouseDown(from);
        m_layer->trackMouseMovement(to);
        return m_layer->mouseUp(to);
    }

    plat::LayerPtr m_root;
    plat::LayerPtr m_selected;
    std::shared_ptr<SelectionLayer> m_layer;
};

} // namespace

TEST_F(SelectionLayerTest, HandlesSitOnTheRectangleAndOverlapsGoToTheLowerIndex)
{
    const auto handles = m_layer->cornerLayers();
    ASSERT_EQ(handles.size(), 8u);
    // The outline's corners: top row and right column one point inside.
    const QPointF expected[8] = {{50, 50},   {150, 50},  {249, 50}, {249, 99.5},
                                 {249, 149}, {150, 149}, {50, 149}, {50, 99.5}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(handles[std::size_t(i)]->position().x(), expected[i].x(), 0.51);
        EXPECT_NEAR(handles[std::size_t(i)]->position().y(), expected[i].y(), 0.51);
        EXPECT_EQ(handles[std::size_t(i)]->bounds().size(), QSizeF(16, 16));
        EXPECT_FLOAT_EQ(handles[std::size_t(i)]->opacity(), 1.0f);
    }
    // 7 points off in both axes is on the handle; 9 is not.
    EXPECT_EQ(m_layer->findCornerLayerUnderPoint(QPointF(57, 57)), handles[0]);
    EXPECT_FALSE(m_layer->findCornerLayerUnderPoint(QPointF(59, 50)) == handles[0]);
    EXPECT_FALSE(m_layer->isOverSelectionHandle(QPointF(100, 100)));
    EXPECT_TRUE(m_layer->isOverSelectionBoxLayer(QPointF(100, 100)));
    EXPECT_FALSE(m_layer->isOverSelectionBoxLayer(QPointF(300, 100)));

    // A rectangle narrower than a handle: the bottom-left wins over bottom-mid.
    m_selected->setFrame(QRectF(50, 50, 10, 100));
    m_layer->trackSelectedLayer();
    settle();
    EXPECT_EQ(m_layer->findCornerLayerUnderPoint(QPointF(55, 50)), m_layer->cornerLayers()[0]);

    // Cursors by index, with the highlight behind the ring.
    m_selected->setFrame(QRectF(50, 50, 200, 100));
    m_layer->trackSelectedLayer();
    settle();
    EXPECT_EQ(m_layer->setCursorToCorrectForCorner(QPointF(150, 50))->shape(), Qt::SizeVerCursor);
    EXPECT_EQ(m_layer->cornerLayers()[1]->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(m_layer->setCursorToCorrectForCorner(QPointF(249, 99))->shape(), Qt::SizeHorCursor);
    EXPECT_FALSE(m_layer->cornerLayers()[1]->backgroundColor().isValid());
    EXPECT_EQ(m_layer->setCursorToCorrectForCorner(QPointF(50, 50))->shape(), Qt::BitmapCursor);
    EXPECT_FALSE(m_layer->setCursorToCorrectForCorner(QPointF(100, 100)));
}

TEST_F(SelectionLayerTest, ResizingMovingAndClicking)
{
    struct Case
    {
        const char *name;
        QPointF from;
        QPointF to;
        QRectF frame;
    };
    const Case cases[] = {
        {"bottom-mid down by 10 and sideways", {150, 50}, {170, 40}, {50, 40, 200, 110}},
        {"right-mid right by 20", {249, 99}, {269, 120}, {50, 50, 220, 100}},
        {"bottom-left right and up", {50, 50}, {60, 70}, {60, 70, 190, 80}},
        {"top-right right and up", {249, 149}, {259, 159}, {50, 50, 210, 110}},
        {"move", {100, 100}, {110, 95}, {60, 45, 200, 100}},
        {"click on a handle", {249, 149}, {249, 149}, {50, 50, 200, 100}},
        {"click inside", {100, 100}, {100, 100}, {50, 50, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_selected->setFrame(QRectF(50, 50, 200, 100));
        m_layer->trackSelectedLayer();
        settle();
        EXPECT_TRUE(drag(c.from, c.to));
        EXPECT_EQ(m_selected->frame(), c.frame);
        EXPECT_EQ(m_selected->anchorPoint(), QPointF(0.5, 0.5)); // re-anchoring undone
        EXPECT_FALSE(m_layer->isDraggingHandle());
        EXPECT_FALSE(m_layer->selectedHandle());
    }
    // A mouse-up without a drag changes nothing.
    EXPECT_FALSE(m_layer->mouseUp(QPointF(10, 10)));
}

TEST_F(SelectionLayerTest, DrawingANewRectangleFollowsTheQuadrant)
{
    // Outside the rectangle (50, 50, 200, 100).
    m_layer->mouseDown(QPointF(330, 200));
    EXPECT_TRUE(m_layer->isDrawingSelection());
    EXPECT_EQ(m_selected->frame(), QRectF(330, 200, 0, 0));
    m_layer->trackMouseMovement(QPointF(290, 230));
    EXPECT_EQ(m_layer->indexOfHandle(m_layer->selectedHandle().get()), 6);
    EXPECT_EQ(m_selected->frame(), QRectF(290, 200, 40, 30));
    // Handles are hidden while drawing.
    settle();
    for (const auto &handle : m_layer->cornerLayers())
        EXPECT_FLOAT_EQ(handle->opacity(), 0.0f);
    // Back across the start: the corner of the new quadrant, grown from the start.
    m_layer->trackMouseMovement(QPointF(350, 190));
    EXPECT_EQ(m_layer->indexOfHandle(m_layer->selectedHandle().get()), 2);
    EXPECT_EQ(m_selected->frame(), QRectF(330, 190, 20, 10));
    EXPECT_TRUE(m_layer->mouseUp(QPointF(350, 190)));
    EXPECT_EQ(m_selected->frame(), QRectF(330, 190, 20, 10));
    EXPECT_EQ(m_selected->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_FALSE(m_layer->isDrawingSelection());

    // A click outside without movement leaves an empty rectangle there; with
    // drawing off it does nothing.
    EXPECT_TRUE(drag(QPointF(300, 250), QPointF(300, 250)));
    EXPECT_EQ(m_selected->frame(), QRectF(300, 250, 0, 0));
    m_layer->setCanDrawSelectionArea(false);
    EXPECT_FALSE(drag(QPointF(20, 20), QPointF(40, 40)));
    EXPECT_EQ(m_selected->frame(), QRectF(300, 250, 0, 0));
}

TEST_F(SelectionLayerTest, KeepingTheRatioHidesEdgeHandles)
{
    m_layer->setKeepAspectRatio(true);
    EXPECT_DOUBLE_EQ(m_layer->aspectRatio(), 2.0);
    settle();
    const auto handles = m_layer->cornerLayers();
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(handles[i]->opacity(), i % 2 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_FALSE(m_layer->findCornerLayerUnderPoint(QPointF(150, 50))); // the hidden bottom-mid
    // No gaps at the midpoints: four segments.
    const auto corners = m_layer->cornersForDrawing(true);
    EXPECT_EQ(m_layer->pathWithLines(*corners).elementCount(), 4 * 2 + 1);

    EXPECT_TRUE(drag(QPointF(249, 149), QPointF(269, 149)));
    EXPECT_EQ(m_selected->frame(), QRectF(50, 50, 220, 110));
    m_selected->setFrame(QRectF(50, 50, 200, 100));
    m_layer->trackSelectedLayer();
    settle();
    EXPECT_TRUE(drag(QPointF(249, 50), QPointF(269, 50)));
    EXPECT_EQ(m_selected->frame(), QRectF(50, 40, 220, 110));
}

TEST_F(SelectionLayerTest, DelegateConstrainsEveryNewFrame)
{
    auto delegate = std::make_shared<SelectionLayerRecordingDelegate>();
    delegate->clipTo = QRectF(0, 0, 260, 300);
    m_layer->setSelectionInfoDelegate(delegate);
    drag(QPointF(100, 100), QPointF(130, 100)); // a move
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_TRUE(delegate->calls.back().second);
    EXPECT_EQ(m_selected->frame(), QRectF(80, 50, 200, 100));
    m_selected->setFrame(QRectF(50, 50, 200, 100));
    m_layer->trackSelectedLayer();
    settle();
    drag(QPointF(249, 99), QPointF(299, 99)); // a resize past the clip
    EXPECT_FALSE(delegate->calls.back().second);
    EXPECT_EQ(m_selected->frame(), QRectF(50, 50, 210, 100));
}

TEST_F(SelectionLayerTest, DimmingLeavesTheRectangleAndTheTopBandClear)
{
    m_layer->setDarkness(0.65f);
    m_layer->setInsetFromTopForDarkSelectionArea(24);
    m_layer->setShowSelectionHandles(false);
    m_selected->setFrame(QRectF(50, 50, 200, 260)); // top edge inside the band
    m_layer->trackSelectedLayer();
    const QImage image = m_layer->darkLayer()->renderToImage(1.0);
    ASSERT_FALSE(image.isNull());
    // Image rows run top-down; layer y runs bottom-up.
    const auto alphaAt = [&image](int x, int y) { return qAlpha(image.pixel(x, image.height() - 1 - y)); };
    EXPECT_NEAR(alphaAt(10, 10), 166, 2); // left of the rectangle
    EXPECT_NEAR(alphaAt(300, 100), 166, 2); // right of it
    EXPECT_NEAR(alphaAt(100, 20), 166, 2); // below it
    EXPECT_EQ(alphaAt(100, 100), 0); // inside
    EXPECT_EQ(alphaAt(10, 290), 0); // the top band
}

TEST_F(SelectionLayerTest, OutlineEndsSitOnHalfOrWholePoints)
{
    const auto corners = m_layer->cornersForDrawing(true);
    ASSERT_TRUE(corners);
    m_layer->setLineWidth(3.0);
    const QPointF odd = m_layer->pointAlongLine(0, corners->bottomLeft(), corners->bottomMid());
    EXPECT_DOUBLE_EQ(odd.x(), 62.5); // 12 points from the handle's centre
    EXPECT_DOUBLE_EQ(odd.y(), 50.5);
    m_layer->setLineWidth(2.0);
    const QPointF even = m_layer->pointAlongLine(1, corners->bottomLeft(), corners->bottomMid());
    EXPECT_DOUBLE_EQ(even.x(), 138.0);
    EXPECT_DOUBLE_EQ(even.y(), 50.0);
    // Eight segments with gaps at the handles.
    EXPECT_EQ(m_layer->pathWithLines(*corners).elementCount(), 8 * 2 + 1);
}

TEST_F(SelectionLayerTest, DashedLineAndDimmedDrags)
{
    m_layer->setUseDashedLine(true);
    EXPECT_FLOAT_EQ(m_layer->spacing(), 0.0f);
    EXPECT_TRUE(m_layer->hasPhaseChangeTimer());
    m_layer->setUseDashedLine(false);
    EXPECT_FLOAT_EQ(m_layer->spacing(), 12.0f);
    EXPECT_FALSE(m_layer->hasPhaseChangeTimer());

    m_layer->setDimLinesAndHideHandlesOnDrag(true);
    m_layer->mouseDown(QPointF(100, 100));
    m_layer->trackMouseMovement(QPointF(105, 100));
    settle();
    for (const auto &handle : m_layer->cornerLayers())
        EXPECT_FLOAT_EQ(handle->opacity(), 0.0f);
    m_layer->mouseUp(QPointF(105, 100));
    m_layer->trackSelectedLayer();
    settle();
    EXPECT_FLOAT_EQ(m_layer->cornerLayers()[0]->opacity(), 1.0f);

    // Without a selected layer it is hidden and its handles vanish.
    m_layer->setSelectedLayer(nullptr);
    settle();
    EXPECT_FLOAT_EQ(m_layer->opacity(), 0.0f);
    EXPECT_FALSE(m_layer->cornersForDrawing(true));
    for (const auto &handle : m_layer->cornerLayers())
        EXPECT_FLOAT_EQ(handle->opacity(), 0.0f);
}
