#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/Dragging/HeadlessTrackContainer.h"
#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <random>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime dragSeconds(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

// Window coordinates of the fixture: the timeline view is 1000 px wide and
// shows 0-100 s (10 px a second); row z is 32 px high, its top at
// (9 - z) x 32, so rows grow upwards. The desktop, the window and both views
// share one origin, and the rows' visible area is y 0-320.
constexpr double kPixelsPerSecond = 10;

QPointF dragPoint(double seconds, int row)
{
    return QPointF(seconds * kPixelsPerSecond, (9 - row) * HeadlessTrackContainer::kRowHeight + 16);
}

// The timeline container as a drag sees it, keeping its rows in step with
// the project as the real container does.
class RecordingTrackContainer final : public HeadlessTrackContainer, public GroupSegmentNotification
{
public:
    explicit RecordingTrackContainer(ProjectPtr project)
        : HeadlessTrackContainer(project, nullptr, 9, QRectF(0, 0, 1000, 10 * kRowHeight))
        , m_layout(TrackLayoutManager::layoutWithGroup(project, 0))
    {
        m_layout->addSegments(m_project->segments(), false, false,
                              RedrawReason::reasonWithFlags(kRedrawSegmentInsertedInitial));
    }
    std::shared_ptr<TrackMapping> trackMapping() const override { return m_layout->mapping(); }

    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &,
                                 const RedrawReasonPtr &reason) override
    {
        m_layout->addSegments(segments, false, false, reason);
    }
    void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &,
                                   const RedrawReasonPtr &) override
    {
        m_layout->removeSegments(segments);
    }
    void mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                         const RedrawReasonPtr &) override
    {}

    const std::shared_ptr<TrackLayoutManager> &layout() const { return m_layout; }

private:
    std::shared_ptr<TrackLayoutManager> m_layout;
};

// Keeps only the steps that registered something, as the editing window's
// undo manager does, so a drag that changed nothing leaves no step.
class StepCountingUndoManager final : public plat::UndoManager
{
protected:
    void didCloseOutermostUndoGroup(bool isEmpty) override
    {
        if (isEmpty)
            discardTopUndoGroup();
    }
};

// What the editor and the top-level view hear.
class RecordingDragListener final : public TrackDragManagerDelegate, public TrackTrimmingNotifications
{
public:
    void showAbsoluteIntersectionRange(const MediaTimeRange &, const MediaTime &) override {}
    void showAbsoluteDraggingRange(const MediaTimeRange &, const MediaTime &) override {}
    void trackDragManagerResnapRequired() override { ++resnaps; }
    void trackDragManagerNumberOfTracksWasModified() override { ++trackChanges; }
    void startedDragOfSegments(const SegmentList &, const MediaTime &time, int position) override
    {
        events.push_back(QStringLiteral("started %1 %2").arg(time.seconds()).arg(position));
    }
    void endedDragOfSegments(const SegmentList &, const MediaTime &time, int position) override
    {
        events.push_back(QStringLiteral("ended %1 %2").arg(time.isValid() ? "valid" : "invalid").arg(position));
    }
    void segmentsDragged(const SegmentList &, const MediaTime &time, int) override { lastEdge = time; }

    int resnaps = 0;
    int trackChanges = 0;
    QStringList events;
    MediaTime lastEdge;
};

