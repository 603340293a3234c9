#pragma once
// The base of every scene item: the small scene graph that draws one
// segment, kept in step with the segment's size, scale, translation,
// rotation, flips, opacity, border, corners, reflection, visibility and
// selection.
//
//   root "visibleObject" (mask 6 shown, 0 hidden; user data: PointerToMediaItem;
//   |                     update callback: updateTraversalCallback())
//   +- translation transform "translation" (cull callback: standardCullCallback())
//   |  +- rotation transform "rotation"
//   |     +- visible object "<segment>-geode"   (item shader, blending on)
//   |     +- reflection "<segment>-reflection"   (copy of the visible state set)
//   |     +- shadow "<segment>-Shadow"           (when hasShadow(); render bin -1)
//   +- dragger "dragger"                          (when handles exist)
//
// Making one: the scene's factory calls mediaItemForSegment<T>(...), then
// initializeOSGNodeGraph(), setupAdditionalStateAfterNodeGraphCreation() and
// setInitialStateFromSegment(); it hangs mediaItemRootNode() into its graph
// and calls freeResourcesAfterItemRemovedFromOSGGraph() after taking it out.
// Subclasses override the hooks (hasShadow(), sourceIsPremultipliedAlpha(),
// visibleTextureSize(), repaintOntoOpenGLTexture(), updateTraversalCallback()
// and the others marked "hook" below).
//
// The geometry, transforms, opacity and segment observation are in
// BaseOSGMediaItemGeometry.cpp, the item shader and colour correction in
// BaseOSGMediaItemShader.cpp, visibility and time tests in
// BaseOSGMediaItemSelection.cpp.
//
// Threads and locks: the item's nodes, uniforms and the fields below them
// are guarded by the owning scene's graph lock (OSGBasicScene::graphLock()),
// which the scene holds while it builds, adds, shows or hides items and
// whoever draws holds for the frame (the update and cull callbacks run under
// it). Segment changes are handled on the main thread, which takes the graph
// lock for them; a change announced on another thread is handed to the main
// queue first. The repaint flags are atomic. Nothing here waits for another
// thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLSlave.h"

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <osg/Array>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/ref_ptr>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AnimationTarget;
class AssetSegment;
class ColourCorrection;
class ColourSpace;
class OSGOpenGLContextMaster;
class ScreencastSegment;

namespace osg {
class Camera;
class Geometry;
class NodeCallback;
class NodeVisitor;
class StateSet;
class Texture;
class Texture2D;
class TextureRectangle;
} // namespace osg
namespace osgManipulator {
class Dragger;
}

