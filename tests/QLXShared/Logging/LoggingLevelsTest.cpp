// Levels, masks and areas: which log calls write.
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/QLXShared/Logging/LoggingFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using logtest::LoggingFixture;
using logtest::StderrCapture;

struct LevelRow
{
    qint64 preferencesLevel;
    qint32 mask;
    const char *name;
};

const LevelRow kLevels[] = {
    {0, kQLXLogLevelOff, "None"},  {1, kQLXLogLevelErrors, "Errors"},   {2, kQLXLogLevelWarnings, "Warnings"},
    {3, kQLXLogLevelInfo, "Info"}, {4, kQLXLogLevelVerbose, "Verbose"},
};

TEST(LoggingLevelTable, MapsPreferenceLevelsAndMasksBothWays)
{
    for (const LevelRow &row : kLevels) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Logging::logLevelForPreferencesLevel(row.preferencesLevel), row.mask);
        EXPECT_EQ(Logging::preferencesLevelForLogLevel(row.mask), row.preferencesLevel);
        EXPECT_EQ(Logging::descriptionForLoggingLevel(row.mask), QString::fromLatin1(row.name));
        EXPECT_EQ(Logging::descriptionForPreferencesLoggingLevel(row.preferencesLevel), QString::fromLatin1(row.name));
    }
}

TEST(LoggingLevelTable, UnknownValuesMapToOffAndAreDescribedAsUnknown)
{
    for (const qint64 level : {qint64(-1), qint64(5), qint64(1) << 40})
        EXPECT_EQ(Logging::logLevelForPreferencesLevel(level), kQLXLogLevelOff) << level;
    for (const qint32 mask : {2, 4, 8, 16, -1})
        EXPECT_EQ(Logging::preferencesLevelForLogLevel(mask), 0) << mask;
    EXPECT_EQ(Logging::descriptionForLoggingLevel(2), QStringLiteral("Unknown"));

    StderrCapture capture;
    EXPECT_EQ(Logging::descriptionForPreferencesLoggingLevel(5), QStringLiteral("Unknown"));
    EXPECT_EQ(capture.count(QStringLiteral("Don't know how to describe preferences level 5 - returning unknown")), 1);
}

TEST(LoggingAreaKeys, OneKeyPerBitWithTheSharedBitsAndTheRenamedKey)
{
    const std::shared_ptr<Logging> logger = Logging::defaultLogger();
    ASSERT_TRUE(logger);
    const std::map<quint64, QString> mapping = logger->appLogLevelDefaultsMapping();
    EXPECT_EQ(mapping.size(), 48u);
    std::set<QString> keys;
    for (const auto &[bit, key] : mapping) {
        EXPECT_EQ(bit & (bit - 1), 0u) << "one bit per entry: " << qPrintable(key);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 48u);

    const struct
    {
        quint64 area;
        const char *key; // null: no key
    } rows[] = {
        {kLoggingAudio, "kLoggingAudio"},
        {kLoggingCompression, "kLoggingAssetRenderer"},
        {kLoggingCompositing, "kLoggingProjectTrackScrollerBallistics"},
        {kLoggingDiskStage, "kLoggingSegmentModifications"},
        {kLoggingOpenGL, "kLoggingTrackSnappingLeftRightChoice"},
        {kLoggingHTTPDiscovery, "kLoggingRedrawQueueDispatch"},
        {kLoggingCoordinates, "kLoggingOSGCoords"},
        {kLoggingCameraPIP, "kLoggingCameraPIP"},
        {kLoggingDocumentDeallocDebugging, nullptr},
        {1ull << 3, nullptr},
        {1ull << 30, nullptr},
        {kLoggingAudio | kLoggingVideo, nullptr},
    };
    for (const auto &row : rows) {
        const QString key = logger->defaultsKeyForLoggingInteger(row.area);
        if (row.key)
            EXPECT_EQ(key, QString::fromLatin1(row.key));
        else
            EXPECT_TRUE(key.isNull()) << qPrintable(key);
    }
    for (const char *notAKey : {"kLoggingCompositing", "kLoggingCompression", "kLoggingDatabase", "kLoggingResume",
                                "kLoggingQueueing", "kLoggingQuartzUpdates", "kLoggingHTTPDiscovery"})
        EXPECT_EQ(keys.count(QString::fromLatin1(notAKey)), 0u) << notAKey;

    const QVariantMap defaults = logger->appLogLevelUserDefaults();
    EXPECT_EQ(defaults.size(), 50);
    EXPECT_EQ(defaults.value(kQLXSharedLoggingLevel).toInt(), 2);
    EXPECT_EQ(defaults.value(kQLXApplicationLoggingLevel).toInt(), 2);
    EXPECT_EQ(defaults.value(QStringLiteral("kLoggingOSGCoords")), QVariant(false));
}

