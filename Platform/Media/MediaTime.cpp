#include "Platform/Media/MediaTime.h"

#include <QtCore/QDebug>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace plat {

const QString MediaTime::kValueKey = QStringLiteral("value");
const QString MediaTime::kTimescaleKey = QStringLiteral("timescale");
const QString MediaTime::kFlagsKey = QStringLiteral("flags");
const QString MediaTime::kEpochKey = QStringLiteral("epoch");

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

using RoundingMethod = MediaTime::RoundingMethod;

// 2^63 as a double: the first value outside the 64-bit range.
constexpr double kTwoToThe63 = 9223372036854775808.0;

UInt128 gcd(UInt128 a, UInt128 b)
{
    while (b != 0) {
        const UInt128 rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

UInt128 magnitude(Int128 v) { return v < 0 ? UInt128(0) - UInt128(v) : UInt128(v); }

int bitLength(UInt128 x)
{
    const auto high = static_cast<std::uint64_t>(x >> 64);
    if (high != 0)
        return 128 - std::countl_zero(high);
    return 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// floor(a x b / d) and its remainder, for 0 < d < 2^127; `overflow` when the
// quotient does not fit 128 bits (it is then far outside any 64-bit value).
struct Quotient
{
    UInt128 quotient = 0;
    UInt128 remainder = 0;
    bool overflow = false;
};

Quotient multiplyDivide(UInt128 a, UInt128 b, UInt128 d)
{
    Quotient out;
    const UInt128 wholeParts = a / d;
    const UInt128 restOfA = a % d;
    UInt128 high = 0;
    if (__builtin_mul_overflow(wholeParts, b, &high)) {
        out.overflow = true;
        return out;
    }
    // restOfA x b / d by binary long multiplication kept reduced modulo d:
    // q x d + r tracks restOfA x (the bits of b seen so far). r < d < 2^127, so
    // doubling r or adding restOfA to it never leaves 128 bits.
    UInt128 q = 0;
    UInt128 r = 0;
    for (int bit = bitLength(b) - 1; bit >= 0; --bit) {
        q <<= 1;
        r <<= 1;
        if (r >= d) {
            r -= d;
            q += 1;
        }
        if (((b >> bit) & 1) != 0) {
            r += restOfA;
            if (r >= d) {
                r -= d;
                q += 1;
            }
        }
    }
    if (__builtin_add_overflow(high, q, &out.quotient))
        out.overflow = true;
    out.remainder = r;
    return out;
}

struct Rounded
{
    bool fits = false;
    std::int64_t value = 0;
    bool inexact = false;
};

// The signed value (negative ? -1 : 1) x (q + r/d) rounded by `method` to a
// whole number. `toCoarserTimescale` steers the QuickTime method.
Rounded roundQuotient(bool negative, const Quotient &q, UInt128 d, RoundingMethod method, bool toCoarserTimescale)
{
    Rounded out;
    if (q.overflow)
        return out;
    UInt128 m = q.quotient;
    out.inexact = q.remainder != 0;
    if (out.inexact) {
        bool awayFromZero = false;
        switch (method) {
        case RoundingMethod::RoundHalfAwayFromZero:
            awayFromZero = q.remainder >= d - q.remainder; // 2r >= d
            break;
        case RoundingMethod::RoundTowardZero: awayFromZero = false; break;
        case RoundingMethod::RoundAwayFromZero: awayFromZero = true; break;
        case RoundingMethod::QuickTime: awayFromZero = !toCoarserTimescale; break;
        case RoundingMethod::RoundTowardPositiveInfinity: awayFromZero = !negative; break;
        case RoundingMethod::RoundTowardNegativeInfinity: awayFromZero = negative; break;
        }
        if (awayFromZero)
            m += 1;
        if (method == RoundingMethod::QuickTime && negative && m == 0)
            m = 1;
    }
    const UInt128 limit = negative ? (UInt128(1) << 63) : (UInt128(1) << 63) - 1;
    if (m > limit)
        return out;
    out.fits = true;
    out.value = negative ? static_cast<std::int64_t>(-static_cast<Int128>(m)) : static_cast<std::int64_t>(m);
    return out;
}

// The value at timescale T of the exact quantity (negative ? -1 : 1) x a x b / d
// seconds. Callers keep a <= 2^95 (so a x T stays below 2^127) and d < 2^127.
Rounded valueAtTimescale(bool negative, UInt128 a, UInt128 b, UInt128 d, std::int32_t timescale, RoundingMethod method,
                         bool toCoarserTimescale)
{
    const Quotient q = multiplyDivide(a * UInt128(timescale), b, d);
    return roundQuotient(negative, q, d, method, toCoarserTimescale);
}

MediaTime signedInfinity(bool negative)
{
    return negative ? MediaTime::negativeInfinity() : MediaTime::positiveInfinity();
}

// -1, 0 or 1 for the position of a time in the total order:
// -inf, numeric, indefinite, +inf, invalid.
int orderRank(const MediaTime &t)
{
    if (!t.isValid())
        return 4;
    if (t.isPositiveInfinity())
        return 3;
    if (t.isIndefinite())
        return 2;
    if (t.isNegativeInfinity())
        return 0;
    return 1;
}

ErrorPtr badMediaTime(const QString &reason)
{
    return Error::make(kPlatformErrorDomain, MediaTime::kBadMediaTimeError, reason);
}

// A whole number held by a dictionary value of any integer type, or by a
// double without fraction (dictionaries read from text formats hold doubles).
std::optional<qint64> wholeNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -kTwoToThe63 || d >= kTwoToThe63)
            return std::nullopt;
        return qint64(d);
    }
    default: return std::nullopt;
    }
}