class QLXSHAREDEDITING_EXPORT BaseOSGMediaItem : public OSGMediaItem,
                                                 public OSGOpenGLSlave,
                                                 public std::enable_shared_from_this<BaseOSGMediaItem>
{
protected:
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kEffectOpacityKey; // "effectOpacity"
    static constexpr unsigned kShownNodeMask = 6;
    static constexpr unsigned kVisibleSubgraphMask = 0xFFFFFFFD;
    static constexpr unsigned kDraggerSelectedMask = 4;

    // A new item of the class T (this class or one derived from it) for the
    // segment. Throws "NilSegment", "NilMaster" or "NilUndo" for a missing
    // segment, master or undo support (in that order).
    template <class T = BaseOSGMediaItem>
    static std::shared_ptr<T> mediaItemForSegment(const std::shared_ptr<BasicSegment> &segment,
                                                  const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                                  const std::shared_ptr<OSGBasicScene> &scene,
                                                  const std::shared_ptr<OSGBasicScene> &undo)
    {
        auto item = std::make_shared<T>(ConstructionKey());
        item->initWithSegment(segment, openGLMaster, scene, undo);
        return item;
    }

    explicit BaseOSGMediaItem(ConstructionKey);
    ~BaseOSGMediaItem() override;
    BaseOSGMediaItem(const BaseOSGMediaItem &) = delete;
    BaseOSGMediaItem &operator=(const BaseOSGMediaItem &) = delete;

    // The designated initialiser: checks its arguments, stores them, starts
    // observing the segment and registers with the master.
    virtual void initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                 const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                 const std::shared_ptr<OSGBasicScene> &scene,
                                 const std::shared_ptr<OSGBasicScene> &undo);

    // --- The item protocol ---------------------------------------------------
    std::shared_ptr<BasicSegment> segment() const override { return m_segment.lock(); }
    osg::Node *mediaItemRootNode() const override { return m_root.get(); }
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                plat::ErrorPtr *error = nullptr) override;
    void setupAdditionalStateAfterNodeGraphCreation() override;
    void setInitialStateFromSegment() override;
    void setRepaintRequired() override;
    void openGLStateHasBeenReinitialized(double backingScaleFactor) override;
    void conformDraggerToObject() override;
    void freeResourcesAfterItemRemovedFromOSGGraph() override;
    void addObserversToSegment() override;
    void removeObserversFromSegment() override;
    void makeObjectSelectedInOSG() override;
    void makeObjectUnselectedInOSG() override;
    void resetColorCorrectionData() override;
    // Drop shadows (BaseOSGMediaItemShadow.cpp): a forced rebuild, and the
    // update after a change of size, colour, radius, offset or opacity.
    void resetShadow() override;
    void updateShadow(bool force) override;
    void itemIsBeingShown() override;
    void itemIsBeingHidden() override;
    bool isPlayheadInTargetVisibleTime(const plat::MediaTime &time) const override;
    bool shouldContentBeHiddenAtTime(const plat::MediaTime &time) const override;
    QPointF convertPointFromScreenToOSGItem(const QPointF &point, const QRectF &selectedAreaInPoints) override;
    osg::MatrixTransform *scaleTransform() const override { return m_scaleTransform.get(); }
    osg::MatrixTransform *rotateTransform() const override { return m_rotateTransform.get(); }
    osg::MatrixTransform *translateTransform() const override { return m_translateTransform.get(); }
    bool ignorePropertiesUpdate() const override { return m_ignorePropertiesUpdate; }
    void setIgnorePropertiesUpdate(bool ignore) override { m_ignorePropertiesUpdate = ignore; }
    bool hiddenFromRenderer() const override;
    void setHiddenFromRenderer(bool hidden) override;
    bool contentHidden() const override { return m_contentHidden; }
    void setContentHidden(bool hidden) override { m_contentHidden = hidden; }
    bool selectable() const override;
    bool requiresRepaint() const override { return m_requiresRepaint; }
    virtual void setRequiresRepaint(bool required);
    bool requiresRedisplayScene() const override { return m_requiresRedisplayScene; }
    bool isPlayheadOverTransition() const override;

    // From the context master: the colour table and the picture are made
    // again in the next context.
    void openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &master) override;

    // --- Fields ----------------------------------------------------------------
    std::shared_ptr<OSGOpenGLContextMaster> openglMaster() const { return m_openglMaster.lock(); }
    std::shared_ptr<OSGBasicScene> undoSupport() const { return m_undoSupport.lock(); }
    std::shared_ptr<OSGBasicScene> scene() const { return m_scene.lock(); }
    std::shared_ptr<ColourCorrection> colourCorrection() const { return m_colourCorrection; }
    std::shared_ptr<AnimationTarget> animationTarget() const { return m_animationTarget; }
    osg::Group *root() const { return m_root.get(); }
    osg::Geode *visibleObject() const { return m_visibleObject.get(); }
    osg::Geode *reflectionObject() const { return m_reflectionObject.get(); }
    osg::Geode *shadowObject() const { return m_shadowObject.get(); }
    osg::Group *shadowCreationSubgraph() const { return m_shadowCreationSubgraph.get(); }
    // The selection handles; null while no handle dragger exists.
    osgManipulator::Dragger *getDragger() const { return m_dragger.get(); }
    const std::vector<osg::ref_ptr<osgManipulator::Dragger>> &draggers() const { return m_draggers; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    float fps() const { return m_fps; }
    void setFps(float fps) { m_fps = fps; }
    bool isObservingSegmentProperties() const { return m_isObservingSegmentProperties; }
    void setIsObservingSegmentProperties(bool observing) { m_isObservingSegmentProperties = observing; }
    bool failedToSetupColorCorrection() const { return m_failedToSetupColorCorrection; }
    bool sizeDirty() const { return m_sizeDirty; }
    int shadowLargerBy() const { return m_shadowLargerBy; }
    void setShadowLargerBy(int points) { m_shadowLargerBy = points; }
    QSizeF lastShadowSize() const { return m_lastShadowSize; }
    QColor lastShadowColour() const { return m_lastShadowColour; }
    osg::Camera *shadowPass1Cam() const { return m_shadowPass1Cam.get(); }
    osg::Camera *shadowPass2Cam() const { return m_shadowPass2Cam.get(); }
    osg::Camera *fboShadowCamera3() const { return m_fboShadowCamera3.get(); }
    osg::StateSet *shadowPass1StateSet() const { return m_shadowPass1StateSet.get(); }
    osg::StateSet *shadowPass2StateSet() const { return m_shadowPass2StateSet.get(); }
    osg::StateSet *shadowPass3StateSet() const { return m_shadowPass3StateSet.get(); }
    osg::Texture2D *fboShadowTexture1() const { return m_fboShadowTexture1.get(); }
    osg::Texture2D *fboShadowTexture2() const { return m_fboShadowTexture2.get(); }
    osg::Texture2D *shadowFboTex() const { return m_shadowFboTex.get(); }
    // The part of the shadow texture that can hold any shadow (texture
    // coordinates: left, right, bottom, top); the shadow quad covers only it.
    osg::Vec4f shadowTextureExtent() const { return m_shadowTextureExtent; }
    // A box inside it (the same coordinates) that holds no shadow: the
    // inside of an outline beyond the blur's reach. The quad is drawn
    // around it where it lies texel for pixel.
    std::optional<osg::Vec4f> shadowClearInside() const { return m_shadowClearInside; }
    // After the picture on unit 0 was painted anew: where the shadow's
    // passes are still to draw, its quad follows the new picture's texels.
    void pictureRepainted();

    // "<segment name or uid>-<suffix>".
    std::string getDerivedName(const char *suffix) const;
    std::shared_ptr<AssetSegment> asAssetSegment() const;
    std::shared_ptr<ScreencastSegment> asScreencastSegment() const;
    // A new two-component array of the elements in reverse order (unowned).
    static osg::Vec2Array *reverseArray(const osg::Vec2Array *array);
    unsigned rootNodeMask() const;
    unsigned visibleObjectNodeMask() const;
    QString description() const override;

    // --- Per-frame work and repaint flags ----------------------------------------
    // Hook: the update traversal's work (colour table, repaint, shadow, flags).
    virtual void updateTraversalCallback(osg::NodeVisitor *visitor);
    void setRepaintNotRequired();
    void setRequiresSceneRedisplay();
    virtual void resetRepaintFlags();
    // Hook: paints the item's own texture (nothing here).
    virtual void repaintOntoOpenGLTexture() {}

    // --- Hooks answered by subclasses --------------------------------------------------
    virtual float shadowTexReductionFactor() const { return 4.0f; }
    virtual bool hasShadow() const { return true; }
    virtual bool useSourceTextureForShadow() const { return true; }
    virtual bool usesStandardItemShader() const { return true; }
    // Non-zero: repaint the texture when the size changes.
    virtual float shouldDynamicallyScaleTextures() const { return 0.0f; }
    virtual float shouldDynamicallyScaleShadows() const { return 1.0f; }
    virtual bool objectTypeRequiresColourCorrection() const { return true; }
    virtual bool useShaderRoundedCorners() const { return true; }
    virtual bool sourceIsPremultipliedAlpha() const { return false; }

    // --- Geometry and transforms (BaseOSGMediaItemGeometry.cpp) --------------------------
    // Points; the segment's size unless a subclass covers something else.
    virtual QSizeF visibleGeometrySize() const;
    // Pixels; the segment's size unless a subclass paints its own bitmap.
    virtual QSizeF visibleTextureSize() const;
    void setVisibleTextureSize(const QSizeF &size) { m_visibleTextureSize = size; }
    // The geometry size times the animated scale (x for the width, z for the height).
    QSizeF scaledVisibleGeometrySize() const;
    QSizeF shadowGeometrySize() const;
    // The shadow geometry reduced by shadowTexReductionFactor(), at least 32 a side.
    QSizeF shadowTextureSize() const;
    void setObjectSizeFromSegment(osg::Geometry *geometry) const;
    void setReflectionSizeFromSegment(osg::Geometry *geometry) const;
    // The shadow quad: the part of the shadow geometry (shadowGeometrySize(),
    // centred) that shadowTextureExtent() names, textured as the whole would be.
    void setShadowSizeFromSegment(osg::Geometry *geometry) const;
    osg::Geometry *createDrawableUsingSegmentSize() const;
    osg::Geometry *createReflectionDrawableUsingSegmentSize() const;
    osg::Geometry *createShadowGeometryUsingSegmentSize() const;
    void updateGeometrySizeFromSegment();
    // Hook: writes the size, scale and flips into the vertex arrays.
    virtual void updateSizeWithScale();
    void buildTranslationMatrixTransform();
    void buildRotationMatrixTransform();
    osg::Matrixd getLocalToWorldMatrix() const;

    // --- Observation (BaseOSGMediaItemGeometry.cpp) ----------------------------------------
    // Hook: one change of an observed key path of the segment.
    virtual void observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                        const plat::KeyValueChange &change);

    // --- Opacity (BaseOSGMediaItemGeometry.cpp) ------------------------------------------
    // Hook: the opacity of effects and keyframes (1 while the segment is being made).
    virtual double effectOpacity() const;
    void setEffectOpacity(double opacity);
    float finalObjectOpacity() const;
    void setFinalShaderOpacity();
    std::shared_ptr<AnimationTarget> getOrCreateAnimation(OSGBasicScene &scene);
    void updateOpacityAnimation();

    // --- Shader and colour (BaseOSGMediaItemShader.cpp) -------------------------------------
    static const char *const kFragmentShaderResourceName; // "GammaCorrector"
    static const char *const kFragmentShaderResourceType; // "fs"
    // The name the item shader's text carries in its program.
    static const char *const kFragmentShaderName; // "GammaCorrector.fs"
    // Set on the item's own state: its shader leaves the mirror image's fade out.
    static const char *const kWithoutReflectionDefine; // "WITHOUT_REFLECTION"
    // Set where the colour table cannot change the picture: it is empty, or
    // its transform gives every colour back unchanged.
    static const char *const kWithoutColourTableDefine; // "WITHOUT_COLOUR_TABLE"
    // Set where the source is never premultiplied (the item's kind says so;
    // the reflection always draws as straight).
    static const char *const kStraightSourceDefine; // "STRAIGHT_SOURCE"
    // Set on both states while the item's border width is 0.
    static const char *const kWithoutBorderDefine; // "WITHOUT_BORDER"
    void setupGLSLshader(osg::StateSet *stateSet);
    // Puts the text in front of the node's first shader (after its #version
    // line) and marks the shader for compiling again.
    static void prependToFragSource(const QString &text, osg::Node *node);
    void prependToFragSource(const QString &text);
    void switchToTextureRectForInputTexture();
    void makeReflectionStateSetSameAsVisbleObjectButEnableReflection();
    void updateReflection();
    void updateBorderProperties();
    void updateBorderVerticesAndUniforms();
    void setupColourCorrectionLUT(osg::StateSet *stateSet, quint32 targetDisplay);
    void disableColourCorrection();
    std::shared_ptr<const ColourSpace> colourSpace() const;
    osg::Texture *visibleObjectTexture() const;
    osg::TextureRectangle *visibleObjectTextureRectangle() const;

    // --- Shadow passes (BaseOSGMediaItemShadow.cpp) ---------------------------------------------
    // The silhouette is drawn face-on into a texture, blurred across into a
    // second and down into a third, which the shadow quad draws behind the
    // item, offset, tinted and faded. The passes run once after a change.
    // Builds the three passes under the root; throws "Cannot find <file>
    // shader" when a blur shader is missing.
    void setupShadownCreationSubgraph();
    // The shadow quad's program, texture and uniforms.
    void setupShadowStateSet(osg::StateSet *stateSet);
    // The texture objects and the cameras' render caches are made again.
    void clearShadowRenderCaches();
    // Half the shadow geometry each way; nothing is written when any pointer is null.
    void getShadowOrthographicSides(float *right, float *left, float *top, float *bottom) const;

    // --- Selection and visibility (BaseOSGMediaItemSelection.cpp) ------------------------------
    void checkScaleOfScreenAndAdjustGeometries(float scale);
    // Builds the item's handles (the manipulator) under its root, hidden
    // until the item is selected.
    void makeHandles(float backingScale);
    bool isPlayheadOverASegmentTransition(const plat::MediaTime &time) const;
    osg::NodeCallback *standardCullCallback();
    QPointF convertPointToFromScreenToSelectedArea(const QPointF &point, const QRectF &selectedArea) const;
    QPointF convertPointFromSelectedAreaToOSG(const QPointF &point, const QRectF &selectedArea) const;
    QPointF convertOSGPointToScaledItemPoint(const QPointF &point) const;

