// What a preset derives from its stored properties: areas and device
// stacks, timing on a pinned clock, file names under a pinned locale, rates,
// sizes, codecs and size estimates, summaries, picture-in-picture state.
#include "PresetTestSupport.h"

#include "Models/SharingManager.h"
#include "Presets/PresetAudioFormat.h"
#include "tests/support/VkTest.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/UndoManager.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "Recording/ScheduledKelvaneRecording.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

QSizeF derivedScreenSize()
{
    const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen();
    return screen ? screen->frame.size() : QSizeF();
}

// Announces a change of the device lists, as the capture layer's notifier does.
void derivedAnnounceDevices()
{
    QLXAVSystem &system = QLXAVSystem::sharedQLXAVSystem();
    for (const char *key : {"availableInputVideoDevices", "availableInputAudioDevices", "availableiOSDevices"}) {
        system.willChange(QString::fromLatin1(key));
        system.didChange(QString::fromLatin1(key));
    }
}

// Pins the presets' and the schedules' clock.
struct PinnedClock
{
    explicit PinnedClock(const QDateTime &now)
    {
        Preset::setClockForTesting([now] { return now; });
        ScheduledKelvaneRecording::setClockForTesting([now] { return now; });
    }
    ~PinnedClock()
    {
        Preset::setClockForTesting(nullptr);
        ScheduledKelvaneRecording::setClockForTesting(nullptr);
    }
};

} // namespace

// --- Areas and devices ------------------------------------------------------------------

TEST(PresetDevices, AreasAreClippedToTheirScreenAndNeverEmpty)
{
    VK_REQUIRE_DISPLAY();
    const QSizeF screen = derivedScreenSize();
    ASSERT_GT(screen.width(), 1000);
    const PresetPtr p = Preset::initWithName(QStringLiteral("Areas"));
    const plat::ScreenPtr main = p->selectedScreen();
    ASSERT_TRUE(main);

    p->setSelectedAreaIsFullscreen(false);
    p->setSelectedArea(QRectF(10, 10, 500, 0));
    EXPECT_EQ(p->selectedArea(), QRectF(QPointF(0, 0), screen));
    EXPECT_TRUE(p->selectedAreaIsFullscreen());

    struct Case
    {
        QRectF area;
        bool fullscreen;
        QRectF validated;
    };
    const double w = screen.width();
    const Case cases[] = {
        {QRectF(w - 220, 100, 800, 600), false, QRectF(w - 220, 100, 220, 600)},
        {QRectF(w + 10, 100, 800, 600), false, QRectF()}, // wholly off the screen
        {QRectF(100, 100, 200, 200), false, QRectF(100, 100, 200, 200)},
        // Full screen is the whole screen from its own origin.
        {QRectF(w - 220, 100, 800, 600), true, QRectF(QPointF(0, 0), screen)},
    };
    for (const Case &c : cases) {
        p->setSelectedArea(c.area);
        p->setSelectedAreaIsFullscreen(c.fullscreen);
        EXPECT_EQ(p->validatedSelectedAreaUsing(main), c.validated) << c.area.x();
    }
    EXPECT_EQ(p->validatedSelectedAreaUsing(nullptr), QRectF(QPointF(0, 0), QSizeF(0, 0)));

    // Selection stores a validated area only beyond one point of difference.
    p->setSelectedAreaIsFullscreen(false);
    p->setSelectedArea(QRectF(w - 300, 0, 300.5, 200));
    p->presetBeingSelected();
    EXPECT_EQ(p->selectedArea(), QRectF(w - 300, 0, 300.5, 200));
    p->setSelectedArea(QRectF(w - 300, 0, 301.5, 200));
    p->presetBeingSelected();
    EXPECT_EQ(p->selectedArea(), QRectF(w - 300, 0, 300, 200));

    // Switching to a device keeps a valid area.
    p->setCaptureFromDisplay(false);
    EXPECT_EQ(p->selectedArea(), QRectF(w - 300, 0, 300, 200));
    EXPECT_TRUE(p->selectedAreaString().isNull());
    p->updateLastKnownIOSDeviceScreenSize(QSizeF(0, 0));
    EXPECT_TRUE(p->selectedAreaString().isNull());
    p->updateLastKnownIOSDeviceScreenSize(QSizeF(750, 1334));
    EXPECT_EQ(p->selectedAreaString(), QStringLiteral("750 x 1334"));
    EXPECT_TRUE(Preset::selectedAreasDiffer(QRectF(0, 0, 10, 10), QRectF(0, 0, 11.5, 10)));
    EXPECT_FALSE(Preset::selectedAreasDiffer(QRectF(0, 0, 10, 10), QRectF(0.5, 0, 10, 10)));
}

TEST(PresetDevices, ScreenAndAreaComeBackThroughUndo)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr p = Preset::initWithName(QStringLiteral("Undo"));
    auto undo = std::make_shared<plat::UndoManager>();
    p->project()->setUndoManager(undo);
    p->setSelectedAreaIsFullscreen(false);
    p->setSelectedArea(QRectF(0, 0, 400, 300));
    const QVariantMap before = p->previousScreenAndAreaSettings();
    QVariantMap next = before;
    next.insert(QStringLiteral("area"), QRectF(50, 60, 640, 480));
    undo->beginUndoGrouping();
    p->setSelectedScreenAndAreaBackUsing(next);
    undo->endUndoGrouping();
    EXPECT_EQ(p->selectedArea(), QRectF(50, 60, 640, 480));
    undo->undo();
    EXPECT_EQ(p->selectedArea(), QRectF(0, 0, 400, 300));
    undo->redo();
    EXPECT_EQ(p->selectedArea(), QRectF(50, 60, 640, 480));
    // Without a screen there is nothing to restore.
    next.remove(QStringLiteral("screen"));
    next.insert(QStringLiteral("area"), QRectF(1, 1, 10, 10));
    p->setSelectedScreenAndAreaBackUsing(next);
    EXPECT_EQ(p->selectedArea(), QRectF(50, 60, 640, 480));
}

