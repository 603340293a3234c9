#pragma once
// The General tab of the preferences window: the application's general
// settings in five sections (audio, storage, usage statistics, capture
// guide, other). Every control edits its setting in the standard settings
// store at once and follows the store when the setting changes elsewhere.
// The preview-device pop-up follows the sound hardware; while the tab is
// shown, a change of a capture-guide setting redraws the guide on screen.
//
// PreferencesWindowController is the preferences window: its tab view holds
// this tab and the others; closing it writes the settings to disk.
//
// Threads: the main thread. Device-list and settings changes that arrive on
// other threads are moved to the main queue.
#include "VortiqKelvaneAppExport.h"

#include "Preferences/PreferencesTabs.h"
#include "Preferences/ShortcutPreferencesTabController.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>
#include "Utilities/Views/NonFocusingColorWell.h"
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

class AudioDevice;

class VORTIQKELVANEAPP_EXPORT GeneralPreferencesTabController : public BasePreferencesTabController
{
public:
    static constexpr quint64 kMinCaptureGuideWidth = 1;
    static constexpr quint64 kMaxCaptureGuideWidth = 10;

    // `updateCaptureGuide` redraws the capture guide on screen (the recording
    // controller's); it may be empty.
    explicit GeneralPreferencesTabController(std::function<void()> updateCaptureGuide = {});
    ~GeneralPreferencesTabController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidDisappear() override;
    void setupConstraints() override;

    // The choices of the preview pop-up, made anew on each call: the proxy
    // of the system's default output first, then every output device but the
    // application-sound capture device.
    static std::vector<std::shared_ptr<AudioDevice>> outputDevices();
    static std::shared_ptr<AudioDevice> previewOutputDevice();
    // Chosen in the pop-up: first in the recent list, announced.
    static void setPreviewOutputDevice(const std::shared_ptr<AudioDevice> &device);
    bool showStatisticsCollectionOptions() const { return true; }
    // "%lupx" of the stored width.
    static QString captureGuideWidthDescription();

    // The device list changed: the pop-up reloads its choices and selection.
    void audioDevicesChanged();

    QComboBox *popupPreviewDevice() const { return m_popupPreviewDevice.data(); }
    QSlider *captureGuideWidthSlider() const { return m_captureGuideWidthSlider.data(); }
    QLabel *captureGuideWidthPixelLabel() const { return m_captureGuideWidthPixelLabel.data(); }
    NonFocusingColorWell *captureGuideIdleColorWell() const { return m_idleWell.data(); }
    NonFocusingColorWell *captureGuidePausedColorWell() const { return m_pausedWell.data(); }
    NonFocusingColorWell *captureGuideRecordingColorWell() const { return m_recordingWell.data(); }
    QLineEdit *savePeriodicallyTimeText() const { return m_savePeriodicallyTimeText.data(); }
    QSlider *stopRecordingWhenLowOnSpaceThresholdSlider() const { return m_lowSpaceSlider.data(); }
    QLabel *stopRecordingWhenLowOnSpaceThresholdLabel() const { return m_lowSpaceLabel.data(); }
    // The check box of a boolean setting; null when the tab has none.
    QCheckBox *checkboxForSetting(const QString &key) const;

private:
    struct Row
    {
        QWidget *heading = nullptr; // a section's first row
        std::vector<QWidget *> parts;
    };

    QLabel *heading(const QString &text);
    QCheckBox *checkbox(const QString &title, const QString &key);
    NonFocusingColorWell *colorWell(const QString &key);
    void reloadPreviewDevices();
    void showLowSpaceThreshold();
    void refreshFromStore();
    void captureGuideSettingChanged();

    std::function<void()> m_updateCaptureGuide;
    std::vector<std::pair<QString, QPointer<QCheckBox>>> m_checkboxes;
    std::vector<std::pair<QString, QPointer<NonFocusingColorWell>>> m_wells;
    std::vector<Row> m_rows;
    std::vector<QWidget *> m_statisticsViews;
    QPointer<QComboBox> m_popupPreviewDevice;
    QPointer<QSlider> m_lowSpaceSlider;
    QPointer<QLabel> m_lowSpaceLabel;
    QPointer<QLineEdit> m_savePeriodicallyTimeText;
    QPointer<QSlider> m_captureGuideWidthSlider;
    QPointer<QLabel> m_captureGuideWidthPixelLabel;
    QPointer<NonFocusingColorWell> m_idleWell;
    QPointer<NonFocusingColorWell> m_pausedWell;
    QPointer<NonFocusingColorWell> m_recordingWell;
    std::vector<QLabel *> m_guideLabels;
    plat::ObservationToken m_devicesToken;
    std::vector<plat::ObservationToken> m_settingTokens; // while the tab is shown
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class VORTIQKELVANEAPP_EXPORT PreferencesWindowController
{
public:
    static const QString kFrameAutosaveName; // "prefsWindow"
    static const QString kWindowIdentifier; // "preferences"

    explicit PreferencesWindowController(std::shared_ptr<PreferencesTabViewController> tabs);
    ~PreferencesWindowController();

    // The General, Shortcuts, Warnings and Logging pages; `updateCaptureGuide`
    // as for the General tab, `shortcuts` as for the Shortcuts tab.
    static std::unique_ptr<PreferencesWindowController> makeDefault(std::function<void()> updateCaptureGuide,
                                                                    ShortcutPreferencesTabController::Hooks shortcuts);

    QWidget *window() const { return m_window.data(); }
    const std::shared_ptr<PreferencesTabViewController> &contentViewController() const { return m_tabs; }
    void showWindow();
    // Writes the settings to disk, then closes the window.
    void close();

private:
    std::shared_ptr<PreferencesTabViewController> m_tabs;
    QPointer<QWidget> m_window;
};
