#pragma once
// The advanced Timer tab: when a recording of the shown preset starts (on
// the record command, after a delay, or at a clock time today or tomorrow)
// and whether a countdown comes first; when it stops (by hand, after a
// duration, or at a clock time); and a hint sound some seconds before a
// timed stop, which can be listened to.
//
// Three warnings: a start time not in the future, a stop time not after the
// start, a hint that would come before the recording starts. Besides the
// changes of the values they depend on, the warnings are checked again each
// second while the tab is shown, so a start time that passes raises its
// warning.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include <QtCore/QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimeEdit;
class QTimer;

class VORTIQKELVANEAPP_EXPORT AdvancedTimerViewController : public PresetViewController
{
public:
    static constexpr double kHintPreviewSeconds = 1.0;
    static constexpr int kWarningRecheckMs = 1000;

    struct Controls
    {
        QPointer<QWidget> startRecordingSection, stopRecordingSection;
        QPointer<QRadioButton> startRecordingOnRecordRadioButton, startRecordingAfterTimeRadioButton,
            startRecordingAtTimeRadioButton;
        QPointer<QLineEdit> startRecordingAfterTimeTextField;
        QPointer<QComboBox> startRecordingAfterTimePopup, startRecordingAtTimeDayPopup;
        QPointer<QTimeEdit> startRecordingAtTimeTimePicker;
        QPointer<QLabel> startRecordingWarningLabel;
        QPointer<QCheckBox> showCountdownTimerCheckbox;
        QPointer<QRadioButton> stopRecordingOnlyManuallyRadioButton, stopRecordingAfterTimeRadioButton,
            stopRecordingAtTimeRadioButton;
        QPointer<QLineEdit> stopRecordingAfterTimeTextField;
        QPointer<QComboBox> stopRecordingAfterTimePopup, stopRecordingAtTimeDayPopup;
        QPointer<QTimeEdit> stopRecordingAtTimeTimePicker;
        QPointer<QLabel> stopRecordingWarningLabel;
        QPointer<QCheckBox> playHintSoundCheckbox;
        QPointer<QLabel> secondsBeforeLabel, hintSoundLabel, hintSoundWarningLabel;
        QPointer<QLineEdit> secondsBeforeTextField;
        QPointer<QComboBox> hintSoundPopup;
    };

    AdvancedTimerViewController();
    ~AdvancedTimerViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }

    // Plays the preset's hint sound for a second; nothing when no sound has
    // that name.
    void playHintSound();

    QStringList animationKeyPaths() const override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void updateViewConstraints() override;

private:
    void buildControls();
    void bindControls();

    Controls m_controls;
    QPointer<QTimer> m_recheck;
};
