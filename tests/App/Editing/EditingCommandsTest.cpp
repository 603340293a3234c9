// The editor's commands in a real editing window (the storyboard's window on
// the test X server, the real scene on Mesa and the real timeline) over a
// recording made by ffmpeg: the modes and their effect on the scene and the
// timeline, shape creation with undo and redo, trims and ripple delete
// through the time-span cut, the selection and zoom commands, the feedback
// messages and the helpful-area outline.
#include "UI/Editing/ContextPlacementConstraint.h"

#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContextDark.h"
#include "UI/Editing/EditingViewController.h"
#include "UI/Editing/EditingWindowController.h"
#include "UI/Preview/KelvaneOSGView.h"

#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/Animators/CutAnimator.h"
#include "Platform/Layers/LayerHostWidget.h"

#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Segues/Storyboard.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/Layer.h"

#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace editing_commands_test {

using plat::MediaTime;
using SegmentList = GroupSegment::SegmentList;

MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }
plat::MediaTimeRange between(double from, double to)
{
    return plat::MediaTimeRange::makeFromTimeToTime(at(from), at(to));
}

class EditingCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(folder.isValid());
        RecentRecordingsManager::resetSharedManagerForTesting();
        EditingWindowController::registerStoryboard();
        KelvaneOSGView::registerSceneViewInterface();
        auto preset = Preset::initWithName(QStringLiteral("Commands"));
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
        const QString movie = QDir(folder.path()).filePath("commands.mp4");
        ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=20", "-c:v",
                                       "libx264", "-pix_fmt", "yuv420p", movie});
        recording = RecentRecording::projectWithPreset(preset, movie, QDateTime::currentDateTimeUtc());
        bool done = false, ok = false;
        recording->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &, const QVariantMap &) {
            ok = success;
            done = true;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return done; }, 20000) && ok);
        Project::setErrorPresenter(
            [this](const plat::ErrorPtr &error) { presented << (error ? error->localizedDescription() : QString()); });
        windowController = std::dynamic_pointer_cast<EditingWindowController>(
            Storyboard::storyboardWithName(EditingWindowController::kStoryboardName)->instantiateInitialController());
        ASSERT_TRUE(windowController);
        editor = std::dynamic_pointer_cast<EditingViewController>(windowController->contentViewController());
        ASSERT_TRUE(editor);
        windowController->window()->resize(1100, 800);
        windowController->showWindow();
        plat::ErrorPtr error;
        ASSERT_TRUE(editor->setRecentRecording(recording, &error));
        ASSERT_TRUE(vktest::waitUntil([&] { return editor->canShowMessagesNow(); }, 20000));
        project = editor->project();
        state = editor->userInterfaceState();
        scene = editor->editingProjectScene();
        ASSERT_TRUE(project && state && scene);
    }
    void TearDown() override
    {
        Project::setErrorPresenter(nullptr);
        if (editor)
            editor->cleanUp();
        editor.reset();
        windowController.reset();
        RecentRecordingsManager::resetSharedManagerForTesting();
    }

    QString message() const
    {
        const auto layer = editor->feedbackMessageLayer();
        return layer ? layer->string() : QString();
    }
    GroupSegment::SegmentPtr shape(int kind, double start)
    {
        plat::ErrorPtr error;
        auto segment = project->createSegmentWithDefaultDurationOfType(kind, at(start), &error);
        EXPECT_TRUE(segment);
        return segment;
    }
    plat::UndoManager &undo() const { return *project->undoManager(); }
    static void settle() { vktest::spinEventLoop(30); }

    QTemporaryDir folder;
    std::shared_ptr<RecentRecording> recording;
    std::shared_ptr<EditingWindowController> windowController;
    std::shared_ptr<EditingViewController> editor;
    std::shared_ptr<Project> project;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<OSGProjectScene> scene;
    QStringList presented;
};

