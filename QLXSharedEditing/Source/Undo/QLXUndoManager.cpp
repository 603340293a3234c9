#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"

QLXUndoManager::QLXUndoManager(plat::NotificationCenter *center)
    : plat::UndoManager(center)
{}

QLXUndoManager::~QLXUndoManager() = default;

void QLXUndoManager::registerUndo(const void *target, Action action)
{
    // Counts even when the base ignores it (registration disabled): the
    // caller meant the group to be a step.
    m_haveReceivedInvocationPreparation = true;
    plat::UndoManager::registerUndo(target, std::move(action));
}

void QLXUndoManager::beginUndoGrouping()
{
    plat::UndoManager::beginUndoGrouping();
    QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagInfo, kQLXLogAsync, "[Begin grouping] Undo nesting now at: %li",
                 long(groupingLevel()));
}

void QLXUndoManager::endUndoGrouping()
{
    // The base calls didCloseOutermostUndoGroup() for an outermost group
    // closed outside undo and redo; that is where an empty one goes.
    plat::UndoManager::endUndoGrouping();
    if (groupingLevel() == 0)
        m_haveReceivedInvocationPreparation = false;
    QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagInfo, kQLXLogAsync, "[End grouping] Undo nesting now at: %li",
                 long(groupingLevel()));
}

void QLXUndoManager::didCloseOutermostUndoGroup(bool isEmpty)
{
    Q_UNUSED(isEmpty);
    // Taken off the stack directly rather than undone: undoing would run
    // the step below it when the base had not stacked this one.
    if (!m_haveReceivedInvocationPreparation)
        discardTopUndoGroup();
}

void QLXUndoManager::undo()
{
    QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagInfo, kQLXLogAsync, "Undoing something");
    plat::UndoManager::undo();
}

void QLXUndoManager::redo()
{
    QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagInfo, kQLXLogAsync, "Redoing something");
    plat::UndoManager::redo();
}

void QLXUndoManager::setActionName(const QString &actionName)
{
    QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagInfo, kQLXLogAsync, "Setting action name to \"%@\"", actionName);
    plat::UndoManager::setActionName(actionName);
}
