// The scene's construction, roots and synchronisation against real projects:
// which segments get items, in which order, how they are shown, hidden,
// sorted and removed, and the same with a synchronisation, a removal and a
// drawing thread running at once.
#include "OSGSceneTestItems.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/AnimationTimelineUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGBasicTransitionItem.h"
#include "QLXSharedEditing/Source/OSG/PointerToNSObject.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Animation/AnimationTimeline.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"

#include "tests/support/VkTest.h"

#include <osg/BlendFunc>
#include <osg/NodeVisitor>
#include <osg/StateSet>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

plat::MediaTime sceneSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

std::shared_ptr<BasicSegment> sceneSegment(const char *uid, double start, double end, int zOrder = 0)
{
    auto segment = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(sceneSeconds(start), sceneSeconds(end)));
    segment->setUid(QString::fromLatin1(uid));
    segment->setZOrderWithoutNotification(zOrder);
    return segment;
}

std::shared_ptr<Project> sceneProject(double canvasWidth = 64, double canvasHeight = 48)
{
    auto project = Project::project();
    if (canvasWidth > 0)
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(canvasWidth, canvasHeight), 1.0), false);
    return project;
}

QString exceptionName(const std::function<void()> &call)
{
    try {
        call();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QString();
}

class OSGBasicSceneTest : public ::testing::Test
{
protected:
    void SetUp() override { project = sceneProject(); }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
    }

    // A scene whose factory makes a SceneTestItem for every segment and
    // records the order in which segments asked for one.
    void makeScene()
    {
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        ASSERT_TRUE(scene->registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [this](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &,
                            const OSGBasicScenePtr &, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                EXPECT_TRUE(master);
                std::lock_guard lock(creationMutex);
                created.push_back(segment->uid());
                return std::make_shared<SceneTestItem>(segment);
            }));
    }

    void add(const std::shared_ptr<BasicSegment> &segment)
    {
        plat::ErrorPtr error;
        ASSERT_TRUE(project->addSegment(segment, &error));
    }

    std::shared_ptr<SceneTestItem> itemOf(const std::shared_ptr<BasicSegment> &segment)
    {
        return std::dynamic_pointer_cast<SceneTestItem>(scene->findOSGMediaItemForSegment(segment));
    }

    std::vector<QString> takeCreated()
    {
        std::lock_guard lock(creationMutex);
        return std::exchange(created, {});
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<RecordingTestScene> scene;
    std::mutex creationMutex;
    std::vector<QString> created;
};

TEST_F(OSGBasicSceneTest, ConstructionRefusesAProjectWithoutCanvasOrWithoutProject)
{
    EXPECT_EQ(exceptionName([] { OSGBasicScene::initWithProject(sceneProject(0, 0), nullptr); }),
              QStringLiteral("NoOutputSize"));
    EXPECT_EQ(exceptionName([] { OSGBasicScene::initWithProject(nullptr, nullptr); }), QStringLiteral("NoProject"));
}

TEST_F(OSGBasicSceneTest, RootsCarryTheTimelineAndTheFirstSynchronisationBuildsTheSceneRoot)
{
    makeScene();
    osg::MatrixTransform *itemsRoot = scene->getMediaItemsRoot();
    ASSERT_TRUE(itemsRoot);
    auto *callback = dynamic_cast<AnimationTimelineUpdateCallback *>(itemsRoot->getUpdateCallback());
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->timeline(), scene->animationTimeline());
    auto *holder = dynamic_cast<PointerToNSObject *>(itemsRoot->getUserData());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->object<AnimationTimeline>(), scene->animationTimeline());
    EXPECT_EQ(holder->object<Project>(), nullptr) << "another type is not answered";
    EXPECT_EQ(scene->getSceneRoot()->getNumChildren(), 0u) << "the root is built at the first synchronisation";

    add(sceneSegment("A", 0, 10));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    osg::Group *root = scene->getSceneRoot();
    ASSERT_EQ(root->getNumChildren(), 1u);
    EXPECT_EQ(root->getChild(0), itemsRoot);
    const osg::StateSet *state = root->getStateSet();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
    const auto *blend = dynamic_cast<const osg::BlendFunc *>(state->getAttribute(osg::StateAttribute::BLENDFUNC));
    ASSERT_TRUE(blend);
    EXPECT_EQ(blend->getSource(), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(blend->getDestination(), static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    bool useAlpha = false;
    ASSERT_TRUE(state->getUniform("useAlphaOffCanvas"));
    state->getUniform("useAlphaOffCanvas")->get(useAlpha);
    EXPECT_TRUE(useAlpha);
    EXPECT_TRUE(state->getUniform("canvasScreenSize"));
    EXPECT_TRUE(state->getUniform("cropScreenSize"));
    EXPECT_TRUE(scene->lastSynchronizedSceneSize()->isEqualToSize(project->projectCanvasSize().get()));

    // Same canvas: the root stays; a new canvas: a new root with the same
    // items root and its children.
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(2)));
    EXPECT_EQ(scene->getSceneRoot(), root);
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(128, 96), 1.0), false);
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(2)));
    EXPECT_NE(scene->getSceneRoot(), root);
    EXPECT_EQ(scene->getSceneRoot()->getChild(0), itemsRoot);
    EXPECT_EQ(itemsRoot->getNumChildren(), 1u);
    EXPECT_EQ(itemsRoot->getUpdateCallback(), callback);
}

