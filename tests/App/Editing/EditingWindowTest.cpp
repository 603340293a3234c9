// The editing window over a real recording: a movie made by ffmpeg, its
// recording and archive in the test's folders, the project loaded and
// resolved, the editor in its window on the test X server with the real
// scene (Mesa) and timeline. Opening, the first showing and the welcome,
// autosave read back from the archive, closing with late callbacks and
// threads posting changes, menu validation per state, playhead keys and
// commands, and the recent-recordings list's edit button opening the window
// in the application.
#include "UI/Editing/EditingViewButtonCell.h"
#include "UI/Editing/EditingViewController.h"
#include "UI/Editing/EditingWindowController.h"
#include "UI/Editing/QLXNoAnimateConstraintLayoutManager.h"
#include "UI/Preview/KelvaneOSGView.h"
#include "UI/RecentRecordings/RecentRecordingsController.h"
#include "UI/RecentRecordings/RecentRecordingsTableCellView.h"

#include "App/AppDelegate.h"
#include "App/AppShellServices.h"
#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Models/SharingManager.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPalette.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"

#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Segues/Storyboard.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayoutConstraint.h"
#include "Platform/Layers/TextLayer.h"
#include "Platform/Layers/Transaction.h"

#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using plat::MediaTime;

namespace {

MediaTime editorSeconds(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

void editorSpin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString editorMovie(const QString &folder, const QString &name, double seconds)
{
    const QString path = QDir(folder).filePath(name);
    ffmpegcommand::madeOnceOrFail({"-f", "lavfi", "-i",
                                   QStringLiteral("testsrc=size=320x240:rate=30:duration=%1").arg(seconds), "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", path});
    return path;
}

std::string editorText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("(no error)");
}

class EditingWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(folder.isValid());
        RecentRecordingsManager::resetSharedManagerForTesting();
        EditingWindowController::registerStoryboard();
        KelvaneOSGView::registerSceneViewInterface();
        preset = Preset::initWithName(QStringLiteral("Editing"));
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
        recording = RecentRecording::projectWithPreset(
            preset, editorMovie(folder.path(), QStringLiteral("edit.mp4"), 2), QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(vktest::waitUntil([&] { return !recording->thumbnailImage().isNull(); }, 20000));
        ASSERT_TRUE(loadProject(recording));
    }
    void TearDown() override
    {
        if (editor)
            editor->cleanUp();
        editor.reset();
        windowController.reset();
        plat::ModifierFlags::overrideCurrent(std::nullopt);
        RecentRecordingsManager::resetSharedManagerForTesting();
    }

    static bool loadProject(const std::shared_ptr<RecentRecording> &target)
    {
        bool done = false;
        bool ok = false;
        target->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &error, const QVariantMap &) {
            ok = success;
            done = true;
            EXPECT_TRUE(success) << editorText(error);
        });
        return vktest::waitUntil([&] { return done; }, 20000) && ok;
    }

    // The editor in its window from the storyboard, opened on the recording.
    void open(bool waitForWelcome = true)
    {
        windowController = std::dynamic_pointer_cast<EditingWindowController>(
            Storyboard::storyboardWithName(EditingWindowController::kStoryboardName)->instantiateInitialController());
        ASSERT_TRUE(windowController);
        editor = std::dynamic_pointer_cast<EditingViewController>(windowController->contentViewController());
        ASSERT_TRUE(editor);
        windowController->window()->resize(1100, 800);
        windowController->showWindow();
        plat::ErrorPtr error;
        ASSERT_TRUE(editor->setRecentRecording(recording, &error)) << editorText(error);
        if (waitForWelcome) {
            ASSERT_TRUE(vktest::waitUntil([&] { return editor->saveTimer() != nullptr; }, 20000))
                << "the first showing ends with the media preloaded and autosave started";
        }
    }

    QString feedbackText() const
    {
        const auto layer = editor->feedbackMessageLayer();
        return layer ? layer->string() : QString();
    }

    QTemporaryDir folder;
    std::shared_ptr<Preset> preset;
    std::shared_ptr<RecentRecording> recording;
    std::shared_ptr<EditingWindowController> windowController;
    std::shared_ptr<EditingViewController> editor;
};

} // namespace

