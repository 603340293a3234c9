#pragma once
// The handles of one scene item: the move handle (its outline), the scale
// handles (corners and edges) and the rotate handle, composed here. The
// manipulator decides which are present (the segment's permissions, its
// lock and the item's size: no rotate handle on an item under 100 units in
// either direction), places them over the item (rotation then translation;
// the item's scale is left out, the handles are rebuilt at its scaled size),
// routes mouse events from the scene's picker to the handle under the
// pointer (scale and rotate handles before the outline) and passes the
// screen's backing scale to their pictures. It never changes the item: the
// handles report commands to the item's callbacks.
//
// Lines and arrows switch for good to their own handles (the two ends, and
// for arrows the two edge handles), which take the place of the scale and
// rotate handles.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Draggers/ArrowCompositeDragger.h"
#include "QLXSharedEditing/Source/OSG/Draggers/CameraPlaneTranslate2DDragger.h"
#include "QLXSharedEditing/Source/OSG/Draggers/PlaneHandleDraggers.h"

#include <memory>

class BaseOSGMediaItem;
class OSGMediaUndo;
class SnappingManager;

class QLXSHAREDEDITING_EXPORT TranslateScalePlaneDragger : public osgManipulator::CompositeDragger,
                                                           public RetinaAwareObject
{
public:
    static constexpr float kSmallestSizeWithRotateHandle = 100.0f;

    TranslateScalePlaneDragger(const std::shared_ptr<BaseOSGMediaItem> &item,
                               const std::shared_ptr<OSGMediaUndo> &undo);

    osg::Object *cloneType() const override { return new TranslateScalePlaneDragger(nullptr, nullptr); }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const TranslateScalePlaneDragger *>(object) != nullptr;
    }
    const char *className() const override { return "TranslateScalePlaneDragger"; }

    void setupDefaultGeometry(const osg::Vec2f &size, float scale);
    void updateTransform(const osg::Matrixd &translation, const osg::Matrixd &rotation, const osg::Vec2f &size);
    void showOrHideDraggers(const osg::Vec2f &size);
    void setLocked(bool locked);
    // Switches to the line and arrow handles for good (edge handles for arrows).
    void changeToUseScaleRotatePlaneDragger(bool useVerticalEdgeHandles);
    bool usesLineAndArrowHandles() const { return m_usesLineAndArrowHandles; }
    void setIntersection(const osg::NodePath &path, const osg::Vec3f &point);
    void setSnappingManager(SnappingManager *manager);

    bool handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action) override;
    bool handle(const osgManipulator::PointerInfo &pointer, const osgGA::GUIEventAdapter &event,
                osgGA::GUIActionAdapter &action) override;
    bool updateGeometryForCurrentScreen(float backingScale, _handleType type) override;

    void showOrHideChild(osg::Node *node, bool show);
    static bool containsDragger(const osg::NodePath &path);

    CameraPlaneTranslate2DDragger *moveHandle() const { return m_move.get(); }
    RotatePlaneDragger *rotateHandle() const { return m_rotate.get(); }
    ScalePlaneDragger *scaleHandles() const { return m_scale.get(); }
    ArrowCompositeDragger *lineAndArrowHandles() const { return m_arrow.get(); }
    osgManipulator::Dragger *currentScaleDragger() const { return m_currentScale.get(); }
    bool isChild(const osg::Node *node) const
    {
        return node && containsNode(node) && getChildIndex(node) < getNumChildren();
    }
    bool locked() const { return m_locked; }
    bool isActive() const { return m_active; }

protected:
    ~TranslateScalePlaneDragger() override;

private:
    osg::ref_ptr<CameraPlaneTranslate2DDragger> m_move;
    osg::ref_ptr<RotatePlaneDragger> m_rotate;
    osg::ref_ptr<ScalePlaneDragger> m_scale;
    osg::ref_ptr<ArrowCompositeDragger> m_arrow;
    bool m_usesLineAndArrowHandles = false;
    osg::ref_ptr<osgManipulator::Dragger> m_currentScale;
    bool m_allowsRescaling = true;
    bool m_allowsRotation = true;
    bool m_showsTranslation = true;
    bool m_locked = false;
    osg::NodePath m_pickedPath;
    osg::Vec3f m_pickedPoint;
    std::weak_ptr<BaseOSGMediaItem> m_item;
    std::weak_ptr<OSGMediaUndo> m_undo;
    osgManipulator::PointerInfo m_pointerState;
    bool m_active = false;
};
