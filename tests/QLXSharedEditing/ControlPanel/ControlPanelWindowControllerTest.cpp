// The recording control panel on the test X server, driven by a scripted
// recording controller: texts, light and controls per status and camera
// state, the set-up lines, the polls and their timers, showing without
// taking the keyboard, and where the layout puts the controls.
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelViewController.h"
#include "tests/QLXSharedEditing/ControlPanel/ScriptedControlPanelSource.h"
#include "tests/support/VkTest.h"

#include "QLXShared/Source/Windowing/TransparentWindow.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ControlPanelTestParts
{
    ControlPanelTestParts(bool rightHandSide = true)
    {
        glue = ControlPanelGlue::controlPanelGlueWithSource(source);
        source->glue = glue;
        panel = ControlPanelWindowController::controlPanelControllerWithSource(source, "Vortiq Kelvane Control Panel",
                                                                               rightHandSide);
        glue->registerControlPanel(panel);
        settlePanel();
    }
    ~ControlPanelTestParts()
    {
        if (panel->window()->isVisible())
            panel->hide();
    }
    static void settlePanel() { vktest::spinEventLoop(30); }
    void status(unsigned s)
    {
        panel->recordingStatusDidChange(s);
        settlePanel();
    }
    void camera(unsigned c)
    {
        panel->cameraStatusDidChange(c);
        settlePanel();
    }
    void setUp(const QVariantMap &d)
    {
        panel->initialRecordingPropertiesDidChange(d);
        settlePanel();
    }
    std::shared_ptr<ScriptedControlPanelSource> source = std::make_shared<ScriptedControlPanelSource>();
    std::shared_ptr<ControlPanelGlue> glue;
    std::shared_ptr<ControlPanelWindowController> panel;
};

double panelAlpha(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QRect panelRectInContent(QWidget *widget, QWidget *content)
{
    return QRect(widget->mapTo(content, QPoint(0, 0)), widget->size());
}

void clickPanelButton(QWidget *button)
{
    const QPointF centre(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
}

} // namespace

TEST(ControlPanelWindowController, StatusAndCameraTable)
{
    VK_REQUIRE_DISPLAY();
    ControlPanelTestParts parts;
    auto &panel = *parts.panel;
    // A new panel.
    EXPECT_EQ(panel.recordingStatusString(), "Not recording");
    EXPECT_EQ(panel.recordingStatusLight(), ControlPanelWindowController::StatusLight::None);
    EXPECT_TRUE(panel.startRecordingButton()->isEnabled());
    EXPECT_FALSE(panel.cameraStatusButtons()->isEnabled());
    EXPECT_EQ(panel.cameraStatusButtons()->selectedSegment(), 2);

    using Light = ControlPanelWindowController::StatusLight;
    struct Row
    {
        unsigned status;
        QString text;
        Light light;
        bool start, stop, abort, pause, retake, figuresShown;
        QString pauseTitle;
    };
    const Row rows[] = {
        {0, "Not recording", Light::None, true, false, false, false, false, false, "Pause"},
        {1, "Recording scheduled", Light::PartiallyAvailable, false, false, true, false, false, false, "Pause"},
        {2, "Starting...", Light::PartiallyAvailable, false, false, true, false, false, true, "Pause"},
        {3, "Recording - 00:00:00", Light::Available, false, true, true, true, true, true, "Pause"},
        {4, "Paused - 00:00:00", Light::PartiallyAvailable, false, true, true, true, true, true, "Resume"},
    };
    for (unsigned camera : {0u, 1u, 2u, 3u}) {
        parts.camera(camera);
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << "status " << row.status << " camera " << camera);
            parts.status(row.status);
            EXPECT_EQ(panel.recordingStatusString(), row.text);
            EXPECT_EQ(panel.recordingStatusLight(), row.light);
            EXPECT_EQ(panel.startRecordingButton()->isEnabled(), row.start);
            EXPECT_EQ(panel.stopRecordingButton()->isEnabled(), row.stop);
            EXPECT_EQ(panel.abortRecordingButton()->isEnabled(), row.abort);
            EXPECT_EQ(panel.pauseRecordingButton()->isEnabled(), row.pause);
            EXPECT_EQ(panel.retakeRecordingButton()->isEnabled(), row.retake);
            EXPECT_EQ(panel.pauseRecordingButton()->text(), row.pauseTitle);
            for (QLabel *label : {panel.encodingRateLabel(), panel.recordingSizeLabel(), panel.freeSpaceLabel()})
                EXPECT_EQ(!label->isHidden(), row.figuresShown);
            EXPECT_EQ(panel.cameraStatusButtons()->isEnabled(), camera != 0 && row.status != 0);
            EXPECT_EQ(panel.cameraStatusButtons()->selectedSegment(), camera == 0 ? 2 : int(camera) - 1);
        }
    }
}

