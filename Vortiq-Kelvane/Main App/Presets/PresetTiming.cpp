// When a recording starts and stops: the timer switches, durations, clock
// times and the checks the timer tab warns with.
#include "Presets/Preset.h"

#include "Recording/ScheduledKelvaneRecording.h"

#include <QtCore/QTimeZone>

namespace {
// Today (on the preset clock) at the stored time's hour, minute and second,
// one day later for day 1.
QDateTime presetTimingClockTime(const QDateTime &stored, qint32 day)
{
    if (!stored.isValid())
        return QDateTime();
    const QDateTime now = Preset::now();
    const QTime local = stored.toTimeZone(now.timeZone()).time();
    QDateTime result(now.date(), QTime(local.hour(), local.minute(), local.second()), now.timeZone());
    if (day == 1)
        result = result.addDays(1);
    return result;
}
} // namespace

void Preset::setStartRecordingManually(bool on)
{
    if (on)
        setStartRecordingTimerType(0);
}
void Preset::setStartRecordingAfterDuration(bool on)
{
    if (on)
        setStartRecordingTimerType(1);
}
void Preset::setStartRecordingAtTime(bool on)
{
    if (on)
        setStartRecordingTimerType(2);
}
void Preset::setStopRecordingManually(bool on)
{
    if (on)
        setStopRecordingTimerType(0);
}
void Preset::setStopRecordingAfterDuration(bool on)
{
    if (on)
        setStopRecordingTimerType(1);
}
void Preset::setStopRecordingAtTime(bool on)
{
    if (on)
        setStopRecordingTimerType(2);
}

qint32 Preset::startRecordingDuration() const
{
    return startRecordingDurationQuantity() * startRecordingDurationMultiplier();
}

qint32 Preset::stopRecordingDuration() const
{
    return stopRecordingDurationQuantity() * stopRecordingDurationMultiplier();
}

QDateTime Preset::startRecordingTime() const
{
    return presetTimingClockTime(startRecordingTimeTime(), startRecordingTimeDay());
}

QDateTime Preset::stopRecordingTime() const
{
    return presetTimingClockTime(stopRecordingTimeTime(), stopRecordingTimeDay());
}

bool Preset::startRecordingTimeInFuture() const
{
    const QDateTime start = startRecordingTime();
    return start.isValid() && start > now();
}

bool Preset::stopRecordingTimeAfterStart() const
{
    const QDateTime stop = stopRecordingTime();
    if (!stop.isValid())
        return false;
    switch (startRecordingTimerType()) {
    case 2: {
        const QDateTime start = startRecordingTime();
        return start.isValid() && stop > start;
    }
    case 1: return stop > now().addSecs(startRecordingDuration());
    default: return stop > now();
    }
}

bool Preset::recordingTooShortForHintSound() const
{
    return playStopRecordingHintSound() && stopRecordingTimerType() == 1
           && stopRecordingDuration() < stopRecordingHintSecondsBefore();
}

std::shared_ptr<ScheduledKelvaneRecording> Preset::schedule() const
{
    std::shared_ptr<ScheduledKelvaneRecording> schedule;
    switch (startRecordingTimerType()) {
    case 1: schedule = ScheduledKelvaneRecording::scheduleForSecondsFromNow(startRecordingDuration()); break;
    case 2: schedule = ScheduledKelvaneRecording::scheduleWithStartTime(startRecordingTime()); break;
    default: schedule = ScheduledKelvaneRecording::scheduleWithStartTime(QDateTime()); break;
    }
    switch (stopRecordingTimerType()) {
    case 1: schedule->setFinishTimeInSeconds(stopRecordingDuration()); break;
    case 2: schedule->setFinishTime(stopRecordingTime()); break;
    default: break;
    }
    // A screen no longer attached leaves the schedule's main screen: a
    // missing screen would make every area empty.
    if (const plat::ScreenPtr screen = selectedScreen())
        schedule->setScreen(screen);
    schedule->setSelectedRectOnScreen(selectedArea());
    schedule->setRecordApplicationAudio(recordApplicationAudio());
    schedule->setScalingFactor(1.0);
    return schedule;
}
