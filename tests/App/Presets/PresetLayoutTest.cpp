// Where the settings views put their controls, measured on the X server:
// the distances between the controls' frames (spacing 8, inset 20, indent
// 8, fixed widths), each within one point, as tables of edges.
#include "Presets/Preset.h"
#include "Presets/PresetAudioMapping.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "Presets/Views/AdvancedAudioViewController.h"
#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/AdvancedSharingViewController.h"
#include "Presets/Views/AdvancedTimerViewController.h"
#include "Presets/Views/AdvancedVideoViewController.h"
#include "Presets/Views/AdvancedVisualisationViewController.h"
#include "Presets/Views/AudioMappingViewController.h"
#include "Presets/Views/PresetViewServices.h"
#include "Presets/Views/SimpleViewController.h"
#include "Presets/Views/VisualisationSettingsViewController.h"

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

enum Bound { Exactly, AtLeast, AtMost };

// edge(a) - edge(b) is `points`, within one point; without b, edge(a) is
// `points` (for Width and Height). `bound` makes it a lower or upper bound.
struct Gap
{
    const char *what;
    QWidget *a;
    Edge aEdge;
    QWidget *b;
    Edge bEdge;
    int points;
    Bound bound = Exactly;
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
        switch (gap.bound) {
        case AtLeast: EXPECT_GE(measured, gap.points - 1) << gap.what << ": " << measured << " points"; break;
        case AtMost: EXPECT_LE(measured, gap.points + 1) << gap.what << ": " << measured << " points"; break;
        case Exactly: EXPECT_LE(std::abs(measured - gap.points), 1) << gap.what << ": " << measured << " points"; break;
        }
    }
}

