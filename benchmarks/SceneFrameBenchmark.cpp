// The project scene's cost per frame, each case beside its peer in the same
// run. Run on an X server (scripts/with-test-services).
//
// BM_SceneFrame1080p: a 1920 x 1080 project of 20 items of every kind the
// scene draws (lines, arrows, rectangles, ellipses, text, gestures drawn as
// shapes, pictures and movies), each with a soft shadow, rendered off-screen
// as an encode renders it (Rec. 709 colour correction, the post-render
// camera and the asynchronous ring of pixel-pack buffers, frames handed out
// one behind). The peer renders the same scene off-screen without the
// encode's read-back and reads every frame with a plain synchronous
// glReadPixels from the scene's texture. Reported: frames per second of
// each, their ratio, and the caller's time per frame (all of it blocks the
// caller here: llvmpipe copies inside the read). Argument 1: four of the
// items are movies, which the encode decodes frame by frame (the peer's
// players stay where they are); argument 0: circles in their place, so that
// both loops draw the same work and differ in the encode's passes and
// read-back only.
//
// BM_ScenePlayheadStep: a project of 10,000 shapes (2 s each, one every
// 0.2 s: about ten on screen at a time) and the scene's update for each
// 1/30 s step of the playhead (synchronisation at the new time), fresh and
// again after a scrub over the whole project (the items made stay, so the
// map holds them all). Peer: a plain scan of the 10,000 time ranges for the
// ones at the time. Reported: median and 99th percentile per step against
// the 16.7 ms frame, items in the scene, and memory: resident memory held by
// the scene (its items, graph and drawing set-up) fresh and after the scrub,
// the memory each item made by the scrub adds, beside the memory the project
// model of the 10,000 segments takes (its peer), and the peak.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "BenchPeakMemory.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <osg/Camera>
#include <osg/GLExtensions>
#include <osg/GraphicsContext>
#include <osg/Texture>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr double kFrameSeconds = 1.0 / 30.0;

struct SceneFrameSetup
{
    QTemporaryDir folder;
    std::shared_ptr<AssetManager> manager;
    std::shared_ptr<Project> project;
    std::shared_ptr<OSGProjectScene> scene;
    QString failure;
};

bool sceneFrameFFmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList {"-v", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

std::shared_ptr<Project> sceneFrameProject(const QSizeF &size)
{
    auto project = Project::project();
    const QRectF area(QPointF(0, 0), size);
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(size, 1.0), false);
    project->setInitialRecordedRect(area);
    project->setAbsoluteCropRect(ZephroRect::rectWithPoints(area, 1.0, 1.0), false);
    return project;
}

void sceneFramePlace(const std::shared_ptr<BasicSegment> &segment, int index, const QSizeF &size)
{
    // A 5 x 4 grid over the canvas (world units are canvas points, origin at
    // the centre).
    const double x = -kFrameWidth / 2.0 + (index % 5 + 0.5) * kFrameWidth / 5.0;
    const double y = -kFrameHeight / 2.0 + (index / 5 + 0.5) * kFrameHeight / 4.0;
    segment->setSize(ZephroSize::sizeWithPoints(size, 1.0));
    segment->setTranslation(std::make_shared<QLXVector3>(x, 0, y));
    segment->setShadowRadius(12.0f);
    segment->setShadowOffset(QSizeF(6, -6));
}

