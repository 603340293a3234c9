#include "QLXSharedEditing/Source/OSG/Media Items/OSGTexturedTransitionMediaItem.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"
#include "QLXSharedEditing/Source/Transitions/BlockBasedOSGNodeCallback.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgManipulator/Dragger>

#include <atomic>

namespace {

// Every render camera takes the next number, so later cameras render later.
std::atomic<int> g_transitionCameraOrder {100};

QString transitionItemSegmentText(const std::shared_ptr<BasicSegment> &segment)
{
    return segment ? segment->description() : QStringLiteral("(none)");
}

QString transitionItemErrorText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription() : QStringLiteral("(no error)");
}

QString transitionItemSizeText(const QSizeF &size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

} // namespace

OSGTexturedTransitionMediaItem::OSGTexturedTransitionMediaItem(ConstructionKey key)
    : OSGBasicTransitionItem(key)
{}

OSGTexturedTransitionMediaItem::~OSGTexturedTransitionMediaItem() = default;

std::shared_ptr<OSGTexturedTransitionMediaItem> OSGTexturedTransitionMediaItem::osgTransitionItemWithSegment(
    const std::shared_ptr<BasicSegment> &segment, const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
    const std::shared_ptr<OSGBasicScene> &scene, const std::shared_ptr<OSGBasicScene> &undo)
{
    return mediaItemForSegment<OSGTexturedTransitionMediaItem>(segment, openGLMaster, scene, undo);
}

int OSGTexturedTransitionMediaItem::nextCameraOrder() { return g_transitionCameraOrder.load(); }

void OSGTexturedTransitionMediaItem::setupAdditionalStateAfterNodeGraphCreation()
{
    if (!transitionSegment())
        plat::Exception::raise(QStringLiteral("BadSegment"),
                               "Trying to add transition media item for non-transition segment: %@",
                               transitionItemSegmentText(segment()));
    OSGBasicTransitionItem::setupAdditionalStateAfterNodeGraphCreation();
}

// --- Graph -------------------------------------------------------------------------------------

bool OSGTexturedTransitionMediaItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                                            plat::ErrorPtr *error)
{
    // The sides as the scene has them now (the scene builds items on its
    // segment-map queue, after the side items; looked up before the graph
    // lock is taken, which never waits for that queue).
    if (const std::shared_ptr<TransitionSegment> owner = transitionSegment()) {
        const OSGMediaItemPtr from = scene.findOSGMediaItemForSegment(owner->fromSegment());
        const OSGMediaItemPtr to = scene.findOSGMediaItemForSegment(owner->toSegment());
        setSideItems(from, scene.transitionNodeForItem(from), to, scene.transitionNodeForItem(to));
    }
    GraphGuard guard(*this);
    if (!OSGBasicTransitionItem::initializeOSGNodeGraph(scene, targetDisplay, error))
        return false;
    if (osg::Node *dragger = getDragger())
        dragger->setNodeMask(0);
    if (!m_visibleObject)
        return true;
    m_root->setName(getDerivedName("Transition"));
    osg::ref_ptr<osg::TextureRectangle> texture = createCanvasSizedTexture();
    setTexture(texture.get());
    createImageAndSetTexture();
    if (!setTargetTextureSize(error))
        return false;
    switchToTextureRectForInputTexture();
    setupInputTextures();
    setupTargetCameraAndScene();
    // The cameras are fresh: the sides' arrival asks for no reset.
    consumeResetRequest();
    return true;
}

bool OSGTexturedTransitionMediaItem::setTargetTextureSize(plat::ErrorPtr *error)
{
    const QSizeF size = visibleTextureSize();
    plat::ErrorPtr failure;
    const bool set = setTextureCoordinatesBasedOnTextureSize(&failure, size);
    if (!set) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not setup the texture coordinates to %@, %@",
               transitionItemSizeText(size), transitionItemErrorText(failure));
        if (error)
            *error = failure;
    }
    conformDraggerToObject();
    return set;
}

