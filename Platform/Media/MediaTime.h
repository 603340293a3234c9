#pragma once
// Rational media time: a 64-bit value counted in units of 1/timescale seconds,
// with flags for validity, rounding, the two infinities and "indefinite", and
// an epoch that orders times of different timelines.
//
// Value type, immutable in use: safe to copy between threads; no shared state.
//
// Arithmetic follows these rules throughout:
// - an invalid operand gives an invalid result;
// - infinities propagate with their sign; +inf + -inf (and +inf - +inf) is invalid;
// - an indefinite operand gives an indefinite result unless the other operand
//   is infinite (then the infinity wins);
// - rational results (sums, integer products and ratios, conversions) are
//   exact whenever the exact value fits; otherwise they are rounded half away
//   from zero and carry the has-been-rounded flag (which an operand that was
//   already rounded passes on too); a value that cannot be held at any
//   timescale down to 1 becomes positive or negative infinity.
// minimum(), maximum() and sorting use compare(), which orders every time,
// invalid ones included.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>

class QDebug;

namespace plat {

class MediaTimeRange;

class PLAT_MEDIA_EXPORT MediaTime
{
public:
    // Flag bits (stored in archives and dictionaries with these numbers).
    enum Flag : std::uint32_t {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };
    static constexpr std::uint32_t kKnownFlags = Valid | HasBeenRounded | PositiveInfinity | NegativeInfinity
                                                 | Indefinite;
    static constexpr std::uint32_t kImpliedValueFlags = PositiveInfinity | NegativeInfinity | Indefinite;

    // The largest timescale arithmetic picks by itself (sums of times whose
    // common timescale would be larger use this one instead).
    static constexpr std::int32_t kMaxTimescale = 1000000000;

    // How a value is rounded when it moves to another timescale.
    enum class RoundingMethod {
        RoundHalfAwayFromZero = 1, // nearest; exact halves away from zero
        RoundTowardZero = 2, // truncate
        RoundAwayFromZero = 3, // any fraction moves away from zero
        QuickTime = 4, // toward zero when moving to a coarser timescale, away from
        // zero when moving to a finer one; a negative value never
        // becomes zero (it becomes -1/newTimescale instead)
        RoundTowardPositiveInfinity = 5,
        RoundTowardNegativeInfinity = 6,
        Default = RoundHalfAwayFromZero,
    };

    // The invalid time (all fields zero).
    constexpr MediaTime() = default;

    static constexpr MediaTime invalid() { return MediaTime(); }
    static constexpr MediaTime zero() { return MediaTime(0, 1, Valid, 0); }
    static constexpr MediaTime indefinite() { return MediaTime(0, 0, Valid | Indefinite, 0); }
    static constexpr MediaTime positiveInfinity() { return MediaTime(0, 0, Valid | PositiveInfinity, 0); }
    static constexpr MediaTime negativeInfinity() { return MediaTime(0, 0, Valid | NegativeInfinity, 0); }

    // value/timescale seconds. A timescale of 0 or less gives the invalid time.
    static MediaTime make(std::int64_t value, std::int32_t timescale, std::int64_t epoch = 0);

    // seconds at preferredTimescale: the product seconds x timescale (in double
    // precision) rounded half away from zero. When that value does not fit in
    // 64 bits the timescale is halved until it does; at timescale 1 it becomes
    // +/- infinity. The has-been-rounded flag is set when value/timescale is not
    // exactly `seconds`. NaN or a timescale of 0 or less gives the invalid time;
    // +/-inf seconds give the matching infinity.
    static MediaTime makeWithSeconds(double seconds, std::int32_t preferredTimescale);

    // A time from its stored fields, checked: unknown flag bits, more than one of
    // the infinity/indefinite flags, or a numeric time with a timescale of 0 or
    // less give nullopt (and *error). A flags word without Valid gives the
    // invalid time; infinite and indefinite times keep only their flags.
    static std::optional<MediaTime> fromFields(std::int64_t value, std::int32_t timescale, std::uint32_t flags,
                                               std::int64_t epoch, ErrorPtr *error = nullptr);

    std::int64_t value() const { return m_value; }
    std::int32_t timescale() const { return m_timescale; }
    std::uint32_t flags() const { return m_flags; }
    std::int64_t epoch() const { return m_epoch; }

    bool isValid() const { return (m_flags & Valid) != 0; }
    // Valid and neither infinite nor indefinite.
    bool isNumeric() const { return (m_flags & (Valid | kImpliedValueFlags)) == Valid; }
    bool isIndefinite() const { return isValid() && (m_flags & Indefinite) != 0; }
    bool isPositiveInfinity() const { return isValid() && (m_flags & PositiveInfinity) != 0; }
    bool isNegativeInfinity() const { return isValid() && (m_flags & NegativeInfinity) != 0; }
    bool isInfinite() const { return isPositiveInfinity() || isNegativeInfinity(); }
    bool hasBeenRounded() const { return (m_flags & HasBeenRounded) != 0; }

