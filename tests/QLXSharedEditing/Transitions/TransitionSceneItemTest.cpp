// Transition items in a real scene on the test X server's Mesa: a 64 x 48
// project of a red segment (0-5 s) and a blue one (5-10 s) joined by a
// transition over 4-6 s, drawn by the scene's view controller off screen and
// read back: A at the start, the mix in the middle, B at the end, for a
// shader kind (crossfade) and an image-filter kind (fade to black). Also:
// plain drawing once the transition is removed, a transition whose
// neighbour is gone, the time table (clamping, NaN, curves, a from-only
// transition reversed), resets on kind, curve and canvas changes, camera
// order, masks, the segment's placement left alone, and colour-corrected
// sides shown converted once.
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"
#include "tests/QLXSharedEditing/OSG/OSGSceneViewTestSupport.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTexturedTransitionMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionAnimationCurve.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/PixelBuffer.h"

#include "tests/support/VkTest.h"

#include <QtCore/QElapsedTimer>

#include <osg/FrameStamp>
#include <osg/NodeVisitor>
#include <osgManipulator/Dragger>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <optional>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime transitionSceneSeconds(double s) { return MediaTime::makeWithSeconds(s, 600); }

using TransitionRgb = std::array<int, 3>;
constexpr TransitionRgb kTransitionRed = {255, 0, 0};
constexpr TransitionRgb kTransitionBlue = {0, 0, 255};

// A segment's item: a texture of one colour over the whole canvas.
class SolidColourItem : public BaseOSGMediaItem
{
public:
    explicit SolidColourItem(ConstructionKey key)
        : BaseOSGMediaItem(key)
    {}
    bool initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &display, plat::ErrorPtr *error) override
    {
        const bool built = BaseOSGMediaItem::initializeOSGNodeGraph(scene, display, error);
        const media_item_test::Rgba c = {static_cast<unsigned char>(colour[0]), static_cast<unsigned char>(colour[1]),
                                         static_cast<unsigned char>(colour[2]), 255};
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(media_item_test::quadrantImage(c, c, c, c));
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
        texture->setResizeNonPowerOfTwoHint(false);
        visibleObject()->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        return built;
    }
    bool hasShadow() const override { return false; }
    bool objectTypeRequiresColourCorrection() const override { return corrected; }
    TransitionRgb colour = kTransitionRed;
    bool corrected = false;
};

class TransitionSceneItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        OSGHostView::registerSceneViewInterface();
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        project->setInitialRecordedRect(QRectF(0, 0, 64, 48));
        project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(0, 0, 64, 48), 1.0, 1.0), false);
        a = makeMember("A", 0, 5, kTransitionRed);
        b = makeMember("B", 5, 10, kTransitionBlue);
        project->addSegment(a);
        project->addSegment(b);
        useScene(makeScene());
    }

    virtual std::shared_ptr<OSGBasicScene> makeScene()
    {
        return OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr, &error);
    }

    // The scene draws the project, its segments by solid colour items.
    void useScene(const std::shared_ptr<OSGBasicScene> &made)
    {
        scene = made;
        ASSERT_TRUE(scene) << describe(error);
        scene->registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [this](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &owner,
                            const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                const auto found = colours.find(segment->uid());
                if (found == colours.end())
                    return OSGMediaItemPtr();
                auto item = BaseOSGMediaItem::mediaItemForSegment<SolidColourItem>(segment, master, owner, undo);
                item->colour = found->second;
                item->corrected = correctedItems;
                return OSGMediaItemPtr(item);
            });
        controller = scene->osgViewController();
        ASSERT_TRUE(controller);
        ASSERT_TRUE(controller->hostView());
    }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
        controller.reset();
        scene.reset();
        QCoreApplication::processEvents();
    }

    static std::string describe(const plat::ErrorPtr &e)
    {
        return e ? e->localizedDescription().toStdString() : std::string("(no error)");
    }

    std::shared_ptr<BasicSegment> makeMember(const char *uid, double start, double end, TransitionRgb colour)
    {
        auto segment = BasicSegment::segmentWithTimeRange(
            MediaTimeRange::makeFromTimeToTime(transitionSceneSeconds(start), transitionSceneSeconds(end)));
        segment->setUid(QString::fromLatin1(uid));
        segment->setSize(ZephroSize::sizeWithPoints(QSizeF(64, 48), 1.0));
        colours[segment->uid()] = colour;
        return segment;
    }

    // The transition from A to B over 4-6 s (or one side only), in the project.
    std::shared_ptr<TransitionSegment> join(const std::shared_ptr<BasicSegment> &from,
                                            const std::shared_ptr<BasicSegment> &to, const QString &kind,
                                            double start = 4, double end = 6)
    {
        auto transition = TransitionSegment::transitionSegmentFrom(
            from, to, MediaTimeRange::makeFromTimeToTime(transitionSceneSeconds(start), transitionSceneSeconds(end)));
        transition->setTransitionType(kind);
        transition->setTransitionCurve(3);
        if (from)
            from->setOutTransition(transition);
        if (to)
            to->setInTransition(transition);
        project->addSegment(transition);
        return transition;
    }

    std::shared_ptr<OSGTexturedTransitionMediaItem> itemOf(const std::shared_ptr<TransitionSegment> &transition)
    {
        return std::dynamic_pointer_cast<OSGTexturedTransitionMediaItem>(scene->findOSGMediaItemForSegment(transition));
    }

    // The playhead moves to the time, the scene synchronises, and two frames
    // are drawn at it (the read-back is one frame behind); the centre pixel.
    // With `stamp`, the frames carry that time instead (as an encoder's
    // frames carry their own time, whatever the playhead shows).
    TransitionRgb frameAt(double seconds, std::optional<double> stamp = std::nullopt)
    {
        const MediaTime time = transitionSceneSeconds(seconds);
        project->uiState()->setPlayheadPosition(time);
        EXPECT_TRUE(scene->synchronizeWithOpenSceneGraphAtTime(time));
        // The first synchronisation sets the view up (on screen); frames are
        // drawn off screen from then on.
        if (!controller->offline()) {
            EXPECT_TRUE(scene->setOffline(true, nullptr));
            controller->hostView()->resize(QSizeF(64, 48));
            controller->resize(QSizeF(64, 48));
            controller->setFBOVisibility(true);
        }
        for (int i = 0; i < 2; ++i) {
            plat::ErrorPtr renderError;
            EXPECT_TRUE(scene->renderRightNowAtTime(stamp.value_or(seconds), &renderError)) << describe(renderError);
        }
        plat::ErrorPtr readError;
        const plat::PixelBufferPtr buffer = scene->createPixelBufferFromLatestFrame(false, &readError);
        if (!buffer) {
            ADD_FAILURE() << describe(readError);
            return {-1, -1, -1};
        }
        buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        const std::uint8_t *p = buffer->baseAddress() + buffer->bytesPerRow() * std::size_t(buffer->height() / 2)
                                + std::size_t(buffer->width() / 2) * 4;
        const TransitionRgb rgb = {p[2], p[1], p[0]}; // BGRA
        buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        return rgb;
    }

    static TransitionRgb mix(const TransitionRgb &x, const TransitionRgb &y, double t)
    {
        TransitionRgb out;
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<int>(std::lround((1 - t) * x[c] + t * y[c]));
        return out;
    }

    static void expectNear(const TransitionRgb &actual, const TransitionRgb &expected, const std::string &where)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[c], expected[c], 3) << where << " channel " << c;
    }

    // One update traversal of the item at a frame-stamp time.
    static void updateAt(OSGBasicTransitionItem &item, double seconds)
    {
        osg::NodeVisitor visitor(osg::NodeVisitor::UPDATE_VISITOR, osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
        osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
        stamp->setSimulationTime(seconds);
        visitor.setFrameStamp(stamp.get());
        item.updateTraversalCallback(&visitor);
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<BasicSegment> a;
    std::shared_ptr<BasicSegment> b;
    std::map<QString, TransitionRgb> colours;
    bool correctedItems = false; // segments' items convert their colours
    std::shared_ptr<OSGBasicScene> scene;
    std::shared_ptr<OSGViewController> controller;
    plat::ErrorPtr error;
};

} // namespace

