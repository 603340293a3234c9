#pragma once
// What the recording draws over the captured screen, for the shown preset:
// the pointer and click animation (name, count, modifiers), keys near the
// pointer, a click sound, key presses, and text, image and timestamp
// watermarks. Ticking the image watermark without an image asks for one;
// without an image it is switched off again.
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

class VORTIQKELVANEAPP_EXPORT VisualisationSettingsViewController : public PresetViewController
{
public:
    struct Controls
    {
        QPointer<QCheckBox> showMousePointerCheckbox, animateMouseClicksCheckbox, showClickNameCheckbox,
            showNumberClicksCheckbox, showClickModifiersCheckbox, showKeypressesNearMouseCheckbox,
            makeSoundOnClickCheckbox, visualiseKeyPressesCheckbox, forceToUppercaseCheckbox,
            removeDuplicateKeypressesCheckbox, useTextWatermarkCheckbox, useImageWatermarkCheckbox,
            useTimestampWatermarkCheckbox;
        QPointer<QComboBox> mouseClickAnimationPopup;
        QPointer<QPushButton> mouseClickAnimationColorWell, chooseWatermarkImageButton;
        QPointer<QRadioButton> allKeysRadioButton, lastKeyOnlyRadioButton;
        QPointer<QLineEdit> watermarkTextTextfield;
        QPointer<QLabel> watermarkImageDescription;
    };

    VisualisationSettingsViewController();
    ~VisualisationSettingsViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }

    void selectWatermarkImage();
    void setUseImageWatermark();

    void loadView() override;
    void viewDidLoad() override;

private:
    Controls m_controls;
};
