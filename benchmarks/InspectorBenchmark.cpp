// The inspector's costs against the 16 ms of one frame at 60 Hz:
// - switching the panel between two selections of 100 segments each, once
//   with the same sections shown (only the bindings are redone) and once
//   with a different set (sections re-stacked); p50 and p99 per switch;
//   a switch between two selections with the same sections must re-add no
//   section (counted as "readds"; any makes the run fail);
// - one edit of a transition's parameter through its pop-up (one undo step),
//   which must not rebuild the section's rows;
// - 10,000 undo steps registered, undone and redone on the projects' undo
//   manager, beside the plain undo manager it derives from.
// Run with QT_QPA_PLATFORM=offscreen (or on an X server).
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/ControlsForAProperty.h"
#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/TransitionSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QComboBox>

#include <algorithm>
#include <chrono>
#include <functional>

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

// Counts the section wrappers put into the panel's stack.
class StackAdditions : public QObject
{
public:
    int added = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++added;
        return QObject::eventFilter(watched, event);
    }
};

void switchSelections(benchmark::State &state, bool differentSections)
{
    auto chooser = std::make_shared<BenchChooser>();
    auto panel = std::make_shared<XIBPropertiesPanelViewController>();
    panel->setPanelDelegate(chooser);
    const auto first = makeSegments<BasicSegment>(100);
    const auto second = differentSections ? makeSegments<TextSegment>(100) : makeSegments<BasicSegment>(100);
    panel->setSelectedObjects(first);
    StackAdditions additions;
    panel->stackView()->installEventFilter(&additions);
    std::vector<double> ms;
    bool flip = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel->setSelectedObjects(flip ? first : second);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        flip = !flip;
    }
    panel->stackView()->removeEventFilter(&additions);
    reportPercentiles(state, ms);
    state.counters["readds"] = additions.added;
    if (!differentSections && additions.added != 0)
        state.SkipWithError("a switch between selections with the same sections re-added a section");
}

class TransitionChooser : public XIBPropertiesPanelControllerDelegate
{
public:
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        return {[this] { return section = std::make_shared<TransitionSectionViewController>(); }};
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        if (panel.getSelectedObjects().empty())
            return {};
        return {section};
    }
    std::shared_ptr<TransitionSectionViewController> section;
};

// A push transition's direction chosen in its pop-up, as the pop-up's cell
// reports it: start, the binding's write, completion as one undo step.
void BM_TransitionParameterEdit(benchmark::State &state)
{
    auto undo = std::make_shared<QLXUndoManager>();
    undo->setGroupsByEvent(false);
    auto chooser = std::make_shared<TransitionChooser>();
    auto panel = std::make_shared<XIBPropertiesPanelViewController>();
    panel->setUndoManager(undo);
    panel->setPanelDelegate(chooser);
    BoundPropertiesPanelViewController::ObjectList transitions;
    for (int i = 0; i < 100; ++i) {
        auto transition = TransitionSegment::transitionSegmentFrom(
            nullptr, nullptr,
            plat::MediaTimeRange(plat::MediaTime::make(4000 * i, 1000), plat::MediaTime::make(1000, 1000)));
        transition->setTransitionType(QStringLiteral("push"));
        transitions.push_back(transition);
    }
    panel->setSelectedObjects(transitions);
    QCoreApplication::processEvents();
    const auto section = chooser->section;
    if (!section || section->additionalControls().size() != 1) {
        state.SkipWithError("the push transition shows no direction row");
        return;
    }
    const auto row = section->additionalControls().front();
    auto *popup = qobject_cast<QComboBox *>(row->control());
    if (!popup || popup->count() < 2) {
        state.SkipWithError("the direction row has no pop-up");
        return;
    }
    const QString key = QStringLiteral("transitionProperties_direction");
    std::vector<double> ms;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % popup->count();
        const auto start = std::chrono::steady_clock::now();
        panel->groupBasedUndoEventStarted(key);
        popup->setCurrentIndex(index);
        panel->groupBasedUndoEventCompleted(key);
        QCoreApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, ms);
    if (section->additionalControls().size() != 1 || section->additionalControls().front() != row)
        state.SkipWithError("a parameter edit rebuilt the section's rows");
    else if (transitions.back()->valueForKey(key).toInt() != index)
        state.SkipWithError("the edit did not reach the transitions");
    else {
        std::size_t steps = 0;
        for (; undo->canUndo(); ++steps)
            undo->undo();
        if (steps != ms.size())
            state.SkipWithError("an edit was not one undo step");
    }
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
        // Each step undoes by one and registers its redo, as model edits do.
        std::function<void()> down;
        std::function<void()> up = [&] {
            ++value;
            manager.registerUndo(&value, down);
        };
        down = [&] {
            --value;
            manager.registerUndo(&value, up);
        };
        for (int i = 0; i < 10000; ++i) {
            manager.beginUndoGrouping();
            manager.registerUndo(&value, down);
            manager.endUndoGrouping();
            ++value;
        }
        int undone = 0;
        while (manager.canUndo()) {
            manager.undo();
            ++undone;
        }
        const int atStart = value;
        while (manager.canRedo())
            manager.redo();
        if (undone != 10000 || atStart != 0 || value != 10000)
            state.SkipWithError("undo and redo did not walk the 10,000 steps");
        benchmark::DoNotOptimize(value);
    }
}

void BM_UndoHistoryProjectManager(benchmark::State &state) { undoHistory<QLXUndoManager>(state); }
void BM_UndoHistoryPlainManager(benchmark::State &state) { undoHistory<plat::UndoManager>(state); }

} // namespace

BENCHMARK(BM_SelectionSameSections)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SelectionDifferentSections)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TransitionParameterEdit)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UndoHistoryProjectManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoHistoryPlainManager)->Unit(benchmark::kMillisecond);
