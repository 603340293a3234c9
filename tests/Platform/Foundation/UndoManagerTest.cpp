#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <thread>

namespace {

// A value whose setter registers its own inverse, as document models do.
struct Value
{
    int current = 0;
};

void setValue(plat::UndoManager &manager, Value &value, int newValue)
{
    const int old = value.current;
    manager.registerUndo(&value, [&manager, &value, old] { setValue(manager, value, old); });
    value.current = newValue;
}

int undoSteps(plat::UndoManager &manager)
{
    int steps = 0;
    while (manager.canUndo() && steps < 100) {
        manager.undo();
        ++steps;
    }
    return steps;
}

class UndoManagerTest : public ::testing::Test
{
protected:
    UndoManagerTest() { manager.setGroupsByEvent(false); }

    void step(Value &value, int newValue, const QString &name = {})
    {
        manager.beginUndoGrouping();
        setValue(manager, value, newValue);
        if (!name.isEmpty())
            manager.setActionName(name);
        manager.endUndoGrouping();
    }

    plat::NotificationCenter center;
    plat::UndoManager manager {&center};
    Value value;
};

// Drops the empty groups it is told about, as an editor's manager may.
class DiscardingUndoManager : public plat::UndoManager
{
public:
    using plat::UndoManager::UndoManager;
    int closedGroups = 0;

protected:
    void didCloseOutermostUndoGroup(bool isEmpty) override
    {
        ++closedGroups;
        if (isEmpty)
            discardTopUndoGroup();
    }
};

} // namespace

TEST_F(UndoManagerTest, NestedGroupsUndoAndRedoAsOneStep)
{
    manager.beginUndoGrouping();
    setValue(manager, value, 1);
    manager.beginUndoGrouping();
    EXPECT_EQ(manager.groupingLevel(), 2);
    setValue(manager, value, 2);
    manager.endUndoGrouping();
    setValue(manager, value, 3);
    manager.endUndoGrouping();
    EXPECT_EQ(manager.groupingLevel(), 0);

    manager.undo();
    EXPECT_EQ(value.current, 0);
    EXPECT_FALSE(manager.canUndo());
    ASSERT_TRUE(manager.canRedo());

    manager.redo();
    EXPECT_EQ(value.current, 3);
    EXPECT_FALSE(manager.canRedo());
    manager.undo();
    EXPECT_EQ(value.current, 0);
}

TEST_F(UndoManagerTest, RegistrationsDuringUndoAndRedoGoToTheOppositeStack)
{
    step(value, 1);
    step(value, 2);
    step(value, 3);
    manager.undo();
    manager.undo();
    EXPECT_EQ(value.current, 1);

    // Redo registers on the undo stack without clearing the redo stack.
    manager.redo();
    EXPECT_EQ(value.current, 2);
    EXPECT_TRUE(manager.canRedo());
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
    manager.redo();
    EXPECT_EQ(value.current, 3);
    EXPECT_EQ(undoSteps(manager), 3);
    EXPECT_EQ(value.current, 0);

    // A new registration outside undo and redo ends the redo history.
    manager.redo();
    step(value, 7);
    EXPECT_FALSE(manager.canRedo());
}

// A step of three actions (nested group in the middle) whose second action
// to run gives up while `refuse` is set: the first is taken back, the step
// returns whole, and the redo stack keeps what it held.
TEST_F(UndoManagerTest, AnAbandonedStepReturnsWholeAndTheEarlierActionsAreTakenBack)
{
    Value other;
    step(other, 5, QStringLiteral("Other"));
    manager.undo();
    ASSERT_TRUE(manager.canRedo());
    bool refuse = true;
    int refusals = 0;
    manager.beginUndoGrouping();
    setValue(manager, value, 1);
    manager.beginUndoGrouping();
    manager.registerUndo(&value, [&] {
        if (refuse) {
            ++refusals;
            manager.abandonRunningStep();
            return;
        }
        manager.registerUndo(&value, [] {});
    });
    manager.endUndoGrouping();
    setValue(manager, value, 2);
    manager.setActionName(QStringLiteral("Both"));
    manager.endUndoGrouping();
    EXPECT_FALSE(manager.canRedo()) << "a new step ends the redo history";
    step(other, 6, QStringLiteral("Other"));
    manager.undo();
    ASSERT_TRUE(manager.canRedo());

    manager.undo();
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(value.current, 2) << "the action that ran before the refusal is taken back";
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Both"));
    EXPECT_EQ(manager.redoActionName(), QStringLiteral("Other"));
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
    EXPECT_FALSE(manager.isUndoing());

    refuse = false;
    manager.undo();
    EXPECT_EQ(value.current, 0);
    EXPECT_EQ(manager.redoActionName(), QStringLiteral("Both"));
    manager.redo();
    EXPECT_EQ(value.current, 2);
    manager.undo();
    EXPECT_EQ(value.current, 0);
    EXPECT_FALSE(manager.canUndo());

    manager.abandonRunningStep(); // outside undo and redo: nothing
    EXPECT_TRUE(manager.canRedo());
}