protected:
    const plat::PropertyTable *propertyTable() const override;

    // The scene's graph lock (the item's own lock once the scene is gone),
    // held while the guard lives.
    class GraphGuard
    {
    public:
        explicit GraphGuard(const BaseOSGMediaItem &item);

    private:
        std::shared_ptr<OSGBasicScene> m_scene;
        std::unique_lock<std::recursive_mutex> m_lock;
    };

    // The segment's scale as the animator answers it now (the stored one
    // outside a project); (1, 1, 1) without either.
    virtual void animatedScale(double &x, double &z) const;
    void handleSegmentChange(const QString &keyPath, const plat::KeyValueChange &change);
    static const plat::ObserverGroupPtr &segmentObserverGroup();

    // Fields under the graph lock.
    osg::ref_ptr<osg::Group> m_root;
    osg::ref_ptr<osg::MatrixTransform> m_translateTransform;
    osg::ref_ptr<osg::MatrixTransform> m_rotateTransform;
    osg::ref_ptr<osg::MatrixTransform> m_scaleTransform;
    osg::ref_ptr<osg::Geode> m_visibleObject;
    osg::ref_ptr<osg::Geode> m_reflectionObject;
    osg::ref_ptr<osg::Geode> m_shadowObject;
    osg::ref_ptr<osg::Group> m_shadowCreationSubgraph;
    osg::ref_ptr<osg::Camera> m_shadowPass1Cam; // also fboShadowCamera1
    osg::ref_ptr<osg::Camera> m_shadowPass2Cam; // also fboShadowCamera2
    osg::ref_ptr<osg::Camera> m_fboShadowCamera3;
    osg::ref_ptr<osg::StateSet> m_shadowPass1StateSet;
    osg::ref_ptr<osg::StateSet> m_shadowPass2StateSet;
    osg::ref_ptr<osg::StateSet> m_shadowPass3StateSet;
    osg::ref_ptr<osg::Texture2D> m_fboShadowTexture1;
    osg::ref_ptr<osg::Texture2D> m_fboShadowTexture2;
    osg::ref_ptr<osg::Texture2D> m_shadowFboTex;
    osg::ref_ptr<osgManipulator::Dragger> m_dragger;
    std::vector<osg::ref_ptr<osgManipulator::Dragger>> m_draggers;
    std::shared_ptr<ColourCorrection> m_colourCorrection;
    std::shared_ptr<AnimationTarget> m_animationTarget;
    QColor m_lastShadowColour;
    QSizeF m_visibleTextureSize;
    QSizeF m_lastShadowSize;
    QString m_name;
    float m_fps = 0.0f;
    int m_shadowLargerBy = 400;
    osg::Vec4f m_shadowTextureExtent {0.0f, 1.0f, 0.0f, 1.0f};
    std::optional<osg::Vec4f> m_shadowClearInside;

