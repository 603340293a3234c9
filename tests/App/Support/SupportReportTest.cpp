// The support report: its sections and line ends, the mail link's subject
// tags and escaping, the error presentation's recovery options, the machine
// details' time limit (the main thread keeps running), and a report too long
// for a mail link saved to a file the mail names.
#include "App/AppDelegate.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Support/KelvaneErrorRecoveryAttempter.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/Error.h"
#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QUrlQuery mailQuery(const QUrl &link)
{
    // The link is "mailto:?to=…&subject=…&body=…".
    return QUrlQuery(link.query(QUrl::FullyEncoded));
}

QString field(const QUrl &link, const char *name)
{
    return mailQuery(link).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

class SupportReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetManager::resetSharedManagerForTesting();
        plat::Opener::setShared(opener);
        KelvaneErrorRecoveryAttempter::setRecorderStateSource([] {
            return KelvaneErrorRecoveryAttempter::RecorderState {true, false, 12.7, 2, QStringLiteral("Started")};
        });
    }
    void TearDown() override
    {
        KelvaneErrorRecoveryAttempter::setRecorderStateSource({});
        plat::Opener::setShared(nullptr);
        PresetManager::resetSharedManagerForTesting();
    }

    // Composes and waits for the mail link that was opened.
    QUrl composed(KelvaneErrorRecoveryAttempter &attempter, const plat::ErrorPtr &error, const QString &tag)
    {
        QUrl link;
        attempter.compose(error, tag, [&link](const QUrl &opened) { link = opened; });
        EXPECT_TRUE(vktest::waitUntil([&] { return !link.isEmpty(); }, 10000));
        return link;
    }

    std::shared_ptr<plat::RecordingOpener> opener = std::make_shared<plat::RecordingOpener>();
};

TEST_F(SupportReportTest, SectionsInOrderFramedAndEndingInCrLf)
{
    KelvaneErrorRecoveryAttempter attempter(1);
    const auto cause = plat::Error::make(QStringLiteral("Disk"), 28, QStringLiteral("No space left & no luck?"));
    const auto error = plat::Error::make(
        QStringLiteral("Writer"), 3,
        QVariantMap {{plat::kLocalizedDescriptionKey, QStringLiteral("Could not write")},
                     {plat::kUnderlyingErrorKey, QVariant::fromValue(cause)}});
    const QString body = attempter.emailBodyForError(error, QStringLiteral("System:\nKernel: Linux"));
    const QString rule = QString(36, QLatin1Char('=')) + QStringLiteral("\r\n");
    QStringList names;
    static const QRegularExpression heading(QStringLiteral("={36}\\r\\n([^\\r\\n]+)\\r\\n={36}\\r\\n\\r\\n"));
    for (auto it = heading.globalMatch(body); it.hasNext();)
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList {"APPLICATION", "ERROR DETAILS", "SUMMARY", "PRESET DETAILS", "LOCALE DETAILS",
                                   "MACHINE DETAILS"}));
    EXPECT_TRUE(body.endsWith(QStringLiteral("Kernel: Linux\r\n\r\n")));
    EXPECT_FALSE(body.contains(QRegularExpression(QStringLiteral("[^\\r]\\n")))) << "every line ends in CR LF";
    EXPECT_TRUE(body.contains(QStringLiteral("No space left & no luck?")));
    EXPECT_TRUE(body.contains(QStringLiteral("Recording: Yes, Paused: No\r\nRecording Duration: 12s\r\n"
                                             "Recording Status: 2, Started")));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n-- APP ") + QString(45, QLatin1Char('-'))));
    EXPECT_TRUE(body.contains(QStringLiteral("-- PRESET ") + QString(43, QLatin1Char('-'))));

    // Without an error: no error section, the application section first.
    const QString plain = attempter.emailBodyForError(nullptr, QString());
    EXPECT_TRUE(plain.startsWith(rule + QStringLiteral("APPLICATION\r\n")));
    EXPECT_FALSE(plain.contains(QStringLiteral("ERROR DETAILS")));
    EXPECT_FALSE(plain.contains(QStringLiteral("MACHINE DETAILS"))) << "no details, no section";
}

TEST_F(SupportReportTest, ScreenOrIOSLinesFollowThePresetsSource)
{
    KelvaneErrorRecoveryAttempter attempter(1);
    const std::shared_ptr<Preset> preset = PresetManager::sharedManager().selectedPreset();
    ASSERT_TRUE(preset);
    EXPECT_TRUE(preset->captureFromDisplay());
    EXPECT_TRUE(attempter.summaryInfo().contains(QStringLiteral(" - Screen: ")));
    EXPECT_TRUE(attempter.presetInfo().contains(QStringLiteral("Selected area: ")));
    EXPECT_FALSE(attempter.presetInfo().contains(QStringLiteral("Selected iOS device: ")));
}

