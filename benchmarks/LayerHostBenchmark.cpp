// A timeline-like tree of 5,000 layers (segments with rounded, bordered
// backgrounds, titles, thumbnails, gradients, a few shadows and masks) in a
// 1920 x 400 host widget, painted through the widget as Qt would paint it:
// a full repaint, a horizontal scroll step that moves every segment, one
// small change, and a hit test. Run with an X server or
// QT_QPA_PLATFORM=offscreen.
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/TextLayer.h"
#include "Platform/Layers/Transaction.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>

namespace {

constexpr int kTracks = 20;
constexpr int kSegmentsPerTrack = 200; // 4,000 segments, 1,000 decorations
const QSize kTimelineSize(1920, 400);

struct Timeline
{
    std::unique_ptr<plat::LayerHostWidget> host;
    plat::LayerPtr content; // scrolled
    std::vector<plat::LayerPtr> segments;
    QImage target {kTimelineSize, QImage::Format_ARGB32_Premultiplied};

    void paint(const QRegion &region) { host->render(&target, QPoint(), region, QWidget::RenderFlags()); }
};

template <class Change> void timelineChange(Change &&change)
{
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    change();
    plat::Transaction::commit();
}

std::unique_ptr<Timeline> makeTimeline()
{
    auto timeline = std::make_unique<Timeline>();
    timeline->host = std::make_unique<plat::LayerHostWidget>();
    timeline->host->resize(kTimelineSize);
    QImage thumbnail(32, 18, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(QColor(40, 90, 160));
    timelineChange([&] {
        plat::LayerPtr root = plat::Layer::layer();
        root->setBackgroundColor(QColor(30, 30, 30));
        timeline->content = plat::Layer::layer();
        timeline->content->setFrame(QRectF(0, 0, 8000, kTimelineSize.height()));
        root->addSublayer(timeline->content);
        int decorations = 0;
        for (int t = 0; t < kTracks; ++t) {
            for (int s = 0; s < kSegmentsPerTrack; ++s) {
                plat::LayerPtr segment = plat::Layer::layer();
                segment->setFrame(QRectF(s * 40.0 + 1, t * 20.0 + 1, 37, 18));
                segment->setBackgroundColor(QColor::fromHsv((t * 37 + s * 3) % 360, 120, 200));
                segment->setBorderColor(QColor(0, 0, 0, 160));
                segment->setBorderWidth(1);
                segment->setCornerRadius(4);
                timeline->content->addSublayer(segment);
                timeline->segments.push_back(segment);
                // One decoration for every fourth segment: a title, a
                // thumbnail or a gradient; a few shadows and masks.
                if (s % 4 != 0 || decorations >= 1000)
                    continue;
                ++decorations;
                plat::LayerPtr decoration;
                if (s % 12 == 0) {
                    auto title = plat::TextLayer::layer();
                    title->setString(QStringLiteral("Clip %1").arg(t * kSegmentsPerTrack + s));
                    title->setFontSize(9);
                    decoration = title;
                } else if (s % 12 == 4) {
                    decoration = plat::Layer::layer();
                    decoration->setContents(thumbnail);
                } else {
                    auto gradient = plat::GradientLayer::layer();
                    gradient->setColors({QColor(255, 255, 255, 80), QColor(255, 255, 255, 0)});
                    decoration = gradient;
                }
                decoration->setFrame(QRectF(s * 40.0 + 3, t * 20.0 + 3, 33, 14));
                if (decorations % 200 == 0) {
                    decoration->setShadowOpacity(0.5f);
                    decoration->setShadowRadius(2);
                }
                if (decorations % 250 == 0) {
                    plat::LayerPtr mask = plat::Layer::layer();
                    mask->setFrame(QRectF(0, 0, 20, 14));
                    mask->setBackgroundColor(Qt::black);
                    decoration->setMask(mask);
                }
                timeline->content->addSublayer(decoration);
            }
        }
        timeline->host->setRootLayer(root);
    });
    timeline->paint(QRegion(QRect(QPoint(0, 0), kTimelineSize)));
    return timeline;
}

void BM_TimelineHostFullRepaint(benchmark::State &state)
{
    auto timeline = makeTimeline();
    const QRegion everything(QRect(QPoint(0, 0), kTimelineSize));
    for (auto _ : state)
        timeline->paint(everything);
    state.counters["layersDrawn"] = timeline->host->lastPaintStatistics().layersDrawn;
    state.counters["layersFromCache"] = timeline->host->lastPaintStatistics().layersFromCache;
}
BENCHMARK(BM_TimelineHostFullRepaint)->Unit(benchmark::kMillisecond);

void BM_TimelineHostScrollStep(benchmark::State &state)
{
    auto timeline = makeTimeline();
    const QRegion everything(QRect(QPoint(0, 0), kTimelineSize));
    int step = 0;
    for (auto _ : state) {
        timelineChange(
            [&] { timeline->content->setPosition(timeline->content->position() + QPointF((step++ % 2) ? 1 : -1, 0)); });
        timeline->paint(everything);
    }
    state.counters["layersDrawn"] = timeline->host->lastPaintStatistics().layersDrawn;
    state.counters["layersFromCache"] = timeline->host->lastPaintStatistics().layersFromCache;
}
BENCHMARK(BM_TimelineHostScrollStep)->Unit(benchmark::kMillisecond);

void BM_TimelineHostOneLayerChange(benchmark::State &state)
{
    auto timeline = makeTimeline();
    const plat::LayerPtr &segment = timeline->segments[1234];
    int step = 0;
    for (auto _ : state) {
        timelineChange([&] { segment->setBackgroundColor(QColor::fromHsv((step++ * 29) % 360, 120, 200)); });
        // The segment's area, as the host would be asked to repaint it.
        const QPointF corner = timeline->host->widgetPointFromLayerPoint(QPointF(0, 0), segment.get());
        timeline->paint(QRegion(QRectF(corner - QPointF(2, 22), QSizeF(42, 24)).toAlignedRect()));
    }
    state.counters["layersDrawn"] = timeline->host->lastPaintStatistics().layersDrawn;
}
BENCHMARK(BM_TimelineHostOneLayerChange)->Unit(benchmark::kMillisecond);

void BM_TimelineHostHitTest(benchmark::State &state)
{
    auto timeline = makeTimeline();
    const QPointF point = timeline->host->widgetPointFromLayerPoint(QPointF(10, 9), timeline->segments[2345].get());
    for (auto _ : state)
        benchmark::DoNotOptimize(timeline->host->hitTest(point));
    state.counters["found"] = timeline->host->hitTest(point) != nullptr ? 1 : 0;
}
BENCHMARK(BM_TimelineHostHitTest)->Unit(benchmark::kMicrosecond);

} // namespace