TEST(PresetDevices, StacksFollowCamerasComingAndGoing)
{
    VK_REQUIRE_DISPLAY();
    const QString a = QStringLiteral("preset-test-camera-a");
    const QString b = QStringLiteral("preset-test-camera-b");
    plat::SyntheticCaptureDevice::registerDevice(plat::SyntheticCaptureDevice::patternCamera(a, QSize(640, 480)));
    derivedAnnounceDevices();
    const PresetPtr p = Preset::initWithName(QStringLiteral("Cameras"));
    p->activate();
    p->setSelectedCameraIDStack({});
    p->setSelectedCamera(plat::CaptureDevice::deviceWithUniqueID(a));
    plat::SyntheticCaptureDevice::registerDevice(plat::SyntheticCaptureDevice::patternCamera(b, QSize(1280, 720)));
    p->setSelectedCamera(plat::CaptureDevice::deviceWithUniqueID(b));
    EXPECT_EQ(p->selectedCameraIDStack(), (QStringList {b, a}));
    EXPECT_EQ(p->selectedCamera()->uniqueID(), b);

    // B unplugged: A, without touching the stack; B back: B again.
    int cameraAnnouncements = 0;
    auto token = p->observe(QStringLiteral("selectedCamera"), plat::ObservingOption::New,
                            [&](const plat::KeyValueChange &) { ++cameraAnnouncements; });
    plat::SyntheticCaptureDevice::unregisterDevice(b);
    derivedAnnounceDevices();
    EXPECT_TRUE(vktest::waitUntil([&] { return cameraAnnouncements > 0; }));
    EXPECT_EQ(p->selectedCamera()->uniqueID(), a);
    EXPECT_EQ(p->selectedCameraIDStack(), (QStringList {b, a}));
    plat::SyntheticCaptureDevice::registerDevice(plat::SyntheticCaptureDevice::patternCamera(b, QSize(1280, 720)));
    derivedAnnounceDevices();
    EXPECT_EQ(p->selectedCamera()->uniqueID(), b);

    // Writing A over [B, A, A] gives [A, B]; writing nothing changes nothing.
    p->setSelectedCameraIDStack({b, a, a});
    p->setSelectedCamera(plat::CaptureDevice::deviceWithUniqueID(a));
    EXPECT_EQ(p->selectedCameraIDStack(), (QStringList {a, b}));
    p->setSelectedCamera(nullptr);
    p->setSelectedIOSDevice(nullptr);
    EXPECT_EQ(p->selectedCameraIDStack(), (QStringList {a, b}));

    // A preset with nothing connected selects the camera that arrives.
    plat::SyntheticCaptureDevice::unregisterDevice(a);
    plat::SyntheticCaptureDevice::unregisterDevice(b);
    derivedAnnounceDevices();
    const PresetPtr empty = Preset::initWithName(QStringLiteral("No camera"));
    empty->activate();
    EXPECT_FALSE(empty->selectedCamera());
    EXPECT_TRUE(empty->selectedCameraIDStack().isEmpty());
    plat::SyntheticCaptureDevice::registerDevice(plat::SyntheticCaptureDevice::patternCamera(a, QSize(640, 480)));
    derivedAnnounceDevices();
    EXPECT_TRUE(vktest::waitUntil([&] { return empty->selectedCamera() != nullptr; }));
    EXPECT_EQ(empty->selectedCameraIDStack(), QStringList {a});
    // An inactive copy does not follow.
    plat::SyntheticCaptureDevice::unregisterDevice(a);
    plat::SyntheticCaptureDevice::unregisterDevice(b);
}

// --- Timing --------------------------------------------------------------------------------

TEST(PresetTiming, DurationsClockTimesAndChecksOnAPinnedClock)
{
    VK_REQUIRE_DISPLAY();
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const PinnedClock clock(QDateTime(QDate(2026, 6, 1), QTime(23, 0, 0), zone));
    const PresetPtr p = Preset::initWithName(QStringLiteral("Timing"));
    p->setStopRecordingDurationQuantity(5);
    p->setStopRecordingDurationMultiplier(60);
    EXPECT_EQ(p->stopRecordingDuration(), 300);

    p->setStartRecordingAtTime(true);
    p->setStartRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(23, 30), zone));
    p->setStartRecordingTimeDay(0);
    p->setStopRecordingAtTime(true);
    p->setStopRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(0, 15), zone));
    p->setStopRecordingTimeDay(1);
    EXPECT_EQ(p->startRecordingTime(), QDateTime(QDate(2026, 6, 1), QTime(23, 30), zone));
    EXPECT_TRUE(p->startRecordingTimeInFuture());
    EXPECT_TRUE(p->stopRecordingTimeAfterStart());
    p->setStopRecordingTimeDay(0);
    EXPECT_FALSE(p->stopRecordingTimeAfterStart());

    // By hand, a stop a minute ago; after a duration of an hour.
    p->setStartRecordingManually(true);
    p->setStopRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(22, 59), zone));
    EXPECT_FALSE(p->stopRecordingTimeAfterStart());
    p->setStopRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(23, 40), zone));
    EXPECT_TRUE(p->stopRecordingTimeAfterStart());
    p->setStartRecordingAfterDuration(true);
    p->setStartRecordingDurationQuantity(1);
    p->setStartRecordingDurationMultiplier(3600);
    EXPECT_FALSE(p->stopRecordingTimeAfterStart());

    // Radio switches: writing NO changes nothing.
    p->setStopRecordingAtTime(true);
    p->setStopRecordingAtTime(false);
    EXPECT_EQ(p->stopRecordingTimerType(), 2u);

    // The hint sound.
    p->setPlayStopRecordingHintSound(true);
    p->setStopRecordingHintSecondsBefore(10);
    p->setStopRecordingAfterDuration(true);
    p->setStopRecordingDurationQuantity(5);
    p->setStopRecordingDurationMultiplier(1);
    EXPECT_TRUE(p->recordingTooShortForHintSound());
    p->setStopRecordingManually(true);
    EXPECT_FALSE(p->recordingTooShortForHintSound());
    p->setStopRecordingAtTime(true);
    EXPECT_FALSE(p->recordingTooShortForHintSound());
}

