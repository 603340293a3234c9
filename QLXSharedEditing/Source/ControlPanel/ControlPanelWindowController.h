#pragma once
// The floating recording control panel: shows what the selected preset
// captures, the recording's state with a status light and its running time,
// the running figures and two sound meters, and sends the recording commands
// and the camera position to its source (the recording controller).
//
// The panel stays above other windows and never takes the keyboard: it is a
// tool window that does not accept focus and is shown without activation, so
// clicking its buttons leaves the keyboard where it was. Its frame is kept
// under the autosave name "controlPanel".
//
// Timers: the figures poll ("com.quillobrantex.vortiq.controlpanel.poll",
// 0.5 s) runs while the panel is shown and a recording is scheduled,
// starting, running or paused; the level poll
// ("com.quillobrantex.vortiq.controlpanel.audiolevels", 0.1 s) while it is
// shown. Their handlers run on the global queue and only hop to the main
// queue.
//
// Threads: the three VortiqControlPanelProtocol functions may be called on
// any thread and hop to the main queue in order of arrival; everything else
// is the main thread's.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelProtocols.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

class QLXDispatchTimer;
class ControlPanelViewController;
class ControlPanelWindowController;
class QLabel;
class QPushButton;
class QLXSegmentedControl;

// The panel's window: a floating tool window that never becomes key or main.
class QLXSHAREDEDITING_EXPORT ControlPanelWindow : public QWidget
{
public:
    explicit ControlPanelWindow(ControlPanelWindowController *controller);
    bool canBecomeKeyWindow() const { return false; }
    bool canBecomeMainWindow() const { return false; }
    void detachController() { m_controller = nullptr; }
    // Closes the window without asking the controller (its hide()).
    void closeByProgram();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ControlPanelWindowController *m_controller;
    bool m_closingByProgram = false;
};

class QLXSHAREDEDITING_EXPORT ControlPanelWindowController
    : public QObject,
      public VortiqControlPanelProtocol,
      public std::enable_shared_from_this<ControlPanelWindowController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kPollTimerName; // "com.quillobrantex.vortiq.controlpanel.poll"
    static const QString kAudioLevelTimerName; // "com.quillobrantex.vortiq.controlpanel.audiolevels"
    static const QString kFrameAutosaveName; // "controlPanel"
    static constexpr double kPollIntervalSeconds = 0.5;
    static constexpr double kAudioLevelIntervalSeconds = 0.1;

    static std::shared_ptr<ControlPanelWindowController> controlPanelControllerWithSource(
        const std::shared_ptr<KelvaneControlPanelDataSource> &source, const QString &windowTitle,
        bool showRightHandSide);
    ControlPanelWindowController(ConstructionKey, bool showRightHandSide);
    ~ControlPanelWindowController() override;

    ControlPanelWindow *window() const { return m_window; }
    ControlPanelViewController *controlPanelViewController() const { return m_viewController.get(); }
    std::shared_ptr<KelvaneControlPanelDataSource> source() const { return m_source.lock(); }

    void show();
    void hide();
    // The user closes the panel: stops polling, tells the source; true.
    bool windowShouldClose();

    // Actions.
    void startRecording();
    void stopRecording();
    void abortRecording();
    void pauseRecording();
    void retakeRecording();
    void changeCameraPosition();

    // VortiqControlPanelProtocol.
    void initialRecordingPropertiesDidChange(const QVariantMap &properties) override;
    void recordingStatusDidChange(unsigned status) override;
    void cameraStatusDidChange(unsigned status) override;

    void pollForRecordingProperties();
    void pollForAudioLevels();
    void updateRecordingStatusTitle();
    void updateUI();

    bool showRightHandSide() const { return m_showRightHandSide; }
    void setShowRightHandSide(bool show);

    // An image from the library's image resources ("Images/<name>"); null
    // when there is none.
    static QImage loadImageFromBundleNamed(const QString &name);
    // The status lights: none (grey), partially available (yellow),
    // available (green).
    enum class StatusLight { None, PartiallyAvailable, Available };
    static QImage statusImage(StatusLight light);
    // Decimal byte counts ("5 MB", "7.01 GB").
    static QString byteCountString(quint64 bytes);

    // What the panel shows.
    unsigned recordingStatus() const { return m_recordingStatus; }
    unsigned cameraStatus() const { return m_cameraStatus; }
    plat::MediaTime recordingDuration() const { return m_recordingDuration; }
    QString recordingStatusString() const { return m_recordingStatusString; }
    StatusLight recordingStatusLight() const { return m_recordingStatusLight; }
    QString videoString() const { return m_videoString; }
    QString audioString() const { return m_audioString; }
    QString sizeString() const { return m_sizeString; }
    QString targetFrameRateString() const { return m_targetFrameRateString; }
    QString encodingRateString() const { return m_encodingRateString; }
    QString recordingSizeString() const { return m_recordingSizeString; }
    QString freeSpaceString() const { return m_freeSpaceString; }
    QString appAudioImageName() const { return m_appAudioImageName; }
    QString micAudioImageName() const { return m_micAudioImageName; }
    double appAudioLevel() const { return m_appAudioLevel; }
    double micAudioLevel() const { return m_micAudioLevel; }
    bool isPolling() const;
    bool isPollingAudioLevels() const;

    // The outlets.
    QLabel *encodingRateLabel() const;
    QLabel *recordingSizeLabel() const;
    QLabel *freeSpaceLabel() const;
    QPushButton *startRecordingButton() const;
    QPushButton *stopRecordingButton() const;
    QPushButton *abortRecordingButton() const;
    QPushButton *pauseRecordingButton() const;
    QPushButton *retakeRecordingButton() const;
    QLXSegmentedControl *cameraStatusButtons() const;

private:
    void awakeFromNib(const QString &windowTitle);
    void applyToControls();
    void fitWindowToContent();
    void setAppAudioImageName(const QString &name);
    void setMicAudioImageName(const QString &name);
    void startTimer(const std::shared_ptr<QLXDispatchTimer> &timer, bool &running);
    void stopTimer(const std::shared_ptr<QLXDispatchTimer> &timer, bool &running);
    template <class F> void onMain(F &&work);

    bool m_showRightHandSide;
    std::weak_ptr<KelvaneControlPanelDataSource> m_source;
    unsigned m_recordingStatus = 0;
    unsigned m_cameraStatus = 0;
    plat::MediaTime m_recordingDuration = plat::MediaTime::invalid();
    std::shared_ptr<QLXDispatchTimer> m_pollTimer;
    std::shared_ptr<QLXDispatchTimer> m_audioLevelTimer;
    bool m_pollRunning = false;
    bool m_audioLevelRunning = false;
    QString m_recordingStatusString;
    StatusLight m_recordingStatusLight = StatusLight::None;
    QString m_videoString;
    QString m_audioString;
    QString m_sizeString;
    QString m_targetFrameRateString;
    QString m_encodingRateString;
    QString m_recordingSizeString;
    QString m_freeSpaceString;
    QString m_appAudioImageName;
    QString m_micAudioImageName;
    double m_appAudioLevel = 0.0;
    double m_micAudioLevel = 0.0;
    QPointer<ControlPanelWindow> m_window;
    std::shared_ptr<ControlPanelViewController> m_viewController;
};
