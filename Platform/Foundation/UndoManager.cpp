#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QtGlobal>

#include <algorithm>

namespace plat {

const QString kUndoManagerCheckpointNotification = QStringLiteral("PlatUndoManagerCheckpointNotification");
const QString kUndoManagerDidOpenUndoGroupNotification = QStringLiteral("PlatUndoManagerDidOpenUndoGroupNotification");
const QString kUndoManagerWillCloseUndoGroupNotification = QStringLiteral(
    "PlatUndoManagerWillCloseUndoGroupNotification");
const QString kUndoManagerDidCloseUndoGroupNotification = QStringLiteral(
    "PlatUndoManagerDidCloseUndoGroupNotification");
const QString kUndoManagerWillUndoChangeNotification = QStringLiteral("PlatUndoManagerWillUndoChangeNotification");
const QString kUndoManagerDidUndoChangeNotification = QStringLiteral("PlatUndoManagerDidUndoChangeNotification");
const QString kUndoManagerWillRedoChangeNotification = QStringLiteral("PlatUndoManagerWillRedoChangeNotification");
const QString kUndoManagerDidRedoChangeNotification = QStringLiteral("PlatUndoManagerDidRedoChangeNotification");

// One registered action, or a closed group nested in its parent.
struct UndoManager::Entry
{
    const void *target = nullptr;
    Action action;
    GroupPtr group;
};

struct UndoManager::Group
{
    std::vector<Entry> entries; // in registration order
    std::vector<Entry> ran; // while the group runs: the entries run so far, in running order
    QString actionName;

    // Puts the entries run so far back where they were.
    void restoreRan()
    {
        for (Entry &entry : ran) {
            if (entry.group)
                entry.group->restoreRan();
        }
        entries.insert(entries.end(), std::make_move_iterator(ran.rbegin()), std::make_move_iterator(ran.rend()));
        ran.clear();
    }

    bool hasActions() const
    {
        return std::any_of(entries.begin(), entries.end(),
                           [](const Entry &entry) { return !entry.group || entry.group->hasActions(); });
    }