// A project of {uid, z, start, end} segments in a recording container, shown
// 0-100 s over 1000 px, with one undo manager; drags open and close an undo
// group around themselves as the top-level view does.
class TrackDragManagerTest : public ManualModelClockTest
{
protected:
    void build(std::initializer_list<GroupFixtureMember> members)
    {
        project = Project::project();
        undo = std::make_shared<StepCountingUndoManager>();
        for (const GroupFixtureMember &member : members)
            ASSERT_TRUE(project->addSegment(makeFixtureSegment(member)));
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
        project->uiState()->setViewWidth(1000);
        project->uiState()->setTimeRangeBeingVisualized(MediaTimeRange(dragSeconds(0), dragSeconds(100)));
        container = std::make_shared<RecordingTrackContainer>(project);
        project->addMediaGroupObserver(container);
        manager = TrackDragManager::dragManagerForGroup(container, undo);
        manager->setDelegate(listener);
        manager->setTrackTrimNotifications(listener);
        manager->setPointerLocationSource([this] { return pointer; });
    }
    void TearDown() override
    {
        if (project) {
            project->removeMediaGroupObserver(container->layout());
            project->removeMediaGroupObserver(container);
        }
        ManualModelClockTest::TearDown();
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) const
    {
        return project->findSegmentWithUID(QString::fromUtf8(uid));
    }
    TrackMapping::SegmentList segs(std::initializer_list<const char *> uids) const
    {
        TrackMapping::SegmentList list;
        for (const char *uid : uids)
            list.push_back(seg(uid));
        return list;
    }
    void begin(std::initializer_list<const char *> uids, int mode, double seconds, int row)
    {
        undo->beginUndoGrouping();
        pointer = dragPoint(seconds, row);
        manager->dragStarted(pointer, dragSeconds(seconds), segs(uids), mode, project->segments());
    }
    bool move(double seconds, int row, plat::ErrorPtr *error = nullptr)
    {
        pointer = dragPoint(seconds, row);
        return manager->snapToTime(dragSeconds(seconds), pointer, error);
    }
    void end(bool commit)
    {
        manager->dragEnded(commit);
        undo->endUndoGrouping();
    }
    // "start-end@z" in seconds.
    QString where(const char *uid) const
    {
        const auto segment = seg(uid);
        if (!segment)
            return QStringLiteral("gone");
        const MediaTimeRange range = segment->targetTimeRange();
        return QStringLiteral("%1-%2@%3")
            .arg(range.start().seconds())
            .arg(range.end().seconds())
            .arg(segment->zOrder());
    }
    int undoSteps() const
    {
        int steps = 0;
        while (undo->canUndo()) {
            undo->undo();
            ++steps;
        }
        return steps;
    }

    ProjectPtr project;
    std::shared_ptr<plat::UndoManager> undo;
    std::shared_ptr<RecordingTrackContainer> container;
    std::shared_ptr<RecordingDragListener> listener = std::make_shared<RecordingDragListener>();
    std::shared_ptr<TrackDragManager> manager;
    QPointF pointer;
};

QString raisedReason(const std::function<void()> &work)
{
    try {
        work();
    } catch (const plat::Exception &exception) {
        return exception.name() + QStringLiteral(": ") + exception.reason();
    }
    return QString();
}

// The redraw flags delivered.
class DragRedrawFlags final : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
    std::atomic<RedrawFlags> flags {0};
};

// A container without rows.
class RowlessTrackContainer final : public QLXEntireTrackView
{
public:
    std::optional<SnapInfo> zOrderOfPointInWindow(QPointF, const std::optional<SnapInfo> &) override
    {
        return std::nullopt;
    }
    void scrollUpOrInsertEmptyTrackAtTop() override {}
    void scrollDownOrInsertEmptyTrackAtBottom() override {}
    std::shared_ptr<TrackMapping> trackMapping() const override { return nullptr; }
    std::shared_ptr<TimelineMapper> timelineMapper() const override { return nullptr; }
    std::shared_ptr<GroupSegment> mediaGroup() const override { return nullptr; }
    std::shared_ptr<UserInterfaceState> userInterfaceState() const override { return nullptr; }
    QWidget *trackView() const override { return nullptr; }
    QWidget *editsGroupView() const override { return nullptr; }
    bool canWeChangeTracks() const override { return false; }
};

} // namespace

TEST_F(TrackDragManagerTest, AManagerNeedsAContainerWithRows)
{
    EXPECT_EQ(raisedReason([] { TrackDragManager::dragManagerForGroup(nullptr, nullptr); }),
              QStringLiteral("BadParam: TrackGroupingController must be specified"));
    EXPECT_EQ(
        raisedReason([] { TrackDragManager::dragManagerForGroup(std::make_shared<RowlessTrackContainer>(), nullptr); }),
        QStringLiteral("BadParam: TrackMapping must be specified"));
}