TEST(PresetTiming, SchedulesFollowTheTimerChoicesAndTheCaptureTarget)
{
    VK_REQUIRE_DISPLAY();
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime now(QDate(2026, 6, 1), QTime(22, 0, 0), zone);
    const PinnedClock clock(now);
    const PresetPtr p = Preset::initWithName(QStringLiteral("Schedule"));
    p->setSelectedAreaIsFullscreen(false);
    p->setSelectedArea(QRectF(40, 30, 640, 480));
    p->setRecordApplicationAudio(true);
    p->setStartRecordingDurationQuantity(2);
    p->setStartRecordingDurationMultiplier(60);
    p->setStopRecordingDurationQuantity(90);
    p->setStopRecordingDurationMultiplier(1);
    p->setStartRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(23, 30), zone));
    p->setStopRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(0, 15), zone));
    p->setStopRecordingTimeDay(1);

    const QDateTime startAt(QDate(2026, 6, 1), QTime(23, 30), zone);
    const QDateTime stopAt(QDate(2026, 6, 2), QTime(0, 15), zone);
    struct Case
    {
        quint32 start, stop;
        QDateTime startTime, finishTime; // invalid: none
        bool finishAfter;
    };
    const Case cases[] = {
        {0, 0, {}, {}, false},     {1, 1, now.addSecs(120), {}, true},  {2, 2, startAt, stopAt, false},
        {0, 2, {}, stopAt, false}, {1, 0, now.addSecs(120), {}, false},
    };
    for (const Case &c : cases) {
        p->setStartRecordingTimerType(c.start);
        p->setStopRecordingTimerType(c.stop);
        const std::shared_ptr<ScheduledKelvaneRecording> s = p->schedule();
        ASSERT_TRUE(s);
        SCOPED_TRACE(testing::Message() << c.start << "/" << c.stop);
        EXPECT_EQ(s->startTime(), c.startTime);
        EXPECT_EQ(s->finishTime(), c.finishTime);
        EXPECT_EQ(s->hasFinishAfterSeconds(), c.finishAfter);
        if (c.finishAfter) {
            EXPECT_EQ(s->finishAfterSeconds(), 90);
            s->updateFinishTimeForStartTime(now.addSecs(120));
            EXPECT_EQ(s->finishTime(), now.addSecs(210));
        }
        EXPECT_EQ(s->screen(), p->selectedScreen());
        EXPECT_EQ(s->selectedRectOnScreen(), QRectF(40, 30, 640, 480));
        EXPECT_FALSE(s->recordFullScreen());
        EXPECT_TRUE(s->recordApplicationAudio());
        EXPECT_EQ(s->scalingFactor(), 1.0);
        EXPECT_EQ(s->hasScheduleThatNeedsToBeWaitedUpon(), c.startTime.isValid());
    }

    // Each call makes a new schedule.
    EXPECT_NE(p->schedule(), p->schedule());

    // A clock stop before the clock start is refused: the recording stops by hand.
    p->setStartRecordingAtTime(true);
    p->setStopRecordingAtTime(true);
    p->setStopRecordingTimeDay(0);
    const std::shared_ptr<ScheduledKelvaneRecording> refused = p->schedule();
    EXPECT_EQ(refused->startTime(), startAt);
    EXPECT_FALSE(refused->hasFinishTime());
    EXPECT_FALSE(refused->hasFinishAfterSeconds());

    // The whole screen stays a full-screen recording.
    p->setSelectedAreaIsFullscreen(true);
    p->setSelectedArea(QRectF(QPointF(0, 0), derivedScreenSize()));
    EXPECT_TRUE(p->schedule()->recordFullScreen());
}

TEST(PresetTiming, ValidatorsReplaceBadInputAndNeverRefuse)
{
    VK_REQUIRE_DISPLAY();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const PresetPtr p = Preset::initWithName(QStringLiteral("Demo"));
    p->setStartRecordingDurationQuantity(15);
    struct Case
    {
        const char *key;
        QVariant proposed;
        QVariant expected;
    };
    const Case cases[] = {
        {"startRecordingDurationQuantity", QStringLiteral("0"), 1},
        {"startRecordingDurationQuantity", QStringLiteral("100000"), 86400},
        {"startRecordingDurationQuantity", QStringLiteral("letters"), 15},
        {"startRecordingDurationQuantity", QStringLiteral("2.9"), 2},
        {"startRecordingDurationQuantity", 7, 15}, // not text: the previous value
        {"startRecordingDurationQuantity", QVariant(), 15},
        {"stopRecordingDurationQuantity", QStringLiteral("90000"), 86400},
        {"stopRecordingHintSecondsBefore", QStringLiteral("4000"), 3600},
        {"customOutputVideoFrameRate", QStringLiteral("0"), 1},
        {"customOutputVideoFrameRate", QStringLiteral("61"), 60},
        {"outputFileNameNumberPadding", QStringLiteral("12"), 9},
        {"name", QStringLiteral("   "), QStringLiteral("Demo")},
        {"name", QStringLiteral("  Take two \n"), QStringLiteral("Take two")},
        {"name", QVariant(), QStringLiteral("Demo")},
    };
    for (const Case &c : cases) {
        QVariant value = c.proposed;
        plat::ErrorPtr error;
        EXPECT_TRUE(p->validateValueForKey(value, QString::fromLatin1(c.key), &error)) << c.key;
        EXPECT_EQ(value.toString(), c.expected.toString()) << c.key << " " << c.proposed.toString().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

// --- File names -----------------------------------------------------------------------------

TEST(PresetFileNaming, PatternsNumbersAndCollisionsUnderAPinnedLocale)
{
    VK_REQUIRE_DISPLAY();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QTemporaryDir folder;
    const PresetPtr p = Preset::initWithName(QStringLiteral("Demo"));
    p->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
    const QDateTime when(QDate(2019, 12, 12), QTime(14, 5, 9));
    const auto token = [](quint64 type) { return plat::variantFromObject(FileNameToken::tokenWithType(type)); };
    const auto nameFor = [&](const QVariantList &pattern) {
        p->setOutputFileNamePattern(pattern);
        return p->outputFileNameForRecordingTime(when, false);
    };
    EXPECT_EQ(nameFor({token(FileNameToken::Preset), QStringLiteral(" - "), token(FileNameToken::Date)}),
              QStringLiteral("Demo - Dec 12, 2019.mov"));
    QString time = nameFor({token(FileNameToken::Time)});
    time.replace(QChar(0x202F), QLatin1Char(' '));
    EXPECT_EQ(time, QStringLiteral("2.05.09 PM.mov"));
    EXPECT_EQ(nameFor({token(FileNameToken::ReverseDate)}), QStringLiteral("2019.12.12.mov"));
    EXPECT_EQ(nameFor({token(FileNameToken::AudioCodec), token(FileNameToken::Sequence)}),
              QStringLiteral("AACSequence.mov"));
    EXPECT_EQ(nameFor({token(FileNameToken::FrameRate)}), QStringLiteral("30fps.mov"));
    EXPECT_EQ(nameFor({token(FileNameToken::Random)}).size(), 10);
    EXPECT_EQ(nameFor({QString(150, QLatin1Char('x'))}), QString(100, QLatin1Char('x')) + QStringLiteral(".mov"));
    EXPECT_EQ(nameFor({QStringLiteral("/:?*|\"<>^%\\")}), QStringLiteral("Recording.mov"));
    EXPECT_EQ(nameFor({QStringLiteral("  ")}), QStringLiteral("Recording.mov"));
    // Names from the user stay one file in the output folder.
    p->setName(QStringLiteral("../x"));
    EXPECT_EQ(nameFor({token(FileNameToken::Preset)}), QStringLiteral("..x.mov"));
    p->setName(QStringLiteral("a/b"));
    EXPECT_EQ(nameFor({token(FileNameToken::Preset)}), QStringLiteral("ab.mov"));
    p->setName(QString(300, QChar(0x00E9)));
    const QString accents = nameFor({token(FileNameToken::Preset)});
    EXPECT_EQ(accents, QString(100, QChar(0x00E9)) + QStringLiteral(".mov"));
    EXPECT_LE(accents.toUtf8().size(), 255);
    p->setName(QStringLiteral("Demo"));

    // Sequential numbering.
    p->setOutputFileNamePattern(Preset::defaultOutputFileNamePattern());
    p->setSequentiallyNumberRecordings(true);
    p->setOutputFileNameNumberPadding(2);
    p->setOutputFileNameNumberCount(7);
    EXPECT_EQ(p->exampleOutputFileName(), QStringLiteral("Recording-07.mov"));
    EXPECT_EQ(p->outputFileNameNumberCount(), 7u);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty()); // the example creates nothing
    presettest::makeFile(folder.path(), QStringLiteral("Recording-07.mov"));
    presettest::makeFile(folder.path(), QStringLiteral("Recording-08.mov"));
    EXPECT_EQ(p->outputFileNameForRecordingTime(when, true), QStringLiteral("Recording-09.mov"));
    EXPECT_EQ(p->outputFileNameNumberCount(), 10u);

    // Without sequential numbering: numbers only on collisions.
    p->setSequentiallyNumberRecordings(false);
    presettest::makeFile(folder.path(), QStringLiteral("Recording.mov"));
    presettest::makeFile(folder.path(), QStringLiteral("Recording-2.mov"));
    EXPECT_EQ(p->exampleOutputFileName(), QStringLiteral("Recording-3.mov"));
    EXPECT_EQ(p->outputFileNameNumberCount(), 10u);
    for (const char *other : {"Recording-03.mov", "Recording-+3.mov", "Recording-3.mp4", "Recording--3.mov"})
        presettest::makeFile(folder.path(), QString::fromLatin1(other));
    EXPECT_EQ(p->exampleOutputFileName(), QStringLiteral("Recording-3.mov")) << "other spellings of 3 leave it free";

    // Two recordings started together never share a name: each reserves its own.
    const QString first = p->outputFileNameForRecordingTime(when, true);
    const QString second = p->outputFileNameForRecordingTime(when, true);
    EXPECT_EQ(first, QStringLiteral("Recording-3.mov"));
    EXPECT_EQ(second, QStringLiteral("Recording-4.mov"));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(first)));
    const QString reserved = p->reserveOutputFilePathForRecordingTime(when);
    EXPECT_EQ(reserved, QDir(folder.path()).filePath(QStringLiteral("Recording-5.mov")));

    p->setOutputContainerIsMPEG4(true);
    EXPECT_TRUE(p->exampleOutputFileName().endsWith(QLatin1String(".mp4")));
    QLocale::setDefault(QLocale::c());
}