TEST_F(EditingCommandsTest, EachModeChangeSetsTheStateTheSceneAndTheMessage)
{
    EXPECT_EQ(EditingViewController::getModuloShapeType(7), 1);
    EXPECT_EQ(EditingViewController::getModuloShapeType(4), 4);
    editor->setTypeOfShapeToCreate(7);
    EXPECT_EQ(editor->typeOfShapeToCreate(), 1);

    // From scrubbing with the oval last used: creation of ovals, then text, then lines.
    editor->setTypeOfShapeToCreate(3);
    struct Step
    {
        int kind;
        const char *message;
    };
    const Step steps[] = {
        {3, "Create shape: Circle"}, {5, "Create shape: Text"}, {0, "Create shape: Line"}, {1, "Create shape: Arrow"}};
    for (const Step &step : steps) {
        editor->setModeToObjectCreateNextType(nullptr);
        EXPECT_EQ(state->uiMode(), EditingViewController::kModeObjectCreation);
        EXPECT_EQ(editor->typeOfShapeToCreate(), step.kind);
        EXPECT_TRUE(scene->isSceneInCreationMode()) << "the scene waits for a click";
        EXPECT_EQ(message(), step.message);
    }
    struct Action
    {
        void (EditingViewController::*action)(QObject *);
        int kind;
    };
    const Action actions[] = {{&EditingViewController::setModeToObjectCreateLine, 0},
                              {&EditingViewController::setModeToObjectCreateArrow, 1},
                              {&EditingViewController::setModeToObjectCreateRect, 2},
                              {&EditingViewController::setModeToObjectCreateOval, 3},
                              {&EditingViewController::setModeToObjectCreateText, 5}};
    for (const Action &action : actions) {
        (editor.get()->*action.action)(nullptr);
        EXPECT_EQ(editor->typeOfShapeToCreate(), action.kind);
        EXPECT_TRUE(scene->isSceneInCreationMode());
    }

    editor->setModeToScrubbing(nullptr);
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeScrubbing);
    EXPECT_FALSE(scene->isSceneInCreationMode());
    EXPECT_EQ(message(), "Scrubbing");
    // The mode already set: only the scene's handler is cleared, the message still shows.
    editor->setModeToObjectCreateRect(nullptr);
    editor->updateUIElementsInResponseToContextChange(EditingViewController::kModeObjectCreation);
    EXPECT_FALSE(scene->isSceneInCreationMode());
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeObjectCreation);
}

TEST_F(EditingCommandsTest, ACreatedTextIsOneUndoStepAndTheEditorReturnsToScrubbing)
{
    state->setPlayheadPosition(at(12.0));
    undo().removeAllActions();
    editor->setModeToObjectCreateText(nullptr);
    const auto segment = editor->createNewSegmentObject()();
    settle();
    const auto text = std::dynamic_pointer_cast<TextSegment>(segment);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Some Text");
    EXPECT_DOUBLE_EQ(text->targetTimeRange().start().seconds(), 12.0);
    EXPECT_DOUBLE_EQ(text->targetTimeRange().duration().seconds(), 4.0);
    EXPECT_TRUE(text->selected());
    EXPECT_TRUE(project->groupOwnsSegment(text));
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeScrubbing);
    EXPECT_FALSE(scene->isSceneInCreationMode());
    EXPECT_EQ(undo().undoActionName(), "Create Shape");
    undo().undo();
    settle();
    EXPECT_EQ(project->numSegments(), 1u);
    undo().redo();
    settle();
    EXPECT_EQ(project->numSegments(), 2u);
    EXPECT_TRUE(project->findSegmentWithUID(text->uid()));
    undo().undo();
    settle();
    EXPECT_EQ(project->numSegments(), 1u);
}

