#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"

#include "Platform/Foundation/HostClock.h"

#include "QLXSharedEditing/Source/Countdown/CountdownWindow.h"

#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Audio/Sound/SoundStream.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"
#include "QLXShared/Source/Windowing/WindowFades.h"

#include <QtGui/QScreen>

#include <chrono>

const QString CountdownTimer::kExceptionName = QStringLiteral("Countdown");
const QString CountdownTimer::kEnableCountdownKey = QStringLiteral("enableCountdown");
const QString CountdownTimer::kPlayCountdownSoundsKey = QStringLiteral("playCountdownSounds");
const QString CountdownTimer::kRepaintTimerName = QStringLiteral("beeping");
const QString CountdownTimer::kBeepResource = QStringLiteral("Sounds/countdown_beep.wav");

CountdownTimerFeedback::~CountdownTimerFeedback() = default;

namespace {

constexpr double kCountdownTickIntervalSeconds = 1.0;
// A tick this soon after the last beep neither beeps nor moves the beep time.
constexpr qint64 kCountdownBeepSpacingMs = 1000;

std::shared_ptr<const plat::Sound> countdownBeepSound()
{
    static const std::shared_ptr<const plat::Sound> sound = [] {
        const QString path = plat::Bundle::main().pathForResource(CountdownTimer::kBeepResource);
        return path.isEmpty() ? nullptr
                              : std::shared_ptr<const plat::Sound>(plat::Sound::soundWithContentsOfFile(path));
    }();
    return sound;
}

} // namespace

CountdownTimer::CountdownTimer(ConstructionKey, int time, std::weak_ptr<CountdownTimerFeedback> delegate)
    : m_time(time)
    , m_delegate(std::move(delegate))
{
    if (time < 1)
        throw plat::Exception(kExceptionName, QStringLiteral("Time must be > 0"));
}

std::shared_ptr<CountdownTimer> CountdownTimer::initWithTime(int time, std::weak_ptr<CountdownTimerFeedback> delegate,
                                                             QScreen *screen, const QString &stopRecordingShortcut)
{
    auto countdown = std::make_shared<CountdownTimer>(ConstructionKey(), time, std::move(delegate));
    if (plat::UserDefaults::standardUserDefaults().boolForKey(kEnableCountdownKey))
        countdown->makeWindow(screen, stopRecordingShortcut);
    return countdown;
}

std::shared_ptr<CountdownTimer> CountdownTimer::initWithTime(int time, QScreen *screen,
                                                             const QString &stopRecordingShortcut,
                                                             CompletionHandler completionHandler)
{
    auto countdown = initWithTime(time, std::weak_ptr<CountdownTimerFeedback>(), screen, stopRecordingShortcut);
    countdown->setCompletionHandler(std::move(completionHandler));
    return countdown;
}

CountdownTimer::~CountdownTimer()
{
    m_alertWillRun.cancel();
    m_alertDidStop.cancel();
    if (m_repaintTimer)
        m_repaintTimer->cleanUp();
    m_delegate.reset();
    m_completionHandler = nullptr;
    // The last owner may let go on a tick's thread; the window is the main
    // thread's.
    auto dropWindow = [window = m_window] {
        if (window) {
            WindowFades::cancelFade(window);
            window->hide();
            window->deleteLater();
        }
    };
    if (plat::DispatchQueue::isMainThread())
        dropWindow();
    else
        plat::DispatchQueue::main()->async(dropWindow);
}

QRect CountdownTimer::timerAreaForScreen(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect frame = screen->geometry();
    const double side = screen->devicePixelRatio() > 1.0 ? frame.height() / 1.5 : frame.height() / 2.0;
    const QPointF centre = QRectF(frame).center();
    return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side).toRect();
}

