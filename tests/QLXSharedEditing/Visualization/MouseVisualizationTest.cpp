// Cursor and click visualisation over recorders that went through their
// archive: the cursor sample in effect at a time (the last one stays in
// effect), data sources with and without an absolute time, button presses,
// click styles and click pictures as scene-graph images.
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "tests/QLXSharedEditing/Visualization/VisualizationTestEvents.h"
#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderCursorEvent.h"

#include <gtest/gtest.h>

using namespace visualization_test;
using plat::InputEventType;

namespace {

// A recorder archive with cursor samples at the given host times (the
// recorder fills this list only by sampling the screen, so the archive is
// written by hand with the recorder's own keys and record classes).
MetadataRecorderPtr mouseRecorderWithCursors(const std::vector<double> &times, double start)
{
    QVariantList samples;
    for (double t : times) {
        auto event = std::make_shared<MetadataRecorderCursorEvent>();
        event->setTimestamp(t);
        event->setLocationOnScreen(QPointF(t, t * 2));
        samples << plat::variantFromObject(event);
    }
    auto bag = keybag::KeyBag<1>::with({
        {MetadataRecorder::kRecordedCursorEventsKey, samples},
        {MetadataRecorder::kVersionKey, 2},
        {MetadataRecorder::kStartTimeOfRecordingKey, start},
    });
    return keybag::decodeAs<MetadataRecorder>(
        keybag::archiveOf(bag), {{keybag::KeyBag<1>::className(), MetadataRecorder::kClassName}}, nullptr);
}

struct MouseTestSource : MouseCursorDataSource
{
    QPointF convertPointFromGlobalToScreencastCoords(QPointF point, double) const override { return point; }
    double currentCursorTimeInSeconds() const override { return recordingTime; }
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override { return absolute; }
    std::shared_ptr<MouseCursorManager> cursorManager() const override { return nullptr; }
    bool cursorVisible() const override { return true; }
    float cursorOpacity() const override { return 1.0f; }
    double recordingScaleFactor() const override { return 1.0; }
    double recordingTime = 0.0;
    plat::MediaTime absolute;
};

double mouseSampleTime(const MetadataRecorderCursorEventPtr &event) { return event ? event->timestamp() : -1.0; }

} // namespace

TEST(MouseCursorManager, SampleInEffectAtATime)
{
    const auto recorder = mouseRecorderWithCursors({10.0, 11.0, 11.0, 12.0}, 9.0);
    ASSERT_TRUE(recorder);
    const MouseCursorManager manager(recorder);
    EXPECT_TRUE(manager.hasMouseEvents());
    const struct
    {
        double t;
        double sample; // -1: none
        QPointF location;
    } table[] = {
        {9.9, -1, {}},    {10.0, 10.0, {10, 20}}, {10.5, 10.0, {10, 20}},  {10.99, 10.0, {10, 20}},
        {11.5, 11.0, {}}, {12.0, 12.0, {12, 24}}, {500.0, 12.0, {12, 24}}, // the last stays in effect
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.t);
        const auto sample = manager.cursorForAbsoluteTimestamp(row.t);
        EXPECT_DOUBLE_EQ(mouseSampleTime(sample), row.sample);
        if (sample && !row.location.isNull()) {
            EXPECT_EQ(sample->locationOnScreen(), row.location);
        }
    }
    // Of two samples at one time, the later one.
    EXPECT_EQ(manager.cursorForAbsoluteTimestamp(11.5), manager.cursorEvents().at(2));
    EXPECT_EQ(manager.cursorForTime(1.5), manager.cursorEvents().at(0)); // start 9.0 + 1.5

    const MouseCursorManager empty(mouseRecorderWithCursors({}, 0.0));
    EXPECT_FALSE(empty.hasMouseEvents());
    EXPECT_FALSE(empty.cursorForAbsoluteTimestamp(5.0));
}

