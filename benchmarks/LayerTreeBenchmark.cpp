// Drawing a tree of 5,000 layers the way the host widget does (measure,
// then paint the dirty area) into a 1920 x 1080 image: a full repaint, and
// one layer changed so that only its area is drawn again; a scroll step that
// moves every layer; a hit test; and the cost of setting a property of every
// layer. The "FromScratch" peers draw the same frames without any cache (the
// renderer's uncached path), in the same run. A range selector's strip
// (1920 x 448, a shadow over a wide frame with a handle at each end) whose
// handle changes colour, beside the same strip without its shadow.
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerRenderer.h"
#include "Platform/Layers/Transaction.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

constexpr int kLayers = 5000;
constexpr int kColumns = 100;
const QSize kScreen(1920, 1080);

struct Tree
{
    plat::LayerPtr root;
    std::vector<plat::LayerPtr> tiles;
    QImage target {kScreen, QImage::Format_ARGB32_Premultiplied};
    QTransform placement {1, 0, 0, -1, 0, double(kScreen.height())};
};

// 50 rows of 100 tiles with backgrounds, borders and rounded corners, in
// 5 groups of 1,000 tiles.
Tree makeTree()
{
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    Tree tree;
    tree.root = plat::Layer::layer();
    tree.root->setFrame(QRectF(QPointF(0, 0), QSizeF(kScreen)));
    tree.root->setBackgroundColor(Qt::white);
    std::vector<plat::LayerPtr> groups;
    for (int g = 0; g < kLayers / 1000; ++g) {
        plat::LayerPtr group = plat::Layer::layer();
        group->setFrame(QRectF(0, g * 210.0, kScreen.width(), 210));
        tree.root->addSublayer(group);
        groups.push_back(group);
    }
    for (int i = 0; i < kLayers - int(groups.size()); ++i) {
        plat::LayerPtr tile = plat::Layer::layer();
        const int row = (i / kColumns) % 10, column = i % kColumns;
        tile->setFrame(QRectF(column * 19.0 + 2, row * 21.0 + 2, 16, 18));
        tile->setBackgroundColor(QColor::fromHsv((i * 7) % 360, 160, 220));
        tile->setBorderColor(Qt::black);
        tile->setBorderWidth(1);
        tile->setCornerRadius(3);
        groups[size_t(i / 1000) % groups.size()]->addSublayer(tile);
        tree.tiles.push_back(tile);
    }
    plat::Transaction::commit();
    QRegion dirty;
    plat::LayerRenderer::measureHostedTree(*tree.root, tree.placement, 0, dirty);
    return tree;
}

void paint(Tree &tree, const QRegion &region, plat::LayerRenderer::PaintStatistics *statistics)
{
    QPainter painter(&tree.target);
    plat::LayerRenderer::paintHostedTree(painter, *tree.root, tree.placement, region, 0, statistics);
}

// A tree as the host widget holds it after its first paint: every layer's
// drawing cached. Without this the first timed step would draw all 5,000
// caches (a third of a second) and its share would be counted in every step.
Tree makeWarmTree()
{
    Tree tree = makeTree();
    paint(tree, QRegion(QRect(QPoint(0, 0), kScreen)), nullptr);
    return tree;
}

void BM_LayerTreeFullRepaint(benchmark::State &state)
{
    Tree tree = makeWarmTree();
    const QRegion everything(QRect(QPoint(0, 0), kScreen));
    plat::LayerRenderer::PaintStatistics statistics;
    for (auto _ : state) {
        statistics = {};
        paint(tree, everything, &statistics);
    }
    state.counters["layersDrawn"] = statistics.layersDrawn;
}
BENCHMARK(BM_LayerTreeFullRepaint)->Unit(benchmark::kMillisecond);

