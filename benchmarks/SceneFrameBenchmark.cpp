// The project scene's cost per frame, each case beside its peer in the same
// run. Run on an X server (scripts/with-test-services).
//
// BM_SceneFrame1080p: a 1920 x 1080 project of 20 items of every kind the
// scene draws (lines, arrows, rectangles, ellipses, text, gestures drawn as
// shapes, pictures and movies), each with a soft shadow, rendered off-screen
// as an encode renders it (Rec. 709 colour correction, the post-render
// camera and the asynchronous ring of pixel-pack buffers, frames handed out
// one behind). Two peers in the same run, the three loops taking turns in
// rounds: the same scene rendered off-screen without the encode's read-back,
// every frame read with a plain synchronous glReadPixels from the scene's
// texture; and a plain OpenSceneGraph viewer of 20 textured quads of the
// items' size, each over a translucent quad of its shadow's size, read the
// same way (none of our items, shaders or cameras). Reported: frames per
// second of each, the ring's ratios to both, and the time per frame (all of
// it blocks the caller here: llvmpipe copies inside the read). Argument 1: four of the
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
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <osg/Camera>
#include <osg/GLExtensions>
#include <osg/GraphicsContext>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Texture>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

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

// A plain synchronous read of a frame's texture through a frame buffer of our
// own; the renderer's context is current.
class SceneFrameSyncReader
{
public:
    bool readTexture(osg::Texture *texture, osg::GraphicsContext *context, std::vector<unsigned char> &pixels)
    {
        // The peers read a whole 1920 x 1080 frame, as the ring does.
        if (!texture || !context || !context->getState() || texture->getTextureWidth() != kFrameWidth
            || texture->getTextureHeight() != kFrameHeight)
            return false;
        const unsigned id = context->getState()->getContextID();
        osg::Texture::TextureObject *object = texture->getTextureObject(id);
        osg::GLExtensions *gl = osg::GLExtensions::Get(id, true);
        if (!object || !gl)
            return false;
        GLuint &framebuffer = m_framebuffers[id];
        if (!framebuffer)
            gl->glGenFramebuffers(1, &framebuffer);
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, object->id(), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        const bool read = glGetError() == GL_NO_ERROR;
        gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, GLuint(previous));
        return read;
    }

    // The scene's own frame.
    bool read(OSGProjectScene &scene, std::vector<unsigned char> &pixels)
    {
        osg::Camera *camera = scene.osgViewController()->camera();
        bool read = false;
        scene.performWithinRendererContext([&](const plat::GLContextPtr &) {
            read = readTexture(sceneFrameTexture(camera), camera->getGraphicsContext(), pixels);
        });
        return read;
    }

private:
    std::map<unsigned, GLuint> m_framebuffers;
};

