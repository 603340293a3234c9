#pragma once
// Snapping of dragged points in the scene view. At the start of a drag the
// manager projects the snap targets of every item over the playhead that is
// not selected (edge midpoints and centre, and the corners when Command, or
// Control+Alt, is held then) and the canvas centre into window coordinates
// of the scene camera's viewport; while Control is held, a dragged point (or
// the nearest of a set of points) snaps to targets closer than 20 window
// units in x and in y independently, and a yellow guide line shows each
// snapped position. Guides fade in when they appear and the old position
// fades out when a guide moves to another target (0.15 s).
//
//   overlay graph "SnappingManager overlay graph"
//   +- "SnappingManager lines" (no lighting; blend ONE, ONE_MINUS_SRC_ALPHA;
//      |                        LineFaderCallback)
//      +- horizontal guide, horizontal fade-out guide,
//         vertical guide, vertical fade-out guide (one geode each)
//
// The overlay hangs under the scene's heads-up display, whose camera maps
// window coordinates 1:1.
//
// Threads: the main thread (the view's events and drawing); no locks.
#include "QLXSharedEditingExport.h"

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/NodeCallback>
#include <osg/Vec2f>
#include <osg/observer_ptr>

#include <QtCore/QPointer>

#include <memory>
#include <vector>

class OSGHostView;
class OSGMediaUndo;

class QLXSHAREDEDITING_EXPORT LineFaderCallback : public osg::NodeCallback
{
public:
    static constexpr double kDuration = 0.15;

    explicit LineFaderCallback(OSGHostView *hostView);

    void AddFadeItem(osg::Vec4Array *colours);
    void FadeIn(std::size_t index);
    void FadeOut(std::size_t index);
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

    std::size_t fadeItemCount() const { return m_items.size(); }
    // Whether the item's fade has been started and not yet run to its end.
    bool isFading(std::size_t index) const;
    bool isFadingOut(std::size_t index) const;

protected:
    ~LineFaderCallback() override;

private:
    struct FadeItem
    {
        double start = 0;
        double elapsed = kDuration; // no fade running
        bool restart = false;
        bool fadeOut = false;
        osg::ref_ptr<osg::Vec4Array> colours;
    };
    void requestRedraw();

    QPointer<OSGHostView> m_hostView;
    std::vector<FadeItem> m_items;
};

class QLXSHAREDEDITING_EXPORT SnappingManager : public osg::Referenced
{
public:
    static constexpr float kThreshold = 20.0f;
    // Fade items, in the order of setup.
    enum Guide { kHorizontalGuide = 0, kHorizontalFadeOutGuide = 1, kVerticalGuide = 2, kVerticalFadeOutGuide = 3 };

    SnappingManager();

    void setCamera(osg::Camera *camera) { m_camera = camera; }
    osg::Camera *camera() const { return m_camera.get(); }
    void setupWithProjectScene(const std::shared_ptr<OSGMediaUndo> &scene, OSGHostView *hostView);
    osg::Group *overlayGraph() const { return m_overlay.get(); }

    // Rebuilds the targets from the items over the playhead.
    void refresh();
    // Snaps p (window coordinates) into q; true when x or y snapped.
    bool snapPoint(const osg::Vec2f &p, osg::Vec2f &q);
    // The offset that brings the nearest of the points onto a target in x
    // and in y, with the point and target indices of each (-1 for none);
    // true when either was found.
    bool snapPointVec(const std::vector<osg::Vec2f> &points, osg::Vec2f &offset, int &xPointIndex, int &xTargetIndex,
                      int &yPointIndex, int &yTargetIndex);
    void setShowSnappingLines(bool show);
    bool showSnappingLines() const { return m_showSnappingLines; }
    // Control held.
    virtual bool snappingIsActive() const;
    // Command held (or Control+Alt, which window managers leave alone where
    // they take Command-drags for themselves).
    virtual bool snappingToCornersIsActive() const;

    const std::vector<float> &xTargets() const { return m_xTargets; }
    const std::vector<float> &yTargets() const { return m_yTargets; }
    int shownXIndex() const { return m_shownX; }
    int shownYIndex() const { return m_shownY; }
    osg::Geode *guideGeode(Guide guide) const { return m_guideGeodes[guide].get(); }
    osg::Geometry *guideGeometry(Guide guide) const { return m_guides[guide].get(); }
    LineFaderCallback *fader() const { return m_fader.get(); }

protected:
    ~SnappingManager() override;

private:
    void updateGuide(bool vertical, int target);
    void moveGuide(Guide guide, bool vertical, float position);
    void startFadeOutOf(Guide guide, Guide fadeOut, bool vertical);

    std::weak_ptr<OSGMediaUndo> m_scene;
    QPointer<OSGHostView> m_hostView;
    osg::observer_ptr<osg::Camera> m_camera;
    std::vector<float> m_xTargets;
    std::vector<float> m_yTargets;
    osg::ref_ptr<osg::Group> m_overlay;
    osg::ref_ptr<osg::Geometry> m_guides[4];
    osg::ref_ptr<osg::Geode> m_guideGeodes[4];
    osg::ref_ptr<LineFaderCallback> m_fader;
    bool m_showSnappingLines = true;
    int m_shownX = -1;
    int m_shownY = -1;
};
