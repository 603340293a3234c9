#pragma once
// Adopted by the window that shows the property inspector: it answers the
// project's undo manager for Undo and Redo while the inspector has focus.
#include "QLXSharedEditingExport.h"

#include <memory>

namespace plat {
class UndoManager;
}

class QLXSHAREDEDITING_EXPORT PropertiesPanelUndoManager
{
public:
    virtual ~PropertiesPanelUndoManager();
    virtual std::shared_ptr<plat::UndoManager> projectUndoManager() const = 0;
    virtual void setProjectUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager) = 0;
};
