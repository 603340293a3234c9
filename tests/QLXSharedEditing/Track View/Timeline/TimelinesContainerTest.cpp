// The timelines container over a real project, its timeline state and track
// layout, with track groups of the test that show segments at rectangles.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace {

class ShownTrackGroup : public TimelineTrackGroup
{
public:
    explicit ShownTrackGroup(const Setup &setup)
        : m_setup(setup)
        , m_layer(plat::Layer::layer())
    {}
    QString name() const override { return m_setup.name; }
    std::shared_ptr<plat::Layer> layer() const override { return m_layer; }
    int heightInPixels() const override { return height; }
    std::shared_ptr<TrackMappingView> mappingView() const override { return m_setup.mappingView; }
    std::shared_ptr<plat::Layer> layerForSegment(const SegmentPtr &segment) const override
    {
        auto found = layers.find(segment);
        return found == layers.end() ? nullptr : found->second;
    }
    std::set<SegmentPtr> segmentsIntersectingContainerRect(const QRectF &rect,
                                                           const plat::Layer &container) const override
    {
        std::set<SegmentPtr> hit;
        for (const auto &[segment, layer] : layers)
            if (container.convertRectFromLayer(layer->frame(), m_layer.get()).intersects(rect))
                hit.insert(segment);
        return hit;
    }
    void insertNewEmptyTrackAtTop() override {}
    void insertNewEmptyTrackAtBottom() override {}
    int currentResizeOperation() const override { return resize; }
    void changedFirstResponder() override {}
    void setMapper(const std::shared_ptr<TimelineMapper> &mapper) override { m_mapper = mapper; }
    void setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &) override {}
    void setCanUpdateThumbnails(bool) override {}
    void setCanUpdateWaveformThumbnails(bool) override {}
    void constructSegmentLayersFor(const std::vector<SegmentPtr> &, const std::shared_ptr<plat::Layer> &, double,
                                   double, const std::function<void(const std::shared_ptr<plat::Layer> &)> &) override
    {}
    void setMediaGroup(const std::shared_ptr<GroupSegment> &group) override { shownGroup = group; }
    void cleanUp() override { cleanedUp = true; }
    void setSetCursorBasedOnWhatItIsOver(bool set) override { cursorFollows = set; }
    void queueUpdateOfTrackingAreas() override { ++regionRebuilds; }

    void show(const SegmentPtr &segment, const QRectF &frame)
    {
        auto layer = plat::Layer::layer();
        layer->setFrame(frame);
        m_layer->addSublayer(layer);
        layers[segment] = layer;
    }

    int height = 32;
    int resize = 0;
    bool cleanedUp = false;
    bool cursorFollows = true;
    int regionRebuilds = 0;
    std::shared_ptr<GroupSegment> shownGroup;
    std::map<SegmentPtr, std::shared_ptr<plat::Layer>> layers;
    Setup m_setup;

private:
    std::shared_ptr<plat::Layer> m_layer;
    std::shared_ptr<TimelineMapper> m_mapper;
};

// The top-level controller as the container's playhead drags reach it.
struct PlayheadMoves : TimelineTrackLinePlayheadReceiver
{
    void playheadMovedToPixelLocation(int x, bool mouseDown) override { moves.emplace_back(x, mouseDown); }
    void playheadFinishedMovetoPixelLocation(double) override {}
    int timelineUiMode() const override { return 0; }
    void bladeClickFromRuler(const QPointF &) override {}
    std::vector<std::pair<int, bool>> moves;
};

struct FlagsSeen : RedrawQueueObserver
{
    void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
    std::atomic<RedrawFlags> flags {0};
};

class TimelinesContainerTest : public ManualModelClockTest
{
protected:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        RedrawQueue::defaultRedrawQueue()->registerObserver(seen, kRedrawAll, 1);
        project = Project::project();
        first = makeFixtureSegment({"A", 0, 0, 10});
        second = makeFixtureSegment({"B", 1, 10, 20});
        ASSERT_TRUE(project->addSegment(first));
        ASSERT_TRUE(project->addSegment(second));
        state = project->uiState();
        container = TimelinesContainerViewController::create([this](const TimelineTrackGroup::Setup &setup) {
            auto group = std::make_shared<ShownTrackGroup>(setup);
            made.push_back(group);
            return group;
        });
        container->setUserInterfaceState(state);
        container->setMediaGroup(project);
        container->setHandlerWhenViewShownForFirstTime([this] { ++firstShows; });
        clock->fireAll();
    }
    void TearDown() override
    {
        container->cleanUp();
        ManualModelClockTest::TearDown();
    }
    std::shared_ptr<ShownTrackGroup> group(const QString &name) const
    {
        std::shared_ptr<ShownTrackGroup> found;
        for (const auto &g : made)
            if (g->name() == name)
                found = g;
        return found;
    }
    RedrawFlags flagsAfter(const std::function<void()> &change)
    {
        clock->fireAll();
        seen->flags = 0;
        change();
        clock->fireAll();
        return seen->flags.load();
    }

    std::shared_ptr<FlagsSeen> seen = std::make_shared<FlagsSeen>();
    ProjectPtr project;
    SegmentPtr first;
    SegmentPtr second;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TimelinesContainerViewController> container;
    std::vector<std::shared_ptr<ShownTrackGroup>> made;
    int firstShows = 0;
};

} // namespace