TEST(ControlPanelWindowController, SetUpLines)
{
    VK_REQUIRE_DISPLAY();
    ControlPanelTestParts parts;
    auto &panel = *parts.panel;
    struct Row
    {
        QVariantMap d;
        QString video, audio, size, rate, appIcon, micIcon;
    };
    const Row rows[] = {
        {{{"captureFromDisplay", true},
          {"recordApplicationAudio", true},
          {"captureSize", QSizeF(1920, 1080)},
          {"outputSize", QSizeF(1280, 720)},
          {"captureFrameRate", 60.0},
          {"targetOutputFrameRate", 30.0},
          {"cameraName", "FaceCam"},
          {"microphoneName", "Built-in"}},
         "Screen, FaceCam",
         "App audio, Built-in",
         "1920 x 1080 → 1280 x 720",
         "Input 60 fps, Output 30 fps",
         "appaudio_icon.png",
         "micaudio_icon.png"},
        {{{"captureFromDisplay", false},
          {"recordApplicationAudio", true},
          {"captureSize", QSizeF(1920, 1080)},
          {"outputSize", QSizeF(1920, 1080)},
          {"captureFrameRate", 29.97},
          {"targetOutputFrameRate", 0.0},
          {"microphoneName", "Built-in"}},
         "iOS Device",
         "Device audio, Built-in",
         "1920 x 1080",
         "Capture at 29.97 fps",
         "appaudio_icon.png",
         "micaudio_icon.png"},
        {{{"captureFromDisplay", false},
          {"recordApplicationAudio", false},
          {"captureSize", QSizeF(750.6, 1334.2)},
          {"captureFrameRate", 30.0},
          {"targetOutputFrameRate", 30.0},
          {"iOSDeviceName", "Phone"}},
         "Phone",
         "None",
         "750 x 1334",
         "30 fps",
         "noappaudio_icon.png",
         "nomicaudio_icon.png"},
        {{{"captureFromDisplay", true},
          {"recordApplicationAudio", false},
          {"captureSize", QSizeF()},
          {"captureFrameRate", 0.0},
          {"targetOutputFrameRate", 24.5},
          {"microphoneName", "USB"}},
         "Screen",
         "USB",
         "",
         "24.50 fps",
         "noappaudio_icon.png",
         "micaudio_icon.png"},
        {{}, "", "", "", "24.50 fps", "noappaudio_icon.png", "nomicaudio_icon.png"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.video.toStdString());
        parts.setUp(row.d);
        EXPECT_EQ(panel.videoString(), row.video);
        EXPECT_EQ(panel.audioString(), row.audio);
        EXPECT_EQ(panel.targetFrameRateString(), row.rate);
        EXPECT_EQ(panel.appAudioImageName(), row.appIcon);
        EXPECT_EQ(panel.micAudioImageName(), row.micIcon);
        if (row.d.contains("captureSize")) {
            EXPECT_EQ(panel.sizeString(), row.size);
        }
    }
    EXPECT_FALSE(ControlPanelWindowController::loadImageFromBundleNamed("appaudio_icon.png").isNull());
    EXPECT_TRUE(ControlPanelWindowController::loadImageFromBundleNamed("no such icon.png").isNull());
}

