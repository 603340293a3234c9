// Milliseconds per 1920 x 1080 frame of the image filters' box blur, drawn
// directly (2R + 1 texels per pixel and axis) beside running sums (their scans
// reading each pixel's block, or written as lanes), at radii 4, 25 and 100:
// one blur, and the cross-blur frame (two blurs feeding a dissolve, as the
// "crossfade_blur" transition drew them). Each iteration draws
// into an RGBA8 framebuffer and waits for glFinish. Run on an X server
// (scripts/with-test-services); on llvmpipe pin it to the cores it may use.
#include "Platform/GL/FilterImage.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/ImageFilterContext.h"

#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

QImage framePicture(int seed)
{
    QImage picture(kFrameWidth, kFrameHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            picture.setPixel(x, y, qRgba((x + seed) & 0xFF, (y * 3) & 0xFF, ((x / 32 + y / 32 + seed) % 2) * 200, 255));
    return picture;
}

plat::FilterImagePtr blurOf(const plat::FilterImagePtr &image, int radius)
{
    return plat::FilterImage::imageWithFilterOutput(
        QStringLiteral("CIBoxBlur"), {{QStringLiteral("inputImage"), plat::FilterImage::toVariant(image)},
                                      {QStringLiteral("inputRadius"), double(radius)}});
}

// state.range(0): the radius; range(1): 0 direct, 1 running sums, 2 running
// sums with the scans in lanes; range(2): 1 the cross-blur frame.
void BM_BoxBlur1080p(benchmark::State &state)
{
    plat::ErrorPtr error;
    const plat::GLContextPtr context = plat::GLContext::create(nullptr, nullptr, &error);
    if (!context) {
        state.SkipWithError("no OpenGL context (is an X server running?)");
        return;
    }
    plat::GLContextLock lock(context);
    QOpenGLFunctions &gl = *QOpenGLContext::currentContext()->functions();
    const auto filters = plat::ImageFilterContext::contextForCurrentGLContext(&error);
    using Method = plat::ImageFilterContext::BoxBlurMethod;
    const Method methods[] = {Method::Direct, Method::RunningSums, Method::RunningSumsInLanes};
    filters->setBoxBlurMethod(methods[state.range(1)]);
    const int radius = int(state.range(0));
    const auto from = plat::FilterImage::imageWithPicture(framePicture(0));
    const auto to = plat::FilterImage::imageWithPicture(framePicture(100));
    const plat::FilterImagePtr image =
        state.range(2) ? plat::FilterImage::imageWithFilterOutput(
            QStringLiteral("CIDissolveTransition"),
            {{QStringLiteral("inputImage"), plat::FilterImage::toVariant(blurOf(to, radius))},
             {QStringLiteral("inputTargetImage"), plat::FilterImage::toVariant(blurOf(from, radius))},
             {QStringLiteral("inputTime"), 0.5}})
                       : blurOf(from, radius);
    GLuint texture = 0, framebuffer = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameWidth, kFrameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.glViewport(0, 0, kFrameWidth, kFrameHeight);
    const QRectF extent(0, 0, kFrameWidth, kFrameHeight);
    // The first frame makes the programs, textures and uploads.
    bool drawn = filters->drawImage(image, extent, extent, QRectF(), &error);
    gl.glFinish();
    const int textures = filters->texturesMade();
    for (auto _ : state) {
        drawn = drawn && filters->drawImage(image, extent, extent, QRectF(), &error);
        gl.glFinish();
    }
    if (!drawn)
        state.SkipWithError(error ? error->description().toUtf8().constData() : "not drawn");
    else if (filters->texturesMade() != textures)
        state.SkipWithError("textures were made after the first frame");
    state.counters["method"] = double(std::find(std::begin(methods), std::end(methods), filters->lastBoxBlurMethod())
                                      - std::begin(methods));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &texture);
}

BENCHMARK(BM_BoxBlur1080p)
    ->ArgNames({"radius", "sums", "crossblur"})
    ->ArgsProduct({{4, 25, 100}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