TEST_F(EditingCommandsTest, RippleDeleteRangeTakesTheSelectionOrShowsTheOutline)
{
    const auto a = shape(2, 2.0); // 2-6 s
    const auto b = shape(3, 1.0); // 1-5 s
    const auto c = shape(0, 5.0); // 5-9 s
    project->unselectAllSegments();
    project->selectSegments({c, a, b});
    EXPECT_DOUBLE_EQ(editor->timeRangeForSelectedSegments().start().seconds(), 1.0);
    EXPECT_DOUBLE_EQ(editor->timeRangeForSelectedSegments().end().seconds(), 9.0);

    editor->setModeToRippleDeleteRange(nullptr);
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeRippleDeleteRange);
    EXPECT_EQ(message(), "Ripple Delete Range");
    EXPECT_TRUE(project->selectedSegments().empty());
    EXPECT_TRUE(state->timeRangeBeingVisualized().containsTimeRange(between(1.0, 9.0)));
    EXPECT_FALSE(editor->helpfulOutlineLayer());
    const auto chosen = editor->topLevelTrackViewController()->lastRippleDeleteRange();
    EXPECT_NEAR(chosen.start().seconds(), 1.0, 0.1);
    EXPECT_NEAR(chosen.end().seconds(), 9.0, 0.1);
    // The confirming context is offered over the timeline.
    EXPECT_TRUE(std::dynamic_pointer_cast<RippleDeleteRangeContextDark>(editor->contextController()));

    // Scrubbing closes the range selection; nothing selected now: the outline.
    editor->setModeToScrubbing(nullptr);
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeScrubbing);
    EXPECT_FALSE(editor->contextController()) << "scrubbing closes the context";
    editor->setModeToRippleDeleteRange(nullptr);
    ASSERT_TRUE(editor->helpfulOutlineLayer());
    EXPECT_DOUBLE_EQ(editor->helpfulOutlineLayer()->borderWidth(), 5.0);
    editor->setModeToScrubbing(nullptr);
    EXPECT_FALSE(editor->helpfulOutlineLayer()) << "a mode switch removes the outline";
}

TEST_F(EditingCommandsTest, TrimsCutTheFrontOrTheBackAsOneStepAndAZeroTrimIsCancelled)
{
    undo().removeAllActions();
    const double duration = project->targetTimeRangeOfGroup().duration().seconds();
    float delay = 0;
    editor->selectionViewWillEndTrim(0, &delay);
    EXPECT_FLOAT_EQ(delay, 0.6f);

    editor->selectionViewBeganTrim(0, at(0));
    EXPECT_EQ(message(), "Trimming front. Release mouse to complete the trim.");
    editor->selectionViewTrackingTrim(0, at(3.0), between(3.0, duration));
    EXPECT_DOUBLE_EQ(state->playheadPosition().seconds(), 3.0) << "the playhead follows the handle";
    editor->selectionViewEndedTrim(0, between(3.0, duration));
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return std::abs(project->targetTimeRangeOfGroup().duration().seconds() - (duration - 3.0)) < 0.05; },
        5000));
    EXPECT_EQ(undo().undoActionName(), "Trim");
    undo().undo();
    settle();
    EXPECT_NEAR(project->targetTimeRangeOfGroup().duration().seconds(), duration, 0.05);

    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(undo().redoActionName(), "Trim");

    // A front handle released at 0 s: nothing to cut, no step.
    editor->selectionViewEndedTrim(0, between(0.0, duration));
    EXPECT_EQ(message(), "Trim Cancelled (zero length)");
    settle();
    EXPECT_FALSE(undo().canUndo()) << "no new step";
    EXPECT_NEAR(project->targetTimeRangeOfGroup().duration().seconds(), duration, 0.05);

    // The back: a shown range 0-20 s trimmed to end at 15 s removes 15-20 s.
    editor->zoomToFit(nullptr);
    const double shownEnd = state->timeRangeBeingVisualized().end().seconds();
    editor->selectionViewBeganTrim(1, at(shownEnd));
    EXPECT_EQ(message(), "Trimming back. Release mouse to complete the trim.");
    editor->selectionViewEndedTrim(1, between(0.0, 15.0));
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return std::abs(project->targetTimeRangeOfGroup().duration().seconds() - 15.0) < 0.05; }, 5000));
    EXPECT_EQ(undo().undoActionName(), "Trim");
}

