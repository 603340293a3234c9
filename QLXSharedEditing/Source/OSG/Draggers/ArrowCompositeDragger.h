#pragma once
// The handles of a line or an arrow, in place of the scale and rotate
// handles: the two end handles (dragging one end turns and stretches the
// shape about the other) and, for arrows, two edge handles on the middles
// of the top and bottom edges that scale the height about the shape's centre
// line. Commands of both reach the callbacks attached here.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Draggers/PlaneHandleDraggers.h"

class QLXSHAREDEDITING_EXPORT ArrowCompositeDragger : public osgManipulator::CompositeDragger, public RetinaAwareObject
{
public:
    ArrowCompositeDragger();

    osg::Object *cloneType() const override { return new ArrowCompositeDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const ArrowCompositeDragger *>(object) != nullptr;
    }
    const char *className() const override { return "ArrowCompositeDragger"; }

    void setupDefaultGeometry(const osg::Vec2f &size, float scale);
    void createEdgeScaleDraggerGeometry(osgManipulator::Scale1DDragger &edgeDragger, osg::Node *node);
    static osg::AutoTransform *createHandleScene(const osg::Vec3f &position, osg::Node *node);
    void updateGeometry(const osg::Vec2f &size);
    void setUseVerticalEdgeDragger(bool use);
    bool getUseVerticalEdgeDragger() const;
    bool updateGeometryForCurrentScreen(float backingScale, _handleType type) override;
    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;

    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    ScaleRotatePlaneDragger *endHandles() const { return m_ends.get(); }
    osgManipulator::Scale1DDragger *edgeDragger() const { return m_edge.get(); }
    // Bottom (line start) and top (line end) edge handles.
    osg::AutoTransform *edgeHandle(int index) const { return m_edgeHandles[index].get(); }

protected:
    ~ArrowCompositeDragger() override;

private:
    osg::ref_ptr<ScaleRotatePlaneDragger> m_ends;
    osg::ref_ptr<osgManipulator::Scale1DDragger> m_edge;
    osg::ref_ptr<osg::AutoTransform> m_edgeHandles[2];
    osg::ref_ptr<osg::Group> m_edgeHandleGroup;
    bool m_enabled = true;
};
