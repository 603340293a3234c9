// Scheduled and completed recordings: the area kept consistent with its
// display (clipping, full screen within a point, rescaling on a display
// change), fitting, pixel sizes, equality, and archives (including the old
// "RecordingInfo" name and archives without the mobile-device flag).
#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

plat::ScreenPtr scheduledScreen(QRectF frame, double scale, plat::DisplayID id)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = frame;
    screen->backingScaleFactor = scale;
    screen->displayID = id;
    return screen;
}

class ScheduledRecordingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ScheduledRecording::setScreenSource([this] { return std::vector<plat::ScreenPtr> {small, large}; });
    }
    void TearDown() override { ScheduledRecording::setScreenSource(nullptr); }

    const plat::ScreenPtr small = scheduledScreen(QRectF(0, 0, 1440, 900), 1.0, 1);
    const plat::ScreenPtr large = scheduledScreen(QRectF(1440, 0, 2880, 1800), 2.0, 2);
};

// Writes a recording's keys under the old class name, as older projects hold it.
class ScheduledOldRecordingInfo : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        coder.encodeBool(true, ScheduledRecording::kUseRetinaKey);
        coder.encodeDouble(0.5, ScheduledRecording::kScalingFactorKey);
        coder.encodeRect(QRectF(1500, 100, 400, 300), ScheduledRecording::kSelectedRectInGlobalCoordsKey);
        coder.encodeBool(false, ScheduledRecording::kRecordFullScreenKey);
        // no "self.captureiOSDevice"
    }
    bool initWithCoder(plat::KeyedUnarchiver &) override { return false; }
};

} // namespace

