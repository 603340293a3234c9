#include "Recording/ScheduledKelvaneRecording.h"

#include "Presets/Preset.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

#include <QtCore/QCoreApplication>

#include <cmath>
#include <mutex>

const QString ScheduledKelvaneRecording::kClassName = QStringLiteral("ScheduledKelvaneRecording");
const QString ScheduledKelvaneRecording::kFinishTimeKey = QStringLiteral("finishTime");

namespace {

[[maybe_unused]] const bool kScheduledKelvaneRecordingRegistered =
    plat::registerArchiveClassWhenLoaded<ScheduledKelvaneRecording>(QStringLiteral("ScheduledKelvaneRecording"),
                                                                    QStringLiteral("ScheduledRecording"));

std::mutex &clockLock()
{
    static std::mutex lock;
    return lock;
}

ScheduledKelvaneRecording::Clock &clockSlot()
{
    static ScheduledKelvaneRecording::Clock clock;
    return clock;
}

// Hours as whole minutes (truncated).
std::int32_t wholeMinutesOfHours(double hours) { return static_cast<std::int32_t>(std::trunc(hours * 60.0)); }

} // namespace

ScheduledKelvaneRecording::ScheduledKelvaneRecording() = default;

ScheduledKelvaneRecording::~ScheduledKelvaneRecording() = default;

void ScheduledKelvaneRecording::setClockForTesting(Clock clock)
{
    std::lock_guard<std::mutex> lock(clockLock());
    clockSlot() = std::move(clock);
}

QDateTime ScheduledKelvaneRecording::now()
{
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(clockLock());
        clock = clockSlot();
    }
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

std::shared_ptr<ScheduledKelvaneRecording> ScheduledKelvaneRecording::scheduleWithStartTime(const QDateTime &start)
{
    auto schedule = std::make_shared<ScheduledKelvaneRecording>();
    schedule->applyDefaults();
    schedule->setStartTime(start);
    return schedule;
}

std::shared_ptr<ScheduledKelvaneRecording> ScheduledKelvaneRecording::scheduleForSecondsFromNow(std::int32_t seconds)
{
    return scheduleWithStartTime(now().addSecs(seconds));
}

std::shared_ptr<ScheduledKelvaneRecording> ScheduledKelvaneRecording::scheduleForMinutesFromNow(std::int32_t minutes)
{
    return scheduleForSecondsFromNow(minutes * 60);
}

std::shared_ptr<ScheduledKelvaneRecording> ScheduledKelvaneRecording::scheduleForHoursFromNow(double hours)
{
    return scheduleForMinutesFromNow(wholeMinutesOfHours(hours));
}

std::shared_ptr<ScheduledRecording> ScheduledKelvaneRecording::makeEmpty() const
{
    return std::make_shared<ScheduledKelvaneRecording>();
}

void ScheduledKelvaneRecording::setFinishTimeInSeconds(std::int32_t seconds)
{
    ScheduledRecording::setFinishTime(QDateTime());
    m_finishAfterSeconds = seconds;
    m_hasFinishAfterSeconds = true;
}

void ScheduledKelvaneRecording::setFinishTimeInMinutes(std::int32_t minutes) { setFinishTimeInSeconds(minutes * 60); }

void ScheduledKelvaneRecording::setFinishTimeInHours(double hours)
{
    setFinishTimeInMinutes(wholeMinutesOfHours(hours));
}

void ScheduledKelvaneRecording::updateFinishTimeForStartTime(const QDateTime &start)
{
    if (m_hasFinishAfterSeconds)
        ScheduledRecording::setFinishTime(start.addSecs(m_finishAfterSeconds));
}

void ScheduledKelvaneRecording::setFinishTime(const QDateTime &time)
{
    QVariant value = time;
    if (validateValueForKey(value, kFinishTimeKey))
        ScheduledRecording::setFinishTime(value.toDateTime());
}

bool ScheduledKelvaneRecording::validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error) const
{
    if (key == kFinishTimeKey && ioValue.isValid() && !ioValue.isNull()) {
        const QDateTime finish = ioValue.toDateTime();
        if (startTime().isValid() && finish.isValid() && startTime() > finish) {
            ErrorDomain::setError(error, "finishTime must be > startTime");
            return false;
        }
        return true;
    }
    return ScheduledRecording::validateValueForKey(ioValue, key, error);
}

bool ScheduledKelvaneRecording::shouldStartNow() const { return !hasStartTime() || startTime() < now(); }

bool ScheduledKelvaneRecording::shouldFinishNow() const { return hasFinishTime() && finishTime() < now(); }

bool ScheduledKelvaneRecording::hasScheduleThatNeedsToBeWaitedUpon() const
{
    return hasStartTime() && !(startTime() < now());
}

QString ScheduledKelvaneRecording::durationDescription()
{
    if (hasFinishTime())
        return ScheduledRecording::durationDescription();
    return QCoreApplication::translate("ScheduledKelvaneRecording", "By user");
}

std::shared_ptr<ScheduledKelvaneRecording> ScheduledKelvaneRecording::scheduleForPreset(const Preset &preset)
{
    std::shared_ptr<ScheduledKelvaneRecording> schedule;
    if (preset.startRecordingAfterDuration())
        schedule = scheduleForSecondsFromNow(preset.startRecordingDuration());
    else if (preset.startRecordingAtTime())
        schedule = scheduleWithStartTime(preset.startRecordingTime());
    else
        schedule = std::make_shared<ScheduledKelvaneRecording>();
    if (preset.stopRecordingAfterDuration())
        schedule->setFinishTimeInSeconds(preset.stopRecordingDuration());
    else if (preset.stopRecordingAtTime())
        schedule->setFinishTime(preset.stopRecordingTime());
    schedule->setScreen(preset.selectedScreen());
    schedule->setSelectedRectOnScreen(preset.selectedArea());
    schedule->setRecordApplicationAudio(preset.recordApplicationAudio());
    schedule->setScalingFactor(1.0);
    return schedule;
}
