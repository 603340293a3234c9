// Gesture segments in a private data folder: made for a gesture, rescaled
// and moved to a free track when the gesture changes, sizes, defaults
// without any gesture files, and the touch size stored on first read.
#include "QLXSharedEditing/Source/Gestures/GestureLoader.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "tests/QLXSharedEditing/Gestures/GestureDataFolder.h"
#include "tests/QLXSharedEditing/Model/GroupFixture.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GestureSegmentTest : public GestureDataFolderTest
{
protected:
    void TearDown() override
    {
        GestureDataFolderTest::TearDown();
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
    }

    // A gesture of the given duration, touches and extents.
    static GesturePtr gesture(const char *name, double seconds, int touches = 1, QSizeF extents = QSizeF(100, 100))
    {
        const QString view = QStringLiteral("{{0, 0}, {1000, 1000}}");
        QStringList first;
        QStringList last;
        for (int i = 0; i < touches; ++i) {
            first << QStringLiteral("{%1, %2}").arg(10 + i).arg(10 + i);
            last << QStringLiteral("{%1, %2}").arg(10 + extents.width()).arg(10 + extents.height());
        }
        return Gesture::gestureFromRecordedData(
            {QVariantMap {
                 {QStringLiteral("t"), 0.0}, {QStringLiteral("loc"), first}, {QStringLiteral("viewSize"), view}},
             QVariantMap {
                 {QStringLiteral("t"), seconds}, {QStringLiteral("loc"), last}, {QStringLiteral("viewSize"), view}}},
            QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(GestureSegmentTest, MadeForAGestureAndRescaledByAnother)
{
    const GesturePtr two = gesture("Two", 2.0);
    auto segment = GestureSegment::gestureSegmentAtStartTime(plat::MediaTime::make(1, 1), gesture("Exact", 1.25));
    EXPECT_EQ(segment->duration(), plat::MediaTime::make(12500, 10000));
    EXPECT_EQ(segment->shapeType(), ShapeSegment::kGestureShape);

    segment = GestureSegment::gestureSegmentAtStartTime(plat::MediaTime::make(0, 1), two);
    ASSERT_TRUE(segment->setTargetDuration(plat::MediaTime::make(4, 1)));
    segment->setGesture(gesture("Three", 3.0));
    EXPECT_NEAR(segment->duration().seconds(), 6.0, 1e-9);
    EXPECT_EQ(segment->gesture()->baseName(), QStringLiteral("Three"));
    EXPECT_NEAR(segment->validSourceTimeRangeOfSegment().duration().seconds(), 3.0, 1e-9);

    // A copy of the current gesture changes nothing but the object.
    const GesturePtr copy = segment->gesture()->copy();
    segment->setGesture(copy);
    EXPECT_EQ(segment->gesture(), copy);
    EXPECT_NEAR(segment->duration().seconds(), 6.0, 1e-9);
}

TEST_F(GestureSegmentTest, RescaledSegmentMovesToAFreeTrack)
{
    auto group = makeFixtureGroup({{"N1", 0, 4, 9}, {"N2", 1, 3, 8}});
    auto segment = GestureSegment::gestureSegmentAtStartTime(plat::MediaTime::make(0, 1), gesture("Short", 2.0));
    ASSERT_TRUE(group->addSegment(segment));
    ASSERT_EQ(segment->zOrder(), 0);
    segment->setGesture(gesture("Long", 5.0)); // 0-5 s now overlaps N1 and N2
    EXPECT_NEAR(segment->duration().seconds(), 5.0, 1e-9);
    EXPECT_EQ(segment->zOrder(), 2);
}

TEST_F(GestureSegmentTest, SizesAndStoredTouchProperties)
{
    auto segment = GestureSegment::gestureSegmentAtStartTime(plat::MediaTime::make(0, 1),
                                                             gesture("Wide", 1.0, 2, QSizeF(300, 120)));
    segment->setTouchSize(96);
    const auto size = segment->sizeForGesture(segment->gesture());
    EXPECT_EQ(size->sizeInPoints(), QSizeF(300, 192));
    EXPECT_EQ(segment->sizeForGesture(nullptr)->sizeInPoints(), QSizeF(0, 0));

    // A segment whose bag lacks the touch size stores the default when read.
    segment->setObjectProperty(kGestureSegmentTouchSize, QVariant());
    EXPECT_FALSE(segment->hasProperty(kGestureSegmentTouchSize));
    EXPECT_DOUBLE_EQ(segment->touchSize(), 96.0);
    EXPECT_TRUE(segment->hasProperty(kGestureSegmentTouchSize));

    // The same after an archive.
    segment->setObjectProperty(kGestureSegmentTouchSize, QVariant());
    segment->setObjectProperty(kGestureSegmentColour, QVariant());
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(segment, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const auto decoded = plat::objectFromVariant<GestureSegment>(plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {GestureSegment::kClassName, QStringLiteral("QLXVector3"), QStringLiteral("ZephroSize"), Gesture::kClassName},
        data, &error));
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(decoded->gesture());
    EXPECT_EQ(decoded->gesture()->baseName(), QStringLiteral("Wide"));
    EXPECT_FALSE(decoded->hasProperty(kGestureSegmentTouchSize));
    EXPECT_GT(decoded->touchSize(), 0.0);
    EXPECT_TRUE(decoded->hasProperty(kGestureSegmentTouchSize));
    EXPECT_EQ(decoded->gestureColour(), GestureSegment::defaultGestureColour());
}

TEST_F(GestureSegmentTest, DefaultsWithAndWithoutGestureFiles)
{
    // The ready-made gestures: Swipe with one touch is the default.
    const GesturePtr swipe = GestureSegment::defaultGesture();
    ASSERT_TRUE(swipe);
    EXPECT_EQ(swipe->baseName(), QStringLiteral("Swipe"));
    EXPECT_EQ(swipe->maximumNumberOfTouches(), 1);
    EXPECT_DOUBLE_EQ(GestureSegment::defaultDurationForNewSegment(), swipe->duration());
    auto made = ShapeSegment::shapeSegmentOfType<GestureSegment>(
        ShapeSegment::kGestureShape, plat::MediaTime::make(0, 1), plat::MediaTime::make(2, 1));
    ASSERT_TRUE(made->gesture());
    EXPECT_EQ(made->gesture()->baseName(), QStringLiteral("Swipe"));

    // No gesture files at all (an empty folder the loader cannot fill).
    GestureLoader::clearLoaderSingleton();
    ASSERT_TRUE(GestureLoader::setCustomBuiltInLocations(QStringLiteral("Empty")));
    const auto loader = GestureLoader::gestureLoader();
    ASSERT_TRUE(loader->deleteGestures(loader->gesturesCopy()));
    EXPECT_FALSE(GestureSegment::defaultGesture());
    EXPECT_DOUBLE_EQ(GestureSegment::defaultDurationForNewSegment(), 0.0);
    auto bare = ShapeSegment::shapeSegmentOfType<GestureSegment>(
        ShapeSegment::kGestureShape, plat::MediaTime::make(0, 1), plat::MediaTime::make(0, 1));
    EXPECT_FALSE(bare->gesture());
    EXPECT_DOUBLE_EQ(bare->touchSize(), 96.0);
    EXPECT_EQ(bare->gestureColour(), GestureSegment::defaultGestureColour());
    EXPECT_EQ(bare->sizeForGesture(bare->gesture())->sizeInPoints(), QSizeF(0, 0));
}