std::optional<qint64> dictionaryField(const QVariantMap &dictionary, const QString &key, qint64 minimum, qint64 maximum,
                                      ErrorPtr *error)
{
    const auto it = dictionary.constFind(key);
    if (it == dictionary.constEnd()) {
        fail(error, badMediaTime(QStringLiteral("Media time dictionary has no \"%1\"").arg(key)));
        return std::nullopt;
    }
    const std::optional<qint64> number = wholeNumber(*it);
    if (!number || *number < minimum || *number > maximum) {
        fail(error, badMediaTime(QStringLiteral("Media time dictionary's \"%1\" is not a whole "
                                                "number between %2 and %3")
                                     .arg(key)
                                     .arg(minimum)
                                     .arg(maximum)));
        return std::nullopt;
    }
    return number;
}

} // namespace

// The quantity (negative ? -1 : 1) x a x b / d seconds at timescale T, where T is
// halved (rounding half away from zero) until the value fits in 64 bits; at
// timescale 1 a value that still does not fit becomes an infinity.
static MediaTime fitWithHalving(bool negative, UInt128 a, UInt128 b, UInt128 d, std::int32_t timescale,
                                std::int64_t epoch, bool rounded)
{
    for (;;) {
        const Rounded r = valueAtTimescale(negative, a, b, d, timescale, RoundingMethod::Default, false);
        if (r.fits) {
            const std::uint32_t flags = MediaTime::Valid | ((rounded || r.inexact) ? MediaTime::HasBeenRounded : 0u);
            return MediaTime::fromFields(r.value, timescale, flags, epoch).value();
        }
        if (timescale <= 1)
            return signedInfinity(negative);
        timescale /= 2;
    }
}

// Like fitWithHalving(), starting at the timescale that holds a x b / d exactly
// when there is one: `base` itself, or a common multiple of it up to
// kMaxTimescale; otherwise kMaxTimescale (or base when that is larger).
static MediaTime fitAtBestTimescale(bool negative, UInt128 a, UInt128 b, UInt128 d, std::int32_t base,
                                    std::int64_t epoch, bool rounded)
{
    const UInt128 afterA = d / gcd(a, d);
    const UInt128 reducedDenominator = afterA / gcd(b, afterA);
    const UInt128 baseTimescale = UInt128(base);
    const UInt128 maxTimescale = UInt128(MediaTime::kMaxTimescale);
    UInt128 timescale = baseTimescale > maxTimescale ? baseTimescale : maxTimescale;
    if (baseTimescale % reducedDenominator == 0) {
        timescale = baseTimescale;
    } else if (reducedDenominator <= maxTimescale) {
        const UInt128 common = baseTimescale / gcd(baseTimescale, reducedDenominator) * reducedDenominator;
        if (common <= maxTimescale)
            timescale = common;
    }
    return fitWithHalving(negative, a, b, d, static_cast<std::int32_t>(timescale), epoch, rounded);
}

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale, std::int64_t epoch)
{
    if (timescale <= 0)
        return invalid();
    return MediaTime(value, timescale, Valid, epoch);
}

