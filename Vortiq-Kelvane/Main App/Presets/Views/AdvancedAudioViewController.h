#pragma once
// The advanced Audio tab: the sound of other applications (with volume,
// meter and monitoring, and the invitation to install the capture
// component when it is missing), the input device with volume, meter,
// monitoring and its channel-mapping pop-over, and the three effects on the
// input device with their editors.
//
// The sound behaviour comes from PresetAudioViewController; effect editors
// come from the recording side and are shown in a sheet that Escape or its
// close button closes.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetAudioViewController.h"

#include <QtCore/QPointer>

class AudioMappingViewController;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

class VORTIQKELVANEAPP_EXPORT AdvancedAudioViewController : public PresetAudioViewController
{
public:
    static constexpr int kEffectViewWidth = 640;
    static constexpr int kEffectViewHeight = 480;

    struct Controls
    {
        QPointer<QWidget> applicationAudioSection, inputDeviceSection, filtersSection;
        QPointer<QCheckBox> recordApplicationAudioCheckbox, monitorApplicationAudioCheckbox;
        QPointer<QSlider> applicationAudioVolumeSlider, inputDeviceVolumeSlider;
        QPointer<QProgressBar> applicationAudioLevelsView, inputDeviceLevelsView;
        QPointer<QLabel> downloadVortiqAudioCaptureLabel, inputDeviceVolumeLabel, noInputDevicesConnectedLabel,
            noAudioWarningLabel;
        QPointer<QPushButton> downloadVortiqAudioCaptureButton, configureChannelsButton;
        QPointer<QCheckBox> recordInputDeviceCheckbox, monitorInputDeviceCheckbox;
        QPointer<QComboBox> selectInputDevicePopup;
        QPointer<QWidget> inputDeviceRows;
        QPointer<QCheckBox> dynamicsCheckbox, compressorCheckbox, graphicEQCheckbox;
        QPointer<QPushButton> configureDynamicsButton, configureCompressorButton, configureGraphicEQButton;
    };

    AdvancedAudioViewController();
    ~AdvancedAudioViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }
    bool soundInstallationControlsShown() const { return m_installShown; }

    // --- Actions --------------------------------------------------------------
    void updateApplyDynamics();
    void updateApplyCompressor();
    void updateApplyGraphicEQ();
    // Toggles the channel-mapping pop-over, anchored to the sender (the
    // configure button when none).
    void configureChannels(QWidget *sender = nullptr);
    void configureDynamics();
    void configureCompressor();
    void configureGraphicEQ();
    // Shows an effect editor in a sheet with a close button (Escape closes).
    void showEffectView(QWidget *effectView, QWidget *overView);
    void closeEffectView();
    const std::shared_ptr<AudioMappingViewController> &multiChannelAudioViewController() const
    {
        return m_mappingController;
    }
    void hideTheSoundInstallationControls();
    void showTheSoundInstallationControls();

    void updateInputDeviceChannelMapping() override;
    QStringList animationKeyPaths() const override;
    void loadView() override;
    void viewDidLoad() override;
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
    std::shared_ptr<AudioMappingViewController> m_mappingController;
    std::vector<plat::ObservationToken> m_deviceTokens;
};
