#pragma once
// The one-page settings of simple mode, for the preset the main window
// hands in: what to capture (a display, as the whole screen, a window or a
// free area, with an optional camera; or an iOS device), which sound to
// record (other applications' sound and an input device, each with volume
// and meter), where the movie goes and what happens after the recording,
// and a summary with a button that flashes the recorded area.
//
// All sound behaviour comes from PresetAudioViewController. The
// after-recording pop-up is built once when the view loads; sharing services
// and applications that appear later show up when the view is made again.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetAudioViewController.h"

#include <QtCore/QPointer>

#include <memory>

class BorderRectWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QSlider;
class QVBoxLayout;

class VORTIQKELVANEAPP_EXPORT SimpleViewController : public PresetAudioViewController
{
public:
    // Item tags of the after-recording pop-up (the preset's postRecordingAction).
    enum PostRecordingTag : int { kDoNothing = 0, kEnterEditor = 1, kOpenWithApp = 2, kShare = 3 };

    struct Controls
    {
        QPointer<QWidget> videoSection, audioSection, outputSection, summarySection;
        QPointer<QLabel> screenHeading, chooseAreaLabel, lightningCableLabel;
        QPointer<QRadioButton> recordFromDisplayRadioButton, recordiOSRadioButton;
        QPointer<QPushButton> selectFullScreenButton, selectApplicationWindowButton, selectAreaButton;
        QPointer<QCheckBox> recordCameraCheckbox;
        QPointer<QComboBox> selectCameraPopup, iosDevicesPopup;
        QPointer<QLabel> audioHeading, inputDeviceVolumeLabel, noAudioWarningLabel, downloadVortiqAudioCaptureLabel;
        QPointer<QCheckBox> recordApplicationAudioCheckbox, recordInputDeviceCheckbox;
        QPointer<QSlider> applicationAudioVolumeSlider, inputDeviceVolumeSlider;
        QPointer<QProgressBar> applicationAudioLevelsView, inputDeviceLevelsView;
        QPointer<QComboBox> selectInputDevicePopup;
        QPointer<QPushButton> downloadVortiqAudioCaptureButton;
        QPointer<QLabel> outputHeading, recordingDestinationLabel, postRecordingActionLabel;
        QPointer<QLineEdit> recordingDestination;
        QPointer<QPushButton> changeRecordingDestinationButton;
        QPointer<QComboBox> postRecordingActionPopup;
        QPointer<QLabel> summaryHeading, recordingSummaryLabel;
        QPointer<QPushButton> showAreaButton;
    };

    SimpleViewController();
    ~SimpleViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }

    // --- Actions --------------------------------------------------------------
    void selectFullScreen();
    void selectApplicationWindow();
    void selectArea();
    void showArea();
    void selectOutputFileDestination();
    void updatePostRecordingAction();

    void setupPostRecordingActionPopUp();
    void selectPostRecordingActionForPreset(const std::shared_ptr<Preset> &preset);
    void hideTheSoundInstallationControls();
    void showTheSoundInstallationControls();
    bool soundInstallationControlsShown() const { return m_installShown; }
    // The window last used to flash the area (null before the first).
    BorderRectWindow *areaWindow() const { return m_areaWindow.get(); }

    QStringList animationKeyPaths() const override;
    void loadView() override;
    void viewDidLoad() override;
    void setRepresentedObject(const QVariant &object) override;
    void setupConstraints() override;
    void viewWillAppear() override;
    void updateViewConstraints() override;

protected:
    void applicationAudioLevelsChanged() override;
    void audioInputDeviceLevelsChanged() override;

private:
    void buildControls();
    void bindControls();

    Controls m_controls;
    bool m_installShown = false;
    std::unique_ptr<BorderRectWindow> m_areaWindow;
    std::vector<plat::ObservationToken> m_deviceTokens;
};