private:
    // Where the silhouette the passes draw next and its blur can reach in the
    // shadow texture (texture coordinates), or the whole texture; and a box
    // of it they leave clear, if any.
    struct ShadowReach
    {
        osg::Vec4f extent;
        std::optional<osg::Vec4f> clearInside;
    };
    ShadowReach reachOfTheNextShadow() const;
    void setShadowTextureExtent(const ShadowReach &reach);

    std::weak_ptr<BasicSegment> m_segment;
    std::weak_ptr<OSGOpenGLContextMaster> m_openglMaster;
    std::weak_ptr<OSGBasicScene> m_undoSupport;
    std::weak_ptr<OSGBasicScene> m_scene;
    mutable std::recursive_mutex m_ownGraphMutex;
    QStringList m_observedKeyPaths;

    std::atomic<double> m_effectOpacity {1.0};
    std::atomic<bool> m_ignorePropertiesUpdate {false};
    std::atomic<bool> m_contentHidden {false};
    std::atomic<bool> m_isObservingSegmentProperties {false};
    std::atomic<bool> m_requiresRepaint {false};
    std::atomic<bool> m_requiresRedisplayScene {false};
    std::atomic<bool> m_failedToSetupColorCorrection {false};
    std::atomic<bool> m_sizeDirty {false};
};

using BaseOSGMediaItemPtr = std::shared_ptr<BaseOSGMediaItem>;