TEST_F(EditingWindowTest, OpeningShowsTheSceneTheTimelineAndTheWelcomeWithAnEmptyHistory)
{
    const auto project = recording->editingProject();
    ASSERT_TRUE(project);
    // A history from before the opening is dropped.
    project->undoManager()->registerUndoWithTarget<Project>(project, [](Project &) {});
    editorSpin(50);
    ASSERT_TRUE(project->undoManager()->canUndo());
    open();

    EXPECT_FALSE(project->undoManager()->canUndo());
    EXPECT_EQ(editor->project(), project);
    EXPECT_EQ(editor->userInterfaceState(), project->uiState());
    ASSERT_TRUE(editor->editingProjectScene());
    EXPECT_EQ(windowController->window()->windowTitle(), QStringLiteral("Editing - edit"));
    EXPECT_EQ(windowController->window()->objectName(), EditingWindowController::kWindowIdentifier);
    EXPECT_TRUE(editor->haveSetConstraints());

    // The scene's view fills the top half, the timeline the bottom half.
    OSGHostView *host = editor->editingProjectScene()->osgViewController()->hostView();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->parentWidget(), editor->topView());
    EXPECT_GE(host->width(), 600);
    EXPECT_GE(host->height(), 400);
    ASSERT_TRUE(editor->topLevelTrackViewControllerView());
    EXPECT_EQ(editor->topLevelTrackViewControllerView()->parentWidget(), editor->bottomView());
    EXPECT_LE(editor->bottomView()->height(), editor->horizontalSplitView()->height() / 2 + 1);

    // The movie's segment is on the timeline.
    const auto container = std::dynamic_pointer_cast<TimelinesContainerViewController>(
        editor->topLevelTrackViewController()->timelinesViewController());
    ASSERT_TRUE(container);
    ASSERT_EQ(project->segments().size(), 1u);
    EXPECT_EQ(container->mediaGroup(), project);
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            const auto mapping = container->trackMapping();
            if (!mapping)
                return false;
            for (const auto &segment : mapping->segments())
                if (segment == project->segments().front())
                    return true;
            return false;
        },
        10000));
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return container->findLayerForSegment(project->segments().front()) != nullptr; }, 10000));

    // The scene shows the movie's picture, not the black cover.
    EXPECT_FALSE(editor->editingProjectScene()->sceneCoverVisible());
    bool coloured = false;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const QImage frame = host->grabFramebuffer();
            if (frame.isNull())
                return false;
            const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
            coloured = centre.red() + centre.green() + centre.blue() > 60;
            return coloured;
        },
        10000));

    // The timeline, made transparent, is opaque from its first showing.
    const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(
        editor->topLevelTrackViewControllerView()->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->opacity(), 1.0);

    // Then the welcome, after which messages are shown.
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->canShowMessagesNow(); }, 5000));
    EXPECT_EQ(feedbackText(), QStringLiteral("Welcome"));
    EXPECT_TRUE(editor->encodeButton() == nullptr || editor->encodeButton()->isEnabled());
}

TEST_F(EditingWindowTest, AnEditIsWrittenToTheArchiveByAutosaveAndReadsBack)
{
    open();
    const auto project = editor->project();
    const int savesBefore = editor->savesMade();
    // A change reported before anything changed makes no save.
    editorSpin(2500);
    EXPECT_EQ(editor->savesMade(), savesBefore);

    auto text = TextSegment::textSegmentWithString(QStringLiteral("Autosaved"), QFont(), MediaTime::zero(),
                                                   editorSeconds(1));
    plat::ErrorPtr error;
    ASSERT_TRUE(project->addSegment(text, RedrawReason::reasonWithFlags(kRedrawSegmentInsertedNew), &error))
        << editorText(error);
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->savesMade() > savesBefore; }, 6000))
        << "a flagged change is written within two timer periods";
    EXPECT_FALSE(editor->doSaveSoon());

    // Ten changes in a burst are written once.
    const int afterFirst = editor->savesMade();
    for (int i = 0; i < 10; ++i)
        editor->saveEditingProjectSometimeVerySoon();
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->savesMade() > afterFirst; }, 6000));
    editorSpin(2500);
    EXPECT_EQ(editor->savesMade(), afterFirst + 1);

    // The archive holds the new segment.
    plat::ErrorPtr readError;
    const auto reread = RecentRecording::loadProjectWithUUID(recording->uuid().toString(QUuid::WithoutBraces),
                                                             &readError);
    ASSERT_TRUE(reread) << editorText(readError);
    ASSERT_TRUE(loadProject(reread));
    bool found = false;
    for (const auto &segment : reread->editingProject()->segments())
        if (const auto read = std::dynamic_pointer_cast<TextSegment>(segment))
            found = found || read->text() == QStringLiteral("Autosaved");
    EXPECT_TRUE(found);
    EXPECT_EQ(reread->editingProject()->segments().size(), 2u);
}

