// Media time ranges: validity, ends, containment, union and intersection,
// clamping, mapping between ranges, texts and the dictionary form.
#include "Platform/Media/MediaTimeRange.h"

#include <gtest/gtest.h>

#include <QtCore/QDebug>

#include <cstdint>
#include <unordered_set>
#include <vector>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

constexpr std::uint32_t kRangeValid = MediaTime::Valid;
constexpr std::uint32_t kRangeRounded = MediaTime::Valid | MediaTime::HasBeenRounded;

MediaTime rangeTime(std::int64_t value, std::int32_t timescale, std::int64_t epoch = 0)
{
    return MediaTime::make(value, timescale, epoch);
}

MediaTime s(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

MediaTimeRange r(double startSeconds, double durationSeconds)
{
    return MediaTimeRange::make(s(startSeconds), s(durationSeconds));
}

const MediaTime kInf = MediaTime::positiveInfinity();
const MediaTime kMinusInf = MediaTime::negativeInfinity();

::testing::AssertionResult hasFields(const MediaTime &time, std::int64_t value, std::int32_t timescale,
                                     std::uint32_t flags)
{
    if (time.value() == value && time.timescale() == timescale && time.flags() == flags && time.epoch() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << time.description().toStdString() << " flags " << time.flags()
                                         << ", expected " << value << "/" << timescale << " flags " << flags;
}

::testing::AssertionResult sameRange(const MediaTimeRange &got, const MediaTimeRange &expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.description().toStdString() << ", expected "
                                         << expected.description().toStdString();
}

} // namespace

TEST(MediaTimeRange, ValidityEmptinessAndIndefiniteness)
{
    struct Case
    {
        const char *name;
        MediaTimeRange range;
        bool valid;
        bool empty;
        bool indefinite;
    };
    const std::vector<Case> cases = {
        {"ordinary", r(0, 5), true, false, false},
        {"zero", MediaTimeRange::zero(), true, true, false},
        {"empty at 5 s", r(5, 0), true, true, false},
        {"zero duration at another timescale", MediaTimeRange::make(rangeTime(1, 2), rangeTime(0, 7)), true, true,
         false},
        {"negative duration", r(0, -1), false, false, false},
        {"invalid start", MediaTimeRange::make(MediaTime::invalid(), s(5)), false, false, false},
        {"invalid duration", MediaTimeRange::make(s(1), MediaTime::invalid()), false, false, false},
        {"duration with an epoch", MediaTimeRange::make(s(0), rangeTime(5, 1, 1)), false, false, false},
        {"start with an epoch", MediaTimeRange::make(rangeTime(5, 1, 1), s(1)), true, false, false},
        {"unbounded", MediaTimeRange::make(s(0), kInf), true, false, false},
        {"everything", MediaTimeRange::make(kMinusInf, kInf), true, false, false},
        {"indefinite start", MediaTimeRange::make(MediaTime::indefinite(), s(5)), true, false, true},
        {"indefinite duration", MediaTimeRange::make(s(0), MediaTime::indefinite()), true, false, true},
        {"default", MediaTimeRange(), false, false, false},
        {"invalid constant", MediaTimeRange::invalid(), false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.isValid(), c.valid);
        EXPECT_EQ(c.range.isEmpty(), c.empty);
        EXPECT_EQ(c.range.isIndefinite(), c.indefinite);
    }
}

TEST(MediaTimeRange, EndIsStartPlusDuration)
{
    EXPECT_TRUE(hasFields(MediaTimeRange::make(rangeTime(1, 2), rangeTime(1, 3)).end(), 5, 6, kRangeValid));
    EXPECT_TRUE(
        hasFields(MediaTimeRange::make(s(0), kInf).end(), 0, 0, MediaTime::Valid | MediaTime::PositiveInfinity));
    // -infinity + +infinity has no value.
    EXPECT_FALSE(MediaTimeRange::make(kMinusInf, kInf).end().isValid());
    EXPECT_FALSE(MediaTimeRange::invalid().end().isValid());

    const MediaTimeRange fromTo = MediaTimeRange::makeFromTimeToTime(rangeTime(1, 4), rangeTime(5, 6));
    EXPECT_TRUE(hasFields(fromTo.start(), 1, 4, kRangeValid));
    EXPECT_TRUE(hasFields(fromTo.duration(), 7, 12, kRangeValid));
    EXPECT_EQ(fromTo.end(), rangeTime(5, 6));
    // An end before the start gives a negative, hence invalid, range.
    EXPECT_FALSE(MediaTimeRange::makeFromTimeToTime(s(3), s(1)).isValid());

    MediaTimeRange edited = r(1, 1);
    edited.setStart(s(2));
    edited.setDuration(s(4));
    EXPECT_TRUE(sameRange(edited, r(2, 4)));
}

TEST(MediaTimeRange, ContainsTimeIncludesTheStartAndExcludesTheEnd)
{
    struct Case
    {
        const char *name;
        MediaTimeRange range;
        MediaTime time;
        bool contained;
    };
    const MediaTimeRange oneToThree = r(1, 2);
    const std::vector<Case> cases = {
        {"start", oneToThree, s(1), true},
        {"inside", oneToThree, rangeTime(2999, 1000), true},
        {"end", oneToThree, rangeTime(3000, 1000), false},
        {"before", oneToThree, rangeTime(999, 1000), false},
        {"after", oneToThree, s(4), false},
        {"empty range", r(2, 0), s(2), false},
        {"invalid range", MediaTimeRange::make(s(1), s(-1)), s(1), false},
        {"invalid time", oneToThree, MediaTime::invalid(), false},
        {"indefinite time", MediaTimeRange::make(s(0), kInf), MediaTime::indefinite(), false},
        {"unbounded range", MediaTimeRange::make(s(0), kInf), rangeTime(1000000000000, 1), true},
        {"+infinity in an unbounded range", MediaTimeRange::make(s(0), kInf), kInf, false},
        {"-infinity", MediaTimeRange::make(s(0), kInf), kMinusInf, false},
        {"everything", MediaTimeRange::make(kMinusInf, kInf), s(-7), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.containsTime(c.time), c.contained);
    }
}

TEST(MediaTimeRange, ContainsTimeRange)
{
    struct Case
    {
        const char *name;
        MediaTimeRange outer;
        MediaTimeRange inner;
        bool contained;
    };
    const MediaTimeRange zeroToTen = r(0, 10);
    const std::vector<Case> cases = {
        {"inside", zeroToTen, r(2, 1), true},
        {"itself", zeroToTen, zeroToTen, true},
        {"same at another timescale", zeroToTen, MediaTimeRange::make(rangeTime(0, 1), rangeTime(10000, 1000)), true},
        {"past the end", zeroToTen, r(9, 2), false},
        {"before the start", zeroToTen, r(-1, 2), false},
        {"empty at the end", zeroToTen, r(10, 0), true},
        {"empty outside", zeroToTen, r(11, 0), false},
        {"invalid inner", zeroToTen, MediaTimeRange::invalid(), false},
        {"invalid outer", MediaTimeRange::invalid(), r(1, 1), false},
        {"unbounded", MediaTimeRange::make(s(0), kInf), MediaTimeRange::make(s(5), kInf), true},
        {"unbounded inner", zeroToTen, MediaTimeRange::make(s(5), kInf), false},
        {"everything", MediaTimeRange::make(kMinusInf, kInf), r(-100, 200), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outer.containsTimeRange(c.inner), c.contained);
    }
}

TEST(MediaTimeRange, UnionSpansBothRanges)
{
    struct Case
    {
        const char *name;
        MediaTimeRange a;
        MediaTimeRange b;
        MediaTimeRange expected;
    };
    const std::vector<Case> cases = {
        {"apart", r(0, 2), r(5, 1), r(0, 6)},
        {"overlapping", r(0, 4), r(2, 4), r(0, 6)},
        {"nested", r(0, 10), r(2, 1), r(0, 10)},
        {"an empty range still counts with its place", r(0, 2), r(10, 0), r(0, 10)},
        {"unbounded", MediaTimeRange::make(s(0), kInf), r(-5, 1), MediaTimeRange::make(s(-5), kInf)},
        {"invalid first", MediaTimeRange::invalid(), r(0, 1), MediaTimeRange::invalid()},
        {"invalid second", r(0, 1), MediaTimeRange::make(s(0), s(-1)), MediaTimeRange::invalid()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameRange(c.a.unionWith(c.b), c.expected));
        EXPECT_TRUE(sameRange(c.b.unionWith(c.a), c.expected));
    }
    // Different timescales meet at their common multiple.
    const MediaTimeRange mixed = MediaTimeRange::make(rangeTime(1, 3), rangeTime(1, 3))
                                     .unionWith(MediaTimeRange::make(rangeTime(1, 4), rangeTime(1, 4)));
    EXPECT_TRUE(hasFields(mixed.start(), 1, 4, kRangeValid));
    EXPECT_TRUE(hasFields(mixed.duration(), 5, 12, kRangeValid));
    EXPECT_FALSE(MediaTimeRange::invalid().unionWith(MediaTimeRange::invalid()).isValid());
}

TEST(MediaTimeRange, IntersectionIsTheZeroRangeWhenRangesDoNotOverlap)
{
    struct Case
    {
        const char *name;
        MediaTimeRange a;
        MediaTimeRange b;
        MediaTimeRange expected;
    };
    const std::vector<Case> cases = {
        {"overlapping", r(0, 5), r(3, 7), r(3, 2)},
        {"nested", r(0, 10), r(2, 1), r(2, 1)},
        {"identical", r(1, 1), r(1, 1), r(1, 1)},
        {"apart", r(0, 2), r(5, 1), MediaTimeRange::zero()},
        {"touching", r(0, 5), r(5, 5), MediaTimeRange::zero()},
        {"empty range inside", r(0, 10), r(4, 0), MediaTimeRange::zero()},
        {"unbounded", MediaTimeRange::make(s(0), kInf), r(2, 3), r(2, 3)},
        {"everything", MediaTimeRange::make(kMinusInf, kInf), r(2, 3), r(2, 3)},
        {"invalid", MediaTimeRange::invalid(), r(0, 1), MediaTimeRange::invalid()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameRange(c.a.intersectionWith(c.b), c.expected));
        EXPECT_TRUE(sameRange(c.b.intersectionWith(c.a), c.expected));
    }
    // No overlap: exactly start 0 and duration 0, a valid empty range.
    const MediaTimeRange none = r(0, 2).intersectionWith(r(5, 1));
    EXPECT_TRUE(hasFields(none.start(), 0, 1, kRangeValid));
    EXPECT_TRUE(hasFields(none.duration(), 0, 1, kRangeValid));
    EXPECT_TRUE(none.isValid());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(MediaTimeRange::invalid().intersectionWith(r(0, 1)).isValid());
}

TEST(MediaTimeRange, ClampTime)
{
    struct Case
    {
        const char *name;
        MediaTimeRange range;
        MediaTime time;
        MediaTime expected;
    };
    const MediaTimeRange oneToThree = r(1, 2);
    const std::vector<Case> cases = {
        {"before", oneToThree, s(0), s(1)},
        {"inside", oneToThree, rangeTime(2, 1), rangeTime(2, 1)},
        {"after", oneToThree, s(5), s(3)},
        {"at the end", oneToThree, s(3), s(3)},
        {"unbounded", MediaTimeRange::make(s(0), kInf), s(1e9), s(1e9)},
        {"-infinity", MediaTimeRange::make(s(0), kInf), kMinusInf, s(0)},
        {"empty range", r(2, 0), s(1), MediaTime::invalid()},
        {"invalid range", MediaTimeRange::invalid(), s(1), MediaTime::invalid()},
        {"invalid time", oneToThree, MediaTime::invalid(), MediaTime::invalid()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MediaTime clamped = c.range.clampTime(c.time);
        EXPECT_EQ(clamped.isValid(), c.expected.isValid());
        EXPECT_EQ(clamped, c.expected);
    }
}

TEST(MediaTimeRange, MapTimeBetweenRanges)
{
    struct Case
    {
        const char *name;
        MediaTime time;
        MediaTimeRange from;
        MediaTimeRange to;
        std::int64_t value;
        std::int32_t timescale;
        std::uint32_t flags;
    };
    const MediaTimeRange source = MediaTimeRange::make(rangeTime(0, 600), rangeTime(6000, 600));
    const MediaTimeRange target = MediaTimeRange::make(rangeTime(5000, 1000), rangeTime(20000, 1000));
    const std::vector<Case> cases = {
        {"twice as long", rangeTime(1800, 600), source, target, 11000, 1000, kRangeValid},
        {"start onto start", rangeTime(0, 600), source, target, 5000, 1000, kRangeValid},
        {"end onto end", rangeTime(6000, 600), source, target, 25000, 1000, kRangeValid},
        {"before the range, linearly", rangeTime(-600, 600), source, target, 3000, 1000, kRangeValid},
        {"same length: an offset", rangeTime(7, 1), MediaTimeRange::make(rangeTime(2, 1), rangeTime(10, 1)),
         MediaTimeRange::make(rangeTime(10, 1), rangeTime(10, 1)), 15, 1, kRangeValid},
        {"a third is kept exactly", rangeTime(1, 1), MediaTimeRange::make(rangeTime(0, 1), rangeTime(15, 1)),
         MediaTimeRange::make(rangeTime(0, 1), rangeTime(10, 1)), 2, 3, kRangeValid},
        // 1 s x (987654/600) / (1234567/44100) = 72592569/1234567 s: exact at the
        // common multiple of 600 and 1234567.
        {"co-prime lengths, exact", rangeTime(44100, 44100),
         MediaTimeRange::make(rangeTime(0, 44100), rangeTime(1234567, 44100)),
         MediaTimeRange::make(MediaTime::zero(), rangeTime(987654, 600)), 43555541400, 740740200, kRangeValid},
        // 1 s x (2000000/48000) / (1234567/44100) = 1837500/1234567 s: no timescale
        // up to 10^9 holds it, so it is rounded at 10^9.
        {"co-prime lengths, rounded", rangeTime(44100, 44100),
         MediaTimeRange::make(rangeTime(0, 44100), rangeTime(1234567, 44100)),
         MediaTimeRange::make(MediaTime::zero(), rangeTime(2000000, 48000)), 1488376087, 1000000000, kRangeRounded},
        {"both unbounded: offset only", rangeTime(7, 1), MediaTimeRange::make(rangeTime(2, 1), kInf),
         MediaTimeRange::make(rangeTime(10, 1), kInf), 15, 1, kRangeValid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(hasFields(MediaTimeRange::mapTime(c.time, c.from, c.to), c.value, c.timescale, c.flags));
    }

    // Times that cannot be mapped.
    EXPECT_FALSE(MediaTimeRange::mapTime(s(1), r(0, 0), target).isValid());
    EXPECT_FALSE(MediaTimeRange::mapTime(s(1), source, r(3, 0)).isValid());
    EXPECT_FALSE(MediaTimeRange::mapTime(s(1), MediaTimeRange::invalid(), target).isValid());
    EXPECT_FALSE(MediaTimeRange::mapTime(rangeTime(1, 1, 1), source, target).isValid());
    EXPECT_FALSE(MediaTimeRange::mapTime(MediaTime::invalid(), source, target).isValid());
    EXPECT_FALSE(MediaTimeRange::mapTime(s(1), MediaTimeRange::make(s(0), kInf), target).isValid());
    EXPECT_FALSE(MediaTimeRange::mapTime(s(1), target, MediaTimeRange::make(kMinusInf, kInf)).isValid());
    // Infinite and indefinite times keep their kind.
    EXPECT_TRUE(MediaTimeRange::mapTime(kInf, source, target).isPositiveInfinity());
    EXPECT_TRUE(MediaTimeRange::mapTime(MediaTime::indefinite(), source, target).isIndefinite());
}

TEST(MediaTimeRange, MapDurationScalesByTheRatioOfDurations)
{
    const MediaTimeRange six = MediaTimeRange::make(rangeTime(100, 1), rangeTime(6, 1));
    const MediaTimeRange two = MediaTimeRange::make(rangeTime(-5, 1), rangeTime(2, 1));
    EXPECT_TRUE(hasFields(MediaTimeRange::mapDuration(rangeTime(3, 1), six, two), 1, 1, kRangeValid));
    EXPECT_TRUE(hasFields(MediaTimeRange::mapDuration(rangeTime(1, 1), six, two), 1, 3, kRangeValid));
    EXPECT_TRUE(hasFields(MediaTimeRange::mapDuration(rangeTime(-3, 1), six, two), -1, 1, kRangeValid));
    EXPECT_TRUE(MediaTimeRange::mapDuration(kInf, six, two).isPositiveInfinity());
    EXPECT_FALSE(MediaTimeRange::mapDuration(rangeTime(3, 1, 1), six, two).isValid());
    EXPECT_FALSE(MediaTimeRange::mapDuration(rangeTime(3, 1), r(0, 0), two).isValid());
    EXPECT_FALSE(MediaTimeRange::mapDuration(MediaTime::invalid(), six, two).isValid());
    // Both unbounded: unchanged.
    const MediaTimeRange unbounded = MediaTimeRange::make(s(0), kInf);
    EXPECT_TRUE(hasFields(MediaTimeRange::mapDuration(rangeTime(7, 2), unbounded, unbounded), 7, 2, kRangeValid));
}

TEST(MediaTimeRange, EqualityHashAndDescription)
{
    EXPECT_EQ(MediaTimeRange::make(rangeTime(1, 2), rangeTime(1, 2)),
              MediaTimeRange::make(rangeTime(2, 4), rangeTime(500, 1000)));
    EXPECT_NE(r(0, 1), r(0, 2));
    EXPECT_EQ(MediaTimeRange::invalid(), MediaTimeRange());
    EXPECT_NE(MediaTimeRange::zero(), r(5, 0));

    std::unordered_set<MediaTimeRange> set = {MediaTimeRange::make(rangeTime(1, 2), rangeTime(1, 2)),
                                              MediaTimeRange::make(rangeTime(2, 4), rangeTime(500, 1000)),
                                              MediaTimeRange::zero(), MediaTimeRange::invalid()};
    EXPECT_EQ(set.size(), 3u);

    EXPECT_EQ(MediaTimeRange::make(rangeTime(0, 1), rangeTime(600, 600)).description(),
              QStringLiteral("{{0/1 = 0.000}, {600/600 = 1.000}}"));
    EXPECT_EQ(MediaTimeRange::invalid().description(), QStringLiteral("{{INVALID}, {INVALID}}"));
    EXPECT_EQ(MediaTimeRange::make(s(0), kInf).description(), QStringLiteral("{{0/600 = 0.000}, {+INFINITY}}"));
    QString logged;
    QDebug(&logged) << MediaTimeRange::zero();
    EXPECT_EQ(logged.trimmed(), QStringLiteral("{{0/1 = 0.000}, {0/1 = 0.000}}"));
}

TEST(MediaTimeRange, DictionaryRoundTripAndDamagedDictionaries)
{
    const std::vector<MediaTimeRange> ranges = {
        MediaTimeRange::make(rangeTime(1001, 30000, 2), MediaTime::makeWithSeconds(1.0 / 3.0, 1000)),
        MediaTimeRange::make(kMinusInf, kInf),
        MediaTimeRange::invalid(),
        MediaTimeRange::zero(),
    };
    for (const MediaTimeRange &range : ranges) {
        SCOPED_TRACE(range.description().toStdString());
        const QVariantMap dictionary = range.toDictionary();
        EXPECT_EQ(dictionary.value(QStringLiteral("start")).toMap(), range.start().toDictionary());
        const std::optional<MediaTimeRange> back = MediaTimeRange::fromDictionary(dictionary);
        ASSERT_TRUE(back.has_value());
        for (const auto &[got, expected] :
             {std::pair {back->start(), range.start()}, std::pair {back->duration(), range.duration()}}) {
            EXPECT_EQ(got.value(), expected.value());
            EXPECT_EQ(got.timescale(), expected.timescale());
            EXPECT_EQ(got.flags(), expected.flags());
            EXPECT_EQ(got.epoch(), expected.epoch());
        }
    }

    const QVariantMap good = r(1, 2).toDictionary();
    QVariantMap noDuration = good;
    noDuration.remove(QStringLiteral("duration"));
    QVariantMap startNotAMap = good;
    startNotAMap.insert(QStringLiteral("start"), 5);
    QVariantMap damagedStart = good;
    QVariantMap start = good.value(QStringLiteral("start")).toMap();
    start.insert(QStringLiteral("timescale"), 0);
    damagedStart.insert(QStringLiteral("start"), start);
    for (const QVariantMap &damaged : {QVariantMap(), noDuration, startNotAMap, damagedStart}) {
        plat::ErrorPtr error;
        EXPECT_FALSE(MediaTimeRange::fromDictionary(damaged, &error).has_value());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), MediaTime::kBadMediaTimeError);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
}