TEST(PresetFileNaming, TheFilterAndTheConfinementCheck)
{
    struct Case
    {
        QString text;
        QString filtered;
    };
    const Case cases[] = {
        {QStringLiteral("a/b:c"), QStringLiteral("abc")},
        {QStringLiteral("/:\\?%*|\"<>^"), QString()},
        {QString(), QString()},
        {QStringLiteral(" keep spaces "), QStringLiteral(" keep spaces ")},
        {QStringLiteral("tab\there\nline"), QStringLiteral("tabhereline")},
        {QStringLiteral("Ωμέγα 123 .,-_()[]&+=!#"), QStringLiteral("Ωμέγα 123 .,-_()[]&+=!#")},
        {QStringLiteral("zero\u200Bwidth"), QStringLiteral("zerowidth")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValidFileName::filterInvalidFileNameCharacters(c.text), c.filtered) << c.text.toStdString();
    EXPECT_FALSE(ValidFileName::isConfinedFileName(QStringLiteral("..")));
    EXPECT_FALSE(ValidFileName::isConfinedFileName(QStringLiteral(".")));
    EXPECT_FALSE(ValidFileName::isConfinedFileName(QString()));
    EXPECT_FALSE(ValidFileName::isConfinedFileName(QStringLiteral("a/b")));
    EXPECT_FALSE(ValidFileName::isConfinedFileName(QString(128, QChar(0x00E9))));
    EXPECT_TRUE(ValidFileName::isConfinedFileName(QString(127, QChar(0x00E9))));
    plat::ErrorPtr error;
    EXPECT_EQ(ValidFileName::confinedPath(QStringLiteral("/tmp/out"), QStringLiteral("..x")),
              QStringLiteral("/tmp/out/..x"));
    EXPECT_TRUE(ValidFileName::confinedPath(QStringLiteral("/tmp/out"), QStringLiteral("../x"), &error).isEmpty());
    EXPECT_TRUE(ValidFileName::confinedPath(QStringLiteral("/tmp/out"), QStringLiteral(".."), &error).isEmpty());
    EXPECT_TRUE(error);
    // Tokens: the offered ones, archived by their type, a missing type is Date.
    QStringList names;
    for (const auto &token : FileNameToken::allTokens())
        names << token->typeName();
    EXPECT_EQ(names, (QStringList {"Date", "ReverseDate", "Time", "Random", "Preset", "Encoder", "Size", "Frame Rate",
                                   "Audio Codec"}));
    const auto token = FileNameToken::tokenWithType(FileNameToken::Extension);
    const auto back = FileNameToken::tokenFromPasteboardPropertyList(token->pasteboardPropertyList());
    ASSERT_TRUE(back);
    EXPECT_NE(back, token);
    EXPECT_EQ(back->type(), FileNameToken::Extension);
    EXPECT_TRUE(FileNameToken::tokenWithType(11)->typeName().isNull());
}

TEST(PresetFileNaming, GermanContributionsTheRandomAlphabetAndAMissingType)
{
    VK_REQUIRE_DISPLAY();
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    QTemporaryDir folder;
    const PresetPtr p = Preset::initWithName(QStringLiteral("Demo"));
    p->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
    const QDateTime when(QDate(2019, 12, 12), QTime(14, 5, 9));
    const auto nameFor = [&](quint64 type) {
        p->setOutputFileNamePattern({plat::variantFromObject(FileNameToken::tokenWithType(type))});
        return p->outputFileNameForRecordingTime(when, false);
    };
    EXPECT_EQ(nameFor(FileNameToken::Date), QStringLiteral("12. Dez. 2019.mov"));
    EXPECT_EQ(nameFor(FileNameToken::ReverseDate), QStringLiteral("2019.12.12.mov"));
    EXPECT_EQ(nameFor(FileNameToken::Time), QStringLiteral("14.05.09.mov"));
    EXPECT_EQ(nameFor(FileNameToken::Preset), QStringLiteral("Demo.mov"));
    QLocale::setDefault(QLocale::c());

    // Six characters of the alphabet, drawn anew for every name: 200 names
    // use every one of its 36 characters and nothing else.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXZY0123456789");
    QSet<QChar> seen;
    QSet<QString> names;
    for (int i = 0; i < 200; ++i) {
        const QString name = nameFor(FileNameToken::Random);
        ASSERT_EQ(name.size(), 10) << name.toStdString();
        names.insert(name);
        for (QChar c : name.left(6)) {
            EXPECT_TRUE(alphabet.contains(c)) << name.toStdString();
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 36);
    EXPECT_GT(names.size(), 190);

    // An archive without "self.type" gives a Date token.
    QByteArray archive = FileNameToken::tokenWithType(FileNameToken::Extension)->pasteboardPropertyList();
    ASSERT_TRUE(archive.contains("self.type"));
    archive.replace("self.type", "self.kind");
    const auto typeless = FileNameToken::tokenFromPasteboardPropertyList(archive);
    ASSERT_TRUE(typeless);
    EXPECT_EQ(typeless->type(), FileNameToken::Date);
}

// Whatever the preset's name, a recording's movie is one file directly in
// the output folder, at most 255 bytes long, and names it could not use fall
// back to the default pattern.
TEST(PresetFileNaming, EveryNameStaysOneFileInTheOutputFolder)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const PresetPtr p = Preset::initWithName(QStringLiteral("Demo"));
    p->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder));
    p->setOutputFileNamePattern({plat::variantFromObject(FileNameToken::tokenWithType(FileNameToken::Preset))});
    const QDateTime when(QDate(2019, 12, 12), QTime(14, 5, 9));
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    QString supplementary; // characters Unicode 3.1 already had, in surrogate pairs
    for (int i = 0; i < 150; ++i)
        supplementary += QString::fromUcs4(U"\U0001D400", 1);
    struct Case
    {
        const char *label;
        QString name;
        QString container;
        QString expected; // the movie's name; empty: only checked for confinement
    };
    const QString mov = plat::kFileTypeQuickTimeMovie;
    const QString none = QStringLiteral("public.data"); // a container without an extension
    const Case cases[] = {
        {"../../x", QStringLiteral("../../x"), mov, QStringLiteral("....x.mov")},
        {"..", QStringLiteral(".."), mov, QStringLiteral("...mov")},
        {".", QStringLiteral("."), mov, QStringLiteral("..mov")},
        {"a/b", QStringLiteral("a/b"), mov, QStringLiteral("ab.mov")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), mov, QStringLiteral("ab.mov")},
        {"300 e-acute", QString(300, QChar(0x00E9)), mov, QString(100, QChar(0x00E9)) + QStringLiteral(".mov")},
        {"100 emoji (newer than Unicode 3.2)", emoji, mov, QStringLiteral("Recording.mov")},
        {"150 mathematical letters", supplementary, mov, QString()},
        {"direction override", QStringLiteral("evil\u202Evom.exe"), mov, QStringLiteral("evilvom.exe.mov")},
        {"no extension", QStringLiteral("Take"), none, QStringLiteral("Take")},
        {"no extension, ..", QStringLiteral(".."), none, QStringLiteral("Recording")},
        {"no extension, .", QStringLiteral("."), none, QStringLiteral("Recording")},
        {"no extension, ../..", QStringLiteral("../.."), none, QStringLiteral("....")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        p->setName(c.name);
        p->setOutputFileContainer(c.container);
        const QString example = p->exampleOutputFileName();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(example, c.expected);
        }
        plat::ErrorPtr error;
        const QString path = p->reserveOutputFilePathForRecordingTime(when, &error);
        ASSERT_FALSE(path.isEmpty()) << (error ? error->localizedDescription().toStdString() : std::string());
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.fileName(), example) << "the reserved movie has the name shown";
        EXPECT_LE(info.fileName().toUtf8().size(), 255);
        EXPECT_FALSE(info.fileName().isEmpty());
        ASSERT_TRUE(QFile::remove(path));
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"out"})
        << "nothing was written beside the output folder";

    // The cut counts characters and never splits a pair: 100 letters of two
    // UTF-16 units each (400 bytes) are cut to what 255 bytes hold.
    p->setName(supplementary);
    p->setOutputFileContainer(mov);
    const QString cut = p->exampleOutputFileName();
    EXPECT_FALSE(cut.contains(QChar(0xFFFD)));
    EXPECT_TRUE(cut.endsWith(QLatin1String(".mov")));
    EXPECT_LE(cut.toUtf8().size(), 255);
    const QString stem = cut.chopped(4);
    EXPECT_EQ(stem.size() % 2, 0);
    EXPECT_EQ(stem.toUcs4().size(), stem.size() / 2);
}

