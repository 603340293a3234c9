#pragma once
// The transition item that draws: while the playhead lies inside the
// transition, the from item and the to item are rendered into two
// canvas-sized rectangle textures by pre-render cameras that hang under the
// item (so nothing is captured while the item is hidden), the renderer
// blends them into the item's own canvas-sized texture through a third
// camera, and the item shows that texture on the canvas.
//
//   root "<segment>-Transition"
//   +- translation
//      +- rotation / visible geode (texture "TransitionRender")
//      +- camera "transitionSourceInCamera"  -> sourceTextureFrom (from item's node)
//      +- camera "transitionSourceOutCamera" -> sourceTextureTo   (to item's node)
//      +- camera "transitionTargetCamera"    -> the item's texture
//         +- geode "CI Transition Renderer" (CocoaDrawableWrapper -> this item)
//
// Cameras render in the order they were made (a process-wide counter from
// 100), so within one item: from, to, target. Their names begin with
// "transition", under which the items' cull test draws the side items
// that it hides from the main picture during a transition.
//
// Threads: as OSGBasicTransitionItem; the cameras and textures are made at
// graph set-up (the scene's segment-map queue) and on a reset (the drawing
// thread), always under the scene's graph lock.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/OSGBasicTransitionItem.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CocoaDrawableWrapper.h"

#include <osg/Camera>
#include <osg/TextureRectangle>

class ColourSpace;

class QLXSHAREDEDITING_EXPORT OSGTexturedTransitionMediaItem : public OSGBasicTransitionItem,
                                                               public CocoaDrawableWrapperDelegate
{
public:
    explicit OSGTexturedTransitionMediaItem(ConstructionKey key);
    ~OSGTexturedTransitionMediaItem() override;

    static std::shared_ptr<OSGTexturedTransitionMediaItem> osgTransitionItemWithSegment(
        const std::shared_ptr<BasicSegment> &segment, const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
        const std::shared_ptr<OSGBasicScene> &scene, const std::shared_ptr<OSGBasicScene> &undo);

    // Raises "BadSegment" for a segment that is not a transition.
    void setupAdditionalStateAfterNodeGraphCreation() override;
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    bool setTargetTextureSize(plat::ErrorPtr *error = nullptr);
    bool setTextureCoordinatesBasedOnTextureSize(plat::ErrorPtr *error, const QSizeF &textureSize);
    osg::TextureRectangle *createCanvasSizedTexture() const;
    osg::Camera *createNewCameraRendering(osg::Node *node, osg::Texture *texture, bool preRender) const;
    void setupInputTextures();
    void setupTargetCameraAndScene();
    osg::Camera *captureItem(const OSGMediaItemPtr &item, const osg::ref_ptr<osg::Node> &node, osg::Texture *texture);
    // Frames a source camera like the scene's main camera, fitted to the canvas.
    void fixCamera(osg::Camera *main, osg::Camera *target, OSGBasicScene &scene) const;
    static void overrideShaderVariablesAtNode(osg::Node *node, bool alphaOffCanvas, bool isPremultInput);
    void updateTraversalCallback(osg::NodeVisitor *visitor) override;
    bool createTransitionObject(plat::ErrorPtr *error = nullptr);

    // --- The drawable's delegate ------------------------------------------------------
    QSizeF drawableBounds() const override { return OSGBasicTransitionItem::drawableBounds(); }
    void drawableImplementation(osg::RenderInfo *renderInfo) override;

    // --- Fields (drawing thread) ----------------------------------------------------------
    osg::Camera *sourceInCamera() const { return m_sourceInCamera.get(); }
    osg::Camera *sourceOutCamera() const { return m_sourceOutCamera.get(); }
    osg::Camera *targetCamera() const { return m_targetCamera.get(); }
    osg::Texture *sourceTextureFrom() const { return m_sourceTextureFrom.get(); }
    osg::Texture *sourceTextureTo() const { return m_sourceTextureTo.get(); }
    std::shared_ptr<const ColourSpace> lastColorSpace() const { return m_lastColorSpace; }
    // How many renderers were made, and frames drawn by one (tests, statistics).
    int renderersMade() const { return m_renderersMade; }
    int framesRendered() const { return m_framesRendered; }

    // The order number the next render camera takes.
    static int nextCameraOrder();

protected:
    void performTransitionReset() override;

private:
    void releaseSideCamera(osg::ref_ptr<osg::Camera> &camera, osg::observer_ptr<osg::Texture> &texture);

    osg::ref_ptr<osg::Camera> m_sourceInCamera;
    osg::ref_ptr<osg::Camera> m_sourceOutCamera;
    osg::ref_ptr<osg::Camera> m_targetCamera;
    // Kept alive by the cameras that render into them and by the renderer.
    osg::observer_ptr<osg::Texture> m_sourceTextureFrom;
    osg::observer_ptr<osg::Texture> m_sourceTextureTo;
    std::shared_ptr<const ColourSpace> m_lastColorSpace;
    int m_renderersMade = 0;
    int m_framesRendered = 0;
};
