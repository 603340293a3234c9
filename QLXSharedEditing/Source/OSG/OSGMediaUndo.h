#pragma once
// What the handles and snapping ask of the scene: the items they act on and
// one undo group per gesture. The scene adopts it.
//
// Threads: the main thread (handle drags arrive in the viewer's event
// traversal). The item lists wait for the scene's segment-map queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/OSGMediaItem.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace plat {
class UndoManager;
}

class QLXSHAREDEDITING_EXPORT OSGMediaUndo
{
public:
    virtual ~OSGMediaUndo();

    // Every mapped item, in no defined order.
    virtual std::vector<OSGMediaItemPtr> allOSGMediaItems() const = 0;
    // Just the item while multiple-selection actions apply to a single item,
    // else every item.
    virtual std::vector<OSGMediaItemPtr> allOSGMediaItemsOrSingleItem(const OSGMediaItemPtr &item) const = 0;
    // The items whose segments are selected.
    virtual std::vector<OSGMediaItemPtr> selectedOSGMediaItems() const = 0;
    // The scene items whose segments (transitions included) lie under the playhead.
    virtual std::vector<OSGMediaItemPtr> osgMediaItemsOverPlayheadIncludingTransitions() const = 0;
    // One undo group, named by the action, of the visual state of every
    // selected item's segment.
    virtual void registerUndoForSelectedItems(const QString &actionName) = 0;
    virtual std::shared_ptr<plat::UndoManager> undoManager() const = 0;
};