TEST_F(EditingWindowTest, ClosingSavesTearsDownOnceAndLeavesNoLateCallbacks)
{
    open();
    const std::weak_ptr<OSGProjectScene> scene = editor->editingProjectScene();
    const std::weak_ptr<TopLevelTrackViewController> timeline = editor->topLevelTrackViewController();
    const std::weak_ptr<Project> project = editor->project();

    // Threads keep posting changes of the project while the editor closes.
    std::atomic<bool> stop {false};
    std::vector<std::future<void>> posters;
    for (int i = 0; i < 4; ++i)
        posters.push_back(std::async(std::launch::async, [&] {
            while (!stop.load()) {
                plat::NotificationCenter::defaultCenter().post(kGroupSegmentsChanged);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
    editorSpin(300);
    ASSERT_TRUE(editor->doSaveSoon());
    const int savesBefore = editor->savesMade();
    editor->returnToKelvane(nullptr);
    EXPECT_TRUE(editor->returningToKelvane());
    stop = true;
    for (auto &poster : posters)
        ASSERT_EQ(poster.wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // Closing wrote the last change and let go of everything.
    EXPECT_EQ(editor->savesMade(), savesBefore + 1);
    EXPECT_FALSE(editor->project());
    EXPECT_FALSE(editor->userInterfaceState());
    EXPECT_FALSE(editor->editingProjectScene());
    EXPECT_FALSE(editor->topLevelTrackViewController());
    EXPECT_FALSE(editor->modelSerializer());
    EXPECT_FALSE(editor->saveTimer());
    EXPECT_FALSE(editor->propertiesCommon());
    EXPECT_EQ(editor->view()->parentWidget(), nullptr);

    // A second clean-up changes nothing; late reports save nothing.
    editor->cleanUp();
    editor->saveEditingProjectSometimeVerySoon();
    editor->autoSaveTimerFired();
    editorSpin(2500);
    EXPECT_EQ(editor->savesMade(), savesBefore + 1);

    // The window's own close that follows does nothing more.
    windowController->window()->close();
    editorSpin(100);
    EXPECT_EQ(editor->savesMade(), savesBefore + 1);

    editor.reset();
    windowController.reset();
    editorSpin(200);
    EXPECT_TRUE(scene.expired()) << "the scene is not kept after closing";
    EXPECT_TRUE(timeline.expired()) << "the timeline is not kept after closing";
    EXPECT_FALSE(project.expired()) << "the project stays with its recording";
}

TEST_F(EditingWindowTest, ClosingDuringTheFirstSecondsShowsNoWelcome)
{
    open(false);
    editorSpin(200);
    editor->cleanUp();
    editorSpin(3000);
    EXPECT_FALSE(editor->canShowMessagesNow());
    EXPECT_NE(feedbackText(), QStringLiteral("Welcome"));
    EXPECT_FALSE(editor->saveTimer());
}

TEST_F(EditingWindowTest, OpeningWithoutALoadedProjectAnswersNoAndLeavesTheEditorUntouched)
{
    auto unloaded = RecentRecording::projectWithPreset(
        preset, editorMovie(folder.path(), QStringLiteral("other.mp4"), 1), QDateTime::currentDateTimeUtc());
    auto fresh = EditingViewController::create();
    plat::ErrorPtr error;
    EXPECT_FALSE(fresh->setRecentRecording(unloaded, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(fresh->editingProjectScene());
    EXPECT_FALSE(fresh->modelSerializer());
    // No set-up of the layout before a recording is open.
    EXPECT_FALSE(fresh->setupConstraintsPossibly());
    fresh->cleanUp();
}

TEST_F(EditingWindowTest, MenuItemsFollowModeSelectionPlayheadZoomAndTheEncodingOverlay)
{
    open();
    const auto project = editor->project();
    const auto state = editor->userInterfaceState();
    auto locked = TextSegment::textSegmentWithString(QStringLiteral("Locked"), QFont(), MediaTime::zero(),
                                                     editorSeconds(1));
    ASSERT_TRUE(project->addSegment(locked, RedrawReason::reasonWithFlags(kRedrawSegmentInsertedNew)));
    locked->setLocked(true);

    QAction item;
    const auto enabled = [&](int tag) {
        MenuChecker::setTagOfItem(&item, tag);
        return editor->validateMenuItem(&item);
    };
    using E = EditingViewController;

    // Scrubbing with only a locked segment selected.
    state->setUiMode(E::kModeScrubbing);
    project->unselectAllSegments();
    locked->select();
    struct Row
    {
        int tag;
        bool enabled;
    };
    for (const Row &row :
         {Row {E::kTagCopy, true}, Row {E::kTagSelectNone, true}, Row {E::kTagCut, false}, Row {E::kTagDelete, false},
          Row {E::kTagResetAll, false}, Row {E::kTagBringToFront, false}, Row {E::kTagRippleDeleteRangeMode, false},
          Row {E::kTagSelectAll, true}, Row {E::kTagZoomToFit, true}, Row {E::kTagZoomToFitSelection, true}})
        EXPECT_EQ(enabled(row.tag), row.enabled) << "tag " << row.tag;
    EXPECT_TRUE(enabled(E::kTagScrubbingMode));
    EXPECT_TRUE(item.isChecked());

    // An unlocked selection enables the editing commands.
    project->unselectAllSegments();
    project->segments().front()->select();
    for (int tag : {E::kTagCut, E::kTagDelete, E::kTagResetAll, E::kTagSendToBack, E::kTagRippleDeleteRangeMode})
        EXPECT_TRUE(enabled(tag)) << "tag " << tag;

    // Ripple delete range: ticked and disabled, like the clipboard commands.
    state->setUiMode(E::kModeRippleDeleteRange);
    EXPECT_FALSE(enabled(E::kTagRippleDeleteRangeMode));
    EXPECT_TRUE(item.isChecked());
    for (int tag : {E::kTagCut, E::kTagCopy, E::kTagPaste, E::kTagSelectAll})
        EXPECT_FALSE(enabled(tag)) << "tag " << tag;
    EXPECT_TRUE(enabled(E::kTagScrubbingMode));
    EXPECT_FALSE(item.isChecked());
    state->setUiMode(E::kModeScrubbing);

    // The playhead at the start: backward disabled, forward enabled; at the end the reverse.
    state->setPlayheadPosition(project->targetTimeRangeOfGroup().start());
    EXPECT_FALSE(enabled(E::kTagPlayheadBackward));
    EXPECT_TRUE(enabled(E::kTagPlayheadForward));
    state->setPlayheadPosition(project->targetTimeRangeOfGroup().end());
    EXPECT_TRUE(enabled(E::kTagPlayheadBackward));
    EXPECT_FALSE(enabled(E::kTagPlayheadForward));

    // Zoom in stops at 1, zoom out at 0.
    state->setUiZoomLevel(1.0);
    EXPECT_FALSE(enabled(E::kTagZoomIn));
    EXPECT_TRUE(enabled(E::kTagZoomOut));
    state->setUiZoomLevel(0.0);
    EXPECT_TRUE(enabled(E::kTagZoomIn));
    EXPECT_FALSE(enabled(E::kTagZoomOut));

    // The properties item names what it will do.
    EXPECT_TRUE(enabled(E::kTagToggleProperties));
    EXPECT_EQ(item.text(), QStringLiteral("Show Properties"));

    // While the encoding overlay is up every item is disabled.
    editor->setIsEncodingOverlayVisible(true);
    for (int tag : {int(E::kTagScrubbingMode), int(E::kTagZoomToFit), int(E::kTagTogglePlay), 9999})
        EXPECT_FALSE(enabled(tag)) << "tag " << tag;
    editor->setIsEncodingOverlayVisible(false);
    EXPECT_TRUE(enabled(9999));
}

TEST_F(EditingWindowTest, ArrowKeysStepThePlayheadAndOtherKeysGoUpTheChain)
{
    open();
    const auto state = editor->userInterfaceState();
    const auto scene = editor->editingProjectScene();
    editor->setWindowKeyOverrideForTesting(1);
    scene->moveToTime(editorSeconds(1));
    ASSERT_TRUE(vktest::waitUntil([&] { return state->playheadPosition().compare(editorSeconds(1)) == 0; }, 3000));
    const double frame = editor->project()->encodingFrameDuration().seconds();
    ASSERT_GT(frame, 0.0);

    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return editor->keyDown(&event);
    };
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return std::abs(state->playheadPosition().seconds() - (1.0 + frame)) < frame / 2; }, 3000))
        << state->playheadPosition().seconds();

    plat::ModifierFlags::overrideCurrent(plat::ModifierFlags::kShift);
    EXPECT_TRUE(press(Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return std::abs(state->playheadPosition().seconds() - (1.0 - 9 * frame)) < frame / 2; }, 3000))
        << state->playheadPosition().seconds();
    // Shift with Space goes up the chain; so does Control with an arrow.
    EXPECT_FALSE(press(Qt::Key_Space, Qt::ShiftModifier));
    plat::ModifierFlags::overrideCurrent(std::nullopt);
    EXPECT_FALSE(press(Qt::Key_Left, Qt::ControlModifier));
    // The A key alone is swallowed.
    EXPECT_TRUE(press(Qt::Key_A));

    // Not the key window: the keys change nothing.
    editor->setWindowKeyOverrideForTesting(0);
    const MediaTime before = state->playheadPosition();
    EXPECT_TRUE(press(Qt::Key_Right));
    editor->hotkeyMoveToEndPressed();
    editorSpin(300);
    EXPECT_EQ(state->playheadPosition().compare(before), 0);

    // Edits: the next edge after the playhead, else the project's end.
    editor->setWindowKeyOverrideForTesting(1);
    const auto project = editor->project();
    const MediaTime end = project->targetTimeRangeOfGroup().end();
    editor->gotoNextEdit(nullptr);
    EXPECT_TRUE(vktest::waitUntil([&] { return state->playheadPosition().compare(end) == 0; }, 3000));
    editor->gotoNextEdit(nullptr);
    EXPECT_EQ(state->playheadPosition().compare(end), 0);
    editor->gotoPreviousEdit(nullptr);
    EXPECT_TRUE(vktest::waitUntil([&] { return state->playheadPosition().compare(MediaTime::zero()) == 0; }, 3000));

    // A right-hand edge shows the frame before it.
    editor->movePlayheadToThisTime(editorSeconds(1), true);
    EXPECT_NEAR(state->playheadPosition().seconds(), 0.999, 1e-6);
}

TEST_F(EditingWindowTest, TheLayoutManagerAnimatesOnlyOutsideResizes)
{
    open();
    const auto manager = editor->mainLayoutManager();
    ASSERT_TRUE(manager);
    EXPECT_FALSE(QLXNoAnimateConstraintLayoutManager::layoutManager()->allowAnimation());
    QWidget *window = windowController->window();
    window->resize(window->width() + 40, window->height());
    ASSERT_TRUE(vktest::waitUntil([&] { return manager->allowAnimation(); }, 3000))
        << "a burst of resizes ends 250 ms after the last";
    editor->windowWillStartLiveResize(window);
    EXPECT_FALSE(manager->allowAnimation());
    editor->windowDidEndLiveResize(window);
    EXPECT_TRUE(manager->allowAnimation());
}

// The application: launched with the real recent-recordings manager, the
// list's edit button opens the recording in the editing window, which then
// is the application's current window; going back to the main window closes
// the editor and saves its last change.
TEST_F(EditingWindowTest, TheListsEditButtonOpensTheEditingWindowInTheApplication)
{
    const auto manager = RecentRecordingsManager::sharedManager();
    ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 20000));
    manager->addRecentRecording(recording);
    AppDelegate::Services services;
    services.recentRecordings = [manager] { return manager; };
    auto delegate = std::make_unique<AppDelegate>(services);
    delegate->setAlertRunner([](const QString &, const QString &, const QStringList &) { return 1000; });
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->mainWindowController());
    AppDelegate *app = delegate.get();
    EditingWindowOpener::setOpener(
        [app](const std::shared_ptr<RecentRecording> &r) { app->showEditingWindowForProject(r); });

    // The "Recent Recordings" command shows the list at the button.
    QAction *listItem = delegate->menuItemWithTag(AppDelegate::kTagRecentRecordings);
    ASSERT_TRUE(listItem);
    listItem->trigger();
    VortiqMainWindowController *main = delegate->mainWindowController();
    ASSERT_TRUE(vktest::waitUntil([&] { return main->isRecentRecordingsPopoverShown(); }, 3000));
    const auto list = main->recentRecordingsController();
    ASSERT_TRUE(vktest::waitUntil([&] { return list->recentRecordingsTableView()->rowCount() == 1; }, 5000));
    auto *cell = dynamic_cast<RecentRecordingsNormalTableCellView *>(
        list->recentRecordingsTableView()->cellWidget(0, 0));
    ASSERT_TRUE(cell);
    cell->editButton()->click();

    ASSERT_TRUE(vktest::waitUntil([&] { return delegate->editingViewController() != nullptr; }, 10000));
    const auto opened = delegate->editingViewController();
    EXPECT_EQ(opened->recentRecording(), recording);
    EXPECT_TRUE(delegate->editingWindowController()->window()->isVisible());
    EXPECT_FALSE(main->isWindowVisible());
    EXPECT_FALSE(delegate->isInMainWindowMode());
    ASSERT_TRUE(vktest::waitUntil([&] { return opened->saveTimer() != nullptr; }, 20000));

    // The editor's menus: validated by the editor while it is current.
    QAction *zoomIn = delegate->menuItemWithTag(EditingViewController::kTagZoomIn);
    ASSERT_TRUE(zoomIn);
    opened->userInterfaceState()->setUiZoomLevel(1.0);
    EXPECT_FALSE(delegate->validateMenuItem(zoomIn));
    opened->userInterfaceState()->setUiZoomLevel(0.5);
    EXPECT_TRUE(delegate->validateMenuItem(zoomIn));

    // The Editor menu's share menu lists the services for the open editor.
    QMenu *editorMenu = nullptr;
    for (QMenu *menu : delegate->mainMenus())
        if (MenuChecker::tagOfItem(menu->menuAction()) == EditingViewController::kTagEditorMenu)
            editorMenu = menu;
    ASSERT_TRUE(editorMenu);
    QMenu *share = editorMenu->findChild<QMenu *>(QStringLiteral("shareMenu"));
    ASSERT_TRUE(share);
    Q_EMIT share->aboutToShow();
    ASSERT_FALSE(share->actions().isEmpty());
    EXPECT_TRUE(share->actions().front()->isEnabled());

    // Back to the main window: the editor cleans up, keeping its change.
    opened->saveEditingProjectSometimeVerySoon();
    const int saves = opened->savesMade();
    delegate->showMainWindow();
    EXPECT_EQ(opened->savesMade(), saves + 1);
    EXPECT_FALSE(opened->project());
    EXPECT_FALSE(delegate->editingViewController());
    EXPECT_TRUE(main->isWindowVisible());
    EXPECT_TRUE(delegate->isInMainWindowMode());
    Q_EMIT share->aboutToShow();
    ASSERT_FALSE(share->actions().isEmpty());
    EXPECT_FALSE(share->actions().front()->isEnabled()) << "without an editor nothing is shared";
    EditingWindowOpener::setOpener(nullptr);
    delegate.reset();
}