TEST_F(TransitionSceneItemTest, TheSceneDrawsEachKindFromAThroughTheMixToB)
{
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    expectNear(frameAt(2), kTransitionRed, "before the transition");
    frameAt(4);
    const auto item = itemOf(transition);
    ASSERT_TRUE(item) << "the scene makes an item for a transition";
    EXPECT_EQ(item->fromItem(), scene->findOSGMediaItemForSegment(a));
    EXPECT_EQ(item->toItem(), scene->findOSGMediaItemForSegment(b));

    struct Row
    {
        const char *kind;
        double seconds;
        TransitionRgb expected;
    };
    const TransitionRgb black = {0, 0, 0};
    const std::vector<Row> rows = {
        {"crossfade", 4.0, kTransitionRed},
        {"crossfade", 4.5, mix(kTransitionRed, kTransitionBlue, 0.25)},
        {"crossfade", 5.0, mix(kTransitionRed, kTransitionBlue, 0.5)},
        {"crossfade", 5.99, mix(kTransitionRed, kTransitionBlue, 0.995)},
        {"fade_to_black", 4.0, kTransitionRed},
        {"fade_to_black", 4.5, mix(kTransitionRed, black, 0.5)},
        {"fade_to_black", 5.0, black},
        {"fade_to_black", 5.5, mix(black, kTransitionBlue, 0.5)},
        {"fade_to_black", 5.99, mix(black, kTransitionBlue, 0.99)},
    };
    for (const Row &row : rows) {
        if (transition->transitionType() != QLatin1String(row.kind))
            transition->setTransitionType(QString::fromLatin1(row.kind));
        expectNear(frameAt(row.seconds), row.expected, std::string(row.kind) + " at " + std::to_string(row.seconds));
    }
    EXPECT_GT(item->framesRendered(), 0);
    // The transition follows the frames' own time.
    transition->setTransitionType(QStringLiteral("crossfade"));
    expectNear(frameAt(4.5, 5.5), mix(kTransitionRed, kTransitionBlue, 0.75),
               "a frame stamped later than the playhead");
    expectNear(frameAt(7), kTransitionBlue, "after the transition");
}

TEST_F(TransitionSceneItemTest, TheSidesColoursAreConvertedOnceOnTheirWayThroughTheTransition)
{
    // The segments' items convert their pictures from the segments' colour
    // space (SMPTE-C) towards Rec. 709 as they draw, into the transition's
    // textures too; the transition draws those pictures as they are. So at
    // its start it shows what A shows alone and at its end what B shows.
    correctedItems = true;
    colours[a->uid()] = {200, 60, 30};
    colours[b->uid()] = {60, 40, 200};
    for (const auto &segment : {a, b})
        segment->setColorSpace(ColourSpace::colourSpaceWithProfile(ColourProfile::createSMPTEC()));
    scene->setCurrentDisplay(std::make_shared<plat::Screen>());
    scene->setColourCorrectionMode(8);
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    const TransitionRgb fromAlone = frameAt(2);
    const TransitionRgb toAlone = frameAt(8);
    // The conversion is on: a saturated colour moves.
    EXPECT_GT(std::abs(fromAlone[0] - 200) + std::abs(fromAlone[1] - 60) + std::abs(fromAlone[2] - 30), 5);
    EXPECT_GT(std::abs(toAlone[0] - 60) + std::abs(toAlone[1] - 40) + std::abs(toAlone[2] - 200), 5);
    for (const char *kind : {"crossfade", "fade_to_black"}) {
        transition->setTransitionType(QString::fromLatin1(kind));
        expectNear(frameAt(4.0), fromAlone, std::string(kind) + " at the start");
        expectNear(frameAt(5.99),
                   mix(kind == std::string("crossfade") ? fromAlone : TransitionRgb {0, 0, 0}, toAlone,
                       kind == std::string("crossfade") ? 0.995 : 0.99),
                   std::string(kind) + " at the end");
    }
}