TEST_F(UndoManagerTest, UndoFlagsAreSetWhileActionsRun)
{
    bool sawUndoing = false;
    bool sawRedoing = false;
    std::function<void()> flip;
    flip = [&] {
        sawUndoing = sawUndoing || manager.isUndoing();
        sawRedoing = sawRedoing || manager.isRedoing();
        manager.registerUndo(&value, flip);
    };
    manager.beginUndoGrouping();
    manager.registerUndo(&value, flip);
    manager.endUndoGrouping();
    manager.undo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_FALSE(sawRedoing);
    manager.redo();
    EXPECT_TRUE(sawRedoing);
    EXPECT_FALSE(manager.isUndoing());
    EXPECT_FALSE(manager.isRedoing());
}

TEST_F(UndoManagerTest, GroupsByEventCloseAtTheEndOfTheEventLoopCycle)
{
    manager.setGroupsByEvent(true);
    setValue(manager, value, 1);
    setValue(manager, value, 2);
    EXPECT_EQ(manager.groupingLevel(), 1);
    EXPECT_TRUE(manager.canUndo());
    ASSERT_TRUE(vktest::waitUntil([&] { return manager.groupingLevel() == 0; }));

    // A later cycle is a step of its own.
    setValue(manager, value, 3);
    manager.setActionName(QStringLiteral("Move"));
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Move"));
    ASSERT_TRUE(vktest::waitUntil([&] { return manager.groupingLevel() == 0; }));

    manager.undo();
    EXPECT_EQ(value.current, 2);
    manager.undo();
    EXPECT_EQ(value.current, 0);
    EXPECT_FALSE(manager.canUndo());
}

// Documents are often made off the main thread (loading); their managers
// are then used on it, and their groups per event still close with the
// main loop's cycle.
TEST_F(UndoManagerTest, AManagerMadeOnAnotherThreadClosesEventGroupsOnTheMainLoop)
{
    std::unique_ptr<plat::UndoManager> made;
    std::thread([&] { made = std::make_unique<plat::UndoManager>(&center); }).join();
    ASSERT_TRUE(made);
    setValue(*made, value, 1);
    EXPECT_EQ(made->groupingLevel(), 1);
    ASSERT_TRUE(vktest::waitUntil([&] { return made->groupingLevel() == 0; }, 3000));
    setValue(*made, value, 2);
    ASSERT_TRUE(vktest::waitUntil([&] { return made->groupingLevel() == 0; }, 3000));
    made->undo();
    EXPECT_EQ(value.current, 1);

    // A manager gone before its cycle ends is left alone by the pending close.
    int closed = 0;
    const plat::ObservationToken token = center.addObserver(plat::kUndoManagerDidCloseUndoGroupNotification, {},
                                                            [&](const plat::Notification &) { ++closed; });
    setValue(*made, value, 3);
    made.reset();
    vktest::spinEventLoop(30);
    EXPECT_EQ(closed, 0);
}

TEST_F(UndoManagerTest, UndoClosesTheGroupOpenByEventFirst)
{
    manager.setGroupsByEvent(true);
    setValue(manager, value, 5);
    ASSERT_EQ(manager.groupingLevel(), 1);
    manager.undo();
    EXPECT_EQ(value.current, 0);
    EXPECT_EQ(manager.groupingLevel(), 0);
    EXPECT_TRUE(manager.canRedo());

    // The pending end-of-cycle call finds nothing to close and leaves the
    // history alone.
    vktest::spinEventLoop(20);
    EXPECT_TRUE(manager.canRedo());
    EXPECT_FALSE(manager.canUndo());
}

TEST_F(UndoManagerTest, GroupsOpenedByTheCallerAreNotClosedByTheEventLoop)
{
    manager.setGroupsByEvent(true);
    manager.beginUndoGrouping();
    setValue(manager, value, 1);
    vktest::spinEventLoop(20);
    EXPECT_EQ(manager.groupingLevel(), 1);
    manager.endUndoGrouping();

    // A group opened inside an event group keeps it open until it closes.
    setValue(manager, value, 2);
    manager.beginUndoGrouping();
    vktest::spinEventLoop(20);
    EXPECT_EQ(manager.groupingLevel(), 2);
    manager.endUndoGrouping();
    ASSERT_TRUE(vktest::waitUntil([&] { return manager.groupingLevel() == 0; }));
    manager.undo();
    EXPECT_EQ(value.current, 1);
}

