#pragma once
// The view controller of one scene view: owns the viewer, the host view
// (built by the "OSGSceneView" interface the application registers with
// NibRegistry), the background projection that shows the canvas, and the
// three cameras of a frame:
//  1. the main camera (the viewer's master) draws the scene with the canvas
//     background into the host view;
//  2. the FBO camera draws the scene without the background into the canvas
//     texture at the canvas size in pixels (while the off-screen path is
//     visible);
//  3. the post-render camera draws the canvas texture, cropped, at the
//     encoding size and reads it back into the current target pixel buffer,
//     one frame behind (OSGPostRenderCamera).
// It also holds the canvas, viewport and projection arithmetic and the pool
// of encoding target pixel buffers.
//
//   auto controller = OSGViewController::initWithProjectScene(scene, &error);
//   controller->setEncodingOutputFrameSizeInPixels(QSizeF(1280, 720), &error);
//   controller->setFBOVisibility(true);
//   per frame: controller->setNextTargetPixelBuffer(); render; ...
//   controller->finishedEncoding();
//
// Threads and locks: made and changed on the main thread. The controller's
// recursive lock guards the cameras, the pool and the off-screen switches;
// camera rebuilds take it, so an encoder's thread asking for target
// buffers (setNextTargetPixelBuffer, currentTargetPixelBuffer,
// pboOutputPrimed) never sees a half-built camera set. Lock order: the
// scene's graph lock, then the controller's lock (drawing takes both in
// that order); no call out to the scene or a widget is made with the
// controller's lock held and the graph lock not already held.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/FBO/OSGPostRenderCamera.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLSlave.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/Projection>
#include <osg/Texture2D>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class OSGBasicScene;
class QInputEvent;
namespace osgGA {
class GUIEventHandler;
}
namespace osgViewer {
class Viewer;
}
class OSGHostView;
class OSGSceneNodeFactory;
class PanZoomAnimationPathCallback;
class PixelBufferPool;
class PositionAndScale;
class Project;

// Told of a pan/zoom position being dragged in the scene view.
class QLXSHAREDEDITING_EXPORT PanZoomEditingDelegate
{
public:
    virtual ~PanZoomEditingDelegate();
    virtual void panZoomDragBegin() {}
    virtual void panZoomDragPositionChanged() {}
    virtual void panZoomDragEnd() {}
};

// What the sizing code asks of its owner.
class QLXSHAREDEDITING_EXPORT ViewAndSizing
{
public:
    virtual ~ViewAndSizing();
    virtual double fieldOfView() const = 0;
};