TEST_F(TimelinesContainerTest, TwoGroupsOverOneLayoutAndWhatEachAccepts)
{
    ASSERT_EQ(made.size(), 2u);
    auto edits = group(QStringLiteral("editable"));
    auto specials = group(QStringLiteral("specials"));
    ASSERT_TRUE(edits && specials);
    EXPECT_EQ(edits->mappingView()->mapping(), specials->mappingView()->mapping());
    EXPECT_EQ(specials->mappingView()->minimumTrackID(), 12500);
    EXPECT_EQ(specials->mappingView()->maximumTrackID(), 12500);
    EXPECT_EQ(edits->mappingView()->minimumTrackID(), -200);
    EXPECT_EQ(edits->mappingView()->maximumTrackID(), 12499);
    EXPECT_TRUE(specials->m_setup.background.has_value());
    EXPECT_FALSE(edits->m_setup.background.has_value());
    EXPECT_EQ(edits->layer()->name(), QStringLiteral("editsGroup"));
    EXPECT_EQ(container->actionsContainerLayer()->name(), QStringLiteral("actionsContainer"));
    EXPECT_EQ(container->heightOfAllGroups(), 64);
    EXPECT_EQ(container->minimumHeight(), 96);

    // Rows are as tall as their tallest segment's rows, at least 32.
    container->initializeDefaultState();
    const auto mapping = container->trackMapping();
    ASSERT_TRUE(mapping);
    EXPECT_GE(mapping->preferredHeightOfTrackWithID(0), 32);

    // The same group again changes nothing.
    container->setMediaGroup(project);
    EXPECT_EQ(made.size(), 2u);
    // A nil group lets go of it in both groups and keeps the layer.
    container->setMediaGroup(nullptr);
    EXPECT_FALSE(edits->shownGroup);
    EXPECT_TRUE(container->documentLayer());
}

TEST_F(TimelinesContainerTest, ASecondGroupReplacesTheFirstOnesLayers)
{
    auto oldEdits = group(QStringLiteral("editable"));
    auto oldActions = container->actionsContainerLayer();
    auto other = Project::project();
    ASSERT_TRUE(other->addSegment(makeFixtureSegment({"C", 0, 0, 5})));
    container->setUserInterfaceState(other->uiState());
    container->setMediaGroup(other);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_TRUE(oldEdits->cleanedUp);
    EXPECT_FALSE(oldEdits->layer()->superlayer());
    EXPECT_FALSE(oldActions->superlayer());
    int groupLayers = 0;
    for (const auto &layer : container->documentLayer()->sublayers())
        groupLayers += layer->name().endsWith(QLatin1String("Group"));
    EXPECT_EQ(groupLayers, 2);
}

TEST_F(TimelinesContainerTest, FirstShowOnceAndWidthChangesRelayout)
{
    EXPECT_EQ(flagsAfter([&] { container->updateUIStateWithViewWidthAndFireHandlerIfRequired(); })
                  & kRedrawRelayoutTracks,
              0u);
    EXPECT_EQ(firstShows, 0);
    container->documentLayer()->setFrame(QRectF(0, 0, 800, 200));
    EXPECT_NE(flagsAfter([&] { container->updateUIStateWithViewWidthAndFireHandlerIfRequired(); })
                  & kRedrawRelayoutTracks,
              0u);
    EXPECT_EQ(firstShows, 1);
    EXPECT_EQ(state->viewWidth(), 800);
    container->documentLayer()->setFrame(QRectF(0, 0, 900, 200));
    container->updateUIStateWithViewWidthAndFireHandlerIfRequired();
    EXPECT_EQ(firstShows, 1);
    // A change to zero still relayouts, and leaves the width.
    container->documentLayer()->setFrame(QRectF(0, 0, 0, 200));
    EXPECT_NE(flagsAfter([&] { container->updateUIStateWithViewWidthAndFireHandlerIfRequired(); })
                  & kRedrawRelayoutTracks,
              0u);
    EXPECT_EQ(state->viewWidth(), 900);
}

