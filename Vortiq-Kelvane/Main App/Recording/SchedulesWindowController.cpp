#include "Recording/SchedulesWindowController.h"

#include "Recording/ScheduledKelvaneRecording.h"

#include "QLXShared/Source/Utils/ModalAlert.h"
#include "QLXShared/Source/Utils/Power.h"
#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXShared/Source/Utils/ScreenFrameUnion.h"
#include "QLXShared/Source/Windowing/TransparentWindow.h"
#include "QLXShared/Source/Windowing/WindowFades.h"
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"
#include "QLXSharedModern/Classes/SleepControl.h"
#include "QLXSharedModern/DateTime Parsing/QLXDateTimeParser.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <optional>

const QString SchedulesWindowController::kWindowFrameDefaultsKey = QStringLiteral("scheduledTimer");

namespace {

std::mutex &scheduleHooksLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<SchedulesWindowController::PowerHooks> &powerHooksSlot()
{
    static std::optional<SchedulesWindowController::PowerHooks> hooks;
    return hooks;
}

SchedulesWindowController::AlertRunner &scheduleAlertRunnerSlot()
{
    static SchedulesWindowController::AlertRunner runner;
    return runner;
}

QString scheduleText(const char *text) { return QCoreApplication::translate("SchedulesWindowController", text); }

// The height the desktop's y axis is flipped about (the primary screen's).
double primaryScreenHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0.0;
}

// The countdown window: frameless, above other windows, movable by its
// background.
class ScheduleWindow : public QWidget
{
public:
    ScheduleWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setObjectName(QStringLiteral("ScheduleWindow"));
    }
    bool isMovable() const { return true; }
    bool isMovableByWindowBackground() const { return true; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        m_dragging = event->button() == Qt::LeftButton;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging)
            move(event->globalPosition().toPoint() - m_dragOffset);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace

SchedulesWindowController &SchedulesWindowController::sharedWindowController()
{
    static SchedulesWindowController *shared = new SchedulesWindowController(); // kept for the run
    return *shared;
}

SchedulesWindowController::SchedulesWindowController()
    : m_power(std::make_unique<Power>())
{}

SchedulesWindowController::~SchedulesWindowController()
{
    if (m_sleepControl)
        m_sleepControl->allowSleepAndScreensaverAgain();
    stopTimer();
    delete m_window.data();
}

void SchedulesWindowController::setPowerHooksForTesting(std::optional<PowerHooks> hooks)
{
    std::lock_guard<std::mutex> lock(scheduleHooksLock());
    powerHooksSlot() = std::move(hooks);
}

void SchedulesWindowController::setAlertRunnerForTesting(AlertRunner runner)
{
    std::lock_guard<std::mutex> lock(scheduleHooksLock());
    scheduleAlertRunnerSlot() = std::move(runner);
}

int SchedulesWindowController::runAlert(const QString &message, const QString &informative,
                                        const QStringList &buttons) const
{
    AlertRunner runner;
    {
        std::lock_guard<std::mutex> lock(scheduleHooksLock());
        runner = scheduleAlertRunnerSlot();
    }
    if (runner)
        return runner(message, informative, buttons);
    return QLXAlert::alertWithTwoButtons(message, buttons.value(0), buttons.value(1), "%@", informative)->runModal();
}

// --- The window -------------------------------------------------------------

void SchedulesWindowController::loadWindow()
{
    if (m_window)
        return;
    auto *window = new ScheduleWindow();
    auto *layout = new QVBoxLayout(window);
    m_headingLabel = new QLabel(window);
    m_timeLabel = new QLabel(window);
    m_durationLabel = new QLabel(window);
    m_countdownLabel = new QLabel(window);
    QFont big = m_countdownLabel->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    m_countdownLabel->setFont(big);
    m_countdownLabel->setAlignment(Qt::AlignCenter);
    auto *cancel = new QPushButton(scheduleText("Cancel"), window);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { cancelSchedule(); });
    for (QWidget *part : {static_cast<QWidget *>(m_headingLabel.data()), static_cast<QWidget *>(m_timeLabel.data()),
                          static_cast<QWidget *>(m_durationLabel.data()),
                          static_cast<QWidget *>(m_countdownLabel.data()), static_cast<QWidget *>(cancel)})
        layout->addWidget(part);
    window->adjustSize();
    // A floating window on every workspace, so the countdown stays in sight.
    WindowLevels::setLevel(window, WindowLevels::kFloatingLevel);
    WindowLevels::setCanJoinAllSpaces(window, true);
    m_window = window;
    refreshTexts();
}

