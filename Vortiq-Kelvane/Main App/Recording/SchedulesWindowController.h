#pragma once
// The one floating countdown window of a scheduled recording: it waits for a
// start that lies in the future, keeps the machine awake meanwhile, starts the
// recording when the time has come and lets the user cancel.
//
// While a schedule waits, a check runs once a second (a main-loop timer; tests
// call checkSchedule() themselves with the schedule clock of
// ScheduledKelvaneRecording set). The first check that finds 5 s or less left
// kicks the recording off, once.
//
// The window's place is kept under the user-defaults key "scheduledTimer"
// (a rectangle string in desktop points) once the user has moved it; an
// unmoved window follows the recorded screen's top-right corner.
//
// Threads: the main thread only (widgets, the timer, modal questions).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Power;
class QLabel;
class QTimer;
class QWidget;
class ScheduledRecording;
class SleepControl;

class VORTIQKELVANEAPP_EXPORT SchedulesWindowController : public plat::Observable
{
public:
    static const QString kWindowFrameDefaultsKey; // "scheduledTimer"
    static constexpr double kFadeSeconds = 0.5;
    static constexpr int kCheckIntervalMilliseconds = 1000;

    using KickoffHandler = std::function<void(const std::shared_ptr<ScheduledRecording> &schedule)>;
    using CancelHandler = std::function<void()>;
    // How the machine is kept awake (tests count the calls).
    struct PowerHooks
    {
        std::function<void()> preventSleep;
        std::function<void()> allowSleep;
        std::function<void()> declareUserActivity;
    };
    using AlertRunner =
        std::function<int(const QString &message, const QString &informative, const QStringList &buttons)>;

    static SchedulesWindowController &sharedWindowController();
    SchedulesWindowController();
    ~SchedulesWindowController() override;
    SchedulesWindowController(const SchedulesWindowController &) = delete;
    SchedulesWindowController &operator=(const SchedulesWindowController &) = delete;

    static void setPowerHooksForTesting(std::optional<PowerHooks> hooks);
    static void setAlertRunnerForTesting(AlertRunner runner);

    // Shows the countdown and waits. False with an error while another
    // schedule waits, or when the window is not shown and the schedule has
    // no screen (nothing is set then).
    bool setSchedule(const std::shared_ptr<ScheduledRecording> &schedule, KickoffHandler kickoff, CancelHandler cancel,
                     plat::ErrorPtr *error = nullptr);
    bool isScheduleSet() const { return m_schedule != nullptr; }
    std::shared_ptr<ScheduledRecording> schedule() const { return m_schedule; }

    // The window's cancel button (and the recording controller's stop and
    // abort): asks, and on "Yes" drops the schedule and calls the cancel
    // handler.
    void cancelSchedule();
    // The once-a-second check.
    void checkSchedule();
    void kickOffRecording();
    void looseScheduleAndCloseWindow();
    void saveWindowFrameString();

    // The texts the window shows.
    QString countdownHoursMinsSeconds() const;
    QString headingDescription() const;
    QString timeDescription() const;
    QString durationDescription() const;

    QWidget *window() const { return m_window.data(); }
    bool isWindowVisible() const;
    QPointF defaultPosition() const { return m_defaultPosition; }
    bool isTimerRunning() const;
    // The window's frame in desktop points (origin bottom-left, y up).
    QRectF windowFrame() const;
    void setWindowOrigin(const QPointF &desktopOrigin);

private:
    void loadWindow();
    void refreshTexts();
    void setCountdown(const QString &text);
    void startTimer();
    void stopTimer();
    int runAlert(const QString &message, const QString &informative, const QStringList &buttons) const;

    std::shared_ptr<ScheduledRecording> m_schedule;
    mutable std::mutex m_countdownLock; // leaf: the countdown text
    QString m_countdown;
    QPointer<QTimer> m_updateTimer;
    std::unique_ptr<Power> m_power;
    std::unique_ptr<SleepControl> m_sleepControl;
    bool m_sleepPrevented = false;
    KickoffHandler m_kickoffHandler;
    CancelHandler m_cancelHandler;
    QPointF m_defaultPosition;
    QPointer<QWidget> m_window;
    QPointer<QLabel> m_headingLabel;
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_durationLabel;
    QPointer<QLabel> m_countdownLabel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