TEST_F(TrackDragManagerTest, CommittedMovesAreOneUndoStepEach)
{
    struct Case
    {
        const char *name;
        const char *dragged;
        double from;
        int fromRow;
        std::vector<std::pair<double, int>> path;
        std::map<QString, QString> after;
    };
    const std::vector<Case> cases = {
        {"later on its row", "A", 5, 0, {{20, 0}, {45, 0}}, {{"A", "40-50@0"}, {"B", "20-30@0"}}},
        {"onto a free row", "A", 5, 0, {{5, 2}}, {{"A", "0-10@2"}, {"C", "0-10@1"}}},
        {"into another segment: beside it", "A", 5, 0, {{23, 0}}, {{"A", "10-20@0"}, {"B", "20-30@0"}}},
        {"past its neighbour", "B", 25, 0, {{18, 0}, {7, 0}}, {{"A", "0-10@0"}, {"B", "10-20@0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build({{"A", 0, 0, 10}, {"B", 0, 20, 30}, {"C", 1, 0, 10}});
        begin({c.dragged}, TrackDragManager::kDragModeMove, c.from, c.fromRow);
        for (const auto &[seconds, row] : c.path)
            EXPECT_TRUE(move(seconds, row));
        // Nothing moves in the model before the drag ends.
        EXPECT_EQ(where("A"), QStringLiteral("0-10@0"));
        end(true);
        for (const auto &[uid, expected] : c.after)
            EXPECT_EQ(where(uid.toUtf8().constData()), expected) << uid.toStdString();
        EXPECT_FALSE(manager->isDragging());
        EXPECT_FALSE(container->layout()->mapping()->doAnySegmentsOverlapInTheirOwnTrack());
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Dragging"));
        EXPECT_EQ(undoSteps(), 1);
        EXPECT_EQ(where("A"), QStringLiteral("0-10@0"));
        EXPECT_EQ(where("B"), QStringLiteral("20-30@0"));
        EXPECT_EQ(where("C"), QStringLiteral("0-10@1"));
        undo->redo();
        for (const auto &[uid, expected] : c.after)
            EXPECT_EQ(where(uid.toUtf8().constData()), expected) << "redo " << uid.toStdString();
        project->removeMediaGroupObserver(container->layout());
        project->removeMediaGroupObserver(container);
    }
    project.reset();
}

TEST_F(TrackDragManagerTest, ACancelledOrFruitlessDragChangesNothingAndRegistersNoStep)
{
    build({{"A", 0, 0, 10}, {"B", 0, 20, 30}});
    EXPECT_FALSE(undo->canUndo()) << undo->undoActionName().toStdString();
    const auto redraws = std::make_shared<DragRedrawFlags>();
    RedrawQueue::defaultRedrawQueue()->registerObserver(redraws, kRedrawAll, 1);
    clock->fireDelayed();
    redraws->flags = 0;
    begin({"A"}, TrackDragManager::kDragModeMove, 5, 0);
    EXPECT_TRUE(move(45, 0));
    clock->fireDelayed();
    EXPECT_EQ(redraws->flags & kRedrawSegmentsMoved, kRedrawSegmentsMoved);
    redraws->flags = 0;
    EXPECT_FALSE(undo->canUndo()) << undo->undoActionName().toStdString();
    end(false);
    EXPECT_EQ(where("A"), QStringLiteral("0-10@0"));
    EXPECT_FALSE(undo->canUndo()) << undo->undoActionName().toStdString();
    clock->fireDelayed();
    EXPECT_EQ(redraws->flags & kRedrawRelayoutTracks, kRedrawRelayoutTracks);
    EXPECT_EQ(listener->events, QStringList({QStringLiteral("ended invalid 0")}));

    // Dropped back where it started: no change, no step.
    begin({"A"}, TrackDragManager::kDragModeMove, 5, 0);
    EXPECT_TRUE(move(45, 0));
    EXPECT_TRUE(move(5, 0));
    end(true);
    EXPECT_EQ(where("A"), QStringLiteral("0-10@0"));
    EXPECT_FALSE(undo->canUndo());
}

// Edges follow the pointer live, within the limits taken at the start: the
// next or previous segment of the row, time zero for unlimited media, and
// 8 pixels (0.8 s here) left of a shortened segment.
TEST_F(TrackDragManagerTest, EdgeTrimsStopAtTheirLimits)
{
    struct Case
    {
        const char *name;
        const char *trimmed;
        int mode;
        double from;
        std::vector<double> path;
        const char *after;
    };
    const Case cases[] = {
        {"end towards the next segment", "A", 2, 20, {26, 35}, "10-30@0"},
        {"end inwards", "A", 2, 20, {5}, "10-10.8@0"},
        {"start towards the previous segment", "B", 1, 30, {12}, "20-40@0"},
        {"start back to time zero", "A", 1, 10, {-5}, "0-20@0"},
        {"start inwards", "A", 1, 10, {15}, "15-20@0"},
        {"back where it began, whatever the path", "A", 2, 20, {27, 12, 20}, "10-20@0"},
        {"a segment of 8 pixels or less is not shortened", "D", 2, 60.5, {55}, "60-60.5@1"},
        {"a short one still by 8 pixels' worth", "E", 2, 71, {60}, "70-70.2@1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build({{"A", 0, 10, 20}, {"B", 0, 30, 40}, {"C", 0, 45, 50}, {"D", 1, 60, 61}, {"E", 1, 70, 71}});
        ASSERT_TRUE(seg("D")->setTargetTimeRange(MediaTimeRange(dragSeconds(60), dragSeconds(0.5))));
        const QString before = where(c.trimmed);
        begin({c.trimmed}, c.mode, c.from, 0);
        EXPECT_TRUE(seg(c.trimmed)->segmentIsBeingResized());
        for (double seconds : c.path) {
            plat::ErrorPtr error;
            EXPECT_TRUE(move(seconds, 0, &error)) << (error ? error->description().toStdString() : "");
        }
        EXPECT_EQ(where(c.trimmed), QString::fromUtf8(c.after));
        end(true);
        EXPECT_FALSE(seg(c.trimmed)->segmentIsBeingResized());
        EXPECT_FALSE(manager->minimumDragTime().isValid());
        ASSERT_EQ(listener->events.size(), 2);
        EXPECT_EQ(listener->events.back(), QStringLiteral("ended invalid %1").arg(c.mode));
        listener->events.clear();
        EXPECT_EQ(undoSteps(), 1);
        EXPECT_EQ(where(c.trimmed), before);
        project->removeMediaGroupObserver(container->layout());
        project->removeMediaGroupObserver(container);
    }
    project.reset();
}

// A cancelled trim takes its live changes back and leaves no step.
TEST_F(TrackDragManagerTest, ACancelledTrimPutsTheEdgeBack)
{
    build({{"A", 0, 10, 20}, {"B", 0, 30, 40}});
    begin({"A"}, TrackDragManager::kDragModeEndEdge, 20, 0);
    EXPECT_TRUE(move(26, 0));
    EXPECT_EQ(where("A"), QStringLiteral("10-26@0"));
    end(false);
    EXPECT_EQ(where("A"), QStringLiteral("10-20@0"));
    EXPECT_FALSE(seg("A")->segmentIsBeingResized());
    EXPECT_FALSE(undo->canUndo());
}

// A transition between two segments keeps its centre on their cut; one
// contained in a segment cannot move the edge that lacks its neighbour.
TEST_F(TrackDragManagerTest, TransitionEdgesTrimAboutTheirCut)
{
    build({{"X", 0, 0, 10}, {"Y", 0, 10, 20}, {"Z", 1, 30, 40}});
    plat::ErrorPtr error;
    const auto between = project->addTransitionFromSegment(seg("X"), seg("Y"), dragSeconds(2), false, false, &error);
    ASSERT_TRUE(between) << (error ? error->description().toStdString() : "");
    ASSERT_EQ(between->targetTimeRange(), MediaTimeRange(dragSeconds(9), dragSeconds(2)));

    begin({between->uid().toUtf8().constData()}, TrackDragManager::kDragModeEndEdge, 11, 0);
    EXPECT_EQ(manager->minimumDragTime(), dragSeconds(1) - TransitionSegment::halfMinimumTransitionDuration());
    EXPECT_TRUE(move(11.5, 0));
    EXPECT_EQ(between->targetTimeRange(), MediaTimeRange(dragSeconds(8.5), dragSeconds(3)));
    EXPECT_EQ(listener->lastEdge, dragSeconds(11.5));
    EXPECT_TRUE(move(10.5, 0));
    EXPECT_EQ(between->targetTimeRange(), MediaTimeRange(dragSeconds(9.5), dragSeconds(1)));
    end(true);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project->findSegmentWithUID(between->uid())->targetTimeRange(),
              MediaTimeRange(dragSeconds(9), dragSeconds(2)));

    // The segment's end cannot be shortened under the transition it shares.
    begin({"X"}, TrackDragManager::kDragModeEndEdge, 10, 0);
    EXPECT_EQ(manager->minimumDragTime(), MediaTime::zero());
    EXPECT_TRUE(move(6, 0));
    EXPECT_EQ(where("X"), QStringLiteral("0-10@0"));
    end(false);

    const auto in = project->addTransitionFromSegment(nullptr, seg("Z"), dragSeconds(2), false, false, &error);
    ASSERT_TRUE(in) << (error ? error->description().toStdString() : "");
    begin({in->uid().toUtf8().constData()}, TrackDragManager::kDragModeStartEdge, 30, 1);
    EXPECT_EQ(manager->minimumDragTime(), MediaTime::zero());
    EXPECT_EQ(manager->maximumDragTime(), MediaTime::zero());
    end(false);
}

// Past the project's end one gap is inserted and then only lengthened; every
// end of the drag removes it and pulls the view back. Left of zero the view
// stops at zero. Nothing scrolls once the drag is over.
TEST_F(TrackDragManagerTest, AutoScrollGrowsOneGapAndEveryEndRemovesIt)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "cancelled");
        build({{"A", 0, 0, 10}, {"B", 0, 20, 30}});
        const auto state = project->uiState();
        state->setTimeRangeBeingVisualized(MediaTimeRange(dragSeconds(4), dragSeconds(20))); // 50 px a second
        undo->beginUndoGrouping();
        pointer = QPointF(300, dragPoint(0, 0).y()); // 10 s
        manager->dragStarted(pointer, dragSeconds(10), segs({"A"}), TrackDragManager::kDragModeMove,
                             project->segments());
        pointer.setX(1100); // 2 s right of the view; the segment itself stays
        EXPECT_TRUE(manager->snapToTime(dragSeconds(10), pointer));
        EXPECT_TRUE(manager->insertionTimerRunning());
        EXPECT_FALSE(manager->zOrderScrollTimerRunning());
        std::vector<MediaTime> gapEnds;
        for (int tick = 0; tick < 6; ++tick) {
            clock->fireMain();
            if (const auto gap = manager->rightmostInsertion() ? manager->rightmostInsertion()->gap() : nullptr)
                gapEnds.push_back(gap->targetTimeRange().end());
        }
        // 6-26, 8-28, 10-30, then the gap: 30-32, 30-34, 30-36.
        ASSERT_EQ(gapEnds.size(), 3u);
        EXPECT_EQ(gapEnds.front(), dragSeconds(32));
        EXPECT_EQ(gapEnds.back(), dragSeconds(36));
        EXPECT_EQ(state->timeRangeBeingVisualized(), MediaTimeRange(dragSeconds(16), dragSeconds(20)));
        EXPECT_GE(listener->resnaps, 6);
        manager->dragEnded(commit);
        undo->endUndoGrouping();
        EXPECT_FALSE(manager->insertionTimerRunning());
        for (const auto &segment : project->segments())
            EXPECT_FALSE(std::dynamic_pointer_cast<GapSegment>(segment)) << "a gap was left";
        EXPECT_EQ(project->durationOfSegments(), dragSeconds(30));
        EXPECT_EQ(state->timeRangeBeingVisualized(), MediaTimeRange(dragSeconds(10), dragSeconds(20)));
        const MediaTimeRange shown = state->timeRangeBeingVisualized();
        clock->fireMain();
        EXPECT_EQ(state->timeRangeBeingVisualized(), shown);
        project->removeMediaGroupObserver(container->layout());
        project->removeMediaGroupObserver(container);
    }

    build({{"A", 0, 10, 20}});
    const auto state = project->uiState();
    state->setTimeRangeBeingVisualized(MediaTimeRange(dragSeconds(10), dragSeconds(20)));
    undo->beginUndoGrouping();
    pointer = QPointF(250, dragPoint(0, 0).y());
    manager->dragStarted(pointer, dragSeconds(15), segs({"A"}), TrackDragManager::kDragModeMove, project->segments());
    pointer.setX(-600); // 2 s before zero
    EXPECT_TRUE(manager->snapToTime(dragSeconds(0), pointer));
    clock->fireMain();
    EXPECT_EQ(state->timeRangeBeingVisualized(), MediaTimeRange(dragSeconds(0), dragSeconds(20)));

    // Above the rows: the rows scroll, in a move only.
    pointer = QPointF(250, -10);
    EXPECT_TRUE(manager->snapToTime(dragSeconds(5), pointer));
    EXPECT_TRUE(manager->zOrderScrollTimerRunning());
    clock->fireMain();
    EXPECT_EQ(container->scrolledUp, 1);
    EXPECT_EQ(listener->trackChanges, 1);
    manager->dragEnded(false);
    undo->endUndoGrouping();
    EXPECT_FALSE(manager->zOrderScrollTimerRunning());
    clock->fireMain();
    EXPECT_EQ(container->scrolledUp, 1);

    begin({"A"}, TrackDragManager::kDragModeEndEdge, 20, 0);
    pointer = QPointF(250, -10);
    EXPECT_TRUE(manager->snapToTime(dragSeconds(20), pointer));
    EXPECT_FALSE(manager->zOrderScrollTimerRunning());
    end(false);
}

