#pragma once
// The advanced Output tab: where and how the shown preset writes its movie
// (destination folder, file-name pattern, container, codec, output frame
// rate, size with the retina and re-encoding options, quality, and the
// sound format with bit rate, sample rate, channel layout and track
// merging).
//
// The lists that depend on the preset (codecs for its container, audio
// formats, their bit and sample rates) are read on demand and announced as
// "videoCodecsForCurrentPreset", "audioFormatTypes", "audioFormatSampleRates"
// and "audioFormatBitRates" whenever the container, format or layout
// changes. Which values are allowed is decided by Capabilities and the
// preset; the tab only offers them.
//
// Two notes (the frame-rate description and the no-audio warning) show
// while the output frame rate differs from the capture rate.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include <QtCore/QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class VORTIQKELVANEAPP_EXPORT AdvancedOutputViewController : public PresetViewController
{
public:
    struct Controls
    {
        QPointer<QWidget> outputFileSection, videoFormatSection, audioFormatSection;
        QPointer<QLabel> outputFilePathLabel, outputFileNamePathLabel;
        QPointer<QPushButton> changeOutputFileDestinationButton, configureOutputFileNameButton;
        QPointer<QRadioButton> outputContainerQuicktime, outputContainerMPEG4;
        QPointer<QComboBox> selectVideoCodecPopup, selectVideoFrameRatePopup, selectCustomVideoFrameRatePopup,
            selectVideoSizePopup;
        QPointer<QLabel> videoCodecDescription, videoFrameRateDescriptionLabel, videoSizeDescriptionLabel,
            videoQualityDescriptionLabel;
        QPointer<QLineEdit> customVideoFrameRateTextField;
        QPointer<QCheckBox> retinaIfAvailable, automaticReencoding, mergeAudioTracksCheckbox;
        QPointer<QSlider> videoQualitySlider;
        QPointer<QComboBox> selectAudioFormatPopup, selectAudioBitratePopup, selectAudioSampleRatePopup,
            selectAudioFormatChannelsPopup;
        QPointer<QLabel> audioFormatDescriptionLabel, noAudioWarningLabel;
    };

    AdvancedOutputViewController();
    ~AdvancedOutputViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }

    // --- Lists ----------------------------------------------------------------
    QList<QVariantMap> videoCodecsForCurrentPreset() const;
    // Rows with "name" and "index" (into the preset's format list).
    QList<QVariantMap> audioFormatTypes() const;
    QList<qint64> audioFormatSampleRates() const;
    QList<qint64> audioFormatBitRates() const;
    void updateAudioFormatDependencies();

    // --- Actions --------------------------------------------------------------
    void selectOutputFileDestination();
    // Toggles the file-name pop-over, anchored to the sender (the configure
    // button when none).
    void configureOutputFileName(QWidget *sender = nullptr);
    const std::shared_ptr<PresetViewController> &outputFileNameViewController() const { return m_fileNameController; }

    QStringList animationKeyPaths() const override;
    void loadView() override;
    void viewDidLoad() override;
    void setRepresentedObject(const QVariant &object) override;
    void viewWillAppear() override;
    void updateViewConstraints() override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    void buildControls();
    void bindControls();
    void reloadAudioPopups();

    Controls m_controls;
    std::vector<plat::ObservationToken> m_presetTokens;
    std::shared_ptr<PresetViewController> m_fileNameController;
    std::shared_ptr<bool> m_alive;
};
