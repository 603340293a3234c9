#include "Utilities/Categories/OnTheHour.h"

#include <QtCore/QTime>

namespace OnTheHour {

QDateTime onTheNextHours(const QDateTime &date, qint32 hours)
{
    if (!date.isValid())
        return QDateTime();
    const QDateTime local = date.toLocalTime();
    const qint64 hourOfDay = qint64(local.time().hour()) + hours;
    // Floor division: a negative hour count goes back into earlier days.
    qint64 days = hourOfDay / 24;
    qint64 hour = hourOfDay % 24;
    if (hour < 0) {
        hour += 24;
        days -= 1;
    }
    QDateTime result(local.date().addDays(days), QTime(int(hour), 0));
    // An hour that a change to daylight-saving time skips does not exist:
    // the first whole hour after the gap stands for it.
    for (int step = 1; !result.isValid() && step <= 3; ++step) {
        const qint64 later = hour + step;
        result = QDateTime(local.date().addDays(days + later / 24), QTime(int(later % 24), 0));
    }
    return result;
}

QDateTime onTheNextHour(const QDateTime &date) { return onTheNextHours(date, 1); }

QDateTime onTheCurrentHour(const QDateTime &date) { return onTheNextHours(date, 0); }

QDateTime onThePastHour(const QDateTime &date) { return onTheNextHours(date, -1); }

QDateTime onThePastHours(const QDateTime &date, qint32 hours) { return onTheNextHours(date, -hours); }

} // namespace OnTheHour