// The 20 items, a movie and a picture made with ffmpeg for them.
bool sceneFrameMakeItems(SceneFrameSetup &setup, bool withMovies)
{
    const QString projectFolder = setup.folder.filePath(QStringLiteral("project"));
    QDir().mkpath(projectFolder + QStringLiteral("/assets"));
    const QString movie = projectFolder + QStringLiteral("/assets/clip.mov");
    const QString picture = projectFolder + QStringLiteral("/assets/still.png");
    if (!sceneFrameFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=10", "-c:v", "libx264",
                           "-preset", "veryfast", "-pix_fmt", "yuv420p", movie})
        || !sceneFrameFFmpeg({"-f", "lavfi", "-i", "testsrc=size=400x300", "-frames:v", "1", picture})) {
        setup.failure = QStringLiteral("ffmpeg could not make the media");
        return false;
    }
    auto resolver = std::make_shared<FolderBasedAssetResolver>();
    resolver->setUID(QStringLiteral("scene-frame-benchmark"), projectFolder);
    setup.manager = AssetManager::assetManagerUsingResolver(resolver);
    const AssetPtr clip = setup.manager->loadAndWaitForAsset(movie);
    const AssetPtr still = setup.manager->loadAndWaitForAsset(picture);
    if (!clip || !clip->avasset() || !still) {
        setup.failure = QStringLiteral("the media could not be loaded");
        return false;
    }
    setup.project = sceneFrameProject(QSizeF(kFrameWidth, kFrameHeight));
    setup.project->setAssetManager(setup.manager);
    const MediaTimeRange whole = MediaTimeRange::make(MediaTime::zero(), MediaTime::make(10, 1));
    GroupSegment::SegmentList items;
    const int shapeTypes[] = {ShapeSegment::kLineShape, ShapeSegment::kArrowShape, ShapeSegment::kRectangleShape,
                              ShapeSegment::kCircleShape};
    for (int i = 0; i < 20; ++i) {
        std::shared_ptr<BasicSegment> segment;
        switch (i % 5) {
        case 0:
            segment = ShapeSegment::shapeSegmentOfType(shapeTypes[(i / 5) % 4], MediaTime::zero(), whole.duration());
            break;
        case 1:
            segment = TextSegment::textSegmentWithString(QStringLiteral("Item %1").arg(i), QFont(), MediaTime::zero(),
                                                         whole.duration());
            break;
        case 2:
            segment = ShapeSegment::shapeSegmentOfType<GestureSegment>(ShapeSegment::kRectangleShape, MediaTime::zero(),
                                                                       whole.duration());
            break;
        case 3: segment = PictureSegment::pictureSegmentFromPictureAsset(still, whole); break;
        default:
            segment = withMovies ? std::shared_ptr<BasicSegment>(
                          AssetSegment::segmentWithAsset<AudioVisualSegment>(clip, whole, whole))
                                 : ShapeSegment::shapeSegmentOfType(ShapeSegment::kCircleShape, MediaTime::zero(),
                                                                    whole.duration());
            break;
        }
        sceneFramePlace(segment, i, QSizeF(300, 200));
        items.push_back(segment);
    }
    if (!setup.project->addSegments(items, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial))) {
        setup.failure = QStringLiteral("the items could not be added");
        return false;
    }
    return true;
}

bool sceneFrameOpenOffline(SceneFrameSetup &setup)
{
    plat::ErrorPtr error;
    setup.scene = OSGProjectScene::initWithProject(setup.project, nullptr, &error);
    if (!setup.scene || !setup.scene->setOffline(true, &error)) {
        setup.failure = QStringLiteral("no offline scene: %1").arg(error ? error->localizedDescription() : QString());
        return false;
    }
    setup.scene->makeOSGViewVisibleInstantly();
    const auto controller = setup.scene->osgViewController();
    controller->hostView()->resize(QSizeF(kFrameWidth, kFrameHeight));
    controller->resize(QSizeF(kFrameWidth, kFrameHeight));
    QElapsedTimer waited;
    waited.start();
    while (setup.scene->numberOfNodesInScene() < 20 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (setup.scene->numberOfNodesInScene() < 20) {
        setup.failure = QStringLiteral("the scene made %1 of 20 items").arg(setup.scene->numberOfNodesInScene());
        return false;
    }
    return true;
}

// The colour texture the main camera renders into off-screen.
osg::Texture *sceneFrameTexture(osg::Camera *camera)
{
    auto &attachments = camera->getBufferAttachmentMap();
    const auto found = attachments.find(osg::Camera::COLOR_BUFFER);
    return found == attachments.end() ? nullptr : found->second._texture.get();
}

// A plain synchronous read of the scene's texture through a frame buffer of
// our own, in the renderer's context.
class SceneFrameSyncReader
{
public:
    bool read(OSGProjectScene &scene, std::vector<unsigned char> &pixels)
    {
        osg::Camera *camera = scene.osgViewController()->camera();
        bool read = false;
        scene.performWithinRendererContext([&](const plat::GLContextPtr &) {
            osg::Texture *texture = sceneFrameTexture(camera);
            osg::GraphicsContext *context = camera->getGraphicsContext();
            // The peer reads a whole 1920 x 1080 frame, as the ring does.
            if (!texture || !context || !context->getState() || texture->getTextureWidth() != kFrameWidth
                || texture->getTextureHeight() != kFrameHeight)
                return;
            const unsigned id = context->getState()->getContextID();
            osg::Texture::TextureObject *object = texture->getTextureObject(id);
            osg::GLExtensions *gl = osg::GLExtensions::Get(id, true);
            if (!object || !gl)
                return;
            if (!m_framebuffer)
                gl->glGenFramebuffers(1, &m_framebuffer);
            GLint previous = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
            gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, m_framebuffer);
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, object->id(), 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            read = glGetError() == GL_NO_ERROR;
            gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, GLuint(previous));
        });
        return read;
    }

