#pragma once
// The move handle's callback: at the start of a drag it notes every item's
// translation; each movement sets every selected, unlocked, movable item to
// its start plus the drag's offset (absolute, so moves never accumulate);
// the end tells the project which segments the user moved. Moving applies to
// every selected item whatever the scene's single-item setting.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include <osg/Vec3f>

#include <map>

class BaseOSGMediaItem;
class OSGMediaItem;

class QLXSHAREDEDITING_EXPORT DraggerTranslateCallback : public UndoAwareDraggerTransformCallback
{
public:
    DraggerTranslateCallback(const std::shared_ptr<BaseOSGMediaItem> &item, const std::shared_ptr<OSGMediaUndo> &undo);

    using UndoAwareDraggerTransformCallback::receive;
    bool receive(const osgManipulator::TranslateInPlaneCommand &command) override;

protected:
    ~DraggerTranslateCallback() override;

private:
    std::weak_ptr<BaseOSGMediaItem> m_item;
    std::map<std::weak_ptr<OSGMediaItem>, osg::Vec3f, std::owner_less<std::weak_ptr<OSGMediaItem>>> m_startTranslations;
};
