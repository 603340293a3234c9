// The live preview with the real recording controller on the test X server:
// the live scene's picture read back from the preview's host view (a red
// image watermark, then a green one dropped onto the preview), the overlays'
// commands with undo on the live project, the placement that decides when
// the capture preview runs, and the preview's reported desktop position.
#include "UI/Preview/KelvaneOSGView.h"
#include "UI/Preview/PreviewContainerView.h"
#include "UI/Preview/ProjectPreviewViewWithActions.h"
#include "UI/Preview/ProjectPreviewWindowController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewServices.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/UI/MenuChecker.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/UndoManager.h"

#include "tests/support/VkTest.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString previewPicture(const QTemporaryDir &dir, const QString &name, const QColor &colour)
{
    QImage image(QSize(120, 80), QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Pixels of the host view's last frame close to the colour.
int pixelsLike(OSGHostView *host, const QColor &colour)
{
    if (!host)
        return 0;
    const QImage frame = host->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2) {
            const QColor c = frame.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

class RecordingHost : public PreviewViewHost
{
public:
    void previewWillJoinView() override { calls << QStringLiteral("join"); }
    void previewDidLeaveView() override { calls << QStringLiteral("leave"); }
    QStringList calls;
};

class LivePreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(folder.isValid());
        KelvaneOSGView::registerSceneViewInterface();
        RecordingController::setAlertRunner([this](const RecordingController::Alert &alert, bool *) {
            alerts << alert.message;
            return alertAnswer;
        });
        RecordingController::setErrorPresenter(
            [this](const plat::ErrorPtr &error) { presented << (error ? error->localizedDescription() : QString()); });
        QObject::connect(&modalCloser, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        modalCloser.start(100);
        red = previewPicture(folder, QStringLiteral("red.png"), QColor(230, 20, 20));
        green = previewPicture(folder, QStringLiteral("green.png"), QColor(20, 220, 20));
        preset = Preset::initWithName(QStringLiteral("Preview"));
        preset->setCaptureFromDisplay(true);
        preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
        preset->setSelectedArea(QRectF(0, 0, 320, 240));
        preset->setRecordCamera(false);
        preset->setRecordApplicationAudio(false);
        preset->setRecordAudioInputDevice(false);
        preset->setUseImageWatermark(true);
        preset->setWatermarkImage(BookmarkablePath::bookmarkablePathFromString(red));
        preset->setUseTextWatermark(true);
        preset->setWatermarkText(QStringLiteral("Draft"));
        preset->setUseTimestampWatermark(true);
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
        controller = RecordingController::create();
        bool switched = false;
        controller->switchPresetsAndSyncState(preset, [&](bool, const plat::ErrorPtr &) { switched = true; });
        ASSERT_TRUE(
            vktest::waitUntil([&] { return switched || controller->superQueue()->operationCount() == 0; }, 20000));
    }

    void TearDown() override
    {
        ProjectPreviewWindowController::releaseSharedPreviewWindow();
        if (controller) {
            vktest::waitUntil([&] { return controller->superQueue()->operationCount() == 0; }, 20000);
            bool done = false;
            controller->asyncCleanUp([&done] { done = true; });
            EXPECT_TRUE(vktest::waitUntil([&] { return done; }, 20000)) << "tear-down never finished";
        }
        VortiqKelvanePreferences::defaultController().setPreviewWindowIsDocked(true);
        RecordingController::setAlertRunner(nullptr);
        RecordingController::setErrorPresenter(nullptr);
    }

    std::shared_ptr<ProjectPreviewWindowController> preview(bool docked)
    {
        VortiqKelvanePreferences::defaultController().setPreviewWindowIsDocked(docked);
        return ProjectPreviewWindowController::sharedPreviewWindowWithRecordingController(controller, true);
    }
    // Detached and shown: the live scene's view inside the preview.
    std::shared_ptr<ProjectPreviewWindowController> showingPreview()
    {
        auto window = preview(false);
        window->setupPreviewStateOnRecordControllerAndMaybeShowPreview();
        EXPECT_TRUE(vktest::waitUntil(
            [&] { return window->previewViewActionButtonContainer()->theOSGView() != nullptr; }, 30000))
            << "the live scene's view never reached the preview";
        return window;
    }
    std::shared_ptr<Project> live() const
    {
        const auto scene = controller->recordingSceneAndProject();
        return scene ? scene->project() : nullptr;
    }
    std::shared_ptr<BasicSegment> named(const QString &name) const
    {
        return live() ? live()->lookupSegmentWithName(name) : nullptr;
    }

    QTemporaryDir folder;
    QTimer modalCloser;
    QString red;
    QString green;
    std::shared_ptr<Preset> preset;
    std::shared_ptr<RecordingController> controller;
    QStringList alerts;
    QStringList presented;
    int alertAnswer = 1000;
};

} // namespace

TEST_F(LivePreviewTest, ThePreviewShowsTheLiveSceneAndTakesADroppedWatermark)
{
    auto window = showingPreview();
    ProjectPreviewViewWithActions *view = window->previewViewActionButtonContainer();
    OSGHostView *host = view->theOSGView();
    ASSERT_TRUE(host);
    auto *kelvane = dynamic_cast<KelvaneOSGView *>(host);
    ASSERT_TRUE(kelvane) << "scene views are the application's own";
    EXPECT_EQ(kelvane->previewWindowEventTap(), window);
    EXPECT_EQ(kelvane->focusPolicy(), Qt::NoFocus) << "the arrow keys stay with the preview view";
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_TRUE(window->lastShouldShowFlag());
    EXPECT_TRUE(controller->recordingPreviewEnabled());
    EXPECT_TRUE(vktest::waitUntil([&] { return pixelsLike(host, QColor(230, 20, 20)) > 50; }, 20000))
        << "the red image watermark is drawn in the preview";
    EXPECT_EQ(pixelsLike(host, QColor(20, 220, 20)), 0);

    // A file that is no image is refused; several files: the first counts.
    QMimeData notAnImage;
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    notAnImage.setUrls({QUrl::fromLocalFile(text)});
    PreviewContainerView *container = window->previewContainerView();
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->draggingEntered(&notAnImage)) << "a live preset takes drags";
    EXPECT_FALSE(container->performDragOperation(&notAnImage));
    EXPECT_TRUE(alerts.isEmpty());

    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(green), QUrl::fromLocalFile(red)});
    EXPECT_TRUE(container->performDragOperation(&drop));
    EXPECT_EQ(alerts, QStringList {QStringLiteral("Replace existing watermark image?")});
    EXPECT_EQ(QFileInfo(preset->watermarkImage()->path()).fileName(), QStringLiteral("green.png"));
    EXPECT_TRUE(preset->useImageWatermark());
    EXPECT_TRUE(vktest::waitUntil([&] { return pixelsLike(host, QColor(20, 220, 20)) > 50; }, 20000))
        << "the dropped image is drawn in the preview";

    // "No" keeps the image in use and still takes the drop.
    alertAnswer = 1001;
    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(red)});
    EXPECT_TRUE(container->performDragOperation(&again));
    EXPECT_EQ(QFileInfo(preset->watermarkImage()->path()).fileName(), QStringLiteral("green.png"));

    // Switched off, the watermark is replaced without a question.
    preset->setUseImageWatermark(false);
    alerts.clear();
    EXPECT_TRUE(container->performDragOperation(&again));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(QFileInfo(preset->watermarkImage()->path()).fileName(), QStringLiteral("red.png"));
    EXPECT_TRUE(preset->useImageWatermark());
}

