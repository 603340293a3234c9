#pragma once
// A stretch of media time: a start and a duration. The end (start + duration)
// is not part of the range.
//
// Value type: safe to copy between threads; no shared state.
#include "PlatformMediaExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstddef>
#include <optional>

class QDebug;

namespace plat {

class PLAT_MEDIA_EXPORT MediaTimeRange
{
public:
    // The invalid range (both times invalid).
    constexpr MediaTimeRange() = default;
    constexpr MediaTimeRange(const MediaTime &start, const MediaTime &duration)
        : m_start(start)
        , m_duration(duration)
    {}

    static constexpr MediaTimeRange invalid() { return MediaTimeRange(); }
    // Start 0, duration 0.
    static constexpr MediaTimeRange zero() { return MediaTimeRange(MediaTime::zero(), MediaTime::zero()); }

    static MediaTimeRange make(const MediaTime &start, const MediaTime &duration);
    // start and end - start.
    static MediaTimeRange makeFromTimeToTime(const MediaTime &start, const MediaTime &end);

    const MediaTime &start() const { return m_start; }
    const MediaTime &duration() const { return m_duration; }
    void setStart(const MediaTime &start) { m_start = start; }
    void setDuration(const MediaTime &duration) { m_duration = duration; }

    // start + duration (MediaTime::add, so [-inf, +inf) ends at the invalid time).
    MediaTime end() const;

    // Start and duration valid, the duration's epoch 0 and its value not
    // negative (infinite durations, whose value is 0, pass).
    bool isValid() const;
    // Valid with a duration equal to zero.
    bool isEmpty() const;
    // Valid with an indefinite start or duration.
    bool isIndefinite() const;

    // start <= time < end; false for an invalid range and for an invalid or
    // indefinite time.
    bool containsTime(const MediaTime &time) const;
    // Both valid, this start <= other start and other end <= this end.
    bool containsTimeRange(const MediaTimeRange &other) const;

    // From the earlier start to the later end; invalid when either is invalid.
    MediaTimeRange unionWith(const MediaTimeRange &other) const;
    // From the later start to the earlier end when that is not empty; ranges that
    // only touch or lie apart give zero() (start 0, duration 0); invalid when
    // either is invalid.
    MediaTimeRange intersectionWith(const MediaTimeRange &other) const;

    // The nearest time inside the range: times before the start give the start,
    // times after the end give the end. Invalid for an invalid or empty range
    // and for an invalid time.
    MediaTime clampTime(const MediaTime &time) const;

    // Maps time linearly from one range onto another:
    // (time - from.start) x to.duration / from.duration + to.start, so from's
    // start and end land on to's start and end. Invalid when either range is
    // invalid or empty, when time's epoch differs from from.start's, or when a
    // duration is not numeric. When both durations are +infinity the time is
    // only offset: time - from.start + to.start. The scaled part is exact when
    // to.duration's timescale, or a common multiple of it up to
    // MediaTime::kMaxTimescale, holds it (rounded at kMaxTimescale otherwise);
    // adding to.start follows MediaTime::add().
    static MediaTime mapTime(const MediaTime &time, const MediaTimeRange &from, const MediaTimeRange &to);
    // duration x to.duration / from.duration. Invalid when duration's epoch is
    // not 0 or under the same range conditions as mapTime(); both durations
    // +infinity give the duration unchanged.
    static MediaTime mapDuration(const MediaTime &duration, const MediaTimeRange &from, const MediaTimeRange &to);

    // "{<start description>, <duration description>}".
    QString description() const;

    // {"start": time dictionary, "duration": time dictionary}.
    QVariantMap toDictionary() const;
    static std::optional<MediaTimeRange> fromDictionary(const QVariantMap &dictionary, ErrorPtr *error = nullptr);

    // Start and duration each equal by MediaTime::compare().
    friend bool operator==(const MediaTimeRange &a, const MediaTimeRange &b)
    {
        return a.m_start == b.m_start && a.m_duration == b.m_duration;
    }

    std::size_t hash() const;

    static const QString kStartKey;
    static const QString kDurationKey;

private:
    MediaTime m_start;
    MediaTime m_duration;
};

PLAT_MEDIA_EXPORT QDebug operator<<(QDebug debug, const MediaTimeRange &range);

} // namespace plat

template <> struct std::hash<plat::MediaTimeRange>
{
    std::size_t operator()(const plat::MediaTimeRange &range) const noexcept { return range.hash(); }
};
