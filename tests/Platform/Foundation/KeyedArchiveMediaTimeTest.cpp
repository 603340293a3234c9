// Media times and ranges through the keyed archiver: typed keys, QVariant
// values (as keyframes hold them), absent keys, wrong types and damaged fields.
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <gtest/gtest.h>

#include <functional>

using plat::KeyedArchiveError;
using plat::KeyedArchiver;
using plat::KeyedUnarchiver;
using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

// Writes and reads with the closures a test gives it.
class TimeHolder : public plat::Coding
{
public:
    std::function<void(KeyedArchiver &)> write;
    void encodeWithCoder(KeyedArchiver &coder) const override { write(coder); }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        s_read(coder);
        return true;
    }
    static inline std::function<void(KeyedUnarchiver &)> s_read;
};

// Raw time fields, archived under another class name so tests can store
// fields no MediaTime would have and read them as a media time.
struct RawTimeFields
{
    qint64 value = 0;
    qint32 timescale = 0;
    qint64 flags = 0;
    qint64 epoch = 0;
    bool operator==(const RawTimeFields &) const = default;
};

const QString kRawClass = QStringLiteral("RawTimeFields");

struct Registration
{
    Registration()
    {
        auto &registry = plat::ArchiveClassRegistry::shared();
        registry.registerClass<TimeHolder>(QStringLiteral("TimeHolder"));
        registry.registerValueClass<RawTimeFields>(
            kRawClass,
            [](KeyedArchiver &c, const QVariant &v) {
                const auto raw = v.value<RawTimeFields>();
                c.encodeInt64(raw.value, QStringLiteral("value"));
                c.encodeInt32(raw.timescale, QStringLiteral("timescale"));
                c.encodeInt64(raw.flags, QStringLiteral("flags"));
                c.encodeInt64(raw.epoch, QStringLiteral("epoch"));
            },
            [](KeyedUnarchiver &) { return QVariant(); });
    }
} g_registration;

plat::ErrorPtr roundTrip(std::function<void(KeyedArchiver &)> write, std::function<void(KeyedUnarchiver &)> read,
                         const QString &substituteFor = QString())
{
    auto holder = std::make_shared<TimeHolder>();
    holder->write = std::move(write);
    plat::ErrorPtr error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(holder, &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    TimeHolder::s_read = std::move(read);
    KeyedUnarchiver unarchiver(data);
    if (!substituteFor.isEmpty())
        unarchiver.setClass(plat::kMediaTimeArchiveClassName, substituteFor);
    unarchiver.decodeTopLevelObjectOfClass<TimeHolder>(QStringLiteral("root"), &error);
    TimeHolder::s_read = nullptr;
    return error;
}

void expectSameFields(const MediaTime &actual, const MediaTime &expected)
{
    EXPECT_EQ(actual.value(), expected.value());
    EXPECT_EQ(actual.timescale(), expected.timescale());
    EXPECT_EQ(actual.flags(), expected.flags());
    EXPECT_EQ(actual.epoch(), expected.epoch());
}

} // namespace

