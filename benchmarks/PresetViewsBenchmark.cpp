// Rebinding every preset settings view (the simple view and the six advanced
// tabs, all loaded and shown) to another preset, the work of one selection
// change in the preset list. Goal: 16 ms (one frame). Its peer, in the same
// run, writes the same presets' values into the same number of plain widgets
// without bindings: what a view that re-read every control by hand would
// cost at least.
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedSettingsViewController.h"
#include "Presets/Views/SimpleViewController.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

namespace {

struct ShownViews
{
    std::shared_ptr<ViewController> simple = makePresetSettingsForMode(0);
    std::shared_ptr<ViewController> advanced = makePresetSettingsForMode(1);
    PresetPtr first = Preset::initWithName(QStringLiteral("First"));
    PresetPtr second = Preset::initWithName(QStringLiteral("Second"));

    ShownViews()
    {
        second->setRecordApplicationAudio(!first->recordApplicationAudio());
        for (const auto &controller : {simple, advanced}) {
            controller->setRepresentedObject(QVariant::fromValue(first));
            controller->view()->resize(640, 720);
            controller->view()->show();
        }
        QApplication::processEvents();
    }
};

void BM_RebindAllPresetViews(benchmark::State &state)
{
    ShownViews views;
    bool flip = false;
    for (auto _ : state) {
        const PresetPtr next = flip ? views.first : views.second;
        flip = !flip;
        views.simple->setRepresentedObject(QVariant::fromValue(next));
        views.advanced->setRepresentedObject(QVariant::fromValue(next));
    }
    state.SetLabel("simple view + 6 tabs");
}
BENCHMARK(BM_RebindAllPresetViews)->Unit(benchmark::kMillisecond);

// Peer: the stored values of both presets written into as many checkboxes as
// the views have controls, with no observation at all.
void BM_PeerWriteValuesIntoPlainControls(benchmark::State &state)
{
    ShownViews views;
    const int controls = int(views.simple->view()->findChildren<QWidget *>().size()
                             + views.advanced->view()->findChildren<QWidget *>().size());
    QWidget host;
    std::vector<QCheckBox *> boxes;
    for (int i = 0; i < controls; ++i)
        boxes.push_back(new QCheckBox(&host));
    host.show();
    bool flip = false;
    for (auto _ : state) {
        const PresetPtr next = flip ? views.first : views.second;
        flip = !flip;
        for (int i = 0; i < controls; ++i)
            boxes[std::size_t(i)]->setChecked(next->storedValue(Preset::Field(i % Preset::FieldCount)).toBool());
    }
    state.SetLabel(QStringLiteral("%1 controls").arg(controls).toStdString());
}
BENCHMARK(BM_PeerWriteValuesIntoPlainControls)->Unit(benchmark::kMillisecond);

} // namespace
