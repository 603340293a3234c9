#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/TransitionFrameRenderer.h"

#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CocoaDrawableWrapper.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/GL/GLContext.h"
#include "Platform/GL/ImageFilterContext.h"

#include <osg/Geode>
#include <osg/Image>
#include <osg/TextureRectangle>
#include <osgViewer/Viewer>

#include <cstring>

namespace {

// A picture as a rectangle texture: rows bottom first, as OpenGL counts them.
osg::TextureRectangle *frameRendererTexture(const QImage &picture, QSize size)
{
    const QImage rgba = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(size.width(), size.height(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image->data(0, y), rgba.constScanLine(size.height() - 1 - y), size_t(size.width()) * 4);
    osg::ref_ptr<osg::TextureRectangle> texture = new osg::TextureRectangle(image.get());
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    return texture.release();
}

// The scene item's part in drawing: the source textures get names in the
// drawing context (the filter kinds read them in place), then the renderer
// draws.
class FrameRendererDrawable : public CocoaDrawableWrapperDelegate
{
public:
    QSizeF drawableBounds() const override { return bounds; }
    void drawableImplementation(osg::RenderInfo *renderInfo) override
    {
        osg::State *state = renderInfo->getState();
        if (std::dynamic_pointer_cast<CoreImageFilterTransition>(renderer))
            for (osg::Texture *texture : textures)
                if (texture)
                    state->applyTextureAttribute(0, texture);
        drawn = renderer && renderer->renderForTime(time, QRectF(QPointF(), bounds), renderInfo, &error);
    }
    TransitionPtr renderer;
    QSizeF bounds;
    double time = 0;
    osg::Texture *textures[2] = {nullptr, nullptr};
    bool drawn = false;
    plat::ErrorPtr error;
};

} // namespace

struct TransitionFrameRenderer::Graph
{
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Geode> target = new osg::Geode;
    OSGEmbeddedRenderer renderer;
    std::shared_ptr<FrameRendererDrawable> drawable = std::make_shared<FrameRendererDrawable>();
    osg::ref_ptr<osg::TextureRectangle> from;
    osg::ref_ptr<osg::TextureRectangle> to;
    QVariantMap properties;
    QSize size;
    double seconds = 0;
    plat::ErrorPtr setupError;
};

TransitionFrameRenderer::TransitionFrameRenderer(const QString &kind, const QVariantMap &properties, const QImage &from,
                                                 const QImage &to, QSize size)
    : m_graph(std::make_unique<Graph>())
{
    Graph &g = *m_graph;
    g.size = size;
    if (!from.isNull())
        g.from = frameRendererTexture(from, size);
    if (!to.isNull())
        g.to = frameRendererTexture(to, size);
    g.target->setName("CI Transition Renderer");
    g.target->addDrawable(new CocoaDrawableWrapper(g.drawable));
    g.root->addChild(g.target.get());
    g.root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    g.viewer->setSceneData(g.root.get());
    g.viewer->setCameraManipulator(nullptr);
    if (!g.renderer.attachToViewer(g.viewer.get())) {
        g.setupError = plat::Error::make(plat::kPlatformErrorDomain, plat::ImageFilterContext::kFilterFailed,
                                         QStringLiteral("The off-screen renderer could not be attached"));
        return;
    }
    g.renderer.setOffline(true);
    g.renderer.resize(QSizeF(size));
    osg::Camera *camera = g.viewer->getCamera();
    camera->setProjectionMatrixAsOrtho2D(0, size.width(), 0, size.height());
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setClearColor(osg::Vec4f(0, 0, 0, 0));
    g.drawable->bounds = QSizeF(size);
    g.drawable->textures[0] = g.from.get();
    g.drawable->textures[1] = g.to.get();
    TransitionFactory::applyDefaults(kind, g.properties);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        g.properties.insert(it.key(), it.value());
    g.drawable->renderer = TransitionFactory::transitionForType(kind, g.from.get(), g.to.get(), nullptr, g.target.get(),
                                                                ZephroSize::sizeWithPoints(QSizeF(size), QSizeF(size)),
                                                                &g.setupError);
}

TransitionFrameRenderer::~TransitionFrameRenderer()
{
    if (m_graph->drawable->renderer)
        m_graph->drawable->renderer->removeFromGraph();
}

bool TransitionFrameRenderer::isReady(plat::ErrorPtr *error) const
{
    if (m_graph->drawable->renderer)
        return true;
    if (error)
        *error = m_graph->setupError;
    return false;
}

bool TransitionFrameRenderer::renderAt(double time, QImage *picture, plat::ErrorPtr *error)
{
    Graph &g = *m_graph;
    if (!isReady(error))
        return false;
    g.drawable->time = time;
    g.drawable->error.reset();
    g.drawable->renderer->updateTraversalWithTime(time, g.properties);
    bool rendered = false;
    const bool ran = g.renderer.performBlockWithCGLContext(
        [&](const plat::GLContextPtr &context) {
            rendered = g.renderer.renderFrame(context, ++g.seconds, error);
            context->functions().Finish();
            if (const auto filters = plat::ImageFilterContext::contextForCurrentGLContext())
                m_glObjectsMade = filters->texturesMade() + filters->framebuffersMade() + filters->programsMade();
            if (rendered && picture) {
                osg::State *state = g.renderer.graphicsWindow()->getState();
                state->applyTextureAttribute(0, g.renderer.offlineTexture());
                osg::ref_ptr<osg::Image> image = new osg::Image;
                image->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
                *picture = QImage(image->s(), image->t(), QImage::Format_RGBA8888_Premultiplied);
                const int channels = image->getPixelFormat() == GL_RGBA ? 4 : 3;
                for (int y = 0; y < image->t(); ++y) {
                    const unsigned char *from = image->data(0, image->t() - 1 - y);
                    unsigned char *to = picture->scanLine(y);
                    for (int x = 0; x < image->s(); ++x) {
                        to[4 * x] = from[channels * x];
                        to[4 * x + 1] = from[channels * x + 1];
                        to[4 * x + 2] = from[channels * x + 2];
                        to[4 * x + 3] = channels == 4 ? from[channels * x + 3] : 255;
                    }
                }
            }
        },
        error);
    if (ran && rendered && !g.drawable->drawn && error && !*error)
        *error = g.drawable->error;
    return ran && rendered && g.drawable->drawn;
}