TEST_F(OSGBasicSceneTest, ItemsAreMadeOnlyForVisibleSegmentsNearThePlayheadAndStay)
{
    auto before = sceneSegment("before", 0, 6); // ends 1 s before the range [7, 11]
    auto overlapsStart = sceneSegment("overlapsStart", 5, 7.5);
    auto atPlayhead = sceneSegment("atPlayhead", 9, 12);
    auto ahead = sceneSegment("ahead", 10.5, 20);
    auto later = sceneSegment("later", 12, 20);
    auto hidden = sceneSegment("hidden", 8, 12);
    hidden->setVisible(false);
    auto panZoom = BasicSegment::segmentWithTimeRange<PanZoomSegment>(
        plat::MediaTimeRange::makeFromTimeToTime(sceneSeconds(8), sceneSeconds(12)));
    panZoom->setUid(QStringLiteral("panZoom"));
    for (const auto &segment :
         {before, overlapsStart, atPlayhead, ahead, later, hidden, std::static_pointer_cast<BasicSegment>(panZoom)})
        add(segment);
    makeScene();

    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(10)));
    std::vector<QString> made = takeCreated();
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<QString> {"ahead", "atPlayhead", "overlapsStart"}));
    EXPECT_EQ(scene->numberOfNodesInScene(), 3);
    EXPECT_EQ(scene->getMediaItemsRoot()->getNumChildren(), 3u);
    EXPECT_EQ(scene->segmentsBeingListenedTo().size(), 3u);
    for (const auto &segment : {overlapsStart, atPlayhead, ahead})
        EXPECT_EQ(itemOf(segment)->initialized, 1) << segment->uid().toStdString();

    // Shown exactly where the playhead lies in the segment.
    EXPECT_TRUE(itemOf(overlapsStart)->hiddenFromRenderer());
    EXPECT_FALSE(itemOf(atPlayhead)->hiddenFromRenderer());
    EXPECT_TRUE(itemOf(ahead)->hiddenFromRenderer());

    // Moving on: new items near the new time; the old ones stay (hidden) and
    // are never made twice.
    const auto kept = itemOf(overlapsStart);
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(14)));
    made = takeCreated();
    EXPECT_EQ(made, (std::vector<QString> {"later"}));
    EXPECT_EQ(itemOf(overlapsStart), kept);
    EXPECT_TRUE(kept->hiddenFromRenderer());
    EXPECT_FALSE(itemOf(ahead)->hiddenFromRenderer());
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(10)));
    EXPECT_TRUE(takeCreated().empty());
    EXPECT_EQ(scene->numberOfNodesInScene(), 4);
}