TEST_F(EditingCommandsTest, SelectionAndZoomCommands)
{
    shape(2, 1.0);
    shape(5, 3.0);
    editor->selectAll(nullptr);
    EXPECT_EQ(project->selectedSegments().size(), project->numSegments());
    editor->selectNone(nullptr);
    EXPECT_TRUE(project->selectedSegments().empty());

    state->setUiZoomLevel(0.0);
    for (int i = 0; i < 11; ++i)
        editor->zoomIn(nullptr);
    EXPECT_DOUBLE_EQ(state->uiZoomLevel(), 1.0);
    editor->zoomOut(nullptr);
    EXPECT_NEAR(state->uiZoomLevel(), 0.9, 1e-6);

    editor->zoomToFit(nullptr);
    const plat::MediaTimeRange shown = state->timeRangeBeingVisualized();
    editor->zoomToInclude(between(shown.start().seconds() + 1.0, shown.start().seconds() + 2.0));
    EXPECT_EQ(state->timeRangeBeingVisualized(), shown) << "a range inside the shown one changes nothing";
}

// A context whose answers the test sets.
class ScriptedContext : public ContextViewController
{
public:
    bool startAnswer = true;
    bool cancelAnswer = true;
    QString cancelMessage;
    int goneAway = 0;
    bool startEditingInContext(plat::ErrorPtr *error) override
    {
        if (!startAnswer && error)
            ErrorDomain::setError(error, 1, "%@", QStringLiteral("Cannot start"));
        return startAnswer;
    }
    bool canCancelOperation(QObject *, QString *message) override
    {
        if (message)
            *message = cancelMessage;
        return cancelAnswer;
    }
    void goingAway() override { ++goneAway; }

protected:
    void loadView() override
    {
        ContextViewController::loadView();
        addButtonRow();
    }
};
class OtherContext : public ScriptedContext
{};

TEST_F(EditingCommandsTest, AContextSlidesInOverTheTimelineIsReboundByClassAndLeavesOnCancel)
{
    auto first = std::make_shared<ScriptedContext>();
    first->setFeedbackHandler(editor);
    editor->showPotentialNewContextUserInterface(first, {project});
    ASSERT_EQ(editor->contextController(), first);
    QWidget *panel = first->view();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), editor->view());
    EXPECT_TRUE(first->okButtonView() && first->okButtonView()->isDefault());
    const auto constraints = editor->contextControllerConstraints();
    ASSERT_EQ(constraints.size(), 2u);
    auto *bottom = dynamic_cast<ContextPlacementConstraint *>(constraints[1].data());
    ASSERT_TRUE(bottom);
    QWidget *timeline = editor->topLevelTrackViewControllerView();
    const int timelineTop = timeline->mapTo(editor->view(), QPoint(0, 0)).y();
    const int timelineCentre = timeline->mapTo(editor->view(), timeline->rect().center()).x();
    EXPECT_NEAR(panel->geometry().center().x(), timelineCentre, 1);
    ASSERT_TRUE(vktest::waitUntil([&] { return bottom->constant() == -10.0; }, 3000)) << "it slides up";
    EXPECT_NEAR(panel->geometry().bottom(), timelineTop - 10, 1);

    // The same class again: the first instance stays, only rebound.
    auto second = std::make_shared<ScriptedContext>();
    editor->showPotentialNewContextUserInterface(second, {project});
    EXPECT_EQ(editor->contextController(), first);
    EXPECT_EQ(editor->contextControllerConstraints().size(), 2u);

    // Another class replaces it: the first panel and its constraints go.
    auto other = std::make_shared<OtherContext>();
    editor->showPotentialNewContextUserInterface(other, {project});
    EXPECT_EQ(editor->contextController(), other);
    EXPECT_EQ(first->goneAway, 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(editor->contextControllerConstraints().size(), 2u);

    // Refused cancellation: it stays; accepted: it goes with its message.
    other->cancelAnswer = false;
    editor->closeCurrentContextInterface();
    EXPECT_EQ(editor->contextController(), other);
    other->cancelAnswer = true;
    editor->closeCurrentContextInterface();
    EXPECT_FALSE(editor->contextController());
    EXPECT_TRUE(editor->contextControllerConstraints().empty());
    EXPECT_EQ(message(), "Cancelled adjustments");

    // A context that refuses to start: the error is presented, it stays, OK is not the default.
    auto refusing = std::make_shared<ScriptedContext>();
    refusing->startAnswer = false;
    editor->showPotentialNewContextUserInterface(refusing, {project});
    EXPECT_EQ(presented.value(0), "Cannot start");
    EXPECT_EQ(editor->contextController(), refusing);
    EXPECT_FALSE(refusing->okButtonView()->isDefault());
    editor->animateContextLayerUpwards({editor->contextControllerConstraints().front()});
    editor->contextFeedbackCancelButtonPressed(refusing.get(), nullptr);
    EXPECT_FALSE(editor->contextController());
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeScrubbing);
}

