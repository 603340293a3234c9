// The widget that shows a layer tree: the y flip at the widget, hit testing
// and conversion from widget points, repainting only what changed, and
// animations reaching the screen.
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transaction.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

using plat::Layer;
using plat::LayerHostWidget;
using plat::LayerPtr;
using plat::Transaction;

namespace {

class LayerHostWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<LayerHostWidget>();
        host->resize(200, 100);
        root = Layer::layer();
        host->setRootLayer(root);
        // The set-up itself does not animate.
        Transaction::begin();
        Transaction::setDisableActions(true);
        root->setBackgroundColor(Qt::white);
        corner = addBox(QRectF(0, 0, 20, 20), Qt::red, QStringLiteral("corner"));
        for (int i = 0; i < 8; ++i)
            addBox(QRectF(30 + i * 20, 60, 15, 15), Qt::blue, QStringLiteral("tile%1").arg(i));
        Transaction::commit();
        host->show();
        ASSERT_TRUE(vktest::waitUntil([this] { return !host->lastPaintedRegion().isEmpty(); }, 5000));
    }

    LayerPtr addBox(const QRectF &frame, const QColor &colour, const QString &name)
    {
        LayerPtr layer = Layer::layer();
        layer->setFrame(frame);
        layer->setBackgroundColor(colour);
        layer->setName(name);
        root->addSublayer(layer);
        return layer;
    }

    QColor pixel(int x, int y) { return host->grab().toImage().pixelColor(x, y); }

    // Waits for the next paint of the host and answers its area (grab()
    // paints everything, so this is called before reading pixels).
    QRegion nextPaint()
    {
        previous = host->lastPaintedRegion();
        host->flushPendingChanges();
        QRegion painted;
        vktest::waitUntil(
            [&] {
                painted = host->lastPaintedRegion();
                return !painted.isEmpty() && painted != previous;
            },
            3000);
        return painted;
    }

    std::unique_ptr<LayerHostWidget> host;
    LayerPtr root;
    LayerPtr corner;
    QRegion previous;
};

TEST_F(LayerHostWidgetTest, RootFillsTheWidgetWithYUp)
{
    EXPECT_EQ(root->frame(), QRectF(0, 0, 200, 100));
    // Layer (0, 0) is the widget's bottom-left.
    EXPECT_EQ(pixel(5, 95), QColor(Qt::red));
    EXPECT_EQ(pixel(5, 5), QColor(Qt::white));
    EXPECT_EQ(host->hitTest(QPointF(5, 95)), corner);
    EXPECT_EQ(host->hitTest(QPointF(5, 5)), root);
    EXPECT_EQ(host->layerPointFromWidgetPoint(QPointF(5, 95), corner.get()), QPointF(5, 5));
    EXPECT_EQ(host->widgetPointFromLayerPoint(QPointF(0, 20), corner.get()), QPointF(0, 80));
    EXPECT_EQ(LayerHostWidget::hostOfLayer(*corner), host.get());
    // Resizing the widget resizes the root layer.
    host->resize(300, 120);
    EXPECT_EQ(root->frame(), QRectF(0, 0, 300, 120));
}

TEST_F(LayerHostWidgetTest, OneLayerChangeRepaintsOnlyItsArea)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    corner->setBackgroundColor(Qt::green);
    Transaction::commit();
    const QRegion painted = nextPaint();
    EXPECT_LE(painted.boundingRect().width(), 24);
    EXPECT_LE(painted.boundingRect().height(), 24);
    // The root (under it) and the corner were drawn; the tiles were not.
    EXPECT_LE(host->lastPaintStatistics().layersDrawn, 2);
    EXPECT_EQ(pixel(5, 95), QColor(Qt::green));

    // A move repaints where the layer was and where it is now.
    Transaction::begin();
    Transaction::setDisableActions(true);
    corner->setPosition(QPointF(110, 10));
    Transaction::commit();
    const QRegion moved = nextPaint();
    EXPECT_TRUE(moved.contains(QPoint(5, 95)));
    EXPECT_TRUE(moved.contains(QPoint(105, 95)));
    EXPECT_FALSE(moved.contains(QPoint(60, 30)));
    EXPECT_EQ(pixel(5, 95), QColor(Qt::white));
    EXPECT_EQ(pixel(105, 95), QColor(Qt::green));
}

TEST_F(LayerHostWidgetTest, APartialPaintLeavesOtherChangesForTheNextPaint)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    corner->setBackgroundColor(Qt::green);
    Transaction::commit();
    // Before the host asks for its own repaint, Qt paints another part of
    // the widget only (as an expose of a corner would).
    const QRect elsewhere(150, 0, 10, 10);
    host->repaint(elsewhere);
    ASSERT_EQ(host->lastPaintedRegion(), QRegion(elsewhere));
    // The changed layer is still painted on a later turn.
    EXPECT_TRUE(vktest::waitUntil([this] { return host->lastPaintedRegion().contains(QPoint(5, 95)); }, 3000));
    EXPECT_FALSE(host->lastPaintedRegion().contains(QPoint(60, 30)));
}

TEST_F(LayerHostWidgetTest, RemovedLayersLeaveNothingBehind)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    corner->removeFromSuperlayer();
    Transaction::commit();
    nextPaint();
    EXPECT_EQ(pixel(5, 95), QColor(Qt::white));
}

TEST_F(LayerHostWidgetTest, AnimationsReachTheScreenAndSettleOnTheModel)
{
    Transaction::begin();
    Transaction::setAnimationDuration(0.2);
    corner->setBackgroundColor(Qt::blue);
    Transaction::commit();
    ASSERT_TRUE(corner->animationForKey(QStringLiteral("backgroundColor")));
    ASSERT_TRUE(vktest::waitUntil([this] { return !corner->hasAnimations(); }, 5000));
    ASSERT_TRUE(vktest::waitUntil([this] { return pixel(5, 95) == QColor(Qt::blue); }, 2000));
}

// Accepts the host's backing scale.
class ScaleFollower : public plat::LayerDelegate
{
public:
    bool drawsLayer(const Layer &) const override { return false; }
    bool layerShouldInheritContentsScale(Layer &, double scale, QWidget *) override
    {
        offered = scale;
        return true;
    }
    double offered = 0;
};

TEST(LayerHostScaleTest, DelegatesMayTakeTheHostScale)
{
    auto follower = std::make_shared<ScaleFollower>();
    LayerPtr root = Layer::layer();
    LayerPtr child = Layer::layer();
    root->addSublayer(child);
    child->setDelegate(follower);
    child->setContentsScale(3.0);
    LayerHostWidget host;
    host.setRootLayer(root);
    EXPECT_EQ(follower->offered, host.devicePixelRatioF());
    EXPECT_EQ(child->contentsScale(), host.devicePixelRatioF());
    EXPECT_EQ(root->contentsScale(), 1.0);
}

} // namespace