TEST_F(UndoManagerTest, RemovingATargetsActions)
{
    Value other;
    manager.beginUndoGrouping();
    setValue(manager, value, 1);
    setValue(manager, other, 10);
    manager.endUndoGrouping();
    step(value, 2); // a group of the removed target only: goes away
    step(other, 20);

    manager.removeAllActionsWithTarget(&value);
    EXPECT_EQ(undoSteps(manager), 2);
    EXPECT_EQ(value.current, 2);
    EXPECT_EQ(other.current, 0);

    manager.removeAllActionsWithTarget(nullptr); // nothing is registered without a target here
    EXPECT_TRUE(manager.canRedo());
}

TEST_F(UndoManagerTest, ActionsRemovedByAnEarlierActionOfTheSameGroupDoNotRun)
{
    Value other;
    manager.beginUndoGrouping();
    setValue(manager, other, 10);
    manager.registerUndo(&value, [&] { manager.removeAllActionsWithTarget(&other); });
    manager.endUndoGrouping();
    manager.undo();
    EXPECT_EQ(other.current, 10);
}

TEST_F(UndoManagerTest, SharedTargetsAreNotKeptAlive)
{
    auto shared = std::make_shared<Value>();
    int runs = 0;
    manager.beginUndoGrouping();
    manager.registerUndoWithTarget<Value>(shared, [&runs](Value &target) {
        ++runs;
        target.current = 9;
    });
    manager.endUndoGrouping();
    std::weak_ptr<Value> watch = shared;
    shared.reset();
    EXPECT_TRUE(watch.expired());
    manager.undo();
    EXPECT_EQ(runs, 0);
}

TEST_F(UndoManagerTest, LevelsOfUndoKeepTheNewestSteps)
{
    manager.setLevelsOfUndo(2);
    step(value, 1);
    step(value, 2);
    step(value, 3);
    EXPECT_EQ(undoSteps(manager), 2);
    EXPECT_EQ(value.current, 1);

    step(value, 4);
    step(value, 5);
    manager.setLevelsOfUndo(1);
    EXPECT_EQ(undoSteps(manager), 1);
    EXPECT_EQ(value.current, 4);
}

TEST_F(UndoManagerTest, EmptyGroupsAreKeptAsSteps)
{
    step(value, 1, QStringLiteral("Set"));
    manager.beginUndoGrouping();
    manager.beginUndoGrouping();
    manager.endUndoGrouping();
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), QString());
    manager.undo(); // the empty step
    EXPECT_EQ(value.current, 1);
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Set"));
    manager.undo();
    EXPECT_EQ(value.current, 0);
}

TEST_F(UndoManagerTest, UndoingAnEmptyGroupWithRegistrationDisabledRestoresBothStacks)
{
    step(value, 1, QStringLiteral("First"));
    step(value, 2, QStringLiteral("Second"));
    manager.undo();
    ASSERT_EQ(manager.redoActionName(), QStringLiteral("Second"));

    manager.beginUndoGrouping();
    manager.setActionName(QStringLiteral("Nothing"));
    manager.endUndoGrouping();
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Nothing"));
    EXPECT_TRUE(manager.canRedo()); // opening and closing a group registers nothing

    manager.disableUndoRegistration();
    manager.undo();
    manager.enableUndoRegistration();
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("First"));
    EXPECT_EQ(manager.redoActionName(), QStringLiteral("Second"));
    manager.redo();
    EXPECT_EQ(value.current, 2);
    EXPECT_EQ(undoSteps(manager), 2);
}

TEST_F(UndoManagerTest, SubclassHookSeesEachClosedOutermostGroup)
{
    DiscardingUndoManager discarding(&center);
    discarding.setGroupsByEvent(false);
    discarding.beginUndoGrouping();
    setValue(discarding, value, 1);
    discarding.endUndoGrouping();
    discarding.beginUndoGrouping();
    discarding.beginUndoGrouping();
    discarding.endUndoGrouping();
    discarding.endUndoGrouping();
    EXPECT_EQ(discarding.closedGroups, 2);
    EXPECT_EQ(undoSteps(discarding), 1);
    EXPECT_EQ(value.current, 0);
    EXPECT_EQ(discarding.closedGroups, 2); // the groups undo opens are not reported
}