TEST_F(EditingCommandsTest, ContextHintsAndTheOutlineComeAndGo)
{
    editor->contextFeedbackChangeUserInterfaceFeedbackMessage(QStringLiteral("Drag the handles"));
    EXPECT_EQ(message(), "Drag the handles");
    const auto layer = editor->feedbackMessageLayer();
    ASSERT_TRUE(vktest::waitUntil([&] { return layer->opacity() > 0.99f; }, 2000));
    editor->contextFeedbackChangeUserInterfaceFeedbackMessage(QString());
    vktest::spinEventLoop(150);
    EXPECT_GT(layer->opacity(), 0.99f) << "not yet";
    EXPECT_TRUE(vktest::waitUntil([&] { return layer->opacity() < 0.99f; }, 3000)) << "faded after a quarter second";

    // The outline goes when the user starts a trim adjustment in the timeline.
    editor->showHelpfulAreaIndicator(editor->topLevelTrackViewController()->areaOfTrackViewInWindowCoords(),
                                     SegmentColor::rippleDeleteRed());
    ASSERT_TRUE(editor->helpfulOutlineLayer());
    EXPECT_EQ(editor->helpfulOutlineLayer()->borderColor(), SegmentColor::rippleDeleteRed()->outerHighlightColour());
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRemoveHelpfullArea));
    EXPECT_TRUE(vktest::waitUntil([&] { return !editor->helpfulOutlineLayer(); }, 3000));
}

TEST_F(EditingCommandsTest, CutAndPasteThroughTheMenuItemsAnimateAndUndo)
{
    const auto rect = shape(2, 1.0);
    project->unselectAllSegments();
    project->selectSegments({rect});
    undo().removeAllActions();
    ASSERT_TRUE(editor->performMenuCommand(EditingViewController::kTagCut));
    EXPECT_EQ(message(), "1 object(s) cut");
    EXPECT_FALSE(project->groupOwnsSegment(rect));
    const auto host = editor->topLevelTrackViewController()->trackHostView();
    bool animating = false;
    for (const auto &sublayer : host->rootLayer()->sublayers())
        animating = animating || std::dynamic_pointer_cast<CutAnimator>(sublayer) != nullptr;
    EXPECT_TRUE(animating) << "the cut animation runs over the timeline";
    state->setPlayheadPosition(at(8.0));
    ASSERT_TRUE(editor->performMenuCommand(EditingViewController::kTagPaste));
    settle();
    EXPECT_EQ(message(), "1 object(s) pasted");
    ASSERT_EQ(project->selectedSegments().size(), 1u);
    EXPECT_DOUBLE_EQ(project->selectedSegments().front()->targetTimeRange().start().seconds(), 8.0);
    undo().undo();
    settle();
    EXPECT_EQ(project->numSegments(), 1u);
}

} // namespace editing_commands_test
