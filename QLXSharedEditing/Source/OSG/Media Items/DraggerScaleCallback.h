#pragma once
// The scale handles' callback: dragging a corner or an edge handle resizes
// every selected, rescalable item about the handle opposite the dragged one.
// At the start of a drag it notes each item's scale, translation and fixed
// point; every movement writes the start scale times the drag's factors and
// moves the translation by the displacement that keeps the fixed point in
// place, turned by the item's rotation; the end tells the project which
// segments the user rescaled. One class-wide flag decides whether both axes
// take the same factor: the host view keeps it equal to Shift held (inverted
// when the selection implies a fixed aspect ratio) and the shape-creation
// callback reads it.
//
// Threads: the main thread (the viewer's event traversal delivers commands).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include <osg/Vec3f>
#include <osgManipulator/Command>
#include <osgManipulator/Scale2DDragger>

#include <atomic>
#include <map>

class BaseOSGMediaItem;
class OSGMediaItem;
class ScalePlaneDragger;

class QLXSHAREDEDITING_EXPORT DraggerScaleCallback : public UndoAwareDraggerTransformCallback
{
public:
    struct ItemReference
    {
        osg::Vec3f startScale;
        // (0, -1, 0): an edge drag's fixed point, computed at its first move.
        osg::Vec3f scaleCenter;
        osg::Vec3f startTranslation;
        bool horizontal = false;
    };

    DraggerScaleCallback(const std::shared_ptr<BaseOSGMediaItem> &item, const std::shared_ptr<OSGMediaUndo> &undo);

    bool receive(const osgManipulator::MotionCommand &command) override;

    // The handle position diagonally opposite the dragged corner, (x, 0, z).
    static osg::Vec3f getScaleCenter(const osgManipulator::Scale2DCommand &command,
                                     const osgManipulator::Scale2DDragger *dragger);
    // The edge opposite the dragged edge handle: (v, 0, 0) or (0, 0, v).
    static osg::Vec3f getScaleCenterForSide(const osgManipulator::Scale1DCommand &command,
                                            const ScalePlaneDragger *dragger, bool horizontal);

    static bool useUniformScale() { return s_useUniformScale.load(); }
    static void setUseUniformScale(bool uniform) { s_useUniformScale = uniform; }

    const ItemReference *referenceFor(const std::shared_ptr<OSGMediaItem> &item) const;

protected:
    ~DraggerScaleCallback() override;

private:
    static std::atomic<bool> s_useUniformScale;
    std::weak_ptr<BaseOSGMediaItem> m_item;
    std::map<std::weak_ptr<OSGMediaItem>, ItemReference, std::owner_less<std::weak_ptr<OSGMediaItem>>> m_itemReferences;
};
