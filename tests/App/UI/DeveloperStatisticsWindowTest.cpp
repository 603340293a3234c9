// The developer statistics window with small projects and no recording: it
// follows the preset selected in the preset manager (title and segment
// list), "Find" selects the chosen segment in its project, and removing the
// key-press segments leaves every other segment.
#include "UI/Developer/DeveloperStatisticsWindowController.h"

#include "Presets/BuiltInPresetFarm.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "tests/support/VkTest.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include <gtest/gtest.h>

namespace {

PresetPtr developerWindowPreset(const QString &name, int screencasts, bool withKeyPresses)
{
    PresetPtr preset = Preset::initWithName(name);
    for (int i = 0; i < screencasts; ++i) {
        const auto segment = BasicSegment::segmentWithTimeRange(
            plat::MediaTimeRange(plat::MediaTime::make(i, 1), plat::MediaTime::make(2, 1)));
        segment->setName(QStringLiteral("%1 screencast %2").arg(name).arg(i));
        EXPECT_TRUE(preset->project()->addSegment(segment));
        if (withKeyPresses) {
            EXPECT_TRUE(preset->project()->addSegment(KeypressSegment::keypressSegmentShadowing(segment)));
        }
    }
    return preset;
}

class DeveloperWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        PresetManager::resetSharedManagerForTesting();
        BuiltInPresetFarm::setSharingServiceTitlesForTesting(QStringList {QStringLiteral("YouTube")});
    }
    void TearDown() override
    {
        window.reset();
        PresetManager::resetSharedManagerForTesting();
        BuiltInPresetFarm::setSharingServiceTitlesForTesting(std::nullopt);
    }
    std::shared_ptr<DeveloperStatisticsWindowController> window;
};

TEST_F(DeveloperWindowTest, FollowsTheSelectedPresetFindsAndRemovesOnlyKeyPressSegments)
{
    PresetManager &manager = PresetManager::sharedManager();
    const PresetPtr first = developerWindowPreset(QStringLiteral("First"), 2, true);
    const PresetPtr second = developerWindowPreset(QStringLiteral("Second"), 1, false);
    manager.addPreset(first);
    manager.addPreset(second);
    manager.setSelectedPreset(first);

    window = DeveloperStatisticsWindowController::create([] { return std::shared_ptr<RecordingController>(); });
    window->showWindow();
    EXPECT_EQ(window->preset(), first);
    EXPECT_EQ(window->sortedSegments().size(), 4u);
    EXPECT_TRUE(vktest::waitUntil([&] { return window->segmentTableView()->rowCount() == 4; }));
    EXPECT_TRUE(window->window()->windowTitle().startsWith(QStringLiteral("Properties for Preset at First")))
        << window->window()->windowTitle().toStdString();
    EXPECT_EQ(window->labelTextForKey(QStringLiteral("projectLocation")), QStringLiteral("First"));

    // Another preset selected: within a second the title and the list follow.
    manager.setSelectedPreset(second);
    EXPECT_TRUE(vktest::waitUntil([&] { return window->preset() == second; }, 1500));
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return window->window()->windowTitle().startsWith(QStringLiteral("Properties for Preset at Second")); },
        1500));
    EXPECT_TRUE(vktest::waitUntil([&] { return window->segmentTableView()->rowCount() == 1; }));
    EXPECT_EQ(window->sortedSegments().size(), 1u);

    manager.setSelectedPreset(first);
    ASSERT_TRUE(vktest::waitUntil([&] { return window->preset() == first; }, 1500));
    ASSERT_TRUE(vktest::waitUntil([&] { return window->segmentTableView()->rowCount() == 4; }));

    // "Find" selects the chosen row's segment in the project, and only it.
    window->segmentTableView()->selectRow(1);
    const auto chosen = window->selectedSegments();
    ASSERT_EQ(chosen.size(), 1u);
    window->findSegment();
    for (const auto &segment : first->project()->segments())
        EXPECT_EQ(segment->selected(), segment == chosen.front()) << segment->name().toStdString();

    // Removing the key presses keeps both screencasts; nothing is asked.
    bool asked = false;
    window->setAlertRunner([&asked](const QString &, const QString &, const QString &, const QString &) {
        asked = true;
        return 1001;
    });
    window->deleteKeypressSegments();
    EXPECT_FALSE(asked);
    const auto left = window->sortedSegments();
    ASSERT_EQ(left.size(), 2u);
    for (const auto &segment : left)
        EXPECT_EQ(dynamic_cast<KeypressSegment *>(segment.get()), nullptr);
    EXPECT_EQ(first->project()->segments().size(), 2u);
    EXPECT_TRUE(vktest::waitUntil([&] { return window->segmentTableView()->rowCount() == 2; }));
    EXPECT_EQ(second->project()->segments().size(), 1u) << "the other preset's project is untouched";
}

} // namespace
