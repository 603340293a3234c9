// Recorded event records and recorder archives: conversion of tapped events,
// the keys and value kinds of the archive, archives of older versions, the
// class allow-list, cursor equality and the animated-cursor test.
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderCursorEvent.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Input/CursorImage.h"
#include "Platform/Input/VirtualKey.h"
#include "Platform/Media/MediaTime.h"

#include "tests/support/VkTest.h"

#include <QtCore/QFile>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <limits>

using plat::InputEvent;
using plat::InputEventType;

namespace {

InputEvent metadataTestEvent(InputEventType type, double seconds)
{
    InputEvent event;
    event.type = type;
    event.timestamp = plat::HostClock::fromSeconds(seconds);
    event.location = QPointF(120.5, 340.25);
    event.modifierFlags = 0x20000;
    event.eventFlags = 0x20002;
    event.buttonNumber = type == InputEventType::RightMouseDown ? 1 : 0;
    event.clickCount = 2;
    event.keyCode = 0;
    event.charactersIgnoringModifiers = QStringLiteral("a");
    event.isARepeat = true;
    return event;
}

plat::CursorImagePtr metadataTestCursor(int width, int height, QRgb colour, double scale = 1.0)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return std::make_shared<const plat::CursorImage>(image, QPoint(1, 2), scale);
}

MetadataRecorderCursorEventPtr metadataTestCursorEvent(const plat::CursorImagePtr &cursor, QPointF location,
                                                       double timestamp)
{
    auto event = std::make_shared<MetadataRecorderCursorEvent>();
    event->setTimestamp(timestamp);
    event->setLocationOnScreen(location);
    if (cursor)
        event->setCursor(cursor, MetadataRecorderCursorEvent::identityOfCursor(cursor));
    return event;
}

// A recorder begun on a screen of the given frame and backing scale.
std::shared_ptr<MetadataRecorder> metadataTestBegun(QRectF screenFrame = QRectF(0, 0, 1920, 1080),
                                                    double backingScale = 2.0, QRectF crop = QRectF(10, 20, 640, 480),
                                                    bool useRetina = true)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = screenFrame;
    screen->backingScaleFactor = backingScale;
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->beginRecording(screen, 1.0, crop, useRetina);
    return recorder;
}

std::shared_ptr<MetadataRecorder> metadataRoundTrip(const std::shared_ptr<MetadataRecorder> &recorder,
                                                    plat::ErrorPtr *error = nullptr)
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(recorder, error);
    if (data.isEmpty())
        return nullptr;
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<MetadataRecorder>(data, error);
}

} // namespace

// --- Conversion of tapped events ----------------------------------------------

TEST(MetadataRecorderEventConversion, FieldsByEventType)
{
    struct Case
    {
        InputEventType type;
        bool keepsMouseFields;
        bool keepsKeyFields;
        bool isGesture;
    };
    const Case cases[] = {
        {InputEventType::LeftMouseDown, true, false, false},
        {InputEventType::RightMouseDown, true, false, false},
        {InputEventType::LeftMouseDragged, true, false, false},
        {InputEventType::OtherMouseUp, true, false, false},
        {InputEventType::MouseMoved, false, false, false},
        {InputEventType::KeyDown, false, true, false},
        {InputEventType::KeyUp, false, true, false},
        {InputEventType::FlagsChanged, false, false, false},
        {InputEventType::ScrollWheel, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        const InputEvent event = metadataTestEvent(c.type, 100.0);
        const auto record = MetadataRecorderEvent::recorderEventFromInputEvent(event, 2.5);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->type(), static_cast<std::uint64_t>(c.type));
        EXPECT_DOUBLE_EQ(record->timestamp(), 97.5);
        EXPECT_EQ(record->modifierFlags(), 0x20000u);
        EXPECT_EQ(record->cgEventFlags(), 0x20002u);
        EXPECT_EQ(record->locationOnScreen(), c.keepsMouseFields ? event.location : QPointF());
        EXPECT_EQ(record->clickCount(), c.keepsMouseFields ? 2 : 0);
        EXPECT_EQ(record->buttonNumber(), c.keepsMouseFields ? (std::int64_t {1} << event.buttonNumber) : 0);
        EXPECT_EQ(record->charactersIgnoringModifiers(), c.keepsKeyFields ? QStringLiteral("a") : QString());
        EXPECT_EQ(record->isARepeat(), c.keepsKeyFields);
        EXPECT_EQ(record->isGesture(), c.isGesture);
        EXPECT_TRUE(record->gestureData().isEmpty());
    }
    // The tap's notices about itself are not input.
    EXPECT_FALSE(MetadataRecorderEvent::recorderEventFromInputEvent(
        metadataTestEvent(InputEventType::TapDisabledByTimeout, 1.0)));
}