TEST_F(LivePreviewTest, DeletingOverlaysSwitchesThePresetOffWithUndo)
{
    auto window = showingPreview();
    ProjectPreviewViewWithActions *view = window->previewViewActionButtonContainer();
    const auto project = live();
    ASSERT_TRUE(project);
    const auto undo = project->undoManager();
    ASSERT_TRUE(undo);
    EXPECT_EQ(controller->liveProjectUndoManager(), undo) << "the main window's Undo reaches these steps";
    undo->removeAllActions();

    // Nothing that can be deleted selected: no step.
    project->unselectAllSegments();
    project->selectSegments({named(kKelvaneSegmentScreen)});
    undo->removeAllActions();
    view->deleteSelection();
    EXPECT_FALSE(undo->canUndo());

    project->unselectAllSegments();
    project->selectSegments({named(kKelvaneSegmentTextWatermark)});
    view->deleteSelection();
    EXPECT_FALSE(preset->useTextWatermark());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete Text Watermark"));
    undo->undo();
    EXPECT_TRUE(preset->useTextWatermark());
    undo->redo();
    EXPECT_FALSE(preset->useTextWatermark());
    undo->undo();

    project->unselectAllSegments();
    project->selectSegments({named(kKelvaneSegmentImageWatermark), named(kKelvaneSegmentTimestampWatermark)});
    ASSERT_EQ(project->selectedSegments().size(), 2u);
    view->deleteSelection();
    EXPECT_FALSE(preset->useImageWatermark());
    EXPECT_FALSE(preset->useTimestampWatermark());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete Objects"));
    undo->undo();
    EXPECT_TRUE(preset->useImageWatermark()) << "one step brings both back";
    EXPECT_TRUE(preset->useTimestampWatermark());
}

