#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QDebug>

#include <functional>

namespace plat {

const QString MediaTimeRange::kStartKey = QStringLiteral("start");
const QString MediaTimeRange::kDurationKey = QStringLiteral("duration");

namespace {

bool isPositiveNumericDuration(const MediaTime &duration) { return duration.isNumeric() && duration.value() > 0; }

ErrorPtr badRange(const QString &reason)
{
    return Error::make(kPlatformErrorDomain, MediaTime::kBadMediaTimeError, reason);
}

std::optional<MediaTime> timeField(const QVariantMap &dictionary, const QString &key, ErrorPtr *error)
{
    const auto it = dictionary.constFind(key);
    if (it == dictionary.constEnd() || it->typeId() != QMetaType::QVariantMap) {
        fail(error, badRange(QStringLiteral("Media time range dictionary has no \"%1\" "
                                            "dictionary")
                                 .arg(key)));
        return std::nullopt;
    }
    return MediaTime::fromDictionary(it->toMap(), error);
}

} // namespace

MediaTimeRange MediaTimeRange::make(const MediaTime &start, const MediaTime &duration)
{
    return MediaTimeRange(start, duration);
}

MediaTimeRange MediaTimeRange::makeFromTimeToTime(const MediaTime &start, const MediaTime &end)
{
    return MediaTimeRange(start, end.subtract(start));
}

MediaTime MediaTimeRange::end() const { return m_start.add(m_duration); }

bool MediaTimeRange::isValid() const
{
    return m_start.isValid() && m_duration.isValid() && m_duration.epoch() == 0 && m_duration.value() >= 0;
}

bool MediaTimeRange::isEmpty() const { return isValid() && m_duration.compare(MediaTime::zero()) == 0; }

bool MediaTimeRange::isIndefinite() const { return isValid() && (m_start.isIndefinite() || m_duration.isIndefinite()); }

bool MediaTimeRange::containsTime(const MediaTime &time) const
{
    if (!isValid() || !time.isValid() || time.isIndefinite())
        return false;
    return time.compare(m_start) >= 0 && time.compare(end()) < 0;
}

bool MediaTimeRange::containsTimeRange(const MediaTimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return false;
    return m_start.compare(other.m_start) <= 0 && other.end().compare(end()) <= 0;
}

MediaTimeRange MediaTimeRange::unionWith(const MediaTimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    return makeFromTimeToTime(MediaTime::minimum(m_start, other.m_start), MediaTime::maximum(end(), other.end()));
}

MediaTimeRange MediaTimeRange::intersectionWith(const MediaTimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    const MediaTime start = MediaTime::maximum(m_start, other.m_start);
    const MediaTime finish = MediaTime::minimum(end(), other.end());
    if (start.compare(finish) >= 0)
        return zero();
    return makeFromTimeToTime(start, finish);
}

MediaTime MediaTimeRange::clampTime(const MediaTime &time) const
{
    if (!isValid() || isEmpty() || !time.isValid())
        return MediaTime::invalid();
    if (time.compare(m_start) < 0)
        return m_start;
    const MediaTime finish = end();
    if (time.compare(finish) > 0)
        return finish;
    return time;
}

MediaTime MediaTimeRange::mapTime(const MediaTime &time, const MediaTimeRange &from, const MediaTimeRange &to)
{
    if (!from.isValid() || !to.isValid() || from.isEmpty() || to.isEmpty())
        return MediaTime::invalid();
    if (time.isValid() && from.m_start.isValid() && time.epoch() != from.m_start.epoch())
        return MediaTime::invalid();
    const MediaTime offset = time.subtract(from.m_start);
    if (from.m_duration.isPositiveInfinity() && to.m_duration.isPositiveInfinity())
        return offset.add(to.m_start);
    if (!isPositiveNumericDuration(from.m_duration) || !isPositiveNumericDuration(to.m_duration))
        return MediaTime::invalid();
    if (!offset.isNumeric())
        return offset.add(to.m_start);
    return MediaTime::scaledByDurationRatio(offset, to.m_duration, from.m_duration).add(to.m_start);
}

MediaTime MediaTimeRange::mapDuration(const MediaTime &duration, const MediaTimeRange &from, const MediaTimeRange &to)
{
    if (!from.isValid() || !to.isValid() || from.isEmpty() || to.isEmpty())
        return MediaTime::invalid();
    if (!duration.isValid() || duration.epoch() != 0)
        return MediaTime::invalid();
    if (from.m_duration.isPositiveInfinity() && to.m_duration.isPositiveInfinity())
        return duration;
    if (!isPositiveNumericDuration(from.m_duration) || !isPositiveNumericDuration(to.m_duration))
        return MediaTime::invalid();
    if (!duration.isNumeric())
        return duration;
    return MediaTime::scaledByDurationRatio(duration, to.m_duration, from.m_duration);
}

QString MediaTimeRange::description() const
{
    return QStringLiteral("{%1, %2}").arg(m_start.description(), m_duration.description());
}

QVariantMap MediaTimeRange::toDictionary() const
{
    return {
        {kStartKey, m_start.toDictionary()},
        {kDurationKey, m_duration.toDictionary()},
    };
}

std::optional<MediaTimeRange> MediaTimeRange::fromDictionary(const QVariantMap &dictionary, ErrorPtr *error)
{
    const std::optional<MediaTime> start = timeField(dictionary, kStartKey, error);
    if (!start)
        return std::nullopt;
    const std::optional<MediaTime> duration = timeField(dictionary, kDurationKey, error);
    if (!duration)
        return std::nullopt;
    return MediaTimeRange(*start, *duration);
}

std::size_t MediaTimeRange::hash() const
{
    const std::size_t startHash = m_start.hash();
    return startHash ^ (m_duration.hash() + 0x9e3779b97f4a7c15ull + (startHash << 6) + (startHash >> 2));
}

QDebug operator<<(QDebug debug, const MediaTimeRange &range)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << range.description();
    return debug;
}

} // namespace plat
