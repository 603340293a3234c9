// Frames of the timeline views on a 10,000-segment project (two hours, 19
// editable rows of plain, shape and text segments, end to end with short
// gaps, and the pan/zoom row), shown 1920 x 500 by the timeline the editing
// window makes: the controller, the real container, both track groups with
// their segment layers, and the top view, on the X server.
//
// One frame is one change of the timeline state followed by everything it
// causes until the picture is on the screen: the redraw delivery, the
// groups' synchronisation passes on the main thread, layout and display of
// the changed layers, and the paint of the changed area through the host
// widget's paint event. Three changes at zoom 0 (the whole project),
// 0.5 and 0.95: a scroll step (a tenth of the visible range, five on and
// five back), a zoom step (0.01 and back) and a playhead move (a twentieth
// of the visible range); and at 0.95 a scroll step that only goes on
// (change 3), which never shows a segment again.
// Each zoom level is reached and left until nothing moves (its stills'
// fade-ins over) before its frames. Each frame is timed alone;
// "p50_of_frame" and "p99_of_frame" are its percentiles as fractions of a
// 60 Hz frame (16.7 ms, goal 8 ms = 0.48).
// "layers" is the number of segment layers shown; "paints_per_frame" the
// paint events of the host per frame, "layersDrawn_per_frame" the layers
// they drew and "pixelsDrawn_per_frame" the pixels they drew from the tree;
// "visible_s" the seconds the zoom level shows; "allocs_per_frame" the heap
// allocations a frame made.
//
// The peer of a frame: a plain layer tree with as many layers in the same
// host widget, moved by the same horizontal step and painted the same way
// (the least a frame that moves every shown segment can cost).
//
// A drag of one segment with snapping through the top view's mouse-move
// handler (the pointer 3 pixels a step, back and forth, at each zoom); its
// peer is the same move handed straight to the drag manager (the snapping
// and placement alone). Each move is timed alone: "move_p50_of_1ms" and
// "move_p99_of_1ms" against the 1 ms goal.
//
// Run it on one core (taskset -c 0) with an X server.
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transaction.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// Heap allocations of the process, counted while a frame runs.
namespace {
std::atomic<long long> g_timelineAllocations {0};
} // namespace

void *operator new(std::size_t size)
{
    g_timelineAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

namespace {

constexpr int kEditableRows = 19;
constexpr int kPerRow = 500; // 19 x 500 + 500 pan/zoom = 10,000 segments
constexpr double kProjectSeconds = 7200.0;
const QSize kTimelineSize(1920, 500);

plat::MediaTime viewSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

ProjectPtr makeViewProject()
{
    auto project = Project::project();
    GroupSegment::SegmentList segments;
    const double slot = kProjectSeconds / kPerRow; // 14.4 s
    QFont font;
    for (int row = 0; row <= kEditableRows; ++row) {
        for (int i = 0; i < kPerRow; ++i) {
            // Rows are offset so that the edges do not line up.
            const plat::MediaTime start = viewSeconds(i * slot + (row % 5) * 0.7);
            const plat::MediaTime duration = viewSeconds(slot - 3.0);
            std::shared_ptr<BasicSegment> segment;
            if (row == kEditableRows) {
                segment = BasicSegment::segmentWithTimeRange<PanZoomSegment>(plat::MediaTimeRange(start, duration));
                segment->setZOrderWithoutNotification(12500);
            } else {
                if (row % 4 == 2)
                    segment = ShapeSegment::shapeSegmentOfType(i % 3, start, duration);
                else if (row % 4 == 3)
                    segment = TextSegment::textSegmentWithString(QStringLiteral("Title %1").arg(i), font, start,
                                                                 duration);
                else
                    segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange(start, duration));
                segment->setZOrderWithoutNotification(row);
            }
            segments.push_back(segment);
        }
    }
    project->addSegments(segments, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial));
    return project;
}

// Counts the paint events a widget receives and the layers they drew.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(plat::LayerHostWidget *host)
        : m_host(host)
    {
        if (m_host)
            m_host->installEventFilter(this);
    }
    ~PaintCounter() override
    {
        if (m_host)
            m_host->removeEventFilter(this);
    }
    int paints = 0;
    // The paint before this one is over when the next arrives: its layers
    // are added then, and the last one's by finish().
    long long layersDrawn = 0;
    // The pixels they drew from the tree (a host keeping its picture shows
    // the rest from it).
    double pixelsDrawn = 0;
    void finish()
    {
        if (m_host && m_pending) {
            layersDrawn += m_host->lastPaintStatistics().layersDrawn;
            const QRegion &drawn = m_host->keepsPicture() ? m_host->lastDrawnRegion() : m_host->lastPaintedRegion();
            for (const QRect &r : drawn)
                pixelsDrawn += double(r.width()) * r.height();
        }
        m_pending = false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            finish();
            ++paints;
            m_pending = true;
        }
        return false;
    }