TEST_F(OSGBasicSceneTest, VisibilityChangesAreReportedWithTheirDirection)
{
    auto first = sceneSegment("first", 0, 5);
    auto second = sceneSegment("second", 5, 10);
    add(first);
    add(second);
    makeScene();

    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(4)));
    scene->takeVisibilityCalls();

    struct Step
    {
        double seconds;
        std::vector<SceneVisibilityCall> expected;
    };
    // From 4 s to 6 s forwards: first hides, second shows. Back to 4 s:
    // the other way, going backwards. 4 s again: nothing changes. Equal
    // times count as backwards: hiding second at 4 s (already hidden) is
    // no change, so move to 6 s and then sync at 6 s twice.
    const std::vector<Step> steps = {
        {6, {{"first", false, false}, {"second", true, false}}},
        {4, {{"first", true, true}, {"second", false, true}}},
        {4, {}},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(step.seconds)));
        std::vector<SceneVisibilityCall> calls = scene->takeVisibilityCalls();
        std::sort(calls.begin(), calls.end(), [](const auto &a, const auto &b) { return a.uid < b.uid; });
        ASSERT_EQ(calls.size(), step.expected.size()) << "at " << step.seconds;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].uid, step.expected[i].uid);
            EXPECT_EQ(calls[i].becomingVisible, step.expected[i].becomingVisible) << calls[i].uid.toStdString();
            EXPECT_EQ(calls[i].goingBackwards, step.expected[i].goingBackwards) << calls[i].uid.toStdString();
        }
    }

    // The same time twice with a change in between counts as backwards.
    first->setTargetTimeRange(plat::MediaTimeRange::makeFromTimeToTime(sceneSeconds(0), sceneSeconds(3)));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(4)));
    const auto calls = scene->takeVisibilityCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].uid, QStringLiteral("first"));
    EXPECT_FALSE(calls[0].becomingVisible);
    EXPECT_TRUE(calls[0].goingBackwards);
}

TEST_F(OSGBasicSceneTest, TransitionsComeAfterTheSegmentsTheyJoinAlsoFromOutsideTheRange)
{
    auto from = sceneSegment("from", 0, 10);
    auto to = sceneSegment("to", 10, 20);
    add(from);
    add(to);
    auto transition = TransitionSegment::transitionSegmentFrom(
        from, to, plat::MediaTimeRange::makeFromTimeToTime(sceneSeconds(9.5), sceneSeconds(10.5)));
    transition->setUid(QStringLiteral("transition"));
    add(transition);
    makeScene();

    // The range [10.2, 14.2] misses "from".
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(13.2)));
    const std::vector<QString> made = takeCreated();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made.back(), QStringLiteral("transition"));
    EXPECT_NE(std::find(made.begin(), made.end(), QStringLiteral("from")), made.end());
    EXPECT_TRUE(itemOf(from));
    EXPECT_EQ(transition->segmentsAndDependents(), (std::vector<std::shared_ptr<BasicSegment>> {transition, from, to}));
}

TEST_F(OSGBasicSceneTest, AudioOnlyTransitionsGetNoItem)
{
    struct Case
    {
        bool fromVisual;
        bool hasTo;
        bool toVisual;
        bool audioOnly;
    };
    class SoundOnlySegment : public BasicSegment
    {
    public:
        bool hasVisualRepresentation() const override { return false; }
    };
    for (const Case &c : std::vector<Case> {{true, true, true, false},
                                            {false, true, true, false},
                                            {true, true, false, false},
                                            {false, true, false, true},
                                            {true, false, false, false},
                                            {false, false, false, true}}) {
        auto make = [](bool visual) -> std::shared_ptr<BasicSegment> {
            if (visual)
                return sceneSegment("v", 0, 1);
            return BasicSegment::segmentWithTimeRange<SoundOnlySegment>(plat::MediaTimeRange::zero());
        };
        const auto from = make(c.fromVisual);
        const auto to = c.hasTo ? make(c.toVisual) : nullptr;
        auto transition = TransitionSegment::transitionSegmentFrom(from, to, plat::MediaTimeRange::zero());
        EXPECT_EQ(transition->isAudioOnlyTransition(), c.audioOnly);
        auto scene = OSGBasicScene::initWithProject(project, nullptr);
        EXPECT_EQ(scene->needsOSGGraphItem(*transition), !c.audioOnly);
        scene->cleanUp();
    }
}