namespace {

// The same project in the scene the editor uses.
class TransitionProjectSceneItemTest : public TransitionSceneItemTest
{
protected:
    std::shared_ptr<OSGBasicScene> makeScene() override
    {
        return OSGProjectScene::initWithProject(project, nullptr, &error);
    }
};

} // namespace

TEST_F(TransitionProjectSceneItemTest, TheEditorsProjectSceneDrawsTransitionsToo)
{
    const auto projectScene = std::dynamic_pointer_cast<OSGProjectScene>(scene);
    ASSERT_TRUE(projectScene);
    // The project scene's first synchronisation is queued on the main
    // thread; it sets the view's OpenGL up.
    QElapsedTimer waited;
    waited.start();
    while (projectScene->numberOfNodesInScene() < 1 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(projectScene->numberOfNodesInScene(), 1) << "A, near the playhead";
    projectScene->makeOSGViewVisibleInstantly();
    join(a, b, QStringLiteral("crossfade"));
    expectNear(frameAt(4.5), mix(kTransitionRed, kTransitionBlue, 0.25), "a quarter through");
    expectNear(frameAt(5.5), mix(kTransitionRed, kTransitionBlue, 0.75), "three quarters through");
}

TEST_F(TransitionSceneItemTest, RemovingTheTransitionRestoresPlainDrawing)
{
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    expectNear(frameAt(4.5), mix(kTransitionRed, kTransitionBlue, 0.25), "with the transition");
    a->setOutTransition(nullptr);
    b->setInTransition(nullptr);
    project->removeSegment(transition);
    expectNear(frameAt(4.5), kTransitionRed, "A alone once the transition is gone");
    EXPECT_FALSE(scene->findOSGMediaItemForSegment(transition));
    expectNear(frameAt(5.5), kTransitionBlue, "B alone once the transition is gone");
}

TEST_F(TransitionSceneItemTest, ATransitionWhoseNeighbourIsGoneDrawsNothing)
{
    // B is joined but never in the project, then it goes away.
    project->removeSegment(b);
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    b->setInTransition(nullptr);
    b.reset();
    EXPECT_FALSE(transition->toSegment());
    const TransitionRgb shown = frameAt(4.5);
    expectNear(shown, {0, 0, 0}, "neither A nor a blend");
    const auto item = itemOf(transition);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->toItem());
    EXPECT_FALSE(item->sourceOutCamera()) << "no camera for a side without an item";
    EXPECT_EQ(item->framesRendered(), 0);
    expectNear(frameAt(2), kTransitionRed, "A before the transition");
}

TEST_F(TransitionSceneItemTest, ANeighbourGoneAfterDrawingTakesItsCameraAlongAndNothingIsDrawn)
{
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    expectNear(frameAt(5), mix(kTransitionRed, kTransitionBlue, 0.5), "both sides");
    const auto item = itemOf(transition);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->sourceOutCamera());
    // B leaves the project and goes away; the transition still names it.
    b->setInTransition(nullptr);
    project->removeSegment(b);
    const std::weak_ptr<BasicSegment> gone = b;
    b.reset();
    expectNear(frameAt(5), {0, 0, 0}, "neither A nor a blend");
    ASSERT_TRUE(gone.expired());
    EXPECT_FALSE(transition->isValid());
    EXPECT_FALSE(item->toItem());
    EXPECT_FALSE(item->sourceOutCamera()) << "the vanished side's camera is dropped";
    EXPECT_FALSE(item->transition());
    expectNear(frameAt(2), kTransitionRed, "A before the transition");
}

