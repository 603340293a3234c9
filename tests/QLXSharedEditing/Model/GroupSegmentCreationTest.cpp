// New objects made for the user by kind (text lays out glyphs, so this runs
// in the GUI program).
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"

#include <gtest/gtest.h>

TEST(GroupSegmentCreationTest, NewObjectsGoIntoTheProjectOnAVisibleTrack)
{
    auto project = Project::project();
    ASSERT_TRUE(project->addSegment(makeFixtureSegment({"Under", 0, 0, 10})));
    auto nested = GroupSegment::groupWithTimeRange(secondsRange(20, 30));
    ASSERT_TRUE(project->addSegment(nested));

    auto text = std::dynamic_pointer_cast<TextSegment>(
        project->createSegmentWithDefaultDurationOfType(5, plat::MediaTime::make(2, 1)));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Some Text"));
    EXPECT_EQ(text->duration(), plat::MediaTime::make(4, 1));
    EXPECT_EQ(text->zOrder(), 1); // above the segment under it

    // Asked of a nested group, the object still lands in the project.
    auto rectangle = project->createSegmentWithDefaultDurationOfType(2, plat::MediaTime::make(40, 1));
    ASSERT_TRUE(rectangle);
    EXPECT_TRUE(std::dynamic_pointer_cast<ShapeSegment>(rectangle));
    auto fromNested = nested->createSegmentWithDefaultDurationOfType(2, plat::MediaTime::make(50, 1));
    ASSERT_TRUE(fromNested);
    EXPECT_EQ(fromNested->owningGroup(), project);

    plat::ErrorPtr error;
    EXPECT_FALSE(project->createGestureSegmentWithGesture(nullptr, plat::MediaTime::zero(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Cannot greate a new gesture segment - gesture is required"));

    int effectsChanges = 0;
    project->addObserver(&effectsChanges, QStringLiteral("effectsChanged"), plat::ObservingOption::New,
                         [&](const plat::KeyValueChange &) { ++effectsChanges; });
    auto panZoom = project->addPanZoomSegment(secondsRange(0, 5));
    ASSERT_TRUE(panZoom);
    EXPECT_TRUE(std::dynamic_pointer_cast<PanZoomSegment>(panZoom));
    EXPECT_EQ(effectsChanges, 1);
    project->removeObserver(&effectsChanges);
}

TEST(GroupSegmentCreationTest, OverlaysTakeTheirDefaultPlaces)
{
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPoints(QSizeF(1280, 720), 1.0), false);
    auto band = TextSegment::textSegmentWithString(QStringLiteral("⌘C"), QFont(), plat::MediaTime::zero(),
                                                   plat::MediaTime::make(4, 1));
    ASSERT_TRUE(project->addSegment(band));
    project->setDefaultsForNewKeypressSegment(band);
    EXPECT_NEAR(band->size()->sizeInPoints().width(), 1024.0, 1e-3);
    EXPECT_NEAR(band->size()->sizeInPoints().height(), 90.0, 1e-3);
    EXPECT_NEAR(band->translation()->x(), 0.0, 1e-3);
    EXPECT_NEAR(band->translation()->z(), -216.0, 1e-3);

    auto camera = makeFixtureSegment({"Camera", 1, 0, 4});
    camera->setSize(ZephroSize::sizeWithPoints(QSizeF(640, 360), 1.0));
    const auto composition = ZephroSize::sizeWithPoints(QSizeF(1920, 1080), 1.0);
    project->setDefaultsForNewCameraSegment(camera, *composition);
    EXPECT_DOUBLE_EQ(camera->uniformScale(), 0.75);
    EXPECT_EQ(camera->borderRadius(), 6);
    EXPECT_DOUBLE_EQ(camera->translation()->x(), 1920 / 2.0 - 480 / 2.0 - 20);
    EXPECT_DOUBLE_EQ(camera->translation()->z(), 1080 / 2.0 - 270 / 2.0 - 20);

    auto stamp = TextSegment::textSegmentWithString(QStringLiteral("12:00:00"), QFont(), plat::MediaTime::zero(),
                                                    plat::MediaTime::make(4, 1));
    ASSERT_TRUE(project->addSegment(stamp));
    project->setDefaultsForNewTimestampSegment(stamp);
    const QSizeF box = stamp->size()->sizeInPoints();
    EXPECT_GT(box.width(), 0.0);
    EXPECT_DOUBLE_EQ(stamp->translation()->x(), 640 - box.width() / 2);
    EXPECT_DOUBLE_EQ(stamp->translation()->z(), -(360 - box.height() / 2));
}
