#pragma once
// Undo and redo history of a document: actions (closures) registered for a
// target, collected in groups; undo runs the newest group's actions, newest
// first, and whatever they register goes onto the redo stack as one group
// (and what redo's actions register goes back onto the undo stack).
//
// Grouping: beginUndoGrouping()/endUndoGrouping() nest; a closed outermost
// group is one step of the history, empty or not. With groupsByEvent() (the
// default), a registration made while no group is open opens a group, which
// closes at the end of the current cycle of the main event loop (a block on
// the main queue, also for a manager made on another thread), so everything
// one user event registers is one step. Without a QCoreApplication there is
// no loop: such a group stays open until undo() or redo() closes it.
//
// Notifications (posted with this manager as object, empty user info):
//   beginUndoGrouping():  kUndoManagerCheckpointNotification (nested groups
//                         only), then kUndoManagerDidOpenUndoGroupNotification
//   endUndoGrouping():    kUndoManagerCheckpointNotification,
//                         kUndoManagerWillCloseUndoGroupNotification, then,
//                         once closed, kUndoManagerDidCloseUndoGroupNotification
//   undo() / undoNestedGroup(): kUndoManagerWillUndoChangeNotification before
//                         the actions run, kUndoManagerDidUndoChangeNotification
//                         after (the group undo opens for redo posts its own
//                         open and close notifications in between)
//   redo():               kUndoManagerWillRedoChangeNotification,
//                         kUndoManagerDidRedoChangeNotification
//
// Misuse (closing a group that is not open, undoing while nested groups are
// open, registering with no group open and groupsByEvent() off, enabling
// registration more often than it was disabled) logs a warning and changes
// nothing.
//
// Threads: owned by the main thread. Like every user-interface object it is
// used on the main thread only (it may be made elsewhere); not thread-safe.
#include "PlatformFoundationExport.h"

#include <QtCore/QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class NotificationCenter;

PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerCheckpointNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerDidOpenUndoGroupNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerWillCloseUndoGroupNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerDidCloseUndoGroupNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerWillUndoChangeNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerDidUndoChangeNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerWillRedoChangeNotification;
PLAT_FOUNDATION_EXPORT extern const QString kUndoManagerDidRedoChangeNotification;

class PLAT_FOUNDATION_EXPORT UndoManager
{
public:
    using Action = std::function<void()>;

    // Notifications go to `center` (null: the default centre), which must
    // outlive the manager.
    explicit UndoManager(NotificationCenter *center = nullptr);
    virtual ~UndoManager();
    UndoManager(const UndoManager &) = delete;
    UndoManager &operator=(const UndoManager &) = delete;

    // --- Registration -------------------------------------------------------

    // Records `action` in the innermost open group (opening one first when
    // none is open and groupsByEvent() is on). `target` identifies what the
    // action acts on, for removeAllActionsWithTarget(); pass the same pointer
    // there. Outside undo and redo a registration empties the redo stack.
    // Ignored while registration is disabled.
    virtual void registerUndo(const void *target, Action action);

    // The same with a shared target that the history does not keep alive:
    // the action is skipped when the target is gone by the time it runs.
    template <class T> void registerUndoWithTarget(const std::shared_ptr<T> &target, std::function<void(T &)> action)
    {
        std::weak_ptr<T> weakTarget = target;
        registerUndo(static_cast<const void *>(target.get()), [weakTarget, action = std::move(action)] {
            if (const std::shared_ptr<T> strongTarget = weakTarget.lock())
                action(*strongTarget);
        });
    }

    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabledCount == 0; }

    // --- Groups -------------------------------------------------------------

    virtual void beginUndoGrouping();
    virtual void endUndoGrouping();
    // Number of open groups.
    int groupingLevel() const { return int(m_openGroups.size()); }

    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

    // Most groups each stack keeps (the oldest go first); 0 = no limit.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    // --- Undo and redo ------------------------------------------------------

    // Whether there is a step to undo (a closed group, or actions in the open
    // outermost group) or to redo.
    bool canUndo() const;
    bool canRedo() const;

    // Closes the group open by event (when groupsByEvent() is on and exactly
    // one group is open), then undoes the newest group.
    virtual void undo();
    // Undoes the newest group on the undo stack; no group may be open.
    virtual void undoNestedGroup();
    // Redoes the newest group on the redo stack (closing a group open by
    // event first, as undo() does).
    virtual void redo();

    // Called by an undo or redo action that could not do its work and left
    // what it acts on as it was: the rest of the step does not run, what the
    // step's earlier actions registered for the other direction runs at once
    // (with registration disabled) to take them back, and the step returns
    // whole to the stack it came from. Both stacks end as they were before.
    // Outside undo and redo this logs a warning and changes nothing.
    void abandonRunningStep();

    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    // --- Removal ------------------------------------------------------------

    // Empties both stacks and the open groups (which stay open) and enables
    // registration again.
    void removeAllActions();
    // Removes every action registered for `target` from both stacks and the
    // open groups; groups left empty by that go too.
    void removeAllActionsWithTarget(const void *target);
    // Removes what was registered so far in the innermost open group, which
    // stays open: for an edit that failed and put back what those actions
    // would undo.
    void removeActionsOfInnermostOpenGroup();

    // --- Action names -------------------------------------------------------

    // Names the open outermost group, or, when none is open, the newest group
    // on the undo stack.
    virtual void setActionName(const QString &actionName);
    // The name of the step undo() / redo() would take ("" when unnamed or none).
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo <name>" / "Redo <name>", or just "Undo" / "Redo" without a name.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;
    virtual QString undoMenuTitleForUndoActionName(const QString &actionName) const;
    virtual QString redoMenuTitleForUndoActionName(const QString &actionName) const;

protected:
    // Called by endUndoGrouping() when an outermost group that was opened
    // outside undo and redo has gone onto the undo stack, before
    // kUndoManagerDidCloseUndoGroupNotification is posted. isEmpty: no
    // action was registered in it at any depth. The default does nothing;
    // subclasses may look at it and drop it with discardTopUndoGroup().
    virtual void didCloseOutermostUndoGroup(bool isEmpty);
    // Takes the newest group off the undo stack without running it; the redo
    // stack stays as it is.
    void discardTopUndoGroup();

private:
    struct Group;
    struct Entry;
    using GroupPtr = std::unique_ptr<Group>;

    void post(const QString &name);
    void scheduleEventGroupClose();
    void closeEventGroup();
    bool closeGroupOpenByEvent();
    void pushOntoStack(std::deque<GroupPtr> &stack, GroupPtr group);
    void trimToLevels(std::deque<GroupPtr> &stack) const;
    void performGroup(std::deque<GroupPtr> &from, bool redoing);
    void takeBackAbandonedStep(std::deque<GroupPtr> &from, GroupPtr group, bool redoing);
    void runActions(Group &group);
    const Group *groupUndoWouldTake() const;

    NotificationCenter *m_center;
    std::shared_ptr<char> m_alive; // end-of-cycle calls check it is still there
    std::vector<GroupPtr> m_openGroups; // outermost first
    std::vector<Group *> m_runningGroups; // groups whose actions are running
    std::deque<GroupPtr> m_undoStack; // newest last
    std::deque<GroupPtr> m_redoStack; // newest last
    int m_disabledCount = 0;
    int m_levelsOfUndo = 0;
    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false; // the outermost open group was opened by a registration
    bool m_eventGroupClosePending = false;
    bool m_undoing = false;
    bool m_redoing = false;
    bool m_stepAbandoned = false;
};

} // namespace plat