TEST(MetadataRecorderEventConversion, KeyRecordsFromCharacters)
{
    struct Case
    {
        bool keyDown;
        std::uint64_t modifiers;
        std::uint64_t type;
    };
    for (const Case &c :
         {Case {true, 0, 10}, Case {false, 0, 11}, Case {true, 0x100000, 12}, Case {false, 0x20000, 12}}) {
        const auto record = MetadataRecorderEvent::mdrEventFromChar(QStringLiteral("x"), c.keyDown, true, c.modifiers,
                                                                    4.0);
        EXPECT_EQ(record->type(), c.type);
        EXPECT_EQ(record->charactersIgnoringModifiers(), QStringLiteral("x"));
        EXPECT_TRUE(record->isARepeat());
        EXPECT_DOUBLE_EQ(record->timestamp(), 4.0);
        EXPECT_EQ(record->modifierFlags(), 0u);
        EXPECT_EQ(record->cgEventKeyCode(), 0);
    }
}

// --- Archives ------------------------------------------------------------------

TEST(MetadataRecorderArchive, RoundTripKeepsEveryListAndField)
{
    auto recorder = metadataTestBegun();
    recorder->storeScreenEvent(3.5, QRectF(0, 0, 1280, 720), 1.0, 0.5, QRectF(0, 0, 320, 200), false);
    recorder->setTimeOfFirstVideoFrame(plat::MediaTime::make(1234, 600));
    ASSERT_EQ(recorder->version(), MetadataRecorder::kCurrentVersion);

    // Lists made through the public operations: one input record, two
    // cursor samples of one picture.
    auto filled = metadataTestBegun();
    {
        InputEvent key = metadataTestEvent(InputEventType::KeyDown, 50.0);
        key.keyCode = 0x31;
        filled->recordEvent(std::make_shared<const InputEvent>(key));
        filled->recordEvent(std::make_shared<const InputEvent>(metadataTestEvent(InputEventType::LeftMouseDown, 51.0)));
    }
    const auto data = plat::KeyedArchiver::archivedDataWithRootObject(filled);
    ASSERT_FALSE(data.isEmpty());
    plat::ErrorPtr error;
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<MetadataRecorder>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    const auto events = decoded->copyOfEvents();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ(events->at(0)->type(), 10u);
    EXPECT_EQ(events->at(0)->cgEventKeyCode(), 0x31);
    EXPECT_EQ(events->at(0)->charactersIgnoringModifiers(), QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(events->at(0)->timestamp(), 50.0);
    EXPECT_EQ(events->at(1)->type(), 1u);
    EXPECT_EQ(events->at(1)->locationOnScreen(), QPointF(120.5, 340.25));
    EXPECT_EQ(events->at(1)->clickCount(), 2);
    EXPECT_EQ(decoded->version(), MetadataRecorder::kCurrentVersion);
    EXPECT_FALSE(decoded->timeOfFirstVideoFrame().isValid());

    // Screen records, first-frame time and cursors of the other recorder.
    const auto screens = metadataRoundTrip(recorder, &error);
    ASSERT_TRUE(screens) << (error ? error->description().toStdString() : "");
    const auto screenList = screens->copyOfScreenEvents();
    ASSERT_TRUE(screenList);
    ASSERT_EQ(screenList->size(), 2u);
    const auto &first = screenList->at(0);
    EXPECT_EQ(first->screenFrame(), QRectF(0, 0, 1920, 1080));
    ASSERT_TRUE(first->screenRect());
    EXPECT_DOUBLE_EQ(first->screenRect()->backingScale(), 2.0);
    EXPECT_EQ(first->screenRect()->rectInPixels(), QRectF(0, 0, 3840, 2160));
    ASSERT_TRUE(first->hasCropRect());
    EXPECT_DOUBLE_EQ(first->cropRect()->backingScale(), 2.0); // retina: the crop at the screen's scale
    EXPECT_EQ(first->cropRect()->rectInPoints(), QRectF(10, 20, 640, 480));
    EXPECT_TRUE(first->useRetina());
    EXPECT_DOUBLE_EQ(screenList->at(1)->timestamp(), 3.5);
    EXPECT_DOUBLE_EQ(screenList->at(1)->cropRect()->backingScale(), 1.0);
    EXPECT_DOUBLE_EQ(screenList->at(1)->cropRect()->recordingScale(), 0.5);
    EXPECT_FALSE(screenList->at(1)->useRetina());
    EXPECT_EQ(screens->timeOfFirstVideoFrame(), plat::MediaTime::make(1234, 600));
    EXPECT_TRUE(screens->copyOfEvents()->empty());
    EXPECT_GT(screens->startTimeOfRecording(), 0.0);
    EXPECT_DOUBLE_EQ(screens->startTimeOfRecording(), recorder->startTimeOfRecording());

    // Before recording begins nothing is stored and the lists stay null.
    auto fresh = std::make_shared<MetadataRecorder>();
    fresh->recordEvent(std::make_shared<const InputEvent>(metadataTestEvent(InputEventType::KeyDown, 1.0)));
    fresh->storeScreenEvent(0.0, QRectF(0, 0, 10, 10), 1.0, 1.0, QRectF(), false);
    EXPECT_FALSE(fresh->copyOfEvents());
    EXPECT_FALSE(fresh->copyOfScreenEvents());
    EXPECT_EQ(fresh->numberOfRecordedEvents(), 0u);
    EXPECT_DOUBLE_EQ(fresh->startTimeOfRecording(), -1.0);
    const auto freshAgain = metadataRoundTrip(fresh);
    ASSERT_TRUE(freshAgain);
    EXPECT_FALSE(freshAgain->copyOfEvents());
    EXPECT_DOUBLE_EQ(freshAgain->startTimeOfRecording(), -1.0);
}

TEST(MetadataRecorderArchive, CursorRecordsShareOnePictureAndKeepTheirFields)
{
    const plat::CursorImagePtr arrow = metadataTestCursor(16, 16, qRgba(10, 20, 30, 255));
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->upgradeIfNeededUsingScreen(QRectF(0, 0, 800, 600), 1.0, 1.0);
    // Cursor lists are filled by sampling; an archive of two samples of one
    // picture is built by hand the way the recorder stores them.
    const auto first = metadataTestCursorEvent(arrow, QPointF(1, 2), 10.0);
    const auto second = metadataTestCursorEvent(arrow, QPointF(3, 4), 11.0);
    const auto hidden = metadataTestCursorEvent(nullptr, QPointF(3, 4), 12.0);
    auto bag = keybag::KeyBag<1>::with({
        {MetadataRecorder::kRecordedCursorEventsKey,
         QVariantList {plat::variantFromObject(first), plat::variantFromObject(second),
                       plat::variantFromObject(hidden)}},
        {MetadataRecorder::kVersionKey, 2},
        {MetadataRecorder::kStartTimeOfRecordingKey, 9.5},
    });
    plat::ErrorPtr error;
    const auto decoded = keybag::decodeAs<MetadataRecorder>(
        keybag::archiveOf(bag), {{keybag::KeyBag<1>::className(), MetadataRecorder::kClassName}}, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    const auto cursors = decoded->copyOfCursorEvents();
    ASSERT_TRUE(cursors);
    ASSERT_EQ(cursors->size(), 3u);
    ASSERT_TRUE(cursors->at(0)->cursor());
    EXPECT_EQ(cursors->at(0)->cursor(), cursors->at(1)->cursor()); // one picture object, as archived
    EXPECT_EQ(cursors->at(0)->cursorIdentity(), arrow->identity());
    EXPECT_EQ(cursors->at(0)->cursor()->identity(), arrow->identity());
    EXPECT_EQ(cursors->at(0)->cursor()->hotSpot(), QPoint(1, 2));
    EXPECT_EQ(cursors->at(1)->locationOnScreen(), QPointF(3, 4));
    EXPECT_DOUBLE_EQ(cursors->at(1)->timestamp(), 11.0);
    EXPECT_FALSE(cursors->at(2)->cursor());
    EXPECT_TRUE(cursors->at(2)->cursorIdentity().isNull());
    EXPECT_DOUBLE_EQ(decoded->startTimeOfRecording(), 9.5);
    EXPECT_FALSE(decoded->copyOfScreenEvents()); // absent key: null list

    // And written back, the shared picture is still one object.
    const auto again = metadataRoundTrip(decoded, &error);
    ASSERT_TRUE(again);
    const auto againCursors = again->copyOfCursorEvents();
    ASSERT_EQ(againCursors->size(), 3u);
    EXPECT_EQ(againCursors->at(0)->cursor(), againCursors->at(1)->cursor());
}

TEST(MetadataRecorderArchive, OlderVersionOneArchiveReadsAndUpgrades)
{
    // An input record written by an older version: its time under
    // "_timestamp" as well as "self.timestamp", flags above 31 bits.
    auto oldEvent = keybag::KeyBag<2>::with({
        {MetadataRecorderAbstractEvent::kTimestampKey, 1.0},
        {MetadataRecorderEvent::kOldTimestampKey, 42.25},
        {MetadataRecorderEvent::kTypeKey, 3},
        {MetadataRecorderEvent::kModifierFlagsKey, qint32(0x80100000u)},
        {MetadataRecorderEvent::kClickCountKey, 1},
        {MetadataRecorderEvent::kLocationOnScreenKey, QPointF(5, 6)},
        {MetadataRecorderEvent::kGestureDataKey,
         QVariantMap {{QStringLiteral("magnification"), 1.5}, {QStringLiteral("bogus"), QStringLiteral("text")}}},
    });
    auto oldRecorder = keybag::KeyBag<1>::with({
        {MetadataRecorder::kRecordedEventsKey, QVariantList {plat::variantFromObject(oldEvent)}},
        {MetadataRecorder::kRecordedCursorEventsKey, QVariantList {}},
        {MetadataRecorder::kStartTimeOfRecordingKey, 40.0},
        {MetadataRecorder::kVersionKey, 1},
    });
    plat::ErrorPtr error;
    const auto decoded = keybag::decodeAs<MetadataRecorder>(
        keybag::archiveOf(oldRecorder),
        {{keybag::KeyBag<1>::className(), MetadataRecorder::kClassName},
         {keybag::KeyBag<2>::className(), MetadataRecorderEvent::kClassName}},
        &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(decoded->version(), 1);
    const auto events = decoded->copyOfEvents();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_DOUBLE_EQ(events->at(0)->timestamp(), 42.25);
    EXPECT_EQ(events->at(0)->type(), 3u);
    EXPECT_EQ(events->at(0)->modifierFlags(), 0xFFFFFFFF80100000ull); // sign-extended
    EXPECT_EQ(events->at(0)->gestureData(), (QVariantMap {{QStringLiteral("magnification"), 1.5}}));
    EXPECT_FALSE(decoded->timeOfFirstVideoFrame().isValid());

    // Without screen records the mapping keeps points, and the project
    // upgrade supplies the first record once.
    EXPECT_FALSE(decoded->copyOfScreenEvents());
    EXPECT_EQ(decoded->scaleGlobalLocationToCurrentScreen(QPointF(7, 8)), QPointF(7, 8));
    EXPECT_FALSE(decoded->startingScreenRect());
    decoded->upgradeIfNeededUsingScreen(QRectF(0, 0, 1440, 900), 2.0, 1.0);
    decoded->upgradeIfNeededUsingScreen(QRectF(0, 0, 100, 100), 1.0, 1.0);
    const auto screens = decoded->copyOfScreenEvents();
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 1u);
    EXPECT_DOUBLE_EQ(screens->at(0)->timestamp(), 0.0);
    EXPECT_EQ(screens->at(0)->screenFrame(), QRectF(0, 0, 1440, 900));
    EXPECT_TRUE(screens->at(0)->useRetina());
    EXPECT_EQ(screens->at(0)->cropRect()->rectInPoints(), QRectF(0, 0, 1440, 900));

    // A non-retina upgrade is marked so.
    auto plain = std::make_shared<MetadataRecorder>();
    plain->upgradeIfNeededUsingScreen(QRectF(0, 0, 1024, 768), 1.0, 1.0);
    EXPECT_FALSE(plain->firstScreenEvent()->useRetina());

    // Written again, it stays a version 1 recorder.
    const auto rewritten = metadataRoundTrip(decoded, &error);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->version(), 1);
    EXPECT_EQ(rewritten->copyOfEvents()->size(), 1u);
}

// An archive written by an earlier build of this program (commit 623b8b8,
// before the recorder took its key mask from its owner): a real recording
// through the event tap on the test X server, with a cross cursor shown
// at (40, 40) and (45, 40) root pixels, then a left click at (200, 150), a
// typed "a" and a right click, the first video frame at 1234567/1000 s and
// a change of the recorded area to (10, 20) 320 x 180. Every field reads
// back as that build wrote it, and this build writes it again unchanged.
TEST(MetadataRecorderArchive, AnArchiveOfAnEarlierBuildReads)
{
    QFile file(vktest::fixturePath(QStringLiteral("metadata-recorder/input-recording-623b8b8.archive")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    plat::ErrorPtr error;
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<MetadataRecorder>(file.readAll(), &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");

    const auto expectAsRecorded = [](const MetadataRecorder &recorder) {
        EXPECT_EQ(recorder.version(), 2);
        const double start = recorder.startTimeOfRecording();
        EXPECT_NEAR(start, 26706.930634, 1e-6);
        EXPECT_EQ(recorder.timeOfFirstVideoFrame(), plat::MediaTime::make(1234567, 1000));

        const auto events = recorder.copyOfEvents();
        ASSERT_TRUE(events);
        std::vector<std::uint64_t> types;
        for (const auto &event : *events)
            types.push_back(event->type());
        EXPECT_EQ(types, (std::vector<std::uint64_t> {5, 5, 5, 1, 2, 10, 11, 3, 4, 5}));
        ASSERT_EQ(events->size(), 10u);
        double previous = start;
        for (const auto &event : *events) {
            EXPECT_GE(event->timestamp(), previous) << "host seconds, in order, after the start";
            previous = event->timestamp();
        }
        EXPECT_LT(previous - start, 10.0);
        for (const std::size_t click : {3u, 4u}) {
            EXPECT_EQ(events->at(click)->locationOnScreen(), QPointF(200, 930)) << click;
            EXPECT_EQ(events->at(click)->clickCount(), 1) << click;
            EXPECT_EQ(events->at(click)->buttonNumber(), 1) << click;
        }
        EXPECT_EQ(events->at(7)->buttonNumber(), 2);
        for (const std::size_t key : {5u, 6u}) {
            EXPECT_EQ(events->at(key)->charactersIgnoringModifiers(), QStringLiteral("a")) << key;
            EXPECT_EQ(events->at(key)->cgEventKeyCode(), plat::VirtualKey::kA) << key;
            EXPECT_FALSE(events->at(key)->isARepeat()) << key;
        }

        const auto cursors = recorder.copyOfCursorEvents();
        ASSERT_TRUE(cursors);
        ASSERT_EQ(cursors->size(), 2u);
        EXPECT_EQ(cursors->at(0)->locationOnScreen(), QPointF(40, 1040));
        EXPECT_EQ(cursors->at(1)->locationOnScreen(), QPointF(45, 1040));
        ASSERT_TRUE(cursors->at(0)->cursor());
        EXPECT_EQ(cursors->at(0)->cursor()->image().size(), QSize(24, 24));
        EXPECT_EQ(cursors->at(0)->cursor()->hotSpot(), QPoint(11, 11));
        EXPECT_EQ(cursors->at(0)->cursor(), cursors->at(1)->cursor()) << "one picture, shared";
        EXPECT_LT(cursors->at(0)->timestamp(), cursors->at(1)->timestamp());

        const auto screens = recorder.copyOfScreenEvents();
        ASSERT_TRUE(screens);
        ASSERT_EQ(screens->size(), 1u);
        EXPECT_NEAR(screens->at(0)->timestamp(), 2.363643, 1e-6);
        EXPECT_EQ(screens->at(0)->screenFrame(), QRectF(0, 0, 1920, 1080));
        ASSERT_TRUE(screens->at(0)->hasCropRect());
        EXPECT_EQ(screens->at(0)->cropRect()->rectInPoints(), QRectF(10, 20, 320, 180));
        EXPECT_FALSE(screens->at(0)->useRetina());
    };
    {
        SCOPED_TRACE("as the earlier build wrote it");
        expectAsRecorded(*decoded);
    }
    const auto rewritten = metadataRoundTrip(decoded, &error);
    ASSERT_TRUE(rewritten) << (error ? error->description().toStdString() : "");
    SCOPED_TRACE("written again by this build");
    expectAsRecorded(*rewritten);
}

TEST(MetadataRecorderArchive, VersionZeroArchiveBecomesVersionOne)
{
    // Version 0 stored the other system's event objects: unreadable here,
    // but the rest of the archive still reads.
    auto foreignEvent = keybag::KeyBag<3>::with({{QStringLiteral("NSEventType"), 1}});
    auto oldRecorder = keybag::KeyBag<1>::with({
        {MetadataRecorder::kRecordedEventsKey, QVariantList {plat::variantFromObject(foreignEvent)}},
        {MetadataRecorder::kStartTimeOfRecordingKey, 7.0},
    });
    plat::ErrorPtr error;
    const auto decoded = keybag::decodeAs<MetadataRecorder>(
        keybag::archiveOf(oldRecorder), {{keybag::KeyBag<1>::className(), MetadataRecorder::kClassName}}, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(decoded->version(), 1);
    ASSERT_TRUE(decoded->copyOfEvents());
    EXPECT_TRUE(decoded->copyOfEvents()->empty());
    EXPECT_DOUBLE_EQ(decoded->startTimeOfRecording(), 7.0);
    const auto again = metadataRoundTrip(decoded, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->version(), 1);
}

TEST(MetadataRecorderArchive, ForeignClassInAListIsAnError)
{
    // A version 2 archive whose input list holds some other class: refused
    // by the allow-list, never handed out as a record.
    auto stranger = keybag::KeyBag<4>::with({{QStringLiteral("x"), 1}});
    auto recorder = keybag::KeyBag<1>::with({
        {MetadataRecorder::kRecordedEventsKey, QVariantList {plat::variantFromObject(stranger)}},
        {MetadataRecorder::kVersionKey, 2},
    });
    plat::ErrorPtr error;
    const auto decoded = keybag::decodeAs<MetadataRecorder>(
        keybag::archiveOf(recorder), {{keybag::KeyBag<1>::className(), MetadataRecorder::kClassName}}, &error);
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(error);
}

TEST(MetadataRecorderArchive, ThirtyTwoBitFieldsAreTruncatedAndSignExtended)
{
    InputEvent event = metadataTestEvent(InputEventType::LeftMouseDown, 1.0);
    event.modifierFlags = 0x7FFFFFFF;
    event.eventFlags = 0x1234567890ull;
    auto recorder = metadataTestBegun();
    recorder->recordEvent(std::make_shared<const InputEvent>(event));
    const auto decoded = metadataRoundTrip(recorder);
    ASSERT_TRUE(decoded);
    const auto record = decoded->copyOfEvents()->at(0);
    EXPECT_EQ(record->modifierFlags(), 0x7FFFFFFFu); // the largest flags that survive unchanged
    EXPECT_EQ(record->cgEventFlags(), 0x1234567890ull); // 64-bit field
}

// --- Cursor records -------------------------------------------------------------

TEST(MetadataRecorderCursorRecord, EqualityIgnoresTimeAndPictureObject)
{
    const auto arrow = metadataTestCursor(16, 16, qRgba(0, 0, 0, 255));
    const auto arrowAgain = metadataTestCursor(16, 16, qRgba(0, 0, 0, 255));
    const auto hand = metadataTestCursor(16, 16, qRgba(255, 0, 0, 255));
    const auto a = metadataTestCursorEvent(arrow, QPointF(10, 10), 1.0);

    struct Case
    {
        const char *name;
        MetadataRecorderCursorEventPtr other;
        bool equal;
    };
    const Case cases[] = {
        {"later, same picture data", metadataTestCursorEvent(arrowAgain, QPointF(10, 10), 5.0), true},
        {"moved a fraction", metadataTestCursorEvent(arrow, QPointF(10.25, 10), 1.0), false},
        {"other picture", metadataTestCursorEvent(hand, QPointF(10, 10), 1.0), false},
        {"hidden", metadataTestCursorEvent(nullptr, QPointF(10, 10), 1.0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a->isEqualToEvent(c.other.get()), c.equal);
        EXPECT_EQ(a->isEqual(c.other.get()), c.equal);
        if (c.equal) {
            EXPECT_EQ(a->hash(), c.other->hash());
        }
    }
    EXPECT_FALSE(a->isEqualToEvent(nullptr));
    const auto hiddenA = metadataTestCursorEvent(nullptr, QPointF(1, 1), 1.0);
    const auto hiddenB = metadataTestCursorEvent(nullptr, QPointF(1, 1), 2.0);
    EXPECT_TRUE(hiddenA->isEqualToEvent(hiddenB.get())); // two missing identities are the same
    // A record of another class is never equal.
    MetadataRecorderScreenEvent screen;
    EXPECT_FALSE(a->isEqual(&screen));
}

TEST(MetadataRecorderCursorRecord, AnimatedWhenThePictureIsATallStrip)
{
    struct Case
    {
        const char *name;
        plat::CursorImagePtr cursor;
        bool animated;
    };
    const Case cases[] = {
        // 16 frames of 32 px in a strip shown at 32 points: 512 / 32 = 16.
        {"strip", metadataTestCursor(32, 512, qRgba(0, 0, 0, 255), 16.0), true},
        {"plain 2x", metadataTestCursor(64, 64, qRgba(0, 0, 0, 255), 2.0), false},
        {"plain 1x", metadataTestCursor(32, 32, qRgba(0, 0, 0, 255)), false},
        {"no cursor", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = metadataTestCursorEvent(c.cursor, QPointF(), 0.0);
        EXPECT_EQ(event->isAnimated(), c.animated); // the first answer is already right
        EXPECT_EQ(event->isAnimated(), c.animated);
        EXPECT_EQ(event->copyEvent() != nullptr, true);
    }
}

TEST(MetadataRecorderCursorRecord, IdentityFollowsThePixels)
{
    const auto a = metadataTestCursor(8, 8, qRgba(1, 2, 3, 255));
    const auto b = metadataTestCursor(8, 8, qRgba(1, 2, 3, 255));
    const auto c = metadataTestCursor(8, 8, qRgba(1, 2, 4, 255));
    const auto tall = metadataTestCursor(4, 16, qRgba(1, 2, 3, 255));
    const auto wide = metadataTestCursor(16, 4, qRgba(1, 2, 3, 255));
    EXPECT_EQ(a->identity().size(), 16);
    EXPECT_EQ(a->identity(), b->identity());
    EXPECT_NE(a->identity(), c->identity());
    EXPECT_NE(tall->identity(), wide->identity()); // same pixel bytes, other shape
    QImage clear(8, 8, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_TRUE(plat::CursorImage(clear, QPoint()).isFullyTransparent());
    EXPECT_FALSE(a->isFullyTransparent());
}