TEST(ControlPanelWindowController, PollsTimersAndSourceNotices)
{
    VK_REQUIRE_DISPLAY();
    ControlPanelTestParts parts;
    auto &panel = *parts.panel;
    auto &source = *parts.source;
    EXPECT_FALSE(panel.isPolling());
    EXPECT_FALSE(panel.isPollingAudioLevels());

    panel.show();
    EXPECT_FALSE(panel.isPolling());
    EXPECT_TRUE(panel.isPollingAudioLevels());
    EXPECT_EQ(source.countOf("didAppear"), 1);

    // Recording for 75 seconds, writing 29.6 fps, 5 MB written, 7 GB free.
    source.duration = plat::MediaTime::makeWithSeconds(75, 600);
    source.writingRate = 29.6;
    source.sizeInBytes = 5'000'000;
    source.freeSpace = 7'010'000'000ULL;
    parts.status(3);
    EXPECT_TRUE(panel.isPolling());
    ASSERT_TRUE(vktest::waitUntil([&] { return panel.recordingStatusString() == "Recording - 00:01:15"; }, 3000));
    EXPECT_EQ(panel.recordingStatusLight(), ControlPanelWindowController::StatusLight::Available);
    EXPECT_EQ(panel.encodingRateString(), "30 fps");
    EXPECT_EQ(panel.recordingSizeString(), ControlPanelWindowController::byteCountString(5'000'000));
    EXPECT_TRUE(panel.recordingSizeString().contains("5")) << panel.recordingSizeString().toStdString();
    EXPECT_TRUE(panel.freeSpaceString().contains("GB")) << panel.freeSpaceString().toStdString();
    EXPECT_EQ(panel.encodingRateLabel()->text(), "30 fps");

    // Levels: the microphone's is missing, so its meter reads 0.
    source.applicationAudio = true;
    source.display = false;
    source.iosLevels = 0.8;
    source.applicationVolume = 0.5;
    ASSERT_TRUE(vktest::waitUntil([&] { return panel.appAudioLevel() == 0.4; }, 2000));
    EXPECT_EQ(panel.micAudioLevel(), 0.0);
    EXPECT_DOUBLE_EQ(panel.controlPanelViewController()->appAudioLevelIndicator->doubleValue(), 0.4);

    // Paused: no encoding rate, and the pause button resumes.
    parts.status(4);
    ASSERT_TRUE(vktest::waitUntil([&] { return panel.encodingRateString().isEmpty(); }, 2000));
    source.takeCalls();
    clickPanelButton(panel.pauseRecordingButton());
    parts.status(3);
    clickPanelButton(panel.pauseRecordingButton());
    clickPanelButton(panel.stopRecordingButton());
    clickPanelButton(panel.abortRecordingButton());
    clickPanelButton(panel.retakeRecordingButton());
    QStringList commands;
    for (const QString &call : source.takeCalls())
        if (call != "audioLevels" && call != "currentRecordingProperties")
            commands << call;
    EXPECT_EQ(commands, (QStringList {"resume", "pause", "stop", "abort", "retake"}));

    // The camera switch sends the tag of the chosen segment.
    source.camera = true;
    parts.camera(1);
    parts.status(3);
    panel.cameraStatusButtons()->setSelectedSegment(1);
    panel.changeCameraPosition();
    EXPECT_EQ(source.animatedPositions, QList<int> {0});

    // Back to not recording.
    parts.status(0);
    EXPECT_FALSE(panel.isPolling());
    EXPECT_FALSE(panel.recordingDuration().isValid());
    EXPECT_TRUE(panel.encodingRateString().isEmpty());
    EXPECT_TRUE(panel.recordingSizeString().isEmpty());
    EXPECT_TRUE(panel.freeSpaceString().isEmpty());
    EXPECT_TRUE(panel.isPollingAudioLevels());

    panel.hide();
    EXPECT_FALSE(panel.isPollingAudioLevels());
    EXPECT_EQ(source.countOf("didDisappear"), 1);
    panel.show();
    parts.status(2);
    EXPECT_TRUE(panel.isPolling());
    // The user closes it: both timers stop and the source hears it once.
    QCloseEvent close;
    QCoreApplication::sendEvent(panel.window(), &close);
    panel.window()->hide();
    EXPECT_FALSE(panel.isPolling());
    EXPECT_FALSE(panel.isPollingAudioLevels());
    // Since the calls were taken above: one show, one hide and one close.
    EXPECT_EQ(source.countOf("didAppear"), 1);
    EXPECT_EQ(source.countOf("didDisappear"), 2);
}

TEST(ControlPanelWindowController, FloatsAndNeverTakesTheKeyboard)
{
    VK_REQUIRE_DISPLAY();
    QWidget other;
    auto *edit = new QLineEdit(&other);
    other.resize(300, 80);
    other.show();
    other.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(vktest::waitUntil([&] { return QApplication::focusWidget() == edit; }, 5000));

    ControlPanelTestParts parts;
    auto &panel = *parts.panel;
    ControlPanelWindow *window = panel.window();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(WindowLevels::level(window), WindowLevels::kScreenSaverLevel);
    EXPECT_FALSE(window->canBecomeKeyWindow());
    EXPECT_EQ(window->windowTitle(), "Vortiq Kelvane Control Panel");
    panel.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return window->isVisible(); }));
    vktest::spinEventLoop(300);
    clickPanelButton(panel.startRecordingButton());
    vktest::spinEventLoop(300);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_NE(QApplication::activeWindow(), window);
    EXPECT_EQ(parts.source->countOf("start"), 1);
    // The frame is kept under the autosave name.
    window->move(window->pos() + QPoint(10, 10));
    vktest::spinEventLoop(100);
    EXPECT_FALSE(plat::UserDefaults::standardUserDefaults()
                     .stringForKey(WindowFrameAutosave::defaultsKeyForName("controlPanel"))
                     .isEmpty());
}