TEST_F(OSGBasicSceneTest, ItemsAreBinnedByZOrderLowestFirst)
{
    add(sceneSegment("top", 0, 10, 3));
    add(sceneSegment("bottom", 0, 10, 0));
    add(sceneSegment("middle", 0, 10, 1));
    makeScene();
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    EXPECT_FALSE(scene->sortInZOrderNextPass());
    std::map<QString, int> bins;
    for (const auto &segment : project->segments()) {
        const osg::StateSet *state = itemOf(segment)->mediaItemRootNode()->getStateSet();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->getBinName(), "RenderBin");
        EXPECT_EQ(state->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);
        bins[segment->uid()] = state->getBinNumber();
    }
    EXPECT_EQ(bins, (std::map<QString, int> {{"bottom", 0}, {"middle", 1}, {"top", 2}}));

    // Tracks changed in one batch (as an edit of many segments changes
    // them) reach the scene when the batch ends, and it bins again.
    const auto binsNow = [&] {
        std::map<QString, int> now;
        for (const auto &segment : project->segments())
            now[segment->uid()] = itemOf(segment)->mediaItemRootNode()->getStateSet()->getBinNumber();
        return now;
    };
    {
        const plat::Observable::ChangeBatch batch;
        project->findSegmentWithUID("top")->setZOrderWithNoValidation(0);
        project->findSegmentWithUID("bottom")->setZOrderWithNoValidation(3);
        EXPECT_EQ(binsNow(), bins);
    }
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            return binsNow() == std::map<QString, int> {{"bottom", 2}, {"middle", 1}, {"top", 0}};
        },
        5000));
}

// A run visits only the items shown now, those of its range and the new
// ones. An item shown by anything else far from the playhead is still found
// and hidden, and a segment whose long transition reaches the playhead is
// shown through it although its own time lies outside the range.
TEST_F(OSGBasicSceneTest, ItemsShownElsewhereOrInViewThroughATransitionAreFoundWithoutVisitingEveryItem)
{
    // In view over its own time and its transitions' (as the real items are).
    class TransitionAwareItem : public SceneTestItem
    {
    public:
        using SceneTestItem::SceneTestItem;
        bool isPlayheadInTargetVisibleTime(const plat::MediaTime &time) const override
        {
            const auto owner = segment();
            if (!owner)
                return false;
            plat::MediaTimeRange range = owner->targetTimeRange();
            for (const auto &transition : {owner->inTransition(), owner->outTransition()}) {
                if (transition)
                    range = range.unionWith(transition->targetTimeRange());
            }
            return range.containsTime(time);
        }
    };
    auto from = sceneSegment("from", 0, 10);
    auto to = sceneSegment("to", 10, 20);
    auto far = sceneSegment("far", 100, 105);
    add(from);
    add(to);
    add(far);
    auto transition = TransitionSegment::transitionSegmentFrom<TransitionSegment>(
        from, to, plat::MediaTimeRange::makeFromTimeToTime(sceneSeconds(6), sceneSeconds(14)));
    transition->setUid(QStringLiteral("transition"));
    add(transition);
    from->setOutTransition(transition);
    to->setInTransition(transition);
    scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
    ASSERT_TRUE(scene->registerOSGItemFactoryFor<BasicSegment>(
        nullptr, [](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &, const OSGBasicScenePtr &,
                    const std::shared_ptr<OSGOpenGLContextMaster> &) {
            return std::make_shared<TransitionAwareItem>(segment);
        }));

    const auto shown = [&] {
        std::vector<QString> uids;
        for (const auto &item : scene->safeCopyOfItems()) {
            if (!item->hiddenFromRenderer())
                uids.push_back(item->segment()->uid());
        }
        std::sort(uids.begin(), uids.end());
        return uids;
    };
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(2)));
    EXPECT_EQ(shown(), (std::vector<QString> {"from"}));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(12)));
    EXPECT_EQ(shown(), (std::vector<QString> {"from", "to", "transition"}));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(102)));
    EXPECT_EQ(shown(), (std::vector<QString> {"far"}));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(40)));
    EXPECT_TRUE(shown().empty());
    scene->takeVisibilityCalls();

    // Shown behind the scene's back, 60 s from the playhead.
    scene->findOSGMediaItemForSegment(far)->setHiddenFromRenderer(false);
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(41)));
    EXPECT_TRUE(shown().empty());
    auto calls = scene->takeVisibilityCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].uid, QStringLiteral("far"));
    EXPECT_FALSE(calls[0].becomingVisible);

    // 13.9 s: the range [10.9, 14.9] misses "from", its transition reaches it.
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(13.9)));
    EXPECT_EQ(shown(), (std::vector<QString> {"from", "to", "transition"}));
    calls = scene->takeVisibilityCalls();
    EXPECT_EQ(calls.size(), 3u);
    for (const auto &call : calls)
        EXPECT_TRUE(call.becomingVisible && call.goingBackwards) << call.uid.toStdString();
}