TEST_F(TransitionSceneItemTest, AKindThatCannotBeMadeDrawsACrossfade)
{
    // Neither the segment's kind nor the user's default kind exists.
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("wobbleToo"), TransitionSegment::kDefaultTransitionType);
    const auto transition = join(a, b, QStringLiteral("wobble"));
    const TransitionRgb shown = frameAt(4.5);
    defaults.removeObjectForKey(TransitionSegment::kDefaultTransitionType);
    expectNear(shown, mix(kTransitionRed, kTransitionBlue, 0.25), "a crossfade instead of blank frames");
    const auto item = itemOf(transition);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->renderersMade(), 1);
}

TEST_F(TransitionSceneItemTest, TheTimeFollowsTheFrameStampClampedAndEased)
{
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    frameAt(4.5);
    const auto item = itemOf(transition);
    ASSERT_TRUE(item);
    struct Row
    {
        unsigned curve;
        double seconds;
        double expected; // negative: the curve's own value at -expected
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows = {
        {3, 3.0, 0.0}, {3, 4.0, 0.0}, {3, 4.5, 0.25},  {3, 5.0, 0.5},   {3, 6.0, 1.0},
        {3, 9.0, 1.0}, {3, nan, 1.0}, {0, 4.5, -0.25}, {1, 5.5, -0.75}, {6, 4.3, -0.15},
    };
    for (const Row &row : rows) {
        transition->setTransitionCurve(row.curve);
        updateAt(*item, row.seconds);
        const double expected = row.expected >= 0
                                    ? row.expected
                                    : TransitionFactory::animationCurveFor(row.curve)->value(float(-row.expected));
        EXPECT_NEAR(item->uniformTimeWithinTransition(), expected, 1e-6)
            << "curve " << row.curve << " at " << row.seconds;
    }

    // An out-transition (from side only) runs the renderer's time backwards.
    const auto out = join(b, nullptr, QStringLiteral("crossfade"), 9, 10);
    frameAt(9.25);
    const auto outItem = itemOf(out);
    ASSERT_TRUE(outItem);
    ASSERT_TRUE(outItem->transition());
    EXPECT_TRUE(outItem->transition()->isFromTransition());
    updateAt(*outItem, 9.25);
    EXPECT_NEAR(outItem->uniformTimeWithinTransition(), 0.75, 1e-6);
    expectNear(frameAt(9.75), mix({0, 0, 0}, kTransitionBlue, 0.25), "B fading out");
}

TEST_F(TransitionSceneItemTest, ResetsOnKindCanvasAndColourButNotOnCurve)
{
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    transition->setTranslation(QLXVector3::vectorWithX(10, 0, 5));
    frameAt(5);
    const auto item = itemOf(transition);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->renderersMade(), 1);
    EXPECT_EQ(item->rootNodeMask(), static_cast<unsigned>(k_QLX_Dragger)) << "shown, never pickable";
    ASSERT_TRUE(item->getDragger());
    EXPECT_EQ(item->getDragger()->getNodeMask(), 0u);
    EXPECT_TRUE(item->translateTransform()->getMatrix().isIdentity()) << "the segment's placement is ignored";

    // Cameras render in the order they were made: from, to, target.
    const int from = item->sourceInCamera()->getRenderOrderNum();
    const int to = item->sourceOutCamera()->getRenderOrderNum();
    const int target = item->targetCamera()->getRenderOrderNum();
    EXPECT_GE(from, 100);
    EXPECT_LT(from, to);
    EXPECT_LT(to, target);
    EXPECT_EQ(item->sourceInCamera()->getName(), "transitionSourceInCamera");
    EXPECT_EQ(item->sourceOutCamera()->getName(), "transitionSourceOutCamera");
    EXPECT_EQ(item->targetCamera()->getName(), "transitionTargetCamera");

    // A curve change makes a new curve object, not a new renderer.
    const auto curve = item->animationCurve();
    transition->setTransitionCurve(0);
    frameAt(5);
    EXPECT_NE(item->animationCurve(), curve);
    EXPECT_EQ(item->renderersMade(), 1);

    // A kind change makes exactly one new renderer, with new cameras.
    transition->setTransitionType(QStringLiteral("fade_to_black"));
    frameAt(5);
    frameAt(5.1);
    EXPECT_EQ(item->renderersMade(), 2);
    EXPECT_GT(item->sourceInCamera()->getRenderOrderNum(), target);

    // A new canvas size: textures at the new pixel size, the segment untouched.
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(128, 96), 1.0), false);
    // The scene hands the news over on its segment-map queue.
    scene->findOSGMediaItemForSegment(transition);
    EXPECT_TRUE(item->resetRequested());
    updateAt(*item, 5);
    EXPECT_EQ(item->renderersMade(), 3);
    auto *texture = dynamic_cast<osg::TextureRectangle *>(item->sourceTextureFrom());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getTextureWidth(), 128);
    EXPECT_EQ(texture->getTextureHeight(), 96);
    auto *own = dynamic_cast<osg::TextureRectangle *>(item->getTexture());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getTextureWidth(), 128);
    EXPECT_EQ(transition->translation()->x(), 10) << "rendering never writes the model";

    // New colour tables reset too.
    item->resetColorCorrectionData();
    updateAt(*item, 5);
    EXPECT_EQ(item->renderersMade(), 4);
}