// An editor that cannot open the recording is never made current: its
// error is shown and the window that was current stays (the main window,
// also when another editor was open before).
TEST_F(EditingWindowTest, ARefusedRecordingLeavesTheCurrentWindow)
{
    const auto manager = RecentRecordingsManager::sharedManager();
    ASSERT_TRUE(vktest::waitUntil([&] { return !manager->isLoadingRecordings(); }, 20000));
    AppDelegate::Services services;
    services.recentRecordings = [manager] { return manager; };
    auto delegate = std::make_unique<AppDelegate>(services);
    QStringList alerts;
    delegate->setAlertRunner([&alerts](const QString &message, const QString &, const QStringList &) {
        alerts << message;
        return 1000;
    });
    delegate->applicationDidFinishLaunching();
    VortiqMainWindowController *main = delegate->mainWindowController();
    ASSERT_TRUE(main);
    ASSERT_TRUE(vktest::waitUntil([&] { return main->isWindowVisible(); }, 3000));
    // The editor refuses a recording whose project was never loaded.
    const auto unloaded = RecentRecording::projectWithPreset(
        preset, editorMovie(folder.path(), QStringLiteral("refused.mp4"), 1), QDateTime::currentDateTimeUtc());

    delegate->showEditingWindow(unloaded, nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front(), QStringLiteral("The recording's project is not loaded."));
    EXPECT_TRUE(delegate->isInMainWindowMode());
    EXPECT_TRUE(main->isWindowVisible());
    EXPECT_FALSE(delegate->editingViewController());
    EXPECT_FALSE(delegate->editingWindowController());
    EXPECT_TRUE(delegate->menuItemWithTag(AppDelegate::kTagSimpleMode)->isVisible());

    // From an open editor: the refused one is not shown and the main window
    // comes back.
    delegate->showEditingWindow(recording, recording->editingProject());
    ASSERT_TRUE(delegate->editingViewController());
    EXPECT_FALSE(delegate->isInMainWindowMode());
    delegate->showEditingWindow(unloaded, nullptr);
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_FALSE(delegate->editingViewController());
    EXPECT_TRUE(delegate->isInMainWindowMode());
    EXPECT_TRUE(main->isWindowVisible());
    delegate.reset();
}