TEST_F(OSGBasicSceneTest, ASceneWithoutPlayheadRetriesUntilItHasOne)
{
    auto bare = std::make_shared<Project>(); // no user-interface state yet
    bare->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
    auto waiting = OSGBasicScene::initWithProject(bare, nullptr);
    bool completed = false;
    EXPECT_FALSE(waiting->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::invalid(), [&] { completed = true; }));
    EXPECT_TRUE(waiting->yetToSynchronize());
    const int runs = OSGBasicScene::synchronizationRunCount();
    vktest::waitUntil([] { return false; }, 350); // three retries go by
    EXPECT_FALSE(completed);
    EXPECT_EQ(OSGBasicScene::synchronizationRunCount(), runs);
    waiting->cleanUp();
    EXPECT_FALSE(waiting->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1))) << "a cleaned-up scene runs nothing";
}

TEST_F(OSGBasicSceneTest, RemovedSegmentsLeaveTheMapAndTheGraph)
{
    auto stays = sceneSegment("stays", 0, 10);
    auto goes = sceneSegment("goes", 0, 10);
    add(stays);
    add(goes);
    makeScene();
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    const auto item = itemOf(goes);
    ASSERT_TRUE(item);
    scene->setRequiresRepaint(false);

    project->removeSegment(goes);
    ASSERT_TRUE(vktest::waitUntil([&] { return scene->numberOfNodesInScene() == 1; }, 10000));
    EXPECT_EQ(item->freed, 1);
    EXPECT_EQ(scene->getMediaItemsRoot()->getNumChildren(), 1u);
    EXPECT_EQ(scene->getMediaItemsRoot()->getChildIndex(item->mediaItemRootNode()),
              scene->getMediaItemsRoot()->getNumChildren());
    EXPECT_EQ(scene->segmentsBeingListenedTo().size(), 1u);
    EXPECT_TRUE(scene->requiresRepaint());

    // A segment without item: nothing removed, a repaint still asked for.
    scene->setRequiresRepaint(false);
    scene->removeSegmentsFromOSG({sceneSegment("stranger", 0, 1)});
    EXPECT_EQ(scene->numberOfNodesInScene(), 1);
    EXPECT_TRUE(scene->requiresRepaint());
}