bool SchedulesWindowController::isWindowVisible() const { return m_window && m_window->isVisible(); }

QRectF SchedulesWindowController::windowFrame() const
{
    if (!m_window)
        return {};
    const QRect qt = m_window->frameGeometry();
    return QRectF(qt.x(), primaryScreenHeight() - qt.y() - qt.height(), qt.width(), qt.height());
}

void SchedulesWindowController::setWindowOrigin(const QPointF &desktopOrigin)
{
    if (!m_window)
        return;
    const double height = m_window->frameGeometry().height();
    m_window->move(QPointF(desktopOrigin.x(), primaryScreenHeight() - desktopOrigin.y() - height).toPoint());
}

void SchedulesWindowController::refreshTexts()
{
    if (m_headingLabel)
        m_headingLabel->setText(headingDescription());
    if (m_timeLabel)
        m_timeLabel->setText(timeDescription());
    if (m_durationLabel)
        m_durationLabel->setText(durationDescription());
    if (m_countdownLabel)
        m_countdownLabel->setText(countdownHoursMinsSeconds());
}

QString SchedulesWindowController::countdownHoursMinsSeconds() const
{
    std::lock_guard<std::mutex> lock(m_countdownLock);
    return m_countdown;
}

void SchedulesWindowController::setCountdown(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_countdownLock);
    m_countdown = text;
}

QString SchedulesWindowController::headingDescription() const
{
    return m_schedule ? m_schedule->headingDescription() : scheduleText("No schedule set");
}

QString SchedulesWindowController::timeDescription() const
{
    return m_schedule ? m_schedule->timeDescription() : QString();
}

QString SchedulesWindowController::durationDescription() const
{
    return m_schedule ? m_schedule->durationDescription() : QString();
}

// --- Waiting ----------------------------------------------------------------

void SchedulesWindowController::startTimer()
{
    if (m_updateTimer)
        return;
    auto *timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kCheckIntervalMilliseconds);
    QObject::connect(timer, &QTimer::timeout, timer, [this] { checkSchedule(); });
    timer->start();
    m_updateTimer = timer;
}

void SchedulesWindowController::stopTimer()
{
    if (m_updateTimer) {
        m_updateTimer->stop();
        m_updateTimer->deleteLater();
    }
    m_updateTimer = nullptr;
}

bool SchedulesWindowController::isTimerRunning() const { return m_updateTimer && m_updateTimer->isActive(); }

bool SchedulesWindowController::setSchedule(const std::shared_ptr<ScheduledRecording> &schedule, KickoffHandler kickoff,
                                            CancelHandler cancel, plat::ErrorPtr *error)
{
    if (m_schedule) {
        ErrorDomain::setError(error, "There is already a schedule set");
        return false;
    }
    if (!schedule) {
        ErrorDomain::setError(error, "No schedule given");
        return false;
    }
    loadWindow();
    const bool wasVisible = isWindowVisible();
    if (!wasVisible && !schedule->screen()) {
        ErrorDomain::setError(error, "No screen set - schedule can't show unless it knows the screen you're "
                                     "recording from");
        return false;
    }
    willChange(QStringLiteral("schedule"));
    m_schedule = schedule;
    startTimer();
    m_kickoffHandler = std::move(kickoff);
    m_cancelHandler = std::move(cancel);
    std::optional<PowerHooks> hooks;
    {
        std::lock_guard<std::mutex> lock(scheduleHooksLock());
        hooks = powerHooksSlot();
    }
    if (hooks && hooks->preventSleep) {
        hooks->preventSleep();
    } else {
        m_sleepControl = std::make_unique<SleepControl>();
        m_sleepControl->preventSleepOrHaveScreensaverComeOn();
    }
    m_sleepPrevented = true;

    refreshTexts();
    m_window->adjustSize();
    if (!wasVisible) {
        QPointF origin(0, 0);
        const QString stored = plat::UserDefaults::standardUserDefaults().stringForKey(kWindowFrameDefaultsKey);
        if (const auto rect = ScreenUniqueID::rectFromString(stored))
            if (ScreenFrameUnion::screenContainingRect(*rect))
                origin = rect->topLeft();
        const QRectF screen = schedule->screen()->frame;
        const QRectF frame = QRectF(QPointF(0, 0), QSizeF(m_window->frameGeometry().size()));
        m_defaultPosition = QPointF(screen.x() + screen.width() - (frame.width() + 50),
                                    screen.y() + screen.height() - (50 + frame.height()));
        if (origin == QPointF(0, 0))
            origin = m_defaultPosition;
        m_window->setWindowOpacity(0.0);
        setWindowOrigin(origin);
    }
    m_window->show();
    WindowFades::fadeIn(m_window.data(), nullptr, static_cast<float>(kFadeSeconds));
    didChange(QStringLiteral("schedule"));
    return true;
}