// The label of the section whose text is `text`.
QWidget *labelWithText(QWidget *section, const QString &text)
{
    for (QLabel *label : section->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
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
    template <typename Controller> static void show(Controller &controller, const PresetPtr &preset, QSize size)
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
            {"the sections share their leading edge", c.stopRecordingSection, E::Left, c.startRecordingSection, E::Left,
             0},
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
             c.startRecordingAfterTimeRadioButton, E::Right, 8, AtLeast},
            {"after-time pop-up 8 after the field", c.startRecordingAfterTimePopup, E::Left,
             c.startRecordingAfterTimeTextField, E::Right, 8},
            {"after-time field level with the pop-up's bottom", c.startRecordingAfterTimeTextField, E::Bottom,
             c.startRecordingAfterTimePopup, E::Bottom, 0},
            {"at-time radio indented 8", c.startRecordingAtTimeRadioButton, E::Left, startHeading, E::Left, 8},
            {"time picker 8 below the field", c.startRecordingAtTimeTimePicker, E::Top,
             c.startRecordingAfterTimeTextField, E::Bottom, 8},
            {"time picker 8 after the radio", c.startRecordingAtTimeTimePicker, E::Left,
             c.startRecordingAtTimeRadioButton, E::Right, 8, AtLeast},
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
            {"manual radio 8 below the heading", c.stopRecordingOnlyManuallyRadioButton, E::Top, stopHeading, E::Bottom,
             8},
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
            {"seconds field 8 after its caption", c.secondsBeforeTextField, E::Left, c.secondsBeforeLabel, E::Right, 8},
            {"sound pop-up 8 below the field", c.hintSoundPopup, E::Top, c.secondsBeforeTextField, E::Bottom, 8},
            {"sound pop-up 8 after its caption", c.hintSoundPopup, E::Left, c.hintSoundLabel, E::Right, 8},
            {"field and pop-up share their leading edge", c.hintSoundPopup, E::Left, c.secondsBeforeTextField, E::Left,
             0},
        };
        if (state.timeWarnings) {
            gaps.insert(gaps.end(), {
                                        {"start warning 8 below the picker", c.startRecordingWarningLabel, E::Top,
                                         c.startRecordingAtTimeTimePicker, E::Bottom, 8},
                                        {"start warning 20 right of the at-time radio", c.startRecordingWarningLabel,
                                         E::Left, c.startRecordingAtTimeRadioButton, E::Left, 20},
                                        {"countdown check box 8 below the start warning", c.showCountdownTimerCheckbox,
                                         E::Top, c.startRecordingWarningLabel, E::Bottom, 8},
                                        {"stop warning 8 below the picker", c.stopRecordingWarningLabel, E::Top,
                                         c.stopRecordingAtTimeTimePicker, E::Bottom, 8},
                                        {"stop warning 20 right of the at-time radio", c.stopRecordingWarningLabel,
                                         E::Left, c.stopRecordingAtTimeRadioButton, E::Left, 20},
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
            gaps.insert(gaps.end(),
                        {
                            {"hint warning 8 below the sound pop-up", c.hintSoundWarningLabel, E::Top, c.hintSoundPopup,
                             E::Bottom, 8},
                            {"hint warning indented 8", c.hintSoundWarningLabel, E::Left, stopHeading, E::Left, 8},
                            {"hint warning 8 above the section's bottom", c.stopRecordingSection, E::Bottom,
                             c.hintSoundWarningLabel, E::Bottom, 8},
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
        gaps.insert(
            gaps.end(),
            {
                // Video.
                {"display radio indented 8", c.recordFromDisplayRadioButton, E::Left, c.screenHeading, E::Left, 8},
                {"display radio 8 below the heading", c.recordFromDisplayRadioButton, E::Top, c.screenHeading,
                 E::Bottom, 8},
                {"area caption 20 right of the radio", c.chooseAreaLabel, E::Left, c.recordFromDisplayRadioButton,
                 E::Left, 20},
                {"full-screen button 8 after the caption", c.selectFullScreenButton, E::Left, c.chooseAreaLabel,
                 E::Right, 8},
                {"window button 8 after full screen", c.selectApplicationWindowButton, E::Left,
                 c.selectFullScreenButton, E::Right, 8},
                {"area button 8 after window", c.selectAreaButton, E::Left, c.selectApplicationWindowButton, E::Right,
                 8},
                {"area button 20 from the trailing edge", c.videoSection, E::Right, c.selectAreaButton, E::Right, 20},
                {"area row 8 below the radio", c.selectFullScreenButton, E::Top, c.recordFromDisplayRadioButton,
                 E::Bottom, 8},
                {"camera row 8 below the area row", c.selectCameraPopup, E::Top, c.selectFullScreenButton, E::Bottom,
                 8},
                {"camera check box no further left than the caption", c.recordCameraCheckbox, E::Left,
                 c.chooseAreaLabel, E::Left, 0, AtLeast},
                {"iOS row 20 below the camera row", c.iosDevicesPopup, E::Top, c.selectCameraPopup, E::Bottom, 20},
                {"iOS radio indented 8", c.recordiOSRadioButton, E::Left, c.screenHeading, E::Left, 8},
                {"cable hint under the iOS pop-up", c.lightningCableLabel, E::Left, c.iosDevicesPopup, E::Left, 0},
                {"cable hint 8 below the iOS pop-up", c.lightningCableLabel, E::Top, c.iosDevicesPopup, E::Bottom, 8},
                {"cable hint at least 20 from the trailing edge", c.videoSection, E::Right, c.lightningCableLabel,
                 E::Right, 20, AtLeast},
                {"cable hint 8 above the section's bottom", c.videoSection, E::Bottom, c.lightningCableLabel, E::Bottom,
                 8},
                // Audio.
                {"application check box indented 8", c.recordApplicationAudioCheckbox, E::Left, c.audioHeading, E::Left,
                 8},
                {"application slider at least 100 wide", c.applicationAudioVolumeSlider, E::Width, nullptr, E::Width,
                 100, AtLeast},
                {"application meter 100 wide", c.applicationAudioLevelsView, E::Width, nullptr, E::Width, 100},
                {"application meter 8 after the slider", c.applicationAudioLevelsView, E::Left,
                 c.applicationAudioVolumeSlider, E::Right, 8},
                {"input check box indented 8", c.recordInputDeviceCheckbox, E::Left, c.audioHeading, E::Left, 8},
                {"input pop-up 8 after the check box", c.selectInputDevicePopup, E::Left, c.recordInputDeviceCheckbox,
                 E::Right, 8, AtLeast},
                {"volume slider under the input pop-up", c.inputDeviceVolumeSlider, E::Left, c.selectInputDevicePopup,
                 E::Left, 0},
                {"volume caption 8 before the slider", c.inputDeviceVolumeSlider, E::Left, c.inputDeviceVolumeLabel,
                 E::Right, 8},
                {"input slider at least 100 wide", c.inputDeviceVolumeSlider, E::Width, nullptr, E::Width, 100,
                 AtLeast},
                {"input meter 100 wide", c.inputDeviceLevelsView, E::Width, nullptr, E::Width, 100},
                {"input meter 8 after the slider", c.inputDeviceLevelsView, E::Left, c.inputDeviceVolumeSlider,
                 E::Right, 8},
                {"input row 8 below the application row", c.selectInputDevicePopup, E::Top,
                 c.applicationAudioLevelsView, E::Bottom, 8},
                {"volume row 8 below the input row", c.inputDeviceLevelsView, E::Top, c.selectInputDevicePopup,
                 E::Bottom, 8},
                // Output.
                {"destination caption indented 8", c.recordingDestinationLabel, E::Left, c.outputHeading, E::Left, 8},
                {"destination 8 after its caption", c.recordingDestination, E::Left, c.recordingDestinationLabel,
                 E::Right, 8},
                {"change button 8 after the destination", c.changeRecordingDestinationButton, E::Left,
                 c.recordingDestination, E::Right, 8},
                {"destination row 8 below the heading", c.changeRecordingDestinationButton, E::Top, c.outputHeading,
                 E::Bottom, 8},
                {"after-recording caption indented 8", c.postRecordingActionLabel, E::Left, c.outputHeading, E::Left,
                 8},
                {"after-recording pop-up 8 after its caption", c.postRecordingActionPopup, E::Left,
                 c.postRecordingActionLabel, E::Right, 8},
                {"after-recording row 8 below the destination row", c.postRecordingActionPopup, E::Top,
                 c.changeRecordingDestinationButton, E::Bottom, 8},
                {"after-recording pop-up 8 above the section's bottom", c.outputSection, E::Bottom,
                 c.postRecordingActionPopup, E::Bottom, 8},
                // Summary.
                {"summary indented 8", c.recordingSummaryLabel, E::Left, c.summaryHeading, E::Left, 8},
                {"show-area button 8 below the heading", c.showAreaButton, E::Top, c.summaryHeading, E::Bottom, 8},
                {"show-area button 8 above the section's bottom", c.summarySection, E::Bottom, c.showAreaButton,
                 E::Bottom, 8},
                {"show-area button at least 8 after the summary", c.showAreaButton, E::Left, c.recordingSummaryLabel,
                 E::Right, 8, AtLeast},
            });
        // The no-audio warning, then the invitation to install the sound
        // capture when it shows.
        if (warningOpen)
            gaps.insert(gaps.end(), {
                                        {"warning 8 below the input meter", c.noAudioWarningLabel, E::Top,
                                         c.inputDeviceLevelsView, E::Bottom, 8},
                                        {"warning under the input check box", c.noAudioWarningLabel, E::Left,
                                         c.recordInputDeviceCheckbox, E::Left, 0},
                                    });
        QWidget *above = warningOpen ? static_cast<QWidget *>(c.noAudioWarningLabel)
                                     : static_cast<QWidget *>(c.inputDeviceLevelsView);
        if (controller.soundInstallationControlsShown()) {
            gaps.insert(gaps.end(), {
                                        {"install text 8 below what is above it", c.downloadVortiqAudioCaptureLabel,
                                         E::Top, above, E::Bottom, 8},
                                        {"install text 20 from the leading edge", c.downloadVortiqAudioCaptureLabel,
                                         E::Left, c.audioSection, E::Left, 20},
                                        {"install text 20 from the trailing edge", c.audioSection, E::Right,
                                         c.downloadVortiqAudioCaptureLabel, E::Right, 20},
                                        {"install button 8 below the text", c.downloadVortiqAudioCaptureButton, E::Top,
                                         c.downloadVortiqAudioCaptureLabel, E::Bottom, 8},
                                        {"install button 8 above the section's bottom", c.audioSection, E::Bottom,
                                         c.downloadVortiqAudioCaptureButton, E::Bottom, 8},
                                    });
        } else {
            gaps.push_back(
                {"the audio section ends 8 below what is last in it", c.audioSection, E::Bottom, above, E::Bottom, 8});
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

TEST_F(PresetLayout, TheOutputTabPlacesItsControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
    const auto tab = std::make_shared<AdvancedOutputViewController>();
    ASSERT_NO_FATAL_FAILURE(show(*tab, preset, QSize(640, 760)));
    const auto &c = tab->controls();
    QWidget *view = tab->view();
    using E = Edge;
    std::vector<Gap> gaps {
        {"the output-file section at least 8 below the top", c.outputFileSection, E::Top, view, E::Top, 8, AtLeast},
        {"video right below output file", c.videoFormatSection, E::Top, c.outputFileSection, E::Bottom, 0},
        {"audio right below video", c.audioFormatSection, E::Top, c.videoFormatSection, E::Bottom, 0},
    };
    const std::pair<QWidget *, QStringList> sections[] = {
        {c.outputFileSection, {"Destination:", "File name:", "Format:"}},
        {c.videoFormatSection, {"Codec:", "Frame rate:", "Size:", "Quality:"}},
        {c.audioFormatSection, {"Audio format:", "Channels:"}},
    };
    QWidget *firstCaption = labelWithText(c.outputFileSection, QStringLiteral("Destination:"));
    ASSERT_TRUE(firstCaption);
    for (const auto &[section, captions] : sections) {
        QWidget *heading = headingOf(section);
        gaps.push_back({"the sections share their leading edge", section, E::Left, c.outputFileSection, E::Left, 0});
        gaps.push_back({"the sections share their trailing edge", section, E::Right, c.outputFileSection, E::Right, 0});
        gaps.push_back({"a heading 8 below its section's top", heading, E::Top, section, E::Top, 8});
        gaps.push_back({"a heading 20 from its section's leading edge", heading, E::Left, section, E::Left, 20});
        for (const QString &caption : captions) {
            QWidget *label = labelWithText(section, caption);
            ASSERT_TRUE(label) << caption.toStdString();
            gaps.push_back({"the row labels share their trailing edge", label, E::Right, firstCaption, E::Right, 0});
            gaps.push_back(
                {"a row label no further left than the indent", label, E::Left, heading, E::Left, 0, AtLeast});
        }
    }
    gaps.insert(
        gaps.end(),
        {
            // Output file.
            {"destination 8 right of its label", c.outputFilePathLabel, E::Left, firstCaption, E::Right, 8},
            {"destination at most 400 wide", c.outputFilePathLabel, E::Width, nullptr, E::Width, 400, AtMost},
            {"file name at most 400 wide", c.outputFileNamePathLabel, E::Width, nullptr, E::Width, 400, AtMost},
            {"change button 8 right of the destination", c.changeOutputFileDestinationButton, E::Left,
             c.outputFilePathLabel, E::Right, 8},
            {"configure button 8 right of the file name", c.configureOutputFileNameButton, E::Left,
             c.outputFileNamePathLabel, E::Right, 8},
            {"the two buttons share their leading edge", c.configureOutputFileNameButton, E::Left,
             c.changeOutputFileDestinationButton, E::Left, 0},
            {"the two buttons share their trailing edge", c.configureOutputFileNameButton, E::Right,
             c.changeOutputFileDestinationButton, E::Right, 0},
            {"the buttons at least 20 from the trailing edge", c.outputFileSection, E::Right,
             c.changeOutputFileDestinationButton, E::Right, 20, AtLeast},
            {"file-name row 8 below the destination row", c.configureOutputFileNameButton, E::Top,
             c.changeOutputFileDestinationButton, E::Bottom, 8},
            {"MPEG-4 8 right of QuickTime", c.outputContainerMPEG4, E::Left, c.outputContainerQuicktime, E::Right, 8},
            {"QuickTime 8 right of its label", c.outputContainerQuicktime, E::Left, firstCaption, E::Right, 8},
            {"the section keeps 8 below its last row", c.outputFileSection, E::Bottom, c.outputContainerQuicktime,
             E::Bottom, 8},
            // Video format.
            {"codec pop-up 8 right of its label", c.selectVideoCodecPopup, E::Left, firstCaption, E::Right, 8},
            {"frame-rate pop-up under the codec pop-up", c.selectVideoFrameRatePopup, E::Left, c.selectVideoCodecPopup,
             E::Left, 0},
            {"frame-rate pop-up as wide as the codec pop-up", c.selectVideoFrameRatePopup, E::Right,
             c.selectVideoCodecPopup, E::Right, 0},
            {"size pop-up under the codec pop-up", c.selectVideoSizePopup, E::Left, c.selectVideoCodecPopup, E::Left,
             0},
            {"size pop-up as wide as the codec pop-up", c.selectVideoSizePopup, E::Right, c.selectVideoCodecPopup,
             E::Right, 0},
            {"quality slider under the codec pop-up", c.videoQualitySlider, E::Left, c.selectVideoCodecPopup, E::Left,
             0},
            {"quality slider as wide as the codec pop-up", c.videoQualitySlider, E::Right, c.selectVideoCodecPopup,
             E::Right, 0},
            {"quality slider 200 wide", c.videoQualitySlider, E::Width, nullptr, E::Width, 200},
            {"frame-rate row 8 below the codec row", c.selectVideoFrameRatePopup, E::Top, c.selectVideoCodecPopup,
             E::Bottom, 8},
            {"custom rate field 40 wide", c.customVideoFrameRateTextField, E::Width, nullptr, E::Width, 40},
            {"custom rate field level with the pop-up's bottom", c.customVideoFrameRateTextField, E::Bottom,
             c.selectVideoFrameRatePopup, E::Bottom, 0},
            {"custom rate field right of the pop-up", c.customVideoFrameRateTextField, E::Left,
             c.selectVideoFrameRatePopup, E::Right, 8},
            {"custom frequency at least 8 right of the field", c.selectCustomVideoFrameRatePopup, E::Left,
             c.customVideoFrameRateTextField, E::Right, 8, AtLeast},
            {"size row 8 below the frame-rate row (no description)", c.selectVideoSizePopup, E::Top,
             c.selectVideoFrameRatePopup, E::Bottom, 8},
            {"retina check box under the pop-ups", c.retinaIfAvailable, E::Left, c.selectVideoCodecPopup, E::Left, 0},
            {"retina check box 8 below the size row", c.retinaIfAvailable, E::Top, c.selectVideoSizePopup, E::Bottom,
             8},
            {"re-encoding check box under the pop-ups", c.automaticReencoding, E::Left, c.selectVideoCodecPopup,
             E::Left, 0},
            {"re-encoding check box 8 below retina", c.automaticReencoding, E::Top, c.retinaIfAvailable, E::Bottom, 8},
            {"quality slider 8 below re-encoding", c.videoQualitySlider, E::Top, c.automaticReencoding, E::Bottom, 8,
             AtLeast},
            {"quality description on the slider's leading edge", c.videoQualityDescriptionLabel, E::Left,
             c.videoQualitySlider, E::Left, 0},
            {"quality description 8 above the section's bottom", c.videoFormatSection, E::Bottom,
             c.videoQualityDescriptionLabel, E::Bottom, 8},
            // Audio format.
            {"format pop-up 8 right of its label", c.selectAudioFormatPopup, E::Left, firstCaption, E::Right, 8},
            {"bit-rate pop-up 8 right of the format pop-up", c.selectAudioBitratePopup, E::Left,
             c.selectAudioFormatPopup, E::Right, 8},
            {"sample-rate pop-up 8 right of the bit-rate pop-up", c.selectAudioSampleRatePopup, E::Left,
             c.selectAudioBitratePopup, E::Right, 8},
            {"channels pop-up 8 right of its label", c.selectAudioFormatChannelsPopup, E::Left, firstCaption, E::Right,
             8},
            {"merge check box on the format pop-up's leading edge", c.mergeAudioTracksCheckbox, E::Left,
             c.selectAudioFormatPopup, E::Left, 0},
            {"channels pop-up at least 20 from the trailing edge", c.audioFormatSection, E::Right,
             c.selectAudioFormatChannelsPopup, E::Right, 20, AtLeast},
        });
    expectGaps(view, gaps);
}

TEST_F(PresetLayout, TheAudioTabPlacesItsControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
    preset->setCaptureFromDisplay(true);
    const auto tab = std::make_shared<AdvancedAudioViewController>();
    tab->setAudioDeviceSwitcher(nullptr); // the invitation to install shows
    ASSERT_NO_FATAL_FAILURE(show(*tab, preset, QSize(640, 760)));
    ASSERT_TRUE(vktest::waitUntil([&] { return tab->soundInstallationControlsShown(); }));
    vktest::spinEventLoop(100);
    const auto &c = tab->controls();
    QWidget *view = tab->view();
    using E = Edge;
    std::vector<Gap> gaps {
        {"the application section 8 below the top", c.applicationAudioSection, E::Top, view, E::Top, 8},
        {"input right below application", c.inputDeviceSection, E::Top, c.applicationAudioSection, E::Bottom, 0},
        {"filters right below input", c.filtersSection, E::Top, c.inputDeviceSection, E::Bottom, 0},
    };
    for (QWidget *section : {c.applicationAudioSection.data(), c.inputDeviceSection.data(), c.filtersSection.data()}) {
        QWidget *heading = headingOf(section);
        gaps.push_back(
            {"the sections share their leading edge", section, E::Left, c.applicationAudioSection, E::Left, 0});
        gaps.push_back(
            {"the sections share their trailing edge", section, E::Right, c.applicationAudioSection, E::Right, 0});
        gaps.push_back({"a heading 8 below its section's top", heading, E::Top, section, E::Top, 8});
        gaps.push_back({"a heading 20 from its section's leading edge", heading, E::Left, section, E::Left, 20});
    }
    QWidget *applicationHeading = headingOf(c.applicationAudioSection);
    QWidget *inputHeading = headingOf(c.inputDeviceSection);
    QWidget *filtersHeading = headingOf(c.filtersSection);
    gaps.insert(
        gaps.end(),
        {
            // Application audio.
            {"record check box indented 8", c.recordApplicationAudioCheckbox, E::Left, applicationHeading, E::Left, 8},
            {"record check box 8 below the heading", c.recordApplicationAudioCheckbox, E::Top, applicationHeading,
             E::Bottom, 8, AtLeast},
            {"slider 8 after the check box", c.applicationAudioVolumeSlider, E::Left, c.recordApplicationAudioCheckbox,
             E::Right, 8},
            {"slider 100 wide", c.applicationAudioVolumeSlider, E::Width, nullptr, E::Width, 100},
            {"meter 8 after the slider", c.applicationAudioLevelsView, E::Left, c.applicationAudioVolumeSlider,
             E::Right, 8},
            {"meter 100 wide", c.applicationAudioLevelsView, E::Width, nullptr, E::Width, 100},
            {"monitor check box indented 8", c.monitorApplicationAudioCheckbox, E::Left, applicationHeading, E::Left,
             8},
            {"monitor row 8 below the record row", c.monitorApplicationAudioCheckbox, E::Top,
             c.recordApplicationAudioCheckbox, E::Bottom, 8, AtLeast},
            {"install text 20 below the monitor check box", c.downloadVortiqAudioCaptureLabel, E::Top,
             c.monitorApplicationAudioCheckbox, E::Bottom, 20},
            {"install text 20 from the leading edge", c.downloadVortiqAudioCaptureLabel, E::Left,
             c.applicationAudioSection, E::Left, 20},
            {"install text 20 from the trailing edge", c.applicationAudioSection, E::Right,
             c.downloadVortiqAudioCaptureLabel, E::Right, 20},
            {"install button 8 below the text", c.downloadVortiqAudioCaptureButton, E::Top,
             c.downloadVortiqAudioCaptureLabel, E::Bottom, 8},
            {"install button 8 above the section's bottom", c.applicationAudioSection, E::Bottom,
             c.downloadVortiqAudioCaptureButton, E::Bottom, 8},
            // Filters.
            {"dynamics check box indented 8", c.dynamicsCheckbox, E::Left, filtersHeading, E::Left, 8},
            {"dynamics row 8 below the heading", c.configureDynamicsButton, E::Top, filtersHeading, E::Bottom, 8},
            {"compressor row 8 below", c.configureCompressorButton, E::Top, c.configureDynamicsButton, E::Bottom, 8},
            {"equaliser row 8 below", c.configureGraphicEQButton, E::Top, c.configureCompressorButton, E::Bottom, 8},
            {"check boxes share their trailing edge (compressor)", c.compressorCheckbox, E::Right, c.dynamicsCheckbox,
             E::Right, 0},
            {"check boxes share their trailing edge (equaliser)", c.graphicEQCheckbox, E::Right, c.dynamicsCheckbox,
             E::Right, 0},
            {"dynamics button 8 after its check box", c.configureDynamicsButton, E::Left, c.dynamicsCheckbox, E::Right,
             8},
            {"compressor button 8 after its check box", c.configureCompressorButton, E::Left, c.compressorCheckbox,
             E::Right, 8},
            {"equaliser button 8 after its check box", c.configureGraphicEQButton, E::Left, c.graphicEQCheckbox,
             E::Right, 8},
        });
    if (c.inputDeviceRows->isVisible()) {
        gaps.insert(
            gaps.end(),
            {
                {"input check box indented 8", c.recordInputDeviceCheckbox, E::Left, inputHeading, E::Left, 8},
                {"device pop-up 8 after the check box", c.selectInputDevicePopup, E::Left, c.recordInputDeviceCheckbox,
                 E::Right, 8},
                {"channels button 8 after the pop-up", c.configureChannelsButton, E::Left, c.selectInputDevicePopup,
                 E::Right, 8},
                {"channels button at least 20 from the trailing edge", c.inputDeviceSection, E::Right,
                 c.configureChannelsButton, E::Right, 20, AtLeast},
                {"volume caption ends with the check box", c.inputDeviceVolumeLabel, E::Right,
                 c.recordInputDeviceCheckbox, E::Right, 0},
                {"volume slider under the pop-up", c.inputDeviceVolumeSlider, E::Left, c.selectInputDevicePopup,
                 E::Left, 0},
                {"volume slider 100 wide", c.inputDeviceVolumeSlider, E::Width, nullptr, E::Width, 100},
                {"input meter 8 after the slider", c.inputDeviceLevelsView, E::Left, c.inputDeviceVolumeSlider,
                 E::Right, 8},
                {"input meter 100 wide", c.inputDeviceLevelsView, E::Width, nullptr, E::Width, 100},
                {"monitor input indented 8", c.monitorInputDeviceCheckbox, E::Left, inputHeading, E::Left, 8},
                {"the input rows 8 below the heading", c.selectInputDevicePopup, E::Top, inputHeading, E::Bottom, 8},
                {"the section ends 8 below the monitor check box", c.inputDeviceSection, E::Bottom,
                 c.monitorInputDeviceCheckbox, E::Bottom, 8},
            });
    } else {
        gaps.insert(gaps.end(), {
                                    {"no-device text 8 below the heading", c.noInputDevicesConnectedLabel, E::Top,
                                     inputHeading, E::Bottom, 8},
                                    {"no-device text 20 from the leading edge", c.noInputDevicesConnectedLabel, E::Left,
                                     c.inputDeviceSection, E::Left, 20},
                                    {"no-device text at least 8 above the bottom", c.inputDeviceSection, E::Bottom,
                                     c.noInputDevicesConnectedLabel, E::Bottom, 8, AtLeast},
                                });
    }
    expectGaps(view, gaps);
}

TEST_F(PresetLayout, TheVisualisationSettingsPlaceTheirControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
    const auto settings = std::make_shared<VisualisationSettingsViewController>();
    ASSERT_NO_FATAL_FAILURE(show(*settings, preset, QSize(480, 640)));
    const auto &c = settings->controls();
    QWidget *view = settings->view();
    QWidget *mouse = labelWithText(view, QStringLiteral("Mouse"));
    QWidget *keyboard = labelWithText(view, QStringLiteral("Keyboard"));
    QWidget *watermarks = labelWithText(view, QStringLiteral("Watermarks"));
    ASSERT_TRUE(mouse && keyboard && watermarks);
    using E = Edge;
    std::vector<Gap> gaps {
        {"the mouse heading at the top", mouse, E::Top, view, E::Top, 0},
        {"pointer row indented 8", c.showMousePointerCheckbox, E::Left, mouse, E::Left, 8},
        {"pointer row 8 below the heading", c.showMousePointerCheckbox, E::Top, mouse, E::Bottom, 8},
        {"animation row 11 below the pointer row", c.mouseClickAnimationColorWell, E::Top, c.showMousePointerCheckbox,
         E::Bottom, 11},
        {"animation check box indented 8", c.animateMouseClicksCheckbox, E::Left, mouse, E::Left, 8},
        {"animation pop-up 8 right of the check box", c.mouseClickAnimationPopup, E::Left, c.animateMouseClicksCheckbox,
         E::Right, 8},
        {"colour well 8 right of the pop-up", c.mouseClickAnimationColorWell, E::Left, c.mouseClickAnimationPopup,
         E::Right, 8},
        {"colour well 50 wide", c.mouseClickAnimationColorWell, E::Width, nullptr, E::Width, 50},
        {"colour well 24 high", c.mouseClickAnimationColorWell, E::Height, nullptr, E::Height, 24},
        {"colour well at least 8 from the trailing edge", view, E::Right, c.mouseClickAnimationColorWell, E::Right, 8,
         AtLeast},
        {"click-name row 11 below the animation row", c.showClickNameCheckbox, E::Top, c.mouseClickAnimationColorWell,
         E::Bottom, 11},
        {"click-count row 11 below", c.showNumberClicksCheckbox, E::Top, c.showClickNameCheckbox, E::Bottom, 11},
        {"modifier row 11 below", c.showClickModifiersCheckbox, E::Top, c.showNumberClicksCheckbox, E::Bottom, 11},
        {"keys-near-pointer row 11 below", c.showKeypressesNearMouseCheckbox, E::Top, c.showClickModifiersCheckbox,
         E::Bottom, 11},
        {"click-sound row 11 below", c.makeSoundOnClickCheckbox, E::Top, c.showKeypressesNearMouseCheckbox, E::Bottom,
         11},
        {"keyboard heading 20 below the click-sound row", keyboard, E::Top, c.makeSoundOnClickCheckbox, E::Bottom, 20},
        {"key-presses check box 8 below the heading", c.visualiseKeyPressesCheckbox, E::Top, keyboard, E::Bottom, 8},
        {"key-presses check box indented 8", c.visualiseKeyPressesCheckbox, E::Left, keyboard, E::Left, 8},
        {"all keys indented 8 further", c.allKeysRadioButton, E::Left, c.visualiseKeyPressesCheckbox, E::Left, 8},
        {"all keys 8 below", c.allKeysRadioButton, E::Top, c.visualiseKeyPressesCheckbox, E::Bottom, 8},
        {"last key indented as all keys", c.lastKeyOnlyRadioButton, E::Left, c.allKeysRadioButton, E::Left, 0},
        {"last key 8 below", c.lastKeyOnlyRadioButton, E::Top, c.allKeysRadioButton, E::Bottom, 8},
        {"upper case indented as all keys", c.forceToUppercaseCheckbox, E::Left, c.allKeysRadioButton, E::Left, 0},
        {"upper case 8 below", c.forceToUppercaseCheckbox, E::Top, c.lastKeyOnlyRadioButton, E::Bottom, 8},
        {"duplicates indented as all keys", c.removeDuplicateKeypressesCheckbox, E::Left, c.allKeysRadioButton, E::Left,
         0},
        {"duplicates 8 below", c.removeDuplicateKeypressesCheckbox, E::Top, c.forceToUppercaseCheckbox, E::Bottom, 8},
        {"watermarks heading 20 below the duplicates row", watermarks, E::Top, c.removeDuplicateKeypressesCheckbox,
         E::Bottom, 20},
        {"text row 8 below the heading", c.watermarkTextTextfield, E::Top, watermarks, E::Bottom, 8},
        {"text check box indented 8", c.useTextWatermarkCheckbox, E::Left, watermarks, E::Left, 8},
        {"text field 8 right of its check box", c.watermarkTextTextfield, E::Left, c.useTextWatermarkCheckbox, E::Right,
         8},
        {"text field at least 200 wide", c.watermarkTextTextfield, E::Width, nullptr, E::Width, 200, AtLeast},
        {"image check box indented 8", c.useImageWatermarkCheckbox, E::Left, watermarks, E::Left, 8},
        {"image and text check boxes share their trailing edge", c.useImageWatermarkCheckbox, E::Right,
         c.useTextWatermarkCheckbox, E::Right, 0},
        {"choose button 8 below the text field", c.chooseWatermarkImageButton, E::Top, c.watermarkTextTextfield,
         E::Bottom, 8},
        {"choose button 8 right of the image check box", c.chooseWatermarkImageButton, E::Left,
         c.useImageWatermarkCheckbox, E::Right, 8},
        {"choose button within the trailing edge", view, E::Right, c.chooseWatermarkImageButton, E::Right, 0, AtLeast},
        {"image description indented 20 from the image check box", c.watermarkImageDescription, E::Left,
         c.useImageWatermarkCheckbox, E::Left, 20},
        {"image description 8 below the image row", c.watermarkImageDescription, E::Top, c.chooseWatermarkImageButton,
         E::Bottom, 8},
        {"timestamp 8 below the description", c.useTimestampWatermarkCheckbox, E::Top, c.watermarkImageDescription,
         E::Bottom, 8},
        {"timestamp aligned with the image check box", c.useTimestampWatermarkCheckbox, E::Left,
         c.useImageWatermarkCheckbox, E::Left, 0},
        {"timestamp at least 8 above the bottom", view, E::Bottom, c.useTimestampWatermarkCheckbox, E::Bottom, 8,
         AtLeast},
    };
    expectGaps(view, gaps);
}

TEST_F(PresetLayout, TheVideoTabPlacesItsControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
    preset->setSelectedAreaIsFullscreen(false);
    preset->setSelectedArea(QRectF(0, 0, 1280, 720));
    const auto tab = std::make_shared<AdvancedVideoViewController>();
    ASSERT_NO_FATAL_FAILURE(show(*tab, preset, QSize(640, 760)));
    const auto &c = tab->controls();
    QWidget *view = tab->view();
    using E = Edge;
    std::vector<Gap> gaps {
        {"the screen section 8 below the top", c.screenSection, E::Top, view, E::Top, 8},
        {"options right below screen", c.captureOptionsSection, E::Top, c.screenSection, E::Bottom, 0},
        {"desktop right below options", c.desktopSection, E::Top, c.captureOptionsSection, E::Bottom, 0},
        {"summary right below desktop", c.summarySection, E::Top, c.desktopSection, E::Bottom, 0},
    };
    for (QWidget *section :
         {c.screenSection.data(), c.captureOptionsSection.data(), c.desktopSection.data(), c.summarySection.data()}) {
        QWidget *heading = headingOf(section);
        gaps.push_back({"the sections share their leading edge", section, E::Left, c.screenSection, E::Left, 0});
        gaps.push_back({"the sections share their trailing edge", section, E::Right, c.screenSection, E::Right, 0});
        gaps.push_back({"a heading 8 below its section's top", heading, E::Top, section, E::Top, 8});
        gaps.push_back({"a heading 20 from its section's leading edge", heading, E::Left, section, E::Left, 20});
    }
    QWidget *screen = headingOf(c.screenSection);
    QWidget *options = headingOf(c.captureOptionsSection);
    QWidget *desktop = headingOf(c.desktopSection);
    QWidget *summary = headingOf(c.summarySection);
    gaps.insert(
        gaps.end(),
        {
            // Screen.
            {"display radio indented 8", c.recordFromDisplayRadioButton, E::Left, screen, E::Left, 8},
            {"display radio 8 below the heading", c.recordFromDisplayRadioButton, E::Top, screen, E::Bottom, 8},
            {"area caption 20 in from the radio", c.chooseAreaLabel, E::Left, c.recordFromDisplayRadioButton, E::Left,
             20},
            {"full-screen button 8 after the caption", c.selectFullScreenButton, E::Left, c.chooseAreaLabel, E::Right,
             8},
            {"window button 8 after full screen", c.selectApplicationWindowButton, E::Left, c.selectFullScreenButton,
             E::Right, 8},
            {"area button 8 after window", c.selectAreaButton, E::Left, c.selectApplicationWindowButton, E::Right, 8},
            {"area button at least 20 from the trailing edge", c.screenSection, E::Right, c.selectAreaButton, E::Right,
             20, AtLeast},
            {"area row 8 below the radio", c.selectFullScreenButton, E::Top, c.recordFromDisplayRadioButton, E::Bottom,
             8},
            {"camera pop-up in the value column", c.selectCameraPopup, E::Left, c.selectFullScreenButton, E::Left, 0},
            {"camera check box ends 8 before the value column", c.selectCameraPopup, E::Left, c.recordCameraCheckbox,
             E::Right, 8},
            {"camera row 8 below the area row", c.selectCameraPopup, E::Top, c.selectFullScreenButton, E::Bottom, 8},
            {"shortcuts start at the camera pop-up", c.cameraShortcutFullButton, E::Left, c.selectCameraPopup, E::Left,
             0},
            {"picture-in-picture 8 after full", c.cameraShortcutPIPButton, E::Left, c.cameraShortcutFullButton,
             E::Right, 8},
            {"hidden 8 after picture-in-picture", c.cameraShortcutHiddenButton, E::Left, c.cameraShortcutPIPButton,
             E::Right, 8},
            {"shortcut row 8 below the camera row", c.cameraShortcutFullButton, E::Top, c.selectCameraPopup, E::Bottom,
             8},
            {"iOS radio indented 8", c.recordiOSRadioButton, E::Left, screen, E::Left, 8},
            {"iOS pop-up 8 after the radio", c.iosDevicesPopup, E::Left, c.recordiOSRadioButton, E::Right, 8},
            {"iOS pop-up in the value column", c.iosDevicesPopup, E::Left, c.selectFullScreenButton, E::Left, 0},
            {"camera and iOS pop-ups share their trailing edge", c.iosDevicesPopup, E::Right, c.selectCameraPopup,
             E::Right, 0},
            {"iOS row 8 below the shortcut row", c.iosDevicesPopup, E::Top, c.cameraShortcutFullButton, E::Bottom, 8},
            {"cable hint at the iOS pop-up's leading edge", c.lightningCableLabel, E::Left, c.iosDevicesPopup, E::Left,
             0},
            {"cable hint 8 below the iOS row", c.lightningCableLabel, E::Top, c.iosDevicesPopup, E::Bottom, 8},
            {"cable hint 8 above the section's bottom", c.screenSection, E::Bottom, c.lightningCableLabel, E::Bottom,
             8},
            // Capture options.
            {"frame-rate caption indented 8", c.captureFrameRateLabel, E::Left, options, E::Left, 8},
            {"frame-rate pop-up 8 after its caption", c.selectCaptureFrameRatePopup, E::Left, c.captureFrameRateLabel,
             E::Right, 8},
            {"frame-rate pop-up in the value column", c.selectCaptureFrameRatePopup, E::Left, c.selectFullScreenButton,
             E::Left, 0},
            {"frame-rate row 8 below the heading", c.selectCaptureFrameRatePopup, E::Top, options, E::Bottom, 8},
            {"custom rate field 40 wide", c.customCaptureFrameRateTextField, E::Width, nullptr, E::Width, 40},
            {"custom rate field 8 after the pop-up", c.customCaptureFrameRateTextField, E::Left,
             c.selectCaptureFrameRatePopup, E::Right, 8},
            {"custom rate field level with the pop-up's bottom", c.customCaptureFrameRateTextField, E::Bottom,
             c.selectCaptureFrameRatePopup, E::Bottom, 0},
            {"frequency pop-up 8 after the field", c.selectCustomCaptureFrameRatePopup, E::Left,
             c.customCaptureFrameRateTextField, E::Right, 8},
            {"frequency pop-up at least 20 from the trailing edge", c.captureOptionsSection, E::Right,
             c.selectCustomCaptureFrameRatePopup, E::Right, 20, AtLeast},
            {"the options end 8 below the frame-rate row (warning closed)", c.captureOptionsSection, E::Bottom,
             c.selectCaptureFrameRatePopup, E::Bottom, 8},
            // Desktop.
            {"none radio indented 8", c.changeDesktopBackgroundToNone, E::Left, desktop, E::Left, 8},
            {"none radio 8 below the heading", c.changeDesktopBackgroundToNone, E::Top, desktop, E::Bottom, 8},
            {"colour radio indented 8", c.changeDesktopBackgroundToSolidColor, E::Left, desktop, E::Left, 8},
            {"colour well 50 wide", c.changeDesktopBackgroundToSolidColorColorWell, E::Width, nullptr, E::Width, 50},
            {"colour well 24 high", c.changeDesktopBackgroundToSolidColorColorWell, E::Height, nullptr, E::Height, 24},
            {"colour row 8 below the none radio", c.changeDesktopBackgroundToSolidColorColorWell, E::Top,
             c.changeDesktopBackgroundToNone, E::Bottom, 8},
            {"picture radio indented 8", c.changeDesktopBackgroundToImageCheckbox, E::Left, desktop, E::Left, 8},
            {"choose button 8 after the picture radio", c.selectImageButton, E::Left,
             c.changeDesktopBackgroundToImageCheckbox, E::Right, 8},
            {"colour well and choose button share their leading edge", c.changeDesktopBackgroundToSolidColorColorWell,
             E::Left, c.selectImageButton, E::Left, 0},
            {"picture row 8 below the colour row", c.selectImageButton, E::Top,
             c.changeDesktopBackgroundToSolidColorColorWell, E::Bottom, 8},
            {"picture name 20 in from the picture radio", c.desktopBackgroundImageLabel, E::Left,
             c.changeDesktopBackgroundToImageCheckbox, E::Left, 20},
            {"picture name 8 below the picture row", c.desktopBackgroundImageLabel, E::Top, c.selectImageButton,
             E::Bottom, 8},
            {"hide-icons check box indented 8", c.hideDesktopIconsCheckbox, E::Left, desktop, E::Left, 8},
            {"hide-icons 8 below the picture name", c.hideDesktopIconsCheckbox, E::Top, c.desktopBackgroundImageLabel,
             E::Bottom, 8},
            {"minimise check box indented 8", c.minimizeWindowsCheckbox, E::Left, desktop, E::Left, 8},
            {"minimise 8 below hide-icons", c.minimizeWindowsCheckbox, E::Top, c.hideDesktopIconsCheckbox, E::Bottom,
             8},
            {"minimise 8 above the section's bottom", c.desktopSection, E::Bottom, c.minimizeWindowsCheckbox, E::Bottom,
             8},
            // Summary.
            {"summary indented 8", c.recordingSummaryLabel, E::Left, summary, E::Left, 8},
            {"summary 8 below the heading", c.recordingSummaryLabel, E::Top, summary, E::Bottom, 8, AtLeast},
            {"summary 8 above the section's bottom", c.summarySection, E::Bottom, c.recordingSummaryLabel, E::Bottom, 8,
             AtLeast},
            {"show-area button at least 8 after the summary", c.showAreaButton, E::Left, c.recordingSummaryLabel,
             E::Right, 8, AtLeast},
            {"show-area button lined up with the area button", c.showAreaButton, E::Left, c.selectAreaButton, E::Left,
             0},
        });
    expectGaps(view, gaps);
}

TEST_F(PresetLayout, TheSharingTabPlacesItsControlsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    PresetViewShell::shared().videoSharingServices = [] { return QStringList {QStringLiteral("Mail")}; };
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
    const auto tab = std::make_shared<AdvancedSharingViewController>();
    ASSERT_NO_FATAL_FAILURE(show(*tab, preset, QSize(640, 760)));
    const auto &c = tab->controls();
    QWidget *view = tab->view();
    QWidget *heading = headingOf(c.sharingSection);
    ASSERT_TRUE(heading);
    using E = Edge;
    const std::vector<Gap> gaps {
        {"the section 8 below the top", c.sharingSection, E::Top, view, E::Top, 8},
        {"the section no wider than the view (leading)", c.sharingSection, E::Left, view, E::Left, 0, AtLeast},
        {"the section no wider than the view (trailing)", view, E::Right, c.sharingSection, E::Right, 0, AtLeast},
        {"heading 20 from the leading edge", heading, E::Left, c.sharingSection, E::Left, 20},
        {"heading 8 below the section's top", heading, E::Top, c.sharingSection, E::Top, 8},
        {"after-recording label indented 8", c.afterRecordingLabel, E::Left, heading, E::Left, 8},
        {"after-recording label 8 below the heading", c.afterRecordingLabel, E::Top, heading, E::Bottom, 8},
        {"choice 0 indented 8 from the label", c.doNothingAfterRecordRadioButton, E::Left, c.afterRecordingLabel,
         E::Left, 8},
        {"choice 0 8 below the label", c.doNothingAfterRecordRadioButton, E::Top, c.afterRecordingLabel, E::Bottom, 8},
        {"choice 1 8 below choice 0", c.enterEditingModeAfterRecordRadioButton, E::Top,
         c.doNothingAfterRecordRadioButton, E::Bottom, 8},
        {"application pop-up 8 below choice 1", c.selectEditingAppPopup, E::Top,
         c.enterEditingModeAfterRecordRadioButton, E::Bottom, 8},
        {"sharing chooser 8 below the application pop-up", c.shareToServicesPopup, E::Top, c.selectEditingAppPopup,
         E::Bottom, 8},
        {"the radio buttons share their leading edge (1)", c.enterEditingModeAfterRecordRadioButton, E::Left,
         c.doNothingAfterRecordRadioButton, E::Left, 0},
        {"the radio buttons share their leading edge (2)", c.openWithAppAfterRecordRadioButton, E::Left,
         c.doNothingAfterRecordRadioButton, E::Left, 0},
        {"the radio buttons share their leading edge (3)", c.shareToServicesAfterRecordRadioButton, E::Left,
         c.doNothingAfterRecordRadioButton, E::Left, 0},
        {"the radio buttons share their trailing edge (1)", c.enterEditingModeAfterRecordRadioButton, E::Right,
         c.doNothingAfterRecordRadioButton, E::Right, 0},
        {"the radio buttons share their trailing edge (2)", c.openWithAppAfterRecordRadioButton, E::Right,
         c.doNothingAfterRecordRadioButton, E::Right, 0},
        {"the radio buttons share their trailing edge (3)", c.shareToServicesAfterRecordRadioButton, E::Right,
         c.doNothingAfterRecordRadioButton, E::Right, 0},
        {"the pop-ups share their leading edge", c.shareToServicesPopup, E::Left, c.selectEditingAppPopup, E::Left, 0},
        {"the pop-ups share their trailing edge", c.shareToServicesPopup, E::Right, c.selectEditingAppPopup, E::Right,
         0},
        {"application pop-up at least 8 after choice 2", c.selectEditingAppPopup, E::Left,
         c.openWithAppAfterRecordRadioButton, E::Right, 8, AtLeast},
        {"sharing chooser at least 8 after choice 3", c.shareToServicesPopup, E::Left,
         c.shareToServicesAfterRecordRadioButton, E::Right, 8, AtLeast},
        {"application pop-up at least 20 from the trailing edge", c.sharingSection, E::Right, c.selectEditingAppPopup,
         E::Right, 20, AtLeast},
        {"accounts label indented 8", c.configureInternetAccountsLabel, E::Left, heading, E::Left, 8},
        {"accounts label 460 wide", c.configureInternetAccountsLabel, E::Width, nullptr, E::Width, 460},
        {"accounts label 20 below the sharing chooser", c.configureInternetAccountsLabel, E::Top,
         c.shareToServicesPopup, E::Bottom, 20},
        {"accounts button indented 8", c.configureInternetAccountsButton, E::Left, heading, E::Left, 8},
        {"accounts button 8 below its label", c.configureInternetAccountsButton, E::Top,
         c.configureInternetAccountsLabel, E::Bottom, 8},
        {"share-menu label indented 8", c.configureShareMenuLabel, E::Left, heading, E::Left, 8},
        {"share-menu label 460 wide", c.configureShareMenuLabel, E::Width, nullptr, E::Width, 460},
        {"share-menu label 20 below the accounts button", c.configureShareMenuLabel, E::Top,
         c.configureInternetAccountsButton, E::Bottom, 20},
        {"share-menu button indented 8", c.configureShareMenuButton, E::Left, heading, E::Left, 8},
        {"share-menu button 8 below its label", c.configureShareMenuButton, E::Top, c.configureShareMenuLabel,
         E::Bottom, 8},
        {"share-menu button 8 above the section's bottom", c.sharingSection, E::Bottom, c.configureShareMenuButton,
         E::Bottom, 8},
        {"the labels at least 20 from the trailing edge", c.sharingSection, E::Right, c.configureShareMenuLabel,
         E::Right, 20, AtLeast},
    };
    expectGaps(view, gaps);
    if (c.sharingSection) {
        const int left = c.sharingSection->mapTo(view, QPoint()).x();
        const int right = view->width() - (left + c.sharingSection->width());
        EXPECT_LE(std::abs(left - right), 1) << "the section is centred";
    }
}

TEST_F(PresetLayout, TheChannelMappingViewPlacesItsRowsAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    const auto mapping = PresetAudioMapping::mappingForEncodingLayout(
        QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo), 2);
    ASSERT_TRUE(mapping);
    const auto mappingView = std::make_shared<AudioMappingViewController>();
    mappingView->view()->resize(600, 300);
    mappingView->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mappingView->view()));
    mappingView->setRepresentedObject(plat::variantFromObject(mapping));
    ASSERT_TRUE(vktest::waitUntil([&] { return mappingView->stackedRowViews().size() == 2; }));
    vktest::spinEventLoop(200);
    QWidget *view = mappingView->view();
    QWidget *label = mappingView->outputLayoutLabel();
    const QList<QWidget *> rowViews = mappingView->stackedRowViews();
    using E = Edge;
    std::vector<Gap> gaps {
        {"layout label 20 from the top", label, E::Top, view, E::Top, 20},
        {"layout label 20 from the leading edge", label, E::Left, view, E::Left, 20},
        {"layout label 20 from the trailing edge", view, E::Right, label, E::Right, 20},
        {"the rows 8 below the label", rowViews.first(), E::Top, label, E::Bottom, 8},
    };
    for (QWidget *row : rowViews) {
        gaps.push_back({"a row 20 from the leading edge", row, E::Left, view, E::Left, 20});
        gaps.push_back({"a row 20 from the trailing edge", view, E::Right, row, E::Right, 20});
    }
    for (const auto &row : mappingView->rows()) {
        gaps.insert(
            gaps.end(),
            {
                {"mute check box at the row's leading edge", row->muteCheckbox(), E::Left, row->view(), E::Left, 0},
                {"channel name 8 after the check box", row->labelLabel(), E::Left, row->muteCheckbox(), E::Right, 8},
                {"volume slider at least 8 after the name", row->volumeSlider(), E::Left, row->labelLabel(), E::Right,
                 8, AtLeast},
                {"volume slider 100 wide", row->volumeSlider(), E::Width, nullptr, E::Width, 100},
                {"level meter 8 after the slider", row->levelsIndicator(), E::Left, row->volumeSlider(), E::Right, 8},
                {"level meter 100 wide", row->levelsIndicator(), E::Width, nullptr, E::Width, 100},
                {"destination 8 after the meter", row->selectDestinationChannelPopup(), E::Left, row->levelsIndicator(),
                 E::Right, 8},
                {"destination at the row's trailing edge", row->view(), E::Right, row->selectDestinationChannelPopup(),
                 E::Right, 0},
                {"destination at the row's top", row->selectDestinationChannelPopup(), E::Top, row->view(), E::Top, 0},
                {"destination at the row's bottom", row->view(), E::Bottom, row->selectDestinationChannelPopup(),
                 E::Bottom, 0},
            });
    }
    expectGaps(view, gaps);
}

TEST_F(PresetLayout, TheVisualsTabPlacesItsSettingsAndThePreviewAsSpecified)
{
    VK_REQUIRE_DISPLAY();
    std::shared_ptr<PreviewViewHost> host;
    PresetViewShell::shared().previewDocked = [] { return false; };
    PresetViewShell::shared().setPreviewViewHost = [&](const std::shared_ptr<PreviewViewHost> &h) { host = h; };
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Layout"));
    const auto tab = std::make_shared<AdvancedVisualisationViewController>();
    ASSERT_NO_FATAL_FAILURE(show(*tab, preset, QSize(900, 700)));
    ASSERT_TRUE(vktest::waitUntil([&] { return host != nullptr; }));
    host->previewWillJoinView();
    ASSERT_TRUE(vktest::waitUntil([&] { return tab->layoutContainer()->width() >= 320; }));
    vktest::spinEventLoop(200);
    QWidget *view = tab->view();
    QWidget *settings = tab->settingsViewController()->view();
    QWidget *container = tab->layoutContainer();
    QWidget *preview = tab->layoutView();
    using E = Edge;
    const std::vector<Gap> gaps {
        {"settings 20 from the leading edge", settings, E::Left, container->parentWidget(), E::Left, 20},
        {"settings 20 from the top", settings, E::Top, container->parentWidget(), E::Top, 20},
        {"settings 20 from the bottom", container->parentWidget(), E::Bottom, settings, E::Bottom, 20},
        {"preview part 20 after the settings", container, E::Left, settings, E::Right, 20},
        {"preview part 20 from the trailing edge", container->parentWidget(), E::Right, container, E::Right, 20},
        {"preview part at the top", container, E::Top, container->parentWidget(), E::Top, 0},
        {"preview part at the bottom", container->parentWidget(), E::Bottom, container, E::Bottom, 0},
        {"preview part at least 180 high", container, E::Height, nullptr, E::Height, 180, AtLeast},
        {"preview part at least 320 wide when docked", container, E::Width, nullptr, E::Width, 320, AtLeast},
        {"preview 20 below the part's top", preview, E::Top, container, E::Top, 20},
        {"preview at the part's leading edge", preview, E::Left, container, E::Left, 0},
        {"preview at the part's trailing edge", container, E::Right, preview, E::Right, 0},
        {"preview at the part's bottom", container, E::Bottom, preview, E::Bottom, 0},
        {"the settings and preview fill the tab's width", view, E::Right, container->parentWidget(), E::Right, 0},
    };
    expectGaps(view, gaps);
}

} // namespace
