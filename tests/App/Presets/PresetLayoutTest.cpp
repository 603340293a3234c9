// Where the settings views put their controls, measured on the X server:
// the distances between the controls' frames (spacing 8, inset 20, indent
// 8, fixed widths), each within one point, as tables of edges.
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedTimerViewController.h"
#include "Presets/Views/PresetViewServices.h"
#include "Presets/Views/SimpleViewController.h"

#include "tests/support/VkTest.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTimeEdit>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace {

enum class Edge { Left, Right, Top, Bottom, Width, Height };

// edge(a) - edge(b) is `points`, within one point; without b, edge(a) is
// `points` (for Width and Height). `atLeast` makes it a lower bound.
struct Gap
{
    const char *what;
    QWidget *a;
    Edge aEdge;
    QWidget *b;
    Edge bEdge;
    int points;
    bool atLeast = false;
};

int edgeOf(QWidget *widget, Edge edge, QWidget *view)
{
    const QRect frame(widget->mapTo(view, QPoint(0, 0)), widget->size());
    switch (edge) {
    case Edge::Left: return frame.x();
    case Edge::Right: return frame.x() + frame.width();
    case Edge::Top: return frame.y();
    case Edge::Bottom: return frame.y() + frame.height();
    case Edge::Width: return frame.width();
    case Edge::Height: return frame.height();
    }
    return 0;
}

void expectGaps(QWidget *view, const std::vector<Gap> &gaps)
{
    for (const Gap &gap : gaps) {
        SCOPED_TRACE(gap.what);
        ASSERT_TRUE(gap.a);
        const int measured = edgeOf(gap.a, gap.aEdge, view) - (gap.b ? edgeOf(gap.b, gap.bEdge, view) : 0);
        if (gap.atLeast)
            EXPECT_GE(measured, gap.points - 1) << gap.what;
        else
            EXPECT_LE(std::abs(measured - gap.points), 1) << gap.what << ": " << measured << " points";
    }
}

// The heading of a section: its first widget.
QWidget *headingOf(QWidget *section)
{
    return section && section->layout() && section->layout()->count() > 0 ? section->layout()->itemAt(0)->widget()
                                                                          : nullptr;
}

class PresetLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetViewShell::shared() = PresetViewShell {};
        const QDateTime now(QDate(2026, 6, 1), QTime(9, 30));
        Preset::setClockForTesting([now] { return now; });
    }
    void TearDown() override
    {
        Preset::setClockForTesting(nullptr);
        PresetViewShell::shared() = PresetViewShell {};
    }
    template<typename Controller>
    static void show(Controller &controller, const PresetPtr &preset, QSize size)
    {
        controller.setRepresentedObject(QVariant::fromValue(preset));
        controller.view()->resize(size);
        controller.view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.view()));
        vktest::spinEventLoop(400); // warnings settle
    }
};

