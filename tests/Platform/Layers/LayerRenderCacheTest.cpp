// Hosted painting composites unchanged layers from their cached drawing and
// skips layers outside every dirty rectangle: the pixels must be those of
// drawing the tree from scratch, before and after layers change and move,
// and sublayers that transformed ancestors bring into the area are drawn.
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/TextLayer.h"
#include "Platform/Layers/Transaction.h"

#include "tests/Platform/Layers/FilledLayer.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdlib>
#include <functional>

using plat::Layer;
using plat::LayerPtr;
using plat::LayerRenderer;
using vktest::filledLayer;

namespace {

const QSize kCacheTestSize(240, 120);

// Largest difference of any channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const uchar *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const uchar *>(b.constScanLine(y));
        for (int x = 0; x < a.width() * 4; ++x)
            largest = std::max(largest, std::abs(int(ra[x]) - int(rb[x])));
    }
    return largest;
}

class LayerRenderCacheTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        change([&] {
            root = Layer::layer();
            root->setFrame(QRectF(QPointF(0, 0), QSizeF(kCacheTestSize)));
            root->setBackgroundColor(Qt::white);
            for (int i = 0; i < 6; ++i) {
                LayerPtr tile = Layer::layer();
                tile->setFrame(QRectF(8.25 + i * 37.5, 10.5, 30, 22));
                tile->setBackgroundColor(QColor::fromHsv(i * 50, 200, 230));
                tile->setBorderColor(QColor(20, 20, 20, 200));
                tile->setBorderWidth(1.5);
                tile->setCornerRadius(5);
                root->addSublayer(tile);
                tiles.push_back(tile);
            }
            auto shape = plat::ShapeLayer::layer();
            shape->setFrame(QRectF(10, 50, 60, 40));
            QPainterPath path;
            path.addEllipse(QRectF(0, 0, 60, 40));
            shape->setPath(path);
            shape->setFillColor(QColor(0, 120, 255));
            root->addSublayer(shape);
            auto gradient = plat::GradientLayer::layer();
            gradient->setFrame(QRectF(80.5, 50, 60, 40));
            gradient->setColors({Qt::red, Qt::yellow});
            root->addSublayer(gradient);
            auto text = plat::TextLayer::layer();
            text->setFrame(QRectF(150, 50, 80, 30));
            text->setString(QStringLiteral("Clip 12"));
            root->addSublayer(text);
            QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
            picture.fill(QColor(0, 160, 0, 180));
            LayerPtr image = Layer::layer();
            image->setFrame(QRectF(10, 95, 16, 16));
            image->setContents(picture);
            root->addSublayer(image);
        });
        hosted = QImage(kCacheTestSize, QImage::Format_ARGB32_Premultiplied);
        hosted.fill(Qt::transparent);
    }

    template <class Change> static void change(Change &&apply)
    {
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        apply();
        plat::Transaction::commit();
    }

    // Measures and paints what changed into `hosted`, as the host widget does.
    LayerRenderer::PaintStatistics paintChanges(const QRegion *only = nullptr)
    {
        QRegion dirty;
        LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
        LayerRenderer::PaintStatistics statistics;
        QPainter painter(&hosted);
        LayerRenderer::paintHostedTree(painter, *root, placement, only ? *only : dirty, 0, &statistics);
        return statistics;
    }

    // The whole tree drawn from scratch, without any cache.
    QImage fromScratch() const
    {
        QImage image(kCacheTestSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LayerRenderer::renderTree(painter, *root,
                                  LayerRenderer::geometryTransform3D(*root).planeProjection() * placement, false, 0);
        return image;
    }

    QTransform placement {1, 0, 0, -1, 0, double(kCacheTestSize.height())};
    LayerPtr root;
    std::vector<LayerPtr> tiles;
    QImage hosted;
};

} // namespace

TEST_F(LayerRenderCacheTest, CachedDrawingIsWhatDrawingFromScratchGives)
{
    const auto first = paintChanges();
    EXPECT_GT(first.layersFromCache, 0);
    EXPECT_LE(largestDifference(hosted, fromScratch()), 1);

    // Everything again: all from the caches made by the first paint.
    hosted.fill(Qt::transparent);
    const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
    const auto second = paintChanges(&everything);
    EXPECT_EQ(second.layersFromCache, first.layersFromCache);
    EXPECT_EQ(second.layersDrawn, first.layersDrawn);
    EXPECT_LE(largestDifference(hosted, fromScratch()), 1);
}