private:
    GLuint m_framebuffer = 0;
};

void BM_SceneFrame1080p(benchmark::State &state)
{
    SceneFrameSetup setup;
    if (!sceneFrameMakeItems(setup, state.range(0) != 0) || !sceneFrameOpenOffline(setup)) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    OSGProjectScene &scene = *setup.scene;
    constexpr int kFrames = 60;
    plat::ErrorPtr error;

    // The peer: the scene's own frame, read synchronously.
    std::vector<unsigned char> pixels(std::size_t(kFrameWidth) * kFrameHeight * 4);
    SceneFrameSyncReader reader;
    double peerSeconds = 0;
    bool failed = false;
    // The encode: Rec. 709, post-render camera, ring read-back.
    double ringSeconds = 0;
    int framesOut = 0;
    for (auto _ : state) {
        for (int warm = 0; warm < 3; ++warm)
            failed = !scene.renderRightNowAtTime(warm * kFrameSeconds, &error) || !reader.read(scene, pixels) || failed;
        QElapsedTimer peer;
        peer.start();
        for (int frame = 0; frame < kFrames; ++frame) {
            failed = !scene.renderRightNowAtTime(frame * kFrameSeconds, &error) || failed;
            failed = !reader.read(scene, pixels) || failed;
        }
        peerSeconds += peer.nsecsElapsed() / 1e9;

        if (!scene.prepareForEncoding(MediaTime::zero(), QSizeF(kFrameWidth, kFrameHeight), &error)) {
            failed = true;
            break;
        }
        for (int warm = 0; warm < 3; ++warm)
            failed = !scene.renderRightNowAtTime(warm * kFrameSeconds, &error) || failed;
        QElapsedTimer ring;
        ring.start();
        for (int frame = 0; frame < kFrames; ++frame) {
            failed = !scene.renderRightNowAtTime(frame * kFrameSeconds, &error) || failed;
            if (scene.pboOutputPrimed() && scene.createPixelBufferFromLatestFrame(false, &error))
                ++framesOut;
        }
        ringSeconds += ring.nsecsElapsed() / 1e9;
        scene.encodingCompleted();
    }
    const double runs = double(state.iterations());
    state.counters["items"] = scene.numberOfNodesInScene();
    scene.cleanUp();
    if (failed || framesOut < kFrames * int(runs) - 2) {
        state.SkipWithError(QStringLiteral("a frame failed: %1 (%2 frames handed out)")
                                .arg(error ? error->localizedDescription() : QString())
                                .arg(framesOut)
                                .toStdString()
                                .c_str());
        return;
    }
    const double ringFps = kFrames * runs / ringSeconds;
    const double peerFps = kFrames * runs / peerSeconds;
    state.counters["ring_fps"] = ringFps;
    state.counters["sync_readpixels_fps"] = peerFps;
    state.counters["ratio_fps"] = ringFps / peerFps;
    state.counters["ring_ms_per_frame"] = 1000.0 * ringSeconds / (kFrames * runs);
    state.counters["sync_ms_per_frame"] = 1000.0 * peerSeconds / (kFrames * runs);
}

double sceneFramePercentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void BM_ScenePlayheadStep(benchmark::State &state)
{
    constexpr int kSegments = 10000;
    constexpr int kSteps = 300;
    benchResetPeakMemory();
    const double baseMB = benchResidentMegabytes();
    const auto project = sceneFrameProject(QSizeF(1280, 720));
    GroupSegment::SegmentList segments;
    std::vector<MediaTimeRange> ranges;
    for (int i = 0; i < kSegments; ++i) {
        auto shape = ShapeSegment::shapeSegmentOfType(ShapeSegment::kRectangleShape,
                                                      MediaTime::makeWithSeconds(0.2 * i, 600),
                                                      MediaTime::makeWithSeconds(2, 600));
        shape->setSize(ZephroSize::sizeWithPoints(QSizeF(40, 30), 1.0));
        ranges.push_back(shape->targetTimeRange());
        segments.push_back(shape);
    }
    if (!project->addSegments(segments, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial))) {
        state.SkipWithError("the shapes could not be added");
        return;
    }
    const double modelMB = benchResidentMegabytes();
    plat::ErrorPtr error;
    auto scene = OSGProjectScene::initWithProject(project, nullptr, &error);
    if (!scene || !scene->setOffline(true, &error)) {
        state.SkipWithError("no scene");
        return;
    }
    // The first synchronisation (queued at construction) has run.
    QElapsedTimer waited;
    waited.start();
    while (!scene->synchronizeWithOpenSceneGraphAtTime(MediaTime::zero()) && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const double start = 1000.0; // the middle of the project
    const auto steps = [&](std::vector<double> &millis) {
        for (int i = 0; i < kSteps; ++i) {
            const MediaTime at = MediaTime::makeWithSeconds(start + i * kFrameSeconds, 600);
            const auto begin = std::chrono::steady_clock::now();
            scene->synchronizeWithOpenSceneGraphAtTime(at);
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
    };
    std::vector<double> fresh, scrubbed, peer;
    int itemsFresh = 0, itemsScrubbed = 0;
    double freshMB = 0, scrubbedMB = 0;
    for (auto _ : state) {
        steps(fresh);
        itemsFresh = int(scene->safeCopyOfItems().size());
        freshMB = benchResidentMegabytes();
        // A scrub over the whole project, a step per second.
        for (int second = 0; second <= int(kSegments * 0.2) + 2; ++second)
            scene->synchronizeWithOpenSceneGraphAtTime(MediaTime::makeWithSeconds(second, 600));
        steps(scrubbed);
        itemsScrubbed = int(scene->safeCopyOfItems().size());
        scrubbedMB = benchResidentMegabytes();
        for (int i = 0; i < kSteps; ++i) {
            const MediaTime at = MediaTime::makeWithSeconds(start + i * kFrameSeconds, 600);
            const auto begin = std::chrono::steady_clock::now();
            int visible = 0;
            for (const MediaTimeRange &range : ranges)
                visible += range.containsTime(at) ? 1 : 0;
            benchmark::DoNotOptimize(visible);
            peer.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
    }
    scene->cleanUp();
    state.counters["fresh_p50_ms"] = sceneFramePercentile(fresh, 0.5);
    state.counters["fresh_p99_ms"] = sceneFramePercentile(fresh, 0.99);
    state.counters["scrubbed_p50_ms"] = sceneFramePercentile(scrubbed, 0.5);
    state.counters["scrubbed_p99_ms"] = sceneFramePercentile(scrubbed, 0.99);
    state.counters["p99_of_frame"] = sceneFramePercentile(scrubbed, 0.99) / (1000.0 / 60.0);
    state.counters["peer_scan_p99_ms"] = sceneFramePercentile(peer, 0.99);
    state.counters["items_fresh"] = itemsFresh;
    state.counters["items_scrubbed"] = itemsScrubbed;
    state.counters["model_MB"] = modelMB - baseMB;
    state.counters["model_KB_per_segment"] = 1024.0 * (modelMB - baseMB) / kSegments;
    state.counters["scene_fresh_MB"] = freshMB - modelMB;
    state.counters["scene_scrubbed_MB"] = scrubbedMB - modelMB;
    if (itemsScrubbed > itemsFresh)
        state.counters["KB_per_scrubbed_item"] = 1024.0 * (scrubbedMB - freshMB) / (itemsScrubbed - itemsFresh);
    state.counters["peak_MB"] = benchPeakMegabytes();
}

} // namespace

BENCHMARK(BM_SceneFrame1080p)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScenePlayheadStep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    OSGHostView::registerSceneViewInterface();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