TEST_F(TimelinesContainerTest, VisibleRangeChangesRedrawAsScaledOrMoved)
{
    state->setViewWidth(800);
    state->setTimeRangeBeingVisualized(secondsRange(0, 10));
    EXPECT_NE(flagsAfter([&] { state->setTimeRangeBeingVisualized(secondsRange(0, 12)); }) & kRedrawTimelineScaled, 0u);
    const RedrawFlags moved = flagsAfter([&] { state->setTimeRangeBeingVisualized(secondsRange(3, 15)); });
    EXPECT_NE(moved & kRedrawTimelineMoved, 0u);
    EXPECT_EQ(moved & kRedrawTimelineScaled, 0u);
}

TEST_F(TimelinesContainerTest, TrackChangesAndInsertionsDuringDrags)
{
    EXPECT_TRUE(container->canWeChangeTracks());
    EXPECT_TRUE(container->canWePerformZInsertions());
    EXPECT_FALSE(container->canWePerformZInsertions(true));
    auto panZoom = project->addPanZoomSegment(secondsRange(2, 4));
    ASSERT_TRUE(panZoom);
    panZoom->select();
    EXPECT_FALSE(container->canWeChangeTracks());
    EXPECT_FALSE(container->canWePerformZInsertions());
    panZoom->unselect();
    first->select();
    EXPECT_TRUE(container->canWeChangeTracks());
}

TEST_F(TimelinesContainerTest, BladeClicksSplitAtThePlayhead)
{
    container->initializeDefaultState();
    auto edits = group(QStringLiteral("editable"));
    edits->show(first, QRectF(0, 0, 100, 32));
    state->setUiMode(5);
    state->setPlayheadPosition(plat::MediaTime::make(5, 1));
    const auto before = project->segments().size();
    container->mouseDown(QPointF(50, 10));
    container->mouseUp();
    EXPECT_EQ(project->segments().size(), before + 1);
    EXPECT_NEAR(first->targetTimeRange().duration().seconds(), 5, 1e-6);

    // On empty space every segment under the playhead splits.
    state->setPlayheadPosition(plat::MediaTime::make(15, 1));
    container->mouseDown(QPointF(500, 100));
    EXPECT_EQ(project->segments().size(), before + 2);
    EXPECT_NEAR(second->targetTimeRange().duration().seconds(), 5, 1e-6);

    // Not in the blade mode: nothing splits.
    state->setUiMode(0);
    container->mouseDown(QPointF(50, 10));
    EXPECT_EQ(project->segments().size(), before + 2);
}

TEST_F(TimelinesContainerTest, QueriesGoToBothGroups)
{
    auto edits = group(QStringLiteral("editable"));
    edits->show(first, QRectF(0, 0, 100, 32));
    edits->resize = 2;
    container->layoutGroups();
    EXPECT_EQ(container->segmentsInContainerRect(QRectF(10, 10, 5, 5)).count(first), 1u);
    EXPECT_EQ(container->segmentAtPointInTimelinesContainer(QPointF(10, 10)), first);
    EXPECT_FALSE(container->segmentAtPointInTimelinesContainer(QPointF(300, 10)));
    QRectF frame;
    std::shared_ptr<plat::Layer> related;
    EXPECT_TRUE(container->frameForSegment(first, &frame, &related));
    EXPECT_EQ(frame, QRectF(0, 0, 100, 32));
    EXPECT_FALSE(container->frameForSegment(second, &frame, &related));
    EXPECT_EQ(container->currentResizeOperation(), 2);
    EXPECT_FALSE(container->dragHintViewHintsRemainingText().isEmpty());
}

