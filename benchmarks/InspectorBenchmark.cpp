// The inspector's costs against the 16 ms of one frame at 60 Hz:
// - switching the panel between two selections of 100 segments each, once
//   with the same sections shown (only the bindings are redone) and once
//   with a different set (sections re-stacked); p50 and p99 per switch;
// - 10,000 undo steps registered, undone and redone on the projects' undo
//   manager, beside the plain undo manager it derives from.
// Run with QT_QPA_PLATFORM=offscreen (or on an X server).
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// Geometry for every selection; a second section only for text segments.
class BenchChooser : public XIBPropertiesPanelControllerDelegate
{
public:
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        return {[this] { return geometry = std::make_shared<GeometrySectionViewController>(); },
                [this] { return textOnly = std::make_shared<GeometrySectionViewController>(); }};
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        if (panel.getSelectedObjects().empty())
            return {};
        if (panel.haveObjectsOfClass(QStringLiteral("TextSegment")))
            return {geometry, textOnly};
        return {geometry};
    }
    std::shared_ptr<XIBSectionController> geometry, textOnly;
};

template <class T> BoundPropertiesPanelViewController::ObjectList makeSegments(int count)
{
    BoundPropertiesPanelViewController::ObjectList list;
    for (int i = 0; i < count; ++i)
        list.push_back(std::make_shared<T>());
    return list;
}

void reportPercentiles(benchmark::State &state, std::vector<double> &ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["frame_ms"] = 16.0;
}

void switchSelections(benchmark::State &state, bool differentSections)
{
    auto chooser = std::make_shared<BenchChooser>();
    auto panel = std::make_shared<XIBPropertiesPanelViewController>();
    panel->setPanelDelegate(chooser);
    const auto first = makeSegments<BasicSegment>(100);
    const auto second = differentSections ? makeSegments<TextSegment>(100) : makeSegments<BasicSegment>(100);
    std::vector<double> ms;
    bool flip = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel->setSelectedObjects(flip ? first : second);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        flip = !flip;
    }
    reportPercentiles(state, ms);
}

void BM_SelectionSameSections(benchmark::State &state) { switchSelections(state, false); }
void BM_SelectionDifferentSections(benchmark::State &state) { switchSelections(state, true); }

template <class Manager> void undoHistory(benchmark::State &state)
{
    plat::NotificationCenter center;
    for (auto _ : state) {
        Manager manager(&center);
        manager.setGroupsByEvent(false);
        int value = 0;
        for (int i = 0; i < 10000; ++i) {
            manager.beginUndoGrouping();
            manager.registerUndo(&value, [&value] { --value; });
            manager.endUndoGrouping();
            ++value;
        }
        while (manager.canUndo())
            manager.undo();
        benchmark::DoNotOptimize(value);
    }
}

void BM_UndoHistoryProjectManager(benchmark::State &state) { undoHistory<QLXUndoManager>(state); }
void BM_UndoHistoryPlainManager(benchmark::State &state) { undoHistory<plat::UndoManager>(state); }

} // namespace

BENCHMARK(BM_SelectionSameSections)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SelectionDifferentSections)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UndoHistoryProjectManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoHistoryPlainManager)->Unit(benchmark::kMillisecond);
