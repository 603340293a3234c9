// The widget that shows a layer tree: the y flip at the widget, hit testing
// and conversion from widget points, repainting only what changed, and
// animations reaching the screen.
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/LayerMediaClock.h"
#include "Platform/Layers/TextLayer.h"
#include "Platform/Layers/Transaction.h"

#include "tests/Platform/Layers/FilledLayer.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <functional>

using plat::Layer;
using plat::LayerHostWidget;
using plat::LayerPtr;
using plat::Transaction;
using vktest::filledLayer;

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
        host->installEventFilter(&paints);
        host->show();
        ASSERT_TRUE(vktest::waitUntil([this] { return !host->lastPaintedRegion().isEmpty(); }, 5000));
        // A window just shown may be exposed again (its map, then its
        // configuration): a whole repaint that a case would take for its own.
        // The cases start once 200 ms pass without a paint.
        int seen = paints.count;
        QElapsedTimer quiet;
        quiet.start();
        ASSERT_TRUE(vktest::waitUntil(
            [&] {
                if (paints.count != seen) {
                    seen = paints.count;
                    quiet.restart();
                }
                return quiet.elapsed() >= 200;
            },
            5000))
            << "the shown window never stopped repainting";
    }

    // Counts the host's paint events.
    struct PaintCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };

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

    PaintCounter paints;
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

TEST_F(LayerHostWidgetTest, AChangeInsideAMaskRepaintsTheLayerItMasks)
{
    // A blue box shown through a mask whose one opaque sublayer covers its
    // left half; the mask itself is clear.
    Transaction::begin();
    Transaction::setDisableActions(true);
    LayerPtr masked = addBox(QRectF(100, 0, 40, 40), Qt::blue, QStringLiteral("masked"));
    LayerPtr mask = Layer::layer();
    mask->setFrame(QRectF(0, 0, 40, 40));
    LayerPtr opening = Layer::layer();
    opening->setFrame(QRectF(0, 0, 20, 40));
    opening->setBackgroundColor(Qt::black);
    mask->addSublayer(opening);
    masked->setMask(mask);
    Transaction::commit();
    nextPaint();
    EXPECT_EQ(pixel(110, 80), QColor(Qt::blue));
    EXPECT_EQ(pixel(130, 80), QColor(Qt::white));

    // The opening moves to the right half: the host learns it through the
    // mask's owner and shows the other half.
    Transaction::begin();
    Transaction::setDisableActions(true);
    opening->setPosition(QPointF(30, 20));
    Transaction::commit();
    const int paintsBefore = paints.count;
    const QRegion painted = nextPaint();
    EXPECT_GT(paints.count, paintsBefore) << "the host never repainted by itself";
    EXPECT_TRUE(painted.contains(QPoint(110, 80)));
    EXPECT_EQ(pixel(110, 80), QColor(Qt::white));
    EXPECT_EQ(pixel(130, 80), QColor(Qt::blue));

    // A mask taken off no longer reaches the layer it masked, nor the host.
    masked->setMask(nullptr);
    EXPECT_EQ(opening->rootLayer(), mask);
    EXPECT_EQ(LayerHostWidget::hostOfLayer(*opening), nullptr);
}