// The no-animation layout manager and the palettes' button cell.
TEST(EditingWindowPiecesTest, TheLayoutManagerSuppressesAnimationForItsPassOnly)
{
    VK_REQUIRE_DISPLAY();
    auto root = plat::Layer::layer();
    root->setFrame(QRectF(0, 0, 200, 100));
    auto child = plat::Layer::layer();
    child->setFrame(QRectF(0, 0, 20, 20));
    root->addSublayer(child);
    const auto manager = QLXNoAnimateConstraintLayoutManager::layoutManager();
    EXPECT_FALSE(manager->allowAnimation());
    plat::Transaction::flush();

    const auto layOutAt = [&](double x, bool allow) {
        manager->setAllowAnimation(allow);
        child->removeAllAnimations();
        child->setConstraints({plat::LayoutConstraint::constraint(
            plat::LayoutConstraint::MinX, QStringLiteral("superlayer"), plat::LayoutConstraint::MinX, x)});
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(false);
        manager->layoutSublayersOfLayer(*root);
        // The rest of the transaction keeps its own setting.
        EXPECT_FALSE(plat::Transaction::disableActions());
        plat::Transaction::commit();
        return !child->animationKeys().isEmpty();
    };
    EXPECT_FALSE(layOutAt(30, false)) << "without animation the frame jumps";
    EXPECT_EQ(child->frame().x(), 30);
    EXPECT_TRUE(layOutAt(60, true)) << "with animation the move animates";
}

