// The transition renderers on their own: each kind drawing a 1920 x 1080
// frame from two full-frame pictures (draw + glFinish, no read-back) in the
// embedded off-screen renderer on Xvfb + Mesa, at times spread over the
// transition, beside the `ffmpeg` command's xfade filter blending two
// 1920 x 1080 streams in the same run.
//   BM_TransitionRender/<kind>: milliseconds a frame of the kind;
//   BM_FfmpegXfade/<transition>: milliseconds a frame of ffmpeg's nearest
//     transition (the whole command's wall time over the frames it makes,
//     less the same command with no transition: its sources and encoding to
//     nothing are not the blend's cost).
// Counters: ms_per_frame, and for the renderers gl_objects_after_first_frame
// (textures, framebuffers and programs the image filters made after the
// first frame: 0 when everything is made once and reused).
#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CocoaDrawableWrapper.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/GL/GLContext.h"
#include "Platform/GL/ImageFilterContext.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <osg/Geode>
#include <osg/Image>
#include <osg/TextureRectangle>
#include <osgViewer/Viewer>

#include <cstdio>

namespace {

constexpr int kRenderWidth = 1920;
constexpr int kRenderHeight = 1080;
constexpr int kRenderFrames = 10;

osg::TextureRectangle *renderBenchTexture(bool checker)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(kRenderWidth, kRenderHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < kRenderHeight; ++y)
        for (int x = 0; x < kRenderWidth; ++x) {
            unsigned char *p = image->data(x, y);
            const bool dark = ((x / 32) + (y / 32)) % 2 == 0;
            p[0] = checker ? (dark ? 20 : 230) : (unsigned char)(x * 255 / kRenderWidth);
            p[1] = checker ? 128 : (unsigned char)(y * 255 / kRenderHeight);
            p[2] = checker ? (dark ? 200 : 40) : 64;
            p[3] = 255;
        }
    osg::ref_ptr<osg::TextureRectangle> texture = new osg::TextureRectangle(image.get());
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    return texture.release();
}

// What the scene item does when its drawable is drawn: the source textures
// get names in this context, then the renderer draws.
class RenderBenchDelegate : public CocoaDrawableWrapperDelegate
{
public:
    QSizeF drawableBounds() const override { return QSizeF(kRenderWidth, kRenderHeight); }
    void drawableImplementation(osg::RenderInfo *renderInfo) override
    {
        osg::State *state = renderInfo->getState();
        if (std::dynamic_pointer_cast<CoreImageFilterTransition>(renderer))
            for (osg::Texture *texture : {textures[0], textures[1]})
                state->applyTextureAttribute(0, texture);
        if (renderer)
            drawn = renderer->renderForTime(time, QRectF(0, 0, kRenderWidth, kRenderHeight), renderInfo, &error);
    }
    TransitionPtr renderer;
    double time = 0;
    osg::Texture *textures[2] = {nullptr, nullptr};
    bool drawn = false;
    plat::ErrorPtr error;
};

struct RenderBench
{
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Geode> target = new osg::Geode;
    OSGEmbeddedRenderer renderer;
    std::shared_ptr<RenderBenchDelegate> delegate = std::make_shared<RenderBenchDelegate>();
    osg::ref_ptr<osg::TextureRectangle> from = renderBenchTexture(false);
    osg::ref_ptr<osg::TextureRectangle> to = renderBenchTexture(true);
    QVariantMap properties;
    double seconds = 0;
    bool ready = false;

    explicit RenderBench(const QString &kind)
    {
        target->setName("CI Transition Renderer");
        target->addDrawable(new CocoaDrawableWrapper(delegate));
        root->addChild(target.get());
        root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        viewer->setSceneData(root.get());
        viewer->setCameraManipulator(nullptr);
        if (!renderer.attachToViewer(viewer.get()))
            return;
        renderer.setOffline(true);
        renderer.resize(QSizeF(kRenderWidth, kRenderHeight));
        osg::Camera *camera = viewer->getCamera();
        camera->setProjectionMatrixAsOrtho2D(0, kRenderWidth, 0, kRenderHeight);
        camera->setViewMatrix(osg::Matrixd::identity());
        delegate->textures[0] = from.get();
        delegate->textures[1] = to.get();
        TransitionFactory::applyDefaults(kind, properties);
        delegate->renderer = TransitionFactory::transitionForType(
            kind, from.get(), to.get(), nullptr, target.get(),
            ZephroSize::sizeWithPoints(QSizeF(kRenderWidth, kRenderHeight), QSizeF(kRenderWidth, kRenderHeight)),
            nullptr);
        ready = delegate->renderer != nullptr;
    }
    ~RenderBench()
    {
        if (delegate->renderer)
            delegate->renderer->removeFromGraph();
    }

