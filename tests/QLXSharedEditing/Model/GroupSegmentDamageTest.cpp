// Damaged archives of groups and projects (cycles, members listed twice or in
// two groups, members of the wrong class, truncated files) and undo steps
// whose restore fails: a damaged archive is an error and never an object, and
// an undo that cannot be done leaves the group and both stacks as they were.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedEditing/Model/ArchiveTree.h"
#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Edits the object table of a keyed archive with libplist, to make damage
// that no writer makes.
class DamagedGroupArchive
{
public:
    explicit DamagedGroupArchive(const QByteArray &bytes)
    {
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &m_root);
        m_objects = m_root ? plist_dict_get_item(m_root, "$objects") : nullptr;
    }
    ~DamagedGroupArchive() { plist_free(m_root); }
    DamagedGroupArchive(const DamagedGroupArchive &) = delete;
    DamagedGroupArchive &operator=(const DamagedGroupArchive &) = delete;

    bool valid() const { return m_objects != nullptr; }

    // The object index of the segment (or group) with that uid; 0 if none.
    uint64_t segment(const char *uid) const
    {
        const uint32_t count = plist_array_get_size(m_objects);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t object = plist_array_get_item(m_objects, i);
            if (plist_get_node_type(object) != PLIST_DICT)
                continue;
            plist_t ref = plist_dict_get_item(object, "kSegmentUIDKey");
            if (!ref || plist_get_node_type(ref) != PLIST_UID)
                continue;
            plist_t text = plist_array_get_item(m_objects, static_cast<uint32_t>(uidOf(ref)));
            char *value = nullptr;
            plist_get_string_val(text, &value);
            const bool matches = value && std::string(value) == uid;
            std::free(value);
            if (matches)
                return i;
        }
        return 0;
    }

    // The member array of a collection the object refers to under key.
    plist_t listOf(uint64_t object, const char *key) const
    {
        plist_t ref = plist_dict_get_item(objectAt(object), key);
        return plist_dict_get_item(objectAt(uidOf(ref)), "items");
    }
    void appendMember(uint64_t group, uint64_t member)
    {
        plist_array_append_item(listOf(group, "kSegmentsKey"), plist_new_uid(member));
    }
    void prependMember(uint64_t group, uint64_t member)
    {
        plist_array_insert_item(listOf(group, "kSegmentsKey"), plist_new_uid(member), 0);
    }
    // The object index of the archive's root object.
    uint64_t root() const { return uidOf(plist_dict_get_item(plist_dict_get_item(m_root, "$top"), "root")); }
    uint64_t firstCollection(uint64_t group) const
    {
        return uidOf(plist_array_get_item(listOf(group, "collections"), 0));
    }

    QByteArray bytes() const
    {
        char *out = nullptr;
        uint32_t length = 0;
        plist_to_bin(m_root, &out, &length);
        const QByteArray result(out, static_cast<qsizetype>(length));
        plist_to_bin_free(out);
        return result;
    }

private:
    static uint64_t uidOf(plist_t node)
    {
        uint64_t value = 0;
        if (node && plist_get_node_type(node) == PLIST_UID)
            plist_get_uid_val(node, &value);
        return value;
    }
    plist_t objectAt(uint64_t index) const { return plist_array_get_item(m_objects, static_cast<uint32_t>(index)); }

    plist_t m_root = nullptr;
    plist_t m_objects = nullptr;
};

// A project whose root holds "outer", a group holding the group "inner"
// (members "a" and "c", the first two in a collection) and the segment "b".
ProjectPtr damageFixtureProject()
{
    auto project = Project::project();
    auto inner = makeFixtureGroup({{"a", 0, 0, 2}, {"c", 0, 2, 4}});
    inner->setUid(QStringLiteral("inner"));
    inner->addSegmentsToCollection(inner->segments());
    auto outer = makeFixtureGroup({{"b", 1, 0, 2}});
    outer->setUid(QStringLiteral("outer"));
    inner->setZOrderWithoutNotification(0);
    EXPECT_TRUE(inner->setTargetTimeRange(secondsRange(0, 4)));
    EXPECT_TRUE(outer->addSegment(inner));
    EXPECT_TRUE(outer->setTargetTimeRange(secondsRange(0, 4)));
    EXPECT_TRUE(project->addSegment(outer));
    return project;
}

