// The preset list's commands, their validation and reordering by drag.
#include "App/VortiqMainController.h"
#include "App/Views/PresetTable.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

using Sender = VortiqMainController::PresetSender;

class PresetListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetManager::resetSharedManagerForTesting();
        plat::UserDefaults::standardUserDefaults().setInteger(1, VortiqMainController::kLastSelectedModeKey);
        main = std::make_unique<VortiqMainController>();
        main->setPresetAlertRunner(
            [this](const QString &message, const QString &informative) { alerts << message + " / " + informative; });
        main->view()->resize(800, 600);
        main->view()->show();
        main->viewWillAppear();
        ASSERT_EQ(main->mode(), VortiqMainController::kAdvancedMode);
    }
    void TearDown() override
    {
        main.reset();
        PresetManager::resetSharedManagerForTesting();
    }
    static std::vector<QString> names()
    {
        std::vector<QString> result;
        for (const PresetPtr &preset : PresetManager::sharedManager().presets())
            result.push_back(preset->name());
        return result;
    }

    std::unique_ptr<VortiqMainController> main;
    QStringList alerts;
};

TEST_F(PresetListTest, NewPresetGoesWhereTheSenderPoints)
{
    PresetManager &manager = PresetManager::sharedManager();
    const size_t before = manager.presets().size();
    ASSERT_GE(before, 3u);

    // The add button: appended, selected, its name edited shortly after.
    main->addNewPreset(Sender::Button);
    ASSERT_EQ(manager.presets().size(), before + 1);
    EXPECT_EQ(manager.presets().back(), manager.selectedPreset());
    EXPECT_EQ(manager.selectedPreset()->name(), QStringLiteral("New preset"));
    EXPECT_EQ(main->lastEditedRow(), -1);
    EXPECT_TRUE(vktest::waitUntil([&] { return main->lastEditedRow() == int(before); }, 2000));

    // The context menu of row 0 while row 2 is selected: directly below row 0.
    main->presetTable()->setCurrentRow(2);
    main->presetTable()->setClickedRow(0);
    main->addNewPreset(Sender::ContextMenu);
    main->presetTable()->setClickedRow(-1);
    EXPECT_EQ(manager.presets()[1], manager.selectedPreset());

    // The main menu with row 2 selected: directly below row 2.
    main->presetTable()->setCurrentRow(2);
    main->addNewPreset(Sender::MainMenu);
    EXPECT_EQ(manager.presets()[3], manager.selectedPreset());
    EXPECT_EQ(main->presetTable()->currentRow(), 3);
}

TEST_F(PresetListTest, DuplicateDeleteAndDefault)
{
    PresetManager &manager = PresetManager::sharedManager();
    const QString first = manager.presets()[0]->name();
    main->presetTable()->setCurrentRow(0);
    main->duplicatePreset(Sender::Button); // buttons do not duplicate
    const size_t count = manager.presets().size();
    main->duplicatePreset(Sender::MainMenu);
    ASSERT_EQ(manager.presets().size(), count + 1);
    EXPECT_EQ(manager.presets()[1]->name(), first + " copy");
    EXPECT_EQ(manager.selectedPreset(), manager.presets()[1]);

    main->presetTable()->setClickedRow(2);
    main->makePresetDefault(Sender::ContextMenu);
    EXPECT_EQ(manager.defaultPreset(), manager.presets()[2]);
    main->deletePreset(Sender::ContextMenu);
    main->presetTable()->setClickedRow(-1);
    EXPECT_EQ(manager.presets().size(), count);

    // Down to one preset: the last one is refused with the alert.
    while (manager.presets().size() > 1)
        main->deletePreset(Sender::Button);
    EXPECT_TRUE(alerts.isEmpty());
    main->deletePreset(Sender::Button);
    EXPECT_EQ(manager.presets().size(), 1u);
    EXPECT_EQ(alerts, QStringList {"Unable to delete preset / You must always have at least one preset."});

    main->addBuiltInPresets();
    EXPECT_GT(manager.presets().size(), 1u);
    EXPECT_NE(manager.selectedPreset(), nullptr);
}

TEST_F(PresetListTest, ValidationFollowsModeAndTarget)
{
    main->presetTable()->setFocus();
    main->presetTable()->setCurrentRow(1);
    main->presetTable()->setClickedRow(-1);
    for (int tag : {301, 306})
        EXPECT_TRUE(main->validatePresetCommand(tag, Sender::MainMenu)) << tag;
    for (int tag : {302, 303, 304, 305}) {
        EXPECT_FALSE(main->validatePresetCommand(tag, Sender::ContextMenu)) << tag; // no clicked row
        main->presetTable()->setClickedRow(0);
        EXPECT_TRUE(main->validatePresetCommand(tag, Sender::ContextMenu)) << tag;
        main->presetTable()->setClickedRow(-1);
    }
    EXPECT_FALSE(main->validatePresetCommand(300, Sender::MainMenu));
    main->switchToMode(VortiqMainController::kSimpleMode);
    main->presetTable()->setClickedRow(0);
    for (int tag : {301, 302, 303, 304, 305, 306})
        EXPECT_FALSE(main->validatePresetCommand(tag, Sender::ContextMenu)) << tag;
}

TEST_F(PresetListTest, DragMovesOnlyOwnRowsBetweenRows)
{
    PresetManager &manager = PresetManager::sharedManager();
    while (manager.presets().size() < 4)
        main->addNewPreset(Sender::Button);
    PresetTable *table = main->presetTable();
    const std::vector<PresetPtr> start = manager.presets();

    // Row 0 to the gap above row 3: index 2.
    EXPECT_TRUE(table->acceptDrop(PresetTable::dragDataForRow(0), 3));
    EXPECT_EQ(manager.presets()[2], start[0]);
    // Row 3 to the gap above row 0: index 0.
    const PresetPtr third = manager.presets()[3];
    EXPECT_TRUE(table->acceptDrop(PresetTable::dragDataForRow(3), 0));
    EXPECT_EQ(manager.presets()[0], third);

    // Indices out of range, damaged data and an archived object are refused.
    const std::vector<PresetPtr> now = manager.presets();
    EXPECT_FALSE(table->acceptDrop(PresetTable::dragDataForRow(-1), 0));
    EXPECT_FALSE(table->acceptDrop(PresetTable::dragDataForRow(int(now.size())), 0));
    EXPECT_FALSE(table->acceptDrop(QByteArray("not an archive"), 0));
    EXPECT_FALSE(table->acceptDrop(plat::KeyedArchiver::archivedDataWithRootObject(now[0]), 0));
    EXPECT_FALSE(table->acceptDrop(PresetTable::dragDataForRow(0), int(now.size()) + 1));
    EXPECT_EQ(manager.presets(), now);

    // A drop that did not start in this list (no drag source) is refused.
    QMimeData data;
    data.setData(PresetTable::kPasteboardPresetType, PresetTable::dragDataForRow(0));
    const QPointF between(5, table->visualItemRect(table->item(2)).top());
    QDropEvent foreign(between, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    EXPECT_EQ(manager.presets(), now);
}

} // namespace