TEST(LoggingBinaryText, Shows32BitsMostSignificantFirst)
{
    const std::shared_ptr<Logging> logger = Logging::defaultLogger();
    EXPECT_EQ(logger->integerToBinary(5), QString(29, QLatin1Char('0')) + QStringLiteral("101"));
    EXPECT_EQ(logger->integerToBinary(-1), QString(32, QLatin1Char('1')));
    EXPECT_EQ(logger->integerToBinary((qint64(1) << 32) | 0x80000000),
              QStringLiteral("1") + QString(31, QLatin1Char('0')));
}

class LoggingSitesTest : public LoggingFixture
{};

const qint32 kFlags[] = {kQLXLogFlagError, kQLXLogFlagWarning, kQLXLogFlagInfo, kQLXLogFlagVerbose};

// Logs one line of each flag in both scopes, each marked with its scope,
// the scope's mask and the flag.
void logEveryFlag(qint32 mask)
{
    for (const qint32 flag : kFlags) {
        QLXLog(flag, kQLXLogAsync, "site application mask %d flag %d", mask, flag);
        QLXSharedLog(flag, kQLXLogAsync, "site shared mask %d flag %d", mask, flag);
    }
}

TEST_F(LoggingSitesTest, EachMaskWritesExactlyItsFlagsInItsScope)
{
    Logging::setLoggingEnabled(true);
    StderrCapture capture;
    // Each scope gets a different mask in each round.
    const auto otherMask = [](size_t row) { return kLevels[std::size(kLevels) - 1 - row].mask; };
    for (size_t row = 0; row < std::size(kLevels); ++row) {
        Logging::setApplicationLoggingLevel(kLevels[row].mask);
        Logging::setSharedLoggingLevel(otherMask(row));
        for (const qint32 flag : kFlags) {
            QLXLog(flag, kQLXLogAsync, "site application mask %d flag %d", kLevels[row].mask, flag);
            QLXSharedLog(flag, kQLXLogAsync, "site shared mask %d flag %d", otherMask(row), flag);
        }
    }
    const QString text = capture.text();
    for (size_t row = 0; row < std::size(kLevels); ++row) {
        for (const qint32 flag : kFlags) {
            const qint32 mask = kLevels[row].mask;
            SCOPED_TRACE(plat::format("mask %d flag %d", mask, flag).toStdString());
            EXPECT_EQ(text.count(plat::format("site application mask %d flag %d\n", mask, flag)),
                      (mask & flag) ? 1 : 0);
            EXPECT_EQ(text.count(plat::format("site shared mask %d flag %d\n", otherMask(row), flag)),
                      (otherMask(row) & flag) ? 1 : 0);
        }
    }
}

TEST_F(LoggingSitesTest, DefaultsWriteErrorsAndWarningsOfBothScopesOnly)
{
    Logging::setLoggingEnabled(true);
    ASSERT_EQ(Logging::sharedLoggingLevel(), kQLXLogLevelWarnings);
    ASSERT_EQ(Logging::applicationLoggingLevel(), kQLXLogLevelWarnings);
    StderrCapture capture;
    logEveryFlag(3);
    const QString text = capture.text();
    for (const char *scope : {"application", "shared"}) {
        EXPECT_TRUE(text.contains(plat::format("site %s mask 3 flag 1\n", scope))) << scope;
        EXPECT_TRUE(text.contains(plat::format("site %s mask 3 flag 2\n", scope))) << scope;
        EXPECT_FALSE(text.contains(plat::format("site %s mask 3 flag 4\n", scope))) << scope;
        EXPECT_FALSE(text.contains(plat::format("site %s mask 3 flag 8\n", scope))) << scope;
    }
}