TEST(TransitionSceneItemKinds, AnItemForAnotherKindOfSegmentIsRefusedAndAGraphWithoutQuadFails)
{
    VK_REQUIRE_DISPLAY();
    media_item_test::ItemTestProject fixture;
    ASSERT_TRUE(fixture.scene);
    auto item = OSGTexturedTransitionMediaItem::osgTransitionItemWithSegment(
        fixture.segment, fixture.scene->openGLMaster(), fixture.scene, fixture.scene);
    plat::ErrorPtr error;
    EXPECT_FALSE(item->setTextureCoordinatesBasedOnTextureSize(&error, QSizeF(64, 48)));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("No Geometry on ")));
    try {
        item->setupAdditionalStateAfterNodeGraphCreation();
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("BadSegment"));
    }
    item->freeResourcesAfterItemRemovedFromOSGGraph();
}

TEST_F(TransitionSceneItemTest, SynchronisationsAndCanvasChangesElsewhereNeverStallTheFrames)
{
    const auto transition = join(a, b, QStringLiteral("crossfade"));
    frameAt(5);
    ASSERT_TRUE(itemOf(transition));
    // Another thread synchronises the scene (its segment-map queue tells the
    // item its sides, under the graph lock) and changes the canvas, while
    // this one draws frames that rebuild the item.
    std::atomic<bool> stop {false};
    auto other = std::async(std::launch::async, [&] {
        int rounds = 0;
        while (!stop) {
            scene->synchronizeWithOpenSceneGraphAtTime(transitionSceneSeconds(5));
            project->setProjectCanvasSize(ZephroSize::sizeWithPixels(rounds % 2 ? QSizeF(64, 48) : QSizeF(96, 72), 1.0),
                                          false);
            ++rounds;
        }
        return rounds;
    });
    for (int frame = 0; frame < 20; ++frame) {
        plat::ErrorPtr renderError;
        EXPECT_TRUE(scene->renderRightNowAtTime(4.5 + frame * 0.05, &renderError)) << describe(renderError);
        QCoreApplication::processEvents();
    }
    stop = true;
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the other thread is stuck";
    EXPECT_GT(other.get(), 0);
    // Back to the first canvas, the item draws the mix again.
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
    scene->findOSGMediaItemForSegment(transition);
    expectNear(frameAt(5), mix(kTransitionRed, kTransitionBlue, 0.5), "after the storm");
}