    // Removes the target's actions, and nested groups that this leaves
    // empty; returns whether anything was removed.
    bool removeTarget(const void *target)
    {
        bool removed = false;
        std::erase_if(entries, [&](Entry &entry) {
            if (!entry.group) {
                const bool matches = entry.target == target;
                removed = removed || matches;
                return matches;
            }
            if (!entry.group->removeTarget(target))
                return false;
            removed = true;
            return !entry.group->hasActions();
        });
        return removed;
    }
};

UndoManager::UndoManager(NotificationCenter *center)
    : m_center(center ? center : &NotificationCenter::defaultCenter())
    , m_alive(std::make_shared<char>(0))
{}

UndoManager::~UndoManager() = default;

// --- Registration ------------------------------------------------------------

void UndoManager::registerUndo(const void *target, Action action)
{
    if (!isUndoRegistrationEnabled())
        return;
    if (!action) {
        qWarning("UndoManager: an empty action cannot be registered");
        return;
    }
    if (m_openGroups.empty()) {
        if (!m_groupsByEvent) {
            qWarning("UndoManager: registration with no open undo group while grouping by event is off");
            return;
        }
        beginUndoGrouping();
        if (m_openGroups.size() != 1)
            return;
        m_eventGroupOpen = true;
        scheduleEventGroupClose();
    }
    if (!m_undoing && !m_redoing)
        m_redoStack.clear();
    m_openGroups.back()->entries.push_back(Entry {target, std::move(action), nullptr});
}

void UndoManager::disableUndoRegistration() { ++m_disabledCount; }

void UndoManager::enableUndoRegistration()
{
    if (m_disabledCount == 0) {
        qWarning("UndoManager: enableUndoRegistration() without a matching disableUndoRegistration()");
        return;
    }
    --m_disabledCount;
}

// --- Groups --------------------------------------------------------------------

void UndoManager::beginUndoGrouping()
{
    const bool nested = !m_openGroups.empty();
    m_openGroups.push_back(std::make_unique<Group>());
    if (nested)
        post(kUndoManagerCheckpointNotification);
    post(kUndoManagerDidOpenUndoGroupNotification);
}

void UndoManager::endUndoGrouping()
{
    if (m_openGroups.empty()) {
        qWarning("UndoManager: endUndoGrouping() without an open group");
        return;
    }
    post(kUndoManagerCheckpointNotification);
    post(kUndoManagerWillCloseUndoGroupNotification);
    GroupPtr group = std::move(m_openGroups.back());
    m_openGroups.pop_back();

    if (!m_openGroups.empty()) {
        m_openGroups.back()->entries.push_back(Entry {nullptr, {}, std::move(group)});
        post(kUndoManagerDidCloseUndoGroupNotification);
        if (m_openGroups.size() == 1 && m_eventGroupOpen)
            scheduleEventGroupClose();
        return;
    }

    m_eventGroupOpen = false;
    const bool isEmpty = !group->hasActions();
    const bool outsideUndoAndRedo = !m_undoing && !m_redoing;
    // What undo's actions register is the redo step and the other way round;
    // a group in which they registered nothing records no step.
    if (m_undoing) {
        if (!isEmpty)
            pushOntoStack(m_redoStack, std::move(group));
    } else if (m_redoing) {
        if (!isEmpty)
            pushOntoStack(m_undoStack, std::move(group));
    } else {
        pushOntoStack(m_undoStack, std::move(group));
    }
    // The subclass decides about the step before anyone hears of the close,
    // so observers of the notification see the history as it stays.
    if (outsideUndoAndRedo)
        didCloseOutermostUndoGroup(isEmpty);
    post(kUndoManagerDidCloseUndoGroupNotification);
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levelsOfUndo = std::max(0, levels);
    trimToLevels(m_undoStack);
    trimToLevels(m_redoStack);
}

void UndoManager::scheduleEventGroupClose()
{
    if (m_eventGroupClosePending)
        return;
    // On the main loop, whichever thread made the manager; dropped when the
    // manager is gone by then.
    try {
        DispatchQueue::main()->async([this, alive = std::weak_ptr<char>(m_alive)] {
            if (alive.lock())
                closeEventGroup();
        });
        m_eventGroupClosePending = true;
    } catch (const DispatchQueue::UsageError &error) {
        // No application, so no event loop: the group stays open until
        // undo() or redo() closes it.
        qWarning("UndoManager: the undo group cannot close by itself: %s", error.what());
    }
}

// The end of the event-loop cycle in which a registration opened a group.
// Groups still open inside it keep it open; it closes when they do.
void UndoManager::closeEventGroup()
{
    m_eventGroupClosePending = false;
    if (m_eventGroupOpen && m_openGroups.size() == 1)
        endUndoGrouping();
}

bool UndoManager::closeGroupOpenByEvent()
{
    if (m_groupsByEvent && m_openGroups.size() == 1 && !m_undoing && !m_redoing)
        endUndoGrouping();
    if (m_openGroups.empty())
        return true;
    qWarning("UndoManager: cannot undo or redo while undo groups are open");
    return false;
}

void UndoManager::pushOntoStack(std::deque<GroupPtr> &stack, GroupPtr group)
{
    stack.push_back(std::move(group));
    trimToLevels(stack);
}

void UndoManager::trimToLevels(std::deque<GroupPtr> &stack) const
{
    while (m_levelsOfUndo > 0 && stack.size() > size_t(m_levelsOfUndo))
        stack.pop_front();
}

// --- Undo and redo -----------------------------------------------------------------

bool UndoManager::canUndo() const
{
    if (!m_undoStack.empty())
        return true;
    return !m_openGroups.empty() && !m_undoing && !m_redoing && m_openGroups.front()->hasActions();
}

bool UndoManager::canRedo() const { return !m_redoStack.empty(); }

void UndoManager::undo()
{
    if (closeGroupOpenByEvent())
        undoNestedGroup();
}

void UndoManager::undoNestedGroup()
{
    if (!m_openGroups.empty()) {
        qWarning("UndoManager: cannot undo while undo groups are open");
        return;
    }
    if (m_undoStack.empty())
        return;
    post(kUndoManagerWillUndoChangeNotification);
    performGroup(m_undoStack, false);
    post(kUndoManagerDidUndoChangeNotification);
}

void UndoManager::redo()
{
    if (!closeGroupOpenByEvent() || m_redoStack.empty())
        return;
    post(kUndoManagerWillRedoChangeNotification);
    performGroup(m_redoStack, true);
    post(kUndoManagerDidRedoChangeNotification);
}

// Runs the newest group of `from` inside a group of its own, which collects
// what the actions register for the opposite direction.
void UndoManager::performGroup(std::deque<GroupPtr> &from, bool redoing)
{
    GroupPtr group = std::move(from.back());
    from.pop_back();
    bool &flag = redoing ? m_redoing : m_undoing;
    flag = true;
    try {
        beginUndoGrouping();
        if (!m_openGroups.empty())
            m_openGroups.front()->actionName = group->actionName;
        runActions(*group);
    } catch (...) {
        m_openGroups.clear();
        m_runningGroups.clear();
        m_eventGroupOpen = false;
        m_stepAbandoned = false;
        flag = false;
        throw;
    }
    while (m_openGroups.size() > 1) {
        qWarning("UndoManager: an undo or redo action left an undo group open");
        endUndoGrouping();
    }
    if (m_stepAbandoned) {
        m_stepAbandoned = false;
        takeBackAbandonedStep(from, std::move(group), redoing);
        flag = false;
        return;
    }
    if (!m_openGroups.empty())
        endUndoGrouping();
    group->ran.clear();
    flag = false;
}

// An action of `group` gave up: what the actions run before it registered
// for the other direction takes them back, and the group goes back whole.
void UndoManager::takeBackAbandonedStep(std::deque<GroupPtr> &from, GroupPtr group, bool redoing)
{
    GroupPtr opposite;
    if (!m_openGroups.empty()) {
        post(kUndoManagerCheckpointNotification);
        post(kUndoManagerWillCloseUndoGroupNotification);
        opposite = std::move(m_openGroups.front());
        m_openGroups.clear();
        post(kUndoManagerDidCloseUndoGroupNotification);
    }
    m_eventGroupOpen = false;
    if (opposite) {
        bool &undoingFlag = redoing ? m_redoing : m_undoing;
        bool &oppositeFlag = redoing ? m_undoing : m_redoing;
        undoingFlag = false;
        oppositeFlag = true;
        disableUndoRegistration();
        try {
            runActions(*opposite);
        } catch (...) {
            enableUndoRegistration();
            oppositeFlag = false;
            throw;
        }
        enableUndoRegistration();
        oppositeFlag = false;
        if (m_stepAbandoned) {
            m_stepAbandoned = false;
            qWarning("UndoManager: an action failed while taking back an abandoned step");
        }
    }
    group->restoreRan();
    from.push_back(std::move(group));
}

void UndoManager::abandonRunningStep()
{
    if (!m_undoing && !m_redoing) {
        qWarning("UndoManager: abandonRunningStep() outside undo and redo");
        return;
    }
    m_stepAbandoned = true;
}

// Newest first; an action removed meanwhile (removeAllActionsWithTarget()
// from an earlier action) does not run.
void UndoManager::runActions(Group &group)
{
    m_runningGroups.push_back(&group);
    while (!group.entries.empty() && !m_stepAbandoned) {
        Entry entry = std::move(group.entries.back());
        group.entries.pop_back();
        if (entry.group)
            runActions(*entry.group);
        else
            entry.action();
        group.ran.push_back(std::move(entry));
    }
    m_runningGroups.pop_back();
}

// --- Removal ---------------------------------------------------------------------

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    for (const GroupPtr &group : m_openGroups)
        group->entries.clear();
    for (Group *group : m_runningGroups) {
        group->entries.clear();
        group->ran.clear();
    }
    m_disabledCount = 0;
}

