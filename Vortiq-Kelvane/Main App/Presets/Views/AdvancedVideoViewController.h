#pragma once
// The advanced Video tab: what the shown preset captures (a display as a
// whole screen, a window or a free area, or an iOS device), the camera and
// the position it starts in, the capture frame rate, what is done to the
// desktop while recording, and the preset's one-line summary.
//
// The three camera buttons are titled with the camera shortcuts of the
// preferences ("<shortcut> - Full Screen", …); the title of the preset's
// start position is coloured. A button sets that start position. While the
// tab is shown the titles follow the shortcuts and the start position.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include <QtCore/QPointer>

#include <memory>

class BorderRectWindow;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class VORTIQKELVANEAPP_EXPORT AdvancedVideoViewController : public PresetViewController
{
public:
    struct Controls
    {
        QPointer<QWidget> screenSection, captureOptionsSection, desktopSection, summarySection;
        QPointer<QRadioButton> recordFromDisplayRadioButton, recordiOSRadioButton;
        QPointer<QLabel> chooseAreaLabel, lightningCableLabel, captureFrameRateLabel, noAudioWarningLabel;
        QPointer<QPushButton> selectFullScreenButton, selectApplicationWindowButton, selectAreaButton;
        QPointer<QCheckBox> recordCameraCheckbox;
        QPointer<QComboBox> selectCameraPopup, iosDevicesPopup;
        QPointer<QPushButton> cameraShortcutFullButton, cameraShortcutPIPButton, cameraShortcutHiddenButton;
        QPointer<QComboBox> selectCaptureFrameRatePopup, selectCustomCaptureFrameRatePopup;
        QPointer<QLineEdit> customCaptureFrameRateTextField;
        QPointer<QRadioButton> changeDesktopBackgroundToNone, changeDesktopBackgroundToSolidColor,
            changeDesktopBackgroundToImageCheckbox;
        QPointer<QPushButton> changeDesktopBackgroundToSolidColorColorWell, selectImageButton;
        QPointer<QLabel> desktopBackgroundImageLabel;
        QPointer<QCheckBox> hideDesktopIconsCheckbox, minimizeWindowsCheckbox;
        QPointer<QLabel> recordingSummaryLabel;
        QPointer<QPushButton> showAreaButton;
    };
    // One camera position title: its text and whether it is the preset's.
    struct ShortcutTitle
    {
        QString text;
        bool highlighted = false;
    };

    AdvancedVideoViewController();
    ~AdvancedVideoViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }

    ShortcutTitle cameraShortcutFullPosition() const;
    ShortcutTitle cameraShortcutPIPPosition() const;
    ShortcutTitle cameraShortcutHiddenPosition() const;
    // The three titles joined by four spaces, the preset's one coloured (rich text).
    QString cameraShortcuts() const;

    // --- Actions --------------------------------------------------------------
    void selectFullScreen();
    void selectApplicationWindow();
    void selectArea();
    void showArea();
    void selectDesktopBackgroundImage();
    void setChangeDesktopBackground();
    BorderRectWindow *areaWindow() const { return m_areaWindow.get(); }

    QStringList animationKeyPaths() const override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void updateViewConstraints() override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    void buildControls();
    void bindControls();
    void announceShortcutTitles();

    Controls m_controls;
    std::unique_ptr<BorderRectWindow> m_areaWindow;
    std::vector<plat::ObservationToken> m_deviceTokens;
    std::vector<plat::ObservationToken> m_shortcutTokens; // while shown
    int m_startPositionObservation = 0;
    std::shared_ptr<bool> m_alive;
};
