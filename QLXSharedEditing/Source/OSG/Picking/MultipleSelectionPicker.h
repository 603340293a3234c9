#pragma once
// The scene view's picker: it sees the pointer and key events of the view,
// routes a press on a handle (the scale or rotate handle of any item, or any
// handle of a selected item) to that item's handle dragger, draws a
// rubber-band rectangle (the lasso, in window coordinates on the scene's
// overlay) while the user drags over the canvas, picks the items under the
// pointer or inside the lasso and hands them to its selection processor.
// Key events are never consumed; Shift (left) is tracked from them.
//
// The scene switches it off while a new shape is dragged out (setEnabled)
// and switches selection off while the crop area is edited
// (setSelectionEnabled): handle presses still reach the item draggers then.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Vec2f>
#include <osgGA/GUIEventHandler>
#include <osgManipulator/Dragger>
#include <osgUtil/LineSegmentIntersector>

#include <memory>

class BaseOSGMediaItem;
class MultipleSelectionProcessor;
class OSGProjectScene;

class QLXSHAREDEDITING_EXPORT MultipleSelectionPicker : public osgGA::GUIEventHandler
{
public:
    explicit MultipleSelectionPicker(const std::shared_ptr<OSGProjectScene> &scene);

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action, osg::Object *object,
                osg::NodeVisitor *visitor) override;

    void createLasso();
    void updateLasso();
    static std::shared_ptr<BaseOSGMediaItem> findItemInNodePath(const osg::NodePath &path);
    void findMediaItemsUnderMouse(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action);
    static bool isDraggerWithinNodePath(const osg::NodePath &path, const osg::Node *node);
    void resetTrackingState() { m_pushPosition = osg::Vec2f(-1, -1); }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool selectionEnabled() const { return m_selectionEnabled; }
    void setSelectionEnabled(bool enabled) { m_selectionEnabled = enabled; }
    osgManipulator::Dragger *activeDragger() const { return m_activeDragger.get(); }
    void dropActiveDragger() { m_activeDragger = nullptr; }
    bool shiftHeld() const { return m_shiftHeld; }
    osg::Vec2f pushPosition() const { return m_pushPosition; }
    osg::Vec2f currentPosition() const { return m_currentPosition; }
    osg::Geode *lassoGeode() const { return m_lassoGeode.get(); }
    osg::Geometry *lassoGeometry() const { return m_lassoGeometry.get(); }
    std::shared_ptr<MultipleSelectionProcessor> processor() const { return m_processor; }

protected:
    ~MultipleSelectionPicker() override;

private:
    bool offerPressToDragger(osgManipulator::Dragger *dragger, const osgUtil::LineSegmentIntersector::Intersection &hit,
                             const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action);

    bool m_enabled = true;
    bool m_selectionEnabled = true;
    osg::Vec2f m_pushPosition {-1, -1};
    osg::Vec2f m_currentPosition {-1, -1};
    bool m_shiftHeld = false;
    std::shared_ptr<MultipleSelectionProcessor> m_processor;
    std::weak_ptr<OSGProjectScene> m_scene;
    osg::ref_ptr<osgManipulator::Dragger> m_activeDragger;
    osg::ref_ptr<osg::Geode> m_lassoGeode;
    osg::ref_ptr<osg::Geometry> m_lassoGeometry;
};