void CountdownTimer::makeWindow(QScreen *screen, const QString &stopRecordingShortcut)
{
    const QRect frame = timerAreaForScreen(screen);
    auto *window = new CountdownWindow(frame);
    window->setContentView(
        new CountdownView(QRect(QPoint(0, 0), frame.size()), weak_from_this(), stopRecordingShortcut));
    WindowLevels::setLevel(window, WindowLevels::kScreenSaverLevel);
    WindowLevels::setCanJoinAllSpaces(window, true);
    m_window = window;
}

void CountdownTimer::go()
{
    {
        std::lock_guard lock(m_tickLock);
        m_timeToGo = m_time;
    }
    m_stopping = false;
    m_stopped = false;
    m_stopRequested = false;
    m_finished = false;
    m_startedAt = QDateTime::currentDateTimeUtc();
    // The beep is read from its file and its stream opened now, not when
    // the first tick plays it.
    if (plat::UserDefaults::standardUserDefaults().boolForKey(kPlayCountdownSoundsKey))
        openBeepStream();

    std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->showWindow();
        self->startRepaintTimer();
    });

    // Registered once, for as long as the countdown lives: a second
    // registration would pause and restart it twice per alert.
    if (!m_observingAlerts) {
        m_observingAlerts = true;
        auto &centre = plat::NotificationCenter::defaultCenter();
        m_alertWillRun = centre.addObserver(NSAlertWillRunModal, {}, [weakSelf](const plat::Notification &) {
            if (auto self = weakSelf.lock())
                self->pause();
        });
        m_alertDidStop = centre.addObserver(NSAlertDidStopRunningModal, {}, [weakSelf](const plat::Notification &) {
            if (auto self = weakSelf.lock())
                self->resume();
        });
    }
}

void CountdownTimer::showWindow()
{
    if (!m_window)
        return;
    WindowFades::cancelFade(m_window);
    m_window->setWindowOpacity(1.0);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CountdownTimer::startRepaintTimer()
{
    stopRepaintTimer();
    std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
    m_repaintTimer = QLXDispatchTimer::dispatchTimerWithName(kRepaintTimerName, [weakSelf](const auto &) {
        if (auto self = weakSelf.lock())
            self->tick();
    });
    // The first tick runs now, before the timer is armed, so that the first
    // timed tick comes strictly more than one interval after the first beep
    // and beeps too.
    tick();
    m_repaintTimer->setInterval(float(kCountdownTickIntervalSeconds));
    m_repaintTimer->start();
}

void CountdownTimer::stopRepaintTimer()
{
    if (m_repaintTimer) {
        m_repaintTimer->cleanUp();
        m_repaintTimer.reset();
    }
}

void CountdownTimer::tick()
{
    bool shouldBeep = false;
    bool shouldStop = false;
    std::uint64_t tickTicks = 0;
    {
        std::lock_guard lock(m_tickLock);
        --m_timeToGo;
        // The spacing is measured on the host clock in nanoseconds: in whole
        // milliseconds a timed tick 1000.3 ms after the first beep would look
        // exactly one interval late and skip its beep.
        const std::uint64_t nowTicks = plat::HostClock::now();
        tickTicks = nowTicks;
        const bool tooSoon = m_lastBeepHostTicks
                             && std::llabs(std::int64_t(nowTicks - *m_lastBeepHostTicks))
                                    <= kCountdownBeepSpacingMs * std::int64_t(plat::HostClock::kTicksPerMillisecond);
        if (!tooSoon) {
            shouldBeep = m_timeToGo > 0;
            m_lastBeepTime = QDateTime::currentDateTimeUtc();
            m_lastBeepHostTicks = nowTicks;
        }
        shouldStop = m_timeToGo <= 1;
    }
    // The setting is read on every tick.
    if (shouldBeep && plat::UserDefaults::standardUserDefaults().boolForKey(kPlayCountdownSoundsKey)) {
        std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
        // The beep is heard a fixed time after this tick, however long the
        // hop to the main queue takes.
        plat::DispatchQueue::main()->async([weakSelf, tickTicks] {
            if (auto self = weakSelf.lock())
                self->beep(tickTicks);
        });
    }
    if (shouldStop) {
        std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
        plat::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->stop();
        });
    }
}