    // One frame at the renderer time, finished on the GPU. *made: what the
    // image filters of this context have made so far.
    bool frame(double time, int *made)
    {
        delegate->time = time;
        delegate->renderer->updateTraversalWithTime(time, properties);
        bool rendered = false;
        renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
            rendered = renderer.renderFrame(context, ++seconds, nullptr);
            context->functions().Finish();
            if (made) {
                const auto filters = plat::ImageFilterContext::contextForCurrentGLContext();
                *made = filters ? filters->texturesMade() + filters->framebuffersMade() + filters->programsMade() : 0;
            }
        });
        return rendered && delegate->drawn;
    }
};

void BM_TransitionRender(benchmark::State &state, const char *kind)
{
    RenderBench bench(QString::fromLatin1(kind));
    int madeAtFirst = 0;
    if (!bench.ready || !bench.frame(0.5, &madeAtFirst)) {
        state.SkipWithError("the renderer could not draw");
        return;
    }
    int frames = 0;
    int made = madeAtFirst;
    for (auto _ : state) {
        for (int i = 0; i < kRenderFrames; ++i)
            if (!bench.frame((i + 0.5) / kRenderFrames, &made)) {
                state.SkipWithError("a frame was not drawn");
                return;
            }
        frames += kRenderFrames;
    }
    state.counters["ms_per_frame"] = benchmark::Counter(double(frames) / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["gl_objects_after_first_frame"] = made - madeAtFirst;
}

// ffmpeg blending two 1920 x 1080 sources over a one-second transition at
// 30 frames a second; the frames go to the null muxer.
double ffmpegXfadeSeconds(const QString &transition)
{
    const QString size = QStringLiteral("%1x%2").arg(kRenderWidth).arg(kRenderHeight);
    QStringList arguments {QStringLiteral("-hide_banner"),
                           QStringLiteral("-nostdin"),
                           QStringLiteral("-loglevel"),
                           QStringLiteral("error"),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=%1:rate=30:duration=1").arg(size),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("smptebars=size=%1:rate=30:duration=1").arg(size)};
    if (transition.isEmpty())
        arguments << QStringLiteral("-filter_complex") << QStringLiteral("[0][1]concat=n=2:v=1:a=0,trim=end_frame=30");
    else
        arguments << QStringLiteral("-filter_complex")
                  << QStringLiteral("[0][1]xfade=transition=%1:duration=1:offset=0").arg(transition);
    arguments << QStringLiteral("-pix_fmt") << QStringLiteral("rgba") << QStringLiteral("-f") << QStringLiteral("null")
              << QStringLiteral("-");
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("ffmpeg"), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

void BM_FfmpegXfade(benchmark::State &state, const char *transition)
{
    double blended = 0, plain = 0;
    for (auto _ : state) {
        const double with = ffmpegXfadeSeconds(QString::fromLatin1(transition));
        const double without = ffmpegXfadeSeconds(QString());
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        blended += with;
        plain += without;
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = std::max(0.0, blended - plain) / n / 30 * 1000;
    state.counters["command_ms_per_frame"] = blended / n / 30 * 1000;
}

// Every kind, and beside it the xfade transition nearest in the work it does.
#define VK_TRANSITION_RENDER(kind)                                                                                     \
    BENCHMARK_CAPTURE(BM_TransitionRender, kind, #kind)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
VK_TRANSITION_RENDER(crossfade);
VK_TRANSITION_RENDER(crossfade_blur);
VK_TRANSITION_RENDER(flash);
VK_TRANSITION_RENDER(fade_to_black);
VK_TRANSITION_RENDER(fade_to_white);
VK_TRANSITION_RENDER(fade_to_color);
VK_TRANSITION_RENDER(push);
VK_TRANSITION_RENDER(bars_swipe);
VK_TRANSITION_RENDER(copy_machine);
VK_TRANSITION_RENDER(mod);
VK_TRANSITION_RENDER(page_curl);
VK_TRANSITION_RENDER(ripple);

#define VK_FFMPEG_XFADE(transition)                                                                                    \
    BENCHMARK_CAPTURE(BM_FfmpegXfade, transition, #transition)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()
VK_FFMPEG_XFADE(fade);        // crossfade
VK_FFMPEG_XFADE(hblur);       // crossfade_blur
VK_FFMPEG_XFADE(fadewhite);   // flash, fade_to_white
VK_FFMPEG_XFADE(fadeblack);   // fade_to_black, fade_to_color
VK_FFMPEG_XFADE(slideleft);   // push
VK_FFMPEG_XFADE(wipeleft);    // bars_swipe, copy_machine
VK_FFMPEG_XFADE(circleopen);  // mod, ripple
VK_FFMPEG_XFADE(diagtl);      // page_curl

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