MediaTime MediaTime::makeWithSeconds(double seconds, std::int32_t preferredTimescale)
{
    if (preferredTimescale <= 0 || std::isnan(seconds))
        return invalid();
    if (std::isinf(seconds))
        return signedInfinity(seconds < 0);
    std::int32_t timescale = preferredTimescale;
    for (;;) {
        const double rounded = std::round(seconds * double(timescale));
        if (rounded >= -kTwoToThe63 && rounded < kTwoToThe63) {
            const auto value = static_cast<std::int64_t>(rounded);
            const bool exact = double(value) / double(timescale) == seconds;
            return MediaTime(value, timescale, Valid | (exact ? 0u : HasBeenRounded), 0);
        }
        if (timescale == 1)
            return signedInfinity(seconds < 0);
        timescale /= 2;
    }
}

std::optional<MediaTime> MediaTime::fromFields(std::int64_t value, std::int32_t timescale, std::uint32_t flags,
                                               std::int64_t epoch, ErrorPtr *error)
{
    if ((flags & ~kKnownFlags) != 0) {
        fail(error, badMediaTime(QStringLiteral("Media time flags 0x%1 hold unknown bits").arg(flags, 0, 16)));
        return std::nullopt;
    }
    if ((flags & Valid) == 0)
        return invalid();
    const std::uint32_t implied = flags & kImpliedValueFlags;
    if (std::popcount(implied) > 1) {
        fail(error, badMediaTime(QStringLiteral("Media time flags 0x%1 mix infinity and "
                                                "indefinite")
                                     .arg(flags, 0, 16)));
        return std::nullopt;
    }
    if (implied != 0)
        return MediaTime(0, 0, Valid | implied | (flags & HasBeenRounded), 0);
    if (timescale <= 0) {
        fail(error, badMediaTime(QStringLiteral("Media time timescale %1 is not positive").arg(timescale)));
        return std::nullopt;
    }
    return MediaTime(value, timescale, flags, epoch);
}