TEST_F(LivePreviewTest, ArrowKeysNudgeWithoutUndoAndMenusFollowTheSelection)
{
    auto window = showingPreview();
    ProjectPreviewViewWithActions *view = window->previewViewActionButtonContainer();
    const auto project = live();
    ASSERT_TRUE(project);
    project->undoManager()->removeAllActions();
    const auto mark = named(kKelvaneSegmentImageWatermark);
    ASSERT_TRUE(mark);
    project->unselectAllSegments();

    QMenu *menu = view->contextMenu();
    const auto itemWithTag = [menu](int tag) -> QAction * {
        for (QAction *item : menu->actions())
            if (MenuChecker::tagOfItem(item) == tag)
                return item;
        return nullptr;
    };
    const struct
    {
        int tag;
        bool withoutSelection;
        bool withSelection;
    } rows[] = {{405, false, true}, {501, false, true}, {503, false, true}, {407, true, true},
                {410, true, true},  {416, true, true},  {411, false, false}};
    for (const auto &row : rows)
        EXPECT_EQ(view->validateMenuItem(itemWithTag(row.tag)), row.withoutSelection) << row.tag;
    QAction *properties = itemWithTag(ProjectPreviewViewWithActions::kTagToggleProperties);
    EXPECT_TRUE(view->validateMenuItem(properties));
    EXPECT_EQ(properties->text(), QStringLiteral("Show Properties"));

    project->selectSegments({mark});
    for (const auto &row : rows)
        EXPECT_EQ(view->validateMenuItem(itemWithTag(row.tag)), row.withSelection) << row.tag;
    preset->setVisualiseKeyPresses(true);
    EXPECT_TRUE(view->validateMenuItem(itemWithTag(ProjectPreviewViewWithActions::kTagSelectKeypressSegment)))
        << "captures a display and shows key presses";
    preset->setVisualiseKeyPresses(false);
    window->showPropertiesWindow();
    view->validateMenuItem(properties);
    EXPECT_EQ(properties->text(), QStringLiteral("Hide Properties"));
    window->togglePropertiesWindow();
    EXPECT_FALSE(window->propertiesWindowIsVisible());

    const double beforeX = mark->translation()->x();
    const double beforeZ = mark->translation()->z();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(mark->translation()->x(), beforeX + 9.0);
    EXPECT_DOUBLE_EQ(mark->translation()->z(), beforeZ + 1.0) << "up moves along the scene's vertical axis";
    EXPECT_FALSE(project->undoManager()->canUndo()) << "nudges are not undone";

    view->resetAll();
    EXPECT_TRUE(project->selectedSegments().empty()) << "resetting all ends with nothing selected";
}

