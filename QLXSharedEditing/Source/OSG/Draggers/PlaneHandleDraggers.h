#pragma once
// The scale, rotate and line-end handles of the item manipulator. Each
// works in its item's frame (origin at the item's centre, canvas in the X-Z
// plane, Z up) and reports osgManipulator commands to the callbacks of the
// item; none moves itself (the manipulator places them).
//
// ScalePlaneDragger: four corner handles (scale both ways) and four edge
// handles (one way), about the opposite corner or edge, through
// osgManipulator's own Scale2DDragger and Scale1DDraggers; while snapping is
// active the dragged handle lands on the other items' guides.
//
// RotatePlaneDragger: a ring at the centre with an arm to a grab handle
// 67.2 s from the centre (s the screen's backing scale, at least 1); the
// angle turned since mouse-down is sent as the scale of Scale1DCommands.
//
// ScaleRotatePlaneDragger: the two end handles of a line or arrow; dragging
// one end turns and stretches the shape about the other, sent as
// (angle, length ratio) in the scale of Scale2DCommands.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Draggers/RetinaAwareObject.h"

#include <osg/AutoTransform>
#include <osg/Geometry>
#include <osg/PositionAttitudeTransform>
#include <osgManipulator/Projector>
#include <osgManipulator/Scale1DDragger>
#include <osgManipulator/Scale2DDragger>

class SnappingManager;

class QLXSHAREDEDITING_EXPORT ScalePlaneDragger : public osgManipulator::CompositeDragger, public RetinaAwareObject
{
public:
    ScalePlaneDragger();

    osg::Object *cloneType() const override { return new ScalePlaneDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const ScalePlaneDragger *>(object) != nullptr;
    }
    const char *className() const override { return "ScalePlaneDragger"; }

    void setupDefaultGeometry(const osg::Vec2f &size, float scale);
    static osg::AutoTransform *createHandleScene(const osg::Vec3f &position, osg::Node *node);
    void updateGeometry(const osg::Vec2f &size);
    bool updateGeometryForCurrentScreen(float backingScale, _handleType type) override;
    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;

    void setSnappingManager(SnappingManager *manager);
    osgManipulator::Scale2DDragger *cornerDragger() const { return m_corners.get(); }
    osgManipulator::Scale1DDragger *horizontalEdgeDragger() const { return m_horizontal.get(); }
    osgManipulator::Scale1DDragger *verticalEdgeDragger() const { return m_vertical.get(); }
    osg::Group *handleGroup() const { return m_handleGroup.get(); }
    // The sub-dragger being handed the current event (null between events).
    osgManipulator::Dragger *askedSubDragger() const { return m_askedSubDragger; }
    // Top left, bottom left, top right, bottom right, left, right, bottom, top.
    osg::AutoTransform *handleTransform(int index) const { return m_handles[index].get(); }

protected:
    ~ScalePlaneDragger() override;

private:
    void placeHandles(const osg::Vec2f &size);

    osg::ref_ptr<osgManipulator::Scale2DDragger> m_corners;
    osg::ref_ptr<osgManipulator::Scale1DDragger> m_horizontal;
    osg::ref_ptr<osgManipulator::Scale1DDragger> m_vertical;
    osg::ref_ptr<osg::AutoTransform> m_handles[8];
    osg::ref_ptr<osg::Group> m_handleGroup;
    osgManipulator::Dragger *m_askedSubDragger = nullptr;
    osg::ref_ptr<SnappingManager> m_snappingManager;
};

class QLXSHAREDEDITING_EXPORT RotatePlaneDragger : public osgManipulator::Dragger, public RetinaAwareObject
{
public:
    static constexpr float kHandleDistance = 67.2f;
    static constexpr float kRingSize = 64.0f;
    static constexpr float kHandleSize = 16.0f;

    RotatePlaneDragger();

    osg::Object *cloneType() const override { return new RotatePlaneDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const RotatePlaneDragger *>(object) != nullptr;
    }
    const char *className() const override { return "RotatePlaneDragger"; }

    void setupDefaultGeometry(float scale);
    osg::Node *createHandleScene(float scale);
    osg::Geometry *createDraggableRotationHandleGeometry() const;
    static osg::Vec3Array *createHandleVertices(float radius, const osg::Vec3f &centre);
    osg::Vec3Array *connectingLineVertices() const;
    // The signed angle from the start point to v (radians).
    double computeRotation(const osg::Vec3d &v) const;
    bool updateGeometryForCurrentScreen(float backingScale, _handleType type) override;
    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }
    float handleScale() const { return m_handleScale; }
    osg::PositionAttitudeTransform *handleTransform() const { return m_handleTransform.get(); }
    osg::Geometry *darkArm() const { return m_darkArm.get(); }
    osg::Geometry *lightArm() const { return m_lightArm.get(); }
    osg::Geometry *pickDisc() const { return m_pickDisc.get(); }
    void setStartPoint(const osg::Vec3d &point) { m_startPoint = point; }

protected:
    ~RotatePlaneDragger() override;

private:
    void slideHandleTo(double distance);
    void dispatchRotation(osgManipulator::MotionCommand::Stage stage, double angle, osgGA::GUIActionAdapter &action);

    osg::ref_ptr<osgManipulator::PlaneProjector> m_projector;
    float m_handleScale = 1.0f;
    osg::ref_ptr<osg::PositionAttitudeTransform> m_handleTransform;
    osg::ref_ptr<osg::Geometry> m_handleGeometry;
    osg::ref_ptr<osg::Geometry> m_pickDisc;
    osg::ref_ptr<osg::Geometry> m_darkArm;
    osg::ref_ptr<osg::Geometry> m_lightArm;
    osg::Vec3d m_startPoint;
    double m_startAngle = 0;
    bool m_enabled = true;
};

class QLXSHAREDEDITING_EXPORT ScaleRotatePlaneDragger : public osgManipulator::Dragger
{
public:
    ScaleRotatePlaneDragger();

    osg::Object *cloneType() const override { return new ScaleRotatePlaneDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const ScaleRotatePlaneDragger *>(object) != nullptr;
    }
    const char *className() const override { return "ScaleRotatePlaneDragger"; }

    void setupDefaultGeometry(const osg::Vec2f &size, float scale);
    static osg::AutoTransform *createHandleScene(const osg::Vec3f &position, osg::Node *node);
    void updateGeometry(const osg::Vec2f &size);
    // (angle in radians, length ratio) of the dragged end at P about the pivot.
    osg::Vec2f computeRotationAndScale(const osg::Vec3d &point) const;
    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;

    void setSnappingManager(SnappingManager *manager);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    float pivotX() const { return m_pivotX; }
    osg::AutoTransform *leftEnd() const { return m_left.get(); }
    osg::AutoTransform *rightEnd() const { return m_right.get(); }

protected:
    ~ScaleRotatePlaneDragger() override;

private:
    void dispatchScale(osgManipulator::MotionCommand::Stage stage, const osg::Vec2d &scale,
                       osgGA::GUIActionAdapter &action);

    osg::ref_ptr<osgManipulator::PlaneProjector> m_projector;
    osg::ref_ptr<osg::AutoTransform> m_left;
    osg::ref_ptr<osg::AutoTransform> m_right;
    float m_leftX = 0;
    float m_rightX = 0;
    float m_pivotX = 0;
    osg::Vec3d m_startPoint;
    osg::ref_ptr<SnappingManager> m_snappingManager;
    bool m_enabled = true;
};