// After any committed move no row holds overlapping segments and every
// segment's zOrder is its row; undoing every drag brings the rows back.
TEST_F(TrackDragManagerTest, RandomMovesKeepRowsApartAndUndoRestoresThem)
{
    std::mt19937 random(20261214);
    build({});
    std::map<QString, QString> initial;
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 5; ++i) {
            const QString uid = QStringLiteral("S%1_%2").arg(row).arg(i);
            const int start = i * 18 + int(random() % 6);
            auto segment = makeFixtureSegment({"", row, start, start + 4 + int(random() % 8)});
            segment->setUid(uid);
            ASSERT_TRUE(project->addSegment(segment));
        }
    }
    for (const auto &segment : project->segments())
        initial[segment->uid()] = where(segment->uid().toUtf8().constData());

    for (int drag = 0; drag < 25; ++drag) {
        const auto all = project->segments();
        const auto first = all[random() % all.size()];
        TrackMapping::SegmentList dragged = {first};
        if (random() % 3 == 0) {
            const auto second = all[random() % all.size()];
            if (second != first)
                dragged.push_back(second);
        }
        const double from = first->targetTimeRange().start().seconds() + 1;
        const int fromRow = first->zOrder();
        undo->beginUndoGrouping();
        pointer = dragPoint(from, fromRow);
        manager->dragStarted(pointer, dragSeconds(from), dragged, TrackDragManager::kDragModeMove, all);
        for (int step = 0; step < 4; ++step)
            move(std::max(0.0, from + double(int(random() % 60)) - 30.0), std::max(0, fromRow + int(random() % 5) - 2));
        end(true);
        const auto mapping = container->layout()->mapping();
        EXPECT_FALSE(mapping->doAnySegmentsOverlapInTheirOwnTrack()) << "drag " << drag;
        for (const auto &segment : project->segments()) {
            const auto track = mapping->getTrackWithSegmentUID(segment->uid());
            ASSERT_TRUE(track) << segment->uid().toStdString();
            EXPECT_EQ(track->trackID(), segment->zOrder()) << segment->uid().toStdString();
            for (const auto &other : project->segments()) {
                if (other != segment && other->zOrder() == segment->zOrder()) {
                    EXPECT_FALSE(other->targetTimeRange().intersectionWith(segment->targetTimeRange()).duration()
                                 > MediaTime::zero())
                        << segment->uid().toStdString() << " meets " << other->uid().toStdString();
                }
            }
        }
    }
    undoSteps();
    for (const auto &[uid, expected] : initial)
        EXPECT_EQ(where(uid.toUtf8().constData()), expected) << uid.toStdString();
}