TEST(LayerTreeTest, ALayerOutlivingItsSuperlayerStandsAlone)
{
    LayerPtr kept = Layer::layer();
    {
        LayerPtr parent = Layer::layer();
        LayerPtr grandparent = Layer::layer();
        grandparent->addSublayer(parent);
        parent->addSublayer(kept);
        ASSERT_EQ(kept->rootLayer(), grandparent);
        ASSERT_TRUE(kept->isDescendantOf(*grandparent));
    }
    // Both went with their last references: the kept layer is a root of
    // its own and its changes walk up to nothing.
    EXPECT_EQ(kept->superlayer(), nullptr);
    EXPECT_EQ(kept->rootLayer(), kept);
    kept->setPosition(QPointF(5, 5));
    LayerPtr other = Layer::layer();
    other->addSublayer(kept);
    EXPECT_EQ(kept->superlayer(), other);
    EXPECT_EQ(kept->rootLayer(), other);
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

// A timeline-like tree shown twice: by a host that keeps and moves its
// picture and by a plain one. Rows of rounded, bordered blocks (some with
// pictures, text or a shadow) scroll inside a rounded clip, under a line
// and a shadowed strip that stay.
struct ScrollingTree
{
    LayerPtr root = Layer::layer();
    LayerPtr line = Layer::layer();
    std::vector<LayerPtr> blocks;
    LayerPtr clip = Layer::layer();

    // translucent: the root lets the window show through, as the
    // timeline's does.
    explicit ScrollingTree(bool translucent)
    {
        Transaction::begin();
        Transaction::setDisableActions(true);
        root->setBackgroundColor(translucent ? QColor(0, 0, 0, 204) : QColor(40, 42, 48));
        root->setCornerRadius(5);
        clip->setFrame(QRectF(10.5, 8, 300, 104));
        clip->setMasksToBounds(true);
        clip->setCornerRadius(6);
        clip->setBackgroundColor(QColor(60, 62, 70));
        clip->setBorderWidth(1);
        clip->setBorderColor(QColor(200, 200, 210));
        root->addSublayer(clip);
        QImage picture(24, 16, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor(x * 10, y * 15, 128));
        for (int row = 0; row < 3; ++row) {
            LayerPtr band = Layer::layer();
            band->setFrame(QRectF(0, 4.5 + row * 33.25, 300, 30));
            band->setBackgroundColor(QColor(70 + row * 10, 70, 80));
            band->setCornerRadius(3);
            clip->addSublayer(band);
            for (int i = 0; i < 12; ++i) {
                LayerPtr block = (row == 2 && i % 4 == 1) ? LayerPtr(textBlock(i)) : Layer::layer();
                // Rows 0 and 1 at binary fractions of a pixel (they move
                // exactly), row 2 at decimal ones.
                if (row < 2)
                    block->setFrame(QRectF(-60.25 + i * 41.75 + row * 0.5, 6 + row * 33, 37.25, 26));
                else
                    block->setFrame(QRectF(-60.3 + i * 41.7 + 0.45, 6 + row * 33, 37.3, 26));
                block->setBackgroundColor(QColor::fromHsv((row * 90 + i * 25) % 360, 140, 210));
                block->setCornerRadius(4);
                block->setBorderWidth(1);
                block->setBorderColor(QColor(0, 0, 0, 150));
                if (row == 1 && i % 3 == 0) {
                    LayerPtr thumbnail = Layer::layer();
                    thumbnail->setFrame(QRectF(3.25, 4.5, 24, 16));
                    thumbnail->setContents(picture);
                    block->addSublayer(thumbnail);
                }
                if (row == 0 && i == 5) {
                    block->setShadowOpacity(0.8f);
                    block->setShadowRadius(3);
                    block->setShadowOffset(QSizeF(2, -2));
                }
                clip->addSublayer(block);
                blocks.push_back(block);
            }
        }
        line->setFrame(QRectF(150.5, 0, 1, 120));
        line->setBackgroundColor(QColor(255, 60, 60));
        root->addSublayer(line);
        LayerPtr strip = Layer::layer();
        strip->setFrame(QRectF(200, 70, 60, 30));
        strip->setBackgroundColor(QColor(255, 255, 255, 90));
        strip->setShadowOpacity(0.5f);
        strip->setShadowRadius(2);
        root->addSublayer(strip);
        Transaction::commit();
    }

    static std::shared_ptr<plat::TextLayer> textBlock(int i)
    {
        auto text = plat::TextLayer::layer();
        text->setString(QStringLiteral("Title %1").arg(i));
        text->setFontSize(11);
        text->setForegroundColor(Qt::white);
        return text;
    }

    struct Step
    {
        double by; // every block moves this far
        int recolour = -1; // a block that also changes colour
        bool replace = false; // a block leaves and a new one comes
        double lineBy = 0; // the line moves as well
    };

    void apply(const Step &step)
    {
        Transaction::begin();
        Transaction::setDisableActions(true);
        for (const LayerPtr &block : blocks)
            block->setPosition(block->position() + QPointF(step.by, 0));
        if (step.recolour >= 0)
            blocks[std::size_t(step.recolour)]->setBackgroundColor(QColor(250, 240, 20));
        if (step.replace) {
            blocks[7]->removeFromSuperlayer();
            LayerPtr fresh = Layer::layer();
            fresh->setFrame(QRectF(120.2, 40, 30, 20));
            fresh->setBackgroundColor(QColor(20, 250, 120));
            fresh->setCornerRadius(4);
            clip->addSublayer(fresh);
            blocks[7] = fresh;
        }
        line->setPosition(line->position() + QPointF(step.lineBy, 0));
        Transaction::commit();
    }
};

QImage shownBy(LayerHostWidget &host) { return host.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

double areaOf(const QRegion &region)
{
    double area = 0;
    for (const QRect &r : region)
        area += double(r.width()) * r.height();
    return area;
}

// Pixels that differ between two pictures of the same size, and the first.
int differingPixels(const QImage &a, const QImage &b, QPoint *first)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
                *first = QPoint(x, y);
    return differing;
}

// The same tree twice, shown by a host that keeps and moves its picture and
// by a reference host that the tests make draw everything again.
template <class Tree> struct TwoHostsOf
{
    template <class... Args>
    explicit TwoHostsOf(Args... args)
        : moving(args...)
        , plain(args...)
    {
        for (LayerHostWidget *host : {&keeping, &reference}) {
            host->setKeepsPicture(true);
            host->resize(320, 120);
        }
        keeping.setRootLayer(moving.root);
        reference.setRootLayer(plain.root);
        keeping.show();
        reference.show();
    }
    // Whether the keeping host has painted once.
    bool painted()
    {
        return vktest::waitUntil([&] { return !keeping.lastPaintedRegion().isEmpty(); }, 5000);
    }
    // What the reference shows, its whole picture drawn again.
    QImage drawnAnew()
    {
        reference.setKeepsPicture(false);
        reference.setKeepsPicture(true);
        return shownBy(reference);
    }

    Tree moving;
    Tree plain;
    LayerHostWidget keeping;
    LayerHostWidget reference;
};
using TwoHosts = TwoHostsOf<ScrollingTree>;

TEST(LayerHostPictureTest, AScrolledPictureShowsEveryPixelAsDrawingItAllAgain)
{
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "translucent root" : "opaque root");
        TwoHosts hosts(translucent);
        ASSERT_TRUE(hosts.painted());
        ScrollingTree &moving = hosts.moving;
        ScrollingTree &plain = hosts.plain;
        LayerHostWidget &keeping = hosts.keeping;
        LayerHostWidget &reference = hosts.reference;
        // The reference draws its whole picture again for every look.
        const auto drawnAnew = [&] { return hosts.drawnAnew(); };
        QPoint first;
        ASSERT_EQ(differingPixels(shownBy(keeping), drawnAnew(), &first), 0);
        {
            // Kept or not, the host shows the same pixels, text and rounded
            // corners included.
            ScrollingTree direct(translucent);
            LayerHostWidget straight;
            straight.resize(320, 120);
            straight.setRootLayer(direct.root);
            straight.show();
            EXPECT_EQ(differingPixels(shownBy(keeping), shownBy(straight), &first), 0)
                << "first at " << first.x() << "," << first.y();
        }

        struct Row
        {
            const char *what;
            ScrollingTree::Step step;
            bool moves; // the picture is moved rather than drawn again
        };
        const Row rows[] = {
            {"left by 37", {-37}, true},
            {"right by 12, one block recoloured", {12, 4}, true},
            {"left by 5, one block replaced", {-5, -1, true}, true},
            {"right by half a pixel", {10.5}, false},
            {"left by 64", {-64}, true},
            {"right by 3 while the line moves by 7", {3, -1, false, 7}, true},
            {"right by 30", {30}, true},
        };
        const double whole = 320.0 * 120.0;
        for (const Row &row : rows) {
            SCOPED_TRACE(row.what);
            moving.apply(row.step);
            plain.apply(row.step);
            const QPoint movedBefore = keeping.lastPictureMove();
            keeping.flushPendingChanges();
            reference.flushPendingChanges();
            const QImage shown = shownBy(keeping);
            const double drawn = areaOf(keeping.lastDrawnRegion());
            EXPECT_EQ(differingPixels(shown, drawnAnew(), &first), 0) << "first at " << first.x() << "," << first.y();
            if (row.moves) {
                EXPECT_EQ(keeping.lastPictureMove(), QPoint(int(row.step.by), 0));
                // The moved picture saves most of the drawing.
                EXPECT_LT(drawn, 0.5 * whole);
            } else {
                EXPECT_EQ(keeping.lastPictureMove(), movedBefore);
                EXPECT_GT(drawn, 0.5 * whole);
            }
        }
    }
}