TEST_F(ScheduledRecordingTest, AreaFollowsItsDisplay)
{
    auto recording = ScheduledRecording::defaultSettings();
    EXPECT_EQ(recording->screen(), small);
    EXPECT_TRUE(recording->recordFullScreen());
    EXPECT_EQ(recording->selectedRectOnScreen(), QRectF(0, 0, 1440, 900));

    const struct
    {
        QRectF set;
        QRectF stored;
        bool fullScreen;
    } table[] = {
        {QRectF(0, 0, 1439, 900), QRectF(0, 0, 1439, 900), true}, // one point narrower
        {QRectF(0, 0, 1438, 900), QRectF(0, 0, 1438, 900), false},
        {QRectF(-100, -100, 3000, 3000), QRectF(0, 0, 1440, 900), true}, // larger than the display
        {QRectF(100, 100, 200, 100), QRectF(100, 100, 200, 100), false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(testing::Message() << row.set.width());
        recording->setSelectedRectOnScreen(row.set);
        EXPECT_EQ(recording->recordFullScreen(), row.fullScreen);
        if (!row.fullScreen) {
            EXPECT_EQ(recording->selectedRectOnScreen(), row.stored);
        }
    }
    // Moving to a display twice the size doubles the area.
    recording->setScreen(large);
    EXPECT_EQ(recording->selectedRectOnScreen(), QRectF(200, 200, 400, 200));
    EXPECT_EQ(recording->selectedRectOnScreenInGlobalCoords(), QRectF(1640, 200, 400, 200));
    recording->setUseRetina(true);
    recording->setScalingFactor(0.5);
    EXPECT_EQ(recording->selectedRectOnScreenInPixels(), QRectF(200, 200, 400, 200));
    EXPECT_TRUE(recording->isRecordingRetina());
    EXPECT_TRUE(recording->showPixelSummaryMessage());
    recording->setCaptureMobileDevice(true);
    EXPECT_FALSE(recording->showPixelSummaryMessage());

    // An empty area reads as a 32-point square in the middle.
    auto empty = ScheduledRecording::defaultSettings();
    empty->setRecordFullScreen(false);
    EXPECT_EQ(empty->selectedRectOnScreen(), QRectF(704, 434, 32, 32));
    empty->setScreen(nullptr);
    EXPECT_EQ(empty->selectedRectOnScreen(), QRectF(-16, -16, 32, 32));
}

TEST_F(ScheduledRecordingTest, FittingAndResizing)
{
    EXPECT_EQ(ScheduledRecording::center(QRectF(-50, 950, 200, 100), QRectF(0, 0, 1000, 1000)),
              QRectF(0, 900, 200, 100));
    EXPECT_EQ(ScheduledRecording::center(QRectF(10, 10, 2000, 50), QRectF(0, 0, 1000, 1000)), QRectF(0, 10, 1000, 50));
    auto recording = ScheduledRecording::defaultSettings();
    recording->setSelectedRectOnScreen(QRectF(1300, 800, 100, 50));
    recording->setSelectedRectToSize(QSizeF(400, 300));
    EXPECT_EQ(recording->selectedRectOnScreen(), QRectF(1040, 600, 400, 300));
    recording->setSelectedRectTo(0.5);
    EXPECT_EQ(recording->selectedRectOnScreen(), QRectF(360, 225, 720, 450));
    EXPECT_EQ(recording->headingDescription(), QStringLiteral("Display #1, 1440x900"));
    recording->setScreen(large);
    EXPECT_EQ(recording->headingDescription(), QStringLiteral("Display #2, 2880x1800"));
    recording->setStartTime(QDateTime(QDate(2026, 12, 13), QTime(16, 5)));
    recording->setFinishTime(QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    EXPECT_EQ(recording->timeDescription(), QStringLiteral("Starts at 04:05 PM"));
    EXPECT_EQ(recording->durationDescription(), QStringLiteral("Ends at: 09:30 AM"));
}

TEST_F(ScheduledRecordingTest, EqualityIgnoresDisplayAndArea)
{
    auto a = ScheduledRecording::defaultSettings();
    auto b = ScheduledRecording::defaultSettings();
    b->setScreen(large);
    b->setSelectedRectOnScreen(QRectF(5, 5, 50, 50));
    a->setSelectedRectOnScreen(QRectF(5, 5, 50, 50));
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    b->setRecordApplicationAudio(true);
    EXPECT_FALSE(a->isEqual(b.get()));
    const auto copy = a->copy();
    EXPECT_TRUE(copy->isEqual(a.get()));
    EXPECT_EQ(copy->selectedRectOnScreen(), a->selectedRectOnScreen());
    const auto completed = CompletedRecording::recordingInfoUsingScreen(large, true);
    EXPECT_FALSE(a->isEqual(completed.get())); // another class
    EXPECT_TRUE(completed->recordFullScreen());
    EXPECT_EQ(completed->selectedRectOnScreenInGlobalCoords(), large->frame);
}

TEST_F(ScheduledRecordingTest, ArchivesRoundTripAndOldNames)
{
    auto recording = ScheduledRecording::defaultSettings();
    recording->setScreen(large);
    recording->setSelectedRectOnScreen(QRectF(10, 20, 300, 200));
    recording->setStartTime(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    recording->setRecordApplicationAudio(true);
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(recording, &error);
    ASSERT_FALSE(data.isEmpty());
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<ScheduledRecording>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(decoded->isEqual(recording.get()));
    EXPECT_EQ(decoded->screen(), large);
    EXPECT_EQ(decoded->selectedRectOnScreen(), QRectF(10, 20, 300, 200));
    EXPECT_FALSE(decoded->captureMobileDevice());

    static const bool registered = plat::ArchiveClassRegistry::shared().registerClass<ScheduledOldRecordingInfo>(
        QStringLiteral("RecordingInfo"));
    ASSERT_TRUE(registered);
    const QByteArray old = plat::KeyedArchiver::archivedDataWithRootObject(
        std::make_shared<ScheduledOldRecordingInfo>(), &error);
    ASSERT_FALSE(old.isEmpty());
    const auto upgraded = plat::KeyedUnarchiver::unarchivedObjectOfClass<CompletedRecording>(old, &error);
    ASSERT_TRUE(upgraded) << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(upgraded->captureMobileDevice()); // missing flag: not captured
    EXPECT_EQ(upgraded->screen(), large);
    EXPECT_EQ(upgraded->selectedRectOnScreen(), QRectF(60, 100, 400, 300));
    EXPECT_DOUBLE_EQ(upgraded->scalingFactor(), 0.5);
    EXPECT_TRUE(upgraded->showPixelSummaryMessage());
}

TEST_F(ScheduledRecordingTest, CommittedOldRecordingRecordDecodes)
{
    // An older project's record of the recording it was made from: class
    // "RecordingInfo", no mobile-device flag.
    QFile file(QStringLiteral(VK_SCHEDULING_ARCHIVES "/RecordingInfo-without-mobile-flag.archive"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    plat::ErrorPtr error;
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<CompletedRecording>(file.readAll(), &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(decoded->captureMobileDevice());
    EXPECT_TRUE(decoded->useRetina());
    EXPECT_TRUE(decoded->recordApplicationAudio());
    EXPECT_EQ(decoded->screen(), large);
    EXPECT_EQ(decoded->selectedRectOnScreen(), QRectF(60, 100, 400, 300));
    EXPECT_EQ(decoded->startTime().toUTC(), QDateTime(QDate(2026, 12, 13), QTime(16, 5), Qt::UTC));
    EXPECT_FALSE(decoded->finishTime().isValid());
}