TEST_F(UndoManagerTest, ActionNamesAndMenuTitles)
{
    EXPECT_EQ(manager.undoMenuItemTitle(), QStringLiteral("Undo"));
    EXPECT_EQ(manager.redoMenuItemTitle(), QStringLiteral("Redo"));
    step(value, 1, QStringLiteral("Move"));
    EXPECT_EQ(manager.undoMenuItemTitle(), QStringLiteral("Undo Move"));
    manager.setActionName(QStringLiteral("Move Clip")); // names the newest step
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Move Clip"));
    manager.undo();
    EXPECT_EQ(manager.redoMenuItemTitle(), QStringLiteral("Redo Move Clip"));
    EXPECT_EQ(manager.undoMenuItemTitle(), QStringLiteral("Undo"));
    manager.redo();
    EXPECT_EQ(manager.undoMenuItemTitle(), QStringLiteral("Undo Move Clip"));
}

TEST_F(UndoManagerTest, RegistrationCanBeDisabledInNestedPairs)
{
    manager.disableUndoRegistration();
    manager.disableUndoRegistration();
    manager.enableUndoRegistration();
    EXPECT_FALSE(manager.isUndoRegistrationEnabled());
    step(value, 1);
    manager.enableUndoRegistration();
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
    manager.enableUndoRegistration(); // one too many: warned about, no effect
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());

    manager.undo(); // the empty step made while disabled
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(value.current, 1);
}

TEST_F(UndoManagerTest, RemoveAllActionsEmptiesEverythingAndEnablesRegistration)
{
    step(value, 1);
    step(value, 2);
    manager.undo();
    manager.beginUndoGrouping();
    setValue(manager, value, 3);
    manager.disableUndoRegistration();

    manager.removeAllActions();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_TRUE(manager.isUndoRegistrationEnabled());
    EXPECT_EQ(manager.groupingLevel(), 1);
    manager.endUndoGrouping();
    manager.undo();
    EXPECT_EQ(value.current, 3);
}

TEST_F(UndoManagerTest, MisuseChangesNothing)
{
    step(value, 1);
    manager.endUndoGrouping();
    EXPECT_EQ(manager.groupingLevel(), 0);

    manager.beginUndoGrouping();
    manager.beginUndoGrouping();
    manager.undo(); // nested groups open
    EXPECT_EQ(value.current, 1);
    manager.endUndoGrouping();
    manager.endUndoGrouping();

    setValue(manager, value, 2); // no group open, grouping by event off: not recorded
    EXPECT_EQ(manager.groupingLevel(), 0);
    EXPECT_EQ(undoSteps(manager), 2); // the empty group, then the first step
    EXPECT_EQ(value.current, 0);
}

TEST_F(UndoManagerTest, NotificationsInOrder)
{
    const QStringList names = {
        plat::kUndoManagerCheckpointNotification,         plat::kUndoManagerDidOpenUndoGroupNotification,
        plat::kUndoManagerWillCloseUndoGroupNotification, plat::kUndoManagerDidCloseUndoGroupNotification,
        plat::kUndoManagerWillUndoChangeNotification,     plat::kUndoManagerDidUndoChangeNotification,
        plat::kUndoManagerWillRedoChangeNotification,     plat::kUndoManagerDidRedoChangeNotification};
    const QStringList shortNames = {QStringLiteral("checkpoint"), QStringLiteral("open"),
                                    QStringLiteral("willClose"),  QStringLiteral("didClose"),
                                    QStringLiteral("willUndo"),   QStringLiteral("didUndo"),
                                    QStringLiteral("willRedo"),   QStringLiteral("didRedo")};
    QStringList seen;
    plat::UndoManager other(&center);
    std::vector<plat::ObservationToken> tokens;
    for (const QString &name : names) {
        tokens.push_back(center.addObserver(name, &manager, [&](const plat::Notification &notification) {
            EXPECT_TRUE(notification.object().is(&manager));
            seen << shortNames.at(names.indexOf(notification.name()));
        }));
    }

    manager.beginUndoGrouping();
    manager.beginUndoGrouping();
    setValue(manager, value, 1);
    manager.endUndoGrouping();
    manager.endUndoGrouping();
    EXPECT_EQ(seen.join(QLatin1Char(' ')),
              QStringLiteral("open checkpoint open checkpoint willClose didClose checkpoint willClose didClose"));

    seen.clear();
    manager.undo();
    EXPECT_EQ(seen.join(QLatin1Char(' ')), QStringLiteral("willUndo open checkpoint willClose didClose didUndo"));
    seen.clear();
    manager.redo();
    EXPECT_EQ(seen.join(QLatin1Char(' ')), QStringLiteral("willRedo open checkpoint willClose didClose didRedo"));

    // Another manager's notifications do not reach observers of this one.
    seen.clear();
    other.setGroupsByEvent(false);
    other.beginUndoGrouping();
    other.endUndoGrouping();
    other.undo();
    EXPECT_TRUE(seen.isEmpty());
}