class QLXSHAREDEDITING_EXPORT OSGViewController : public OSGOpenGLSlave,
                                                  public ViewAndSizing,
                                                  public std::enable_shared_from_this<OSGViewController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kSceneViewNibName; // "OSGSceneView"
    static const char *const kMainCameraName; // "mainCamera"
    static const char *const kSceneCameraName; // "main view camera"
    static const char *const kUseAlphaOffCanvasUniform; // "useAlphaOffCanvas"
    // Set on targets that hold the canvas alone (the item shaders drop the
    // off-canvas dimming there).
    static const char *const kCanvasOnlyDefine; // "CANVAS_ONLY"
    static constexpr unsigned int kVisibleMask = 0xFFFF;
    static constexpr unsigned int kFBOCullMask = 0xFFFFFFEF; // all but the project background

    // Null and *error when the application has no "OSGSceneView" interface
    // or the cameras cannot be made; throws "BadProject" for a null scene or
    // a scene without project.
    static std::shared_ptr<OSGViewController> initWithProjectScene(const std::shared_ptr<OSGBasicScene> &scene,
                                                                   plat::ErrorPtr *error = nullptr);
    explicit OSGViewController(ConstructionKey);
    ~OSGViewController() override;
    OSGViewController(const OSGViewController &) = delete;
    OSGViewController &operator=(const OSGViewController &) = delete;

    void cleanUp();

    // The locks a frame is drawn under: the scene's graph lock, then the
    // controller's (so cameras are not rebuilt while they draw).
    struct FrameLocks
    {
        std::unique_lock<std::recursive_mutex> graph;
        std::unique_lock<std::recursive_mutex> controller;
    };
    FrameLocks lockForFrame() const;

    // --- Host view and viewer ---------------------------------------------------
    OSGHostView *hostView() const;
    // The host view as the OpenGL master (kept alive with the controller);
    // throws "NoHostView" without a host view.
    std::shared_ptr<OSGOpenGLContextMaster> openGLMaster();
    void setIgnoreEvents(bool ignore);
    // The multiple-selection picker joins the viewer's event handlers.
    void addMultiSelectionPicker(osgGA::GUIEventHandler *picker);
    void flagsChangedFromProjectWindowController(QInputEvent *event);
    void computeFixedAspectRatioScalingFlag();
    bool ignoreEvents() const;
    bool offline() const;
    void setOffline(bool offline);
    osg::Camera *camera() const;
    osg::View *mainView() const;
    osgViewer::Viewer *viewer() const { return m_mainView.get(); }
    void openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &master) override;
    double fieldOfView() const override;
    std::shared_ptr<Project> project() const { return m_project.lock(); }
    std::shared_ptr<OSGBasicScene> projectScene() const { return m_projectScene.lock(); }
    bool autoCleanupHostView() const { return m_autoCleanupHostView; }
    void setAutoCleanupHostView(bool cleanup) { m_autoCleanupHostView = cleanup; }

    // --- Cameras --------------------------------------------------------------------
    bool recreateCameras(const QString &reason, plat::ErrorPtr *error = nullptr);
    void cleanupCameras();
    void removeCameraFromMainView(osg::Camera *camera);
    void setupOrRecreateOpenGLResources();
    void resetOSGState();
    bool fboIsVisible() const;
    void setFBOVisibility(bool visible);
    void toggleFBOVisibility() { setFBOVisibility(!fboIsVisible()); }
    void showScene(osg::Node *root);
    void makeSceneCameraActiveCamera();
    osg::Texture2D *get_fboTex() const;
    osg::Texture *get_fboPostTex() const;
    osg::Camera *fboRenderCamera() const;
    osg::Projection *backgroundProjection() const;
    osg::ref_ptr<OSGPostRenderCamera> postRenderCamera() const;
    static QSizeF textureSize(const osg::Texture *texture);
    QString encoderGeometrySummary() const;
    void dumpSceneGraph(const QString &path);

    // --- Canvas, viewport and projection ----------------------------------------
    void resize(const QSizeF &sizeInPixels);
    void resizeWithCurrentSize();
    void setupOriginalCameraViewMatrix();
    void storeNonZoomedProjectionMatrix();
    void getNonZoomedCameraProjectionMatrixAsFrustum(double *left, double *right, double *bottom, double *top,
                                                     double *zNear, double *zFar) const;
    void revertCameraToDefaultPosition();
    void changeCamera(int change);
    void debugCameraProjectionMatrix(const QString &text);
    void updateViewportToCurrentProjectSize();
    void updateProjectCanvas();
    bool resetRenderCamerasAndTextureIfProjectCanvasSizeChanged();
    bool resetRenderCamerasAndTextureSizesIfCropSizeHasChanged();
    std::shared_ptr<ZephroRect> encodingRect() const;
    // (left, right, bottom, top).
    osg::Vec4f croppedCanvasSizeInWindowPixels(const ZephroRect &crop, bool makeRelativeToWindow, bool usePixels,
                                               bool normalized) const;
    osg::Vec4f croppedCanvasSizeInWindowPixels() const;
    osg::Vec4f croppedCanvasSizeNormalized() const;
    void clearBackgrounAndStencilAndTurnOffBlending();
    // The window frame (Qt's top-left coordinates) whose host view shows the
    // project at the scale, keeping the window's horizontal centre and top.
    QRectF rectToFitScale(float scale, const QSizeF &projectSize) const;
    // Pan and zoom (the main camera's update callback).
    void setupCameraCallbackWithProject();
    void disablePanZoomAnimations();
    void reconstructPanZoomAnimations();
    PanZoomAnimationPathCallback *cameraAnimationPathCallback() const;
    // Editing a pan/zoom position by dragging the picture: the host view
    // lends its left mouse; dragging right moves the visible part right
    // (the position's x decreases), dragging up moves it up.
    void startEditingPanZoom(const std::weak_ptr<PanZoomEditingDelegate> &delegate);
    void editPanZoomWithPositionAndScale(const std::shared_ptr<PositionAndScale> &value);
    void endEditingOfPanZoom();
    void cancelContextUI();
    std::shared_ptr<PositionAndScale> positionAndScaleCurrentlyBeingEdited() const;
    std::shared_ptr<PositionAndScale> originalPositionAndScaleCopy() const;
    // One step of the drag (phase 0 press, 1 drag, 2 release; Qt window
    // coordinates, y down).
    void panZoomDrag(int phase, const QPointF &start, const QPointF &current);
    double defaultFovy() const { return m_defaultFovy; }
    double defaultAR() const { return m_defaultAR; }
    bool setupCamerasPending() const { return m_setupCameras; }
    // Full resets logged by updateProjectCanvas.
    int canvasSummaryCount() const { return m_canvasSummaryCount; }

    // --- Encoding target pixel buffers ------------------------------------------------
    bool setEncodingOutputFrameSizeInPixels(const QSizeF &size, plat::ErrorPtr *error = nullptr);
    QSizeF encodingOutputFrameSizeInPixels() const;
    void setEncodingOutputFrameSizeInPixelsValue(const QSizeF &size);
    void finishedEncoding();
    std::shared_ptr<PixelBufferPool> poolWithSize(const QSizeF &size);
    // False (and *error) when the pool gives no buffer; the target stays.
    bool setNextTargetPixelBuffer(plat::ErrorPtr *error = nullptr);
    plat::PixelBufferPtr currentTargetPixelBuffer() const;
    bool pboOutputPrimed() const;
    // The render time of the picture in the current target (NaN: none yet).
    double currentTargetFrameTime() const;
    plat::ErrorPtr lastReadError() const;
    bool adjustVerticalHeightOnTargetPixelsBuffersIfRequired() const { return m_adjustVerticalHeight; }
    void setAdjustVerticalHeightOnTargetPixelsBuffersIfRequired(bool adjust) { m_adjustVerticalHeight = adjust; }
    bool useAppleyMethodForImageWriting() const { return m_useAppleyMethod; }
    bool setUseAppleyMethodForImageWriting(bool use, plat::ErrorPtr *error = nullptr);
    QString lastPoolReason() const;