void CountdownTimer::openBeepStream()
{
    if (m_beepStream)
        return;
    if (auto sound = countdownBeepSound())
        m_beepStream = std::make_unique<plat::SoundStream>(std::move(sound));
}

void CountdownTimer::beep(std::uint64_t tickTicks)
{
    {
        std::lock_guard lock(m_tickLock);
        ++m_beepCount;
    }
    // One stream for all the beeps: each is heard the same short time after
    // its tick.
    openBeepStream();
    if (m_beepStream)
        m_beepStream->playAsOf(tickTicks);
}

void CountdownTimer::stop()
{
    // The last tick and a click may both ask; only the first counts, and a
    // stopped or cancelled countdown stays so.
    if (m_stopRequested || m_finished)
        return;
    m_stopRequested = true;
    stopRepaintTimer();
    m_stopped = false;
    m_stopping = true;
    const quint64 generation = ++m_stopGeneration;
    std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
    if (!m_window) {
        // Nothing fades: the completion follows at once.
        m_stopped = true;
        plat::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->finish();
        });
        return;
    }
    m_window->fadeOrderOutThen([weakSelf, generation] {
        auto self = weakSelf.lock();
        if (!self || self->m_stopGeneration != generation)
            return;
        self->m_stopped = true;
        plat::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->finish();
        });
    });
    // A fade that never ends (the window hidden by other means) holds the
    // completion back for at most this long.
    plat::DispatchQueue::main()->after(std::chrono::milliseconds(qint64(kLongestEndingSeconds * 1000)),
                                       [weakSelf, generation] {
                                           auto self = weakSelf.lock();
                                           if (self && self->m_stopGeneration == generation)
                                               self->finish();
                                       });
}

void CountdownTimer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    CompletionHandler handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    const std::shared_ptr<CountdownTimerFeedback> delegate = m_delegate.lock();
    m_delegate.reset();
    // No more beeps: the stream closes once the last one has been heard.
    m_beepStream.reset();
    auto keepAlive = shared_from_this();
    if (handler)
        handler();
    if (delegate)
        delegate->timerFinished(*this);
}

void CountdownTimer::cancel()
{
    stopRepaintTimer();
    m_stopped = false;
    m_stopping = true;
    m_completionHandler = nullptr;
    m_delegate.reset();
    m_finished = true;
    m_beepStream.reset();
    ++m_stopGeneration;
    std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (self && self->m_window) {
            WindowFades::cancelFade(self->m_window);
            self->m_window->hide();
        }
    });
}

void CountdownTimer::pause()
{
    std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->stopRepaintTimer();
        if (self->m_window)
            self->m_window->hide();
    });
}

void CountdownTimer::resume()
{
    if (m_stopping || m_stopped || m_finished)
        return;
    std::weak_ptr<CountdownTimer> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->m_stopping || self->m_finished)
            return;
        if (self->m_window)
            self->m_window->reset();
        self->go();
    });
}

int CountdownTimer::timeToGo() const
{
    std::lock_guard lock(m_tickLock);
    return m_timeToGo;
}

std::optional<QDateTime> CountdownTimer::lastBeepTime() const
{
    std::lock_guard lock(m_tickLock);
    return m_lastBeepTime;
}

void CountdownTimer::setLastBeepTime(std::optional<QDateTime> time)
{
    std::lock_guard lock(m_tickLock);
    m_lastBeepHostTicks.reset();
    if (time) {
        const std::int64_t agoMs = time->msecsTo(QDateTime::currentDateTimeUtc());
        m_lastBeepHostTicks = std::uint64_t(std::int64_t(plat::HostClock::now())
                                            - agoMs * std::int64_t(plat::HostClock::kTicksPerMillisecond));
    }
    m_lastBeepTime = std::move(time);
}

int CountdownTimer::beepCount() const
{
    std::lock_guard lock(m_tickLock);
    return m_beepCount;
}
