// Range selectors on the test X server, over a real timeline state (1000
// pixels showing 0-10 s, so 100 pixels a second) and on the manual model
// clock, which runs the delayed return of the handles and the end of a drag.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Selection/ExportRangeViewController.h"
#include "QLXSharedEditing/Source/Track View/Selection/RippleDeleteRangeViewController.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionView.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/MonochromeTintEffect.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

plat::MediaTime secondsAt(double value) { return plat::MediaTime::makeWithSeconds(value, 600); }

// The timeline as a selector sees it; snaps to whole multiples of 5 s
// within 0.3 s.
class TestTimelineInformation : public SelectionViewDepedentInformation
{
public:
    explicit TestTimelineInformation(std::shared_ptr<UserInterfaceState> state)
        : state(std::move(state))
    {}
    plat::MediaTime snapTimeToTrackViewBoundaries(const plat::MediaTime &time) override
    {
        const double nearest = std::round(time.seconds() / 5.0) * 5.0;
        return std::abs(nearest - time.seconds()) <= 0.3 ? secondsAt(nearest) : time;
    }
    plat::MediaTimeRange currentTimeRangeBeingVisualized() override { return state->timeRangeBeingVisualized(); }
    plat::MediaTime currentProjectDuration() override { return secondsAt(60); }
    std::shared_ptr<TimelineMapper> timelineMapper() override { return state->timelineMapper(); }
    double verticalScrollerWidth() override { return scroller; }

    std::shared_ptr<UserInterfaceState> state;
    double scroller = 0;
};

class RecordingFeedback : public SelectionViewFeedback
{
public:
    void selectionViewMouseDown(QWidget *) override { ++mouseDowns; }
    void selectionViewMouseUp(QWidget *) override { ++mouseUps; }
    void selectionViewBeganTrim(int handle, const plat::MediaTime &time) override { began.emplace_back(handle, time); }
    void selectionViewWillEndTrim(int, float *delay) override { *delay = delayToAsk; }
    void selectionViewEndedTrim(int handle, const plat::MediaTimeRange &range) override
    {
        ended.emplace_back(handle, range);
    }
    void selectionViewTrackingTrim(int handle, const plat::MediaTime &time, const plat::MediaTimeRange &range) override
    {
        tracked.push_back({handle, time, range});
    }
    struct Step
    {
        int handle;
        plat::MediaTime time;
        plat::MediaTimeRange range;
    };
    int mouseDowns = 0;
    int mouseUps = 0;
    float delayToAsk = 0;
    std::vector<std::pair<int, plat::MediaTime>> began;
    std::vector<std::pair<int, plat::MediaTimeRange>> ended;
    std::vector<Step> tracked;
};

double secondsOf(const plat::MediaTime &time) { return time.seconds(); }

class SelectionViewControllerTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        m_savedRatio = plat::UserDefaults::standardUserDefaults().objectForKey(TimelineMapper::kMaximumUIZoom);
        m_savedSnapping = plat::UserDefaults::standardUserDefaults().objectForKey(kSegmentSnappingEnabled);
        plat::UserDefaults::standardUserDefaults().setFloat(10, TimelineMapper::kMaximumUIZoom);
        plat::UserDefaults::standardUserDefaults().setBool(false, kSegmentSnappingEnabled);
        plat::ModifierFlags::overrideCurrent(0);
        project = Project::project();
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 60})));
        state = project->uiState();
        state->setViewWidth(1000);
        state->setTimeRangeBeingVisualized(plat::MediaTimeRange(secondsAt(0), secondsAt(10)));
        information = std::make_shared<TestTimelineInformation>(state);
        window.resize(1000, 100);
    }
    void TearDown() override
    {
        for (const auto &selector : selectors)
            selector->cleanUp();
        selectors.clear();
        plat::ModifierFlags::overrideCurrent(std::nullopt);
        plat::UserDefaults::standardUserDefaults().setObject(m_savedRatio, TimelineMapper::kMaximumUIZoom);
        plat::UserDefaults::standardUserDefaults().setObject(m_savedSnapping, kSegmentSnappingEnabled);
        ManualModelClockTest::TearDown();
    }
    // A selector of the class shown in the window at the given width.
    template <typename T = SelectionViewController> std::shared_ptr<T> show(int width = 1000)
    {
        auto selector = SelectionViewController::initWithInformationProvider<T>(information);
        selector->loadView();
        selector->setDelegate(feedback);
        selector->setEventDelegate(feedback);
        selector->view()->setParent(&window);
        selector->view()->setGeometry(0, 0, width, 100);
        selector->view()->show();
        if (!window.isVisible()) {
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        settle();
        selectors.push_back(selector);
        return selector;
    }
    void settle()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }
    static std::pair<int, int> offsets(const SelectionViewController &selector)
    {
        return {selector.selectionLayoutManager()->leftHandlePixelOffset(),
                selector.selectionLayoutManager()->rightHandlePixelOffset()};
    }

    ProjectPtr project;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TestTimelineInformation> information;
    std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
    std::vector<std::shared_ptr<SelectionViewController>> selectors;
    QWidget window;

