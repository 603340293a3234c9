#pragma once
// The move handle of a scene item: the item's outline (a white line with a
// dark border, not drawn inside the discs around handle pictures) and the
// whole rectangle inside it as the place to grab. Dragging moves the item
// parallel to the canvas (the X-Z plane, camera along Y) through the grabbed
// point, exactly under the mouse; while snapping is active the centre or an
// edge middle of the item is pulled onto the other items' guides, and stays
// there while the mouse moves within reach. The dragger reports
// TranslateInPlaneCommands (START, MOVE with the translation from the grab
// point, FINISH) to its callbacks and never moves itself: the item
// manipulator places it over the item.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include <osg/Geometry>
#include <osg/Group>
#include <osgManipulator/Dragger>
#include <osgManipulator/Projector>

class SnappingManager;

class QLXSHAREDEDITING_EXPORT CameraPlaneTranslate2DDragger : public osgManipulator::Dragger
{
public:
    CameraPlaneTranslate2DDragger();

    osg::Object *cloneType() const override { return new CameraPlaneTranslate2DDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const CameraPlaneTranslate2DDragger *>(object) != nullptr;
    }
    const char *className() const override { return "CameraPlaneTranslate2DDragger"; }

    // The outline for an item of that size (w, h), made the first time and
    // rebuilt afterwards.
    void setupDefaultGeometry(const osg::Vec2f &size);
    // Moves the outline's corners to a new size.
    void updateGeometry(const osg::Vec2f &size);
    static osg::Geometry *createRectangle(float left, float right, float bottom, float top);
    void setShowGeometry(bool show);
    bool getShowGeometry() const;

    void setSnappingManager(SnappingManager *manager);
    SnappingManager *snappingManager() const { return m_snappingManager.get(); }
    void setDraggingEnabled(bool enabled) { m_draggingEnabled = enabled; }
    bool draggingEnabled() const { return m_draggingEnabled; }
    // (left, bottom, right, top) of the outline.
    osg::Vec4f extents() const { return osg::Vec4f(m_left, m_bottom, m_right, m_top); }
    osg::Group *outlineGroup() const { return m_outlineGroup.get(); }
    osg::Geometry *darkOutline() const { return m_darkOutline.get(); }
    osg::Geometry *lightOutline() const { return m_lightOutline.get(); }

    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;

protected:
    ~CameraPlaneTranslate2DDragger() override;

private:
    void dispatchTranslation(osgManipulator::MotionCommand::Stage stage, const osg::Vec3d &translation,
                             osgGA::GUIActionAdapter &action);
    void setExtents(const osg::Vec2f &size);

    osg::ref_ptr<osg::Group> m_outlineGroup;
    osg::ref_ptr<osg::Geometry> m_darkOutline;
    osg::ref_ptr<osg::Geometry> m_lightOutline;
    osg::ref_ptr<osgManipulator::PlaneProjector> m_projector;
    osg::Vec3d m_startPoint;
    osg::ref_ptr<SnappingManager> m_snappingManager;
    float m_left = 0;
    float m_bottom = 0;
    float m_right = 0;
    float m_top = 0;
    osg::Matrixd m_startTransform;
    int m_horizontalPoint = -1;
    int m_horizontalTarget = -1;
    int m_verticalPoint = -1;
    int m_verticalTarget = -1;
    float m_snappedWindowX = 0;
    float m_snappedWindowY = 0;
    bool m_draggingEnabled = true;
};
