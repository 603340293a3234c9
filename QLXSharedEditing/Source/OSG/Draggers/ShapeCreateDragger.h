#pragma once
// The temporary dragger that sizes a shape or arrow being drawn: placed at
// the clicked point, it reports the rectangle spanned by the mouse-down
// point and the mouse as Scale2DCommands: the signed extent (x, z) as the
// scale and the rectangle's centre as the scale centre, both in its local
// units relative to the clicked point. The new item's creation callback
// turns them into the segment's size and place. Events arrive through the
// scene graph's event traversal with the pick the scene recorded.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include <osg/PositionAttitudeTransform>
#include <osgManipulator/Dragger>
#include <osgManipulator/Projector>

class SnappingManager;

class QLXSHAREDEDITING_EXPORT ShapeCreateDragger : public osgManipulator::Dragger
{
public:
    explicit ShapeCreateDragger(float handleScale);

    osg::Object *cloneType() const override { return new ShapeCreateDragger(1.0f); }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const ShapeCreateDragger *>(object) != nullptr;
    }
    const char *className() const override { return "ShapeCreateDragger"; }

    void setupDefaultGeometry(float handleScale);
    static osg::Node *createHandleScene(const osg::Vec3f &position, osg::Node *node);
    void setIntersection(const osg::NodePath &path, const osg::Vec3f &point);
    void setSnappingManager(SnappingManager *manager);

    bool handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action) override;
    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;

    osg::PositionAttitudeTransform *startHandle() const { return m_startHandle.get(); }
    osg::PositionAttitudeTransform *endHandle() const { return m_endHandle.get(); }
    bool isActive() const { return m_active; }

protected:
    ~ShapeCreateDragger() override;

private:
    void dispatchExtent(osgManipulator::MotionCommand::Stage stage, const osg::Vec2d &scale, const osg::Vec2d &centre,
                        osgGA::GUIActionAdapter &action);

    osg::NodePath m_pickedPath;
    osg::Vec3f m_pickedPoint;
    osg::ref_ptr<SnappingManager> m_snappingManager;
    osg::ref_ptr<osgManipulator::PlaneProjector> m_projector;
    osg::ref_ptr<osg::PositionAttitudeTransform> m_startHandle;
    osg::ref_ptr<osg::PositionAttitudeTransform> m_endHandle;
    osg::Vec3d m_startPoint;
    osgManipulator::PointerInfo m_pointerState;
    bool m_active = false;
};