TEST_F(PresetLayout, TheTimerTabPlacesItsControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    struct Case
    {
        const char *what;
        bool timeWarnings; // the start and stop warnings
        bool hintWarning;
    };
    for (const Case &state : {Case {"warnings closed", false, false}, Case {"time warnings open", true, false},
                              Case {"hint warning open", false, true}}) {
        SCOPED_TRACE(state.what);
        const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
        if (state.timeWarnings) {
            // A start time already past today and a stop before it.
            preset->setStartRecordingAtTime(true);
            preset->setStartRecordingTimeDay(0);
            preset->setStartRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(8, 0)));
            preset->setStopRecordingAtTime(true);
            preset->setStopRecordingTimeDay(0);
            preset->setStopRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(7, 0)));
        }
        if (state.hintWarning) {
            // A hint 10 s before the end of a 5-s recording.
            preset->setStopRecordingAfterDuration(true);
            preset->setStopRecordingDurationQuantity(5);
            preset->setStopRecordingDurationMultiplier(1);
            preset->setPlayStopRecordingHintSound(true);
            preset->setStopRecordingHintSecondsBefore(10);
        }
        // Shared, as the views are: their deferred layout passes reach them
        // through weak references.
        const auto tab = std::make_shared<AdvancedTimerViewController>();
        ASSERT_NO_FATAL_FAILURE(show(*tab, preset, QSize(640, 760)));
        const auto &c = tab->controls();
        QWidget *view = tab->view();
        QWidget *startHeading = headingOf(c.startRecordingSection);
        QWidget *stopHeading = headingOf(c.stopRecordingSection);
        ASSERT_EQ(PresetViewController::warningIsOpen(c.startRecordingWarningLabel), state.timeWarnings);
        ASSERT_EQ(PresetViewController::warningIsOpen(c.stopRecordingWarningLabel), state.timeWarnings);
        ASSERT_EQ(PresetViewController::warningIsOpen(c.hintSoundWarningLabel), state.hintWarning);
        using E = Edge;
        std::vector<Gap> gaps {
            {"the start section 8 below the top", c.startRecordingSection, E::Top, view, E::Top, 8},
            {"the stop section right below the start section", c.stopRecordingSection, E::Top, c.startRecordingSection,
             E::Bottom, 0},
            {"the sections share their leading edge", c.stopRecordingSection, E::Left, c.startRecordingSection,
             E::Left, 0},
            {"the sections share their trailing edge", c.stopRecordingSection, E::Right, c.startRecordingSection,
             E::Right, 0},
            // Start.
            {"start heading 8 below the section's top", startHeading, E::Top, c.startRecordingSection, E::Top, 8},
            {"start heading 20 from the leading edge", startHeading, E::Left, c.startRecordingSection, E::Left, 20},
            {"on-record radio indented 8", c.startRecordingOnRecordRadioButton, E::Left, startHeading, E::Left, 8},
            {"on-record radio 8 below the heading", c.startRecordingOnRecordRadioButton, E::Top, startHeading,
             E::Bottom, 8},
            {"after-time radio indented 8", c.startRecordingAfterTimeRadioButton, E::Left, startHeading, E::Left, 8},
            {"after-time field 10 below the on-record radio", c.startRecordingAfterTimeTextField, E::Top,
             c.startRecordingOnRecordRadioButton, E::Bottom, 10},
            {"after-time field 40 wide", c.startRecordingAfterTimeTextField, E::Width, nullptr, E::Width, 40},
            {"after-time field 8 after the radio", c.startRecordingAfterTimeTextField, E::Left,
             c.startRecordingAfterTimeRadioButton, E::Right, 8, true},
            {"after-time pop-up 8 after the field", c.startRecordingAfterTimePopup, E::Left,
             c.startRecordingAfterTimeTextField, E::Right, 8},
            {"after-time field level with the pop-up's bottom", c.startRecordingAfterTimeTextField, E::Bottom,
             c.startRecordingAfterTimePopup, E::Bottom, 0},
            {"at-time radio indented 8", c.startRecordingAtTimeRadioButton, E::Left, startHeading, E::Left, 8},
            {"time picker 8 below the field", c.startRecordingAtTimeTimePicker, E::Top,
             c.startRecordingAfterTimeTextField, E::Bottom, 8},
            {"time picker 8 after the radio", c.startRecordingAtTimeTimePicker, E::Left,
             c.startRecordingAtTimeRadioButton, E::Right, 8, true},
            {"field and picker share their leading edge", c.startRecordingAtTimeTimePicker, E::Left,
             c.startRecordingAfterTimeTextField, E::Left, 0},
            {"day pop-up 8 after the picker", c.startRecordingAtTimeDayPopup, E::Left, c.startRecordingAtTimeTimePicker,
             E::Right, 8},
            {"countdown check box indented 8", c.showCountdownTimerCheckbox, E::Left, startHeading, E::Left, 8},
            {"countdown check box 8 above the section's bottom", c.startRecordingSection, E::Bottom,
             c.showCountdownTimerCheckbox, E::Bottom, 8},
            // Stop.
            {"stop heading 8 below the section's top", stopHeading, E::Top, c.stopRecordingSection, E::Top, 8},
            {"stop heading 20 from the leading edge", stopHeading, E::Left, c.stopRecordingSection, E::Left, 20},
            {"manual radio indented 8", c.stopRecordingOnlyManuallyRadioButton, E::Left, stopHeading, E::Left, 8},
            {"manual radio 8 below the heading", c.stopRecordingOnlyManuallyRadioButton, E::Top, stopHeading,
             E::Bottom, 8},
            {"stop after-time field 10 below the manual radio", c.stopRecordingAfterTimeTextField, E::Top,
             c.stopRecordingOnlyManuallyRadioButton, E::Bottom, 10},
            {"stop after-time field 40 wide", c.stopRecordingAfterTimeTextField, E::Width, nullptr, E::Width, 40},
            {"stop after-time pop-up 8 after the field", c.stopRecordingAfterTimePopup, E::Left,
             c.stopRecordingAfterTimeTextField, E::Right, 8},
            {"stop time picker 8 below the field", c.stopRecordingAtTimeTimePicker, E::Top,
             c.stopRecordingAfterTimeTextField, E::Bottom, 8},
            {"stop field and picker share their leading edge", c.stopRecordingAtTimeTimePicker, E::Left,
             c.stopRecordingAfterTimeTextField, E::Left, 0},
            {"stop day pop-up 8 after the picker", c.stopRecordingAtTimeDayPopup, E::Left,
             c.stopRecordingAtTimeTimePicker, E::Right, 8},
            {"hint check box indented 8", c.playHintSoundCheckbox, E::Left, stopHeading, E::Left, 8},
            {"seconds caption 20 right of the check box", c.secondsBeforeLabel, E::Left, c.playHintSoundCheckbox,
             E::Left, 20},
            {"sound caption 20 right of the check box", c.hintSoundLabel, E::Left, c.playHintSoundCheckbox, E::Left,
             20},
            {"the captions share their trailing edge", c.hintSoundLabel, E::Right, c.secondsBeforeLabel, E::Right, 0},
            {"seconds field 8 below the check box", c.secondsBeforeTextField, E::Top, c.playHintSoundCheckbox,
             E::Bottom, 8},
            {"seconds field 40 wide", c.secondsBeforeTextField, E::Width, nullptr, E::Width, 40},
            {"seconds field 8 after its caption", c.secondsBeforeTextField, E::Left, c.secondsBeforeLabel, E::Right,
             8},
            {"sound pop-up 8 below the field", c.hintSoundPopup, E::Top, c.secondsBeforeTextField, E::Bottom, 8},
            {"sound pop-up 8 after its caption", c.hintSoundPopup, E::Left, c.hintSoundLabel, E::Right, 8},
            {"field and pop-up share their leading edge", c.hintSoundPopup, E::Left, c.secondsBeforeTextField, E::Left,
             0},
        };
        if (state.timeWarnings) {
            gaps.insert(gaps.end(), {
                {"start warning 8 below the picker", c.startRecordingWarningLabel, E::Top,
                 c.startRecordingAtTimeTimePicker, E::Bottom, 8},
                {"start warning 20 right of the at-time radio", c.startRecordingWarningLabel, E::Left,
                 c.startRecordingAtTimeRadioButton, E::Left, 20},
                {"countdown check box 8 below the start warning", c.showCountdownTimerCheckbox, E::Top,
                 c.startRecordingWarningLabel, E::Bottom, 8},
                {"stop warning 8 below the picker", c.stopRecordingWarningLabel, E::Top, c.stopRecordingAtTimeTimePicker,
                 E::Bottom, 8},
                {"stop warning 20 right of the at-time radio", c.stopRecordingWarningLabel, E::Left,
                 c.stopRecordingAtTimeRadioButton, E::Left, 20},
                {"hint check box 8 below the stop warning", c.playHintSoundCheckbox, E::Top,
                 c.stopRecordingWarningLabel, E::Bottom, 8},
            });
        } else {
            gaps.insert(gaps.end(), {
                {"countdown check box 8 below the picker", c.showCountdownTimerCheckbox, E::Top,
                 c.startRecordingAtTimeTimePicker, E::Bottom, 8},
                {"hint check box 8 below the stop picker", c.playHintSoundCheckbox, E::Top,
                 c.stopRecordingAtTimeTimePicker, E::Bottom, 8},
            });
        }
        if (state.hintWarning) {
            gaps.insert(gaps.end(), {
                {"hint warning 8 below the sound pop-up", c.hintSoundWarningLabel, E::Top, c.hintSoundPopup, E::Bottom,
                 8},
                {"hint warning indented 8", c.hintSoundWarningLabel, E::Left, stopHeading, E::Left, 8},
                {"hint warning 8 above the section's bottom", c.stopRecordingSection, E::Bottom, c.hintSoundWarningLabel,
                 E::Bottom, 8},
            });
        } else {
            gaps.push_back({"the stop section ends 8 below the sound pop-up", c.stopRecordingSection, E::Bottom,
                            c.hintSoundPopup, E::Bottom, 8});
        }
        expectGaps(view, gaps);
    }
}