TEST(ControlPanelLayout, GeometryAtSeveralWidthsAndTheLatch)
{
    VK_REQUIRE_DISPLAY();
    ControlPanelTestParts parts;
    auto &panel = *parts.panel;
    ControlPanelViewController &content = *panel.controlPanelViewController();
    QWidget *root = content.view();
    panel.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return panel.window()->isVisible(); }));

    // The panel at the size its constraints need: the set-up box 300 and the
    // running figures 200 points wide, I apart; the sound box under the
    // figures from the camera icon to the right margin; the buttons I inside
    // the bottom.
    {
        ASSERT_EQ(content.horizontalLayoutConstraints().empty(), false);
        ASSERT_EQ(content.verticalLayoutConstraints().empty(), false);
        EXPECT_TRUE(content.horizontalLayoutConstraints().front()->isActive());
        EXPECT_FALSE(content.verticalLayoutConstraints().front()->isActive());
        EXPECT_EQ(panel.window()->size(), content.preferredContentSize());
        const QRect status = panelRectInContent(content.recordingStatusLabel, root);
        const QRect light = panelRectInContent(content.recordingStatusImageView, root);
        const QRect setUp = panelRectInContent(content.initialPropertiesView, root);
        const QRect figures = panelRectInContent(content.recordingPropertiesView, root);
        const QRect sound = panelRectInContent(content.audioLevelsView, root);
        const QRect buttons = panelRectInContent(content.actionsButtonsView, root);
        const QRect abort = panelRectInContent(content.abortRecordingButton, root);
        const QRect pause = panelRectInContent(content.pauseRecordingButton, root);
        const QRect retake = panelRectInContent(content.retakeRecordingButton, root);
        const QRect cameraIcon = panelRectInContent(content.cameraIcon, root);
        const QRect camera = panelRectInContent(content.cameraStatusButtons, root);
        EXPECT_EQ(status.top(), 8);
        EXPECT_NEAR(status.center().x() + 0.5, root->width() / 2.0, 1.0);
        EXPECT_EQ(light.right() + 1, status.left());
        EXPECT_EQ(light.width(), 16);
        EXPECT_EQ(setUp.width(), 300);
        EXPECT_EQ(setUp.left(), 20);
        EXPECT_EQ(setUp.top() - (status.bottom() + 1), 8);
        EXPECT_EQ(figures.width(), 200);
        // I apart, or further when the button row is wider than the boxes.
        EXPECT_GE(figures.left() - (setUp.right() + 1), 20);
        EXPECT_EQ(root->width() - (figures.right() + 1), 20);
        EXPECT_EQ(figures.top(), setUp.top());
        EXPECT_EQ(sound.top() - (figures.bottom() + 1), 8);
        EXPECT_EQ(sound.left(), cameraIcon.left());
        EXPECT_EQ(root->width() - (sound.right() + 1), 20);
        EXPECT_EQ(buttons.top() - (sound.bottom() + 1), 8);
        EXPECT_GE(buttons.top(), setUp.bottom() + 1);
        EXPECT_EQ(buttons.left(), 20);
        EXPECT_EQ(root->width() - (buttons.right() + 1), 20);
        EXPECT_EQ(root->height() - (buttons.bottom() + 1), 20);
        EXPECT_EQ(camera.right(), buttons.right());
        EXPECT_EQ(camera.left() - (cameraIcon.right() + 1), 8);
        EXPECT_GE(cameraIcon.left() - (retake.right() + 1), 20);
        EXPECT_GE(abort.left() - (pause.right() + 1), 20);
        EXPECT_EQ(retake.left() - (abort.right() + 1), 8);
        EXPECT_EQ(panelAlpha(content.recordingPropertiesView), 1.0);
    }
    // A wider panel has room: the abort button's centre goes 40 points left
    // of the content's centre, still at least I after pause.
    panel.window()->setFixedWidth(panel.window()->width() + 200);
    ASSERT_TRUE(vktest::waitUntil([&] {
        const QRect abort = panelRectInContent(content.abortRecordingButton, root);
        return std::fabs(abort.center().x() + 0.5 - (root->width() / 2.0 - 40)) <= 1.0;
    })) << panelRectInContent(content.abortRecordingButton, root).center().x()
        << " of " << root->width();
    {
        const QRect abort = panelRectInContent(content.abortRecordingButton, root);
        const QRect pause = panelRectInContent(content.pauseRecordingButton, root);
        const QRect retake = panelRectInContent(content.retakeRecordingButton, root);
        const QRect cameraIcon = panelRectInContent(content.cameraIcon, root);
        EXPECT_GT(abort.left() - (pause.right() + 1), 20);
        EXPECT_GE(cameraIcon.left() - (retake.right() + 1), 20);
    }

    // Without the right-hand side.
    panel.window()->setMinimumWidth(0);
    panel.window()->setMaximumWidth(QWIDGETSIZE_MAX);
    panel.setShowRightHandSide(false);
    // The window takes its new size when the X server has answered: under
    // load that can be well after the layout.
    EXPECT_TRUE(vktest::waitUntil([&] { return panel.window()->size() == content.preferredContentSize(); }))
        << panel.window()->width() << " against " << content.preferredContentSize().width();
    EXPECT_EQ(panelAlpha(content.recordingPropertiesView), 0.0);
    EXPECT_EQ(panelAlpha(content.cameraIcon), 0.0);
    EXPECT_EQ(panelAlpha(content.cameraStatusButtons), 0.0);
    EXPECT_TRUE(content.recordingPropertiesView->isVisibleTo(root));
    {
        const QRect setUp = panelRectInContent(content.initialPropertiesView, root);
        const QRect sound = panelRectInContent(content.audioLevelsView, root);
        const QRect buttons = panelRectInContent(content.actionsButtonsView, root);
        const QRect abort = panelRectInContent(content.abortRecordingButton, root);
        const QRect pause = panelRectInContent(content.pauseRecordingButton, root);
        EXPECT_EQ(setUp.left(), 20);
        EXPECT_EQ(root->width() - (setUp.right() + 1), 20);
        EXPECT_EQ(sound.top() - (setUp.bottom() + 1), 8);
        EXPECT_EQ(buttons.top() - (sound.bottom() + 1), 20);
        EXPECT_EQ(abort.left() - (pause.right() + 1), 20);
        EXPECT_EQ(panelRectInContent(content.retakeRecordingButton, root).right(), buttons.right());
        EXPECT_EQ(panel.window()->size(), content.preferredContentSize());
    }
    // A long set-up line widens the box to at least 340 points, and it stays.
    parts.setUp({{"captureFromDisplay", true},
                 {"recordApplicationAudio", true},
                 {"microphoneName", "An Unusually Long Microphone Name For A Wide Panel"}});
    const int wide = content.initialPropertiesView->width();
    EXPECT_GE(wide, 340);
    EXPECT_EQ(content.minimumFrameWidth(), wide);
    parts.setUp({{"captureFromDisplay", true}, {"recordApplicationAudio", false}});
    EXPECT_EQ(content.initialPropertiesView->width(), wide);

    // An equal value asks for nothing.
    const int requests = content.layoutRequests();
    content.setShowRightHandSide(false);
    EXPECT_EQ(content.layoutRequests(), requests);
    content.setShowRightHandSide(true);
    EXPECT_EQ(content.layoutRequests(), requests + 1);

    // The vertical arrangement, built with the horizontal one, installed in
    // its place: boxes stacked inside I, the set-up box 300 wide, buttons in
    // three rows.
    content.setHorizontalLayout(false);
    panel.window()->setFixedSize(content.preferredContentSize());
    content.layoutContent();
    vktest::spinEventLoop(50);
    EXPECT_TRUE(vktest::waitUntil([&] { return panel.window()->size() == content.preferredContentSize(); }));
    EXPECT_FALSE(content.horizontalLayoutConstraints().front()->isActive());
    EXPECT_TRUE(content.verticalLayoutConstraints().front()->isActive());
    EXPECT_TRUE(content.rightHandSideConstraints().empty());
    {
        const QRect setUp = panelRectInContent(content.initialPropertiesView, root);
        const QRect figures = panelRectInContent(content.recordingPropertiesView, root);
        const QRect sound = panelRectInContent(content.audioLevelsView, root);
        const QRect buttons = panelRectInContent(content.actionsButtonsView, root);
        const QRect start = panelRectInContent(content.startRecordingButton, root);
        const QRect abort = panelRectInContent(content.abortRecordingButton, root);
        const QRect camera = panelRectInContent(content.cameraStatusButtons, root);
        EXPECT_EQ(setUp.width(), 300);
        EXPECT_EQ(setUp.left(), 20);
        EXPECT_EQ(root->width(), 340);
        EXPECT_EQ(figures.top() - (setUp.bottom() + 1), 4);
        EXPECT_EQ(figures.left(), 20);
        EXPECT_EQ(sound.top() - (figures.bottom() + 1), 8);
        EXPECT_EQ(buttons.top() - (sound.bottom() + 1), 8);
        EXPECT_EQ(root->height() - (buttons.bottom() + 1), 20);
        EXPECT_EQ(abort.left(), start.left());
        EXPECT_EQ(abort.top() - (start.bottom() + 1), 8);
        EXPECT_EQ(camera.top() - (abort.bottom() + 1), 8);
        EXPECT_EQ(camera.right(), buttons.right());
    }
    content.setHorizontalLayout(true);
}

