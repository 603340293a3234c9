#pragma once
// The heads-up overlay of a project scene: an orthographic camera drawn after
// the scene in window pixels. It carries overlay nodes the scene hands it
// (the selection lasso, snapping guides) and the alignment grid: green lines
// every `pixelSpacing` world units that follow the world origin and the zoom
// of the scene's main camera, with a centre marker of four cones at the
// origin. The grid fades in when shown (to 0.3 opacity) and out before it is
// hidden.
//
//   auto hud = HUD::hudWithCamera(mainCamera);
//   sceneRoot->addChild(hud->getHUDRoot());
//   hud->setShowStaticGrid(250);   ...   hud->hideStaticGrid();
//
// Threads: the scene calls it on the main thread, where the update traversal
// of the editor's drawing also runs. The fade is timed on the host clock and
// read during the update traversal (no thread of its own); the end of a
// fade-out hides the grid through the main queue, after the traversal.
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osg/Quat>
#include <osg/ref_ptr>

#include <functional>
#include <memory>

class HUD;

// Fades the grid container's material between 0 and 0.3 opacity.
class QLXSHAREDEDITING_EXPORT GridFaderCallback : public osg::NodeCallback
{
public:
    static constexpr float kFullOpacity = 0.3f;

    GridFaderCallback();
    void recreateAnimation(bool fadeIn);
    void fadeOut(std::function<void()> completion);
    void dropCompletion() { m_completion = nullptr; }
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;
    static void setOpacityOnMaterial(osg::Node *node, double opacity);
    float currentValue() const { return m_currentValue; }
    bool animating() const { return m_animating; }
    float duration() const { return m_duration; }

private:
    float m_duration = 0.5f;
    float m_startValue = 0.0f;
    float m_currentValue = 0.0f;
    bool m_fadeIn = true;
    bool m_animating = false;
    double m_animationStart = 0.0;
    std::function<void()> m_completion;
};

// Rebuilds the grid lines and moves the centre marker at every update.
class QLXSHAREDEDITING_EXPORT GridTrackingCallback : public osg::NodeCallback
{
public:
    explicit GridTrackingCallback(const std::shared_ptr<HUD> &hud);
    static osg::Geode *setupGridDrawable(osg::Vec3Array *points);
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

private:
    std::weak_ptr<HUD> m_hud;
};

class QLXSHAREDEDITING_EXPORT HUD : public std::enable_shared_from_this<HUD>
{
public:
    // Throws "NoCamera" ("Cannot create a HUD with no camera") without a camera.
    static std::shared_ptr<HUD> hudWithCamera(osg::Camera *mainCamera);
    explicit HUD(osg::Camera *mainCamera);

    void cleanUp();
    osg::Group *getHUDRoot() const { return m_hudCamera.get(); }
    void addChild(osg::Node *node);
    QSizeF windowSize() const;
    QPointF centerOfWindow() const;
    void resize();
    // Shows the grid (spacing in world units, at least 10) with a fade-in.
    void setShowStaticGrid(int spacing);
    void hideStaticGrid();
    bool staticGridIsVisible() const;
    int pixelSpacing() const { return m_pixelSpacing; }
    void setPixelSpacing(int spacing) { m_pixelSpacing = spacing; }
    osg::Camera *mainSceneCamera() const { return m_mainSceneCamera.get(); }
    osg::Group *staticGrid() const { return m_staticGrid.get(); }
    osg::Group *staticGridContainer() const { return m_staticGridContainer.get(); }
    osg::MatrixTransform *drawableOverlay() const { return m_drawableOverlay.get(); }
    GridFaderCallback *fader() const { return m_staticGridCallback.get(); }
    GridTrackingCallback *tracker() const { return m_gridTrackingCallback.get(); }

private:
    void createCenterShape();
    void createLighting();
    void putGeodeAtPosition(osg::Geode *geode, const osg::Vec3f &position, const osg::Quat &attitude);

    osg::ref_ptr<osg::Camera> m_hudCamera;
    osg::ref_ptr<osg::Camera> m_mainSceneCamera;
    osg::ref_ptr<osg::Group> m_staticGrid;
    osg::ref_ptr<osg::Group> m_staticGridContainer;
    osg::ref_ptr<osg::MatrixTransform> m_drawableOverlay;
    osg::ref_ptr<GridFaderCallback> m_staticGridCallback;
    osg::ref_ptr<GridTrackingCallback> m_gridTrackingCallback;
    int m_pixelSpacing = 0;
};

using HUDPtr = std::shared_ptr<HUD>;