bool OSGTexturedTransitionMediaItem::setTextureCoordinatesBasedOnTextureSize(plat::ErrorPtr *error,
                                                                             const QSizeF &textureSize)
{
    GraphGuard guard(*this);
    osg::Geometry *geometry = m_visibleObject && m_visibleObject->getNumDrawables()
                                  ? m_visibleObject->getDrawable(0)->asGeometry()
                                  : nullptr;
    if (!geometry)
        return ErrorDomain::setError(error, "No Geometry on %@", description()) && false;
    auto *coordinates = dynamic_cast<osg::Vec2Array *>(geometry->getTexCoordArray(0));
    if (!coordinates || coordinates->size() < 4)
        return ErrorDomain::setError(error, "No pTexCoord on %@. There are %d tex coord arrays", description(),
                                     static_cast<int>(geometry->getNumTexCoordArrays()))
               && false;
    const float w = static_cast<float>(textureSize.width());
    const float h = static_cast<float>(textureSize.height());
    (*coordinates)[0].set(0, 0);
    (*coordinates)[1].set(w, 0);
    (*coordinates)[2].set(w, h);
    (*coordinates)[3].set(0, h);
    coordinates->dirty();
    geometry->dirtyDisplayList();
    return true;
}

osg::TextureRectangle *OSGTexturedTransitionMediaItem::createCanvasSizedTexture() const
{
    const QSizeF size = visibleTextureSize();
    auto *texture = new osg::TextureRectangle;
    texture->setTextureSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
    texture->setInternalFormat(GL_RGBA);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setResizeNonPowerOfTwoHint(false);
    texture->setUseHardwareMipMapGeneration(false);
    return texture;
}

osg::Camera *OSGTexturedTransitionMediaItem::createNewCameraRendering(osg::Node *node, osg::Texture *texture,
                                                                      bool preRender) const
{
    auto *camera = new osg::Camera;
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    if (preRender)
        camera->setRenderOrder(osg::Camera::PRE_RENDER, g_transitionCameraOrder.fetch_add(1));
    camera->setClearColor(osg::Vec4f(0, 0, 0, 0));
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setAllowEventFocus(false);
    const QSizeF geometry = visibleGeometrySize();
    const QSizeF pixels = visibleTextureSize();
    camera->setProjectionMatrixAsOrtho2D(0, static_cast<float>(geometry.width()), 0,
                                         static_cast<float>(geometry.height()));
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->setViewport(0, 0, static_cast<int>(pixels.width()), static_cast<int>(pixels.height()));
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    if (texture)
        camera->attach(osg::Camera::COLOR_BUFFER, texture, 0, 0, false, 0, 0);
    if (node)
        camera->addChild(node);
    return camera;
}

void OSGTexturedTransitionMediaItem::overrideShaderVariablesAtNode(osg::Node *node, bool alphaOffCanvas, bool)
{
    if (!node)
        return;
    osg::StateSet *state = node->getOrCreateStateSet();
    const auto mode = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
    state->addUniform(new osg::Uniform("useAlphaOffCanvas", alphaOffCanvas), mode);
    state->addUniform(new osg::Uniform("useColourCorrection", true), mode);
}

void OSGTexturedTransitionMediaItem::releaseSideCamera(osg::ref_ptr<osg::Camera> &camera,
                                                       osg::observer_ptr<osg::Texture> &texture)
{
    if (camera && m_translateTransform)
        m_translateTransform->removeChild(camera.get());
    camera = nullptr;
    texture = nullptr;
}

osg::Camera *OSGTexturedTransitionMediaItem::captureItem(const OSGMediaItemPtr &item,
                                                         const osg::ref_ptr<osg::Node> &node, osg::Texture *texture)
{
    osg::ref_ptr<osg::Camera> camera = createNewCameraRendering(node.get(), texture, true);
    if (node) {
        // The scene is held weakly: it owns the item, whose camera owns this.
        const std::weak_ptr<OSGBasicScene> weakScene = scene();
        const std::weak_ptr<BaseOSGMediaItem> weakSelf = weak_from_this();
        const std::weak_ptr<OSGMediaItem> weakItem = item;
        camera->setUpdateCallback(
            new BlockBasedOSGNodeCallback([weakScene, weakSelf, weakItem](osg::Node *node, osg::NodeVisitor *) {
                auto *source = node ? node->asCamera() : nullptr;
                const std::shared_ptr<OSGBasicScene> owner = weakScene.lock();
                const auto self = std::dynamic_pointer_cast<OSGTexturedTransitionMediaItem>(weakSelf.lock());
                const std::shared_ptr<OSGViewController> controller = owner ? owner->osgViewController() : nullptr;
                osg::Camera *main = controller ? controller->camera() : nullptr;
                if (!source || !main || !self || weakItem.expired())
                    return true;
                source->setViewMatrix(main->getViewMatrix());
                source->dirtyBound();
                self->fixCamera(main, source, *owner);
                return true;
            }));
    }
    camera->getOrCreateStateSet()->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                                                        osg::StateAttribute::ON);
    if (m_translateTransform)
        m_translateTransform->addChild(camera.get());
    return camera.release();
}

