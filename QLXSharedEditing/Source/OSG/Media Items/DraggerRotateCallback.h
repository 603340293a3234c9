#pragma once
// The rotate handle's callback: the command's scale carries the signed angle
// (radians) since the press. At the start it notes the y rotation (degrees)
// of every selected segment it acts on (all items, or just the dragged one
// while the scene applies multiple-selection actions to a single item);
// each movement sets each such unlocked, rotatable segment's y rotation to
// its start plus the angle, in place; the end tells the project which
// segments the user rotated.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include <map>

class OSGMediaItem;

class QLXSHAREDEDITING_EXPORT DraggerRotateCallback : public UndoAwareDraggerTransformCallback
{
public:
    struct ItemReference
    {
        double startRotationY = 0.0;
    };

    DraggerRotateCallback(const std::shared_ptr<OSGMediaItem> &item, const std::shared_ptr<OSGMediaUndo> &undo);

    using UndoAwareDraggerTransformCallback::receive;
    bool receive(const osgManipulator::Scale1DCommand &command) override;

protected:
    ~DraggerRotateCallback() override;

private:
    std::weak_ptr<OSGMediaItem> m_item;
    std::map<std::weak_ptr<OSGMediaItem>, ItemReference, std::owner_less<std::weak_ptr<OSGMediaItem>>> m_itemReferences;
};