struct ArchiveDamage
{
    const char *name;
    std::function<void(DamagedGroupArchive &)> damage;
};

class DamagedProjectArchiveTest : public ManualModelClockTest
{};

} // namespace

TEST_F(DamagedProjectArchiveTest, CyclesDuplicatesAndWrongMembersAreErrors)
{
    const QByteArray intact = plat::KeyedArchiver::archivedDataWithRootObject(damageFixtureProject());
    ASSERT_FALSE(intact.isEmpty());
    {
        plat::ErrorPtr error;
        const auto project = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(intact, &error);
        ASSERT_TRUE(project) << (error ? error->description().toStdString() : "");
        const auto outer = std::dynamic_pointer_cast<GroupSegment>(
            project->findSegmentWithUID(QStringLiteral("outer")));
        ASSERT_TRUE(outer);
        EXPECT_TRUE(outer->findSegmentWithUID(QStringLiteral("inner")));
    }

    const std::vector<ArchiveDamage> damages {
        {"a group listing itself",
         [](DamagedGroupArchive &a) { a.appendMember(a.segment("inner"), a.segment("inner")); }},
        {"a group listing the group it lies in",
         [](DamagedGroupArchive &a) { a.appendMember(a.segment("inner"), a.segment("outer")); }},
        {"a group listing the project's root",
         [](DamagedGroupArchive &a) { a.appendMember(a.segment("inner"), a.root()); }},
        {"a member listed twice in one group",
         [](DamagedGroupArchive &a) { a.appendMember(a.segment("inner"), a.segment("a")); }},
        {"a member in two groups, the outer listing it first",
         [](DamagedGroupArchive &a) { a.prependMember(a.segment("outer"), a.segment("a")); }},
        {"a member in two groups, the inner listing it first",
         [](DamagedGroupArchive &a) { a.appendMember(a.segment("outer"), a.segment("c")); }},
        {"a member of the wrong class",
         [](DamagedGroupArchive &a) { a.appendMember(a.segment("inner"), a.firstCollection(a.segment("inner"))); }},
    };
    for (const ArchiveDamage &c : damages) {
        SCOPED_TRACE(c.name);
        DamagedGroupArchive archive(intact);
        ASSERT_TRUE(archive.valid());
        ASSERT_NE(archive.segment("inner"), 0u);
        c.damage(archive);
        const QByteArray damaged = archive.bytes();
        ASSERT_NE(damaged, intact);
        plat::ErrorPtr error;
        const auto project = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(damaged, &error);
        EXPECT_FALSE(project);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }

    // Truncated anywhere: an error, never a project.
    for (qsizetype length = 0; length < intact.size(); length += 61) {
        SCOPED_TRACE(length);
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(intact.left(length), &error));
        EXPECT_TRUE(error);
    }
}

