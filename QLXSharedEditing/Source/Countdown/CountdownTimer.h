#pragma once
// The countdown before a recording: counts `time` seconds down with a tick
// a second, beeps on the ticks when "playCountdownSounds" is on, shows the
// countdown window on the recording's screen when "enableCountdown" is on
// (read once, when the countdown is made), fades it out at the end and then
// reports completion once: the completion handler first, then the delegate.
//
//   auto countdown = CountdownTimer::countdownWithTime(3, screen, shortcutText, [] { startRecording(); });
//   countdown->go();
//
// The tick that brings timeToGo to 1 or below, or a click on the window,
// ends the countdown (stop()): the window fades out over 0.5 s and the
// completion is queued on the main queue when the fade has ended or 2 s
// after stop(), whichever comes first; without a window it is queued at once.
// The main thread is never held. stop() acts once; cancel() ends without
// completion. While a NotifyingAlert runs modally the countdown hides its
// window and halts; when the alert ends it counts the full time again with
// fresh animations (unless it was stopped or cancelled meanwhile).
// The beeps share one playback stream, opened by go() when sounds are on
// (or by the first beep) and closed when the countdown ends, so each is
// heard the same short time after its tick.
//
// Threads: made and driven on the main thread. Ticks after the first run on
// the default-priority global queue and hand everything but the count to
// the main queue; the count and the last beep are guarded by the countdown's
// own small lock (never held across a call out).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Countdown/CountdownWindow.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QScreen;
class QLXDispatchTimer;
namespace plat {
class SoundStream;
}
class CountdownTimer;

// The delegate of a countdown: told once when it has finished.
class QLXSHAREDEDITING_EXPORT CountdownTimerFeedback
{
public:
    virtual ~CountdownTimerFeedback();
    virtual void timerFinished(CountdownTimer &timer) = 0;
};

class QLXSHAREDEDITING_EXPORT CountdownTimer : public std::enable_shared_from_this<CountdownTimer>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kExceptionName; // "Countdown"
    static const QString kEnableCountdownKey; // "enableCountdown"
    static const QString kPlayCountdownSoundsKey; // "playCountdownSounds"
    static const QString kRepaintTimerName; // "beeping"
    // The bundled beep, relative to the resource folder.
    static const QString kBeepResource; // "Sounds/countdown_beep.wav"
    static constexpr double kFadeOutSeconds = 0.5;
    static constexpr double kLongestEndingSeconds = 2.0;

    using CompletionHandler = std::function<void()>;

    // A time below 1 throws plat::Exception "Countdown" ("Time must be > 0")
    // before any window exists. The delegate may be null; the screen may be
    // null (the window then has a zero frame); the shortcut may be empty.
    static std::shared_ptr<CountdownTimer> initWithTime(int time, std::weak_ptr<CountdownTimerFeedback> delegate,
                                                        QScreen *screen, const QString &stopRecordingShortcut);
    static std::shared_ptr<CountdownTimer> initWithTime(int time, QScreen *screen, const QString &stopRecordingShortcut,
                                                        CompletionHandler completionHandler);

    CountdownTimer(ConstructionKey, int time, std::weak_ptr<CountdownTimerFeedback> delegate);
    ~CountdownTimer();
    CountdownTimer(const CountdownTimer &) = delete;
    CountdownTimer &operator=(const CountdownTimer &) = delete;

    // The window's frame on the screen: a centred square whose side is the
    // screen's height / 1.5 on a screen of a backing scale above 1, half
    // the height otherwise. A zero rectangle for a null screen.
    static QRect timerAreaForScreen(const QScreen *screen);

    void go();
    void stop();
    void cancel();
    void pause();
    void resume();
    void startRepaintTimer();
    void stopRepaintTimer();

    int time() const { return m_time; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    int timeToGo() const;
    std::optional<QDateTime> lastBeepTime() const;
    void setLastBeepTime(std::optional<QDateTime> time);
    // Beeps asked for so far (each plays the bundled sound once).
    int beepCount() const;

    bool stopping() const { return m_stopping; }
    void setStopping(bool stopping) { m_stopping = stopping; }
    bool stopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }
    CountdownWindow *window() const { return m_window; }
    CompletionHandler completionHandler() const { return m_completionHandler; }
    void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }
    std::shared_ptr<CountdownTimerFeedback> delegate() const { return m_delegate.lock(); }

private:
    void makeWindow(QScreen *screen, const QString &stopRecordingShortcut);
    void tick();
    void openBeepStream();
    // tickTicks: the host time of the tick that asked for it.
    void beep(std::uint64_t tickTicks);
    void showWindow();
    void finish();

    const int m_time;
    std::optional<QDateTime> m_startedAt;
    std::weak_ptr<CountdownTimerFeedback> m_delegate;
    std::shared_ptr<QLXDispatchTimer> m_repaintTimer;
    mutable std::mutex m_tickLock;
    int m_timeToGo = 0;
    std::optional<QDateTime> m_lastBeepTime;
    std::optional<std::uint64_t> m_lastBeepHostTicks; // the same instant on the host clock
    int m_beepCount = 0;
    bool m_stopping = false;
    bool m_stopped = false;
    // Set by the first stop() after a go(): later stops do nothing.
    bool m_stopRequested = false;
    // Set when the completion has been delivered (or dropped by cancel()).
    bool m_finished = false;
    quint64 m_stopGeneration = 0;
    QPointer<CountdownWindow> m_window;
    CompletionHandler m_completionHandler;
    // The beeps' one playback stream, from the first go() with sounds on
    // until the countdown ends (main thread).
    std::unique_ptr<plat::SoundStream> m_beepStream;
    bool m_observingAlerts = false;
    plat::ObservationToken m_alertWillRun;
    plat::ObservationToken m_alertDidStop;
};