private:
    bool setUp(const std::shared_ptr<OSGBasicScene> &scene, plat::ErrorPtr *error);
    void cleanupCamerasLocked();
    // Off screen with the FBO camera shown (an encode or a recording), the
    // frame's picture is the FBO camera's and nobody sees the main camera's
    // texture: the main camera then draws nothing and clears nothing, not
    // every item (and its shadow passes) a second time. Otherwise its own
    // masks.
    void updateMainCameraCullingLocked();
    // Whether the post-render pass would copy the canvas texture unchanged:
    // the encoded picture is the whole canvas at the canvas's own size.
    bool postPassCopiesTheCanvasLocked() const;
    // Shows the post-render camera while the FBO camera is shown and the
    // picture needs its crop or scale; otherwise the canvas texture is read
    // straight after the FBO camera draws (one full-frame pass fewer).
    void updateReadPathLocked();
    QSizeF canvasPoints() const;
    QSizeF canvasPixels() const;
    std::shared_ptr<ZephroSize> canvasSize() const;
    std::shared_ptr<ZephroRect> cropRect() const;

    std::weak_ptr<Project> m_project;
    std::weak_ptr<OSGBasicScene> m_projectScene;
    std::shared_ptr<OSGSceneNodeFactory> m_sceneNodeFactory;
    QPointer<OSGHostView> m_hostView;
    bool m_autoCleanupHostView = false;
    bool m_cleanedUp = false;

    mutable std::recursive_mutex m_lock; // everything below
    osg::ref_ptr<osgViewer::Viewer> m_mainView;
    osg::ref_ptr<osg::Projection> m_bgProjection;
    osg::ref_ptr<osg::Camera> m_fboRenderCamera;
    osg::ref_ptr<osg::Texture2D> m_fboTex;
    osg::ref_ptr<OSGPostRenderCamera> m_postRender;
    osg::ref_ptr<PanZoomAnimationPathCallback> m_cameraAnimationPathCallback;
    double m_defaultFovy = 0.0;
    double m_defaultAR = 0.0;
    osg::Matrixd m_nonZoomedCameraProjectionMatrix;
    double m_nonZoomed[6] = {0, 0, 0, 0, 0, 0}; // left, right, bottom, top, near, far
    std::atomic<bool> m_setupCameras {false};
    std::shared_ptr<ZephroSize> m_lastProjectCanvasSize;
    std::shared_ptr<ZephroRect> m_lastSetupCropSize;
    std::shared_ptr<ZephroRect> m_lastEncoderRect;
    std::shared_ptr<PixelBufferPool> m_pixelBufferPool;
    std::optional<unsigned int> m_mainCameraCullMask; // the main camera's own, while it draws nothing
    std::optional<GLbitfield> m_mainCameraClearMask; // the same
    osg::ref_ptr<SourceTextureReadCallback> m_canvasRead; // the FBO camera's, while the post pass is left out
    QString m_lastPoolReason;
    std::atomic<bool> m_adjustVerticalHeight {false};
    bool m_useAppleyMethod = true;
    int m_canvasSummaryCount = 0;
    std::shared_ptr<PositionAndScale> m_originalPositionAndScaleCopy;
    std::shared_ptr<PositionAndScale> m_positionAndScaleCurrentlyBeingEdited;
    std::shared_ptr<PositionAndScale> m_previousPOSInstance;
    std::weak_ptr<PanZoomEditingDelegate> m_panZoomDelegate;

    mutable std::mutex m_outputSizeMutex;
    QSizeF m_encodingOutputFrameSizeInPixels; // guarded by m_outputSizeMutex
};