TEST(MouseCursorManager, DataSourcesWithAndWithoutAbsoluteTime)
{
    const auto recorder = mouseRecorderWithCursors({999.0, 1000.0, 1001.0}, 998.0);
    const MouseCursorManager manager(recorder);
    MouseTestSource source;
    source.recordingTime = 0.2; // would give 999.0 … 998.2: none
    source.absolute = plat::MediaTime::makeWithSeconds(1000.5, 1000);
    EXPECT_DOUBLE_EQ(mouseSampleTime(manager.cursorUsingDatasource(&source)), 1000.0);
    source.absolute = plat::MediaTime::invalid();
    source.recordingTime = 2.5;
    EXPECT_DOUBLE_EQ(mouseSampleTime(manager.cursorUsingDatasource(&source)), 1000.0);
    EXPECT_FALSE(manager.cursorUsingDatasource(nullptr)); // the recording's start: before every sample
}

TEST(MouseAnimationManager, ButtonPressesFromARecordedArchive)
{
    const auto recorder = archivedRecorder({
        inputEvent(InputEventType::MouseMoved, 1.0),
        inputEvent(InputEventType::LeftMouseDown, 2.0),
        inputEvent(InputEventType::LeftMouseUp, 2.1),
        inputEvent(InputEventType::RightMouseDown, 3.0),
        inputEvent(InputEventType::OtherMouseDown, 4.0),
        inputEvent(InputEventType::KeyDown, 5.0, 0, 0, "k"),
    });
    ASSERT_TRUE(recorder);
    MouseAnimationManager manager(recorder);
    const auto &presses = manager.sortedButtonDownEvents();
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0]->type(), 1u);
    EXPECT_EQ(presses[1]->type(), 3u);
    EXPECT_EQ(presses[2]->type(), 25u);
    EXPECT_NEAR(presses[1]->timestamp() - recorder->startTimeOfRecording(), 3.0, 1e-6);

    const auto movesOnly = archivedRecorder(
        {inputEvent(InputEventType::MouseMoved, 1.0), inputEvent(InputEventType::LeftMouseUp, 2.0)});
    MouseAnimationManager none(movesOnly);
    EXPECT_TRUE(none.sortedButtonDownEvents().empty());
    EXPECT_EQ(&none.sortedButtonDownEvents(), &none.sortedButtonDownEvents()); // kept, not copied again
}

TEST(MouseAnimationManager, StylesAndClickPictures)
{
    const QVariantList styles = MouseAnimationManager::animationStyles();
    ASSERT_EQ(styles.size(), 2);
    EXPECT_EQ(styles[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("Halo"));
    EXPECT_EQ(styles[0].toMap().value(QStringLiteral("object")).toUInt(), 1u);
    EXPECT_EQ(styles[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("Solid"));
    EXPECT_EQ(styles[1].toMap().value(QStringLiteral("object")).toUInt(), 2u);

    MouseAnimationManager manager(nullptr);
    const osg::ref_ptr<osg::Image> halo = manager.haloImage();
    ASSERT_TRUE(halo.valid());
    EXPECT_EQ(halo->s(), 128);
    EXPECT_EQ(halo->t(), 128);
    EXPECT_EQ(halo->getPixelFormat(), static_cast<GLenum>(GL_RGBA));
    // The ring is opaque white, its centre transparent (alpha as stored).
    EXPECT_EQ(halo->data(64, 64)[3], 0);
    EXPECT_EQ(halo->data(64, 64 + 52)[3], 255);
    EXPECT_EQ(halo->data(64, 64 + 52)[0], 255);
    EXPECT_EQ(manager.haloImage(), halo);
    EXPECT_EQ(manager.solidImage()->data(64, 64)[3], 255);
    const auto texture = manager.haloTexture();
    ASSERT_TRUE(texture.valid());
    EXPECT_EQ(texture->getImage(), halo.get());
    EXPECT_EQ(manager.haloTexture(), texture);
    EXPECT_TRUE(manager.solidTexture().valid());

    EXPECT_TRUE(MouseAnimationManager::animationImageExists(QStringLiteral("circle-filled")));
    for (const char *identifier : {"no-such-click", "../Gestures/Swipe-1", "", ".hidden"}) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(MouseAnimationManager::animationImageExists(QString::fromLatin1(identifier)));
        EXPECT_FALSE(MouseAnimationManager::animationImage(QString::fromLatin1(identifier)).valid());
    }
}