private:
    QVariant m_savedRatio;
    QVariant m_savedSnapping;
};

} // namespace

TEST_F(SelectionViewControllerTest, ASelectorNeedsAProviderAndTheFactoryMakesEachKind)
{
    try {
        SelectionViewController::initWithInformationProvider({});
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NoMapper"));
        EXPECT_EQ(exception.reason(), QStringLiteral("Must be initialized with a non-nil information provider"));
    }
    const auto factory = SelectionViewControlling::defaultFactory();
    ASSERT_TRUE(factory);
    const auto trim = factory(SelectionViewControlling::Kind::Trim, information);
    const auto ripple = factory(SelectionViewControlling::Kind::RippleDelete, information);
    ASSERT_TRUE(std::dynamic_pointer_cast<SelectionViewController>(trim));
    EXPECT_FALSE(std::dynamic_pointer_cast<RippleDeleteRangeViewController>(trim));
    const auto red = std::dynamic_pointer_cast<RippleDeleteRangeViewController>(ripple);
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->colourInsideOfSelection());
    EXPECT_EQ(red->lightBorderColor(), SegmentColor::rippleDeleteRed()->outerHighlightColour());
    EXPECT_EQ(red->selectionBackgroundColor(), QColor::fromRgbF(1, 0, 0, 0.15f));
    // The export range: yellow, tinted inside.
    const auto yellow = std::dynamic_pointer_cast<ExportRangeViewController>(
        factory(SelectionViewControlling::Kind::Export, information));
    ASSERT_TRUE(yellow);
    EXPECT_TRUE(yellow->colourInsideOfSelection());
    EXPECT_EQ(yellow->lightBorderColor(), SegmentColor::exportRangeYellow()->outerHighlightColour());
    EXPECT_EQ(yellow->darkBorderColor(), SegmentColor::exportRangeYellow()->outerDarknessColour());
    EXPECT_EQ(yellow->darkShadowColor(), QColor::fromRgbF(0.4f, 0.4f, 0.18f, 0.4f));
    EXPECT_EQ(yellow->selectionBackgroundColor(), QColor::fromRgbF(1, 1, 0, 0.15f));
    // A registered class replaces the built-in one of its kind until cleared.
    SelectionViewController::setMakerForKind(SelectionViewControlling::Kind::Export,
                                             [](const SelectionViewController::InformationProvider &provider) {
                                                 return SelectionViewController::initWithInformationProvider(provider);
                                             });
    const auto registered = factory(SelectionViewControlling::Kind::Export, information);
    EXPECT_TRUE(registered && !std::dynamic_pointer_cast<ExportRangeViewController>(registered));
    SelectionViewController::setMakerForKind(SelectionViewControlling::Kind::Export, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<ExportRangeViewController>(
        factory(SelectionViewControlling::Kind::Export, information)));

    const auto plain = std::static_pointer_cast<SelectionViewController>(trim);
    EXPECT_EQ(plain->dragHandleWidth(), 12);
    EXPECT_EQ(plain->dragHandleDrawWidth(), 17);
    EXPECT_EQ(plain->dragHandleBorderHeight(), 4);
    EXPECT_TRUE(plain->automaticallyReturnHandlesToEdgeOnMouseUp());
}