TEST_F(LoggingSitesTest, TheSwitchSilencesEverySiteWithoutEvaluatingArguments)
{
    Logging::setSharedLoggingLevel(kQLXLogLevelVerbose);
    Logging::setApplicationLoggingLevel(kQLXLogLevelVerbose);
    Logging::enableApplicationContext(kLoggingAudio);
    int evaluations = 0;
    const auto evaluated = [&] { return ++evaluations; };
    StderrCapture capture;
    for (const qint32 flag : kFlags) {
        QLXLog(flag, kQLXLogAsync, "silenced %d", evaluated());
        QLXSharedLog(flag, kQLXLogSync, "silenced %d", evaluated());
        QLXLogInArea(kLoggingAudio, flag, kQLXLogAsync, "silenced %d", evaluated());
        QLXSharedLogInArea(kLoggingAudio, flag, kQLXLogAsync, "silenced %d", evaluated());
    }
    EXPECT_EQ(evaluations, 0);
    EXPECT_FALSE(capture.text().contains(QStringLiteral("silenced")));

    Logging::setLoggingEnabled(true);
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "now written %d", evaluated());
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(capture.count(QStringLiteral("now written 1\n")), 1);
}

TEST_F(LoggingSitesTest, AnAreaSiteNeedsEveryBitOfItsArea)
{
    Logging::setLoggingEnabled(true);
    Logging::setApplicationLoggingLevel(kQLXLogLevelVerbose);
    Logging::setSharedLoggingLevel(kQLXLogLevelOff);
    StderrCapture capture;

    Logging::enableApplicationContext(kLoggingAudio);
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "area audio");
    QLXLogInArea(kLoggingAudio | kLoggingVideo, kQLXLogFlagInfo, kQLXLogAsync, "area audio+video first");
    QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagError, kQLXLogAsync, "shared area with shared scope off");
    Logging::enableApplicationContext(kLoggingVideo);
    QLXLogInArea(kLoggingAudio | kLoggingVideo, kQLXLogFlagInfo, kQLXLogAsync, "area audio+video second");

    const QString text = capture.text();
    EXPECT_TRUE(text.contains(QStringLiteral("area audio\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("area audio+video first")));
    EXPECT_TRUE(text.contains(QStringLiteral("area audio+video second")));
    EXPECT_FALSE(text.contains(QStringLiteral("shared area with shared scope off")));
}

TEST_F(LoggingSitesTest, DisablingPartlyEnabledAreasChangesNothing)
{
    Logging::enableApplicationContext(kLoggingAudio | kLoggingCapture);
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingAudio));
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingAudio | kLoggingCapture));
    EXPECT_FALSE(Logging::isCategoryEnabled(kLoggingAudio | kLoggingVideo));

    Logging::disableApplicationContext(kLoggingAudio | kLoggingVideo);
    EXPECT_EQ(additionalApplicationLogLevel.load(), kLoggingAudio | kLoggingCapture);

    Logging::disableApplicationContext(kLoggingAudio | kLoggingCapture);
    EXPECT_EQ(additionalApplicationLogLevel.load(), 0u);
}

TEST_F(LoggingSitesTest, SharedBitsSwitchEveryConstantOfTheirBit)
{
    Logging::enableApplicationContext(kLoggingAssetRenderer);
    EXPECT_TRUE(Logging::isCategoryEnabled(kLoggingCompression));
    Logging::disableApplicationContext(kLoggingCompression);
    EXPECT_FALSE(Logging::isCategoryEnabled(kLoggingAssetRenderer));
}

} // namespace
