#include "Platform/Foundation/KeyedArchivePlist.h"

#include <QtCore/QTimeZone>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace plat::keyedarchive {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMsecs = 978307200000LL;

} // namespace

std::optional<PlistDate> plistDateFromDateTime(const QDateTime &dateTime)
{
    const qint64 msecs = dateTime.toMSecsSinceEpoch() - kReferenceDateMsecs;
    const qint64 seconds = msecs / 1000; // toward zero, so both fields share the sign
    const qint64 milliseconds = msecs % 1000;
    if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return PlistDate {static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(milliseconds * 1000)};
}

namespace {

// The seconds a date node holds, read from its binary form: the only exact
// way when the getter's answer is ambiguous (it gives whole seconds truncated
// toward zero and microseconds without their sign).
std::optional<double> exactDateSeconds(plist_t node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::optional<double> seconds;
    constexpr uint32_t kDateMarkerOffset = 8; // right after "bplist00"
    if (bytes && length >= kDateMarkerOffset + 9 && static_cast<unsigned char>(bytes[kDateMarkerOffset]) == 0x33) {
        std::uint64_t bits = 0;
        for (uint32_t i = 1; i <= 8; ++i)
            bits = (bits << 8) | static_cast<unsigned char>(bytes[kDateMarkerOffset + i]);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        seconds = value;
    }
    plist_to_bin_free(bytes);
    return seconds;
}

} // namespace

QDateTime dateTimeFromPlistNode(plist_t node)
{
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    qint64 totalMicroseconds = 0;
    if (seconds == 0 && microseconds != 0) {
        // Within a second of the reference date the sign is lost.
        const auto exact = exactDateSeconds(node);
        totalMicroseconds = exact ? std::llround(*exact * 1e6) : microseconds;
    } else {
        const qint64 fraction = std::abs(microseconds);
        totalMicroseconds = static_cast<qint64>(seconds) * 1000000 + (seconds < 0 ? -fraction : fraction);
    }
    // Nearest millisecond: the fraction was cut from a double and may fall a
    // hair short.
    const qint64 msecs = (totalMicroseconds + (totalMicroseconds < 0 ? -500 : 500)) / 1000;
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMsecs + msecs, QTimeZone::utc());
}

QString stringFromPlistNode(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_KEY) {
        char *text = nullptr;
        plist_get_key_val(node, &text);
        const QString result = QString::fromUtf8(text);
        std::free(text);
        return result;
    }
    std::uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    if (!text)
        return QString();
    // Up to the first NUL, as for every string libplist reads: archives
    // cannot hold NUL characters, so what is read can be written again.
    return QString::fromUtf8(text, static_cast<qsizetype>(qstrnlen(text, static_cast<size_t>(length))));
}

QByteArray dataFromPlistNode(plist_t node)
{
    std::uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(node, &length);
    if (!bytes || length == 0)
        return QByteArray("", 0);
    return QByteArray(bytes, static_cast<qsizetype>(length));
}

std::int64_t integerFromPlistNode(plist_t node)
{
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

} // namespace plat::keyedarchive
