#include "Platform/Media/MediaTimeCoding.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QVariant>

#include <cstdint>
#include <limits>
#include <optional>

namespace plat {

const QString kMediaTimeArchiveClassName = QStringLiteral("PlatMediaTime");
const QString kMediaTimeRangeArchiveClassName = QStringLiteral("PlatMediaTimeRange");

namespace {

// The four keys of a time's fields under one prefix, made once: coders look
// them up for every time they write or read.
struct FieldKeys
{
    QString value, timescale, flags, epoch;

    explicit FieldKeys(const QString &prefix)
    {
        const auto key = [&](const QString &field) {
            return prefix.isEmpty() ? field : prefix + QLatin1Char('.') + field;
        };
        value = key(MediaTime::kValueKey);
        timescale = key(MediaTime::kTimescaleKey);
        flags = key(MediaTime::kFlagsKey);
        epoch = key(MediaTime::kEpochKey);
    }
};

const FieldKeys &timeKeys()
{
    static const FieldKeys keys {QString()};
    return keys;
}

const FieldKeys &startKeys()
{
    static const FieldKeys keys {MediaTimeRange::kStartKey};
    return keys;
}

const FieldKeys &durationKeys()
{
    static const FieldKeys keys {MediaTimeRange::kDurationKey};
    return keys;
}

void encodeFields(KeyedArchiver &coder, const MediaTime &time, const FieldKeys &keys)
{
    coder.encodeInt64(time.value(), keys.value);
    coder.encodeInt32(time.timescale(), keys.timescale);
    coder.encodeInt64(time.flags(), keys.flags);
    coder.encodeInt64(time.epoch(), keys.epoch);
}

// The time whose fields are stored under keys; nullopt (and the
// unarchiver failed) when they are not a time.
std::optional<MediaTime> decodeFields(KeyedUnarchiver &coder, const FieldKeys &keys)
{
    const qint64 value = coder.decodeInt64(keys.value);
    const qint32 timescale = coder.decodeInt32(keys.timescale);
    const qint64 flags = coder.decodeInt64(keys.flags);
    const qint64 epoch = coder.decodeInt64(keys.epoch);
    if (coder.error())
        return std::nullopt;
    ErrorPtr fieldError;
    std::optional<MediaTime> time;
    if (flags >= 0 && flags <= std::numeric_limits<std::uint32_t>::max())
        time = MediaTime::fromFields(value, timescale, static_cast<std::uint32_t>(flags), epoch, &fieldError);
    if (!time) {
        coder.failWithError(makeKeyedArchiveError(
            KeyedArchiveError::CorruptArchive,
            QStringLiteral("The archive holds a media time with unusable fields%1")
                .arg(fieldError ? QStringLiteral(": ") + fieldError->localizedDescription() : QString())));
    }
    return time;
}

QVariant decodeTime(KeyedUnarchiver &coder)
{
    const auto time = decodeFields(coder, timeKeys());
    return time ? QVariant::fromValue(*time) : QVariant();
}

QVariant decodeRange(KeyedUnarchiver &coder)
{
    const auto start = decodeFields(coder, startKeys());
    const auto duration = start ? decodeFields(coder, durationKeys()) : std::nullopt;
    return duration ? QVariant::fromValue(MediaTimeRange(*start, *duration)) : QVariant();
}

// The value under key when it is a T; invalid T for absent and nil keys.
template <class T> T decodeValue(KeyedUnarchiver &coder, const QString &key, const QString &className)
{
    // No object classes are allowed: only values can be read here.
    const QVariant value = coder.decodeObjectOfClasses(key, {});
    if (value.metaType() == QMetaType::fromType<T>())
        return value.value<T>();
    if (value.isValid() && !coder.error()) {
        coder.failWithError(
            makeKeyedArchiveError(KeyedArchiveError::WrongValueType,
                                  QStringLiteral("The archive's value for key '%1' is not a %2").arg(key, className)));
    }
    return T();
}

[[maybe_unused]] const bool kRegisteredWhenLoaded = registerMediaTimeArchiveClasses();

} // namespace

bool registerMediaTimeArchiveClasses(ErrorPtr *error)
{
    auto &registry = ArchiveClassRegistry::shared();
    return registry.registerValueClass<MediaTime>(
               kMediaTimeArchiveClassName,
               [](KeyedArchiver &coder, const QVariant &value) {
                   encodeFields(coder, value.value<MediaTime>(), timeKeys());
               },
               decodeTime, error)
           && registry.registerValueClass<MediaTimeRange>(
               kMediaTimeRangeArchiveClassName,
               [](KeyedArchiver &coder, const QVariant &value) {
                   const auto range = value.value<MediaTimeRange>();
                   encodeFields(coder, range.start(), startKeys());
                   encodeFields(coder, range.duration(), durationKeys());
               },
               decodeRange, error);
}

void encodeMediaTime(KeyedArchiver &coder, const MediaTime &time, const QString &key)
{
    coder.encodeVariant(QVariant::fromValue(time), key);
}

void encodeMediaTimeRange(KeyedArchiver &coder, const MediaTimeRange &range, const QString &key)
{
    coder.encodeVariant(QVariant::fromValue(range), key);
}

MediaTime decodeMediaTime(KeyedUnarchiver &coder, const QString &key)
{
    return decodeValue<MediaTime>(coder, key, kMediaTimeArchiveClassName);
}

MediaTimeRange decodeMediaTimeRange(KeyedUnarchiver &coder, const QString &key)
{
    return decodeValue<MediaTimeRange>(coder, key, kMediaTimeRangeArchiveClassName);
}

} // namespace plat