TEST(EditingWindowPiecesTest, TheButtonCellDrawsItsBezelInsetAndFillsByState)
{
    VK_REQUIRE_DISPLAY();
    EXPECT_EQ(EditingViewButtonCell::bezelRectForFrame(QRectF(0, 0, 100, 30)), QRectF(7.5, 4.5, 85, 20));
    QPushButton button(QStringLiteral("Encode"));
    auto *cell = new EditingViewButtonCell(&button);
    button.resize(100, 30);
    cell->setNormalBackgroundColor(QColor(38, 38, 38));
    cell->setHighlightBackgroundColor(Qt::red);
    cell->setHighlightTextColor(Qt::white);
    cell->setNormalTextColor(Qt::lightGray);
    cell->setBorderColour(Qt::darkGray);
    EXPECT_STREQ(button.metaObject()->className(), "QPushButton") << "palettes lay it out as a plain button";

    const auto render = [&] {
        QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cell->drawInto(painter);
        return image;
    };
    QImage normal = render();
    EXPECT_EQ(normal.pixelColor(2, 15).alpha(), 0) << "outside the bezel nothing is drawn";
    EXPECT_EQ(normal.pixelColor(12, 8), QColor(38, 38, 38));
    EXPECT_EQ(cell->currentTextColourBasedOnState(), QColor(Qt::lightGray));

    button.setDown(true);
    EXPECT_EQ(cell->currentFillColourBasedOnState(), QColor(Qt::red));
    EXPECT_EQ(cell->currentTextColourBasedOnState(), QColor(Qt::white));
    QImage highlighted = render();
    EXPECT_EQ(highlighted.pixelColor(12, 8), QColor(Qt::red));

    // Shown: a state colour redraws the button, the border colour alone does not.
    button.setDown(false);
    button.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return cell->paintCount() > 0; }, 3000));
    editorSpin(100);
    const int painted = cell->paintCount();
    cell->setBorderColour(Qt::blue);
    editorSpin(150);
    EXPECT_EQ(cell->paintCount(), painted);
    cell->setNormalBackgroundColor(Qt::green);
    EXPECT_TRUE(vktest::waitUntil([&] { return cell->paintCount() > painted; }, 3000));
}

