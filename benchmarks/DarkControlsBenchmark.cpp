// One frame of a dark window: 100 converted controls (buttons of every
// bezel, check boxes, radio buttons, labels and line edits) repainted
// offscreen into an image at pixel ratios 1 and 2. Reports the time per
// frame and the heap allocations one frame makes (the gradients the cells
// fill with included; the theme's own gradients are shared, never remade).
//
// Run with QT_QPA_PLATFORM=offscreen.
#include "AudioGraphAllocationCounter.h"

#include "QLXSharedModern/BlackWindow/BlackWindowConversion.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackTextFieldCell.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QWidget>

namespace {

// Ten rows of ten standard controls, then converted as a dark window does;
// the buttons then get each of the five bezels.
void darkControlsFill(QWidget &window)
{
    using namespace black_button_geometry;
    const int bezels[] = {kBezelTexturedRounded, kBezelRoundRect, kBezelRecessed, kBezelRounded, kBezelSmallSquare};
    QList<QPushButton *> buttons;
    for (int index = 0; index < 100; ++index) {
        const QRect place((index % 10) * 80, (index / 10) * 30, 76, 26);
        const int kind = index % 10;
        QWidget *control = nullptr;
        if (kind < 5) {
            auto *button = new QPushButton(QStringLiteral("Button %1").arg(index), &window);
            buttons << button;
            control = button;
        } else if (kind < 7) {
            auto *box = new QCheckBox(QStringLiteral("Check %1").arg(index), &window);
            box->setChecked(kind == 6);
            control = box;
        } else if (kind == 7) {
            control = new QRadioButton(QStringLiteral("Radio %1").arg(index), &window);
        } else if (kind == 8) {
            auto *label = new QLabel(QStringLiteral("Label %1").arg(index), &window);
            label->setAutoFillBackground(true);
            control = label;
        } else {
            control = new QLineEdit(QStringLiteral("Field %1").arg(index), &window);
        }
        control->setGeometry(place);
    }
    BlackWindowConversion::convertControlsToDarkHUD(&window);
    for (int i = 0; i < buttons.size(); ++i)
        if (auto *cell = qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(buttons.at(i))))
            cell->setBezelStyle(bezels[i % 5]);
}

void BM_RepaintHundredDarkControls(benchmark::State &state)
{
    const double ratio = double(state.range(0));
    QWidget window;
    window.resize(800, 300);
    darkControlsFill(window);
    QImage image(int(800 * ratio), int(300 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::int64_t allocations = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        allocationcounter::Scope scope;
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        allocations += scope.allocations();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["allocationsPerFrame"] = benchmark::Counter(
        double(allocations) / double(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_RepaintHundredDarkControls)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