// The left handle dragged 100 pixels in with the pointer: each report and
// the final range carry the handle's latest place (1 s), the handles return
// at once, and the drag ends 0.75 s after that return.
TEST_F(SelectionViewControllerTest, ALeftHandleDragReportsEveryStepAndTheFinalRange)
{
    const auto selector = show();
    QWidget *view = selector->view();
    std::vector<QString> posted;
    auto began = plat::NotificationCenter::defaultCenter().addObserver(
        kSelectionBeganDrag, view, [&](const plat::Notification &note) { posted.push_back(note.name()); });
    auto ended = plat::NotificationCenter::defaultCenter().addObserver(
        kSelectionEndedDrag, view, [&](const plat::Notification &note) { posted.push_back(note.name()); });

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 50));
    ASSERT_EQ(feedback->began.size(), 1u);
    EXPECT_EQ(feedback->began[0].first, 0);
    EXPECT_EQ(secondsOf(feedback->began[0].second), 0.0);
    EXPECT_TRUE(selector->inDrag());
    QTest::mouseMove(view, QPoint(55, 50));
    QTest::mouseMove(view, QPoint(105, 50));
    ASSERT_EQ(feedback->tracked.size(), 2u);
    EXPECT_NEAR(secondsOf(feedback->tracked[0].time), 0.5, 0.011);
    EXPECT_NEAR(secondsOf(feedback->tracked[1].time), 1.0, 0.011);
    EXPECT_NEAR(secondsOf(feedback->tracked[1].range.start()), 1.0, 0.011);
    EXPECT_NEAR(secondsOf(feedback->tracked[1].range.end()), 10.0, 0.011);
    EXPECT_EQ(offsets(*selector), std::make_pair(100, 0));
    EXPECT_EQ(selector->leftHandleLayer()->frame().x(), 100);

    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(125, 50));
    ASSERT_EQ(feedback->ended.size(), 1u);
    EXPECT_EQ(feedback->ended[0].first, 0);
    EXPECT_NEAR(secondsOf(feedback->ended[0].second.start()), 1.2, 0.011); // the last move counts
    EXPECT_NEAR(secondsOf(feedback->ended[0].second.end()), 10.0, 0.011);
    EXPECT_EQ(offsets(*selector), std::make_pair(0, 0));
    EXPECT_EQ(posted, (std::vector<QString> {kSelectionBeganDrag, kSelectionEndedDrag}));
    EXPECT_EQ(feedback->mouseDowns, 0);
    EXPECT_TRUE(selector->inDrag());
    EXPECT_EQ(clock->lastDelay(), SelectionViewController::kTurnOffInDragDelay);
    clock->fireAll();
    EXPECT_FALSE(selector->inDrag());
}

TEST_F(SelectionViewControllerTest, HandlesStopAtTheStripAndAtEachOther)
{
    struct Case
    {
        const char *name;
        int width;
        bool left;
        double pixels;
        std::pair<int, int> offsets;
    };
    const Case cases[] = {
        {"left past the right handle", 1000, true, 2000, {976, 0}},
        {"left past the strip's edge", 1000, true, -50, {0, 0}},
        {"right past the left handle", 1000, false, -2000, {0, 976}},
        {"right past the strip's edge", 1000, false, 50, {0, 0}},
        {"strip narrower than two handles, left", 20, true, 10, {0, 0}},
        {"strip narrower than two handles, right", 20, false, -10, {0, -4}},
    };
    for (const Case &c : cases) {
        const auto selector = show(c.width);
        selector->beginTrimAdjustment(0);
        selector->adjustTrimPositionByPixels(c.pixels, c.left, false);
        EXPECT_EQ(offsets(*selector), c.offsets) << c.name;
        const auto &step = feedback->tracked.back();
        EXPECT_LE(step.range.start().compare(step.range.end()), 0) << c.name;
        EXPECT_LE(selector->currentLeftAbsoluteTime().compare(selector->currentRightAbsoluteTime()), 0) << c.name;
    }
    // The right handle's time counts in from the strip's right edge, past the
    // vertical scroller.
    information->scroller = 15;
    const auto selector = show();
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(-200, false, false);
    EXPECT_NEAR(secondsOf(feedback->tracked.back().time), 8.15, 0.011);
    EXPECT_NEAR(secondsOf(selector->absoluteTimeForPixelOffset(300, 0)), 3.0, 0.011);
}

