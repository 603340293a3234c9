#pragma once
// The undo manager of every project under edit (and of the live recording
// scene's project). It keeps all of plat::UndoManager's behaviour (stacks,
// nested groups, groups per event-loop cycle, action names, no level limit)
// and adds one rule: an outermost group in which nothing was registered goes
// off the undo stack as soon as it closes, before the close is announced,
// so Undo never lands on a step that does nothing and the menu never names
// one. "Registered" means a registration was asked for, even while
// registration is disabled: such a group stays, as an empty step.
//
// Grouping, undo, redo and action names are logged at info level in the
// kLoggingQLXUndo area.
//
// Threads: main thread only, like every undo manager.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/UndoManager.h"

class QLXSHAREDEDITING_EXPORT QLXUndoManager : public plat::UndoManager
{
public:
    explicit QLXUndoManager(plat::NotificationCenter *center = nullptr);
    ~QLXUndoManager() override;

    // Set by every registration since the last outermost group closed.
    bool haveReceivedInvocationPreparation() const { return m_haveReceivedInvocationPreparation; }
    void setHaveReceivedInvocationPreparation(bool received) { m_haveReceivedInvocationPreparation = received; }

    void registerUndo(const void *target, Action action) override;
    void beginUndoGrouping() override;
    void endUndoGrouping() override;
    void undo() override;
    void redo() override;
    void setActionName(const QString &actionName) override;

protected:
    void didCloseOutermostUndoGroup(bool isEmpty) override;

private:
    bool m_haveReceivedInvocationPreparation = false;
};