TEST_F(DamagedProjectArchiveTest, AGroupInsideItselfRefusesTheProjectAndLeavesTheFile)
{
    DamagedGroupArchive archive(plat::KeyedArchiver::archivedDataWithRootObject(damageFixtureProject()));
    ASSERT_TRUE(archive.valid());
    archive.appendMember(archive.segment("inner"), archive.segment("outer"));
    const QByteArray damaged = archive.bytes();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cycle.project"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::KeyedUnarchiver::unarchiveObjectOfClassWithFile<Project>(path, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("inside itself")))
        << error->localizedDescription().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

// --- Undo steps whose restore fails -----------------------------------------------

namespace {

// A kind that, while told to, refuses target ranges longer than a limit and
// cannot be copied (as a kind whose media or state cannot be had).
class DamageRefusingSegment : public BasicSegment
{
public:
    static inline std::atomic<int> refusedAboveSeconds {0};
    static inline std::atomic<bool> copiesFail {false};

    bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) override
    {
        const int limit = refusedAboveSeconds.load();
        if (limit > 0 && range.duration().compare(plat::MediaTime::make(limit, 1)) > 0) {
            plat::fail(error, plat::Error::make(QStringLiteral("test"), 1, QStringLiteral("the range is refused")));
            return false;
        }
        return BasicSegment::setTargetTimeRange(range, error);
    }
    bool setsTargetRangePlainly() const override { return false; }
    std::shared_ptr<BasicSegment> copySegment() const override
    {
        if (copiesFail)
            throw plat::Exception(QStringLiteral("test"), QStringLiteral("this segment cannot be copied"));
        return BasicSegment::copySegment();
    }
};
[[maybe_unused]] const bool kDamageRefusingRegistered = plat::registerArchiveClassWhenLoaded<DamageRefusingSegment>(
    QStringLiteral("GroupSegmentDamageTestRefusingSegment"), QStringLiteral("BasicSegment"));

std::shared_ptr<DamageRefusingSegment> refusingMember(const char *uid, int zOrder, int start, int end)
{
    auto segment = BasicSegment::segmentWithTimeRange<DamageRefusingSegment>(secondsRange(start, end));
    segment->setUid(QString::fromLatin1(uid));
    segment->setZOrderWithoutNotification(zOrder);
    return segment;
}

// uid, track and range of every member, in the group's order.
std::vector<std::string> damageLayoutOf(const GroupSegmentPtr &group)
{
    std::vector<std::string> layout;
    for (const auto &member : group->segments()) {
        layout.push_back(member->uid().toStdString() + "@" + std::to_string(member->zOrder()) + ":"
                         + member->targetTimeRange().description().toStdString());
    }
    // Members put back after a failed restore may come back in another order.
    std::sort(layout.begin(), layout.end());
    return layout;
}

class FailedUndoTest : public DamagedProjectArchiveTest
{
protected:
    void SetUp() override
    {
        DamagedProjectArchiveTest::SetUp();
        Project::setErrorPresenter([this](const plat::ErrorPtr &error) { presented.push_back(error); });
        undo->setGroupsByEvent(false);
    }
    void TearDown() override
    {
        DamageRefusingSegment::refusedAboveSeconds = 0;
        DamageRefusingSegment::copiesFail = false;
        Project::setErrorPresenter(nullptr);
        DamagedProjectArchiveTest::TearDown();
    }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::vector<plat::ErrorPtr> presented;
};

} // namespace

TEST_F(FailedUndoTest, ASplitWhoseUndoFailsStaysOnTheStackAndIsUndoneLater)
{
    auto group = makeFixtureGroup({{"n", 1, 2, 8}});
    ASSERT_TRUE(group->addSegment(refusingMember("r", 0, 0, 6)));
    group->setUndoManager(undo);
    undo->beginUndoGrouping();
    ASSERT_TRUE(group->splitAllAtTime(plat::MediaTime::make(4, 1), plat::MediaTime::zero(),
                                      QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut)));
    undo->endUndoGrouping();
    ASSERT_EQ(group->numSegments(), 4u);
    const auto split = damageLayoutOf(group);

    // The left piece of "r" cannot take its whole range back.
    DamageRefusingSegment::refusedAboveSeconds = 4;
    undo->undo();
    EXPECT_EQ(damageLayoutOf(group), split);
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Split"));
    ASSERT_FALSE(presented.empty());
    EXPECT_TRUE(presented.back()->localizedDescription().contains(QStringLiteral("refused")));

    DamageRefusingSegment::refusedAboveSeconds = 0;
    undo->undo();
    EXPECT_EQ(group->numSegments(), 2u);
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("r"))->targetTimeRange(), secondsRange(0, 6));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("n"))->targetTimeRange(), secondsRange(2, 8));
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(damageLayoutOf(group), split);
}