TEST_F(LayerRenderCacheTest, ChangedAndMovedLayersShowTheirNewState)
{
    paintChanges();
    struct Step
    {
        const char *name;
        std::function<void(LayerRenderCacheTest &)> apply;
    };
    const Step steps[] = {
        {"colour", [](LayerRenderCacheTest &t) { t.tiles[1]->setBackgroundColor(Qt::black); }},
        {"border", [](LayerRenderCacheTest &t) { t.tiles[2]->setBorderWidth(4); }},
        {"whole pixels",
         [](LayerRenderCacheTest &t) { t.tiles[3]->setPosition(t.tiles[3]->position() + QPointF(2, 30)); }},
        {"part of a pixel",
         [](LayerRenderCacheTest &t) { t.tiles[4]->setPosition(t.tiles[4]->position() + QPointF(0.5, 0.25)); }},
        {"size", [](LayerRenderCacheTest &t) { t.tiles[5]->setBounds(QRectF(0, 0, 12, 40)); }},
        {"text",
         [](LayerRenderCacheTest &t) {
             std::static_pointer_cast<plat::TextLayer>(t.root->sublayers()[8])->setString(QStringLiteral("Other"));
         }},
        {"contents",
         [](LayerRenderCacheTest &t) {
             QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
             picture.fill(Qt::magenta);
             t.root->sublayers()[9]->setContents(picture);
         }},
        {"hidden", [](LayerRenderCacheTest &t) { t.tiles[0]->setHidden(true); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        change([&] { step.apply(*this); });
        // Without a host nothing collects what changed: all is painted again,
        // the layers that did not change from their caches.
        const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
        const auto statistics = paintChanges(&everything);
        EXPECT_GT(statistics.layersFromCache, 4);
        EXPECT_LE(largestDifference(hosted, fromScratch()), 1);
    }
}

// A layer moved by whole pixels (a scroll, a drag) keeps its cached drawing;
// whatever changes its look, or where its edges fall within a pixel, draws
// it again. Either way the pixels are those drawn from scratch.
TEST_F(LayerRenderCacheTest, ACachedDrawingIsDrawnAgainOnlyWhenWhatItShowsChanges)
{
    paintChanges();
    struct Step
    {
        const char *name;
        std::function<void(LayerRenderCacheTest &)> apply;
        int cachesDrawn;
    };
    const Step steps[] = {
        {"whole pixels",
         [](LayerRenderCacheTest &t) { t.tiles[3]->setPosition(t.tiles[3]->position() + QPointF(-3, 40)); }, 0},
        {"z position", [](LayerRenderCacheTest &t) { t.tiles[3]->setZPosition(2); }, 0},
        {"anchor, placed where it was",
         [](LayerRenderCacheTest &t) {
             t.tiles[2]->setAnchorPoint(QPointF(0, 0));
             t.tiles[2]->setPosition(t.tiles[2]->position() - QPointF(15, 11));
         },
         0},
        {"part of a pixel",
         [](LayerRenderCacheTest &t) { t.tiles[4]->setPosition(t.tiles[4]->position() + QPointF(0.5, 0.25)); }, 1},
        {"turned",
         [](LayerRenderCacheTest &t) { t.tiles[1]->setTransform(plat::Transform3D::makeRotation(0.3, 0, 0, 1)); }, 1},
        {"colour", [](LayerRenderCacheTest &t) { t.tiles[5]->setBackgroundColor(Qt::black); }, 1},
        {"colour and whole pixels",
         [](LayerRenderCacheTest &t) {
             t.tiles[0]->setBackgroundColor(Qt::darkGreen);
             t.tiles[0]->setPosition(t.tiles[0]->position() + QPointF(0, 60));
         },
         1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        change([&] { step.apply(*this); });
        const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
        const auto statistics = paintChanges(&everything);
        EXPECT_EQ(statistics.cachesDrawn, step.cachesDrawn);
        EXPECT_LE(largestDifference(hosted, fromScratch()), 1);
    }
}

TEST_F(LayerRenderCacheTest, LayersOutsideEveryDirtyRectangleAreSkipped)
{
    paintChanges();
    // Two small areas at the two ends of the row of tiles: the tiles between
    // them lie inside the areas' bounding box but in neither area.
    const QRegion ends = QRegion(QRect(10, 90, 10, 10)) + QRegion(QRect(200, 90, 10, 10));
    hosted.fill(Qt::transparent);
    const auto statistics = paintChanges(&ends);
    // The root, the first and the last tile.
    EXPECT_EQ(statistics.layersDrawn, 3);
    const QImage scratch = fromScratch();
    for (const QRect &rect : ends) {
        const QImage painted = hosted.copy(rect);
        EXPECT_LE(largestDifference(painted, scratch.copy(rect)), 1);
    }
}

// A group (a shadow, or a translucent layer with sublayers) is composed
// offscreen once and drawn from that picture while nothing of it changed;
// any change inside it, a move, or an animation composes it again, and the
// pixels are always those of drawing from scratch. Empty layers draw nothing.
TEST_F(LayerRenderCacheTest, GroupsAreComposedOnceUntilSomethingOfThemChanges)
{
    LayerPtr shadowed, part, faded, fadedPart, empty;
    change([&] {
        shadowed = Layer::layer();
        shadowed->setFrame(QRectF(20, 40, 90, 50));
        shadowed->setShadowOpacity(0.6f);
        shadowed->setShadowRadius(3);
        shadowed->setShadowOffset(QSizeF(2, -3));
        shadowed->setShadowColor(Qt::black);
        part = Layer::layer();
        part->setFrame(QRectF(5, 5, 40, 30));
        part->setBackgroundColor(QColor(200, 60, 30));
        shadowed->addSublayer(part);
        faded = Layer::layer();
        faded->setFrame(QRectF(130, 40, 80, 50));
        faded->setOpacity(0.5f);
        fadedPart = Layer::layer();
        fadedPart->setFrame(QRectF(0, 0, 60, 40));
        fadedPart->setBackgroundColor(QColor(20, 20, 220));
        faded->addSublayer(fadedPart);
        empty = Layer::layer();
        empty->setFrame(QRectF(0, 0, 30, 30));
        faded->addSublayer(empty);
        root->addSublayer(shadowed);
        root->addSublayer(faded);
    });
    const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
    const auto first = paintChanges(&everything);
    EXPECT_EQ(first.offscreenGroups, 2);
    EXPECT_EQ(first.groupsFromCache, 0);
    EXPECT_LE(largestDifference(hosted, fromScratch()), 1);

    // Again: both from their pictures. The empty layer is never drawn.
    hosted.fill(Qt::transparent);
    const auto again = paintChanges(&everything);
    EXPECT_EQ(again.offscreenGroups, 0);
    EXPECT_EQ(again.groupsFromCache, 2);
    EXPECT_LE(largestDifference(hosted, fromScratch()), 1);
    {
        QImage alone(kCacheTestSize, QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        QPainter painter(&alone);
        LayerRenderer::PaintStatistics statistics;
        LayerRenderer::renderTree(painter, *faded, placement, false, 0, &statistics);
        EXPECT_EQ(statistics.layersDrawn, 2) << "the group and its coloured part, not the empty layer";
    }

    struct Step
    {
        const char *name;
        std::function<void()> apply;
        int composed; // groups composed anew by the next paint
    };
    const Step steps[] = {
        {"a part's colour", [&] { part->setBackgroundColor(QColor(10, 180, 40)); }, 1},
        {"a part moved", [&] { fadedPart->setPosition(fadedPart->position() + QPointF(7, 3)); }, 1},
        {"a part added",
         [&] {
             LayerPtr added = Layer::layer();
             added->setFrame(QRectF(50, 20, 20, 20));
             added->setBackgroundColor(Qt::darkMagenta);
             shadowed->addSublayer(added);
         },
         1},
        {"the empty layer coloured", [&] { empty->setBackgroundColor(QColor(250, 200, 0)); }, 1},
        {"a group moved by whole pixels", [&] { shadowed->setPosition(shadowed->position() + QPointF(3, 2)); }, 1},
        {"the shadow's radius", [&] { shadowed->setShadowRadius(1); }, 1},
        {"both",
         [&] {
             part->setHidden(true);
             faded->setOpacity(0.8f);
         },
         2},
        {"nothing", [] {}, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        change(step.apply);
        hosted.fill(Qt::transparent);
        const auto statistics = paintChanges(&everything);
        EXPECT_EQ(statistics.offscreenGroups, step.composed);
        EXPECT_EQ(statistics.groupsFromCache, 2 - step.composed);
        EXPECT_LE(largestDifference(hosted, fromScratch()), 1);
    }

    // An animated part: composed at every paint, at the time painted.
    auto slide = plat::BasicAnimation::animationWithKeyPath(QStringLiteral("position"));
    slide->setFromValue(QPointF(20, 20));
    slide->setToValue(QPointF(60, 20));
    slide->setDuration(10.0);
    slide->setBeginTime(1000.0);
    fadedPart->addAnimation(slide, QStringLiteral("slide"));
    for (const double time : {1001.0, 1005.0}) {
        QRegion dirty;
        LayerRenderer::measureHostedTree(*root, placement, time, dirty);
        LayerRenderer::PaintStatistics statistics;
        hosted.fill(Qt::transparent);
        {
            QPainter painter(&hosted);
            LayerRenderer::paintHostedTree(painter, *root, placement, everything, time, &statistics);
        }
        EXPECT_EQ(statistics.offscreenGroups, 1) << time;
        QImage scratch(kCacheTestSize, QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        {
            QPainter painter(&scratch);
            LayerRenderer::renderTree(
                painter, *root, LayerRenderer::geometryTransform3D(*root).planeProjection() * placement, true, time);
        }
        EXPECT_LE(largestDifference(hosted, scratch), 1) << time;
    }
}

// A shadowed strip over the whole width with a handle at each end, as a
// range selector draws it: when only its sublayers change, the kept shadow
// is cast again in place around the pixels that changed, and it is, pixel
// for pixel, the shadow composed anew; the strip itself can still change.
TEST_F(LayerRenderCacheTest, AKeptShadowIsCastAgainWhereItsSublayersChangedAsComposingItAnewWould)
{
    LayerPtr strip, left, right;
    change([&] {
        strip = Layer::layer();
        strip->setFrame(QRectF(4, 8, 232, 100));
        strip->setShadowOpacity(0.5f);
        strip->setShadowRadius(2);
        strip->setShadowOffset(QSizeF(0, -1));
        strip->setShadowColor(Qt::black);
        LayerPtr centre = Layer::layer();
        centre->setFrame(QRectF(0, 0, 232, 100));
        centre->setBackgroundColor(QColor(255, 255, 255, 40));
        strip->addSublayer(centre);
        left = Layer::layer();
        left->setFrame(QRectF(0, 0, 14, 100));
        left->setBackgroundColor(QColor(240, 200, 40));
        left->setCornerRadius(4);
        strip->addSublayer(left);
        right = Layer::layer();
        right->setFrame(QRectF(218, 0, 14, 100));
        right->setBackgroundColor(QColor(240, 200, 40));
        right->setBorderWidth(1);
        right->setBorderColor(QColor(60, 40, 0));
        strip->addSublayer(right);
        root->addSublayer(strip);
    });
    const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
    paintChanges(&everything);
    ASSERT_TRUE(strip->rendererCache().group);

    struct Step
    {
        const char *name;
        std::function<void()> apply;
        bool inPlace; // the kept shadow cast again in place
    };
    const Step steps[] = {
        {"a handle's colour", [&] { left->setBackgroundColor(QColor(90, 200, 250)); }, true},
        {"a handle moved inwards", [&] { right->setPosition(right->position() - QPointF(30, 0)); }, true},
        {"a handle hidden", [&] { left->setHidden(true); }, true},
        {"a hidden handle's colour", [&] { left->setBackgroundColor(QColor(200, 40, 40)); }, true},
        {"a grip added to a handle",
         [&] {
             LayerPtr grip = Layer::layer();
             grip->setFrame(QRectF(4, 30, 3, 40));
             grip->setBackgroundColor(QColor(30, 30, 30));
             right->addSublayer(grip);
         },
         true},
        {"a handle back at the strip's edge", [&] { right->setPosition(right->position() + QPointF(30, 0)); }, true},
        {"nothing", [] {}, true},
        {"the strip's shadow", [&] { strip->setShadowRadius(3); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const uchar *keptShadow = strip->rendererCache().group->shadow.constBits();
        change(step.apply);
        hosted.fill(Qt::transparent);
        paintChanges(&everything);
        ASSERT_TRUE(strip->rendererCache().group);
        const QImage shadow = strip->rendererCache().group->shadow;
        EXPECT_EQ(shadow.constBits() == keptShadow, step.inPlace);
        EXPECT_LE(largestDifference(hosted, fromScratch()), 1);

        // Composed anew from nothing: the same shadow.
        strip->rendererCache().group.reset();
        hosted.fill(Qt::transparent);
        paintChanges(&everything);
        ASSERT_TRUE(strip->rendererCache().group);
        const QImage anew = strip->rendererCache().group->shadow;
        ASSERT_EQ(anew.size(), shadow.size());
        EXPECT_EQ(largestDifference(shadow, anew), 0);
    }
}

// A frame that moves many layers one by one (not as one subtree) marks
// exactly their old and new places, whatever order the layers sit in and
// however they overlap, touch or leave gaps along rows, and nothing of the
// layers left alone; what the region held before stays in it.
TEST_F(LayerRenderCacheTest, ManyLayersChangedAtOnceMarkExactlyTheirOldAndNewPlaces)
{
    struct Case
    {
        const char *name;
        int count;
        double step; // horizontal move of each moved layer
        int every; // every nth layer stays
        bool rows = false; // in rows of equal height, as a timeline's segments
    };
    for (const Case &c :
         {Case {"apart", 60, 3.0, 5}, Case {"overlapping", 400, 1.5, 7}, Case {"one", 1, 20.0, 2},
          Case {"wide moves", 300, 90.0, 4}, Case {"rows edge to edge and a pixel apart", 500, 7.0, 9, true},
          Case {"rows at fractions of a pixel", 360, 19.25, 6, true}}) {
        SCOPED_TRACE(c.name);
        LayerPtr holder;
        std::vector<LayerPtr> blocks;
        change([&] {
            holder = Layer::layer();
            holder->setFrame(QRectF(0, 0, 240, 120));
            for (int i = 0; i < c.count; ++i) {
                LayerPtr block = Layer::layer();
                const int k = (i * 37) % std::max(1, c.count);
                if (c.rows) {
                    // Five rows; along a row blocks of 3 or 4 pixels, edge
                    // to edge or one pixel apart (or at a quarter pixel),
                    // listed in no order.
                    const int row = k % 5;
                    const int at = k / 5;
                    const double x = -30 + at * 3.5 + (at % 3 == 0 ? 1 : 0) + (c.step != 7.0 ? 0.25 : 0);
                    block->setFrame(QRectF(x, 6 + row * 22, 3 + at % 2, 20));
                } else {
                    // Scattered rows, some past the edges, in no order.
                    block->setFrame(QRectF(-20 + (k * 13) % 260, 4 + (k * 7) % 100, 6 + k % 9, 5 + k % 4));
                }
                block->setBackgroundColor(Qt::blue);
                holder->addSublayer(block);
                blocks.push_back(block);
            }
            root->addSublayer(holder);
        });
        QRegion dirty;
        LayerRenderer::measureHostedTree(*root, placement, 0, dirty);

        // What the host had marked before the measure.
        const QRect before(70, 30, 25, 40);
        QRegion expected(before);
        change([&] {
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if ((int(i) + 1) % c.every == 0)
                    continue;
                expected += blocks[i]->rendererCache().deviceRect.toAlignedRect();
                blocks[i]->setPosition(blocks[i]->position() + QPointF(c.step, 0));
            }
        });
        dirty = QRegion(before);
        LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if ((int(i) + 1) % c.every != 0)
                expected += blocks[i]->rendererCache().deviceRect.toAlignedRect();
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_TRUE((dirty ^ expected).isEmpty()) << "marked " << dirty.rectCount() << " rectangles";
        change([&] { holder->removeFromSuperlayer(); });
        dirty = QRegion();
        LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    }
}

TEST_F(LayerRenderCacheTest, MeasuringSkipsUnchangedSubtreesYetFindsEveryChange)
{
    LayerPtr group, leaf, other;
    change([&] {
        group = Layer::layer();
        group->setFrame(QRectF(0, 0, 200, 100));
        leaf = Layer::layer();
        leaf->setFrame(QRectF(10, 10, 20, 20));
        other = Layer::layer();
        other->setFrame(QRectF(100, 10, 20, 20));
        group->addSublayer(leaf);
        group->addSublayer(other);
        root->addSublayer(group);
    });
    QRegion dirty;
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    const QRectF leafBefore = leaf->rendererCache().deviceRect;

    dirty = QRegion();
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    EXPECT_TRUE(dirty.isEmpty()) << "nothing changed";

    // A change deep in one group: its old and new places are dirty.
    change([&] { leaf->setPosition(leaf->position() + QPointF(30, 0)); });
    dirty = QRegion();
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    EXPECT_TRUE(dirty.contains(leafBefore.toAlignedRect()));
    EXPECT_TRUE(dirty.contains(leaf->rendererCache().deviceRect.toAlignedRect()));
    EXPECT_FALSE(dirty.intersects(other->rendererCache().deviceRect.toAlignedRect()));

    // A new sublayer of an untouched layer is found.
    LayerPtr added;
    change([&] {
        added = Layer::layer();
        added->setFrame(QRectF(2, 2, 5, 5));
        other->addSublayer(added);
    });
    dirty = QRegion();
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    EXPECT_TRUE(added->isMeasuredForRenderer());
    EXPECT_TRUE(dirty.contains(added->rendererCache().deviceRect.toAlignedRect()));

    // An animated layer is measured at every time asked for, without a tick.
    auto move = plat::BasicAnimation::animationWithKeyPath(QStringLiteral("position"));
    move->setFromValue(QPointF(20, 20));
    move->setToValue(QPointF(120, 20));
    move->setDuration(10.0);
    move->setBeginTime(1000.0);
    leaf->addAnimation(move, QStringLiteral("move"));
    QRectF previous;
    for (const double time : {1001.0, 1002.0, 1003.0}) {
        dirty = QRegion();
        LayerRenderer::measureHostedTree(*root, placement, time, dirty);
        const QRectF now = leaf->rendererCache().deviceRect;
        EXPECT_FALSE(dirty.isEmpty()) << time;
        EXPECT_NE(now, previous) << time;
        EXPECT_TRUE(dirty.contains(now.toAlignedRect())) << time;
        previous = now;
    }
}

// Hosted drawing keeps no painter state for layers that neither fade nor
// clip: what a fading or clipping layer sets for its own drawing must still
// end with it, and the layers drawn after it look as drawn from scratch.
TEST_F(LayerRenderCacheTest, AFadeOrClipEndsWithItsLayer)
{
    change([&] {
        // Faded alone (no sublayers, so no offscreen group), then an
        // opaque layer over it.
        filledLayer(QRectF(20, 20, 40, 30), QColor(220, 30, 30), root)->setOpacity(0.4f);
        filledLayer(QRectF(35, 28, 40, 30), QColor(30, 30, 220), root);
        // A clip whose sublayer reaches past it, then a layer reaching past
        // the clip, inside a plain container.
        LayerPtr holder = Layer::layer();
        holder->setFrame(QRectF(100, 10, 120, 90));
        root->addSublayer(holder);
        const LayerPtr clip = filledLayer(QRectF(0, 0, 30, 30), QColor(30, 180, 30), holder);
        clip->setMasksToBounds(true);
        clip->setCornerRadius(6);
        filledLayer(QRectF(10, 10, 60, 60), QColor(240, 220, 20), clip);
        const LayerPtr after = filledLayer(QRectF(20, 20, 70, 50), QColor(200, 40, 200), holder);
        after->setBorderWidth(2);
        after->setBorderColor(QColor(0, 0, 0, 160));
    });
    const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
    paintChanges(&everything);
    EXPECT_LE(largestDifference(hosted, fromScratch()), 1);
}

// A slid subtree's layers take the slide when next read: a layer that goes
// over to a layer of it not read since takes none of the slides that layer
// missed, so what it holds is found where it was and marked only there and
// where it now lies.
TEST_F(LayerRenderCacheTest, ALayerGoingOverToASlidLayerMarksOnlyWhereItWasAndIs)
{
    // The content moves; the blocks in it slide, and what they hold takes
    // the slides when read. The badge goes over to the slot of the other
    // block.
    LayerPtr content, slot, badge;
    change([&] {
        content = filledLayer(QRectF(0, 0, 0, 0), QColor(), root);
        const LayerPtr from = filledLayer(QRectF(10, 60, 40, 30), Qt::gray, content);
        const LayerPtr to = filledLayer(QRectF(120, 60, 40, 30), Qt::gray, content);
        slot = filledLayer(QRectF(10, 10, 24, 16), Qt::white, to);
        badge = filledLayer(QRectF(4, 4, 16, 12), Qt::blue, from);
        filledLayer(QRectF(2, 2, 6, 6), Qt::red, badge);
    });
    QRegion dirty;
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    for (const double by : {23.0, 31.0}) {
        change([&] { content->setPosition(content->position() + QPointF(by, 0)); });
        LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    }
    const QRect was = badge->rendererCache().subtreeDeviceRect.toAlignedRect();
    change([&] { slot->addSublayer(badge); });
    dirty = QRegion();
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    const QRegion places = QRegion(was) + QRegion(badge->rendererCache().subtreeDeviceRect.toAlignedRect());
    EXPECT_TRUE(dirty.intersects(was)) << "what it holds is marked where it was";
    EXPECT_TRUE((dirty - places).isEmpty()) << "marked beyond its two places at " << (dirty - places).boundingRect().x()
                                            << "," << (dirty - places).boundingRect().y();
}

// Hosted drawing passes over sublayers outside the dirty area before
// composing their transforms, and keeps each sublayer's transform within its
// superlayer until one of them changes. A layer a turned, scaled or flipped
// ancestor brings into the area must still be drawn, and a change of any
// ancestor must move what lies below it.
class LayerTransformCacheTest : public LayerRenderCacheTest
{
public:
    void SetUp() override
    {
        LayerRenderCacheTest::SetUp();
        change([&] {
            outer = Layer::layer();
            outer->setFrame(QRectF(120, 20, 100, 80));
            inner = Layer::layer();
            inner->setFrame(QRectF(10, 10, 80, 60));
            inner->setBackgroundColor(QColor(240, 240, 200));
            // Far to the right of the inner layer's own bounds: only the
            // turn below brings it back over the widget.
            far = Layer::layer();
            far->setFrame(QRectF(150, 20, 16, 12));
            far->setBackgroundColor(QColor(200, 0, 120));
            near = Layer::layer();
            near->setFrame(QRectF(5, 5, 14, 10));
            near->setBackgroundColor(QColor(0, 90, 200));
            inner->addSublayer(far);
            inner->addSublayer(near);
            outer->addSublayer(inner);
            root->addSublayer(outer);
        });
    }

    // What the whole tree looks like drawn into an image on its own.
    QImage reference() const { return root->renderToImage(1.0).convertToFormat(QImage::Format_ARGB32_Premultiplied); }

    // The hosted painting of everything, after measuring what changed.
    void paintEverything()
    {
        const QRegion everything(QRect(QPoint(0, 0), kCacheTestSize));
        paintChanges(&everything);
    }

    LayerPtr outer, inner, far, near;
};

TEST_F(LayerTransformCacheTest, LayersThatTurnedAncestorsBringIntoTheAreaAreDrawn)
{
    paintEverything();
    ASSERT_LE(largestDifference(hosted, reference()), 1) << "the hosted drawing is the tree's image";
    // Turned half round about the inner layer's centre, the far layer lands
    // left of it, inside the outer layer; the sublayer transform of the outer
    // layer scales everything below it too.
    change([&] {
        inner->setTransform(plat::Transform3D::makeRotation(M_PI, 0, 0, 1));
        outer->setSublayerTransform(plat::Transform3D::makeScale(0.8, 0.8, 1));
    });
    QRegion dirty;
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    const QRect farArea = far->rendererCache().deviceRect.toAlignedRect();
    ASSERT_TRUE(QRect(QPoint(0, 0), kCacheTestSize).contains(farArea)) << "the turn brings it over the widget";
    // Only the far layer's area is painted: it must be drawn there.
    const QRegion only(farArea);
    hosted.fill(Qt::transparent);
    const auto statistics = paintChanges(&only);
    EXPECT_GE(statistics.layersDrawn, 1);
    const QImage expected = reference();
    EXPECT_LE(largestDifference(hosted.copy(farArea), expected.copy(farArea)), 1);
    const QPoint middle = farArea.center();
    EXPECT_EQ(hosted.pixelColor(middle), QColor(200, 0, 120)) << "the far layer shows in its area";
}

TEST_F(LayerTransformCacheTest, AChangedAncestorMovesWhatLiesBelowIt)
{
    paintEverything();
    ASSERT_LE(largestDifference(hosted, reference()), 1);
    struct AncestorChange
    {
        const char *name;
        std::function<void(LayerTransformCacheTest &)> apply;
    };
    const AncestorChange changes[] = {
        {"grandparent moved", [](LayerTransformCacheTest &t) { t.outer->setPosition(QPointF(150, 55)); }},
        {"grandparent's sublayer transform",
         [](LayerTransformCacheTest &t) {
             t.outer->setSublayerTransform(plat::Transform3D::makeTranslation(-12, 6, 0));
         }},
        {"parent's sublayer transform",
         [](LayerTransformCacheTest &t) { t.inner->setSublayerTransform(plat::Transform3D::makeScale(1.5, 1.25, 1)); }},
        {"parent's anchor under its sublayer transform",
         [](LayerTransformCacheTest &t) { t.inner->setAnchorPoint(QPointF(0, 0)); }},
        {"parent flipped", [](LayerTransformCacheTest &t) { t.inner->setGeometryFlipped(true); }},
        {"parent turned",
         [](LayerTransformCacheTest &t) { t.inner->setTransform(plat::Transform3D::makeRotation(M_PI / 6, 0, 0, 1)); }},
        {"parent's bounds", [](LayerTransformCacheTest &t) { t.inner->setBounds(QRectF(0, 0, 60, 40)); }},
    };
    for (const AncestorChange &step : changes) {
        SCOPED_TRACE(step.name);
        const QRectF nearBefore = near->rendererCache().deviceRect;
        change([&] { step.apply(*this); });
        // Only what measuring marks dirty is painted: what it misses keeps
        // the old pixels.
        paintChanges();
        EXPECT_NE(near->rendererCache().deviceRect, nearBefore) << "the change moves the layer below";
        EXPECT_LE(largestDifference(hosted, reference()), 1);
    }
}

// A scroll slides a whole subtree: what measuring keeps of it slides along
// without being composed again, and must stay what composing it again gives,
// step after step of parts of a pixel; a later change in the slid subtree
// marks only its own area.
TEST_F(LayerTransformCacheTest, ASlidSubtreeStaysWhereComposingItAgainPutsIt)
{
    change([&] {
        outer->setSublayerTransform(plat::Transform3D::makeScale(0.8, 0.9, 1));
        inner->setTransform(plat::Transform3D::makeRotation(M_PI / 7, 0, 0, 1));
    });
    paintEverything();
    for (int step = 1; step <= 24; ++step) {
        SCOPED_TRACE(step);
        change([&] { outer->setPosition(outer->position() + QPointF(step % 2 ? -0.37 : 0.61, 0.13)); });
        paintChanges();
        ASSERT_LE(largestDifference(hosted, reference()), 1);
    }
    // Each slid layer's measure is what measuring the same tree afresh gives.
    std::vector<QRectF> slid;
    for (const LayerPtr &layer : {outer, inner, far, near})
        slid.push_back(layer->rendererCache().subtreeDeviceRect);
    for (const LayerPtr &layer : {root, outer, inner, far, near})
        layer->rendererCache().measured = false;
    QRegion dirty;
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    int i = 0;
    for (const LayerPtr &layer : {outer, inner, far, near}) {
        const QRectF fresh = layer->rendererCache().subtreeDeviceRect;
        const QRectF kept = slid[std::size_t(i++)];
        EXPECT_NEAR(kept.left(), fresh.left(), 1e-6);
        EXPECT_NEAR(kept.top(), fresh.top(), 1e-6);
        EXPECT_NEAR(kept.right(), fresh.right(), 1e-6);
        EXPECT_NEAR(kept.bottom(), fresh.bottom(), 1e-6);
    }
    // Slid again, then one layer of it moves: only its two areas are dirty.
    change([&] { outer->setPosition(outer->position() + QPointF(0.29, -0.41)); });
    paintChanges();
    const QRect nearBefore = near->rendererCache().deviceRect.toAlignedRect();
    change([&] { near->setPosition(near->position() + QPointF(3, 0)); });
    dirty = QRegion();
    LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
    const QRegion nearAreas = QRegion(nearBefore) + QRegion(near->rendererCache().deviceRect.toAlignedRect());
    EXPECT_FALSE(dirty.isEmpty());
    EXPECT_TRUE((dirty - nearAreas).isEmpty())
        << "dirty beyond the moved layer: " << (dirty - nearAreas).boundingRect().x() << ","
        << (dirty - nearAreas).boundingRect().y() << " " << (dirty - nearAreas).boundingRect().width() << "x"
        << (dirty - nearAreas).boundingRect().height();
}