TEST_F(OSGBasicSceneTest, FactoriesOfSubclassesWinAndAFailedItemIsTriedAgain)
{
    class PanelSegment : public BasicSegment
    {};
    class NarrowPanelSegment : public PanelSegment
    {};
    auto factory = OSGCustomItemFactory::factory();
    std::vector<QString> used;
    auto makeFactory = [&used](const char *name) {
        return [&used, name](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &,
                             const OSGBasicScenePtr &, const std::shared_ptr<OSGOpenGLContextMaster> &) {
            used.push_back(QString::fromLatin1(name));
            return std::make_shared<SceneTestItem>(segment);
        };
    };
    // The subclass first, then its base: order of registration does not matter.
    ASSERT_TRUE(factory->registerOSGItemFactoryFor<PanelSegment>(nullptr, makeFactory("panel")));
    ASSERT_TRUE(factory->registerOSGItemFactoryFor<BasicSegment>(nullptr, makeFactory("basic")));
    plat::ErrorPtr error;
    EXPECT_FALSE(factory->registerOSGItemFactoryFor<PanelSegment>(&error, makeFactory("again")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot add a factory of type ")));
    EXPECT_TRUE(
        error->localizedDescription().endsWith(QStringLiteral(", we already have a handler registered for that")));

    const auto plain = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::zero());
    const auto panel = BasicSegment::segmentWithTimeRange<PanelSegment>(plat::MediaTimeRange::zero());
    const auto narrow = BasicSegment::segmentWithTimeRange<NarrowPanelSegment>(plat::MediaTimeRange::zero());
    for (const std::shared_ptr<BasicSegment> &segment :
         std::vector<std::shared_ptr<BasicSegment>> {plain, panel, narrow})
        EXPECT_TRUE(factory->instantiateItemFor(segment, nullptr, nullptr, nullptr));
    EXPECT_EQ(used, (std::vector<QString> {"basic", "panel", "panel"}));
    EXPECT_FALSE(OSGCustomItemFactory::factory()->findMostSpecificFactoryFor(*plain));

    // A factory that makes nothing: no item, tried again next time.
    scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
    int asked = 0;
    bool give = false;
    ASSERT_TRUE(scene->registerOSGItemFactoryFor<BasicSegment>(
        nullptr,
        [&](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &, const OSGBasicScenePtr &,
            const std::shared_ptr<OSGOpenGLContextMaster> &) -> OSGMediaItemPtr {
            ++asked;
            return give ? std::make_shared<SceneTestItem>(segment) : nullptr;
        }));
    add(sceneSegment("late", 0, 10));
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    EXPECT_EQ(scene->numberOfNodesInScene(), 0);
    give = true;
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(scene->numberOfNodesInScene(), 1);

    // Without an OpenGL master no item can be made.
    auto headless = OSGBasicScene::initWithProject(project, nullptr);
    EXPECT_EQ(exceptionName([&] { headless->constructMediaItemFor(plain); }), QStringLiteral("NilMaster"));
    headless->cleanUp();
}

TEST_F(OSGBasicSceneTest, CleanUpEmptiesTheMapAndMayRunTwice)
{
    add(sceneSegment("A", 0, 10));
    makeScene();
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    ASSERT_EQ(scene->numberOfNodesInScene(), 1);
    scene->cleanUp();
    EXPECT_EQ(scene->numberOfNodesInScene(), 0);
    EXPECT_FALSE(scene->project());
    EXPECT_TRUE(scene->segmentsBeingListenedTo().empty());
    scene->cleanUp();
    EXPECT_FALSE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
}

// Counts the nodes below a root, as a draw's traversal would visit them.
// The list of transition items a run refreshes stays the mapped items that
// are transition items, and every transition item's sides stay the items
// the map holds for its segment's sides, as segments and transitions come
// and go, change z-order and the playhead scrubs (seeded random layouts).
TEST_F(OSGBasicSceneTest, TheTransitionListAndTheSidesFollowTheMapThroughEditsAndScrubs)
{
    for (const unsigned seed : {1u, 7u, 35u}) {
        SCOPED_TRACE(seed);
        project = sceneProject();
        std::mt19937 random(seed);
        const auto uniform = [&](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        const auto pick = [&](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        int made = 0;
        std::vector<std::shared_ptr<BasicSegment>> members;
        const auto addMember = [&] {
            const double start = uniform(0, 50);
            auto segment = sceneSegment(QStringLiteral("s%1").arg(made++).toLatin1().constData(), start,
                                        start + uniform(0.5, 6), int(pick(5)));
            add(segment);
            members.push_back(segment);
        };
        const auto addTransition = [&] {
            if (members.size() < 2)
                return;
            const auto from = members[pick(members.size())];
            const auto to = members[pick(members.size())];
            if (from == to)
                return;
            const double at = to->targetTimeRange().start().seconds();
            auto transition = TransitionSegment::transitionSegmentFrom<TransitionSegment>(
                from, to, plat::MediaTimeRange::makeFromTimeToTime(sceneSeconds(at - 0.5), sceneSeconds(at + 0.5)));
            transition->setUid(QStringLiteral("t%1").arg(made++));
            add(transition);
        };
        for (int i = 0; i < 30; ++i)
            addMember();
        for (int i = 0; i < 10; ++i)
            addTransition();
        // Items of plain segments from the test factory; transitions get the
        // scene's own transition items.
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        ASSERT_TRUE(scene->registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &,
                        const OSGBasicScenePtr &, const std::shared_ptr<OSGOpenGLContextMaster> &) {
                if (std::dynamic_pointer_cast<TransitionSegment>(segment))
                    return OSGMediaItemPtr();
                return OSGMediaItemPtr(std::make_shared<SceneTestItem>(segment));
            }));

        int transitionsChecked = 0;
        const auto check = [&](const char *step) {
            SCOPED_TRACE(step);
            // The plain computation: every mapped item, cast one by one.
            std::set<OSGMediaItemPtr> expected;
            for (const auto &item : scene->safeCopyOfItems()) {
                if (std::dynamic_pointer_cast<OSGBasicTransitionItem>(item))
                    expected.insert(item);
            }
            const auto listed = scene->transitionItems();
            EXPECT_EQ(std::set<OSGMediaItemPtr>(listed.begin(), listed.end()), expected);
            EXPECT_EQ(listed.size(), expected.size()) << "listed once each";
            for (const auto &item : expected) {
                const auto transitionItem = std::dynamic_pointer_cast<OSGBasicTransitionItem>(item);
                const auto transition = transitionItem->transitionSegment();
                ASSERT_TRUE(transition);
                EXPECT_EQ(transitionItem->fromItem(), scene->findOSGMediaItemForSegment(transition->fromSegment()))
                    << transition->uid().toStdString();
                EXPECT_EQ(transitionItem->toItem(), scene->findOSGMediaItemForSegment(transition->toSegment()))
                    << transition->uid().toStdString();
                ++transitionsChecked;
            }
        };
        const auto sync = [&](double seconds) {
            ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(seconds)));
        };

        for (double second = 0; second <= 60; second += 1) {
            sync(second);
            check("scrub");
        }
        for (int step = 0; step < 60; ++step) {
            switch (pick(5)) {
            case 0: addMember(); break;
            case 1: addTransition(); break;
            case 2: {
                // A member or a transition leaves; its item goes on the
                // scene's queue before the next run.
                const auto segments = project->segments();
                if (!segments.empty()) {
                    const auto leaving = segments[pick(segments.size())];
                    members.erase(std::remove(members.begin(), members.end(), leaving), members.end());
                    project->removeSegment(leaving);
                }
                break;
            }
            case 3:
                if (!members.empty())
                    members[pick(members.size())]->setZOrderWithNoValidation(int(pick(5)));
                break;
            default: break;
            }
            sync(uniform(0, 58));
            check("edit");
        }
        EXPECT_GT(transitionsChecked, 0);
        scene->cleanUp();
        EXPECT_TRUE(scene->transitionItems().empty());
        scene.reset();
    }
}