TEST_F(LivePreviewTest, PlacementDecidesWhenTheCapturePreviewRuns)
{
    auto window = preview(true);
    auto host = std::make_shared<RecordingHost>();
    window->setPreviewViewHost(host);
    EXPECT_EQ(window->previewButtonText(), QStringLiteral("Detach"));
    EXPECT_EQ(window->previewButtonToolTip(), QStringLiteral("Show the preview in a separate window."));
    window->setupPreviewStateOnRecordControllerAndMaybeShowPreview();
    EXPECT_FALSE(window->window()->isVisible()) << "docked at launch: no window";
    EXPECT_FALSE(window->lastShouldShowFlag());
    EXPECT_FALSE(controller->recordingPreviewEnabled());

    // The Visuals tab's place appears: the preview runs there.
    QWidget tab;
    auto *tabLayout = new QVBoxLayout(&tab);
    auto *place = new QWidget;
    place->setObjectName(QStringLiteral("layoutView"));
    tabLayout->addWidget(place);
    tab.resize(480, 360);
    tab.show();
    window->dockedViewWillAppear(place);
    EXPECT_TRUE(window->lastShouldShowFlag());
    ASSERT_TRUE(
        vktest::waitUntil([&] { return window->previewViewActionButtonContainer()->theOSGView() != nullptr; }, 30000));
    EXPECT_EQ(window->previewViewActionButtonContainer()->parentWidget(), place);
    EXPECT_TRUE(controller->recordingPreviewEnabled());

    // The reported position is the host view's place on the desktop.
    PreviewContainerView *container = window->previewContainerView();
    ASSERT_TRUE(container);
    ASSERT_TRUE(vktest::waitUntil([&] { return container->osgHostView()->isVisible(); }, 5000));
    vktest::spinEventLoop(200);
    OSGHostView *hostView = container->osgHostView();
    const QPointF topLeft = hostView->mapToGlobal(QPointF(0, 0));
    const QPointF bottomRight = hostView->mapToGlobal(QPointF(hostView->width(), hostView->height()));
    const auto displays = plat::ScreenList::shared().current();
    const QRectF expected =
        QRectF(displays->desktopPointFromLogical(topLeft), displays->desktopPointFromLogical(bottomRight)).normalized();
    EXPECT_EQ(container->previewPosition(), expected);
    EXPECT_FALSE(container->previewPosition().isEmpty());
    PreviewContainerView loose(nullptr, controller);
    EXPECT_EQ(loose.previewPosition(), QRectF()) << "not in a window: the zero rectangle";

    // Leaving the tab turns the preview off and closes the properties panel;
    // coming back turns it on and reopens the panel.
    window->showPropertiesWindow();
    ASSERT_TRUE(window->propertiesWindowIsVisible());
    window->dockedViewWillDisappear(place);
    EXPECT_FALSE(window->lastShouldShowFlag());
    EXPECT_FALSE(window->propertiesWindowIsVisible());
    EXPECT_TRUE(window->reopenPropertiesUponRestoration());
    window->dockedViewWillAppear(place);
    EXPECT_TRUE(window->lastShouldShowFlag());
    EXPECT_TRUE(window->propertiesWindowIsVisible());

    // Detaching: the window shows it, whatever the tab does.
    window->togglePreviewAttachment();
    EXPECT_FALSE(window->docked());
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->previewViewActionButtonContainer()->parentWidget(), window->windowContentView());
    EXPECT_EQ(window->previewViewActionButtonContainer()->detachButton()->text(), QStringLiteral("Reattach"));
    EXPECT_EQ(host->calls, QStringList {QStringLiteral("leave")});
    window->dockedViewWillDisappear(place);
    EXPECT_TRUE(window->lastShouldShowFlag());

    // While the application hides its main window nothing is switched.
    window->mainWindowIsBeingHidden();
    EXPECT_FALSE(window->propertiesWindowIsVisible());
    window->window()->hide();
    window->enableOrDisablePreviewBasedOnVisualState();
    EXPECT_TRUE(window->lastShouldShowFlag());
    window->mainWindowIsBeingRestored();
    EXPECT_TRUE(window->propertiesWindowIsVisible()) << "the panel that was open comes back";
    window->makePreviewWindowVisible();

    // Closing the detached window docks the preview again.
    window->window()->close();
    EXPECT_TRUE(window->docked());
    EXPECT_EQ(host->calls, (QStringList {QStringLiteral("leave"), QStringLiteral("join")}));
    EXPECT_EQ(window->previewViewActionButtonContainer()->detachButton()->text(), QStringLiteral("Detach"));
    ASSERT_TRUE(vktest::waitUntil([&] { return !window->lastShouldShowFlag(); }, 3000))
        << "docked with the tab hidden: off";
    EXPECT_TRUE(presented.isEmpty()) << presented.join('\n').toStdString();
}

TEST_F(LivePreviewTest, ClicksInTheSceneOpenThePropertiesOrTheMenuOnceTheSceneRedraws)
{
    auto window = showingPreview();
    ProjectPreviewViewWithActions *view = window->previewViewActionButtonContainer();
    auto *host = dynamic_cast<KelvaneOSGView *>(view->theOSGView());
    ASSERT_TRUE(host);
    const auto tap = host->previewWindowEventTap();
    ASSERT_TRUE(tap);
    const auto project = live();
    ASSERT_TRUE(project);
    project->unselectAllSegments();
    const QPointF inside(host->width() / 2.0, host->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, host->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(tap->mouseDownFromOSGView(&press, 1)) << "a single click is the scene's";
    EXPECT_TRUE(tap->mouseDownFromOSGView(&press, 2)) << "a double click is consumed";
    vktest::spinEventLoop(300);
    EXPECT_FALSE(window->propertiesWindowIsVisible()) << "nothing selected yet";

    // The selection reaches the panel with the live scene's next redraw.
    project->selectSegments({named(kKelvaneSegmentTextWatermark)});
    host->update();
    ASSERT_TRUE(vktest::waitUntil([&] { return window->propertiesWindowIsVisible(); }, 10000));
    EXPECT_EQ(window->propertiesCommon()->propertiesViewController()->getSelectedObjects().size(), 1u);
    window->togglePropertiesWindow();

    // A right click offers the preview's menu after the scene has redrawn.
    QMouseEvent right(QEvent::MouseButtonPress, inside, host->mapToGlobal(inside), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    tap->rightMouseDownFromOSGView(&right);
    host->update();
    ASSERT_TRUE(vktest::waitUntil([&] { return view->contextMenu()->isVisible(); }, 10000));
    view->contextMenu()->close();
}