TEST_F(EditingWindowTest, ThePalettesAreBuiltOnceAndFollowTheMode)
{
    // Asked before the palette exists, the icon state takes effect once it does.
    windowController = std::dynamic_pointer_cast<EditingWindowController>(
        Storyboard::storyboardWithName(EditingWindowController::kStoryboardName)->instantiateInitialController());
    ASSERT_TRUE(windowController);
    editor = std::dynamic_pointer_cast<EditingViewController>(windowController->contentViewController());
    editor->view();
    editor->updatePropertiesIconState(1);
    windowController->window()->resize(1100, 800);
    windowController->showWindow();
    plat::ErrorPtr error;
    ASSERT_TRUE(editor->setRecentRecording(recording, &error)) << editorText(error);
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->saveTimer() != nullptr; }, 20000));

    ToolPalette *tools = editor->toolPalette();
    ToolPalette *sharing = editor->sharingPalette();
    ASSERT_TRUE(tools && sharing);
    EXPECT_EQ(tools->numItems(), 7);
    EXPECT_EQ(tools->parentWidget(), editor->topLevelTrackViewController()->toolsView());
    ToolPaletteItem *properties = sharing->itemWithIdentifier(QStringLiteral("showProperties"));
    ASSERT_TRUE(properties);
    EXPECT_TRUE(vktest::waitUntil([&] { return properties->state() == 1; }, 2000));
    ASSERT_TRUE(editor->encodeButton());
    EXPECT_TRUE(editor->encodeButton()->isEnabled());

    // A fresh editor scrubs with the arrow on; a second set-up adds nothing.
    const auto state = editor->userInterfaceState();
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeScrubbing);
    EXPECT_EQ(tools->itemWithIdentifier(QStringLiteral("arrow"))->state(), 1);
    editor->setupToolAndSharingPalettes();
    EXPECT_EQ(tools->numItems(), 7);

    // The oval tool: creation mode with ovals; the mode selects the tool.
    tools->itemWithIdentifier(QStringLiteral("createOvalShape"))->click();
    EXPECT_EQ(state->uiMode(), EditingViewController::kModeObjectCreation);
    EXPECT_EQ(editor->typeOfShapeToCreate(), EditingViewController::kShapeOval);
    EXPECT_EQ(tools->itemWithIdentifier(QStringLiteral("createOvalShape"))->state(), 1);
    state->setUiMode(EditingViewController::kModeScrubbing);
    EXPECT_EQ(tools->itemWithIdentifier(QStringLiteral("arrow"))->state(), 1);
    EXPECT_EQ(tools->itemWithIdentifier(QStringLiteral("createOvalShape"))->state(), 0);
    // The blade mode has no tool here: the selection stays.
    state->setUiMode(EditingViewController::kModeBlade);
    EXPECT_EQ(tools->itemWithIdentifier(QStringLiteral("arrow"))->state(), 1);
    state->setUiMode(EditingViewController::kModeScrubbing);

    // Encode without an encoder: one request, refused, and the button comes back.
    RecentRecording::setEncoderMaker(nullptr);
    editor->encodeButton()->click();
    editor->encodeButton()->click();
    ASSERT_TRUE(vktest::waitUntil([&] { return editor->lastEncodingError() != nullptr; }, 10000));
    EXPECT_TRUE(vktest::waitUntil([&] { return editor->encodeButton()->isEnabled(); }, 3000));
    EXPECT_TRUE(editor->project()) << "a refused encoding leaves the editor open";

    // "Close" closes the editor as the window's close does.
    QPushButton *close = sharing->findChild<QPushButton *>(QStringLiteral("finishEditing"));
    ASSERT_TRUE(close);
    close->click();
    EXPECT_TRUE(editor->returningToKelvane());
    EXPECT_FALSE(editor->project());
}