TEST_F(SupportReportTest, TheMailKeepsAmpersandsAndQuestionMarksAndTagsItsSubject)
{
    KelvaneErrorRecoveryAttempter attempter(1);
    attempter.setMachineSources({{QStringLiteral("Odd"), [] { return QStringLiteral("a&b?c=d#e"); }}});
    const auto error = plat::Error::make(QStringLiteral("X"), 1, QStringLiteral("What & why?"));
    const QUrl alert = composed(attempter, error, KelvaneErrorRecoveryAttempter::kAlertSubjectTag);
    EXPECT_TRUE(plat::Opener::isMailLink(alert));
    EXPECT_EQ(field(alert, "subject"), "Support for Vortiq Kelvane [QLX Alert]");
    EXPECT_EQ(field(alert, "to"), KelvaneErrorRecoveryAttempter::kDefaultSupportEmailAddress);
    const QString body = field(alert, "body");
    EXPECT_TRUE(body.contains(QStringLiteral("What & why?")));
    EXPECT_TRUE(body.contains(QStringLiteral("Odd:\r\na&b?c=d#e")));
    ASSERT_EQ(opener->requests().size(), 1u);
    EXPECT_EQ(opener->requests()[0].kind, plat::RecordingOpener::Kind::Mail);

    const QUrl request = composed(attempter, nullptr, KelvaneErrorRecoveryAttempter::kRequestSubjectTag);
    EXPECT_TRUE(field(request, "subject").endsWith(QStringLiteral("[QLX Request]")));
}

TEST_F(SupportReportTest, AHungSourceIsLeftOutWhileTheMainThreadRuns)
{
    KelvaneErrorRecoveryAttempter attempter(1);
    auto release = std::make_shared<std::atomic<bool>>(false);
    attempter.setMachineSources({{QStringLiteral("Fast"), [] { return QStringLiteral("quick line"); }},
                                 {QStringLiteral("Hung"), [release] {
                                      while (!release->load())
                                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                      return QStringLiteral("late line");
                                  }}});
    attempter.setMachineDetailsLimit(std::chrono::milliseconds(800));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    const QUrl link = composed(attempter, nullptr, KelvaneErrorRecoveryAttempter::kRequestSubjectTag);
    timer.stop();
    EXPECT_GE(ticks, 8) << "the main thread kept running while the details were gathered";
    const QString body = field(link, "body");
    EXPECT_TRUE(body.contains(QStringLiteral("quick line")));
    EXPECT_FALSE(body.contains(QStringLiteral("late line")));
    release->store(true); // the source ends on its own; nothing writes into this test
}

TEST_F(SupportReportTest, AReportTooLongForAMailIsSavedAndNamed)
{
    QTemporaryDir folder;
    KelvaneErrorRecoveryAttempter attempter(1);
    attempter.setReportFolder(folder.path());
    const QString longText = QString(40000, QLatin1Char('x'));
    attempter.setMachineSources({{QStringLiteral("Long"), [longText] { return longText; }}});
    const QUrl link = composed(attempter, nullptr, KelvaneErrorRecoveryAttempter::kRequestSubjectTag);
    EXPECT_LE(link.toString(QUrl::FullyEncoded).size(), KelvaneErrorRecoveryAttempter::kMaximumMailLinkLength);
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("report-*.txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(folder.path()).filePath(files[0]);
    EXPECT_TRUE(field(link, "body").contains(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(longText));
}

TEST_F(SupportReportTest, PresentedErrorsOfferSendToSupport)
{
    AppDelegate delegate;
    int answer = 1001;
    QStringList buttons;
    delegate.setAlertRunner([&](const QString &, const QString &, const QStringList &shown) {
        buttons = shown;
        return answer;
    });
    const auto plain = plat::Error::make(QString(), 7, QStringLiteral("It broke"));
    const plat::ErrorPtr dressed = delegate.willPresentError(plain);
    EXPECT_EQ(dressed->domain(), AppDelegate::kErrorDomain);
    EXPECT_EQ(dressed->localizedRecoveryOptions(), (QStringList {"OK", "Send to Support"}));
    ASSERT_TRUE(dressed->recoveryAttempter());
    // An error with an attempter of its own is presented as it is.
    EXPECT_EQ(delegate.willPresentError(dressed), dressed);

    // "OK" does nothing more; "Send to Support" opens a mail about the error.
    answer = 1000;
    delegate.presentError(plain);
    EXPECT_EQ(buttons, (QStringList {"OK", "Send to Support"}));
    vktest::spinEventLoop(300);
    EXPECT_TRUE(opener->requests().empty());
    answer = 1001;
    delegate.presentError(plain);
    ASSERT_TRUE(vktest::waitUntil([&] { return !opener->requests().empty(); }, 10000));
    EXPECT_TRUE(field(opener->requests()[0].url, "subject").endsWith(QStringLiteral("[QLX Alert]")));
    EXPECT_TRUE(field(opener->requests()[0].url, "body").contains(QStringLiteral("It broke")));
}

} // namespace