TEST_F(SelectionViewControllerTest, SnappingMovesTheHandleToTheSnappedTime)
{
    plat::UserDefaults::standardUserDefaults().setBool(true, kSegmentSnappingEnabled);
    ASSERT_TRUE(KeyModifiers::isSnappingSegmentsActive());
    const auto selector = show();
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(480, true, false); // 4.8 s, snapped to 5 s
    EXPECT_NEAR(secondsOf(feedback->tracked.back().time), 5.0, 1e-9);
    EXPECT_EQ(offsets(*selector).first, 500);
    selector->adjustTrimPositionByPixels(-380, false, true); // right handle to 6.2 s: nothing near
    EXPECT_NEAR(secondsOf(feedback->ended.back().second.end()), 6.2, 0.011);
    // Control held turns snapping off.
    plat::ModifierFlags::overrideCurrent(plat::ModifierFlags::kControl);
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(480, true, false);
    EXPECT_NEAR(secondsOf(feedback->tracked.back().time), 4.8, 0.011);
}

TEST_F(SelectionViewControllerTest, TheHandlesReturnAfterTheDelegatesDelayOrStay)
{
    const auto selector = show();
    feedback->delayToAsk = 0.5;
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(300, true, false);
    selector->adjustTrimPositionByPixels(300, true, true);
    EXPECT_EQ(offsets(*selector).first, 300);
    EXPECT_EQ(clock->lastDelay(), 0.5);
    clock->fireMain(); // the return
    EXPECT_EQ(offsets(*selector).first, 0);

    feedback->delayToAsk = 0;
    selector->setAutomaticallyReturnHandlesToEdgeOnMouseUp(false);
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(-250, false, false);
    selector->adjustTrimPositionByPixels(-250, false, true);
    clock->fireAll();
    EXPECT_EQ(offsets(*selector), std::make_pair(0, 250));
    // A drag that ends without moving reports the range between the handles.
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(0, false, true);
    EXPECT_NEAR(secondsOf(feedback->ended.back().second.start()), 0.0, 0.011);
    EXPECT_NEAR(secondsOf(feedback->ended.back().second.end()), 7.5, 0.011);
    // Offsets set from outside, then a scroll: the last step is repeated
    // only after a drag.
    selector->setInitialPixelOffsets(100, 200);
    const std::size_t steps = feedback->tracked.size();
    selector->updateLastTrimPositionInCaseOfVisualizationRangeChange();
    EXPECT_EQ(feedback->tracked.size(), steps);
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(100, true, false);
    state->setTimeRangeBeingVisualized(plat::MediaTimeRange(secondsAt(10), secondsAt(10)));
    selector->updateLastTrimPositionInCaseOfVisualizationRangeChange();
    EXPECT_NEAR(secondsOf(feedback->tracked.back().time), 12.0, 0.011);
}

// The handles glide back to the edges on the model's clock while the drag
// lasts (a handle step itself jumps); the drag is over 0.75 s after the
// return, and later layouts jump.
TEST_F(SelectionViewControllerTest, TheHandlesGlideBackWhileTheDragLastsThenJump)
{
    animateLayersOnTheClock();
    const auto selector = show();
    const auto handle = selector->leftHandleLayer();
    ASSERT_TRUE(handle);
    const auto layOut = [&] { selector->draggingLayer()->layoutIfNeeded(); };
    selector->beginTrimAdjustment(0);
    selector->adjustTrimPositionByPixels(300, true, false);
    layOut();
    EXPECT_DOUBLE_EQ(handle->presentationLayer()->frame().x(), 300.0);
    EXPECT_TRUE(handle->animationKeys().isEmpty());

    selector->adjustTrimPositionByPixels(300, true, true); // no delay: back at once
    layOut();
    EXPECT_DOUBLE_EQ(handle->frame().x(), 0.0);
    EXPECT_DOUBLE_EQ(handle->presentationLayer()->frame().x(), 300.0);
    clock->advance(0.1);
    const double gliding = handle->presentationLayer()->frame().x();
    EXPECT_GT(gliding, 0.0);
    EXPECT_LT(gliding, 300.0);
    clock->advance(1.0);
    EXPECT_DOUBLE_EQ(handle->presentationLayer()->frame().x(), 0.0);
    EXPECT_TRUE(selector->inDrag());

    EXPECT_EQ(clock->lastDelay(), SelectionViewController::kTurnOffInDragDelay);
    clock->fireMain();
    EXPECT_FALSE(selector->inDrag());
    selector->setInitialPixelOffsets(120, 0);
    layOut();
    EXPECT_DOUBLE_EQ(handle->presentationLayer()->frame().x(), 120.0);
}