class SceneNodeCounter : public osg::NodeVisitor
{
public:
    SceneNodeCounter()
        : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
    {}
    void apply(osg::Node &node) override
    {
        ++count;
        traverse(node);
    }
    int count = 0;
};

TEST_F(OSGBasicSceneTest, SynchronisingRemovingAndDrawingAtOnceKeepMapAndGraphInStep)
{
    for (int i = 0; i < 60; ++i)
        add(sceneSegment(QStringLiteral("s%1").arg(i).toLatin1().constData(), i * 0.5, i * 0.5 + 2, i % 5));
    makeScene();
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));

    std::atomic<bool> stop {false};
    std::atomic<int> syncs {0};
    std::atomic<int> frames {0};
    std::thread syncer([&] {
        for (int step = 0; !stop; ++step) {
            scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds((step % 60) * 0.5));
            ++syncs;
        }
    });
    std::thread drawer([&] {
        while (!stop) {
            std::lock_guard lock(scene->graphLock());
            SceneNodeCounter counter;
            scene->getSceneRoot()->accept(counter);
            ++frames;
        }
    });
    const auto segments = project->segments();
    for (std::size_t i = 0; i < segments.size(); i += 2)
        project->removeSegment(segments[i]);
    const bool settled = vktest::waitUntil(
        [&] {
            return syncs > 20 && frames > 20 && scene->numberOfNodesInScene() <= static_cast<int>(segments.size() / 2);
        },
        30000);
    stop = true;
    syncer.join();
    drawer.join();
    ASSERT_TRUE(settled);

    // Every mapped item belongs to a segment still in the project and hangs
    // once below the items root; every child of the root is mapped.
    ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(sceneSeconds(1)));
    vktest::waitUntil([] { return false; }, 100);
    const auto items = scene->safeCopyOfItems();
    const auto remaining = project->segments();
    std::set<const osg::Node *> mapped;
    for (const auto &item : items) {
        const auto segment = item->segment();
        ASSERT_TRUE(segment);
        EXPECT_NE(std::find(remaining.begin(), remaining.end(), segment), remaining.end())
            << segment->uid().toStdString();
        mapped.insert(item->mediaItemRootNode());
    }
    osg::MatrixTransform *root = scene->getMediaItemsRoot();
    EXPECT_EQ(root->getNumChildren(), items.size());
    for (unsigned int i = 0; i < root->getNumChildren(); ++i)
        EXPECT_TRUE(mapped.count(root->getChild(i)));
}

} // namespace