// --- Output -------------------------------------------------------------------------------------

TEST(PresetOutput, RatesSizesCodecsAndEstimates)
{
    VK_REQUIRE_DISPLAY();
    ASSERT_TRUE(QLXAVSystem::sharedQLXAVSystem().canPerformHardwareH264Compression()) << "libx264 counts";
    const PresetPtr p = Preset::initWithName(QStringLiteral("Output"));
    struct RateCase
    {
        float capture;
        int customFrames;
        int customSeconds;
        float output;
        int outFrames;
        int outSeconds;
        double multiplier;
        bool different;
        const char *text;
        const char *description;
    };
    const RateCase rates[] = {
        {30, 25, 1, -2, 25, 1, 1.0, false, "30 fps", ""},
        {-1, 1, 1, 30, 25, 1, 1.0 / 30, true, "30 fps", "30 x Capture Frame Rate"},
        {30, 25, 1, 15, 25, 1, 2.0, true, "15 fps", "0.5 x Capture Frame Rate"},
        {29.97f, 25, 1, 30, 25, 1, 29.97 / 30, true, "30 fps", "~1 x Capture Frame Rate"},
        {30, 25, 1, 29.97f, 25, 1, 30 / 29.97, true, "29.97 fps", "~1 x Capture Frame Rate"},
        {30, 25, 1, 25, 25, 1, 30.0 / 25, true, "25 fps", "0.83 x Capture Frame Rate"},
        {-1, 2, 2, -1, 1, 1, 1.0, false, "1 fps", ""},
        {30, 25, 1, 30, 25, 1, 1.0, false, "30 fps", ""},
        {30, 25, 1, -1, 30, 1, 1.0, false, "30 fps", ""},
    };
    for (const RateCase &c : rates) {
        p->setSelectedVideoCaptureFrameRate(c.capture);
        p->setCustomVideoCaptureFrameRate(c.customFrames);
        p->setCustomVideoCaptureFrameRateFrequency(c.customSeconds);
        p->setSelectedOutputVideoFrameRate(c.output);
        p->setCustomOutputVideoFrameRate(c.outFrames);
        p->setCustomOutputVideoFrameRateFrequency(c.outSeconds);
        SCOPED_TRACE(std::to_string(c.capture) + " -> " + std::to_string(c.output));
        EXPECT_NEAR(p->frameTimestampMultiplier(), c.multiplier, 1e-6);
        EXPECT_EQ(p->outputFrameRateIsDifferentToCaptureFrameRate(), c.different);
        EXPECT_EQ(p->outputVideoFrameRateString(), QString::fromUtf8(c.text));
        EXPECT_EQ(p->outputVideoFrameRateDescription(), QString::fromUtf8(c.description));
    }
    p->setSelectedVideoCaptureFrameRate(-1);
    p->setCustomVideoCaptureFrameRate(1);
    p->setCustomVideoCaptureFrameRateFrequency(5);
    EXPECT_DOUBLE_EQ(p->videoCaptureFrameDuration().seconds(), 5.0);

    // Sizes.
    p->setSelectedArea(QRectF(0, 0, 1001, 601));
    struct SizeCase
    {
        const char *size;
        QSizeF pixels;
        bool adjust;
    };
    const SizeCase sizes[] = {
        {"same", QSizeF(1001, 601), false},
        {"twothird", QSizeF(1001 * 0.66666, 601 * 0.66666), true},
        {"quarter", QSizeF(250.25, 150.25), true},
        {"AVAssetExportPreset1280x720", QSizeF(1280, 720), true},
        {"AVAssetExportPreset640x480", QSizeF(640, 480), true},
        {"nonsense", QSizeF(0, 0), true},
    };
    for (const SizeCase &c : sizes) {
        p->setOutputVideoSize(QString::fromLatin1(c.size));
        EXPECT_NEAR(p->outputVideoSizeInPixels().width(), c.pixels.width(), 1e-6) << c.size;
        EXPECT_NEAR(p->outputVideoSizeInPixels().height(), c.pixels.height(), 1e-6) << c.size;
        EXPECT_EQ(p->outputVideoSizeNeedsVerticalHeightAdjustment(), c.adjust) << c.size;
    }
    p->setOutputVideoSize(QStringLiteral("half"));
    p->setSelectedArea(QRectF(0, 0, 1000, 600));
    EXPECT_FALSE(p->outputVideoSizeNeedsVerticalHeightAdjustment());
    EXPECT_EQ(p->outputVideoSizeDescription(), QStringLiteral("500 x 300"));
    EXPECT_FALSE(p->canUseRetinaResolution()); // a screen of scale 1

    // Codec: automatic is H.264 up to 9,388,800 pixels.
    p->setOutputVideoCodec(QStringLiteral("automatic"));
    p->setOutputVideoSize(QStringLiteral("same"));
    p->setSelectedArea(QRectF(0, 0, 3840, 2160));
    EXPECT_EQ(p->outputVideoCodecActual(), plat::kVideoCodecH264);
    EXPECT_EQ(p->outputVideoCodecDescription(), QStringLiteral("H.264 encoding will be used"));
    p->setSelectedArea(QRectF(0, 0, 4096, 2304));
    EXPECT_EQ(p->outputVideoCodecActual(), plat::kVideoCodecJPEG);
    p->setOutputVideoCodec(plat::kVideoCodecProRes422);
    EXPECT_FALSE(p->canSelectOutputVideoQuality());
    EXPECT_FLOAT_EQ(p->outputVideoQuality(), 100.0f);
    EXPECT_EQ(p->outputVideoCodecDescription(), QString());

    // ProRes in MPEG-4 becomes automatic, and the sound AAC unless merging.
    p->setOutputContainerIsQuicktime(true);
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM));
    p->setOutputContainerIsMPEG4(false); // any value selects MPEG-4
    EXPECT_TRUE(p->outputContainerIsMPEG4());
    EXPECT_EQ(p->outputVideoCodec(), QStringLiteral("automatic"));
    EXPECT_EQ(p->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDMPEG4AAC);

    // The estimate: the microphone's and the application's sound both count.
    p->setOutputContainerIsQuicktime(true);
    p->setSelectedArea(QRectF(0, 0, 1280, 720));
    p->setSelectedVideoCaptureFrameRate(30);
    p->setSelectedOutputVideoFrameRate(-2);
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM));
    p->setOutputAudioSampleRate(48000);
    p->setOutputAudioChannelLayout(QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo));
    p->setRecordApplicationAudio(false);
    p->setRecordAudioInputDevice(false);
    const quint64 videoOnly = p->estimatedBytesPerMinute();
    p->setRecordAudioInputDevice(true);
    EXPECT_EQ(p->estimatedBytesPerMinute() - videoOnly, 23040000u);
    p->setRecordApplicationAudio(true);
    EXPECT_EQ(p->estimatedBytesPerMinute() - videoOnly, 2 * 23040000u);
    EXPECT_EQ(p->outputAudioDescription(), QStringLiteral("Uncompressed. Excellent quality, but larger file size."));
}