namespace {

// Brackets of the scene's sound rebuilding.
class RecordingAudioGrouping final : public AudioReconstructionNotificationDelegate
{
public:
    void beginGroupingAudioAVReconstructions() override { calls.append(QStringLiteral("begin")); }
    void endGroupingOfAudioAVReconstructions() override { calls.append(QStringLiteral("end")); }
    QStringList calls;
};

} // namespace

// A transition dropped between two segments becomes a transition of theirs
// with its settings, and the dragged-in one goes; dropped onto an existing
// transition it hands that one its settings. A lone transition that found
// no place is removed when it was being dragged in, kept when it existed.
TEST_F(TrackDragManagerTest, DroppedTransitionsJoinTheirSegments)
{
    build({{"X", 0, 0, 10}, {"Y", 0, 10, 20}, {"P", 1, 0, 10}, {"Q", 1, 10, 20}});
    const auto audio = std::make_shared<RecordingAudioGrouping>();
    manager->setAudioGroupingDelegate(audio);
    const auto incoming = [&](double start) {
        auto transition = BasicSegment::segmentWithTimeRange<DraggedTransitionSegment>(
            MediaTimeRange(dragSeconds(start), dragSeconds(2)));
        transition->setTransitionType(QStringLiteral("dissolve"));
        EXPECT_TRUE(project->addSegment(transition));
        return transition;
    };

    const auto dropped = incoming(40);
    dropped->dragState()->setSnappedTransitionFrom(seg("X"));
    dropped->dragState()->setSnappedTransitionTo(seg("Y"));
    manager->dropTransitionSegment(dropped, false);
    const auto joined = std::dynamic_pointer_cast<TransitionSegment>(seg("X")->outTransition());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->toSegment(), seg("Y"));
    EXPECT_EQ(joined->transitionType(), QStringLiteral("dissolve"));
    EXPECT_EQ(joined->targetTimeRange(), MediaTimeRange(dragSeconds(9), dragSeconds(2)));
    EXPECT_FALSE(project->findSegmentWithUID(dropped->uid()));
    EXPECT_EQ(audio->calls, QStringList({QStringLiteral("begin"), QStringLiteral("end")}));

    const auto onto = incoming(40);
    onto->setTransitionType(QStringLiteral("wipe"));
    onto->dragState()->setSnappedExistingSegment(joined);
    manager->dropTransitionSegment(onto, false);
    EXPECT_EQ(joined->transitionType(), QStringLiteral("wipe"));
    EXPECT_FALSE(project->findSegmentWithUID(onto->uid()));

    // Alone, a transition lands on the nearest place of its row that takes
    // it: far right of Y it fades Y out (X's end and Y's start have the
    // transition across their cut).
    const auto stray = incoming(40);
    stray->setZOrderWithoutNotification(0);
    begin({stray->uid().toUtf8().constData()}, TrackDragManager::kDragModeMove, 41, 0);
    EXPECT_TRUE(move(45, 0));
    end(true);
    EXPECT_FALSE(project->findSegmentWithUID(stray->uid()));
    const auto fade = std::dynamic_pointer_cast<TransitionSegment>(seg("Y")->outTransition());
    ASSERT_TRUE(fade);
    EXPECT_TRUE(fade->isOutTransition());
    EXPECT_EQ(fade->targetTimeRange(), MediaTimeRange(dragSeconds(18), dragSeconds(2)));
    EXPECT_EQ(fade->transitionType(), QStringLiteral("dissolve"));
    // Moved a little, the transition across the cut stays as it is.
    begin({joined->uid().toUtf8().constData()}, TrackDragManager::kDragModeMove, 10, 0);
    EXPECT_TRUE(move(10.4, 0));
    end(true);
    EXPECT_EQ(project->findSegmentWithUID(joined->uid()), joined);
    EXPECT_EQ(joined->targetTimeRange(), MediaTimeRange(dragSeconds(9), dragSeconds(2)));
}