// Of the layers changed between two looks, the one placed first in memory
// counts as much as the others: here it alone leaves the scroll (it moves
// further and is recoloured) and must be drawn again where it now lies.
TEST(LayerHostPictureTest, EveryChangedLayerIsDrawnWhereItNowLies)
{
    TwoHosts hosts(false);
    ASSERT_TRUE(hosts.painted());
    LayerHostWidget &keeping = hosts.keeping;
    QPoint first;
    ASSERT_EQ(differingPixels(shownBy(keeping), shownBy(hosts.reference), &first), 0);
    // Whichever block lies lowest in memory, and its twin.
    const std::size_t lowest = std::size_t(
        std::min_element(hosts.moving.blocks.begin(), hosts.moving.blocks.end(),
                         [](const LayerPtr &a, const LayerPtr &b) { return a.get() < b.get(); })
        - hosts.moving.blocks.begin());
    for (const double by : {-5.0, 12.0}) {
        SCOPED_TRACE(by);
        for (ScrollingTree *tree : {&hosts.moving, &hosts.plain}) {
            Transaction::begin();
            Transaction::setDisableActions(true);
            for (std::size_t i = 0; i < tree->blocks.size(); ++i)
                tree->blocks[i]->setPosition(tree->blocks[i]->position() + QPointF(i == lowest ? by + 20 : by, 0));
            tree->blocks[lowest]->setBackgroundColor(QColor(250, 240, 20));
            Transaction::commit();
        }
        keeping.flushPendingChanges();
        EXPECT_EQ(keeping.lastPictureMove(), QPoint(int(by), 0));
        EXPECT_EQ(differingPixels(shownBy(keeping), hosts.drawnAnew(), &first), 0)
            << "first at " << first.x() << "," << first.y();
    }
}

