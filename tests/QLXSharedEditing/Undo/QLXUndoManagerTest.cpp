#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A number whose changes register their undo on the manager.
struct UndoValue
{
    int current = 0;
};

void setUndoValue(plat::UndoManager &manager, UndoValue &value, int newValue)
{
    const int old = value.current;
    value.current = newValue;
    manager.registerUndo(&value, [&manager, &value, old] { setUndoValue(manager, value, old); });
}

// A history of two named steps ("First" sets 1, "Second" sets 2), the second
// undone, so both stacks hold a step.
struct UndoHistory
{
    UndoHistory()
    {
        manager.setGroupsByEvent(false);
        step(1, QStringLiteral("First"));
        step(2, QStringLiteral("Second"));
        manager.undo();
    }

    void step(int newValue, const QString &name)
    {
        manager.beginUndoGrouping();
        setUndoValue(manager, value, newValue);
        manager.setActionName(name);
        manager.endUndoGrouping();
    }

    // B begin, E end, R register a change (value + 10), N name "Script",
    // D disable registration, A enable it again.
    void run(const std::string &script)
    {
        for (const char op : script) {
            switch (op) {
            case 'B': manager.beginUndoGrouping(); break;
            case 'E': manager.endUndoGrouping(); break;
            case 'R': setUndoValue(manager, value, value.current + 10); break;
            case 'N': manager.setActionName(QStringLiteral("Script")); break;
            case 'D': manager.disableUndoRegistration(); break;
            case 'A': manager.enableUndoRegistration(); break;
            default: FAIL() << "unknown op " << op;
            }
        }
    }

    plat::NotificationCenter center;
    QLXUndoManager manager {&center};
    UndoValue value;
};

class QLXUndoManagerTest : public ::testing::Test, protected UndoHistory
{};

struct GroupScript
{
    const char *script;
    const char *undoName; // after the script
    const char *redoName;
    int valueAfterScript;
    int valueAfterOneUndo;
};

} // namespace

TEST(QLXUndoManagerScripts, GroupScripts)
{
    const GroupScript cases[] = {
        // Empty outermost groups go; both stacks stay as they were.
        {"BE", "First", "Second", 1, 0},
        {"BEBE", "First", "Second", 1, 0},
        // A name alone is no step, and its name goes with it.
        {"BNE", "First", "Second", 1, 0},
        {"BBENE", "First", "Second", 1, 0},
        // A registration at any depth keeps the outermost group, as one step.
        {"BBRENE", "Script", "", 11, 1},
        {"BBERNE", "Script", "", 11, 1},
        {"BRBREE", "", "", 21, 1},
        // A registration asked for while registration is off keeps an empty step.
        {"BDRANE", "Script", "Second", 11, 11},
    };
    for (const GroupScript &c : cases) {
        SCOPED_TRACE(c.script);
        UndoHistory fixture;
        fixture.run(c.script);
        EXPECT_EQ(fixture.manager.groupingLevel(), 0);
        EXPECT_EQ(fixture.manager.undoActionName(), QString::fromLatin1(c.undoName));
        EXPECT_EQ(fixture.manager.redoActionName(), QString::fromLatin1(c.redoName));
        EXPECT_EQ(fixture.manager.canRedo(), *c.redoName != '\0');
        EXPECT_EQ(fixture.value.current, c.valueAfterScript);
        EXPECT_FALSE(fixture.manager.haveReceivedInvocationPreparation());
        fixture.manager.undo();
        EXPECT_EQ(fixture.value.current, c.valueAfterOneUndo);
    }
}

// Whoever hears of the close sees the history as it stays.
TEST_F(QLXUndoManagerTest, CloseNotificationComesAfterTheEmptyGroupIsGone)
{
    QString nameSeen = QStringLiteral("-");
    const plat::ObservationToken token = center.addObserver(
        plat::kUndoManagerDidCloseUndoGroupNotification, {},
        [&](const plat::Notification &) { nameSeen = manager.undoActionName(); });
    run("BE");
    EXPECT_EQ(nameSeen, QStringLiteral("First"));
    run("BRNE");
    EXPECT_EQ(nameSeen, QStringLiteral("Script"));
}

// A registration with no group open opens one per event-loop cycle; it
// counts for that group, which stays when the cycle ends.
TEST_F(QLXUndoManagerTest, RegistrationOutsideAGroupCountsForTheGroupTheLoopCloses)
{
    manager.setGroupsByEvent(true);
    setUndoValue(manager, value, 5);
    EXPECT_TRUE(manager.haveReceivedInvocationPreparation());
    ASSERT_TRUE(vktest::waitUntil([&] { return manager.groupingLevel() == 0; }));
    EXPECT_FALSE(manager.haveReceivedInvocationPreparation());
    ASSERT_TRUE(manager.canUndo());
    manager.undo();
    EXPECT_EQ(value.current, 1);
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("First"));
}

// Undo and redo run their groups at level 0 without discarding them, and
// leave the flag clear for the next group.
TEST_F(QLXUndoManagerTest, GroupsOfUndoAndRedoAreKeptAndClearTheFlag)
{
    manager.redo(); // "Second" again
    EXPECT_EQ(value.current, 2);
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("Second"));
    EXPECT_FALSE(manager.haveReceivedInvocationPreparation());
    manager.undo();
    EXPECT_EQ(value.current, 1);
    EXPECT_EQ(manager.redoActionName(), QStringLiteral("Second"));
    EXPECT_FALSE(manager.haveReceivedInvocationPreparation());
    run("BE");
    EXPECT_EQ(manager.undoActionName(), QStringLiteral("First"));
    EXPECT_EQ(manager.redoActionName(), QStringLiteral("Second"));
}