// The plain peer: a viewer of OpenSceneGraph's own with the same 20 places on
// a 1920 x 1080 frame-buffer texture, each a textured quad of the item's size
// (the benchmark's picture) over a translucent quad of its shadow's size,
// offset as the shadow is; fixed-function drawing, blending on, no depth test,
// one clear a frame. Drawn in the scene renderer's context and read with the
// same synchronous read. None of the scene's items, shaders, cameras or
// read-back take part.
class PlainQuadScene
{
public:
    bool setUp(const QString &picturePath)
    {
        QImage picture(picturePath);
        if (picture.isNull())
            return false;
        picture = picture.convertToFormat(QImage::Format_RGBA8888).mirrored();
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(picture.width(), picture.height(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
        for (int row = 0; row < picture.height(); ++row)
            std::memcpy(image->data(0, row), picture.constScanLine(row), std::size_t(picture.width()) * 4);
        osg::ref_ptr<osg::Texture2D> pictureTexture = new osg::Texture2D(image.get());
        pictureTexture->setResizeNonPowerOfTwoHint(false);

        m_viewer = new osgViewer::Viewer;
        m_viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        m_window = m_viewer->setUpViewerAsEmbeddedInWindow(0, 0, kFrameWidth, kFrameHeight);
        m_target = new osg::Texture2D;
        m_target->setTextureSize(kFrameWidth, kFrameHeight);
        m_target->setInternalFormat(GL_RGBA);
        m_target->setSourceFormat(GL_BGRA);
        m_target->setSourceType(GL_UNSIGNED_INT_8_8_8_8_REV);
        osg::Camera *camera = m_viewer->getCamera();
        camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
        camera->attach(osg::Camera::COLOR_BUFFER, m_target.get(), 0, 0, false, 0, 0);
        camera->setViewport(0, 0, kFrameWidth, kFrameHeight);
        camera->setProjectionMatrixAsOrtho2D(-kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameHeight / 2.0,
                                             kFrameHeight / 2.0);
        camera->setViewMatrix(osg::Matrixd::identity());
        camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);

        osg::ref_ptr<osg::Geode> quads = new osg::Geode;
        osg::StateSet *state = quads->getOrCreateStateSet();
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
        const double itemWidth = 300, itemHeight = 200, shadowMargin = 3 * 12.0;
        for (int i = 0; i < 20; ++i) {
            const float x = float(-kFrameWidth / 2.0 + (i % 5 + 0.5) * kFrameWidth / 5.0);
            const float y = float(-kFrameHeight / 2.0 + (i / 5 + 0.5) * kFrameHeight / 4.0);
            const float shadowWidth = float(itemWidth + 2 * shadowMargin);
            const float shadowHeight = float(itemHeight + 2 * shadowMargin);
            osg::ref_ptr<osg::Geometry> shadow = osg::createTexturedQuadGeometry(
                osg::Vec3(x - shadowWidth / 2 + 6, y - shadowHeight / 2 - 6, 0), osg::Vec3(shadowWidth, 0, 0),
                osg::Vec3(0, shadowHeight, 0));
            osg::ref_ptr<osg::Vec4Array> shade = new osg::Vec4Array;
            shade->push_back(osg::Vec4(0, 0, 0, 0.5f));
            shadow->setColorArray(shade.get(), osg::Array::BIND_OVERALL);
            quads->addDrawable(shadow.get());
            osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(
                osg::Vec3(float(x - itemWidth / 2), float(y - itemHeight / 2), 0), osg::Vec3(float(itemWidth), 0, 0),
                osg::Vec3(0, float(itemHeight), 0));
            quad->getOrCreateStateSet()->setTextureAttributeAndModes(0, pictureTexture.get(), osg::StateAttribute::ON);
            quads->addDrawable(quad.get());
        }
        m_viewer->setSceneData(quads.get());
        return true;
    }

    // A frame and its read; the renderer's context is current.
    bool frame(double time, SceneFrameSyncReader &reader, std::vector<unsigned char> &pixels)
    {
        m_viewer->frame(time);
        return reader.readTexture(m_target.get(), m_window.get(), pixels);
    }

    // Its OpenGL objects go while the context they were made in is current.
    void tearDown()
    {
        if (m_viewer && m_window && m_window->getState())
            m_viewer->getSceneData()->releaseGLObjects(m_window->getState());
        m_viewer = nullptr;
        m_window = nullptr;
        m_target = nullptr;
    }

private:
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> m_window;
    osg::ref_ptr<osg::Texture2D> m_target;
};

void BM_SceneFrame1080p(benchmark::State &state)
{
    SceneFrameSetup setup;
    if (!sceneFrameMakeItems(setup, state.range(0) != 0) || !sceneFrameOpenOffline(setup)) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    OSGProjectScene &scene = *setup.scene;
    constexpr int kFrames = 20;
    constexpr int kRounds = 3;
    plat::ErrorPtr error;
    std::vector<unsigned char> pixels(std::size_t(kFrameWidth) * kFrameHeight * 4);
    SceneFrameSyncReader reader;
    PlainQuadScene plain;
    bool failed = !plain.setUp(setup.folder.filePath(QStringLiteral("project/assets/still.png")));
    const auto plainFrame = [&](double time) {
        bool read = false;
        scene.performWithinRendererContext(
            [&](const plat::GLContextPtr &) { read = plain.frame(time, reader, pixels); });
        return read;
    };

    // Rounds of the three loops in turn, so that a change of load falls on
    // each alike. The plain peer: OpenSceneGraph alone, read synchronously.
    // The scene's peer: the scene's own frame, read synchronously. The
    // encode: Rec. 709, post-render camera, ring read-back.
    double plainSeconds = 0, peerSeconds = 0, ringSeconds = 0;
    int framesOut = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && !failed; ++round) {
            for (int warm = 0; warm < 3; ++warm)
                failed = !plainFrame(warm * kFrameSeconds) || failed;
            QElapsedTimer plainTimer;
            plainTimer.start();
            for (int frame = 0; frame < kFrames; ++frame)
                failed = !plainFrame(frame * kFrameSeconds) || failed;
            plainSeconds += plainTimer.nsecsElapsed() / 1e9;

            for (int warm = 0; warm < 3; ++warm)
                failed = !scene.renderRightNowAtTime(warm * kFrameSeconds, &error) || !reader.read(scene, pixels)
                         || failed;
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
    }
    const double frames = double(kFrames) * kRounds * double(state.iterations());
    state.counters["items"] = scene.numberOfNodesInScene();
    scene.performWithinRendererContext([&](const plat::GLContextPtr &) { plain.tearDown(); });
    scene.cleanUp();
    if (failed || framesOut < int(frames) - 2) {
        state.SkipWithError(QStringLiteral("a frame failed: %1 (%2 frames handed out)")
                                .arg(error ? error->localizedDescription() : QString())
                                .arg(framesOut)
                                .toStdString()
                                .c_str());
        return;
    }
    const double ringFps = frames / ringSeconds;
    const double peerFps = frames / peerSeconds;
    const double plainFps = frames / plainSeconds;
    state.counters["ring_fps"] = ringFps;
    state.counters["sync_readpixels_fps"] = peerFps;
    state.counters["plain_osg_fps"] = plainFps;
    state.counters["ratio_fps"] = ringFps / peerFps;
    state.counters["ratio_to_plain_osg"] = ringFps / plainFps;
    state.counters["ring_ms_per_frame"] = 1000.0 * ringSeconds / frames;
    state.counters["sync_ms_per_frame"] = 1000.0 * peerSeconds / frames;
    state.counters["plain_ms_per_frame"] = 1000.0 * plainSeconds / frames;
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