TEST_F(TimelinesContainerTest, TheMovePlayheadKeyDragsThePlayheadFromPressToRelease)
{
    auto receiver = std::make_shared<PlayheadMoves>();
    container->setTopLevelController(receiver);
    container->initializeDefaultState();
    group(QStringLiteral("editable"))->show(first, QRectF(0, 0, 100, 32));

    // Without the key the press goes on to the top view.
    EXPECT_FALSE(container->mouseDown(QPointF(40, 10)));
    container->mouseUp();
    EXPECT_TRUE(receiver->moves.empty());

    plat::ModifierFlags::overrideCurrent(KeyModifiers::movePlayheadByDraggingInTrackViewMask());
    EXPECT_TRUE(container->mouseDown(QPointF(40.7, 10)));
    EXPECT_TRUE(container->isTrackingMouse());
    EXPECT_TRUE(container->mouseIsDown());
    container->mouseTrackingEvent(QPointF(55, 12), true);
    container->mouseTrackingEvent(QPointF(70, 300), false);
    container->mouseUp();
    plat::ModifierFlags::overrideCurrent(std::nullopt);
    EXPECT_FALSE(container->isTrackingMouse());
    EXPECT_FALSE(container->mouseIsDown());
    // The press itself moves the playhead; the release ends with mouse up.
    const std::vector<std::pair<int, bool>> expected {{40, true}, {55, true}, {70, false}};
    EXPECT_EQ(receiver->moves, expected);
    // Nothing was split or selected by the tracked press.
    EXPECT_EQ(project->segments().size(), 2u);
    EXPECT_FALSE(first->selected());

    // A later move of a released press moves nothing.
    container->mouseTrackingEvent(QPointF(90, 10), true);
    EXPECT_EQ(receiver->moves.size(), 3u);
}

TEST_F(TimelinesContainerTest, RowChangesRelayTheGroupsAnimatedAndRebuildTheirRegions)
{
    auto edits = group(QStringLiteral("editable"));
    auto specials = group(QStringLiteral("specials"));
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    container->documentLayer()->setFrame(QRectF(0, 0, 500, 100));
    plat::Transaction::commit();
    container->documentLayer()->layoutIfNeeded();
    // Specials on top (y up), edits filling the rest; the first layout does
    // not animate.
    EXPECT_EQ(edits->layer()->frame(), QRectF(0, 0, 500, 68));
    EXPECT_EQ(specials->layer()->frame(), QRectF(0, 68, 500, 32));
    EXPECT_TRUE(edits->layer()->animationKeys().isEmpty());
    const int rebuilds = edits->regionRebuilds;
    EXPECT_GT(rebuilds, 0);
    EXPECT_GT(specials->regionRebuilds, 0);

    // Rows came: the next redraw delivery lays the groups out again, with
    // the change of height animated, and the handle regions follow.
    edits->height = 200;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRelayoutTracks));
    clock->fireAll();
    for (int round = 0; round < 3 && edits->layer()->frame().height() != 200; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(edits->layer()->frame(), QRectF(0, 0, 500, 200));
    EXPECT_EQ(specials->layer()->frame(), QRectF(0, 200, 500, 32));
    EXPECT_FALSE(edits->layer()->animationKeys().isEmpty());
    EXPECT_GT(edits->regionRebuilds, rebuilds);

    // A redraw that changes nothing lays nothing out.
    const int settled = edits->regionRebuilds;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawSegmentsMoved));
    clock->fireAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(edits->regionRebuilds, settled);

    // The cursor switch reaches both groups; so does a rebuild request.
    container->setShouldChangeCursorBaseOnWhatItIsOver(false);
    EXPECT_FALSE(edits->cursorFollows);
    EXPECT_FALSE(specials->cursorFollows);
    container->queueUpdateTrackingAreas();
    EXPECT_EQ(edits->regionRebuilds, settled + 1);
    std::vector<QString> order;
    container->iterateTrackGroupControllers([&](const auto &g) { order.push_back(g->name()); });
    EXPECT_EQ(order, (std::vector<QString> {QStringLiteral("editable"), QStringLiteral("specials")}));
    container->iterateTrackGroupControllers(nullptr);
}

TEST_F(TimelinesContainerTest, ScreenCacheImageIsWhatTheScreenShowsUnderTheView)
{
    EXPECT_TRUE(TimelinesContainerViewController::screenCacheImageForView(nullptr).isNull());
    QWidget window;
    window.setGeometry(40, 40, 200, 120);
    window.setAutoFillBackground(true);
    QPalette windowColours = window.palette();
    windowColours.setColor(QPalette::Window, Qt::blue);
    window.setPalette(windowColours);
    QWidget *inner = new QWidget(&window);
    inner->setGeometry(50, 30, 60, 40);
    inner->setAutoFillBackground(true);
    QPalette innerColours = inner->palette();
    innerColours.setColor(QPalette::Window, QColor(255, 0, 0));
    inner->setPalette(innerColours);
    // Not shown: no image.
    EXPECT_TRUE(TimelinesContainerViewController::screenCacheImageForView(inner).isNull());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QImage image;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QCoreApplication::processEvents();
        image = TimelinesContainerViewController::screenCacheImageForView(inner);
        if (!image.isNull() && image.pixelColor(30, 20) == QColor(255, 0, 0))
            break;
        QTest::qWait(20);
    }
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(60, 40) * inner->devicePixelRatio());
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(255, 0, 0));
}