// A scroll that moves one container of blocks (as the timeline moves the
// layer holding its segments): the measure slides the blocks that did not
// change without visiting what they hold, which takes the slide when next
// read. Whatever inside changes, in the same flush as a slide or after
// slides nothing read, is drawn where it was in the moved picture and where
// it now lies.
struct SlidingContainer
{
    LayerPtr root = Layer::layer();
    LayerPtr content = Layer::layer();
    std::vector<LayerPtr> blocks; // each holds a badge, which holds a dot, and a stripe
    std::vector<LayerPtr> badges;
    std::vector<LayerPtr> dots;

    SlidingContainer()
    {
        Transaction::begin();
        Transaction::setDisableActions(true);
        root->setBackgroundColor(QColor(40, 42, 48));
        LayerPtr clip = Layer::layer();
        clip->setFrame(QRectF(8, 6, 300, 100));
        clip->setMasksToBounds(true);
        clip->setBackgroundColor(QColor(60, 62, 70));
        root->addSublayer(clip);
        // Of no size, as the timeline's: only what it holds draws.
        content->setFrame(QRectF(0, 0, 0, 0));
        clip->addSublayer(content);
        for (int i = 0; i < 16; ++i) {
            LayerPtr block = Layer::layer();
            block->setFrame(QRectF(-60.25 + (i / 2) * 44.5, 8 + (i % 2) * 46, 38, 36));
            block->setBackgroundColor(QColor::fromHsv((i * 23) % 360, 140, 210));
            block->setCornerRadius(4);
            block->setBorderWidth(1);
            block->setBorderColor(QColor(0, 0, 0, 150));
            const LayerPtr badge = filledLayer(QRectF(4, 4, 18, 14), QColor(250, 250, 250), block);
            const LayerPtr dot = filledLayer(QRectF(3, 3, 6, 6), QColor(200, 30, 30), badge);
            dot->setCornerRadius(3);
            // A block never left without sublayers: one with none is drawn
            // from its kept drawing, which may differ from drawing it
            // directly by a shade at its edges.
            filledLayer(QRectF(4, 26, 30, 4), QColor(30, 30, 30), block);
            content->addSublayer(block);
            blocks.push_back(block);
            badges.push_back(badge);
            dots.push_back(dot);
        }
        Transaction::commit();
    }
};

