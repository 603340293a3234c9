#include "QLXSharedModern/DateTime Parsing/DateTimeFormatter.h"
#include "QLXSharedModern/DateTime Parsing/FasterQLXDateTimeParser.h"
#include "QLXSharedModern/DateTime Parsing/FixedQLXDateTimeParser.h"
#include "QLXSharedModern/DateTime Parsing/QLXDateTimeParser.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::systemTimeZone());
}

// A folder holding one parser script of the test's own.
std::shared_ptr<const DateTimeParserBundle> bundleWithScript(const QTemporaryDir &folder, const QString &name,
                                                             const QByteArray &script)
{
    QFile file(folder.filePath(name + QStringLiteral(".py")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    return DateTimeParserBundle::bundleAtFolder(folder.path());
}

TEST(QLXDateTimeParserTest, DurationTexts)
{
    QLXDateTimeParser parser;
    const QDateTime start = at(2024, 5, 1, 10, 0);
    EXPECT_EQ(parser.formattedHHMMSSDurationFrom(start, start.addSecs(3725)), QStringLiteral("01:02:05"));
    EXPECT_EQ(parser.formattedHHMMSSDurationFrom(start.addSecs(10), start), QStringLiteral("00:00:00"));
    EXPECT_EQ(parser.secondsRemainingFrom(start.addSecs(10), start), 0);
    const struct
    {
        int seconds;
        const char *text;
    } cases[] = {
        {45, "45 seconds"},        {90, "0 hours and 1 mins"},   {3725, "1 hours and 2 mins"},
        {0, "0 hours and 0 mins"}, {7200, "2 hours and 0 mins"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parser.formattedDurationFrom(start, start.addSecs(c.seconds)), QString::fromUtf8(c.text));
}

TEST(QLXDateTimeParserTest, ClockTextIgnoresTheUserLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QLXDateTimeParser parser;
    EXPECT_EQ(parser.hoursMinutesAMPMForDate(at(2024, 5, 1, 16, 5)), QStringLiteral("04:05 PM"));
    EXPECT_EQ(parser.hoursMinutesAMPMForDate(at(2024, 5, 1, 0, 30)), QStringLiteral("12:30 AM"));
    QLocale::setDefault(saved);
}

TEST(DateTimeFormatterTest, WritesAndReadsTheScriptsFormat)
{
    DateTimeFormatter formatter(QStringLiteral("yyyy-MM-dd hh:mm:ss a zzz"));
    const QDateTime utc = formatter.dateFromString(QStringLiteral("2024-05-01 04:05:06 PM GMT+02:00"));
    ASSERT_TRUE(utc.isValid());
    EXPECT_EQ(utc.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(14, 5, 6), QTimeZone::utc()));
    EXPECT_EQ(formatter.dateFromString(QStringLiteral("2024-05-01 12:00:00 am UTC")).toUTC(),
              QDateTime(QDate(2024, 5, 1), QTime(0, 0), QTimeZone::utc()));
    const QDateTime local = at(2023, 12, 31, 23, 59, 58);
    EXPECT_EQ(formatter.dateFromString(formatter.stringFromDate(local)), local);
    for (const char *bad : {"2024-05-01 13:05:06 PM GMT", "2024-02-30 01:00:00 AM GMT",
                            "2024-05-01 04:05:06 PM Nowhere", "2024-05-01 04:05:06 PM GMT trailing", ""})
        EXPECT_FALSE(formatter.dateFromString(QString::fromUtf8(bad)).isValid()) << bad;
    plat::ErrorPtr error;
    QDateTime partial;
    qsizetype consumed = 0;
    EXPECT_TRUE(formatter.getObjectValue(&partial, QStringLiteral("2024-05-01 04:05:06 PM UTC and more"), &consumed));
    EXPECT_EQ(consumed, 26);
    EXPECT_FALSE(formatter.getObjectValue(&partial, QStringLiteral("nothing"), &consumed, &error));
    EXPECT_TRUE(error);
}

TEST(FixedQLXDateTimeParserTest, ReadsTimesOfToday)
{
    FixedQLXDateTimeParser parser;
    const QStringList formats = FixedQLXDateTimeParser::formatsToTry();
    ASSERT_EQ(formats.size(), 8);
    EXPECT_EQ(formats.first(), QStringLiteral("yyyy-MM-dd HH:mm:ss a"));
    EXPECT_EQ(formats.last(), QStringLiteral("yyyy-MM-dd mma"));
    const QDate today = QDate::currentDate();
    const struct
    {
        const char *text;
        QTime time;
    } cases[] = {
        {"4:05 PM", QTime(16, 5)},
        {"16:05:30 pm", QTime(16, 5, 30)},
        {"9am", QTime(9, 0)},
        {"09:15  AM", QTime(9, 15)},
    };
    for (const auto &c : cases) {
        const QDateTime date = parser.parseStringToNSDate(QString::fromUtf8(c.text));
        ASSERT_TRUE(date.isValid()) << c.text;
        EXPECT_EQ(date.date(), today) << c.text;
        EXPECT_EQ(date.time(), c.time) << c.text;
    }
    EXPECT_FALSE(parser.parseStringToNSDate(QStringLiteral("teatime")).isValid());
    EXPECT_FALSE(parser.parseStringToNSDate(QString()).isValid());
}

TEST(QLXDateTimeParserTest, OneShotScriptReadsFreeText)
{
    QLXDateTimeParser parser;
    plat::ErrorPtr error;
    const QDateTime tomorrowNine = parser.parseStringToNSDate(QStringLiteral("tomorrow at 9:30am"), &error);
    ASSERT_TRUE(tomorrowNine.isValid()) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(tomorrowNine.toLocalTime().date(), QDate::currentDate().addDays(1));
    EXPECT_EQ(tomorrowNine.toLocalTime().time(), QTime(9, 30));

    const QDateTime soon = parser.parseStringToNSDate(QStringLiteral("in 5 minutes"), &error);
    ASSERT_TRUE(soon.isValid());
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(soon)), 300.0, 30.0);

    EXPECT_FALSE(parser.parseStringToNSDate(QStringLiteral("--offset"), &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Error returned by parser script: ")));
}

TEST(QLXDateTimeParserTest, MissingScriptAndOverlongText)
{
    QTemporaryDir empty;
    QLXDateTimeParser parser;
    parser.setBundle(DateTimeParserBundle::bundleAtFolder(empty.path()));
    plat::ErrorPtr error;
    EXPECT_FALSE(parser.parseStringToNSDate(QStringLiteral("4pm"), &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Python script to parse date/time not found"));
    error.reset();
    EXPECT_FALSE(QLXDateTimeParser().parseStringToNSDate(QString(5000, QLatin1Char('9')), &error).isValid());
    EXPECT_TRUE(error);
}

TEST(FasterQLXDateTimeParserTest, LongLivedScriptAnswersEveryRequest)
{
    FasterQLXDateTimeParser parser;
    plat::ErrorPtr error;
    const QDateTime noon = parser.parseStringToNSDate(QStringLiteral("today noon"), &error);
    ASSERT_TRUE(noon.isValid()) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(noon.toLocalTime().time(), QTime(12, 0));
    ASSERT_TRUE(parser.pythonTask());
    const qint64 pid = parser.pythonTask()->processId();
    // Texts with control characters and quotes reach the script as they are.
    EXPECT_FALSE(parser.parseStringToNSDate(QStringLiteral("\"x\x7f\x03\x04\r\n"), &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot parse response, ")));
    const QDateTime later = parser.parseStringToNSDate(QStringLiteral("in 2 hours"), &error);
    ASSERT_TRUE(later.isValid());
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(later)), 7200.0, 30.0);
    EXPECT_EQ(parser.pythonTask()->processId(), pid); // one process for all requests
}

TEST(FasterQLXDateTimeParserTest, ScriptAnswersAreReadPastNoise)
{
    QTemporaryDir folder;
    FasterQLXDateTimeParser parser;
    parser.setBundle(bundleWithScript(folder, QStringLiteral("ParseTime2"), R"PY(
import json, sys
for line in sys.stdin:
    request = json.loads(line)
    if request["command"] == "STAT":
        print(json.dumps({"success": True, "id": request["id"]}), flush=True)
    elif request["time"] == "silent failure":
        print(json.dumps({"success": False, "id": request["id"]}), flush=True)
    else:
        print("warming up, not JSON", flush=True)
        print(json.dumps({"success": True, "date": "2030-01-02 03:04:05 PM UTC", "original": request["time"],
                          "id": request["id"]}), flush=True)
)PY"));
    plat::ErrorPtr error;
    const QDateTime date = parser.parseStringToNSDate(QStringLiteral("whenever"), &error);
    ASSERT_TRUE(date.isValid()) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(date.toUTC(), QDateTime(QDate(2030, 1, 2), QTime(15, 4, 5), QTimeZone::utc()));
    EXPECT_FALSE(parser.parseStringToNSDate(QStringLiteral("silent failure"), &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QStringLiteral("Cannot parse response. No reason given from python. Payload ")));
    EXPECT_FALSE(parser.convertResponseToNSDate({}, &error).isValid());
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("No date resonse in the payload"));
}

TEST(FasterQLXDateTimeParserTest, SilentScriptTimesOutAtStart)
{
    QTemporaryDir folder;
    FasterQLXDateTimeParser parser;
    parser.setBundle(bundleWithScript(folder, QStringLiteral("ParseTime2"), "import time\ntime.sleep(60)\n"));
    plat::ErrorPtr error;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(parser.runPythonTask(&error));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4900));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Timeout while waiting to be able to talk to the python proc"));
    EXPECT_FALSE(parser.pythonTask());
}

TEST(FasterQLXDateTimeParserTest, DeadScriptIsReportedAndNotRestarted)
{
    QTemporaryDir folder;
    FasterQLXDateTimeParser parser;
    parser.setBundle(bundleWithScript(folder, QStringLiteral("ParseTime2"), R"PY(
import json, select, sys
# Answers start-up checks, then ends once none has come for three seconds
# (a busy machine may leave a gap of seconds between two checks at start-up).
while select.select([sys.stdin], [], [], 3)[0]:
    request = json.loads(sys.stdin.readline())
    print(json.dumps({"success": True, "id": request["id"]}), flush=True)
)PY"));
    plat::ErrorPtr error;
    ASSERT_TRUE(parser.runPythonTask(&error));
    parser.pythonTask()->waitForFinished(10000);
    ASSERT_EQ(parser.pythonTask()->state(), QProcess::NotRunning);
    EXPECT_FALSE(parser.parseStringToNSDate(QStringLiteral("4pm"), &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Cannot send command PARSE, there is no task running (it terminted)"));

    FasterQLXDateTimeParser idle;
    EXPECT_FALSE(idle.sendCommand(QStringLiteral("STAT"), {}, &error));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot send command STAT, there is no task running"));
}

} // namespace
