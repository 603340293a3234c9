// New objects made for the user by kind (text lays out glyphs, so this runs
// in the GUI program).
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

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