TEST(PresetOutput, AudioFormatLayoutAndMergingStayConsistent)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr p = Preset::initWithName(QStringLiteral("Audio"));
    p->setOutputContainerIsQuicktime(true);
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC));
    p->setOutputAudioBitRate(128000);
    const auto six = QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::channelLayoutTag(121, 6));
    ASSERT_TRUE(six);
    p->setOutputAudioChannelLayout(six);
    EXPECT_EQ(p->outputAudioBitRate(), 192000);
    struct Case
    {
        qint32 rate;
        const char *text;
    };
    for (const Case &c : {Case {192000, "Great compression. Digital broadcast quality, excellent."},
                          Case {192001, "Great compression. Virtually indistinguishable from CD."},
                          Case {128000, "Great compression. The most common rate for AAC music."}}) {
        p->setOutputAudioBitRate(c.rate);
        EXPECT_EQ(p->outputAudioDescription(), QString::fromLatin1(c.text));
    }
    // Linear PCM has no bit rate; the writer settings describe it completely.
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM));
    EXPECT_EQ(p->outputAudioBitRate(), 0);
    plat::ErrorPtr error;
    const QVariantMap mic = p->outputAudioSettingsDictionaryForAVF(&error);
    ASSERT_FALSE(mic.isEmpty());
    EXPECT_EQ(mic.value(plat::kAudioLinearPCMBitDepthKey).toInt(), 32);
    EXPECT_FALSE(mic.contains(plat::kAudioEncoderBitRateKey));
    EXPECT_EQ(mic.value(plat::kAudioNumberOfChannelsKey).toUInt(), p->outputAudioChannelLayout()->channels());
    EXPECT_EQ(p->outputAppAudioAudioSettingsDictionaryForAVF().value(plat::kAudioNumberOfChannelsKey).toInt(), 2);

    // Merging on and off in QuickTime brings everything back.
    p->setOutputAudioSampleRate(96000);
    const auto layoutBefore = p->outputAudioChannelLayout();
    const auto mappingBefore = p->audioInputDeviceChannelMapping();
    p->setMergeAudioTracks(true);
    EXPECT_EQ(p->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDMPEG4AAC);
    EXPECT_EQ(p->outputAudioSampleRate(), 48000);
    EXPECT_EQ(p->outputAudioBitRate(), 192000);
    EXPECT_EQ(p->outputAudioChannelLayout()->channels(), 2u);
    p->setMergeAudioTracks(false);
    EXPECT_EQ(p->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDLinearPCM);
    EXPECT_EQ(p->outputAudioSampleRate(), 96000);
    EXPECT_TRUE(p->outputAudioChannelLayout()->isEqual(*layoutBefore));
    EXPECT_EQ(p->audioInputDeviceChannelMapping(), mappingBefore);
    // In MPEG-4 a saved linear PCM format comes back as AAC, the mapping untouched.
    p->setMergeAudioTracks(true);
    p->setOutputContainerIsMPEG4(true);
    const auto savedMapping = plat::objectFromVariant<PresetAudioMapping>(
        p->previousOutputAudioSettings().value(QStringLiteral("mapping")));
    p->setMergeAudioTracks(false);
    EXPECT_EQ(p->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDMPEG4AAC);
    EXPECT_EQ(p->outputAudioSampleRate(), 96000);
    if (savedMapping) {
        EXPECT_NE(p->audioInputDeviceChannelMapping(), savedMapping); // not restored
    }
    // No layout: the writer is told, not handed half a description.
    p->setStoredValue(Preset::OutputAudioChannelLayout, QVariant());
    EXPECT_TRUE(p->outputAudioSettingsDictionaryForAVF(&error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The preset doesn't have a channel layout"));
}

// --- Summaries, switches, PIP -----------------------------------------------------------------

TEST(PresetSummaries, WordsForTheListAndTheControls)
{
    VK_REQUIRE_DISPLAY();
    const QSizeF screen = derivedScreenSize();
    const PresetPtr p = Preset::initWithName(QStringLiteral("Demo"));
    p->setRecordCamera(false);
    p->setRecordAudioInputDevice(false);
    p->setSelectedArea(QRectF(0, 0, 1280, 720));
    EXPECT_EQ(p->summary(), QStringLiteral("Screen (1280 x 720)"));
    p->setRecordAudioInputDevice(true);
    EXPECT_EQ(p->summary(), QStringLiteral("Screen, Audio input device"));
    p->setRecordCamera(true);
    EXPECT_EQ(p->summary(), QStringLiteral("Screen, Camera, Audio input device"));
    EXPECT_EQ(p->longSummary(), QStringLiteral("Selected area, sized 1280 x 720"));
    p->setSelectedArea(QRectF(QPointF(0, 0), screen));
    EXPECT_EQ(p->longSummary(),
              QStringLiteral("Full screen, display sized %1 x %2").arg(int(screen.width())).arg(int(screen.height())));
    p->setCaptureFromDisplay(false);
    EXPECT_EQ(p->summary(), QStringLiteral("iOS device, Audio input device"));
    EXPECT_EQ(p->longSummary(), QStringLiteral("From a connected iOS device"));
    EXPECT_EQ(p->applicationAudioString(), QStringLiteral("Device Audio"));
    EXPECT_EQ(p->outputVideoSizeDescription(), QStringLiteral("Waiting for device..."));
    EXPECT_EQ(p->icon(), QStringLiteral("PresetIconIOS"));
    EXPECT_EQ(p->desktopBackgroundDescription(), QStringLiteral("No image selected."));
    EXPECT_EQ(p->duplicate()->name(), QStringLiteral("Demo copy"));
    EXPECT_FALSE(p->duplicate()->active());
    p->setPostRecordingAction(0);
    p->setShareToServicesAfterRecord(false);
    EXPECT_TRUE(p->doNothingAfterRecord());
    p->setShareToServicesAfterRecord(true);
    EXPECT_EQ(p->postRecordingAction(), 3u);
    // The chosen service is the sharing manager's very object of that title.
    const auto services = SharingManager::sharedManager()->videoSharingServices();
    ASSERT_FALSE(services.empty());
    p->setNsSharingService(services.back());
    EXPECT_EQ(p->nsSharingServiceNameToShareTo(), services.back()->title());
    EXPECT_EQ(p->nsSharingService(), services.back());
    p->setNsSharingServiceNameToShareTo(QStringLiteral("No such service"));
    EXPECT_FALSE(p->nsSharingService());
    p->setNsSharingService(nullptr);
    EXPECT_TRUE(p->nsSharingServiceNameToShareTo().isEmpty());
    EXPECT_FALSE(p->nsSharingService());
    p->setVisualiseKeyPresses(true);
    EXPECT_TRUE(p->requiresAccessibility());
    p->disableFeaturesRequiringAccessibility();
    EXPECT_FALSE(p->requiresAccessibility());
    EXPECT_TRUE(p->description().contains(QStringLiteral("Preset: Demo, def: 0")));
}

TEST(PresetSummaries, GuardedSwitchesAskBeforeTurningOnAndStoreOnTheMainThread)
{
    VK_REQUIRE_DISPLAY();
    const PresetPtr p = Preset::initWithName(QStringLiteral("Guarded"));
    p->setRecordCamera(false);
    QStringList asked;
    bool grant = false;
    std::thread answering;
    Preset::setPermissionAskerForTesting([&](bool camera, std::function<void(bool)> handler) {
        asked << (camera ? QStringLiteral("camera") : QStringLiteral("audio"));
        // The answer comes on another thread, as the permission service's may.
        answering = std::thread([handler, grant] { handler(grant); });
    });
    p->setRecordCameraWithCheck(true);
    answering.join();
    vktest::spinEventLoop(50);
    EXPECT_FALSE(p->recordCamera());
    grant = true;
    std::vector<std::thread::id> writers;
    std::mutex writersLock;
    auto token = p->observe(QStringLiteral("recordCamera"), plat::ObservingOption::New,
                            [&](const plat::KeyValueChange &) {
                                std::lock_guard<std::mutex> lock(writersLock);
                                writers.push_back(std::this_thread::get_id());
                            });
    p->setRecordCameraWithCheck(true);
    answering.join();
    EXPECT_TRUE(vktest::waitUntil([&] { return p->recordCamera(); }));
    {
        std::lock_guard<std::mutex> lock(writersLock);
        ASSERT_EQ(writers.size(), 1u);
        EXPECT_EQ(writers.front(), std::this_thread::get_id()); // the main thread only
    }
    EXPECT_TRUE(p->recordCamera());
    const int before = static_cast<int>(asked.size());
    p->setRecordCameraWithCheck(false); // turning off never asks
    EXPECT_FALSE(p->recordCamera());
    EXPECT_EQ(asked.size(), before);
    EXPECT_EQ(asked, (QStringList {"camera", "camera"}));
    Preset::setPermissionAskerForTesting(nullptr);
}

TEST(PresetCameraPIP, DefaultPlacementStorageAndRestoring)
{
    VK_REQUIRE_DISPLAY();
    const QString id = QStringLiteral("preset-test-pip-camera");
    plat::SyntheticCaptureDevice::registerDevice(plat::SyntheticCaptureDevice::patternCamera(id, QSize(1280, 720)));
    const PresetPtr p = Preset::initWithName(QStringLiteral("PIP"));
    p->setSelectedCamera(plat::CaptureDevice::deviceWithUniqueID(id));
    p->setSelectedArea(QRectF(0, 0, 1440, 900));
    ASSERT_TRUE(p->setupCameraPIPStateFromCameraFormat());
    bool ok = false;
    std::shared_ptr<QLXVector3> scale, translation, rotation;
    float opacity = 0;
    const auto capture = [&](bool o, auto s, auto t, auto r, float op) {
        ok = o;
        scale = s;
        translation = t;
        rotation = r;
        opacity = op;
    };
    p->restoreState(capture);
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(scale->x(), 0.28125);
    EXPECT_DOUBLE_EQ(scale->z(), 0.28125);
    EXPECT_DOUBLE_EQ(translation->x(), 520);
    EXPECT_DOUBLE_EQ(translation->z(), 328.75);
    EXPECT_FLOAT_EQ(opacity, 1.0f);

    // Stored and restored as given; a missing opacity restores as 1.
    p->storePIPState(QLXVector3(0.5, 1, 0.5), QLXVector3(10, 0, -20), QLXVector3(0, 45, 0), 0.25);
    p->restoreState(capture);
    EXPECT_DOUBLE_EQ(translation->z(), -20);
    EXPECT_DOUBLE_EQ(rotation->y(), 45);
    EXPECT_FLOAT_EQ(opacity, 0.25f);
    QVariantMap state = p->recordCameraPIPState();
    state.remove(kCameraPIPStateOpacity);
    p->setRecordCameraPIPState(state);
    p->restoreState(capture);
    EXPECT_FLOAT_EQ(opacity, 1.0f);
    p->setRecordCameraPIPState(QVariantMap());
    EXPECT_FALSE(p->haveCameraPIPState());
    p->restoreState(capture);
    EXPECT_TRUE(ok);
    p->setStoredValue(Preset::RecordCameraPIPState, QVariant());
    p->restoreState(capture);
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(opacity, 0.0f);

    // No camera segment in the live project: NO.
    p->getCameraPIPFromCurrentPosition(capture);
    EXPECT_FALSE(ok);

    // A camera whose format has no width cannot be placed: NO, and nothing
    // infinite is stored.
    const QString flat = QStringLiteral("preset-test-flat-camera");
    plat::SyntheticCaptureDevice::registerDevice(plat::SyntheticCaptureDevice::patternCamera(flat, QSize(0, 0)));
    p->setSelectedCamera(plat::CaptureDevice::deviceWithUniqueID(flat));
    EXPECT_FALSE(p->setupCameraPIPStateFromCameraFormat());
    EXPECT_FALSE(p->storedValue(Preset::RecordCameraPIPState).isValid());
    plat::SyntheticCaptureDevice::unregisterDevice(flat);

    // Setting the start position it already has announces nothing.
    int announcements = 0;
    auto token = p->observe(QStringLiteral("recordCameraStartPosition"), plat::ObservingOption::New,
                            [&](const plat::KeyValueChange &) { ++announcements; });
    p->setRecordCameraStartPosition(0);
    EXPECT_EQ(announcements, 0);
    p->setRecordCameraStartPosition(1);
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(p->recordCameraStartPositionFull());
    plat::SyntheticCaptureDevice::unregisterDevice(id);
    // No camera: no default placement.
    const PresetPtr none = Preset::initWithName(QStringLiteral("No camera"));
    none->setSelectedCameraIDStack({});
    EXPECT_FALSE(none->setupCameraPIPStateFromCameraFormat());
}

// --- The audio format record ---------------------------------------------------------------

TEST(PresetAudioFormatRecord, DescriptionEqualityAndArchive)
{
    EXPECT_EQ(PresetAudioFormat(plat::kAudioFormatIDMPEG4AAC, 44100, 128000).description(),
              QStringLiteral("AAC, 128kbps, 44kHz"));
    EXPECT_EQ(PresetAudioFormat(plat::kAudioFormatIDLinearPCM, 48000).description(),
              QStringLiteral("Linear PCM, 48kHz"));
    EXPECT_EQ(PresetAudioFormat(0x696d6134, 44100).description(), QStringLiteral(", 44kHz"));
    const PresetAudioFormat a(plat::kAudioFormatIDAppleLossless, 48000, 0);
    const PresetAudioFormat b(plat::kAudioFormatIDAppleLossless, 48000, 0);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), quint64(plat::kAudioFormatIDAppleLossless) * 961 + 48000 * 31);
    EXPECT_EQ(PresetAudioFormat(1, -1, -1).hash(), quint64(961) - 31 - 1);
    class Other : public PresetAudioFormat
    {
    public:
        using PresetAudioFormat::PresetAudioFormat;
    };
    const Other sub(plat::kAudioFormatIDAppleLossless, 48000, 0);
    EXPECT_FALSE(a.isEqual(&sub));
    EXPECT_FALSE(a.isEqualToFormat(nullptr));
    const auto data = plat::KeyedArchiver::archivedDataWithRootObject(
        std::make_shared<PresetAudioFormat>(0xFFFFFFFFu, 96000, 320000));
    const auto back = plat::KeyedUnarchiver::unarchivedObjectOfClass<PresetAudioFormat>(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->formatID(), 0xFFFFFFFFu);
    EXPECT_EQ(back->sampleRate(), 96000);
    EXPECT_EQ(back->bitRate(), 320000);
    EXPECT_EQ(back->asQLXAudioFormat()->formatID(), 0xFFFFFFFFu);
}