// Presses on the strip away from a shown handle are plain clicks for the
// event delegate; when both handle rectangles hold the point the left wins.
TEST_F(SelectionViewControllerTest, PressesOffAShownHandleArePlainClicks)
{
    const auto selector = show();
    QWidget *view = selector->view();
    int beganPosts = 0;
    auto began = plat::NotificationCenter::defaultCenter().addObserver(
        kSelectionBeganDrag, view, [&](const plat::Notification &) { ++beganPosts; });
    selector->setShowLeftDragHandle(false);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 50));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 50));
    EXPECT_EQ(feedback->mouseDowns, 1);
    EXPECT_EQ(feedback->mouseUps, 1);
    EXPECT_TRUE(feedback->began.empty());
    EXPECT_EQ(beganPosts, 1);
    // A press on the top bar is the strip's too.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 1));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 1));
    EXPECT_EQ(feedback->mouseDowns, 2);

    // The open middle belongs to what lies under the selector.
    EXPECT_EQ(window.childAt(QPoint(500, 50)), nullptr);
    EXPECT_NE(window.childAt(QPoint(995, 50)), nullptr);

    const auto narrow = show(20);
    QTest::mousePress(narrow->view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
    ASSERT_FALSE(feedback->began.empty());
    EXPECT_EQ(feedback->began.back().first, 0);
    EXPECT_TRUE(narrow->selectionView()->isLeftHandle());
    QTest::mouseRelease(narrow->view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
}

TEST_F(SelectionViewControllerTest, TheDimmedLookHidesTheHandlesAndTintsTheView)
{
    // The red selector's ring reads back red, then grey through the tint.
    const auto selector = show<RippleDeleteRangeViewController>();
    window.repaint();
    const QColor before = selector->view()->grab().toImage().pixelColor(2, 50);
    EXPECT_GT(before.red(), before.green() + 20);
    selector->setShowRightDragHandle(false);
    selector->makeUIUnobtrusive();
    selector->makeUIUnobtrusive();
    EXPECT_TRUE(selector->uiIsUnobtrusive());
    EXPECT_FALSE(selector->showLeftDragHandle());
    EXPECT_EQ(selector->previousState().value(QStringLiteral("showLeftDragHandle")).toBool(), true);
    EXPECT_EQ(selector->previousState().value(QStringLiteral("showRightDragHandle")).toBool(), false);
    const auto *tint = qobject_cast<plat::MonochromeTintEffect *>(selector->view()->graphicsEffect());
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->color(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(tint->intensity(), 1.0);
    // The frame read back through the tint is a grey tone.
    window.repaint();
    const QImage shown = selector->view()->grab().toImage();
    const QColor ring = shown.pixelColor(2, 50);
    EXPECT_NEAR(ring.red(), ring.green(), 1);
    EXPECT_NEAR(ring.green(), ring.blue(), 1);
    EXPECT_GT(ring.alpha(), 200);

    selector->revertUIToNormalState();
    EXPECT_FALSE(selector->uiIsUnobtrusive());
    EXPECT_TRUE(selector->showLeftDragHandle());
    EXPECT_FALSE(selector->showRightDragHandle());
    EXPECT_EQ(selector->view()->graphicsEffect(), nullptr);
    EXPECT_TRUE(selector->previousState().isEmpty());

    // The tint: black stays black, white white, middle grey takes the colour.
    QImage swatches(3, 1, QImage::Format_ARGB32_Premultiplied);
    swatches.setPixelColor(0, 0, QColor(0, 0, 0));
    swatches.setPixelColor(1, 0, QColor(255, 255, 255));
    swatches.setPixelColor(2, 0, QColor(255, 0, 0, 0));
    const QImage toned = plat::MonochromeTintEffect::tinted(swatches, QColor(51, 51, 51), 1.0);
    EXPECT_EQ(toned.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(toned.pixelColor(1, 0), QColor(255, 255, 255));
    EXPECT_EQ(toned.pixelColor(2, 0).alpha(), 0);
    QImage grey(1, 1, QImage::Format_ARGB32_Premultiplied);
    grey.setPixelColor(0, 0, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(plat::MonochromeTintEffect::tinted(grey, QColor(51, 51, 51), 1.0).pixelColor(0, 0).redF(), 0.2, 0.01);
    EXPECT_EQ(plat::MonochromeTintEffect::tinted(swatches, QColor(51, 51, 51), 0.0).pixelColor(1, 0),
              QColor(255, 255, 255));
}

// The layers drawn at scales 1 and 2 and read back: the frame's ring in the
// handles, the grip bars' dark cores, the bars of the centre, an open middle
// (tinted for the ripple-delete kind), and nothing when the strip is too
// narrow for the ring.
TEST_F(SelectionViewControllerTest, TheLayersDrawTheFrameAndGripsAtEachScale)
{
    const auto theme = QLXWindowTheme::theme();
    const QColor inside = theme->trimSelectionHandleInsetInside();
    for (const double scale : {1.0, 2.0}) {
        const auto selector = show();
        for (const auto &layer : selector->draggingLayer()->sublayers()) {
            layer->setContentsScale(scale);
            layer->setNeedsDisplay();
        }
        const QImage image = selector->draggingLayer()->renderToImage(scale);
        ASSERT_FALSE(image.isNull());
        const auto at = [&](double x, double yFromTop) {
            return image.pixelColor(int(x * scale), int(yFromTop * scale));
        };
        // Ring at the strip's left and right ends, between its two greys.
        for (const double x : {1.0, 998.0}) {
            const QColor ring = at(x, 50);
            EXPECT_EQ(ring.alpha(), 255) << scale << " " << x;
            EXPECT_GT(ring.redF(), theme->trimSelectionBottomOfTrimHandle().redF() - 0.02) << scale;
            EXPECT_LT(ring.redF(), theme->trimSelectionTopOfTrimHandle().redF() + 0.02) << scale;
        }
        // The grip bars' cores: left at 3-6 and 6-9, right at 991-994, 994-997.
        for (const double x : {4.5, 7.5, 992.5, 995.5})
            EXPECT_EQ(at(x, 50), inside) << scale << " " << x;
        EXPECT_EQ(at(500, 1).alpha(), 255) << scale; // top bar
        EXPECT_EQ(at(500, 98).alpha(), 255) << scale; // bottom bar
        EXPECT_EQ(at(500, 50).alpha(), 0) << scale; // open middle
        // Grips only on shown handles.
        selector->setShowLeftDragHandle(false);
        const QImage hidden = selector->draggingLayer()->renderToImage(scale);
        EXPECT_NE(hidden.pixelColor(int(4.5 * scale), int(50 * scale)), inside) << scale;
        EXPECT_EQ(hidden.pixelColor(int(1 * scale), int(50 * scale)).alpha(), 255) << scale;
    }
    const auto red = show<RippleDeleteRangeViewController>();
    const QImage tinted = red->draggingLayer()->renderToImage(1);
    const QColor wash = tinted.pixelColor(500, 50);
    EXPECT_GE(wash.alpha(), 30);
    EXPECT_LE(wash.alpha(), 70);
    EXPECT_GT(wash.red(), 3 * std::max(1, wash.green()));

    const auto narrow = show(24);
    const QImage nothing = narrow->leftHandleLayer()->renderToImage(1);
    bool painted = false;
    for (int y = 0; y < nothing.height(); ++y)
        for (int x = 0; x < nothing.width(); ++x)
            painted = painted || nothing.pixelColor(x, y).alpha() != 0;
    EXPECT_FALSE(painted);
}