void BM_LayerTreeOneLayerChange(benchmark::State &state)
{
    Tree tree = makeWarmTree();
    plat::LayerRenderer::PaintStatistics statistics;
    int step = 0;
    for (auto _ : state) {
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        tree.tiles[2500]->setPosition(QPointF(400 + (step++ % 20), 100));
        plat::Transaction::commit();
        QRegion dirty;
        plat::LayerRenderer::measureHostedTree(*tree.root, tree.placement, 0, dirty);
        statistics = {};
        paint(tree, dirty, &statistics);
    }
    state.counters["layersDrawn"] = statistics.layersDrawn;
}
BENCHMARK(BM_LayerTreeOneLayerChange)->Unit(benchmark::kMillisecond);

// The same full frame drawn without caches.
void BM_LayerTreeFullRepaintFromScratch(benchmark::State &state)
{
    Tree tree = makeTree();
    plat::LayerRenderer::PaintStatistics statistics;
    const QTransform rootToDevice = plat::LayerRenderer::geometryTransform3D(*tree.root).planeProjection()
                                    * tree.placement;
    for (auto _ : state) {
        statistics = {};
        QPainter painter(&tree.target);
        plat::LayerRenderer::renderTree(painter, *tree.root, rootToDevice, true, 0, &statistics);
    }
    state.counters["layersDrawn"] = statistics.layersDrawn;
}
BENCHMARK(BM_LayerTreeFullRepaintFromScratch)->Unit(benchmark::kMillisecond);

// A horizontal scroll step: every group (and so every tile) moves one pixel
// left and back; measure, then paint what changed (everything).
void BM_LayerTreeScrollStep(benchmark::State &state)
{
    Tree tree = makeWarmTree();
    plat::LayerRenderer::PaintStatistics statistics;
    int step = 0;
    for (auto _ : state) {
        const double shift = (step++ % 2) ? 1.0 : -1.0;
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        for (const plat::LayerPtr &group : tree.root->sublayers())
            group->setPosition(group->position() + QPointF(shift, 0));
        plat::Transaction::commit();
        QRegion dirty;
        plat::LayerRenderer::measureHostedTree(*tree.root, tree.placement, 0, dirty);
        statistics = {};
        paint(tree, dirty, &statistics);
    }
    state.counters["layersDrawn"] = statistics.layersDrawn;
    state.counters["layersFromCache"] = statistics.layersFromCache;
}
BENCHMARK(BM_LayerTreeScrollStep)->Unit(benchmark::kMillisecond);

// Every tile moved on its own (as a track group moves each segment layer
// of a scroll), one pixel left and back: the measuring of the frame alone,
// which marks each tile's old and new place for the repaint.
void BM_LayerTreeEveryTileMovesMeasure(benchmark::State &state)
{
    Tree tree = makeWarmTree();
    int step = 0;
    int rectangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double shift = (step++ % 2) ? 1.0 : -1.0;
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        for (const plat::LayerPtr &tile : tree.tiles)
            tile->setPosition(tile->position() + QPointF(shift, 0));
        plat::Transaction::commit();
        state.ResumeTiming();
        QRegion dirty;
        plat::LayerRenderer::measureHostedTree(*tree.root, tree.placement, 0, dirty);
        rectangles = int(dirty.rectCount());
    }
    state.counters["dirtyRects"] = rectangles;
}
BENCHMARK(BM_LayerTreeEveryTileMovesMeasure)->Unit(benchmark::kMillisecond);

// The same scroll step drawn without caches.
void BM_LayerTreeScrollStepFromScratch(benchmark::State &state)
{
    Tree tree = makeTree();
    int step = 0;
    const QTransform rootToDevice = plat::LayerRenderer::geometryTransform3D(*tree.root).planeProjection()
                                    * tree.placement;
    for (auto _ : state) {
        const double shift = (step++ % 2) ? 1.0 : -1.0;
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        for (const plat::LayerPtr &group : tree.root->sublayers())
            group->setPosition(group->position() + QPointF(shift, 0));
        plat::Transaction::commit();
        QPainter painter(&tree.target);
        plat::LayerRenderer::renderTree(painter, *tree.root, rootToDevice, true, 0);
    }
}
BENCHMARK(BM_LayerTreeScrollStepFromScratch)->Unit(benchmark::kMillisecond);