void OSGTexturedTransitionMediaItem::fixCamera(osg::Camera *main, osg::Camera *target, OSGBasicScene &scene) const
{
    const std::shared_ptr<Project> project = scene.project();
    const std::shared_ptr<ZephroSize> canvas = project ? project->projectCanvasSize() : nullptr;
    const QSizeF size = canvas ? canvas->sizeForTextureUse() : visibleTextureSize();
    const std::shared_ptr<OSGViewController> controller = scene.osgViewController();
    if (!controller || !main || !target || size.height() <= 0)
        return;
    const double a = size.width() / size.height();
    double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    controller->getNonZoomedCameraProjectionMatrixAsFrustum(&left, &right, &bottom, &top, &zNear, &zFar);
    const osg::Viewport *viewport = main->getViewport();
    const double v = viewport && viewport->height() > 0 ? viewport->width() / viewport->height() : a;
    if (v > a) {
        const double centre = left + (right - left) * 0.5;
        const double half = 0.5 * a * (top - bottom);
        left = centre - half;
        right = centre + half;
    } else {
        const double centre = bottom + (top - bottom) * 0.5;
        const double half = (right - left) * 0.5 / a;
        bottom = centre - half;
        top = centre + half;
    }
    target->setProjectionMatrixAsFrustum(left, right, bottom, top, zNear, zFar);
}

void OSGTexturedTransitionMediaItem::setupInputTextures()
{
    GraphGuard guard(*this);
    struct Side
    {
        OSGMediaItemPtr item;
        osg::ref_ptr<osg::Node> node;
        osg::ref_ptr<osg::Camera> &camera;
        osg::observer_ptr<osg::Texture> &texture;
        const char *cameraName;
        const char *textureName;
    };
    Side sides[] = {
        {fromItem(), fromNode(), m_sourceInCamera, m_sourceTextureFrom, "transitionSourceInCamera",
         "sourceTextureFrom"},
        {toItem(), toNode(), m_sourceOutCamera, m_sourceTextureTo, "transitionSourceOutCamera", "sourceTextureTo"},
    };
    for (Side &side : sides) {
        // A side whose item is gone keeps no camera that would still draw it.
        releaseSideCamera(side.camera, side.texture);
        if (!side.item || !side.node)
            continue;
        osg::ref_ptr<osg::TextureRectangle> texture = createCanvasSizedTexture();
        side.camera = captureItem(side.item, side.node, texture.get());
        side.texture = texture.get();
        side.camera->setName(side.cameraName);
        side.camera->setCullMask(~static_cast<osg::Node::NodeMask>(k_QLX_Dragger));
        overrideShaderVariablesAtNode(side.camera.get(), false, true);
        texture->setName(getDerivedName(side.textureName));
    }
}

