// Transition scene items: the cost of a frame of a 1920 x 1080 project of two
// full-canvas rectangles (A over 0-5 s, B over 5-10 s), drawn off screen
// through the scene's view controller and read back, measured beside its
// peer in the same run:
//   TransitionSceneOutside: frames at 2 s of the project with a crossfade
//     over 4-6 s beside frames of the same project without it (goal: within
//     5 %; the item is hidden there, so nothing is captured);
//   TransitionSceneInside/<kind>: frames inside the transition (4.1-5.9 s)
//     beside frames of the project without it at the same times.
// Counters: milliseconds a frame for each, and their ratio.
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

constexpr double kTransitionBenchWidth = 1920;
constexpr double kTransitionBenchHeight = 1080;

MediaTime transitionBenchSeconds(double s) { return MediaTime::makeWithSeconds(s, 600); }

std::shared_ptr<ShapeSegment> transitionBenchRectangle(double start, double end)
{
    auto shape = ShapeSegment::shapeSegmentOfType(ShapeSegment::kRectangleShape, transitionBenchSeconds(start),
                                                  transitionBenchSeconds(end));
    shape->setSize(ZephroSize::sizeWithPixels(QSizeF(kTransitionBenchWidth, kTransitionBenchHeight), 1.0));
    shape->setScale(QLXVector3::vectorWithX(1, 1, 1));
    return shape;
}

// A project, with or without a transition of the kind, and its off-screen scene.
struct TransitionBenchScene
{
    explicit TransitionBenchScene(const QString &kind)
    {
        project = Project::project();
        project->setProjectCanvasSize(
            ZephroSize::sizeWithPixels(QSizeF(kTransitionBenchWidth, kTransitionBenchHeight), 1.0), false);
        project->setAbsoluteCropRect(
            ZephroRect::rectWithPoints(QRectF(0, 0, kTransitionBenchWidth, kTransitionBenchHeight), 1.0, 1.0), false);
        const auto a = transitionBenchRectangle(0, 5);
        const auto b = transitionBenchRectangle(5, 10);
        project->addSegment(a);
        project->addSegment(b);
        if (!kind.isEmpty()) {
            auto transition = TransitionSegment::transitionSegmentFrom(
                a, b, MediaTimeRange::makeFromTimeToTime(transitionBenchSeconds(4), transitionBenchSeconds(6)));
            transition->setTransitionType(kind);
            a->setOutTransition(transition);
            b->setInTransition(transition);
            project->addSegment(transition);
        }
        scene = OSGBasicScene::initWithProject(project, nullptr, &error);
    }
    ~TransitionBenchScene()
    {
        if (scene)
            scene->cleanUp();
    }

    bool prepare(double seconds)
    {
        if (!scene)
            return false;
        const MediaTime time = transitionBenchSeconds(seconds);
        project->uiState()->setPlayheadPosition(time);
        if (!scene->synchronizeWithOpenSceneGraphAtTime(time))
            return false;
        const auto controller = scene->osgViewController();
        if (!controller || !controller->hostView())
            return false;
        if (!controller->offline()) {
            scene->setOffline(true, &error);
            controller->hostView()->resize(QSizeF(kTransitionBenchWidth, kTransitionBenchHeight));
            controller->resize(QSizeF(kTransitionBenchWidth, kTransitionBenchHeight));
            controller->setFBOVisibility(true);
        }
        return true;
    }

    // One frame drawn and its read-back waited for; milliseconds.
    double frame(double seconds)
    {
        QElapsedTimer timer;
        timer.start();
        const bool drawn = scene->renderRightNowAtTime(seconds, &error);
        const bool read = scene->createPixelBufferFromLatestFrame(false, &error) != nullptr;
        return drawn && read ? timer.nsecsElapsed() / 1e6 : -1;
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<OSGBasicScene> scene;
    plat::ErrorPtr error;
};

// Frames of the two scenes alternately at the times; the mean of each.
bool transitionBenchMeasure(benchmark::State &state, TransitionBenchScene &measured, TransitionBenchScene &peer,
                            double first, double last)
{
    if (!measured.prepare(first) || !peer.prepare(first)) {
        state.SkipWithError("no offline scene");
        return false;
    }
    // Warm-up: textures, cameras and programs are made on the first frames.
    for (int i = 0; i < 3; ++i) {
        measured.frame(first);
        peer.frame(first);
    }
    double measuredMs = 0;
    double peerMs = 0;
    int frames = 0;
    for (auto _ : state) {
        const double t = first + (last - first) * (frames % 10) / 9.0;
        const double m = measured.frame(t);
        const double p = peer.frame(t);
        if (m < 0 || p < 0) {
            state.SkipWithError("a frame was not drawn");
            return false;
        }
        measuredMs += m;
        peerMs += p;
        ++frames;
    }
    if (frames > 0) {
        state.counters["ms_per_frame"] = measuredMs / frames;
        state.counters["peer_ms_per_frame"] = peerMs / frames;
        state.counters["ratio"] = peerMs > 0 ? measuredMs / peerMs : 0;
    }
    return true;
}

void BM_TransitionSceneOutside(benchmark::State &state)
{
    TransitionBenchScene with(QStringLiteral("crossfade"));
    TransitionBenchScene without(QString {});
    transitionBenchMeasure(state, with, without, 1.0, 3.0);
}

void BM_TransitionSceneInside(benchmark::State &state, const char *kind)
{
    TransitionBenchScene with(QString::fromLatin1(kind));
    TransitionBenchScene without(QString {});
    transitionBenchMeasure(state, with, without, 4.1, 5.9);
}

BENCHMARK(BM_TransitionSceneOutside)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TransitionSceneInside, crossfade, "crossfade")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransitionSceneInside, fade_to_black, "fade_to_black")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    OSGHostView::registerSceneViewInterface();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