private:
    plat::LayerHostWidget *m_host;
    bool m_pending = false;
};

double percentileOf(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Never inlined: a profiler can count exactly the frames by this function
// (valgrind --toggle-collect='*millisecondsOf*').
template <typename Step> [[gnu::noinline]] double millisecondsOf(Step &&step)
{
    const auto began = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

// The timeline as the editing window makes it, redraws on a clock the
// benchmark runs.
struct ShownTimeline
{
    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    ProjectPtr project;
    std::shared_ptr<TimelinesContainerViewController> container;
    std::shared_ptr<TopLevelTrackViewController> controller;
    std::unique_ptr<QWidget> window;

    ShownTimeline()
    {
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
        RedrawQueue::defaultRedrawQueue()->setScheduler(clock);
        GroupSegment::setModelScheduler(clock);
        project = makeViewProject();
        project->setUndoManager(undo);
        container = TimelinesContainerViewController::create();
        controller = TopLevelTrackViewController::create(container);
        controller->loadView();
        // The editing window fades the timeline in from transparent; it is
        // shown here as that leaves it (at transparency nothing is painted).
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(controller->view()->graphicsEffect()))
            fade->setOpacity(1.0);
        window = std::make_unique<QWidget>();
        window->resize(kTimelineSize);
        controller->view()->setParent(window.get());
        controller->view()->setGeometry(QRect(QPoint(0, 0), kTimelineSize));
        window->show();
        // The paints go to the screen once the window is exposed.
        const auto shownAt = std::chrono::steady_clock::now();
        while ((!window->windowHandle() || !window->windowHandle()->isExposed())
               && std::chrono::steady_clock::now() - shownAt < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle();
        controller->setMediaGroup(project, project->uiState(), window.get(), [] {});
        settle();
        controller->initializeDefaultState();
        container->enableThumbnailGeneration();
        settle();
    }
    ~ShownTimeline()
    {
        controller->cleanUp();
        controller.reset();
        container.reset();
        window.reset();
        settle();
        GroupSegment::setModelScheduler(nullptr);
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
    }
    std::shared_ptr<UserInterfaceState> state() const { return project->uiState(); }
    TrackGroupingController *edits() const
    {
        return dynamic_cast<TrackGroupingController *>(container->editsGroup().get());
    }
    plat::LayerHostWidget *host() const { return controller->trackHostView(); }
    // Deliveries, main-thread hops, layout, display and the paint event.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            clock->fireAll();
            QCoreApplication::processEvents();
        }
        if (auto *h = controller ? controller->trackHostView() : nullptr) {
            h->flushPendingChanges();
            QCoreApplication::processEvents();
        }
    }
    void zoomTo(double level)
    {
        state()->setUiZoomLevelAlways(level, 2, QPointF(), true);
        state()->setTimeRangeBeingVisualized(plat::MediaTimeRange(
            viewSeconds(kProjectSeconds / 2) - state()->timeRangeBeingVisualized().duration().multiplyByRatio(1, 2),
            state()->timeRangeBeingVisualized().duration()));
        settle();
        waitUntilStill();
    }
    // Runs the event loop until the host has not painted for 300 ms (at
    // most 10 s): the stills a zoom level shows for the first time fade in
    // over 2 s, which is not part of the frames then measured at that level.
    void waitUntilStill()
    {
        PaintCounter counter(host());
        const auto start = std::chrono::steady_clock::now();
        auto quietSince = start;
        int seen = counter.paints;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            clock->fireAll();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = std::chrono::steady_clock::now();
            if (counter.paints != seen) {
                seen = counter.paints;
                quietSince = now;
            } else if (now - quietSince >= std::chrono::milliseconds(300)) {
                return;
            }
        }
    }
};

ShownTimeline &timeline()
{
    static ShownTimeline *shown = new ShownTimeline(); // lives until the process ends
    return *shown;
}

void reportFrames(benchmark::State &state, const std::vector<double> &frameMs, long long allocations, double layers,
                  PaintCounter &painted)
{
    painted.finish();
    const double frames = frameMs.empty() ? 1.0 : double(frameMs.size());
    constexpr double kFrameMs = 1000.0 / 60.0;
    state.counters["p50_of_frame"] = percentileOf(frameMs, 0.5) / kFrameMs;
    state.counters["p99_of_frame"] = percentileOf(frameMs, 0.99) / kFrameMs;
    state.counters["layers"] = layers;
    state.counters["paints_per_frame"] = double(painted.paints) / frames;
    state.counters["layersDrawn_per_frame"] = double(painted.layersDrawn) / frames;
    state.counters["pixelsDrawn_per_frame"] = painted.pixelsDrawn / frames;
    state.counters["allocs_per_frame"] = frameMs.empty() ? 0.0 : double(allocations) / double(frameMs.size());
}