TEST(LayerHostPictureTest, ChangesInsideASlidContainerAreDrawnWhereTheyNowLie)
{
    TwoHostsOf<SlidingContainer> hosts;
    ASSERT_TRUE(hosts.painted());
    LayerHostWidget &keeping = hosts.keeping;
    const auto drawnAnew = [&] { return hosts.drawnAnew(); };
    QPoint first;
    ASSERT_EQ(differingPixels(shownBy(keeping), drawnAnew(), &first), 0);

    struct Step
    {
        const char *what;
        double by; // the container moves this far
        std::function<void(SlidingContainer &)> inside; // in the same flush
    };
    const Step steps[] = {
        {"the container moves", -37, {}},
        {"the container moves while a badge inside moves and another is recoloured", 21,
         [](SlidingContainer &t) {
             t.badges[5]->setPosition(t.badges[5]->position() + QPointF(9, 5));
             t.badges[6]->setBackgroundColor(QColor(20, 220, 90));
         }},
        {"the container moves again", -14, {}},
        {"a dot moves after two slides nothing read", 0,
         [](SlidingContainer &t) { t.dots[9]->setPosition(t.dots[9]->position() + QPointF(7, 0)); }},
        {"the container moves while a block inside leaves", 12,
         [](SlidingContainer &t) { t.blocks[10]->removeFromSuperlayer(); }},
        {"the container moves", -25, {}},
        {"a badge goes over to another block", 0, [](SlidingContainer &t) { t.blocks[3]->addSublayer(t.badges[12]); }},
        {"the container moves while a block joins it", 30,
         [](SlidingContainer &t) {
             LayerPtr fresh = Layer::layer();
             fresh->setFrame(QRectF(150.5, 30, 30, 20));
             fresh->setBackgroundColor(QColor(20, 250, 120));
             t.content->addSublayer(fresh);
         }},
        {"the container moves", 17, {}},
        {"a dot deep inside is recoloured after a slide", 0,
         [](SlidingContainer &t) { t.dots[2]->setBackgroundColor(QColor(30, 30, 200)); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        for (SlidingContainer *tree : {&hosts.moving, &hosts.plain}) {
            Transaction::begin();
            Transaction::setDisableActions(true);
            tree->content->setPosition(tree->content->position() + QPointF(step.by, 0));
            if (step.inside)
                step.inside(*tree);
            Transaction::commit();
        }
        keeping.flushPendingChanges();
        if (step.by != 0)
            EXPECT_EQ(keeping.lastPictureMove(), QPoint(int(step.by), 0));
        EXPECT_EQ(differingPixels(shownBy(keeping), drawnAnew(), &first), 0)
            << "first at " << first.x() << "," << first.y();
    }
}

// A hidden layer shows nothing wherever it is: changes that leave it hidden
// ask for no paint, and once shown it (and what it holds) is drawn where it
// now lies, as drawing everything again draws it.
TEST(LayerHostPictureTest, AHiddenLayerChangedWhileHiddenShowsWhereItNowLies)
{
    struct Tree
    {
        LayerPtr root = Layer::layer();
        LayerPtr hidden;
        Tree()
        {
            Transaction::begin();
            Transaction::setDisableActions(true);
            root->setFrame(QRectF(0, 0, 320, 120));
            root->setBackgroundColor(QColor(40, 42, 48));
            filledLayer(QRectF(20, 20, 80, 40), QColor(90, 140, 220), root);
            hidden = filledLayer(QRectF(140, 30, 40, 30), QColor(230, 200, 40), root);
            hidden->setHidden(true);
            filledLayer(QRectF(5, 5, 10, 10), QColor(200, 30, 30), hidden);
            Transaction::commit();
        }
    };
    Tree moving, plain;
    LayerHostWidget keeping;
    keeping.setKeepsPicture(true);
    keeping.resize(320, 120);
    keeping.setRootLayer(moving.root);
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    keeping.installEventFilter(&paints);
    keeping.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return !keeping.lastPaintedRegion().isEmpty(); }, 5000));
    // The same tree drawn from scratch, without a host's measures.
    const auto drawnAnew = [&] { return plain.root->renderToImage(1.0).convertToFormat(QImage::Format_ARGB32); };
    QPoint first;
    ASSERT_EQ(differingPixels(shownBy(keeping), drawnAnew(), &first), 0);
    const auto apply = [&](const std::function<void(Tree &)> &change) {
        for (Tree *tree : {&moving, &plain}) {
            Transaction::begin();
            Transaction::setDisableActions(true);
            change(*tree);
            Transaction::commit();
        }
        keeping.flushPendingChanges();
    };

    // Moved, resized and recoloured while hidden: nothing to paint.
    QCoreApplication::processEvents();
    const int paintsBefore = paints.count;
    apply([](Tree &t) {
        t.hidden->setFrame(QRectF(200, 50, 60, 40));
        t.hidden->setBackgroundColor(QColor(40, 220, 120));
    });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(paints.count, paintsBefore) << "a change that leaves a layer hidden paints nothing";

    struct Step
    {
        const char *what;
        std::function<void(Tree &)> change;
    };
    const Step steps[] = {
        {"shown", [](Tree &t) { t.hidden->setHidden(false); }},
        {"hidden as it moves",
         [](Tree &t) {
             t.hidden->setHidden(true);
             t.hidden->setPosition(QPointF(60, 70));
         }},
        {"moved while hidden, then shown", [](Tree &t) { t.hidden->setPosition(QPointF(250, 40)); }},
        {"shown", [](Tree &t) { t.hidden->setHidden(false); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        apply(step.change);
        EXPECT_EQ(differingPixels(shownBy(keeping), drawnAnew(), &first), 0)
            << "first at " << first.x() << "," << first.y();
    }
}

// An animation seen by one measure and over by the next, with no tick of
// the animation clock between them (the main thread was busy), while the
// picture moves: the animated layer is drawn as it now is, both where the
// moved picture showed it and where it now lies.
TEST(LayerHostPictureTest, AnimatedLayersAreDrawnAgainWhenThePictureMoves)
{
    double now = 100;
    plat::setLayerMediaTimeSource([&now] { return now; });
    struct Case
    {
        const char *what;
        double later; // seconds after the animation began, at the scroll
    };
    for (const Case &c : {Case {"over", 1.0}, Case {"half way", 0.125}}) {
        SCOPED_TRACE(c.what);
        TwoHosts hosts(false);
        ASSERT_TRUE(hosts.painted());
        QPoint first;
        for (ScrollingTree *tree : {&hosts.moving, &hosts.plain}) {
            Transaction::begin();
            Transaction::setAnimationDuration(0.25);
            tree->line->setBounds(QRectF(0, 0, 5, 60));
            Transaction::commit();
        }
        hosts.keeping.flushPendingChanges();
        hosts.reference.flushPendingChanges();
        ASSERT_EQ(differingPixels(shownBy(hosts.keeping), hosts.drawnAnew(), &first), 0);
        now += c.later;
        hosts.moving.apply({-37});
        hosts.plain.apply({-37});
        hosts.keeping.flushPendingChanges();
        EXPECT_EQ(hosts.keeping.lastPictureMove(), QPoint(-37, 0));
        EXPECT_EQ(differingPixels(shownBy(hosts.keeping), hosts.drawnAnew(), &first), 0)
            << "first at " << first.x() << "," << first.y();
        now += 1.0;
    }
    plat::setLayerMediaTimeSource({});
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

// Many small changes on a few rows of the widget (pictures fading in along
// some rows of a timeline): the paint draws on those rows only, never on
// the rows between them, and what the host shows is what drawing it all
// again shows.
TEST(LayerHostRegionTest, ChangesOnAFewRowsAreDrawnOnThoseRowsOnly)
{
    struct Case
    {
        const char *what;
        int every; // a tile every this many pixels along a row
        std::vector<int> changedRows;
        int changedPerRow; // the first tiles of each changed row (-1: all)
    };
    const Case cases[] = {
        {"100 tiles 3 px apart on two rows", 8, {1, 8}, -1},
        {"60 tiles 35 px apart on six rows", 40, {0, 2, 4, 6, 8, 10}, -1},
        {"a few tiles of one row", 8, {5}, 6},
    };
    constexpr int kRows = 11;
    const auto rowTop = [](int row) { return 2 + 9 * row; }; // widget space
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayerHostWidget host;
        host.setKeepsPicture(true);
        host.resize(400, 100);
        LayerPtr root = Layer::layer();
        std::vector<std::vector<LayerPtr>> rows(kRows);
        Transaction::begin();
        Transaction::setDisableActions(true);
        root->setBackgroundColor(QColor(40, 42, 48));
        for (int row = 0; row < kRows; ++row) {
            for (int x = 2; x + 5 <= 400; x += c.every) {
                LayerPtr tile = Layer::layer();
                // Layer space is y up: row 0 is the widget's top row.
                tile->setFrame(QRectF(x, 100 - rowTop(row) - 5, 5, 5));
                tile->setBackgroundColor(QColor::fromHsv((row * 30 + x) % 360, 150, 200));
                tile->setCornerRadius(1.5);
                tile->setBorderWidth(1);
                tile->setBorderColor(QColor(0, 0, 0, 150));
                root->addSublayer(tile);
                rows[std::size_t(row)].push_back(tile);
            }
        }
        Transaction::commit();
        host.setRootLayer(root);
        host.show();
        ASSERT_TRUE(vktest::waitUntil([&] { return !host.lastPaintedRegion().isEmpty(); }, 5000));
        host.repaint();

        Transaction::begin();
        Transaction::setDisableActions(true);
        QRegion changed;
        int changedCount = 0;
        std::vector<QRect> untouched;
        for (int row = 0; row < kRows; ++row) {
            const bool rowChanges = std::find(c.changedRows.begin(), c.changedRows.end(), row) != c.changedRows.end();
            const auto &tiles = rows[std::size_t(row)];
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const QRect shown(int(tiles[i]->frame().x()), rowTop(row), 5, 5);
                if (rowChanges && (c.changedPerRow < 0 || int(i) < c.changedPerRow)) {
                    tiles[i]->setBackgroundColor(QColor(250, 240, 20));
                    changed += shown;
                    ++changedCount;
                } else if (!rowChanges || c.changedPerRow >= 0) {
                    untouched.push_back(shown);
                }
            }
        }
        Transaction::commit();
        host.flushPendingChanges();
        // A whole paint: the kept picture shows all but what changed, which
        // is drawn from the tree.
        host.repaint();
        const QRegion drawn = host.lastDrawnRegion();
        EXPECT_TRUE(changed.subtracted(drawn).isEmpty());
        int untouchedDrawn = 0;
        QPoint firstUntouched;
        for (const QRect &r : untouched)
            if (drawn.intersects(r) && untouchedDrawn++ == 0)
                firstUntouched = r.topLeft();
        EXPECT_EQ(untouchedDrawn, 0) << "unchanged tiles drawn, the first at " << firstUntouched.x() << ","
                                     << firstUntouched.y();
        EXPECT_LE(host.lastPaintStatistics().layersDrawn, 1 + changedCount);
        const QImage shown = shownBy(host);
        host.setKeepsPicture(false);
        host.setKeepsPicture(true);
        QPoint first;
        EXPECT_EQ(differingPixels(shown, shownBy(host), &first), 0) << "first at " << first.x() << "," << first.y();
    }
}