TEST_F(PresetLayout, TheSimpleViewPlacesItsControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    struct Case
    {
        const char *what;
        bool warningOpen;
        bool installShown;
    };
    const Case cases[] = {
        {"warning closed, no invitation", false, false},
        {"warning open, no invitation", true, false},
        {"warning closed, the invitation to install", false, true},
        {"warning open, the invitation to install", true, true},
    };
    for (const Case &state : cases) {
        SCOPED_TRACE(state.what);
        const bool warningOpen = state.warningOpen;
        const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
        // The invitation shows while the display is recorded without the
        // component that captures the applications' sound.
        preset->setCaptureFromDisplay(state.installShown);
        preset->setRecordCamera(false);
        preset->setSelectedAreaIsFullscreen(false);
        preset->setSelectedArea(QRectF(0, 0, 1280, 720));
        if (warningOpen)
            preset->setSelectedOutputVideoFrameRate(10.0f);
        const auto simple = std::make_shared<SimpleViewController>();
        SimpleViewController &controller = *simple;
        controller.setAudioDeviceSwitcher(nullptr);
        ASSERT_NO_FATAL_FAILURE(show(controller, preset, QSize(560, 700)));
        ASSERT_EQ(controller.soundInstallationControlsShown(), state.installShown);
        ASSERT_EQ(preset->outputFrameRateIsDifferentToCaptureFrameRate(), warningOpen);
        const auto &c = controller.controls();
        QWidget *view = controller.view();
        using E = Edge;
        std::vector<Gap> gaps {
            {"the video section 8 below the top", c.videoSection, E::Top, view, E::Top, 8},
            {"audio right below video", c.audioSection, E::Top, c.videoSection, E::Bottom, 0},
            {"output right below audio", c.outputSection, E::Top, c.audioSection, E::Bottom, 0},
            {"summary right below output", c.summarySection, E::Top, c.outputSection, E::Bottom, 0},
        };
        const std::pair<QWidget *, QWidget *> sections[] = {{c.videoSection, c.screenHeading},
                                                            {c.audioSection, c.audioHeading},
                                                            {c.outputSection, c.outputHeading},
                                                            {c.summarySection, c.summaryHeading}};
        for (const auto &[section, heading] : sections) {
            gaps.push_back({"the sections share their leading edge", section, E::Left, c.videoSection, E::Left, 0});
            gaps.push_back({"the sections share their trailing edge", section, E::Right, c.videoSection, E::Right, 0});
            gaps.push_back({"a heading 8 below its section's top", heading, E::Top, section, E::Top, 8});
            gaps.push_back({"a heading 20 from its section's leading edge", heading, E::Left, section, E::Left, 20});
        }
        gaps.insert(gaps.end(), {
            // Video.
            {"display radio indented 8", c.recordFromDisplayRadioButton, E::Left, c.screenHeading, E::Left, 8},
            {"display radio 8 below the heading", c.recordFromDisplayRadioButton, E::Top, c.screenHeading, E::Bottom,
             8},
            {"area caption 20 right of the radio", c.chooseAreaLabel, E::Left, c.recordFromDisplayRadioButton, E::Left,
             20},
            {"full-screen button 8 after the caption", c.selectFullScreenButton, E::Left, c.chooseAreaLabel, E::Right,
             8},
            {"window button 8 after full screen", c.selectApplicationWindowButton, E::Left, c.selectFullScreenButton,
             E::Right, 8},
            {"area button 8 after window", c.selectAreaButton, E::Left, c.selectApplicationWindowButton, E::Right, 8},
            {"area button 20 from the trailing edge", c.videoSection, E::Right, c.selectAreaButton, E::Right, 20},
            {"area row 8 below the radio", c.selectFullScreenButton, E::Top, c.recordFromDisplayRadioButton, E::Bottom,
             8},
            {"camera row 8 below the area row", c.selectCameraPopup, E::Top, c.selectFullScreenButton, E::Bottom, 8},
            {"camera check box no further left than the caption", c.recordCameraCheckbox, E::Left, c.chooseAreaLabel,
             E::Left, 0, true},
            {"iOS row 20 below the camera row", c.iosDevicesPopup, E::Top, c.selectCameraPopup, E::Bottom, 20},
            {"iOS radio indented 8", c.recordiOSRadioButton, E::Left, c.screenHeading, E::Left, 8},
            {"cable hint under the iOS pop-up", c.lightningCableLabel, E::Left, c.iosDevicesPopup, E::Left, 0},
            {"cable hint 8 below the iOS pop-up", c.lightningCableLabel, E::Top, c.iosDevicesPopup, E::Bottom, 8},
            {"cable hint at least 20 from the trailing edge", c.videoSection, E::Right, c.lightningCableLabel, E::Right,
             20, true},
            {"cable hint 8 above the section's bottom", c.videoSection, E::Bottom, c.lightningCableLabel, E::Bottom, 8},
            // Audio.
            {"application check box indented 8", c.recordApplicationAudioCheckbox, E::Left, c.audioHeading, E::Left, 8},
            {"application slider at least 100 wide", c.applicationAudioVolumeSlider, E::Width, nullptr, E::Width, 100,
             true},
            {"application meter 100 wide", c.applicationAudioLevelsView, E::Width, nullptr, E::Width, 100},
            {"application meter 8 after the slider", c.applicationAudioLevelsView, E::Left,
             c.applicationAudioVolumeSlider, E::Right, 8},
            {"input check box indented 8", c.recordInputDeviceCheckbox, E::Left, c.audioHeading, E::Left, 8},
            {"input pop-up 8 after the check box", c.selectInputDevicePopup, E::Left, c.recordInputDeviceCheckbox,
             E::Right, 8, true},
            {"volume slider under the input pop-up", c.inputDeviceVolumeSlider, E::Left, c.selectInputDevicePopup,
             E::Left, 0},
            {"volume caption 8 before the slider", c.inputDeviceVolumeSlider, E::Left, c.inputDeviceVolumeLabel,
             E::Right, 8},
            {"input slider at least 100 wide", c.inputDeviceVolumeSlider, E::Width, nullptr, E::Width, 100, true},
            {"input meter 100 wide", c.inputDeviceLevelsView, E::Width, nullptr, E::Width, 100},
            {"input meter 8 after the slider", c.inputDeviceLevelsView, E::Left, c.inputDeviceVolumeSlider, E::Right,
             8},
            {"input row 8 below the application row", c.selectInputDevicePopup, E::Top, c.applicationAudioLevelsView,
             E::Bottom, 8},
            {"volume row 8 below the input row", c.inputDeviceLevelsView, E::Top, c.selectInputDevicePopup, E::Bottom,
             8},
            // Output.
            {"destination caption indented 8", c.recordingDestinationLabel, E::Left, c.outputHeading, E::Left, 8},
            {"destination 8 after its caption", c.recordingDestination, E::Left, c.recordingDestinationLabel, E::Right,
             8},
            {"change button 8 after the destination", c.changeRecordingDestinationButton, E::Left,
             c.recordingDestination, E::Right, 8},
            {"destination row 8 below the heading", c.changeRecordingDestinationButton, E::Top, c.outputHeading,
             E::Bottom, 8},
            {"after-recording caption indented 8", c.postRecordingActionLabel, E::Left, c.outputHeading, E::Left, 8},
            {"after-recording pop-up 8 after its caption", c.postRecordingActionPopup, E::Left,
             c.postRecordingActionLabel, E::Right, 8},
            {"after-recording row 8 below the destination row", c.postRecordingActionPopup, E::Top,
             c.changeRecordingDestinationButton, E::Bottom, 8},
            {"after-recording pop-up 8 above the section's bottom", c.outputSection, E::Bottom,
             c.postRecordingActionPopup, E::Bottom, 8},
            // Summary.
            {"summary indented 8", c.recordingSummaryLabel, E::Left, c.summaryHeading, E::Left, 8},
            {"show-area button 8 below the heading", c.showAreaButton, E::Top, c.summaryHeading, E::Bottom, 8},
            {"show-area button 8 above the section's bottom", c.summarySection, E::Bottom, c.showAreaButton, E::Bottom,
             8},
            {"show-area button at least 8 after the summary", c.showAreaButton, E::Left, c.recordingSummaryLabel,
             E::Right, 8, true},
        });
        // The no-audio warning, then the invitation to install the sound
        // capture when it shows.
        if (warningOpen)
            gaps.insert(gaps.end(), {
                {"warning 8 below the input meter", c.noAudioWarningLabel, E::Top, c.inputDeviceLevelsView, E::Bottom,
                 8},
                {"warning under the input check box", c.noAudioWarningLabel, E::Left, c.recordInputDeviceCheckbox,
                 E::Left, 0},
            });
        QWidget *above = warningOpen ? static_cast<QWidget *>(c.noAudioWarningLabel)
                                     : static_cast<QWidget *>(c.inputDeviceLevelsView);
        if (controller.soundInstallationControlsShown()) {
            gaps.insert(gaps.end(), {
                {"install text 8 below what is above it", c.downloadVortiqAudioCaptureLabel, E::Top, above, E::Bottom,
                 8},
                {"install text 20 from the leading edge", c.downloadVortiqAudioCaptureLabel, E::Left, c.audioSection,
                 E::Left, 20},
                {"install text 20 from the trailing edge", c.audioSection, E::Right, c.downloadVortiqAudioCaptureLabel,
                 E::Right, 20},
                {"install button 8 below the text", c.downloadVortiqAudioCaptureButton, E::Top,
                 c.downloadVortiqAudioCaptureLabel, E::Bottom, 8},
                {"install button 8 above the section's bottom", c.audioSection, E::Bottom,
                 c.downloadVortiqAudioCaptureButton, E::Bottom, 8},
            });
        } else {
            gaps.push_back({"the audio section ends 8 below what is last in it", c.audioSection, E::Bottom, above,
                            E::Bottom, 8});
        }
        expectGaps(view, gaps);
        if (controller.soundInstallationControlsShown()) {
            const QRect text(c.downloadVortiqAudioCaptureLabel->mapTo(view, QPoint()),
                             c.downloadVortiqAudioCaptureLabel->size());
            const QRect button(c.downloadVortiqAudioCaptureButton->mapTo(view, QPoint()),
                               c.downloadVortiqAudioCaptureButton->size());
            EXPECT_LE(std::abs(text.center().x() - button.center().x()), 1) << "the install button is centred";
        }
    }
}

} // namespace