    // value / timescale as a double (epoch ignored); NaN for invalid and
    // indefinite times, +/-inf for the infinities.
    double seconds() const;

    // Sum and difference. Same timescales keep it; different ones use their least
    // common multiple, or kMaxTimescale when that is larger (with rounding).
    // Epochs: two different non-zero epochs give invalid; equal non-zero epochs
    // give epoch 0 (a duration); epoch 0 takes the other operand's epoch.
    MediaTime add(const MediaTime &other) const;
    MediaTime subtract(const MediaTime &other) const;

    // Product at this time's timescale. Infinite times stay infinite with the
    // sign of the product (a multiplier of 0 counts as positive).
    MediaTime multiply(std::int32_t multiplier) const;
    // Product at this time's timescale: value x multiplier formed in double
    // precision, then rounded half away from zero. A NaN multiplier (or a NaN
    // product such as 0 x inf) gives invalid; an infinite product gives infinity.
    MediaTime multiplyByFloat64(double multiplier) const;
    // this x multiplier / divisor, exact when the result can be held at this
    // timescale or at a common multiple of it up to kMaxTimescale; otherwise
    // rounded at kMaxTimescale (or this timescale when it is larger). A divisor
    // of 0 gives invalid.
    MediaTime multiplyByRatio(std::int32_t multiplier, std::int32_t divisor) const;

    // The same time at newTimescale, rounded by `method` (the has-been-rounded
    // flag says whether this conversion rounded). Non-numeric times come back
    // unchanged; a timescale of 0 or less gives invalid; a value that does not
    // fit at newTimescale gives +/- infinity.
    MediaTime convertScale(std::int32_t newTimescale, RoundingMethod method = RoundingMethod::Default) const;

    // -1, 0 or 1. A total order, so lists of times sort safely:
    // -infinity < numeric times < indefinite < +infinity < invalid; all invalid
    // times are equal to each other. Numeric times compare by epoch first, then
    // exactly by value/timescale (1/2 equals 2/4).
    int compare(const MediaTime &other) const;
    // The lesser / greater by compare(); the first argument on a tie.
    static MediaTime minimum(const MediaTime &a, const MediaTime &b);
    static MediaTime maximum(const MediaTime &a, const MediaTime &b);
    // -infinity becomes +infinity; invalid and indefinite stay as they are.
    MediaTime absoluteValue() const;

    // "{1001/30000 = 0.033}" (", rounded" and ", epoch N" added when they apply),
    // "{INVALID}", "{+INFINITY}", "{-INFINITY}", "{INDEFINITE}".
    QString description() const;

    // {"value": qint64, "timescale": int, "flags": uint, "epoch": qint64}.
    QVariantMap toDictionary() const;
    // The reverse; a missing key, a value that is not a whole number in range, or
    // fields fromFields() refuses give nullopt (and *error).
    static std::optional<MediaTime> fromDictionary(const QVariantMap &dictionary, ErrorPtr *error = nullptr);

    friend bool operator==(const MediaTime &a, const MediaTime &b) { return a.compare(b) == 0; }
    friend std::weak_ordering operator<=>(const MediaTime &a, const MediaTime &b)
    {
        const int c = a.compare(b);
        return c < 0 ? std::weak_ordering::less
                     : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
    }
    friend MediaTime operator+(const MediaTime &a, const MediaTime &b) { return a.add(b); }
    friend MediaTime operator-(const MediaTime &a, const MediaTime &b) { return a.subtract(b); }

    // Equal times (by compare()) hash alike.
    std::size_t hash() const;

    // Dictionary keys.
    static const QString kValueKey;
    static const QString kTimescaleKey;
    static const QString kFlagsKey;
    static const QString kEpochKey;

    // Error code (domain kPlatformErrorDomain) of refused fields and dictionaries.
    static constexpr qint64 kBadMediaTimeError = 4101;

private:
    friend class MediaTimeRange;

    constexpr MediaTime(std::int64_t value, std::int32_t timescale, std::uint32_t flags, std::int64_t epoch)
        : m_value(value)
        , m_timescale(timescale)
        , m_flags(flags)
        , m_epoch(epoch)
    {}

    // value x numerator / denominator where both are numeric, positive
    // durations (used to map times between ranges); exact where possible,
    // preferably at numerator's timescale.
    static MediaTime scaledByDurationRatio(const MediaTime &value, const MediaTime &numerator,
                                           const MediaTime &denominator);

    std::int64_t m_value = 0;
    std::int32_t m_timescale = 0;
    std::uint32_t m_flags = 0;
    std::int64_t m_epoch = 0;
};

PLAT_MEDIA_EXPORT QDebug operator<<(QDebug debug, const MediaTime &time);

} // namespace plat

template <> struct std::hash<plat::MediaTime>
{
    std::size_t operator()(const plat::MediaTime &time) const noexcept { return time.hash(); }
};