TEST_F(FailedUndoTest, ARestoreThatFailsHalfWayAnswersFalseAndPutsEveryMemberBack)
{
    auto group = makeFixtureGroup({{"n", 1, 0, 6}, {"m", 2, 0, 6}});
    ASSERT_TRUE(group->addSegment(refusingMember("r", 0, 0, 6)));
    const GroupSegment::UndoSnapshot before = group->prepareUndoState();
    ASSERT_TRUE(before.complete);
    for (const char *uid : {"n", "r", "m"})
        ASSERT_TRUE(group->findSegmentWithUID(QString::fromLatin1(uid))->setTargetTimeRange(secondsRange(1, 3)));
    ASSERT_TRUE(group->addSegment(makeFixtureSegment({"new", 3, 0, 1})));
    const auto present = damageLayoutOf(group);

    DamageRefusingSegment::refusedAboveSeconds = 4;
    EXPECT_FALSE(group->performUndoUsingPreviousState(before));
    EXPECT_EQ(damageLayoutOf(group), present);
    EXPECT_FALSE(presented.empty());

    DamageRefusingSegment::refusedAboveSeconds = 0;
    EXPECT_TRUE(group->performUndoUsingPreviousState(before));
    EXPECT_EQ(group->numSegments(), 3u);
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("r"))->targetTimeRange(), secondsRange(0, 6));
}

// The members restored before the one that fails take their present state
// back, whole: the group archives as it did before the restore.
TEST_F(FailedUndoTest, AMemberWhoseRestoreFailsRollsBackTheMembersRestoredBeforeIt)
{
    auto group = makeFixtureGroup({{"n", 1, 0, 6}, {"m", 2, 0, 6}});
    ASSERT_TRUE(group->addSegment(refusingMember("r", 0, 0, 6)));
    const std::string graphBefore = archivetree::of(plat::KeyedArchiver::archivedDataWithRootObject(group));
    const GroupSegment::UndoSnapshot before = group->prepareUndoState();
    for (const char *uid : {"n", "m"}) {
        const auto member = group->findSegmentWithUID(QString::fromLatin1(uid));
        member->setOpacity(0.25f);
        member->setTranslation(std::make_shared<QLXVector3>(4, 5, 6));
        ASSERT_TRUE(member->setTargetTimeRange(secondsRange(2, 3)));
    }
    ASSERT_TRUE(group->findSegmentWithUID(QStringLiteral("r"))->setTargetTimeRange(secondsRange(1, 3)));
    ASSERT_EQ(group->segments().back()->uid(), QStringLiteral("r")); // restored after the others
    const std::string graphPresent = archivetree::of(plat::KeyedArchiver::archivedDataWithRootObject(group));

    DamageRefusingSegment::refusedAboveSeconds = 4;
    EXPECT_FALSE(group->performUndoUsingPreviousState(before));
    EXPECT_EQ(archivetree::of(plat::KeyedArchiver::archivedDataWithRootObject(group)), graphPresent);
    ASSERT_FALSE(presented.empty());
    EXPECT_TRUE(presented.back()->localizedDescription().contains(QStringLiteral("refused")));
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);

    DamageRefusingSegment::refusedAboveSeconds = 0;
    EXPECT_TRUE(group->performUndoUsingPreviousState(before));
    EXPECT_EQ(archivetree::of(plat::KeyedArchiver::archivedDataWithRootObject(group)), graphBefore);
}

TEST_F(FailedUndoTest, ACollectionStepThatCannotBeUndoneStays)
{
    auto group = makeFixtureGroup({{"a", 0, 0, 2}, {"b", 0, 2, 4}});
    ASSERT_TRUE(group->addSegment(refusingMember("r", 0, 4, 6)));
    group->setUndoManager(undo);
    const auto all = group->segments();
    group->addSegmentsToCollection(all);
    ASSERT_TRUE(group->findSegmentWithUID(QStringLiteral("r"))->setTargetTimeRange(secondsRange(4, 5)));
    // Snapshots made from now on lack the refusing member: no undo of the
    // break-up can bring the group back.
    DamageRefusingSegment::copiesFail = true;
    undo->beginUndoGrouping();
    group->removeSegmentsFromCollection(all);
    undo->endUndoGrouping();
    ASSERT_TRUE(group->segmentCollections().empty());
    ASSERT_TRUE(undo->canUndo());

    undo->undo();
    EXPECT_TRUE(group->segmentCollections().empty());
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Break Collection"));
    EXPECT_FALSE(presented.empty());
}