void OSGTexturedTransitionMediaItem::setupTargetCameraAndScene()
{
    GraphGuard guard(*this);
    if (m_targetCamera) {
        m_targetCamera->detach(osg::Camera::COLOR_BUFFER);
        if (m_translateTransform)
            m_translateTransform->removeChild(m_targetCamera.get());
        m_targetCamera = nullptr;
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName("CI Transition Renderer");
    const auto self = std::dynamic_pointer_cast<OSGTexturedTransitionMediaItem>(shared_from_this());
    geode->addDrawable(new CocoaDrawableWrapper(std::weak_ptr<CocoaDrawableWrapperDelegate>(self)));
    osg::Texture *texture = getTexture();
    if (texture)
        texture->setName("TransitionRender");
    m_targetCamera = createNewCameraRendering(geode.get(), texture, true);
    m_targetCamera->setName("transitionTargetCamera");
    if (m_translateTransform)
        m_translateTransform->addChild(m_targetCamera.get());
}

// --- Frames -----------------------------------------------------------------------------------

void OSGTexturedTransitionMediaItem::updateTraversalCallback(osg::NodeVisitor *visitor)
{
    OSGBasicTransitionItem::updateTraversalCallback(visitor);
    // A transition that no longer fits its segments (one of them gone) has
    // no renderer, so the target stays cleared; one is made again once it
    // fits.
    const std::shared_ptr<TransitionSegment> owner = transitionSegment();
    if (!owner || !owner->isValid()) {
        if (const TransitionPtr renderer = transition()) {
            renderer->removeFromGraph();
            setTransition(nullptr);
        }
        m_lastColorSpace.reset();
        return;
    }
    createTransitionObject();
    if (const TransitionPtr renderer = transition()) {
        double time = uniformTimeWithinTransition();
        if (renderer->isFromTransition())
            time = 1.0 - time;
        setUniformTimeWithinTransition(time);
        renderer->updateTraversalWithTime(time, owner->transitionProperties());
    }
}

bool OSGTexturedTransitionMediaItem::createTransitionObject(plat::ErrorPtr *error)
{
    if (m_lastColorSpace)
        return true;
    const auto any = std::dynamic_pointer_cast<BaseOSGMediaItem>(anyTransitionItem());
    // Without a side there is nothing to blend: no renderer until one comes.
    if (!any)
        return true;
    m_lastColorSpace = any->colourSpace();
    QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync, "Creating transition %@ with colourspace %@",
                 description(), m_lastColorSpace ? m_lastColorSpace->description() : QStringLiteral("(none)"));
    const std::shared_ptr<ZephroSize> size = ZephroSize::sizeWithPoints(visibleGeometrySize(), visibleTextureSize());
    if (!m_targetCamera)
        return true;
    const std::shared_ptr<TransitionSegment> owner = transitionSegment();
    if (!m_targetCamera->getNumChildren() || !owner) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "No child on targetCamera - cannot setup transition");
        return true;
    }
    // A renderer is never replaced while still in the graph.
    if (const TransitionPtr old = transition())
        old->removeFromGraph();
    plat::ErrorPtr failure;
    setTransition(TransitionFactory::transitionForTransitionSegment(*owner, m_sourceTextureFrom.get(),
                                                                    m_sourceTextureTo.get(), m_lastColorSpace,
                                                                    m_targetCamera->getChild(0), size, &failure));
    if (!transition()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot create transition from %@ -> %@, %@",
               transitionItemSegmentText(owner->fromSegment()), transitionItemSegmentText(owner->toSegment()),
               transitionItemErrorText(failure));
        if (error)
            *error = failure;
        // Rather than blank frames for the whole transition: a crossfade.
        setTransition(TransitionFactory::transitionForType(QStringLiteral("crossfade"), m_sourceTextureFrom.get(),
                                                           m_sourceTextureTo.get(), m_lastColorSpace,
                                                           m_targetCamera->getChild(0), size));
        if (transition())
            ++m_renderersMade;
        return false;
    }
    ++m_renderersMade;
    return true;
}

void OSGTexturedTransitionMediaItem::drawableImplementation(osg::RenderInfo *renderInfo)
{
    const TransitionPtr renderer = transition();
    const std::shared_ptr<TransitionSegment> owner = transitionSegment();
    if (!renderer || !owner)
        return;
    const QSizeF size = visibleGeometrySize();
    plat::ErrorPtr error;
    if (!renderer->renderForTime(uniformTimeWithinTransition(), QRectF(0, 0, size.width(), size.height()), renderInfo,
                                 &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot render transition from %@ -> %@, %@",
               transitionItemSegmentText(owner->fromSegment()), transitionItemSegmentText(owner->toSegment()),
               transitionItemErrorText(error));
        return;
    }
    ++m_framesRendered;
}

void OSGTexturedTransitionMediaItem::performTransitionReset()
{
    GraphGuard guard(*this);
    OSGBasicTransitionItem::performTransitionReset();
    // The item's own picture at the canvas size as it is now; the segment's
    // placement is left alone (the item ignores it).
    osg::ref_ptr<osg::TextureRectangle> texture = createCanvasSizedTexture();
    setTexture(texture.get());
    createImageAndSetTexture();
    updateGeometrySizeFromSegment();
    plat::ErrorPtr error;
    if (!setTargetTextureSize(&error))
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                     "Error during reset, cannot reset target texture size: %@", transitionItemErrorText(error));
    setupInputTextures();
    setupTargetCameraAndScene();
    m_lastColorSpace.reset();
}