enum class Change { Scroll, Zoom, Playhead, ScrollOn };

// Args: zoom level x 100, change, kept picture (1) or not (0).
void BM_TimelineFrame(benchmark::State &state)
{
    ShownTimeline &shown = timeline();
    const double level = double(state.range(0)) / 100.0;
    const auto change = Change(state.range(1));
    // With the host's kept picture (as the timeline makes it) or without.
    if (auto *host = shown.host())
        host->setKeepsPicture(state.range(2) != 0);
    shown.zoomTo(level);
    auto ui = shown.state();
    std::vector<double> frameMs;
    long long allocations = 0;
    int step = 0;
    PaintCounter painted(shown.host());
    for (auto _ : state) {
        ++step;
        const plat::MediaTimeRange visible = ui->timeRangeBeingVisualized();
        const long long before = g_timelineAllocations.load(std::memory_order_relaxed);
        const int paintsBefore = painted.paints;
        frameMs.push_back(millisecondsOf([&] {
            switch (change) {
            case Change::Scroll:
            case Change::ScrollOn: {
                // Forth for 5 steps, then back (or on all the way: every
                // segment shown is one not shown before).
                const plat::MediaTime by = visible.duration().multiplyByRatio(1, 10);
                const bool back = change == Change::Scroll && ((step - 1) / 5) % 2 == 1;
                const plat::MediaTime start = back ? visible.start() - by : visible.start() + by;
                ui->setTimeRangeBeingVisualized(plat::MediaTimeRange(start, visible.duration()));
                break;
            }
            case Change::Zoom: ui->setUiZoomLevelAlways(step % 2 ? level + 0.01 : level, 2, QPointF(), true); break;
            case Change::Playhead:
                // As the player's seek moves it: the state, then a redraw
                // for the views that show it.
                ui->setPlayheadPosition(visible.start() + visible.duration().multiplyByRatio(step % 20, 20));
                RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
                    QLX_REDRAW_REASON(kRedrawPlayheadMoved));
                break;
            }
            shown.settle();
        }));
        allocations += g_timelineAllocations.load(std::memory_order_relaxed) - before;
        // A change that reaches no paint measures nothing of a frame.
        if (painted.paints == paintsBefore) {
            state.SkipWithError("a frame's change reached no paint");
            break;
        }
    }
    const auto *edits = shown.edits();
    reportFrames(state, frameMs, allocations, edits ? double(edits->segmentLayers().size()) : 0.0, painted);
    // The zoom level shows this much of the two-hour project.
    state.counters["visible_s"] = ui->timeRangeBeingVisualized().duration().seconds();
}
BENCHMARK(BM_TimelineFrame)
    ->ArgsProduct({{0, 50, 95}, {int(Change::Scroll), int(Change::Zoom), int(Change::Playhead)}, {0, 1}})
    ->ArgNames({"zoom_x100", "change", "kept"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
// A scroll on through the project (from its middle, 20 steps of a tenth of
// the view stay inside it at this zoom level).
BENCHMARK(BM_TimelineFrame)
    ->ArgsProduct({{95}, {int(Change::ScrollOn)}, {1}})
    ->ArgNames({"zoom_x100", "change", "kept"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The peer: a plain tree with as many layers as the timeline shows at the
// zoom, in the same host, moved by the same step and painted the same way.
void BM_PlainTreeFramePeer(benchmark::State &state)
{
    ShownTimeline &shown = timeline();
    shown.zoomTo(double(state.range(0)) / 100.0);
    const auto *edits = shown.edits();
    const int count = edits ? int(edits->segmentLayers().size()) : 0;
    plat::LayerHostWidget host;
    host.resize(kTimelineSize.width(), kTimelineSize.height());
    plat::LayerPtr content;
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    {
        plat::LayerPtr root = plat::Layer::layer();
        root->setBackgroundColor(QColor(30, 30, 30));
        content = plat::Layer::layer();
        content->setFrame(QRectF(0, 0, kTimelineSize.width(), kTimelineSize.height()));
        root->addSublayer(content);
        const int perRow = std::max(1, count / 20);
        const double width = double(kTimelineSize.width()) / perRow;
        for (int i = 0; i < count; ++i) {
            plat::LayerPtr block = plat::Layer::layer();
            block->setFrame(QRectF((i % perRow) * width, (i / perRow) * 24.0, std::max(1.0, width - 2), 22));
            block->setBackgroundColor(QColor::fromHsv((i * 7) % 360, 120, 200));
            block->setCornerRadius(4);
            block->setBorderWidth(1);
            block->setBorderColor(QColor(0, 0, 0, 160));
            content->addSublayer(block);
        }
        host.setRootLayer(root);
    }
    plat::Transaction::commit();
    host.show();
    const auto shownAt = std::chrono::steady_clock::now();
    while ((!host.windowHandle() || !host.windowHandle()->isExposed())
           && std::chrono::steady_clock::now() - shownAt < std::chrono::seconds(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    host.flushPendingChanges();
    QCoreApplication::processEvents();
    std::vector<double> frameMs;
    long long allocations = 0;
    int step = 0;
    PaintCounter painted(&host);
    for (auto _ : state) {
        ++step;
        const long long before = g_timelineAllocations.load(std::memory_order_relaxed);
        frameMs.push_back(millisecondsOf([&] {
            plat::Transaction::begin();
            plat::Transaction::setDisableActions(true);
            for (const auto &block : content->sublayers()) {
                QRectF frame = block->frame();
                frame.translate(((step - 1) / 5) % 2 ? -192.0 : 192.0, 0);
                block->setFrame(frame);
            }
            plat::Transaction::commit();
            host.flushPendingChanges();
            QCoreApplication::processEvents();
        }));
        allocations += g_timelineAllocations.load(std::memory_order_relaxed) - before;
    }
    reportFrames(state, frameMs, allocations, count, painted);
}
BENCHMARK(BM_PlainTreeFramePeer)
    ->Arg(0)
    ->Arg(50)
    ->Arg(95)
    ->ArgName("zoom_x100")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// A segment drag with snapping: through the top view's mouse-move handler
// (arg 1) or handed straight to the drag manager (0, the peer).
void BM_TimelineDragMove(benchmark::State &state)
{
    ShownTimeline &shown = timeline();
    shown.zoomTo(double(state.range(0)) / 100.0);
    const bool throughView = state.range(1) != 0;
    auto ui = shown.state();
    TopLevelTrackView *view = shown.controller->topLevelTrackView();
    auto *edits = shown.edits();
    if (!view || !edits) {
        state.SkipWithError("no timeline");
        return;
    }
    // The shown segment of row 1 nearest the middle of the view.
    std::shared_ptr<SegmentLayer> grabbed;
    for (const auto &layer : edits->segmentLayers()) {
        const auto segment = layer->segment();
        if (!segment || segment->zOrder() != 1 || !edits->layer())
            continue;
        const double middle = layer->frame().center().x();
        if (!grabbed
            || std::abs(middle - kTimelineSize.width() / 2.0)
                   < std::abs(grabbed->frame().center().x() - kTimelineSize.width() / 2.0))
            grabbed = layer;
    }
    if (!grabbed) {
        state.SkipWithError("no segment on row 1");
        return;
    }
    plat::ModifierFlags::overrideCurrent(0); // snapping on (no modifier held)
    const QPointF startInView = view->widgetPointFromLayerPoint(grabbed->frame().center(), edits->layer().get());
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapTo(view->window(), at.toPoint()), view->mapToGlobal(at), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, startInView, Qt::LeftButton);
    // The first moving step starts the drag.
    send(QEvent::MouseMove, startInView + QPointF(3, 0), Qt::LeftButton);
    const auto manager = view->dragManager();
    if (!manager || !manager->isDragging()) {
        send(QEvent::MouseButtonRelease, startInView, Qt::NoButton);
        plat::ModifierFlags::overrideCurrent(std::nullopt);
        state.SkipWithError("the press did not start a drag");
        return;
    }
    std::vector<double> moveMs;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const double dx = 3.0 * ((step / 40) % 2 ? 40 - step % 40 : step % 40) + 3.0;
        const QPointF at = startInView + QPointF(dx, 0);
        moveMs.push_back(millisecondsOf([&] {
            if (throughView) {
                send(QEvent::MouseMove, at, Qt::LeftButton);
            } else if (manager) {
                const QPointF window = view->windowPointFromWidgetPoint(at);
                plat::ErrorPtr error;
                manager->snapToTime(
                    ui->timelineMapper()->convertPixelPositionToProjectTime(
                        view->containerPointFromWindowPoint(window).x(), ui->timeRangeBeingVisualized()),
                    window, &error);
            }
        }));
    }
    send(QEvent::MouseButtonRelease, startInView, Qt::NoButton);
    plat::ModifierFlags::overrideCurrent(std::nullopt);
    shown.undo->undo();
    shown.settle();
    state.counters["move_p50_of_1ms"] = percentileOf(moveMs, 0.5);
    state.counters["move_p99_of_1ms"] = percentileOf(moveMs, 0.99);
}
BENCHMARK(BM_TimelineDragMove)
    ->ArgsProduct({{0, 50, 95}, {0, 1}})
    ->ArgNames({"zoom_x100", "through_view"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

} // namespace