double MediaTime::seconds() const
{
    if (!isValid() || isIndefinite())
        return std::numeric_limits<double>::quiet_NaN();
    if (isPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (isNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    return double(m_value) / double(m_timescale);
}

// Sum (or difference) of a and b; see the header for the rules.
static MediaTime combine(const MediaTime &a, const MediaTime &b, bool subtract)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const int aInfinity = a.isPositiveInfinity() ? 1 : (a.isNegativeInfinity() ? -1 : 0);
    int bInfinity = b.isPositiveInfinity() ? 1 : (b.isNegativeInfinity() ? -1 : 0);
    if (subtract)
        bInfinity = -bInfinity;
    if (aInfinity != 0 || bInfinity != 0) {
        if (aInfinity != 0 && bInfinity != 0 && aInfinity != bInfinity)
            return MediaTime::invalid();
        return signedInfinity((aInfinity != 0 ? aInfinity : bInfinity) < 0);
    }
    if (a.isIndefinite() || b.isIndefinite())
        return MediaTime::indefinite();

    std::int64_t epoch = 0;
    if (a.epoch() != b.epoch()) {
        if (a.epoch() != 0 && b.epoch() != 0)
            return MediaTime::invalid();
        epoch = a.epoch() != 0 ? a.epoch() : b.epoch();
    }
    const bool rounded = a.hasBeenRounded() || b.hasBeenRounded();

    Int128 sum = 0;
    std::int64_t denominator = 0;
    std::int32_t timescale = 0;
    if (a.timescale() == b.timescale()) {
        denominator = timescale = a.timescale();
        sum = subtract ? Int128(a.value()) - b.value() : Int128(a.value()) + b.value();
        // At one timescale a sum well inside 64 bits is exact as it stands.
        constexpr Int128 kExactLimit = Int128(1) << 62;
        if (sum > -kExactLimit && sum < kExactLimit)
            return MediaTime::fromFields(std::int64_t(sum), timescale,
                                         MediaTime::Valid | (rounded ? MediaTime::HasBeenRounded : 0u), epoch)
                .value();
    } else {
        const std::int64_t common = std::int64_t(a.timescale())
                                    / std::int64_t(gcd(UInt128(a.timescale()), UInt128(b.timescale()))) * b.timescale();
        const Int128 aPart = Int128(a.value()) * (common / a.timescale());
        const Int128 bPart = Int128(b.value()) * (common / b.timescale());
        sum = subtract ? aPart - bPart : aPart + bPart;
        denominator = common;
        timescale = common <= MediaTime::kMaxTimescale ? std::int32_t(common) : MediaTime::kMaxTimescale;
    }
    return fitWithHalving(sum < 0, magnitude(sum), 1, UInt128(denominator), timescale, epoch, rounded);
}

MediaTime MediaTime::add(const MediaTime &other) const { return combine(*this, other, false); }

MediaTime MediaTime::subtract(const MediaTime &other) const { return combine(*this, other, true); }

MediaTime MediaTime::multiply(std::int32_t multiplier) const
{
    if (!isValid())
        return invalid();
    if (isInfinite())
        return signedInfinity(isNegativeInfinity() != (multiplier < 0));
    if (isIndefinite())
        return indefinite();
    const Int128 product = Int128(m_value) * multiplier;
    return fitWithHalving(product < 0, magnitude(product), 1, UInt128(m_timescale), m_timescale, m_epoch,
                          hasBeenRounded());
}

MediaTime MediaTime::multiplyByFloat64(double multiplier) const
{
    if (!isValid() || std::isnan(multiplier))
        return invalid();
    if (isInfinite())
        return signedInfinity(isNegativeInfinity() != (multiplier < 0));
    if (isIndefinite())
        return indefinite();
    const double product = double(m_value) * multiplier;
    if (std::isnan(product))
        return invalid();
    if (std::isinf(product))
        return signedInfinity(product < 0);
    // Values beyond 2^53 lose their lowest bits on the way into double.
    const bool valueExact = Int128(double(m_value)) == Int128(m_value);
    std::int32_t timescale = m_timescale;
    for (;;) {
        const double scaled = timescale == m_timescale ? product : product * double(timescale) / double(m_timescale);
        const double rounded = std::round(scaled);
        if (rounded >= -kTwoToThe63 && rounded < kTwoToThe63) {
            const bool flagRounded = hasBeenRounded() || !valueExact || rounded != scaled;
            return MediaTime(static_cast<std::int64_t>(rounded), timescale, Valid | (flagRounded ? HasBeenRounded : 0u),
                             m_epoch);
        }
        if (timescale == 1)
            return signedInfinity(product < 0);
        timescale /= 2;
    }
}

MediaTime MediaTime::multiplyByRatio(std::int32_t multiplier, std::int32_t divisor) const
{
    if (!isValid() || divisor == 0)
        return invalid();
    if (isInfinite())
        return signedInfinity(isNegativeInfinity() != ((multiplier < 0) != (divisor < 0)));
    if (isIndefinite())
        return indefinite();
    const Int128 product = Int128(m_value) * multiplier;
    const bool negative = product != 0 && ((product < 0) != (divisor < 0));
    const UInt128 denominator = UInt128(m_timescale) * magnitude(divisor);
    return fitAtBestTimescale(negative, magnitude(product), 1, denominator, m_timescale, m_epoch, hasBeenRounded());
}

MediaTime MediaTime::scaledByDurationRatio(const MediaTime &value, const MediaTime &numerator,
                                           const MediaTime &denominator)
{
    // numerator / denominator = p / q, reduced; both positive.
    UInt128 p = UInt128(numerator.value()) * UInt128(denominator.timescale());
    UInt128 q = UInt128(denominator.value()) * UInt128(numerator.timescale());
    const UInt128 common = gcd(p, q);
    p /= common;
    q /= common;
    const bool rounded = value.hasBeenRounded() || numerator.hasBeenRounded() || denominator.hasBeenRounded();
    // Preferably at the numerator's timescale (the timescale of the range mapped onto).
    return fitAtBestTimescale(value.value() < 0, magnitude(value.value()), p, UInt128(value.timescale()) * q,
                              numerator.timescale(), value.epoch(), rounded);
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale, RoundingMethod method) const
{
    if (newTimescale <= 0)
        return invalid();
    if (!isNumeric())
        return *this;
    if (newTimescale == m_timescale)
        return MediaTime(m_value, m_timescale, Valid, m_epoch);
    const Rounded r = valueAtTimescale(m_value < 0, magnitude(m_value), 1, UInt128(m_timescale), newTimescale, method,
                                       newTimescale < m_timescale);
    if (!r.fits)
        return signedInfinity(m_value < 0);
    return MediaTime(r.value, newTimescale, Valid | (r.inexact ? HasBeenRounded : 0u), m_epoch);
}

int MediaTime::compare(const MediaTime &other) const
{
    // Two finite times of one timescale and epoch, the common case of a
    // timeline's ranges: their values compare as they are.
    if (isNumeric() && other.isNumeric() && m_timescale == other.m_timescale && m_timescale > 0
        && m_epoch == other.m_epoch)
        return m_value < other.m_value ? -1 : (m_value > other.m_value ? 1 : 0);
    const int rank = orderRank(*this);
    const int otherRank = orderRank(other);
    if (rank != otherRank)
        return rank < otherRank ? -1 : 1;
    if (rank != 1)
        return 0;
    if (m_epoch != other.m_epoch)
        return m_epoch < other.m_epoch ? -1 : 1;
    const Int128 left = Int128(m_value) * other.m_timescale;
    const Int128 right = Int128(other.m_value) * m_timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

MediaTime MediaTime::minimum(const MediaTime &a, const MediaTime &b) { return b.compare(a) < 0 ? b : a; }

MediaTime MediaTime::maximum(const MediaTime &a, const MediaTime &b) { return b.compare(a) > 0 ? b : a; }

MediaTime MediaTime::absoluteValue() const
{
    if (isNegativeInfinity())
        return positiveInfinity();
    if (!isNumeric() || m_value >= 0)
        return *this;
    return fitWithHalving(false, magnitude(m_value), 1, UInt128(m_timescale), m_timescale, m_epoch, hasBeenRounded());
}

QString MediaTime::description() const
{
    if (!isValid())
        return QStringLiteral("{INVALID}");
    if (isPositiveInfinity())
        return QStringLiteral("{+INFINITY}");
    if (isNegativeInfinity())
        return QStringLiteral("{-INFINITY}");
    if (isIndefinite())
        return QStringLiteral("{INDEFINITE}");
    QString text = QString::asprintf("{%lld/%d = %.3f", static_cast<long long>(m_value), m_timescale, seconds());
    if (hasBeenRounded())
        text += QStringLiteral(", rounded");
    if (m_epoch != 0)
        text += QString::asprintf(", epoch %lld", static_cast<long long>(m_epoch));
    text += QLatin1Char('}');
    return text;
}

QVariantMap MediaTime::toDictionary() const
{
    return {
        {kValueKey, QVariant::fromValue<qint64>(m_value)},
        {kTimescaleKey, QVariant::fromValue<int>(m_timescale)},
        {kFlagsKey, QVariant::fromValue<uint>(m_flags)},
        {kEpochKey, QVariant::fromValue<qint64>(m_epoch)},
    };
}

std::optional<MediaTime> MediaTime::fromDictionary(const QVariantMap &dictionary, ErrorPtr *error)
{
    constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
    constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
    const auto value = dictionaryField(dictionary, kValueKey, int64Min, int64Max, error);
    if (!value)
        return std::nullopt;
    const auto timescale = dictionaryField(dictionary, kTimescaleKey, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max(), error);
    if (!timescale)
        return std::nullopt;
    const auto flags = dictionaryField(dictionary, kFlagsKey, 0, std::numeric_limits<std::uint32_t>::max(), error);
    if (!flags)
        return std::nullopt;
    const auto epoch = dictionaryField(dictionary, kEpochKey, int64Min, int64Max, error);
    if (!epoch)
        return std::nullopt;
    return fromFields(*value, std::int32_t(*timescale), std::uint32_t(*flags), *epoch, error);
}

std::size_t MediaTime::hash() const
{
    const int rank = orderRank(*this);
    std::size_t seed = std::hash<int>()(rank);
    if (rank != 1)
        return seed;
    // Equal times hash alike: hash the reduced fraction.
    const UInt128 common = gcd(magnitude(m_value), UInt128(m_timescale));
    const auto reducedValue = static_cast<std::int64_t>(Int128(m_value) / Int128(common));
    const auto reducedTimescale = static_cast<std::int64_t>(m_timescale / std::int64_t(common));
    for (std::int64_t part : {reducedValue, reducedTimescale, m_epoch})
        seed ^= std::hash<std::int64_t>()(part) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

QDebug operator<<(QDebug debug, const MediaTime &time)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << time.description();
    return debug;
}

} // namespace plat
