#pragma once
// The application's schedule of one recording: a start after a delay or at a
// clock time, and a stop after a duration (counted from the real start) or at
// a clock time. A relative finish becomes an absolute finishTime only through
// updateFinishTimeForStartTime(), which the recording controller calls when
// the recording really begins.
//
// "Now" comes from one clock, replaceable for tests (setClockForTesting), so
// schedules and their countdown can be driven without waiting.
//
// Threads: a plain record of the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"

#include <QtCore/QDateTime>

#include <cstdint>
#include <functional>
#include <memory>

class Preset;

class VORTIQKELVANEAPP_EXPORT ScheduledKelvaneRecording : public ScheduledRecording
{
public:
    static const QString kClassName; // "ScheduledKelvaneRecording"
    static const QString kFinishTimeKey; // "finishTime"

    ScheduledKelvaneRecording();
    ~ScheduledKelvaneRecording() override;

    static std::shared_ptr<ScheduledKelvaneRecording> scheduleWithStartTime(const QDateTime &start);
    static std::shared_ptr<ScheduledKelvaneRecording> scheduleForSecondsFromNow(std::int32_t seconds);
    static std::shared_ptr<ScheduledKelvaneRecording> scheduleForMinutesFromNow(std::int32_t minutes);
    static std::shared_ptr<ScheduledKelvaneRecording> scheduleForHoursFromNow(double hours);
    // A new schedule from a preset's timer settings: the start after its
    // delay, at its clock time or now; the stop after its duration (counted
    // from the real start), at its clock time (refused when before the
    // start) or by hand; and its screen, area and application-sound flag.
    static std::shared_ptr<ScheduledKelvaneRecording> scheduleForPreset(const Preset &preset);

    // The clock of every schedule (the system's by default).
    using Clock = std::function<QDateTime()>;
    static void setClockForTesting(Clock clock);
    static QDateTime now();

    // A finish relative to the real start.
    void setFinishTimeInSeconds(std::int32_t seconds);
    void setFinishTimeInMinutes(std::int32_t minutes);
    void setFinishTimeInHours(double hours);
    std::int32_t finishAfterSeconds() const { return m_finishAfterSeconds; }
    bool hasFinishAfterSeconds() const { return m_hasFinishAfterSeconds; }
    // With a relative finish: finishTime = start + finishAfterSeconds.
    void updateFinishTimeForStartTime(const QDateTime &start);
    // Stores the time only when it validates (not before the start).
    void setFinishTime(const QDateTime &time);

    bool hasStartTime() const { return startTime().isValid(); }
    bool hasFinishTime() const { return finishTime().isValid(); }
    bool shouldStartNow() const;
    bool shouldFinishNow() const;
    bool hasScheduleThatNeedsToBeWaitedUpon() const;

    bool validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error = nullptr) const override;
    // The base's text with a finish time, else "By user".
    QString durationDescription() override;

protected:
    std::shared_ptr<ScheduledRecording> makeEmpty() const override;

private:
    std::int32_t m_finishAfterSeconds = 0;
    bool m_hasFinishAfterSeconds = false;
};

using ScheduledKelvaneRecordingPtr = std::shared_ptr<ScheduledKelvaneRecording>;