void SchedulesWindowController::checkSchedule()
{
    if (!m_schedule) {
        setCountdown(scheduleText("00:00:00"));
    } else {
        const QDateTime now = ScheduledKelvaneRecording::now();
        const QDateTime start = m_schedule->startTime();
        QLXDateTimeParser parser;
        const int remaining = std::max(0, static_cast<int>(parser.secondsRemainingFrom(now, start)));
        if (remaining < 4) {
            kickOffRecording();
            setCountdown(scheduleText("Go!"));
        } else {
            if (remaining <= 62) {
                std::optional<PowerHooks> hooks;
                {
                    std::lock_guard<std::mutex> lock(scheduleHooksLock());
                    hooks = powerHooksSlot();
                }
                if (hooks && hooks->declareUserActivity)
                    hooks->declareUserActivity();
                else
                    m_power->declareUserActivity();
            }
            setCountdown(parser.formattedHHMMSSDurationFrom(now, start));
            if (remaining <= 5)
                kickOffRecording();
        }
    }
    willChange(QStringLiteral("schedule"));
    didChange(QStringLiteral("schedule"));
    refreshTexts();
}

void SchedulesWindowController::kickOffRecording()
{
    const KickoffHandler kickoff = std::move(m_kickoffHandler);
    const auto schedule = m_schedule;
    m_kickoffHandler = nullptr;
    m_cancelHandler = nullptr;
    if (kickoff && schedule)
        kickoff(schedule);
    looseScheduleAndCloseWindow();
    stopTimer();
}

void SchedulesWindowController::looseScheduleAndCloseWindow()
{
    willChange(QStringLiteral("schedule"));
    m_schedule = nullptr;
    stopTimer();
    didChange(QStringLiteral("schedule"));
    if (m_sleepPrevented) {
        m_sleepPrevented = false;
        std::optional<PowerHooks> hooks;
        {
            std::lock_guard<std::mutex> lock(scheduleHooksLock());
            hooks = powerHooksSlot();
        }
        if (hooks && hooks->allowSleep)
            hooks->allowSleep();
        else if (m_sleepControl)
            m_sleepControl->allowSleepAndScreensaverAgain();
    }
    if (m_window) {
        saveWindowFrameString();
        QPointer<QWidget> window = m_window;
        const std::weak_ptr<bool> alive = m_alive;
        WindowFades::fadeOutInTime(window.data(), static_cast<float>(kFadeSeconds), [window, alive, this] {
            // A schedule set during the fade keeps its window.
            if (alive.lock() && window && !m_schedule)
                window->hide();
        });
    }
}

void SchedulesWindowController::cancelSchedule()
{
    saveWindowFrameString();
    const int response = runAlert(scheduleText("Cancel scheduled recording"),
                                  scheduleText("This will cancel the schedule recording. Are you sure?"),
                                  {scheduleText("Yes"), scheduleText("No")});
    if (response != ModalAlert::kFirstButtonReturn)
        return;
    const CancelHandler cancel = std::move(m_cancelHandler);
    m_cancelHandler = nullptr;
    m_kickoffHandler = nullptr;
    looseScheduleAndCloseWindow();
    if (cancel)
        cancel();
}

void SchedulesWindowController::saveWindowFrameString()
{
    if (!m_window)
        return;
    const QRectF frame = windowFrame();
    if (frame.topLeft() == m_defaultPosition)
        return;
    plat::UserDefaults::standardUserDefaults().setObject(ScreenUniqueID::stringFromRect(frame),
                                                         kWindowFrameDefaultsKey);
}
