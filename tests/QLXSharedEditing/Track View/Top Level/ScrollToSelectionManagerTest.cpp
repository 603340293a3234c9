#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A timeline whose segment layers have the frames the test gives them.
struct FakeTimeline : ScrollToSelectionTarget
{
    QRectF frameForSegmentInScrollersDocumentView(const std::shared_ptr<BasicSegment> &segment) override
    {
        const auto found = frames.find(segment->uid());
        return found == frames.end() ? QRectF() : found->second;
    }
    bool scrollTrackContentToDocumentBasedRect(const QRectF &rect) override
    {
        scrolls.push_back(rect);
        return true;
    }
    std::map<QString, QRectF> frames;
    std::vector<QRectF> scrolls;
};

class ScrollToSelectionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GroupSegment::setModelScheduler(clock);
        for (const auto &member : {GroupFixtureMember {"A", 0, 0, 4}, GroupFixtureMember {"B", 1, 10, 14},
                                   GroupFixtureMember {"C", 2, 20, 24}})
            ASSERT_TRUE(project->addSegment(makeFixtureSegment(member)));
        manager = project->uiState()->scrollingManager();
        ASSERT_TRUE(manager);
        manager->setTrackViewController(timeline);
    }
    void TearDown() override { GroupSegment::setModelScheduler(nullptr); }
    GroupSegment::SegmentPtr segment(const char *uid) const
    {
        return project->findSegmentWithUID(QString::fromLatin1(uid));
    }

    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
    ProjectPtr project = Project::project();
    std::shared_ptr<FakeTimeline> timeline = std::make_shared<FakeTimeline>();
    std::shared_ptr<ScrollToSelectionManager> manager;
};

} // namespace

TEST_F(ScrollToSelectionManagerTest, SelectAndScrollGoesToTheUnionOfTheFramesThenForgets)
{
    timeline->frames[QStringLiteral("A")] = QRectF(0, 0, 100, 32);
    timeline->frames[QStringLiteral("C")] = QRectF(600, 64, 100, 32);
    segment("A")->setSelectable(false);
    project->selectAndScrollToSegments({segment("A"), segment("C")});
    // Selected at once, not selectable ones too; the scroll waits for the main thread.
    EXPECT_TRUE(segment("A")->selected());
    EXPECT_TRUE(segment("C")->selected());
    EXPECT_TRUE(timeline->scrolls.empty());
    clock->fireAll();
    ASSERT_EQ(timeline->scrolls.size(), 1u);
    EXPECT_EQ(timeline->scrolls.front(), QRectF(0, 0, 700, 96));
    EXPECT_EQ(manager->waitingDestinationCount(), 0u);

    // Ordinary selection changes of segments never entered scroll nothing.
    manager->selectionStateChangedFor({segment("B")});
    clock->fireAll();
    EXPECT_EQ(timeline->scrolls.size(), 1u);
}

TEST_F(ScrollToSelectionManagerTest, DestinationsWaitForLayersAndATimeline)
{
    // No layer yet: nothing scrolls and the destination keeps waiting.
    project->selectAndScrollToSegments({segment("B")});
    clock->fireAll();
    EXPECT_TRUE(timeline->scrolls.empty());
    EXPECT_EQ(manager->waitingDestinationCount(), 1u);

    // Without a timeline a selection change does nothing at all.
    manager->setTrackViewController({});
    timeline->frames[QStringLiteral("B")] = QRectF(300, 32, 50, 32);
    manager->selectionStateChangedFor({segment("B")});
    EXPECT_EQ(clock->fireAll(), 0);
    manager->setTrackViewController(timeline);
    manager->selectionStateChangedFor({segment("B")});
    clock->fireAll();
    ASSERT_EQ(timeline->scrolls.size(), 1u);
    EXPECT_EQ(timeline->scrolls.front(), QRectF(300, 32, 50, 32));

    // A destination whose segment is freed drops out without a trace.
    auto passing = makeFixtureSegment({"D", 3, 0, 2});
    manager->addSegmentsToThoseConsideredAsScrollDestinations({passing, passing, nullptr});
    EXPECT_EQ(manager->waitingDestinationCount(), 1u);
    passing.reset();
    EXPECT_EQ(manager->waitingDestinationCount(), 0u);

    // The manager goes with the timeline state.
    project->cleanUp();
    EXPECT_FALSE(project->uiState());
}

// A layer made later: the waiting selected destinations are scrolled to
// then; an immediate scroll goes to the frames at once and forgets them.
TEST_F(ScrollToSelectionManagerTest, WaitingSegmentsScrollOnceTheirLayersExist)
{
    project->selectAndScrollToSegments({segment("B")});
    clock->fireAll();
    EXPECT_TRUE(timeline->scrolls.empty());
    EXPECT_EQ(manager->waitingDestinationCount(), 1u);

    timeline->frames[QStringLiteral("B")] = QRectF(300, 32, 100, 32);
    manager->selectAnyWaitingSegments();
    clock->fireAll();
    ASSERT_EQ(timeline->scrolls.size(), 1u);
    EXPECT_EQ(timeline->scrolls.front(), QRectF(300, 32, 100, 32));
    EXPECT_EQ(manager->waitingDestinationCount(), 0u);

    // Immediate: no frame, no scroll; with frames, their union at once.
    manager->addSegmentsToThoseConsideredAsScrollDestinations({segment("C")});
    manager->scrollImmediatelyToSegments({segment("C")});
    EXPECT_EQ(timeline->scrolls.size(), 1u);
    EXPECT_EQ(manager->waitingDestinationCount(), 1u);
    timeline->frames[QStringLiteral("C")] = QRectF(600, 0, 50, 32);
    manager->scrollImmediatelyToSegments({segment("B"), segment("C")});
    ASSERT_EQ(timeline->scrolls.size(), 2u);
    EXPECT_EQ(timeline->scrolls.back(), QRectF(300, 0, 350, 64));
    EXPECT_EQ(manager->waitingDestinationCount(), 0u);
}