void UndoManager::removeAllActionsWithTarget(const void *target)
{
    if (!target)
        return;
    for (std::deque<GroupPtr> *stack : {&m_undoStack, &m_redoStack}) {
        std::erase_if(*stack,
                      [target](const GroupPtr &group) { return group->removeTarget(target) && !group->hasActions(); });
    }
    for (const GroupPtr &group : m_openGroups)
        group->removeTarget(target);
    for (Group *group : m_runningGroups)
        group->removeTarget(target);
}

void UndoManager::removeActionsOfInnermostOpenGroup()
{
    if (!m_openGroups.empty())
        m_openGroups.back()->entries.clear();
}

// --- Action names -------------------------------------------------------------------

void UndoManager::setActionName(const QString &actionName)
{
    if (!m_openGroups.empty())
        m_openGroups.front()->actionName = actionName;
    else if (!m_undoStack.empty())
        m_undoStack.back()->actionName = actionName;
}

const UndoManager::Group *UndoManager::groupUndoWouldTake() const
{
    if (m_groupsByEvent && m_openGroups.size() == 1 && !m_undoing && !m_redoing)
        return m_openGroups.front().get();
    return m_undoStack.empty() ? nullptr : m_undoStack.back().get();
}

QString UndoManager::undoActionName() const
{
    const Group *group = groupUndoWouldTake();
    return group ? group->actionName : QString();
}

QString UndoManager::redoActionName() const { return m_redoStack.empty() ? QString() : m_redoStack.back()->actionName; }

QString UndoManager::undoMenuItemTitle() const { return undoMenuTitleForUndoActionName(undoActionName()); }

QString UndoManager::redoMenuItemTitle() const { return redoMenuTitleForUndoActionName(redoActionName()); }

QString UndoManager::undoMenuTitleForUndoActionName(const QString &actionName) const
{
    return actionName.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + actionName;
}

QString UndoManager::redoMenuTitleForUndoActionName(const QString &actionName) const
{
    return actionName.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + actionName;
}

// --- Subclass hooks ------------------------------------------------------------------

void UndoManager::didCloseOutermostUndoGroup(bool isEmpty) { Q_UNUSED(isEmpty); }

void UndoManager::discardTopUndoGroup()
{
    if (!m_undoStack.empty())
        m_undoStack.pop_back();
}

void UndoManager::post(const QString &name) { m_center->post(name, NotificationObject(this)); }

} // namespace plat