TEST_F(EditingWindowTest, DragsOnTheTimelineStopPlaybackAndShowTheDraggedEdge)
{
    open();
    const auto state = editor->userInterfaceState();
    const auto scene = editor->editingProjectScene();
    const auto segments = editor->project()->segments();
    state->setPlayheadPosition(editorSeconds(0.5));
    scene->play();
    ASSERT_TRUE(vktest::waitUntil([&] { return scene->playing(); }, 3000));
    editor->startedDragOfSegments(segments, editorSeconds(1), TrackDragManager::kDragModeEndEdge);
    EXPECT_TRUE(vktest::waitUntil([&] { return !scene->playing(); }, 3000)) << "a drag stops playback";

    // The right edge shows the last frame inside it; the model's playhead stays.
    editor->segmentsDragged(segments, editorSeconds(1.5), TrackDragManager::kDragModeEndEdge);
    EXPECT_NEAR(state->playheadPosition().seconds(), 1.499, 1e-6);
    editor->segmentsDragged(segments, editorSeconds(1.25), TrackDragManager::kDragModeMove);
    EXPECT_NEAR(state->playheadPosition().seconds(), 1.25, 1e-6);
    editor->endedDragOfSegments(segments, editorSeconds(1.25), TrackDragManager::kDragModeMove);
    EXPECT_GT(std::abs(state->playheadPosition().seconds() - 1.25), 1e-3)
        << "after the drag the model's playhead shows";

    // Every group report flags an autosave.
    const int saves = editor->savesMade();
    editor->mediaGroupSegmentZOrderModified(segments, editor->project(), nullptr);
    EXPECT_TRUE(editor->doSaveSoon());
    EXPECT_TRUE(vktest::waitUntil([&] { return editor->savesMade() > saves; }, 6000));
}

// The editor's share menu (in its right-click menu): the sharing manager's
// services, listed afresh at each opening, enabled while the movie can be
// used; an item shares the recording's movie with its service.
TEST_F(EditingWindowTest, TheShareMenuListsTheServicesAndSharesTheMovie)
{
    const auto opener = std::make_shared<plat::RecordingOpener>();
    plat::Opener::setShared(opener);
    open();
    QMenu *share = editor->shareMenu();
    ASSERT_TRUE(share);
    EXPECT_TRUE(editor->customRightClickContextMenuOutlet()->actions().contains(share->menuAction()));

    const auto itemTitles = [share] {
        QStringList titles;
        for (QAction *item : share->actions()) {
            EXPECT_EQ(MenuChecker::tagOfItem(item), EditingViewController::kTagShareItem);
            titles << item->text();
        }
        return titles;
    };
    const QStringList services = SharingManager::sharedManager()->videoSharingServiceTitles();
    ASSERT_TRUE(services.contains(QStringLiteral("Animated GIF")));
    for (int opening = 0; opening < 2; ++opening) {
        Q_EMIT share->aboutToShow();
        EXPECT_EQ(itemTitles(), services) << "opening " << opening << " lists each service once";
    }
    QAction *gif = nullptr;
    for (QAction *item : share->actions()) {
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        if (item->text() == QStringLiteral("Animated GIF"))
            gif = item;
    }
    ASSERT_TRUE(gif);
    gif->trigger();
    Q_EMIT share->aboutToHide();
    const QString gifPath = QDir(folder.path()).filePath(QStringLiteral("edit.gif"));
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            for (const auto &request : opener->requests())
                if (request.kind == plat::RecordingOpener::Kind::Reveal)
                    return true;
            return false;
        },
        60000))
        << "the animated image was never revealed";
    EXPECT_TRUE(QFileInfo(gifPath).size() > 0);
    EXPECT_EQ(opener->requests().back().paths, QStringList {gifPath});
    EXPECT_TRUE(editor->project()) << "sharing from the editor keeps it open";

    // A movie that is gone cannot be shared: the items are disabled.
    ASSERT_TRUE(QFile::remove(QDir(folder.path()).filePath(QStringLiteral("edit.mp4"))));
    Q_EMIT share->aboutToShow();
    EXPECT_EQ(itemTitles(), services);
    for (QAction *item : share->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    plat::Opener::setShared(nullptr);
}