namespace {

// Pixels of two pictures that differ by more than `tolerance` in a channel.
int panelPixelsApart(const QImage &a, const QImage &b, int tolerance)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++apart;
        }
    }
    return apart;
}

} // namespace

// The panel's picture in four states against the references in
// tests/fixtures/control-panel, drawn with a pinned font: the same size, and
// at most 1 % of the pixels more than 40 apart in a channel. With
// VK_WRITE_PANEL_REFERENCES set to a folder the pictures are written there
// instead (a tool for when the panel's look changes on purpose).
TEST(ControlPanelLayout, PicturesMatchTheirReferences)
{
    VK_REQUIRE_DISPLAY();
    const QFont savedFont = QApplication::font();
    QFont pinned(QStringLiteral("DejaVu Sans"));
    pinned.setPixelSize(12);
    QApplication::setFont(pinned);
    const QString writeTo = qEnvironmentVariable("VK_WRITE_PANEL_REFERENCES");
    const QVariantMap setUp {{"captureFromDisplay", true},        {"recordApplicationAudio", true},
                             {"cameraName", "Front Camera"},      {"microphoneName", "Built-in"},
                             {"captureSize", QSizeF(1920, 1080)}, {"outputSize", QSizeF(1280, 720)},
                             {"captureFrameRate", 60.0},          {"targetOutputFrameRate", 30.0}};
    struct Shot
    {
        const char *name;
        unsigned status;
        bool rightHandSide;
    };
    const Shot shots[] = {
        {"not-recording", 0, true},
        {"recording", 3, true},
        {"paused", 4, true},
        {"no-right-hand-side", 0, false},
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        ControlPanelTestParts parts(shot.rightHandSide);
        auto &panel = *parts.panel;
        auto &source = *parts.source;
        source.duration = plat::MediaTime::makeWithSeconds(75, 600);
        source.writingRate = 29.97;
        source.sizeInBytes = 123'456'789;
        source.freeSpace = 98'765'432'100ULL;
        source.applicationAudio = true;
        source.display = false;
        source.iosLevels = 0.6;
        parts.setUp(setUp);
        parts.camera(2);
        parts.status(shot.status);
        if (shot.status != 0) {
            panel.pollForRecordingProperties();
            panel.pollForAudioLevels();
        }
        panel.show();
        ASSERT_TRUE(vktest::waitUntil([&] { return panel.window()->isVisible(); }));
        vktest::spinEventLoop(100);
        const QImage picture = panel.window()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        panel.hide();
        const QString file = QStringLiteral("control-panel/%1.png").arg(QLatin1String(shot.name));
        if (!writeTo.isEmpty()) {
            QDir().mkpath(writeTo + QStringLiteral("/control-panel"));
            ASSERT_TRUE(picture.save(writeTo + QLatin1Char('/') + file));
            continue;
        }
        const QImage reference = QImage(vktest::fixturePath(file)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(reference.isNull()) << file.toStdString();
        const QString actualPath = QDir::temp().filePath(
            QStringLiteral("vk-panel-%1.png").arg(QLatin1String(shot.name)));
        ASSERT_EQ(picture.size(), reference.size())
            << "this run's picture: " << (picture.save(actualPath), actualPath.toStdString());
        const int apart = panelPixelsApart(picture, reference, 40);
        EXPECT_LE(apart, picture.width() * picture.height() / 100)
            << "this run's picture: " << (picture.save(actualPath), actualPath.toStdString());
    }
    QApplication::setFont(savedFont);
}