TEST(KeyedArchiveMediaTimeTest, TimesAndRangesRoundTripFieldForField)
{
    const std::vector<MediaTime> times = {
        MediaTime::make(1001, 30000),  MediaTime::makeWithSeconds(1.2345, 10), // carries the rounded flag
        MediaTime::make(-5, 1, 42),    MediaTime::make(std::numeric_limits<std::int64_t>::min(), 1),
        MediaTime::invalid(),          MediaTime::positiveInfinity(),
        MediaTime::negativeInfinity(), MediaTime::indefinite(),
    };
    ASSERT_TRUE(times[1].hasBeenRounded());
    for (const MediaTime &time : times) {
        SCOPED_TRACE(time.description().toStdString());
        const MediaTimeRange range(MediaTime::make(3, 2), time);
        const auto error = roundTrip(
            [&](KeyedArchiver &c) {
                plat::encodeMediaTime(c, time, QStringLiteral("time"));
                plat::encodeMediaTimeRange(c, range, QStringLiteral("range"));
                // As a keyframe holds its value: a QVariant inside a list.
                c.encodeVariantList({QVariant::fromValue(time), QVariant::fromValue(range)}, QStringLiteral("values"));
            },
            [&](KeyedUnarchiver &c) {
                expectSameFields(plat::decodeMediaTime(c, QStringLiteral("time")), time);
                const MediaTimeRange decodedRange = plat::decodeMediaTimeRange(c, QStringLiteral("range"));
                expectSameFields(decodedRange.start(), range.start());
                expectSameFields(decodedRange.duration(), range.duration());
                const QVariantList values = c.decodeVariantList(QStringLiteral("values"));
                ASSERT_EQ(values.size(), 2);
                expectSameFields(values[0].value<MediaTime>(), time);
                EXPECT_EQ(values[1].value<MediaTimeRange>(), range);
            });
        EXPECT_FALSE(error) << error->description().toStdString();
    }
}

TEST(KeyedArchiveMediaTimeTest, AbsentKeysGiveTheInvalidTime)
{
    const auto error = roundTrip([](KeyedArchiver &c) { plat::encodeMediaTime(c, MediaTime(), QStringLiteral("nil")); },
                                 [](KeyedUnarchiver &c) {
                                     expectSameFields(plat::decodeMediaTime(c, QStringLiteral("missing")), MediaTime());
                                     EXPECT_FALSE(plat::decodeMediaTimeRange(c, QStringLiteral("missing")).isValid());
                                     EXPECT_FALSE(plat::decodeMediaTime(c, QStringLiteral("nil")).isValid());
                                 });
    EXPECT_FALSE(error);
}

TEST(KeyedArchiveMediaTimeTest, WrongValuesAndDamagedFieldsFail)
{
    struct Case
    {
        const char *name;
        std::function<void(KeyedArchiver &)> write;
        QString substituteFor;
        KeyedArchiveError expected;
    };
    const auto raw = [](RawTimeFields fields) {
        return [fields](KeyedArchiver &c) { c.encodeVariant(QVariant::fromValue(fields), QStringLiteral("time")); };
    };
    const std::vector<Case> cases = {
        {"a string",
         [](KeyedArchiver &c) { c.encodeString(QStringLiteral("1/30"), QStringLiteral("time")); },
         {},
         KeyedArchiveError::WrongValueType},
        {"a range where a time is read",
         [](KeyedArchiver &c) { plat::encodeMediaTimeRange(c, MediaTimeRange::zero(), QStringLiteral("time")); },
         {},
         KeyedArchiveError::WrongValueType},
        {"unknown flag bits", raw({1, 30, 1 | (1 << 9), 0}), kRawClass, KeyedArchiveError::CorruptArchive},
        {"numeric time with timescale 0", raw({1, 0, 1, 0}), kRawClass, KeyedArchiveError::CorruptArchive},
        {"flags beyond 32 bits", raw({1, 30, qint64(1) << 40, 0}), kRawClass, KeyedArchiveError::CorruptArchive},
        {"negative flags", raw({1, 30, -1, 0}), kRawClass, KeyedArchiveError::CorruptArchive},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto error = roundTrip(
            testCase.write,
            [](KeyedUnarchiver &c) { expectSameFields(plat::decodeMediaTime(c, QStringLiteral("time")), MediaTime()); },
            testCase.substituteFor);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<qint64>(testCase.expected)) << error->description().toStdString();
    }

    // Well-formed raw fields read as the time they describe.
    const auto error = roundTrip(
        raw({1001, 30000, MediaTime::Valid, 0}),
        [](KeyedUnarchiver &c) {
            EXPECT_EQ(plat::decodeMediaTime(c, QStringLiteral("time")), MediaTime::make(1001, 30000));
        },
        kRawClass);
    EXPECT_FALSE(error);
}
