#pragma once
// The callbacks of the temporary dragger that sizes a new shape while the
// user drags it out from the press point (the scene's creation mode places
// the dragger and adds one of them). Its Scale2DCommands carry the drag
// vector as the scale and the midpoint between press point and pointer as
// the scale centre, both relative to the press point.
//
// ShapeCreationDraggerCallback: shapes dragged out on two axes cover the
// rectangle between press point and pointer (a square on the pointer's side,
// as large as the longer side of the drag, while uniform scaling is on).
// ArrowCreationDraggerCallback: lines and arrows run from the press point to
// the pointer, turned by the drag's direction, as long as the drag, their
// thickness fixed.
//
// Both snapshot the start translation and write absolute values at every
// move; the drag is one undo step ("Create Shape", "Create Arrow"). A new
// segment whose size has no width or height keeps its scale and place.
//
// Threads: the main thread (the viewer's event traversal delivers commands).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include <osg/Vec2f>
#include <osg/Vec3d>
#include <osg/Vec3f>

class OSGMediaItem;

class QLXSHAREDEDITING_EXPORT ShapeCreationDraggerCallback : public UndoAwareDraggerTransformCallback
{
public:
    ShapeCreationDraggerCallback(const std::shared_ptr<OSGMediaItem> &item, const std::shared_ptr<OSGMediaUndo> &undo);

    using UndoAwareDraggerTransformCallback::receive;
    bool receive(const osgManipulator::Scale2DCommand &command) override;

protected:
    ~ShapeCreationDraggerCallback() override;

private:
    std::weak_ptr<OSGMediaItem> m_item;
    osg::Vec3f m_startTranslation;
};

class QLXSHAREDEDITING_EXPORT ArrowCreationDraggerCallback : public UndoAwareDraggerTransformCallback
{
public:
    ArrowCreationDraggerCallback(const std::shared_ptr<OSGMediaItem> &item, const std::shared_ptr<OSGMediaUndo> &undo);

    using UndoAwareDraggerTransformCallback::receive;
    bool receive(const osgManipulator::Scale2DCommand &command) override;

    // (angle about y in radians, length) of a drag vector in the canvas plane.
    static osg::Vec2f computeRotationAndScale(osg::Vec3d vector);

protected:
    ~ArrowCreationDraggerCallback() override;

private:
    std::weak_ptr<OSGMediaItem> m_item;
    osg::Vec3f m_startTranslation;
};
