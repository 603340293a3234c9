#pragma once
// The callback of a line's or an arrow's end handle and thickness handle.
// The end handle's Scale2DCommand carries (angle since the press in radians,
// ratio of the handle's distance now to its distance at the press) and the
// anchor's offset cx along the item's x axis: the line turns about the
// anchor and is lengthened, keeping the anchor where it is. The thickness
// handle's Scale1DCommand scales the line's height. Values are absolute,
// computed from the start of the drag; the drag is not reported to the
// project.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include <osg/Vec3d>
#include <osg/Vec3f>

class OSGMediaItem;

class QLXSHAREDEDITING_EXPORT DraggerScaleRotateCallback : public UndoAwareDraggerTransformCallback
{
public:
    DraggerScaleRotateCallback(const std::shared_ptr<OSGMediaItem> &item, const std::shared_ptr<OSGMediaUndo> &undo);

    using UndoAwareDraggerTransformCallback::receive;
    bool receive(const osgManipulator::Scale2DCommand &command) override;
    bool receive(const osgManipulator::Scale1DCommand &command) override;

    double currentAngle() const { return m_currentAngle; }

protected:
    ~DraggerScaleRotateCallback() override;

private:
    std::weak_ptr<OSGMediaItem> m_item;
    osg::Vec3d m_startRotation; // radians
    osg::Vec3d m_pivot;
    double m_currentAngle = 0.0;
    osg::Vec3f m_startScale;
    osg::Vec3f m_startTranslation;
};