// Which layer lies under a point: a tile (the last one drawn, found first)
// and a gap between the first tiles (every other branch is looked at).
void BM_LayerTreeHitTest(benchmark::State &state)
{
    Tree tree = makeTree();
    const bool gap = state.range(0) != 0;
    const plat::LayerPtr &tile = gap ? tree.tiles.front() : tree.tiles.back();
    // The root's frame starts at the origin: its space is its superlayer's.
    const QPointF point = tile->superlayer()->convertPointToLayer(tile->position() + QPointF(gap ? 9.5 : 0, 0),
                                                                  tree.root.get());
    const plat::LayerPtr expected = gap ? tile->superlayer() : tile;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root->hitTest(point));
    state.counters["found"] = tree.root->hitTest(point) == expected ? 1 : 0;
}
BENCHMARK(BM_LayerTreeHitTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Changing one property of every tile in one transaction without actions:
// the cost of a setter (main-thread check, change announcement, dirty
// marking), without measuring or painting.
void BM_LayerTreeSetEveryTile(benchmark::State &state)
{
    Tree tree = makeTree();
    int step = 0;
    for (auto _ : state) {
        const QColor colour = QColor::fromHsv((step++ * 13) % 360, 160, 220);
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        for (const plat::LayerPtr &tile : tree.tiles)
            tile->setBackgroundColor(colour);
        plat::Transaction::commit();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.tiles.size()));
}
BENCHMARK(BM_LayerTreeSetEveryTile)->Unit(benchmark::kMicrosecond);

// A strip over the whole width with a centre and two handles, as a range
// selector lays over the timeline; with or without the selector's shadow
// (arg 1 or 0). A frame changes one handle's colour and paints the strip.
void BM_LayerTreeStripHandleChange(benchmark::State &state)
{
    const QSize size(1920, 448);
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    plat::LayerPtr root = plat::Layer::layer();
    root->setFrame(QRectF(QPointF(0, 0), QSizeF(size)));
    plat::LayerPtr strip = plat::Layer::layer();
    strip->setFrame(root->frame());
    if (state.range(0) != 0) {
        strip->setShadowOffset(QSizeF(0, -1));
        strip->setShadowColor(Qt::black);
        strip->setShadowOpacity(0.5f);
        strip->setShadowRadius(2);
    }
    plat::LayerPtr centre = plat::Layer::layer();
    centre->setFrame(QRectF(0, 0, size.width(), size.height()));
    centre->setBorderWidth(6);
    centre->setBorderColor(QColor(240, 200, 40));
    strip->addSublayer(centre);
    std::vector<plat::LayerPtr> handles;
    for (const double x : {0.0, size.width() - 14.0}) {
        plat::LayerPtr handle = plat::Layer::layer();
        handle->setFrame(QRectF(x, 0, 14, size.height()));
        handle->setBackgroundColor(QColor(240, 200, 40));
        handle->setCornerRadius(4);
        strip->addSublayer(handle);
        handles.push_back(handle);
    }
    root->addSublayer(strip);
    plat::Transaction::commit();
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    const QTransform placement {1, 0, 0, -1, 0, double(size.height())};
    const QRegion everything(QRect(QPoint(0, 0), size));
    const auto draw = [&] {
        QRegion dirty;
        plat::LayerRenderer::measureHostedTree(*root, placement, 0, dirty);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        plat::LayerRenderer::paintHostedTree(painter, *root, placement, everything, 0);
    };
    draw();
    int step = 0;
    for (auto _ : state) {
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        handles[1]->setBackgroundColor(step++ % 2 ? QColor(240, 200, 40) : QColor(250, 230, 120));
        plat::Transaction::commit();
        draw();
    }
}
BENCHMARK(BM_LayerTreeStripHandleChange)->Arg(0)->Arg(1)->ArgName("shadow")->Unit(benchmark::kMillisecond);

} // namespace
