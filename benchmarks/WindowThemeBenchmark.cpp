// Drawing with the dark window theme the way dark windows do on every
// frame: the bordered and the borderless title bars of a 1280-point window
// into an image at pixel ratios 1 and 2, and the per-draw table reads
// (computed gradients are made anew on each read; the counter shows how
// many gradients one frame makes).
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

const QSizeF kTitleBar(1280, 22);

void drawTitleBars(benchmark::State &state, bool bordered)
{
    const double ratio = double(state.range(0));
    auto theme = std::make_shared<QLXWindowTheme>();
    const TitleBarDrawingBlock block = bordered ? theme->titleDrawingBlock(false, true, nullptr, 3)
                                                : theme->noTitleDrawingBlock(false, nullptr, true);
    QImage image(int(kTitleBar.width() * ratio), int(kTitleBar.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.translate(0, kTitleBar.height());
        painter.scale(1, -1);
        block(painter, true, QRectF(QPointF(0, 0), kTitleBar), 0, QPainterPath());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BorderedTitleBar(benchmark::State &state) { drawTitleBars(state, true); }
BENCHMARK(BM_BorderedTitleBar)->Arg(1)->Arg(2);

void BM_BorderlessTitleBarWithIndent(benchmark::State &state) { drawTitleBars(state, false); }
BENCHMARK(BM_BorderlessTitleBarWithIndent)->Arg(1)->Arg(2);

// What 100 dark controls read from the table in one frame: the shared
// theme, a stored gradient each, and the computed ones a few views ask for.
void BM_TableReadsForHundredControls(benchmark::State &state)
{
    std::int64_t computedGradients = 0;
    for (auto _ : state) {
        for (int control = 0; control < 100; ++control) {
            const auto theme = QLXWindowTheme::theme();
            benchmark::DoNotOptimize(theme->texturedButtonGradient().get());
            benchmark::DoNotOptimize(theme->textColor().rgba());
            if (control % 10 == 0) {
                benchmark::DoNotOptimize(theme->windowGradient().get());
                ++computedGradients;
            }
        }
    }
    state.counters["gradientsPerFrame"] = benchmark::Counter(
        double(computedGradients) / double(std::max<benchmark::IterationCount>(1, state.iterations())));
}
BENCHMARK(BM_TableReadsForHundredControls);

} // namespace
