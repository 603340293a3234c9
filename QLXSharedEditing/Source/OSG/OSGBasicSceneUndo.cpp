// The scene as the handles' undo side: the items a drag acts on and one undo
// group of the selected segments' visual state per drag.
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "Platform/Foundation/UndoManager.h"

std::vector<OSGMediaItemPtr> OSGBasicScene::allOSGMediaItems() const { return safeCopyOfItems(); }

std::vector<OSGMediaItemPtr> OSGBasicScene::allOSGMediaItemsOrSingleItem(const OSGMediaItemPtr &item) const
{
    if (mulitipleSelectionActionsAppliesToSingleItem())
        return item ? std::vector<OSGMediaItemPtr> {item} : std::vector<OSGMediaItemPtr> {};
    return allOSGMediaItems();
}

std::vector<OSGMediaItemPtr> OSGBasicScene::selectedOSGMediaItems() const
{
    std::vector<OSGMediaItemPtr> selected;
    for (const OSGMediaItemPtr &item : allOSGMediaItems()) {
        const std::shared_ptr<BasicSegment> segment = item->segment();
        if (segment && segment->selected())
            selected.push_back(item);
    }
    return selected;
}

std::vector<OSGMediaItemPtr> OSGBasicScene::osgMediaItemsOverPlayheadIncludingTransitions() const
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<UserInterfaceState> state = owner ? owner->uiState() : nullptr;
    const plat::MediaTime playhead = state ? state->playheadPosition() : plat::MediaTime::zero();
    std::vector<OSGMediaItemPtr> over;
    for (const OSGMediaItemPtr &item : allOSGMediaItems()) {
        if (!std::dynamic_pointer_cast<BaseOSGMediaItem>(item))
            continue;
        const std::shared_ptr<BasicSegment> segment = item->segment();
        if (segment && segment->targetTimeRangeIncludingTransitions().containsTime(playhead))
            over.push_back(item);
    }
    return over;
}

void OSGBasicScene::registerUndoForSelectedItems(const QString &actionName)
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<plat::UndoManager> manager = undoManager();
    if (!owner || !manager)
        return;
    manager->beginUndoGrouping();
    for (const OSGMediaItemPtr &item : selectedOSGMediaItems()) {
        if (const std::shared_ptr<BasicSegment> segment = item->segment())
            owner->registerUndoForVisualStateOfSegment(segment);
    }
    manager->endUndoGrouping();
    manager->setActionName(actionName);
}

std::shared_ptr<plat::UndoManager> OSGBasicScene::undoManager() const
{
    const std::shared_ptr<Project> owner = project();
    return owner ? owner->undoManager() : nullptr;
}
